"""Piecewise methods on data as users have it: far from zero (timestamps,
years) and on any scale (metres of wavelength, astronomical lengths).

Random unit-sized data are moved to a random offset (up to 1e9) and scale
(1e-12 to 1e12) and compared with numpy.interp and SciPy's not-a-knot
CubicSpline on the very same doubles; nearly uniform knots (spacing spread
1e-5) take the index arithmetic, which must still land in the interval that
holds the query. Every call form must give the same bits.
"""
import numpy as np
from hypothesis import assume, given, strategies as st
from scipy.interpolate import CubicSpline

from curvanta import CubicSplineInterpolator, LinearInterpolator, QuadraticInterpolator
from support import all_bits, exact

EPS = 2.0 ** -52

unit_data = st.integers(2, 30).flatmap(lambda n: st.tuples(
    st.lists(st.floats(0.2, 1.0), min_size=n - 1, max_size=n - 1),  # gaps
    st.lists(st.floats(-1.0, 1.0), min_size=n, max_size=n),         # values
    st.lists(st.floats(-0.1, 1.1), max_size=40)))                    # queries, as fractions of the range
placement = st.tuples(
    st.floats(-1e9, 1e9),                       # offset
    st.floats(-12.0, 12.0),                     # log10 of the scale
    st.sampled_from([None, 0.0, 1e-5, 1e-12]))  # uneven gaps, or uniform ones with this spread


def placed(data, where):
    """The knots, values and queries of `data` moved to `where`."""
    gaps, y, fractions = data
    offset, log_scale, spread = where
    scale = 10.0 ** log_scale
    if spread is not None:
        gaps = [1.0 + spread * (2.0 * ((i * 0.6180339887) % 1.0) - 1.0) for i in range(len(gaps))]
    u = np.concatenate([[0.0], np.cumsum(gaps)])
    # Enough doubles between neighbouring knots that they stay apart and
    # ordered once moved.
    assume(scale * min(gaps) > 1e6 * EPS * abs(offset))
    x = offset + scale * u
    assume(np.all(np.diff(x) > 0))
    q = offset + scale * (u[-1] * np.array(fractions, dtype=np.float64))
    return x, np.array(y, dtype=np.float64), q


@exact
@given(data=unit_data, where=placement)
def test_linear_agrees_with_numpy_interp_at_any_offset_and_scale(data, where):
    x, y, q = placed(data, where)
    interp = LinearInterpolator()
    interp.fit(x, y)
    qs = np.concatenate([q, x])
    want = np.interp(qs, x, y)
    # Unit-sized values: both sides round a handful of operations.
    assert np.allclose(interp(qs), want, rtol=0.0, atol=1e-13)
    ordered = np.sort(qs)
    assert np.allclose(interp(ordered), np.interp(ordered, x, y), rtol=0.0, atol=1e-13)
    assert [interp(v) for v in x] == y.tolist()  # a knot gives its own y exactly


@exact
@given(data=unit_data, where=placement)
def test_cubic_spline_agrees_with_scipy_at_any_offset_and_scale(data, where):
    x, y, q = placed(data, where)
    interp = CubicSplineInterpolator()
    interp.fit(x, y)
    qs = np.concatenate([q, x])
    want = CubicSpline(x, y, bc_type="not-a-knot")(qs)
    scale = max(1.0, float(np.max(np.abs(want))))
    assert np.allclose(interp(qs), want, rtol=0.0, atol=1e-9 * scale)
    assert [interp(v) for v in x[:-1]] == y[:-1].tolist()


def call_forms(interp, qs):
    """The values at qs by every call form: float, list, sorted array and
    unsorted array (put back in the order of qs)."""
    qs = np.array(qs, dtype=np.float64)
    order = np.argsort(qs, kind="stable")
    shuffled = np.random.default_rng(1).permutation(len(qs))
    back = np.empty(len(qs))
    back[shuffled] = interp(qs[shuffled])
    ascending = np.empty(len(qs))
    ascending[order] = interp(qs[order])
    return {
        "float": [interp(float(v)) for v in qs],
        "list": interp(qs.tolist()),
        "sorted array": ascending.tolist(),
        "unsorted array": back.tolist(),
    }


@exact
@given(data=unit_data, where=placement,
       method=st.sampled_from([LinearInterpolator, QuadraticInterpolator, CubicSplineInterpolator]))
def test_every_call_form_gives_the_same_bits_at_and_between_knots(data, where, method):
    x, y, _ = placed(data, where)
    assume(method is not QuadraticInterpolator or len(x) >= 3)
    interp = method()
    interp.fit(x, y)
    qs = np.concatenate([x, (x[:-1] + x[1:]) / 2, [x[0] - (x[1] - x[0]), x[-1] + (x[-1] - x[-2])]])
    forms = call_forms(interp, qs)
    for name, values in forms.items():
        assert all_bits(values) == all_bits(forms["float"]), name


def test_long_batches_give_the_bits_of_single_calls():
    """Batches long enough for the grouped, blocked and streamed loops, on
    nearly uniform knots 1e-12 apart, where the index arithmetic is often
    wrong by many intervals."""
    rng = np.random.default_rng(7)
    x = 5e-7 + 1e-12 * np.cumsum(1.0 + 1e-5 * rng.uniform(-1, 1, 3000))
    y = np.sin(np.arange(3000) * 0.01)
    qs = np.concatenate([x, rng.uniform(x[0], x[-1], 6000)])
    for method in (LinearInterpolator, QuadraticInterpolator, CubicSplineInterpolator):
        interp = method()
        interp.fit(x, y)
        forms = call_forms(interp, qs)
        for name, values in forms.items():
            assert all_bits(values) == all_bits(forms["float"]), (method.__name__, name)
    linear = LinearInterpolator()
    linear.fit(x, y)
    shuffled = rng.permutation(qs)  # unsorted: the index arithmetic, checked
    assert np.allclose(linear(shuffled), np.interp(shuffled, x, y), rtol=0.0, atol=1e-14)
