import math
import struct
import warnings

import numpy as np
import pytest
from hypothesis import given, strategies as st

from curvanta import RBFInterpolator
import instances
from instances import not_fitted
from support import all_bits, exact

NOT_FITTED = not_fitted(RBFInterpolator)
AVAILABLE = "Available: gaussian, multiquadric, inverse_multiquadric, thin_plate_spline, linear"
KERNELS = ["gaussian", "multiquadric", "inverse_multiquadric", "thin_plate_spline", "linear"]


def fitted(x, y, kernel="gaussian", epsilon=1.0):
    return instances.fitted(RBFInterpolator, x, y, args=(kernel, epsilon))


def ulps(a, b):
    key = lambda v: (lambda i: i if i >= 0 else -(1 << 63) - i)(struct.unpack("<q", struct.pack("<d", v))[0])
    return abs(key(a) - key(b))


def error_text(call):
    with pytest.raises(ValueError) as info:
        call()
    return str(info.value)


@pytest.mark.parametrize("kernel", KERNELS)
def test_single_point(kernel):
    interp = RBFInterpolator(kernel, 2.0)
    if kernel in ("thin_plate_spline", "linear"):
        assert error_text(lambda: interp.fit([3], [5])) == "Singular matrix near pivot 0"
    else:
        interp.fit([3], [5])
        assert interp.get_weights() == [5.0]
        assert interp(3) == 5.0


def test_thin_plate_spline_at_distance_one_is_singular():
    assert error_text(lambda: fitted([0, 1], [1, 2], "thin_plate_spline")) == "Singular matrix near pivot 0"
    interp = fitted([0, 2], [1, 2], "thin_plate_spline")
    assert interp([0, 2]) == pytest.approx([1, 2], abs=1e-15)


@pytest.mark.parametrize("x, y, message", [
    ([0, 1, 2], [1, 2], "x and y must have the same length (3 vs 2)"),
    ([0, float("nan")], [1], "x and y must have the same length (2 vs 1)"),
    ([], [], "x and y cannot be empty"),
    ([1, 0, 1], [1, 2, 3], "x values must be distinct"),
    ([-0.0, 1, 0.0], [1, 2, 3], "x values must be distinct"),
    ([2, float("nan"), 2], [1, 2, 3], "x values must not contain NaN"),
    ([float("nan")], [1], "x values must not contain NaN"),
    ([math.inf, float("nan")], [1, 2], "x values must not contain NaN"),
    ([0, math.inf], [1, 2], "x values must be finite"),
    ([-math.inf, 1, -math.inf], [1, 2, 3], "x values must be finite"),
    ([0, 1e-9], [1, 2], "Singular matrix near pivot 1"),
])
def test_fit_errors_keep_the_previous_fit(x, y, message):
    interp = fitted([0, 1, 2], [1, 2, 3])
    before = (interp.get_weights(), interp([0.5, 1.5]), repr(interp))
    assert error_text(lambda: interp.fit(x, y)) == message
    assert (interp.get_weights(), interp([0.5, 1.5]), repr(interp)) == before


def test_centres_keep_the_callers_order():
    interp = fitted([2, 0, 1], [4, 0, 1], "linear")
    sorted_fit = fitted([0, 1, 2], [0, 1, 4], "linear")
    w, ws = interp.get_weights(), sorted_fit.get_weights()
    assert [w[1], w[2], w[0]] == pytest.approx(ws, abs=1e-15)
    assert interp([2, 0, 1]) == pytest.approx([4, 0, 1], abs=1e-14)


@pytest.mark.parametrize("given, canonical", [
    ("GaUsSiAn", "gaussian"),
    (" \tlinear \n", "linear"),
    ("THIN PLATE SPLINE", "thin_plate_spline"),
    ("thin_plate_spline", "thin_plate_spline"),
    ("inverse multiquadric", "inverse_multiquadric"),
    ("Inverse_Multiquadric", "inverse_multiquadric"),
    ("\u3000\u00a0multiquadric\u2029\u0085", "multiquadric"),
])
def test_kernel_spellings_accepted(given, canonical):
    assert repr(RBFInterpolator(given)) == f"RBFInterpolator(kernel='{canonical}', epsilon=1.00, not fitted)"


@pytest.mark.parametrize("given, shown", [
    ("thin-plate-spline", "thin-plate-spline"),
    ("TPS", "tps"),
    ("inverse  multiquadric", "inverse  multiquadric"),
    ("thin_plate spline", "thin_plate spline"),
    ("  Foo\t", "foo"),
    ("", ""),
    ("\x1cgaussian", "\x1cgaussian"),  # str.strip() would remove U+001C; it is not White_Space
    ("GAUSSIAN\u200b", "gaussian\u200b"),  # nor is the zero-width space
    ("ΟΔΟΣ", "οδος"),  # lower-cased as str.lower does, final sigma included
])
def test_kernel_spellings_refused_with_the_normalised_name(given, shown):
    assert error_text(lambda: RBFInterpolator(given)) == f"Unknown kernel type '{shown}'. {AVAILABLE}"


def test_str_subclasses_are_normalised_by_str_itself():
    class Shouting(str):
        def strip(self, chars=None):
            return "gaussian"

        def lower(self):
            return "gaussian"

    assert repr(RBFInterpolator(Shouting(" LINEAR "))).startswith("RBFInterpolator(kernel='linear'")
    assert error_text(lambda: RBFInterpolator(Shouting("Foo"))) == f"Unknown kernel type 'foo'. {AVAILABLE}"


