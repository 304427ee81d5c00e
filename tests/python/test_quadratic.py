from functools import partial
import math

import numpy as np
import pytest
from hypothesis import given, strategies as st

from curvanta import QuadraticInterpolator
import instances
from instances import not_fitted
from support import all_bits, bits, exact

NOT_FITTED = not_fitted(QuadraticInterpolator)
nan = float("nan")


fitted = partial(instances.fitted, QuadraticInterpolator)


def through(points, q):
    """The parabola through three points at q, in Lagrange form."""
    (x0, y0), (x1, y1), (x2, y2) = points
    return (y0 * (q - x1) * (q - x2) / ((x0 - x1) * (x0 - x2))
            + y1 * (q - x0) * (q - x2) / ((x1 - x0) * (x1 - x2))
            + y2 * (q - x0) * (q - x1) / ((x2 - x0) * (x2 - x1)))


def test_three_points_give_one_parabola_everywhere():
    interp = fitted([0.0, 1.0, 3.0], [1.0, 2.0, 10.0])  # y = 1 + x^2
    for q in (-100.0, -1.0, 0.5, 2.0, 7.5):
        assert math.isclose(interp(q), 1 + q * q, rel_tol=1e-12)


def test_cubic_samples_pick_the_triplet_of_the_interval():
    interp = fitted([0, 1, 2, 3], [0, 1, 8, 27])
    first, second = [(0, 0), (1, 1), (2, 8)], [(1, 1), (2, 8), (3, 27)]
    for q in (-1.0, 0.5, 1.5, 1.99):
        assert math.isclose(interp(q), through(first, q), rel_tol=1e-12, abs_tol=1e-12)
    for q in (2.5, 3.0, 9.0):
        assert math.isclose(interp(q), through(second, q), rel_tol=1e-12)
    assert math.isclose(interp(2.0), 8.0, rel_tol=1e-12)
    # The two parabolas share the value at x = 2 but not the slope.
    assert abs(through(first, 2.001) - through(second, 2.001)) > 1e-4


@pytest.mark.parametrize(
    "x, y",
    [
        ([1.7e9 + 60 * k for k in range(4)], [1, 2, 4, 3]),
        ([1.0, 1.00001, 1.00002], [1, 2, 4]),
        ([5e-7 + k * 1e-12 for k in range(5)], [1, 2, 4, 3, 0.5]),
        ([2000.0 + k for k in range(25)], [math.sin(k) for k in range(25)]),
    ],
    ids=["timestamps", "knots 1e-5 apart", "metres", "years"],
)
def test_hits_its_knots_at_any_offset_and_scale(x, y):
    """In absolute x these gave 14.17 at the first timestamp, missed the middle
    of 1, 1.00001, 1.00002 by 8e-4 and gave values near 8.6e5 in metres."""
    interp = fitted(x, y)
    for form in ([interp(v) for v in x], interp(x), interp(np.array(x[::-1]))[::-1].tolist()):
        assert all(math.isclose(v, w, abs_tol=1e-9) for v, w in zip(form, y))
    assert [interp(v) for v in x[1:-2]] == y[1:-2]  # middle knots of their triplet: exact


@pytest.mark.parametrize(
    "x, y, message",
    [
        ([0, 1], [0, 1, 2], "x and y must have the same length (2 vs 3)"),
        ([], [1.0], "x and y must have the same length (0 vs 1)"),
        ([0, 1], [0, 1], "Quadratic interpolation requires at least 3 data points"),
        ([0, 1, 1], [0, 1, 2], "x values must be strictly increasing"),
        ([3, 2, 1], [0, 1, 2], "x values must be strictly increasing"),
        ([0, 1, nan], [0, 1, 2], "x values must not contain NaN"),
        ([3, 2, 1, nan], [0, 1, 2, 3], "x values must not contain NaN"),
        ([0, 1, math.inf], [0, 1, 2], "x values must be finite"),
        ([-math.inf, 0, 1], [0, 1, 2], "x values must be finite"),
        ([math.inf, 0, nan], [0, 1, 2], "x values must not contain NaN"),
    ],
)
def test_fit_errors_keep_the_previous_fit(x, y, message):
    interp = fitted([0, 1, 2.5, 3], [1, -1, 2, 0])
    before = interp([-1.0, 0.3, 1.7, 4.0])
    with pytest.raises(ValueError) as info:
        interp.fit(x, y)
    assert str(info.value) == message
    assert all_bits(interp([-1.0, 0.3, 1.7, 4.0])) == all_bits(before)


