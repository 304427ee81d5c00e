"""StepInterpolator: the previous, next or nearest knot's value, held outside
the data."""
import numpy as np
import pytest
from hypothesis import given, strategies as st
from scipy.interpolate import interp1d

from curvanta import StepInterpolator
from support import all_bits, exact

nan, inf = float("nan"), float("inf")
KINDS = ["previous", "next", "nearest"]


def fitted(kind, x, y):
    interp = StepInterpolator(kind)
    interp.fit(x, y)
    return interp


@pytest.mark.parametrize("kind", KINDS)
def test_values_are_scipys_interp1d_inside_and_held_outside(kind):
    rng = np.random.default_rng(4)
    for _ in range(100):
        x = np.unique(rng.uniform(-5, 5, int(rng.integers(2, 40))))
        y = rng.normal(size=len(x))
        # Midpoints as SciPy forms them, the knots, and random points.
        q = np.concatenate([x, x[1:] / 2.0 + x[:-1] / 2.0, rng.uniform(x[0], x[-1], 300)])
        ours = fitted(kind, x, y)
        assert all_bits(ours(q).tolist()) == all_bits(interp1d(x, y, kind=kind)(q).tolist())
        assert ours([x[0] - 3.0, x[-1] + 3.0]) == [y[0], y[-1]]


@pytest.mark.parametrize("kind", KINDS)
def test_a_knot_gives_its_y_on_every_path_beside_nan_and_infinity(kind):
    x = [0.0, 1.0, 2.0, 3.0, 4.0, 5.0]
    y = [inf, nan, -0.0, -inf, 2.0, nan]
    interp = fitted(kind, x[::-1], y[::-1])
    want = all_bits(y)
    assert all_bits([interp(v) for v in x]) == want
    assert all_bits(interp(x)) == want
    assert all_bits(interp(np.array(x[::-1]))[::-1].tolist()) == want
    assert all_bits(interp(np.repeat(np.array(x), 7000))[3500::7000].tolist()) == want  # the pool


@pytest.mark.parametrize("kind, whole", [("previous", 90.0), ("next", 120.0), ("nearest", 105.0)])
def test_integrals_and_derivatives(kind, whole):
    interp = fitted(kind, [0.0, 1.0, 3.0], [10.0, 20.0, 30.0])
    assert interp.integrate(-1.0, 4.0) == whole
    assert interp.integrate(4.0, -1.0) == -whole
    assert interp.derivative([-1.0, 0.0, 0.5, 1.0, 7.0]) == [0.0] * 5
    assert interp.derivative(0.5, 0) == interp(0.5)
    assert np.isnan(interp.derivative(nan, 2))


def test_one_point_and_nan_queries():
    interp = fitted("nearest", [2.0], [5.0])
    assert interp([-1e300, 2.0, 1e300]) == [5.0, 5.0, 5.0]
    assert np.isnan(interp(nan)) and np.isnan(interp([nan])[0])
    assert interp.integrate(0.0, 4.0) == 20.0


@exact
@given(points=st.lists(st.tuples(st.floats(-1e3, 1e3), st.floats(-1e3, 1e3)), min_size=1, max_size=40,
                       unique_by=lambda p: p[0]),
       queries=st.lists(st.floats(-2e3, 2e3), max_size=50), kind=st.sampled_from(KINDS))
def test_batches_give_the_single_bits(points, queries, kind):
    x, y = (list(v) for v in zip(*points))
    interp = fitted(kind, x, y)
    queries = queries + x + [nan]
    single = all_bits([interp(q) for q in queries])
    assert all_bits(interp(queries)) == single
    assert all_bits(interp(np.array(queries)).tolist()) == single
    assert all_bits(interp(np.sort(queries)).tolist()) == all_bits([interp(q) for q in np.sort(queries)])


@exact
@given(points=st.lists(st.tuples(st.floats(-1e3, 1e3), st.floats(-1e3, 1e3)), min_size=1, max_size=30,
                       unique_by=lambda p: p[0]),
       new=st.tuples(st.floats(-2e3, 2e3), st.floats(-1e3, 1e3)), kind=st.sampled_from(KINDS))
def test_add_point_and_update_y_give_a_fresh_fit(points, new, kind):
    x, y = (list(v) for v in zip(*points))
    interp = fitted(kind, x, y)
    xs = sorted(x)
    interp.update_y([v + 1.0 for v in xs])
    if new[0] in x:
        return
    interp.add_point(*new)
    fresh = fitted(kind, xs + [new[0]], [v + 1.0 for v in xs] + [new[1]])
    q = xs + [new[0], -3e3, 3e3] + [0.5 * (a + b) for a, b in zip(xs, xs[1:])]
    assert all_bits(interp(q)) == all_bits(fresh(q))


def test_kind_is_checked_and_named():
    with pytest.raises(ValueError) as info:
        StepInterpolator("linear")
    assert str(info.value) == "Unknown kind 'linear'. Available: 'previous', 'next', 'nearest'"
    assert repr(StepInterpolator()) == "StepInterpolator(not fitted)"
    assert repr(fitted("next", [0.0, 1.0], [1.0, 2.0])) == \
        "StepInterpolator(fitted with 2 points, x range: [0.00, 1.00], kind='next')"
    with pytest.raises(ValueError) as info:
        StepInterpolator().fit([0.0, 0.0], [1.0, 2.0])
    assert str(info.value) == "x values must be distinct"