def test_constructor_errors_in_order():
    assert error_text(lambda: RBFInterpolator("foo", -1.0)).startswith("Unknown kernel type 'foo'.")
    assert error_text(lambda: RBFInterpolator(epsilon=0.0)) == "epsilon must be positive"
    assert error_text(lambda: RBFInterpolator("linear", -math.inf)) == "epsilon must be positive"
    # A NaN epsilon made every Gaussian and multiquadric answer NaN.
    assert error_text(lambda: RBFInterpolator(epsilon=math.nan)) == "epsilon must be positive"
    assert error_text(lambda: RBFInterpolator("foo", math.nan)).startswith("Unknown kernel type 'foo'.")
    with pytest.raises(TypeError) as info:
        RBFInterpolator(3)
    assert str(info.value) == "argument 'kernel': 'int' object cannot be cast as 'str'"
    with pytest.raises(TypeError) as info:
        RBFInterpolator("foo", "big")
    assert str(info.value).startswith("argument 'epsilon': ")
    with pytest.raises(UnicodeEncodeError):
        RBFInterpolator("gauss\udc80")


def test_repr_and_documentation():
    assert repr(RBFInterpolator()) == "RBFInterpolator(kernel='gaussian', epsilon=1.00, not fitted)"
    interp = fitted([0, 2, 5], [1, 2, 3], "Thin Plate Spline", epsilon=2.345)
    assert repr(interp) == "RBFInterpolator(kernel='thin_plate_spline', epsilon=2.35, fitted with 3 points)"
    assert repr(RBFInterpolator(epsilon=math.inf)) == "RBFInterpolator(kernel='gaussian', epsilon=inf, not fitted)"
    assert RBFInterpolator.__text_signature__ == '(kernel="gaussian", epsilon=1.0, *, extrapolate=None)'
    assert RBFInterpolator.__doc__.startswith("A thin Python layer around the shared RBF core implementation.\n")
    assert RBFInterpolator.fit.__text_signature__ == "($self, x, y)"
    assert RBFInterpolator.get_weights.__text_signature__ == "($self)"


def test_not_fitted():
    interp = RBFInterpolator()
    for call in (interp.get_weights, lambda: interp(0.5), lambda: interp([0.5]), lambda: interp(np.array([1.0]))):
        assert error_text(call) == NOT_FITTED


def test_gaussian_recurrence_on_uniform_centres():
    y = [1, -2, 0.5, 3, 2]
    interp = fitted([0, 1, 2, 3, 4], y, epsilon=0.8)
    queries = [0, 1, 2, 3, 4, -0.5, 0.5, 2.5, 1.7, -7, 12]
    batch = interp(queries)
    for q, v in zip(queries, batch):
        assert ulps(v, interp(q)) <= 64
    assert batch[:5] == pytest.approx(y, abs=1e-14)
    assert interp(np.array([-50.0, 60.0])).tolist() == [0.0, 0.0]
    assert math.isnan(interp([math.nan, 1.0])[0])


def test_uneven_centres_use_the_direct_sum_in_batches():
    interp = fitted([0, 1, 2.5], [1, 2, 3], epsilon=0.8)
    queries = [-1.0, 0.0, 0.3, 1.0, 2.2, 2.5, 9.0]
    assert all_bits(interp(queries)) == all_bits([interp(q) for q in queries])


@pytest.mark.parametrize("kernel", KERNELS)
def test_far_from_the_data(kernel):
    interp = fitted([0, 2, 4.5], [1, 2, 1.5], kernel)
    far = abs(interp(1e8))
    assert far < 1e-6 if kernel in ("gaussian", "inverse_multiquadric") else far > 1e3


@pytest.mark.parametrize("kernel", KERNELS)
def test_agrees_with_scipy(kernel):
    scipy_interpolate = pytest.importorskip("scipy.interpolate")
    rng = np.random.default_rng(len(kernel))
    x = np.sort(rng.uniform(0, 10, 25))
    x = x[np.diff(x, prepend=-1) > 0.15]
    y = np.cos(x) + rng.uniform(-0.2, 0.2, x.size)
    # SciPy scales r by epsilon for every kernel; thin plate spline is only
    # the same function for epsilon 1.
    epsilon = 1.0 if kernel == "thin_plate_spline" else 1.7
    ours = fitted(x, y, kernel, epsilon)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        theirs = scipy_interpolate.RBFInterpolator(x[:, None], y, kernel=kernel, epsilon=epsilon, degree=-1)
    q = np.linspace(-1, 11, 97)
    np.testing.assert_allclose(ours(q), theirs(q[:, None]), rtol=1e-7, atol=1e-7)
    if kernel not in ("multiquadric", "linear"):  # SciPy's versions carry the opposite sign
        np.testing.assert_allclose(ours.get_weights(), theirs._coeffs[:, 0], rtol=1e-7, atol=1e-7)


@exact
@given(n=st.integers(3, 40), h=st.sampled_from([0.25, 0.5, 1.0, 1.5]), epsilon=st.floats(0.3, 3.0),
       queries=st.lists(st.floats(-20, 80), max_size=40))
def test_batches_track_single_evaluations_on_uniform_centres(n, h, epsilon, queries):
    x = [i * h for i in range(n)]
    try:
        interp = fitted(x, [math.sin(v) for v in x], epsilon=epsilon)
    except ValueError:
        return
    batch = interp(queries)
    for q, v in zip(queries, batch):
        assert math.isclose(v, interp(q), rel_tol=1e-9, abs_tol=1e-9 * max(map(abs, interp.get_weights())))
    if len(queries) != 1:  # a one-element array converts itself to a float and is answered as one
        assert all_bits(interp(np.array(queries, dtype=np.float64)).tolist()) == all_bits(batch)
