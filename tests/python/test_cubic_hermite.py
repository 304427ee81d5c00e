"""The piecewise cubic Hermite classes: CubicHermiteSplineInterpolator (given
slopes), PchipInterpolator, AkimaInterpolator (akima and makima) and
SteffenInterpolator. Their values and derivatives against SciPy's classes,
the shape they keep, the knot rule on every call form, and the updates."""
import math

import numpy as np
import pytest
import scipy
from hypothesis import given, strategies as st
from scipy.interpolate import Akima1DInterpolator, CubicHermiteSpline, PchipInterpolator

import curvanta
from support import all_bits, exact

nan, inf = float("nan"), float("inf")
SCIPY_VERSION = tuple(int(p) for p in scipy.__version__.split(".")[:2])
MAKIMA = pytest.mark.skipif(SCIPY_VERSION < (1, 13), reason="SciPy's method='makima' came with SciPy 1.13")

# name: (make ours, fit arguments from x, y, dy)
KINDS = {
    "given": (curvanta.CubicHermiteSplineInterpolator, lambda x, y, dy: (x, y, dy)),
    "pchip": (curvanta.PchipInterpolator, lambda x, y, dy: (x, y)),
    "akima": (curvanta.AkimaInterpolator, lambda x, y, dy: (x, y)),
    "makima": (lambda: curvanta.AkimaInterpolator("makima"), lambda x, y, dy: (x, y)),
    "steffen": (curvanta.SteffenInterpolator, lambda x, y, dy: (x, y)),
}


def fitted(kind, x, y, dy=None):
    make, args = KINDS[kind]
    interp = make()
    interp.fit(*args(x, y, dy if dy is not None else [0.0] * len(x)))
    return interp


def scipy_twin(kind, x, y, dy):
    if kind == "given":
        return CubicHermiteSpline(x, y, dy)
    if kind == "pchip":
        return PchipInterpolator(x, y)
    if kind == "makima":
        return Akima1DInterpolator(x, y, method="makima")
    return Akima1DInterpolator(x, y)


def random_data(rng):
    """Random knots (gaps from 0.05 to 1 times a random unit), values and
    slopes of one random scale."""
    n = int(rng.integers(3, 60))
    unit = 10.0 ** rng.uniform(-2, 2)
    x = rng.uniform(-5.0, 5.0) * unit + np.cumsum(rng.uniform(0.05, 1.0, n)) * unit
    scale = 10.0 ** rng.uniform(-3, 3)
    return x, rng.normal(size=n) * scale, rng.normal(size=n) * scale / unit


@pytest.mark.parametrize("kind", ["given", "pchip", "akima", pytest.param("makima", marks=MAKIMA)])
def test_values_and_derivatives_are_scipys(kind):
    # Two sound operation orders already differ by about a dozen ulp: the
    # bound is 1e-13 of the largest |y| (for the derivative of order k, of
    # the largest |y| / h**k, h the smallest gap, beside the derivative's own
    # largest magnitude), inside the knots and at them.
    rng = np.random.default_rng(2024)
    worst = [0.0] * 4
    for _ in range(300):
        x, y, dy = random_data(rng)
        ours, theirs = fitted(kind, x, y, dy), scipy_twin(kind, x, y, dy)
        q = np.concatenate([rng.uniform(x[0], x[-1], 400), x])
        for order in range(4):
            want = theirs(q, order)
            got = ours(q) if order == 0 else ours.derivative(q, order)
            scale = np.max(np.abs(want)) + np.max(np.abs(y)) / np.min(np.diff(x)) ** order
            worst[order] = max(worst[order], np.max(np.abs(got - want)) / scale)
    assert max(worst) < 1e-13, worst


@pytest.mark.parametrize("kind", ["given", "pchip", "akima", pytest.param("makima", marks=MAKIMA)])
def test_integrals_are_scipys(kind):
    rng = np.random.default_rng(7)
    for _ in range(50):
        x, y, dy = random_data(rng)
        ours, theirs = fitted(kind, x, y, dy), scipy_twin(kind, x, y, dy)
        a, b = np.sort(rng.uniform(x[0], x[-1], 2))
        scale = np.max(np.abs(y)) * (x[-1] - x[0])
        assert abs(ours.integrate(a, b) - theirs.integrate(a, b)) < 1e-13 * scale


def test_pchip_slopes_are_scipys():
    # SciPy keeps the slope of each knot but the last as the linear
    # coefficient of its interval's cubic.
    rng = np.random.default_rng(5)
    for _ in range(100):
        x, y, dy = random_data(rng)
        assert fitted("pchip", x, y).get_slopes()[:-1] == PchipInterpolator(x, y).c[2].tolist()
        assert fitted("given", x, y, dy).get_slopes() == dy.tolist()


