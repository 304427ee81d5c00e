from functools import partial
import math

import numpy as np
import pytest
from hypothesis import given, strategies as st
from scipy.interpolate import CubicSpline

from curvanta import CubicSplineInterpolator
import instances
from instances import not_fitted
from support import all_bits, bits, exact

NOT_FITTED = not_fitted(CubicSplineInterpolator)
nan = float("nan")


fitted = partial(instances.fitted, CubicSplineInterpolator)


def cubic(v):
    return ((0.5 * v - 2.0) * v + 1.0) * v - 3.0


def test_two_points_give_the_line():
    interp = fitted([1.0, 3.0], [2.0, 6.0])
    assert interp.num_segments() == 1
    assert [interp(2.0), interp(-1.0), interp(10.0)] == [4.0, -2.0, 20.0]
    assert interp([-1.0, 2.0, 10.0]) == [-2.0, 4.0, 20.0]


def test_three_points_give_their_parabola():
    interp = fitted([0.0, 0.5, 2.0], [1.0, 1.25, 5.0])  # y = 1 + x^2
    for q in (-3.0, 0.25, 1.0, 1.7, 6.0):
        assert math.isclose(interp(q), 1 + q * q, rel_tol=1e-12)


@pytest.mark.parametrize("x", [[0, 1, 2.5, 3], [-2, -1.5, 0, 0.1, 3, 4], [0, 1, 2, 3, 4, 5, 6]],
                         ids=["four uneven", "six uneven", "seven uniform"])
def test_reproduces_a_cubic_inside_and_outside(x):
    interp = fitted(x, [cubic(v) for v in x])
    queries = [-20.0, -2.0, -0.3, 0.7, 1.0, 2.2, 3.9, 5.5, 50.0]
    for q, v in zip(queries, interp(np.array(queries))):
        assert math.isclose(v, cubic(q), rel_tol=1e-10, abs_tol=1e-10)
        assert math.isclose(interp(q), cubic(q), rel_tol=1e-10, abs_tol=1e-10)


def test_knots_on_each_lookup():
    x, y = [0.0, 1.0, 2.5, 3.0, 4.25], [0.3, -1.1, 2.7, 0.1, 1.9]
    interp = fitted(x, y)
    # A single value on a knot takes that knot's segment: y exactly (the last
    # knot ends the last segment instead).
    assert [interp(v) for v in x[:-1]] == y[:-1]
    assert math.isclose(interp(x[-1]), y[-1], rel_tol=1e-12)
    # Every call form takes the same segment (the sorted batch once reached
    # each interior knot from the left one): the same bits.
    assert all_bits(interp(x)) == all_bits([interp(v) for v in x])
    assert all_bits(interp(np.array(x[::-1]))[::-1].tolist()) == all_bits([interp(v) for v in x])


@pytest.mark.parametrize(
    "x, y, message",
    [
        ([], [1.0], "x and y must have the same length (0 vs 1)"),
        ([0, 1], [0], "x and y must have the same length (2 vs 1)"),
        ([1.0], [1.0], "Cubic spline interpolation requires at least 2 data points"),
        ([0, 1, 1], [0, 1, 2], "x values must be strictly increasing"),
        ([0, 2, 1], [0, 1, 2], "x values must be strictly increasing"),
        ([0, nan, 1], [0, 1, 2], "x values must not contain NaN"),
        ([2, 1, nan], [0, 1, 2], "x values must not contain NaN"),
        ([0, math.inf], [0, 1], "x values must be finite"),
        ([-math.inf, 0, 1], [0, 1, 2], "x values must be finite"),
        ([math.inf, nan], [0, 1], "x values must not contain NaN"),
    ],
)
def test_fit_errors(x, y, message):
    interp = fitted([0, 1, 2.5, 3], [1, -1, 2, 0])
    before = interp([-1.0, 0.3, 1.7, 4.0])
    with pytest.raises(ValueError) as info:
        interp.fit(x, y)
    assert str(info.value) == message
    assert all_bits(interp([-1.0, 0.3, 1.7, 4.0])) == all_bits(before)
    assert interp.num_segments() == 3

    fresh = CubicSplineInterpolator()
    with pytest.raises(ValueError):
        fresh.fit(x, y)
    assert repr(fresh) == "CubicSplineInterpolator(not fitted)"


