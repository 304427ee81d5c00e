from functools import partial
import math
import random

import numpy as np
import pytest
from hypothesis import assume, given, strategies as st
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


def test_non_finite_inputs():
    interp = fitted([0, 1, 2], [0, 1, 4])
    assert all(math.isnan(v) for v in interp([float("nan"), math.inf, -math.inf]))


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
    (float("nan"), "x_new must not be NaN"),
    (math.inf, "x_new must be finite"),
    (-math.inf, "x_new must be finite"),
], ids=["node", "next double", "integral", "negative zero", "1e-15 away", "2^-52 away", "NaN", "inf", "-inf"])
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
    # These fitted and then answered inf or NaN.
    ([0, 1, 1], [0, 1, 2], "x values must be distinct"),
    ([0.0, 2, -0.0], [0, 1, 2], "x values must be distinct"),
    ([0, math.inf], [0, 1], "x values must be finite"),
    ([-math.inf, 0, -math.inf], [0, 1, 2], "x values must be finite"),
    ([0, 0, math.nan, math.inf], [0, 1, 2, 3], "x values must not contain NaN"),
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


def test_repr_and_signatures():
    interp = LagrangeInterpolator()
    assert repr(interp) == "LagrangeInterpolator(barycentric, not fitted)"
    interp.fit([0, 1, 2], [0, 1, 4])
    assert repr(interp) == "LagrangeInterpolator(barycentric, fitted with 3 points)"
    cls = LagrangeInterpolator
    assert cls.__text_signature__ == "(*, extrapolate=None)"
    assert cls.fit.__text_signature__ == "($self, x, y)"
    assert cls.update_y.__text_signature__ == "($self, y)"
    assert cls.add_point.__text_signature__ == "($self, x_new, y_new)"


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


def _equispaced(n, a, b):
    return np.linspace(a, b, n)


def _chebyshev_on(n, a, b):
    return (a + b) / 2 + (b - a) / 2 * chebyshev(n)


# Plain products of node differences over- or underflow here: the weights were
# 1.2e-5 off (801 points) or NaN (the rest). Equispaced nodes are compared in the
# middle fifth, where their Lebesgue function is small.
@pytest.mark.parametrize("nodes, n, a, b, middle", [
    (_chebyshev_on, 801, -1.0, 1.0, False),
    (_chebyshev_on, 901, -1.0, 1.0, False),
    (_chebyshev_on, 1500, -1.0, 1.0, False),
    (_equispaced, 131, 0.0, 1000.0, True),
    (_equispaced, 60, 0.0, 1e-6, True),
    (_equispaced, 60, -1e6, 1e6, True),
], ids=["801-chebyshev", "901-chebyshev", "1500-chebyshev", "131-on-0-1000", "60-on-0-1e-6", "60-on-1e6"])
def test_many_nodes_and_wide_ranges_agree_with_scipy(nodes, n, a, b, middle):
    x = nodes(n, a, b)
    y = np.cos(3.0 * (x - a) / (b - a))
    q = a + (b - a) * (np.linspace(0.4, 0.6, 201) if middle else np.linspace(0.0, 1.0, 401))
    ours = fitted(x.tolist(), y.tolist())(q)
    assert not np.isnan(ours).any()
    np.testing.assert_allclose(ours, BarycentricInterpolator(x, y)(q), rtol=0, atol=1e-13)
    np.testing.assert_allclose(ours, np.cos(3.0 * (q - a) / (b - a)), rtol=0, atol=1e-13)


def test_add_point_and_update_y_follow_scaled_weights():
    x = chebyshev(801)
    grown = fitted([x[0], x[-1]], [0.0, 0.0])
    for v in x[1:-1]:
        grown.add_point(v, 0.0)
    grown.update_y(np.sin(3 * np.r_[x[0], x[-1], x[1:-1]]).tolist())
    q = np.linspace(-1, 1, 301)
    np.testing.assert_allclose(grown(q), np.sin(3 * q), rtol=0, atol=1e-13)


# Resolvable moves only: the half-width is at least 2^-30 of the offset, so that
# the nodes stay distinct doubles after the move.
def _moved(offset, scale):
    return scale >= abs(offset) * 2.0 ** -30


offsets = st.one_of(st.just(0.0), st.floats(-1e9, 1e9))
scales = st.floats(-12, 12).map(lambda e: 10.0 ** e)


@exact
@given(n=st.integers(2, 40), offset=offsets, scale=scales, seed=st.integers(0, 2**32 - 1))
def test_moved_and_scaled_data_agree_with_scipy(n, offset, scale, seed):
    assume(_moved(offset, scale))
    rng = np.random.default_rng(seed)
    x = offset + scale * rng.permutation(chebyshev(n))
    y = rng.uniform(-1.0, 1.0, n)
    q = offset + scale * rng.uniform(-1.0, 1.0, 50)
    ours = fitted(x.tolist(), y.tolist())(q)
    np.testing.assert_allclose(ours, BarycentricInterpolator(x, y)(q), rtol=0, atol=1e-11)