def test_a_cubic_with_its_exact_slopes_is_reproduced():
    rng = np.random.default_rng(3)
    for _ in range(100):
        c = rng.normal(size=4)
        x = rng.uniform(-3, 0) + np.cumsum(rng.uniform(0.1, 1.0, int(rng.integers(2, 12))))
        interp = fitted("given", x, np.polyval(c, x), np.polyval(np.polyder(c), x))
        # Inside and one end interval beyond each end: farther out, any form
        # of the end cubic loses digits as (distance / interval)**3.
        q = rng.uniform(2 * x[0] - x[1], 2 * x[-1] - x[-2], 200)
        scale = 1.0 + np.max(np.abs(np.polyval(c, q)))
        assert np.max(np.abs(interp(q) - np.polyval(c, q))) < 1e-12 * scale
        assert np.max(np.abs(interp.derivative(q, 2) - np.polyval(np.polyder(c, 2), q))) < 1e-8 * scale


# Monotone data with steep and flat stretches, unevenly spaced.
STAIRS_X = [0.0, 0.3, 1.0, 1.1, 1.2, 2.5, 4.0, 4.05, 6.0, 7.0, 7.5, 9.0]
STAIRS_Y = [0.0, 0.0, 0.1, 5.0, 5.2, 5.2, 5.3, 9.0, 9.0, 9.5, 20.0, 20.0]


@pytest.mark.parametrize("kind", ["pchip", "steffen"])
@pytest.mark.parametrize("direction", [1.0, -1.0], ids=["rising", "falling"])
def test_monotone_data_give_monotone_values_without_overshoot(kind, direction):
    y = [direction * v for v in STAIRS_Y]
    interp = fitted(kind, STAIRS_X, y)
    q = np.linspace(STAIRS_X[0], STAIRS_X[-1], 100_000)
    v = interp(q)
    assert np.all(np.diff(v) * direction >= 0.0)
    i = np.clip(np.searchsorted(STAIRS_X, q, side="right") - 1, 0, len(STAIRS_X) - 2)
    lo = np.minimum(np.take(y, i), np.take(y, i + 1))
    hi = np.maximum(np.take(y, i), np.take(y, i + 1))
    assert np.all((lo <= v) & (v <= hi))


def test_makima_keeps_flat_stretches_flat_where_akima_overshoots():
    x = [0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0]
    y = [0.0, 0.0, 0.0, 1.0, 2.0, 2.0, 2.0]
    assert fitted("akima", x, y)([1.5, 4.5]) == [-0.0625, 2.0625]
    assert fitted("makima", x, y)([0.5, 1.5, 4.5, 5.5]) == [0.0, 0.0, 2.0, 2.0]


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("x", [[0.0, 0.5, 1.25, 2.0, 3.0, 4.5, 5.0, 7.0], [float(k) for k in range(8)]],
                         ids=["uneven", "uniform"])
def test_a_knot_gives_its_y_on_every_path_beside_nan_and_infinity(kind, x):
    y = [1.0, nan, -2.0, inf, 3.0, -inf, 0.5, 4.0]
    dy = [inf, 1.0, nan, 0.0, -inf, 2.0, nan, inf]
    interp = fitted(kind, x, y, dy)
    want = all_bits(y)
    assert all_bits([interp(v) for v in x]) == want
    assert all_bits(interp(x)) == want
    assert all_bits(interp(np.array(x)).tolist()) == want
    assert all_bits(interp(np.array(x[::-1]))[::-1].tolist()) == want
    # The pool: batches of 40,000 queries, the knots in long runs and shuffled.
    runs = np.repeat(np.array(x), 5000)
    assert all_bits(interp(runs)[2500::5000].tolist()) == want
    shuffled = np.random.default_rng(1).permutation(runs)
    out = interp(shuffled)
    for k, v in zip(x, y):
        assert set(all_bits(out[shuffled == k].tolist())) == set(all_bits([v]))
    assert all_bits([interp.derivative(v, 0) for v in x]) == want
    assert all_bits(interp.derivative(x)) == all_bits(interp.get_slopes())


@pytest.mark.parametrize("kind", KINDS)
@exact
@given(points=st.lists(st.tuples(st.floats(-1e3, 1e3), st.floats(-1e3, 1e3), st.floats(-1e3, 1e3)),
                       min_size=2, max_size=40, unique_by=lambda p: p[0]),
       queries=st.lists(st.floats(-2e3, 2e3), max_size=50), order=st.integers(0, 4))
def test_batches_give_the_single_bits(kind, points, queries, order):
    x, y, dy = (list(v) for v in zip(*points))
    interp = fitted(kind, x, y, dy)
    queries = queries + x
    single = [interp.derivative(q, order) for q in queries]
    assert all_bits(interp.derivative(queries, order)) == all_bits(single)
    assert all_bits(interp.derivative(np.array(queries), order).tolist()) == all_bits(single)
    assert all_bits(interp.derivative(np.sort(queries), order).tolist()) == all_bits(
        [interp.derivative(q, order) for q in np.sort(queries)])
    if order == 0:
        assert all_bits(interp(queries)) == all_bits([interp(q) for q in queries])


