from functools import partial
import math
import random

import numpy as np
import pytest
from hypothesis import given, strategies as st
from scipy.interpolate import BarycentricInterpolator

from curvanta import LagrangeInterpolator
import instances
from instances import not_fitted
from support import bits, exact, finite

NOT_FITTED = not_fitted(LagrangeInterpolator)


def same_bits(values):
    """Exact bits, except that every NaN counts as one: which NaN's sign and
    payload survive an operation is up to the instruction order."""
    return [None if math.isnan(v) else bits(v) for v in values]


fitted = partial(instances.fitted, LagrangeInterpolator)


def test_parabola_follows_storage_order():
    interp = fitted([0, 1, 2], [0, 1, 4])
    assert [interp(1.5), interp(0.5), interp(3)] == [2.2499999999999996, 0.25000000000000006, 9.000000000000002]
    assert interp(np.array([1.5, 0.5, 3.0])).tolist() == [2.2499999999999996, 0.25000000000000006, 9.000000000000002]
    assert fitted([2, 0, 1], [4, 0, 1])(0.5) == 0.25


def test_nodes_answer_with_their_stored_value():
    x, y = [0.1, 0.7, 1.3], [0.3, -0.2, 0.9]
    interp = fitted(x, y)
    assert same_bits(interp(x)) == same_bits(y)
    beside = [math.nextafter(v, math.inf) for v in x]
    assert interp(beside) == pytest.approx(y, rel=1e-12)


def test_one_point():
    interp = fitted([2.0], [3.0])
    assert interp(2.0) == 3.0
    d = 0.7 - 2.0
    assert interp(0.7) == (3.0 / d) / (1.0 / d)


def test_non_finite_inputs_and_repeated_nodes():
    interp = fitted([0, 1, 2], [0, 1, 4])
    assert all(math.isnan(v) for v in interp([float("nan"), math.inf, -math.inf]))
    repeated = fitted([0, 1, 1, 2], [0, 5, 6, 4])
    assert repeated(1.0) == 5.0  # the first occurrence wins
    assert not math.isfinite(repeated(0.5))


def test_add_point():
    interp = fitted([0, 1, 2], [0, 1, 4])
    interp.add_point(3, 9)
    assert interp(1.5) == 2.25
    assert repr(interp) == "LagrangeInterpolator(barycentric, fitted with 4 points)"
    assert interp(3.0) == 9.0


@pytest.mark.parametrize("x_new, message", [
    (0.5, "x_new 0.5 already exists"),
    (0.5000000000000001, "x_new 0.5000000000000001 already exists"),
    (2, "x_new 2 already exists"),
    (-0.0, "x_new -0 already exists"),
    (0.5 + 1e-15, None),
    (2.0 ** -52, None),
    (float("nan"), None),
], ids=["node", "next double", "integral", "negative zero", "1e-15 away", "2^-52 away", "NaN"])
def test_add_point_duplicate_rule(x_new, message):
    interp = fitted([0.0, 0.5, 2.0], [1.0, 2.0, 3.0])
    before = interp([0.25, 1.0, 3.0])
    if message is None:
        interp.add_point(x_new, 7.0)
        assert repr(interp) == "LagrangeInterpolator(barycentric, fitted with 4 points)"
        return
    with pytest.raises(ValueError) as info:
        interp.add_point(x_new, 7.0)
    assert str(info.value) == message
    assert repr(interp) == "LagrangeInterpolator(barycentric, fitted with 3 points)"
    assert same_bits(interp([0.25, 1.0, 3.0])) == same_bits(before)


@pytest.mark.parametrize("y", [[1.0, 2.0], [1.0, 2.0, 3.0, 4.0]], ids=["short", "long"])
def test_update_y_length_is_checked(y):
    interp = fitted([0, 1, 2], [0, 1, 4])
    with pytest.raises(ValueError) as info:
        interp.update_y(y)
    assert str(info.value) == "New y must have the same length as x"
    assert interp(1.5) == 2.2499999999999996


@pytest.mark.parametrize("x, y, message", [
    ([], [], "x and y cannot be empty"),
    ([1, 2], [1], "x and y must have the same length (2 vs 1)"),
])
def test_fit_errors_keep_the_previous_fit(x, y, message):
    interp = fitted([0, 1, 2], [0, 1, 4])
    with pytest.raises(ValueError) as info:
        interp.fit(x, y)
    assert str(info.value) == message
    assert interp(1.5) == 2.2499999999999996


