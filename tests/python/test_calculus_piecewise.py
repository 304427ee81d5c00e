"""Calculus of the piecewise classes against independent references: the cubic
spline with each end condition against SciPy's CubicSpline (values,
derivatives of order 1 to 3, integrals), linear and quadratic against NumPy
formulas of the piece that evaluation uses at each point."""
import numpy as np
import pytest
from hypothesis import given, strategies as st
from scipy.interpolate import CubicSpline

from curvanta import CubicSplineInterpolator, LinearInterpolator, QuadraticInterpolator
from support import exact

# numpy.trapz is numpy.trapezoid from NumPy 2.0 on, and gone in the newest.
trapezoid = getattr(np, "trapezoid", None) or np.trapz

BC_TYPES = {
    "not-a-knot": "not-a-knot",
    "natural": "natural",
    "clamped": "clamped",
    "periodic": "periodic",
    "slope-curvature": ((1, 0.5), (2, -3.0)),
    "curvature-slope": ((2, 1.5), (1, -2.0)),
}


def random_data(rng, n, periodic=False):
    """Knots with gaps in [0.05, 2] from -3 on, values in [-10, 10]."""
    x = np.cumsum(rng.uniform(0.05, 2.0, n)) - 3.0
    y = rng.uniform(-10.0, 10.0, n)
    if periodic:
        y[-1] = y[0]
    return x, y


def queries(rng, x, count=300):
    """The knots, random points over the range and 30% beyond either end."""
    span = x[-1] - x[0]
    return np.concatenate([x, rng.uniform(x[0] - 0.3 * span, x[-1] + 0.3 * span, count)])


def assert_close(got, want, scale):
    """Within 1e-10 of the reference, relative to the values and to the scale of the function."""
    np.testing.assert_allclose(got, want, rtol=1e-10, atol=1e-10 * scale)


def spline_pair(bc_type, x, y):
    ours = CubicSplineInterpolator(bc_type=bc_type)
    ours.fit(x, y)
    # Periodic splines repeat outside the knots in both, by default.
    return ours, CubicSpline(x, y, bc_type=bc_type)


def check_spline(ours, theirs, x, q, bounds):
    for order in range(4):
        # The third derivative jumps at the knots, where SciPy's periodic
        # spline may take the other side: it wraps every x, x[-1] to x[0] and
        # an inner knot by its rounding; ours wraps only what is outside.
        # SciPy also moves a knot inside the range by its wrap's rounding.
        at = q if order < 3 or ours.extrapolate != "periodic" else q[~np.isin(q, x)]
        if at.size == 0:
            continue
        want = theirs(at, order)
        assert_close(ours.derivative(at, order), want, np.max(np.abs(want)) + 1.0)
    assert np.all(ours.derivative(q, 4) == 0.0)
    # Both integrate through antiderivatives, whose rounding scales with the
    # function's size over the whole range, not with b - a.
    size = np.max(np.abs(theirs(q))) + 1.0
    for a, b in bounds:
        assert_close(ours.integrate(a, b), theirs.integrate(a, b), size * (x[-1] - x[0] + abs(b - a)))


@pytest.mark.parametrize("bc_type", BC_TYPES.values(), ids=BC_TYPES.keys())
@pytest.mark.parametrize("n", [2, 3, 4, 5, 9, 60, 3000])
def test_spline_matches_scipy(bc_type, n):
    rng = np.random.default_rng(n)
    x, y = random_data(rng, n, bc_type == "periodic")
    ours, theirs = spline_pair(bc_type, x, y)
    q = queries(rng, x)
    bounds = [(x[0], x[-1]), (x[-1], x[0]), (x[0] - 2.0, x[-1] + 3.0)] + list(zip(q[::7], q[3::7]))
    check_spline(ours, theirs, x, q, bounds)


# Gaps bounded away from zero keep the systems well conditioned, so SciPy's
# banded solve and ours agree to many digits whatever the data.
@exact
@given(
    gaps=st.lists(st.floats(0.05, 5.0), min_size=1, max_size=30),
    values=st.lists(st.floats(-100, 100), min_size=31, max_size=31),
    start=st.floats(-1e3, 1e3),
    bc_name=st.sampled_from(sorted(BC_TYPES)),
    points=st.lists(st.floats(-0.2, 1.2), min_size=2, max_size=10),
)
def test_spline_matches_scipy_on_any_data(gaps, values, start, bc_name, points):
    x = start + np.concatenate([[0.0], np.cumsum(gaps)])
    y = np.array(values[: len(x)])
    if bc_name == "periodic":
        y[-1] = y[0]
    ours, theirs = spline_pair(BC_TYPES[bc_name], x, y)
    q = x[0] + np.array(points) * (x[-1] - x[0])
    check_spline(ours, theirs, x, q, list(zip(q[:-1], q[1:])))


def test_spline_end_conditions_hold_through_the_derivatives():
    rng = np.random.default_rng(5)
    x, y = random_data(rng, 12)
    ends = [x[0], x[-1]]
    slope_curvature = CubicSplineInterpolator(bc_type=((1, 0.5), (2, -3.0)))
    slope_curvature.fit(x, y)
    assert_close([slope_curvature.derivative(ends[0], 1), slope_curvature.derivative(ends[1], 2)], [0.5, -3.0], 10)
    natural = CubicSplineInterpolator(bc_type="natural")
    natural.fit(x, y)
    assert_close(natural.derivative(ends, 2), [0.0, 0.0], 10)
    y[-1] = y[0]
    periodic = CubicSplineInterpolator(bc_type="periodic")
    periodic.fit(x, y)
    for order in (1, 2):
        start, end = periodic.derivative(ends, order)
        assert_close(start, end, 10)