@pytest.mark.parametrize("kind", ["pchip", "akima", "makima", "steffen"])
@exact
@given(points=st.lists(st.tuples(st.floats(-1e3, 1e3), st.floats(-1e3, 1e3)), min_size=2, max_size=30,
                       unique_by=lambda p: p[0]),
       new=st.tuples(st.floats(-2e3, 2e3), st.floats(-1e3, 1e3)), values=st.data())
def test_updates_give_the_bits_of_a_fresh_fit(kind, points, new, values):
    x, y = (list(v) for v in zip(*points))
    interp = fitted(kind, x, y)
    order = np.argsort(x, kind="stable")
    y2 = values.draw(st.lists(st.floats(-1e3, 1e3), min_size=len(x), max_size=len(x)))
    interp.update_y(y2)
    xs = [x[k] for k in order]
    assert all_bits(interp.get_slopes()) == all_bits(fitted(kind, xs, y2).get_slopes())
    if new[0] in x:
        return
    interp.add_point(*new)
    fresh = fitted(kind, xs + [new[0]], y2 + [new[1]])
    q = xs + [new[0], min(xs) - 1.5, max(xs) + 1.5] + [0.5 * (a + b) for a, b in zip(xs, xs[1:])]
    assert all_bits(interp.get_slopes()) == all_bits(fresh.get_slopes())
    assert all_bits(interp(q)) == all_bits(fresh(q))


def test_cubic_hermite_updates():
    interp = fitted("given", [2.0, 0.0, 1.0], [4.0, 0.0, 1.0], [4.0, 0.0, 2.0])
    interp.update_y([1.0, 2.0, 5.0])
    assert interp.get_slopes() == [0.0, 2.0, 4.0]
    interp.update_y([1.0, 2.0, 5.0], dy=[1.0, 1.0, 1.0])
    interp.add_point(1.5, 3.0, -1.0)
    fresh = fitted("given", [0.0, 1.0, 1.5, 2.0], [1.0, 2.0, 3.0, 5.0], [1.0, 1.0, -1.0, 1.0])
    q = [-1.0, 0.25, 1.25, 1.75, 3.0]
    assert all_bits(interp(q)) == all_bits(fresh(q))
    with pytest.raises(ValueError) as info:
        interp.update_y([1.0, 2.0, 3.0, 4.0], [1.0])
    assert str(info.value) == "dy must have length 4 (same as x), got 1"
    with pytest.raises(TypeError):
        interp.add_point(0.5, 1.0)


@pytest.mark.parametrize("kind, message", [
    ("given", "Cubic Hermite interpolation requires at least 2 data points"),
    ("pchip", "PCHIP interpolation requires at least 2 data points"),
    ("akima", "Akima interpolation requires at least 2 data points"),
    ("makima", "Makima interpolation requires at least 2 data points"),
    ("steffen", "Steffen interpolation requires at least 2 data points"),
])
def test_fit_errors_keep_the_previous_fit(kind, message):
    interp = fitted(kind, [0.0, 1.0], [0.0, 1.0], [1.0, 1.0])
    cases = [([0.0], [1.0], [1.0], message),
             ([0.0, nan], [1.0, 2.0], [0.0, 0.0], "x values must not contain NaN"),
             ([0.0, inf], [1.0, 2.0], [0.0, 0.0], "x values must be finite"),
             ([1.0, 0.0, -0.0], [1.0, 2.0, 3.0], [0.0, 0.0, 0.0], "x values must be distinct")]
    for x, y, dy, text in cases:
        with pytest.raises(ValueError) as info:
            interp.fit(*KINDS[kind][1](x, y, dy))
        assert str(info.value) == text
    assert interp(0.5) == 0.5
    empty = "x, y, and dy cannot be empty" if kind == "given" else "x and y cannot be empty"
    with pytest.raises(ValueError) as info:
        interp.fit(*KINDS[kind][1]([], [], []))
    assert str(info.value) == empty


def test_akima_method_is_checked():
    with pytest.raises(ValueError) as info:
        curvanta.AkimaInterpolator("cubic")
    assert str(info.value) == "Unknown method 'cubic'. Available: 'akima', 'makima'"
    with pytest.raises(TypeError) as info:
        curvanta.AkimaInterpolator(method=1)
    assert str(info.value) == "argument 'method': 'int' object cannot be cast as 'str'"
    assert repr(curvanta.AkimaInterpolator()) == "AkimaInterpolator(not fitted)"
    assert repr(curvanta.AkimaInterpolator("makima")) == "AkimaInterpolator(not fitted, method='makima')"


def test_two_points_give_the_line_extended():
    for kind in ("pchip", "akima", "makima", "steffen"):
        interp = fitted(kind, [1.0, 3.0], [2.0, 6.0])
        assert interp([-1.0, 2.0, 10.0]) == [-2.0, 4.0, 20.0], kind
        assert math.isclose(interp.integrate(1.0, 3.0), 8.0)