def test_not_fitted_everywhere():
    interp = LagrangeInterpolator()
    for call in (lambda: interp(0.5), lambda: interp([]), lambda: interp(np.array([])),
                 lambda: interp.update_y([1.0]), lambda: interp.add_point(1.0, 1.0)):
        with pytest.raises(ValueError) as info:
            call()
        assert str(info.value) == NOT_FITTED


def test_repr_signatures_and_no_documentation():
    interp = LagrangeInterpolator()
    assert repr(interp) == "LagrangeInterpolator(barycentric, not fitted)"
    interp.fit([0, 1, 2], [0, 1, 4])
    assert repr(interp) == "LagrangeInterpolator(barycentric, fitted with 3 points)"
    cls = LagrangeInterpolator
    assert cls.__text_signature__ == "()"
    assert cls.fit.__text_signature__ == "($self, x, y)"
    assert cls.update_y.__text_signature__ == "($self, y)"
    assert cls.add_point.__text_signature__ == "($self, x_new, y_new)"
    assert not cls.__doc__ and not cls.fit.__doc__ and not cls.update_y.__doc__ and not cls.add_point.__doc__


def test_batch_of_every_length_matches_single_evaluation():
    """Lengths 0 to 40 cross the pairs and the odd last query; nodes and
    non-finite queries land in either lane."""
    rng = random.Random(9)
    x = [math.cos(math.pi * k / 8) for k in range(9)]
    interp = fitted(x, [rng.uniform(-1, 1) for _ in x])
    specials = [x[4], math.nan, x[0], math.inf, -math.inf, x[8]]
    for length in range(41):
        queries = [specials[i % 6] if i % 3 == 1 else rng.uniform(-1.5, 1.5) for i in range(length)]
        singles = same_bits(interp(q) for q in queries)
        assert same_bits(interp(queries)) == singles
        assert same_bits(np.atleast_1d(interp(np.array(queries, dtype=np.float64))).tolist()) == singles


nodes = st.lists(st.tuples(st.floats(-100, 100), finite, finite), min_size=1, max_size=12, unique_by=lambda p: p[0])


@exact
@given(points=nodes, queries=st.lists(st.floats(-200, 200), max_size=40))
def test_batch_matches_single_evaluation_bit_for_bit(points, queries):
    xs = [p[0] for p in points]
    interp = fitted(xs, [p[1] for p in points])
    queries = queries + xs[:3]
    assert same_bits(interp(queries)) == same_bits(interp(q) for q in queries)


@exact
@given(points=nodes, queries=st.lists(st.floats(-200, 200), max_size=20))
def test_update_y_matches_a_fresh_fit(points, queries):
    xs = [p[0] for p in points]
    updated = fitted(xs, [p[1] for p in points])
    updated.update_y([p[2] for p in points])
    fresh = fitted(xs, [p[2] for p in points])
    assert same_bits(updated(queries)) == same_bits(fresh(queries))


def chebyshev(n):
    return np.cos(np.pi * (2 * np.arange(n) + 1) / (2 * n))


def test_add_point_agrees_with_a_fresh_fit():
    x = chebyshev(10)
    y = np.sin(3 * x)
    grown = fitted(x[:7].tolist(), y[:7].tolist())
    for k in range(7, 10):
        grown.add_point(x[k], y[k])
    q = np.linspace(-1, 1, 57)
    np.testing.assert_allclose(grown(q), fitted(x.tolist(), y.tolist())(q), rtol=1e-12, atol=1e-13)


@pytest.mark.parametrize("n, reach", [(2, 1.5), (4, 1.2), (20, 1.0), (100, 1.0)])
def test_agrees_with_scipy_barycentric(n, reach):
    x = chebyshev(n)
    y = np.exp(x) * np.cos(4 * x)
    q = np.linspace(-reach, reach, 203)
    np.testing.assert_allclose(fitted(x.tolist(), y.tolist())(q), BarycentricInterpolator(x, y)(q),
                               rtol=1e-10, atol=1e-12)