def test_not_fitted_everywhere():
    interp = QuadraticInterpolator()
    with pytest.raises(ValueError):
        interp.fit([0, 1], [0, 1])
    for call in (lambda: interp(0.5), lambda: interp([]), lambda: interp(np.array([]))):
        with pytest.raises(ValueError) as info:
            call()
        assert str(info.value) == NOT_FITTED


@pytest.mark.parametrize("x", [[0, 1, 3, 3.5], [0, 1, 2, 3]], ids=["binary search", "uniform"])
def test_nan_queries_give_nan_on_every_path(x):
    interp = fitted(x, [0, 1, 0, 1])
    assert math.isnan(interp(nan))
    assert math.isnan(interp([nan])[0])
    values = interp(np.array([0.5] * 9 + [nan, 0.25]))
    assert math.isnan(values[9]) and values[0] == interp(0.5) and values[10] == interp(0.25)


def test_repr():
    interp = QuadraticInterpolator()
    assert repr(interp) == "QuadraticInterpolator(not fitted)"
    interp.fit([0, 1.5, 3], [1, 2, 3])
    assert repr(interp) == "QuadraticInterpolator(fitted with 3 points, x range: [0.00, 3.00])"


def test_docstrings_and_signatures():
    assert QuadraticInterpolator.__text_signature__ == "(*, extrapolate=None)"
    assert QuadraticInterpolator.__doc__.startswith("Piecewise Quadratic Interpolator\n")
    assert QuadraticInterpolator.fit.__text_signature__ == "($self, x, y)"
    assert QuadraticInterpolator.fit.__doc__.startswith("Fit the interpolator with data points\n")


data = st.integers(3, 40).flatmap(lambda n: st.tuples(
    st.lists(st.floats(0.05, 5.0), min_size=n - 1, max_size=n - 1),
    st.lists(st.floats(-100, 100), min_size=n, max_size=n),
    st.floats(-1e3, 1e3)))


def knots(gaps, start):
    x = [start]
    for g in gaps:
        x.append(x[-1] + g)
    return x


def conditioning(x):
    """How far the parabolas magnify rounding in y: the triplets are local, so
    only the ratio of the data's width to the smallest spacing counts (for
    the extrapolated ends), not the offset of x."""
    spacing = min(b - a for a, b in zip(x, x[1:]))
    return ((x[-1] - x[0]) / spacing + 1.0) ** 2


@exact
@given(data=data, coefficients=st.tuples(*[st.floats(-10, 10)] * 3), queries=st.lists(st.floats(-0.2, 1.2), max_size=30))
def test_reproduces_a_parabola_and_batches_agree(data, coefficients, queries):
    gaps, y, start = data
    x = knots(gaps, start)
    a, b, c = coefficients
    parabola = fitted(x, [(c * v + b) * v + a for v in x])
    qs = [x[0] + q * (x[-1] - x[0]) for q in queries]
    kappa = conditioning(x)
    for q, v in zip(qs, parabola(qs)):
        want = (c * q + b) * q + a
        assert math.isclose(v, want, abs_tol=1e-15 * kappa * (1 + abs(a) + abs(b * q) + abs(c * q * q)))

    interp = fitted(x, y)
    single = [interp(q) for q in qs + x]
    assert all_bits(interp(qs + x + [nan])[:-1]) == all_bits(single)  # unsorted
    ordered = sorted(qs + x)
    assert all_bits(interp(ordered)) == all_bits([interp(q) for q in ordered])
    top = 1 + max(abs(v) for v in y)
    assert all(math.isclose(interp(v), w, abs_tol=1e-14 * top * max(1.0, (max(gaps) / min(gaps)) ** 2))
               for v, w in zip(x, y))