def test_not_fitted_everywhere():
    interp = CubicSplineInterpolator()
    for call in (lambda: interp(0.5), lambda: interp([]), lambda: interp(np.array([])),
                 interp.num_segments):
        with pytest.raises(ValueError) as info:
            call()
        assert str(info.value) == NOT_FITTED


@pytest.mark.parametrize("x", [[0, 1, 3, 3.5], [0, 1, 2, 3]], ids=["binary search", "uniform"])
def test_nan_queries_give_nan_on_every_path(x):
    interp = fitted(x, [0, 1, 0, 1])
    assert math.isnan(interp(nan))
    assert math.isnan(interp([nan])[0])  # a batch of one takes the sweep
    values = interp(np.array([0.5] * 9 + [nan, 0.25]))  # unsorted
    assert math.isnan(values[9]) and values[0] == interp(0.5) and values[10] == interp(0.25)


def test_repr_and_num_segments():
    interp = CubicSplineInterpolator()
    assert repr(interp) == "CubicSplineInterpolator(not fitted)"
    interp.fit([0, 0.5, 2], [1, 2, 3])
    assert repr(interp) == "CubicSplineInterpolator(fitted with 3 points, 2 segments, x range: [0.00, 2.00])"
    assert interp.num_segments() == 2 and type(interp.num_segments()) is int
    with pytest.raises(TypeError):
        interp.num_segments(1)


def test_docstrings_and_signatures():
    assert CubicSplineInterpolator.__text_signature__ == "(bc_type='not-a-knot', *, extrapolate=None)"
    assert CubicSplineInterpolator.__doc__.startswith("Cubic Spline Interpolator\n")
    assert CubicSplineInterpolator.fit.__text_signature__ == "($self, x, y)"
    assert CubicSplineInterpolator.fit.__doc__.startswith("Fit the interpolator with data points\n")
    assert "not-a-knot" in CubicSplineInterpolator.fit.__doc__
    assert CubicSplineInterpolator.num_segments.__text_signature__ == "($self)"
    assert CubicSplineInterpolator.num_segments.__doc__.startswith("Get the number of spline segments\n")


# Knots with gaps bounded away from zero keep the system well conditioned, so
# SciPy's banded solve and the Thomas algorithm agree to many digits.
data = st.integers(2, 40).flatmap(lambda n: st.tuples(
    st.lists(st.floats(0.05, 5.0), min_size=n - 1, max_size=n - 1),
    st.lists(st.floats(-100, 100), min_size=n, max_size=n),
    st.floats(-1e3, 1e3)))


def knots(gaps, start):
    x = [start]
    for g in gaps:
        x.append(x[-1] + g)
    return x


@exact
@given(data=data, queries=st.lists(st.floats(-0.2, 1.2), max_size=30))
def test_agrees_with_scipy_and_with_itself(data, queries):
    gaps, y, start = data
    x = knots(gaps, start)
    interp = fitted(x, y)
    qs = [x[0] + q * (x[-1] - x[0]) for q in queries]
    ours = interp(np.array(qs + x))
    theirs = CubicSpline(x, y, bc_type="not-a-knot")(qs + x)
    scale = max(1.0, float(np.max(np.abs(theirs))))
    assert np.allclose(ours, theirs, rtol=1e-9, atol=1e-9 * scale)
    # Values at the knots: exact from the single evaluation except at the last knot.
    assert [interp(v) for v in x[:-1]] == y[:-1]
    # Batches: lists and arrays, sorted or not, give the bits of single calls.
    assert all_bits(interp(qs + x)) == all_bits(ours.tolist())
    single = [interp(q) for q in qs + x]
    assert all_bits(interp(qs + x + [nan])[:-1]) == all_bits(single)
    ordered = sorted(qs + x)
    assert all_bits(interp(ordered)) == all_bits([interp(q) for q in ordered])


