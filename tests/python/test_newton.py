from functools import partial
import math
import random

import numpy as np
import pytest
from hypothesis import given, strategies as st
from scipy.interpolate import KroghInterpolator

from curvanta import NewtonInterpolator
import instances
from instances import not_fitted
from support import bits, exact, finite

NOT_FITTED = not_fitted(NewtonInterpolator)


def same_bits(values):
    """Exact bits, except that every NaN counts as one: which NaN's sign and
    payload survive an operation is up to the instruction order."""
    return [None if math.isnan(v) else bits(v) for v in values]


fitted = partial(instances.fitted, NewtonInterpolator)


@pytest.mark.parametrize("x, y, coefficients", [
    ([0, 1, 2], [0, 1, 4], [0.0, 1.0, 1.0]),
    ([2, 0, 1], [4, 0, 1], [4.0, 2.0, 1.0]),
], ids=["increasing", "mixed"])
def test_parabola_in_either_order(x, y, coefficients):
    interp = fitted(x, y)
    assert interp.get_coefficients() == coefficients
    assert [interp(q) for q in (1.5, 0.5, -1, 3)] == [2.25, 0.25, 1.0, 9.0]
    assert interp([1.5, 0.5, -1, 3]) == [2.25, 0.25, 1.0, 9.0]
    out = interp(np.array([1.5, 0.5, -1.0, 3.0]))
    assert out.dtype == np.float64 and out.tolist() == [2.25, 0.25, 1.0, 9.0]


def test_one_point_answers_everywhere():
    interp = fitted([3.0], [7.0])
    assert interp.get_coefficients() == [7.0]
    nan, inf = float("nan"), float("inf")
    assert [interp(q) for q in (3.0, -1e300, inf, nan)] == [7.0] * 4
    assert interp([nan] * 11) == [7.0] * 11


def test_non_finite_cases():
    assert math.isnan(fitted([0, 1, 2], [0, 1, 4])(float("nan")))


def test_get_coefficients_returns_a_new_list_each_time():
    interp = fitted([0, 1, 2], [0, 1, 4])
    first = interp.get_coefficients()
    first[0] = 99.0
    second = interp.get_coefficients()
    assert second == [0.0, 1.0, 1.0] and second is not first
    assert interp(1.5) == 2.25


@pytest.mark.parametrize("x, y, message", [
    ([], [], "x and y cannot be empty"),
    ([1, 2], [1], "x and y must have the same length (2 vs 1)"),
    ([], [1], "x and y must have the same length (0 vs 1)"),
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
    assert interp.get_coefficients() == [0.0, 1.0, 1.0]
    assert repr(interp) == "NewtonInterpolator(fitted with 3 points)"


def test_not_fitted_everywhere():
    interp = NewtonInterpolator()
    for call in (lambda: interp(0.5), lambda: interp([]), lambda: interp(np.array([])),
                 interp.get_coefficients):
        with pytest.raises(ValueError) as info:
            call()
        assert str(info.value) == NOT_FITTED


def test_repr():
    interp = NewtonInterpolator()
    assert repr(interp) == "NewtonInterpolator(not fitted)"
    interp.fit(x=[0, 1, 2, 5], y=[1, 2, 3, 4])
    assert repr(interp) == "NewtonInterpolator(fitted with 4 points)"


def test_docstrings_and_signatures():
    cls = NewtonInterpolator
    assert cls.__text_signature__ == "(*, extrapolate=None)"
    assert cls.__doc__.startswith("Newton Divided Differences Interpolator\n\n")
    assert cls.fit.__text_signature__ == "($self, x, y)"
    assert cls.fit.__doc__.startswith("Fit the interpolator with data points\n")
    for section in ("Parameters\n", "Raises\n", "Notes\n"):
        assert section in cls.fit.__doc__
    assert cls.get_coefficients.__text_signature__ == "($self)"
    assert cls.get_coefficients.__doc__.startswith("Get the Newton polynomial divided difference coefficients\n")
    for section in ("Returns\n", "Raises\n", "Notes\n"):
        assert section in cls.get_coefficients.__doc__


def test_batch_of_every_length_matches_single_evaluation():
    """Lengths 0 to 40 cross the groups of eight, four and one."""
    rng = random.Random(5)
    interp = fitted([rng.uniform(-2, 2) for _ in range(9)], [rng.uniform(-2, 2) for _ in range(9)])
    for length in range(41):
        queries = [rng.uniform(-3, 3) for _ in range(length)]
        singles = same_bits(interp(q) for q in queries)
        assert same_bits(interp(queries)) == singles
        assert same_bits(np.atleast_1d(interp(np.array(queries, dtype=np.float64))).tolist()) == singles


points = st.lists(st.tuples(st.floats(-100, 100), finite), min_size=1, max_size=12, unique_by=lambda p: p[0])


@exact
@given(points=points, queries=st.lists(st.floats(allow_nan=True, allow_infinity=True), max_size=40))
def test_batch_matches_single_evaluation_bit_for_bit(points, queries):
    interp = fitted([p[0] for p in points], [p[1] for p in points])
    singles = same_bits(interp(q) for q in queries)
    assert same_bits(interp(queries)) == singles
    assert same_bits(np.atleast_1d(interp(np.array(queries, dtype=np.float64))).tolist()) == singles


@pytest.mark.parametrize("n", [2, 5, 12])
def test_agrees_with_scipy_krogh(n):
    x = np.cos(np.pi * (2 * np.arange(n) + 1) / (2 * n))
    y = np.exp(x) * np.sin(2 * x)
    q = np.linspace(-1.2, 1.2, 101)
    np.testing.assert_allclose(fitted(x.tolist(), y.tolist())(q), KroghInterpolator(x, y)(q), rtol=1e-10, atol=1e-12)