# -------------------------------------------------------------- linear --

def linear_reference_slope(x, y, q):
    """The slope of the segment that holds q ([x_i, x_{i+1}), the last knot in the last), 0 outside."""
    i = np.clip(np.searchsorted(x, q, side="right") - 1, 0, len(x) - 2)
    slope = np.diff(y)[i] / np.diff(x)[i]
    return np.where((q < x[0]) | (q > x[-1]), 0.0, slope)


def linear_reference_integral(x, y, a, b):
    """The interpolant is linear between its knots and constant beyond: the
    trapezoid rule over a, b and the knots between them is exact."""
    lo, hi = min(a, b), max(a, b)
    points = np.concatenate([[lo], x[(x > lo) & (x < hi)], [hi]])
    value = trapezoid(np.interp(points, x, y), points)
    return value if a <= b else -value


@pytest.mark.parametrize("n", [2, 3, 17, 500])
def test_linear_matches_its_segments(n):
    rng = np.random.default_rng(100 + n)
    x, y = random_data(rng, n)
    order = rng.permutation(n)  # any order: the fit sorts
    interp = LinearInterpolator()
    interp.fit(x[order].tolist(), y[order].tolist())
    q = queries(rng, x)
    assert np.array_equal(interp.derivative(q, 0), interp(q))
    assert_close(interp.derivative(q, 1), linear_reference_slope(x, y, q), 10.0)
    assert np.all(interp.derivative(q, 2) == 0.0)
    for a, b in [(x[0], x[-1]), (x[0] - 5.0, x[-1] + 2.0), (x[-1] + 1.0, x[0] - 1.0)] + list(zip(q[::5], q[2::5])):
        assert_close(interp.integrate(a, b), linear_reference_integral(x, y, a, b), 10.0 * abs(b - a))


# ----------------------------------------------------------- quadratic --

def quadratic_triplet(x, q):
    """The triplet that evaluates q: t = j - 2 for j knots not above q, within 0 .. n-3."""
    return int(np.clip(np.searchsorted(x, q, side="right") - 2, 0, len(x) - 3))


def parabola(x, y, t):
    """Triplet t's parabola by NumPy's least squares, in powers of x - x[t+1]
    (well conditioned at any offset of x), and that shift."""
    middle = x[t + 1]
    return np.polyfit(x[t:t + 3] - middle, y[t:t + 3], 2), middle


def quadratic_reference_integral(x, y, a, b):
    """Each interval's stretch of [a, b] on its own triplet's parabola (the
    first and last intervals reaching beyond the knots)."""
    lo, hi = min(a, b), max(a, b)
    total = 0.0
    edges = np.concatenate([[-np.inf], x[1:-1], [np.inf]])
    for i in range(len(x) - 1):
        left, right = max(lo, edges[i]), min(hi, edges[i + 1])
        if left < right:
            coefficients, middle = parabola(x, y, min(max(i - 1, 0), len(x) - 3))
            antiderivative = np.polyint(coefficients)
            total += np.polyval(antiderivative, right - middle) - np.polyval(antiderivative, left - middle)
    return total if a <= b else -total


@pytest.mark.parametrize("n", [3, 4, 9, 200])
def test_quadratic_matches_its_triplets(n):
    rng = np.random.default_rng(200 + n)
    x, y = random_data(rng, n)
    interp = QuadraticInterpolator()
    interp.fit(x, y)
    q = queries(rng, x, 100)
    for order in (1, 2):
        want = []
        for v in q:
            coefficients, middle = parabola(x, y, quadratic_triplet(x, v))
            want.append(np.polyval(np.polyder(coefficients, order), v - middle))
        assert_close(interp.derivative(q, order), want, np.max(np.abs(want)) + 1.0)
    assert np.all(interp.derivative(q, 3) == 0.0)
    size = np.max(np.abs(interp(q))) + 1.0
    for a, b in [(x[0], x[-1]), (x[-1] + 1.0, x[0] - 2.0)] + list(zip(q[::9], q[4::9])):
        assert_close(interp.integrate(a, b), quadratic_reference_integral(x, y, a, b), size * (x[-1] - x[0] + abs(b - a)))


@pytest.mark.parametrize("cls", [LinearInterpolator, QuadraticInterpolator, CubicSplineInterpolator])
@pytest.mark.parametrize("order", range(5))
def test_sorted_batches_with_many_queries_per_interval_give_the_derivative(cls, order):
    # Long runs of sorted queries in one interval go through vector lanes: a
    # derivative's run must use the derivative's formula, not the value's.
    x = np.linspace(0.0, 10.0, 11) ** 1.3
    interp = cls()
    interp.fit(x, np.sin(x))
    xs = np.linspace(x[0] - 1.0, x[-1] + 1.0, 5000)
    one_by_one = np.array([interp.derivative(float(q), order) for q in xs])
    assert interp.derivative(xs, order).tobytes() == one_by_one.tobytes()