@pytest.mark.parametrize("bc_type, suffix", [
    ("not-a-knot", ""),
    ("natural", ", bc_type='natural'"),
    ("clamped", ", bc_type='clamped'"),
    ("periodic", ", bc_type='periodic'"),
    (((1, 0.5), (2, -3)), ", bc_type=((1, 0.5), (2, -3.0))"),
    ([[2, 1e-20], (1, np.float64(2.5))], ", bc_type=((2, 1e-20), (1, 2.5))"),
])
def test_repr_names_the_end_conditions_but_the_default(bc_type, suffix):
    interp = CubicSplineInterpolator(bc_type=bc_type)
    assert repr(interp) == f"CubicSplineInterpolator(not fitted{suffix})"
    interp.fit([0, 0.5, 2], [1, 2, 1])
    assert repr(interp) == f"CubicSplineInterpolator(fitted with 3 points, 2 segments, x range: [0.00, 2.00]{suffix})"
    if suffix:  # the repr's bc_type builds the same spline
        again = CubicSplineInterpolator(bc_type=eval(suffix.partition("=")[2]))
        again.fit([0, 0.5, 2], [1, 2, 1])
        assert all_bits(again([-1.0, 0.3, 1.7])) == all_bits(interp([-1.0, 0.3, 1.7]))


def test_default_end_conditions_keep_their_bits():
    x, y = [0.0, 0.7, 1.1, 2.0, 2.4, 3.3], [1.0, -0.5, 0.25, 2.0, 1.5, -1.0]
    q = np.linspace(-1.0, 4.0, 41)
    assert all_bits(fitted(x, y)(q)) == all_bits(instances.fitted(CubicSplineInterpolator, x, y,
                                                                  bc_type="not-a-knot")(q))


@pytest.mark.parametrize("bc_type, error, message", [
    ("cubic", ValueError, "Unknown bc_type 'cubic'. Available: 'not-a-knot', 'natural', 'clamped', 'periodic', "
                          "or ((order, value), (order, value))"),
    ("Natural", ValueError, "Unknown bc_type 'Natural'. Available: 'not-a-knot', 'natural', 'clamped', "
                            "'periodic', or ((order, value), (order, value))"),
    (None, TypeError, "bc_type must be a str or a pair ((order, value), (order, value)), not 'NoneType'"),
    (((1, 0.0),), ValueError, "bc_type must be a pair ((order, value), (order, value)), got 1 items"),
    ((1, 2), ValueError, "bc_type[0] must be a pair (order, value), not 'int'"),
    (((1, 0.0), (1, 0.0, 5)), ValueError, "bc_type[1] must be a pair (order, value), got 3 items"),
    (((3, 0.0), (1, 0.0)), ValueError, "left end condition: the derivative order must be 1 or 2, got 3"),
    (((1, 0.0), (-2**70, 0.0)), ValueError,
     "right end condition: the derivative order must be 1 or 2, got -1180591620717411303424"),
    (((1.0, 0.0), (1, 0.0)), TypeError, "bc_type[0]: the derivative order must be an int, not 'float'"),
    (((1, "0"), (1, 0.0)), TypeError, "bc_type[0]: the value must be a number, not 'str'"),
    (((1, 0.0), (2, nan)), ValueError, "right end condition: the value must be finite, got NaN"),
])
def test_bad_end_conditions(bc_type, error, message):
    with pytest.raises(error) as info:
        CubicSplineInterpolator(bc_type)
    assert str(info.value) == message


def test_periodic_ends_need_equal_end_values():
    interp = CubicSplineInterpolator(bc_type="periodic")
    with pytest.raises(ValueError) as info:
        interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 0.5])
    assert str(info.value) == "y[0] must equal y[-1] for periodic end conditions, got y[0] = 0 and y[-1] = 0.5"
    with pytest.raises(ValueError, match="Call fit"):
        interp(0.5)
    x = np.linspace(0.0, 2.0 * math.pi, 9)
    interp.fit(x, np.sin(x))  # sin(2 pi) is -2.4e-16: within the tolerance
    assert interp.derivative(x[0]) == pytest.approx(interp.derivative(x[-1]), abs=1e-12)
