import math
import warnings

import numpy as np
import pytest
from hypothesis import given, strategies as st

from curvanta import LeastSquaresInterpolator
import instances
from instances import not_fitted
from support import all_bits, exact, finite

NOT_FITTED = not_fitted(LeastSquaresInterpolator)


def fitted(degree, x, y):
    return instances.fitted(LeastSquaresInterpolator, x, y, args=(degree,))


def test_exact_line():
    interp = fitted(1, [0, 1, 2], [1, 3, 5])
    assert interp.get_coefficients() == [1.0, 2.0]
    assert interp.r_squared() == 1.0
    assert repr(interp) == "LeastSquaresInterpolator(degree=1, fitted with 3 points, R²=1.0000)"
    assert interp(10) == 21.0  # plain extrapolation, no clamping
    assert interp([0.5, -100.0]) == [2.0, -199.0]
    out = interp(np.array([0.5, 1.5]))
    assert out.dtype == np.float64 and out.tolist() == [2.0, 4.0]


@pytest.mark.parametrize("degree, x, y, coefficients, r2", [
    (0, [0, 1, 2, 3], [1, 2, 4, 9], [4.0], None),
    (2, [0, 1, 2, 5], [2, 2, 2, 2], None, 1.0),  # SS_tot is exactly 0
    # Mean and coefficient are both 0.10000000000000002: SS_res == SS_tot, tiny but not 0.
    (0, [0, 1, 2], [0.1, 0.1, 0.1], [0.10000000000000002], 0.0),
    (0, [1, 1, 1], [1, 2, 3], [2.0], 0.0),
])
def test_degenerate_fits(degree, x, y, coefficients, r2):
    interp = fitted(degree, x, y)
    if coefficients is not None:
        assert interp.get_coefficients() == coefficients
    if r2 is not None:
        assert interp.r_squared() == r2


def test_repr_shows_r_squared_to_four_places_and_nan():
    interp = fitted(0, [0, 1, 2], [0.1, 0.1, 0.1])
    assert repr(interp) == "LeastSquaresInterpolator(degree=0, fitted with 3 points, R²=0.0000)"
    interp.fit([0, 1, 2], [1.0, float("nan"), 2.0])
    assert math.isnan(interp.r_squared())
    assert repr(interp) == "LeastSquaresInterpolator(degree=0, fitted with 3 points, R²=NaN)"
    interp = fitted(1, [0, 1, 2, 3], [0, 1, 1, 3])
    assert repr(interp) == f"LeastSquaresInterpolator(degree=1, fitted with 4 points, R²={interp.r_squared():.4f})"


@pytest.mark.parametrize("degree, x, y, message", [
    (2, [0, 1], [0, 1], "Need at least 3 points for degree 2 polynomial"),
    (1, [1, 1, 1], [1, 2, 3], "Singular matrix near pivot 1"),
    (2, [0, 0, 1, 1], [1, 2, 3, 4], "Singular matrix near pivot 2"),
    (1, [0, 1, 2], [0, 1], "x and y must have the same length (3 vs 2)"),
    (1, [], [], "x and y cannot be empty"),
    (2 ** 64 - 1, [1], [1],
     "Need at least 18446744073709551616 points for degree 18446744073709551615 polynomial"),
    # These gave NaN coefficients from a fit that succeeded.
    (1, [0, math.nan, 2], [1, 2, 3], "x values must not contain NaN"),
    (1, [math.inf, 1, math.nan], [1, 2, 3], "x values must not contain NaN"),
    (1, [0, 1, -math.inf], [1, 2, 3], "x values must be finite"),
    (3, [0, math.inf], [1, 2], "Need at least 4 points for degree 3 polynomial"),
])
def test_fit_errors_keep_the_previous_fit(degree, x, y, message):
    interp = LeastSquaresInterpolator(degree)
    if degree < 10:
        interp.fit([0, 1, 2, 3], [1, 3, 5, 7])
        before = (interp.get_coefficients(), repr(interp))
    with pytest.raises(ValueError) as info:
        interp.fit(x, y)
    assert str(info.value) == message
    if degree < 10:
        assert (interp.get_coefficients(), repr(interp)) == before


def test_not_fitted_but_degree_works():
    interp = LeastSquaresInterpolator()
    assert interp.get_degree() == 2
    assert repr(interp) == "LeastSquaresInterpolator(degree=2, not fitted)"
    for call in (interp.get_coefficients, interp.r_squared, lambda: interp(0.5), lambda: interp([0.5]),
                 lambda: interp(np.array([0.5]))):
        with pytest.raises(ValueError) as info:
            call()
        assert str(info.value) == NOT_FITTED


def test_degree_conversion():
    assert LeastSquaresInterpolator(degree=5).get_degree() == 5
    assert LeastSquaresInterpolator(np.int64(3)).get_degree() == 3
    assert LeastSquaresInterpolator(True).get_degree() == 1
    assert LeastSquaresInterpolator(2 ** 64 - 1).get_degree() == 2 ** 64 - 1
    with pytest.raises(TypeError) as info:
        LeastSquaresInterpolator(2.0)
    assert str(info.value) == "argument 'degree': 'float' object cannot be interpreted as an integer"
    for bad in (-1, 2 ** 64):
        with pytest.raises(OverflowError):
            LeastSquaresInterpolator(bad)


def test_text_signatures():
    assert LeastSquaresInterpolator.__text_signature__ == "(degree=2, *, extrapolate=None)"
    for name, signature in (("fit", "($self, x, y)"), ("r_squared", "($self)"), ("get_degree", "($self)"),
                            ("get_coefficients", "($self)")):
        assert getattr(LeastSquaresInterpolator, name).__text_signature__ == signature


@pytest.mark.parametrize("degree", [0, 1, 2, 3, 5])
def test_agrees_with_numpy_polyfit(degree):
    rng = np.random.default_rng(degree)
    x = rng.uniform(-2, 2, 200)
    y = np.sin(2 * x) + 0.1 * rng.standard_normal(200)
    interp = fitted(degree, x, y)
    expected = np.polyfit(x, y, degree)[::-1]
    np.testing.assert_allclose(interp.get_coefficients(), expected, rtol=1e-8, atol=1e-10)
    q = np.linspace(-2.5, 2.5, 101)
    np.testing.assert_allclose(interp(q), np.polyval(expected[::-1], q), rtol=1e-9, atol=1e-10)
    residual = y - np.polyval(expected[::-1], x)
    assert math.isclose(interp.r_squared(), 1 - residual @ residual / ((y - y.mean()) @ (y - y.mean())),
                        rel_tol=1e-9)


def test_non_finite_queries_give_nan_even_for_degree_zero():
    interp = fitted(0, [0, 1], [3, 3])
    assert math.isnan(interp(math.inf))
    assert [math.isnan(v) for v in interp([1.0, -math.inf, math.nan])] == [False, True, True]


@pytest.mark.filterwarnings("ignore::RuntimeWarning")  # random data far from 0 loses digits
@exact
@given(degree=st.integers(0, 4), points=st.lists(st.tuples(finite, finite), min_size=5, max_size=30),
       queries=st.lists(finite, max_size=40))
def test_batches_are_single_evaluations(degree, points, queries):
    interp = LeastSquaresInterpolator(degree)
    try:
        interp.fit([p[0] for p in points], [p[1] for p in points])
    except ValueError:
        return
    singles = [interp(q) for q in queries]
    assert all_bits(interp(queries)) == all_bits(singles)
    # A one-element array converts itself to a float and is answered as one.
    assert all_bits(np.atleast_1d(interp(np.array(queries, dtype=np.float64))).tolist()) == all_bits(singles)


def _smooth_on(x):
    t = (x - x.min()) / (x.max() - x.min())
    return np.sin(3 * t) + t


YEARS = np.arange(2000.0, 2025.0)
HOUR = 1.7e9 + np.arange(0.0, 3600.0)


@pytest.mark.parametrize("degree, x, warns", [
    (3, YEARS, True),  # was 0.009 off where numpy.polyfit is within 2e-10
    (2, HOUR, True),  # was R² = 0.03 on a smooth curve
    (1, HOUR, True),
    (1, YEARS, False),
    (8, np.linspace(0, 10, 100), False),
    (8, np.linspace(-1, 1, 100), False),
    (3, YEARS - YEARS.mean(), False),  # the remedy: centred
    (2, (HOUR - HOUR.mean()) / HOUR.std(), False),  # centred and scaled
], ids=["years-3", "hour-2", "hour-1", "years-1", "0-10-8", "sym-8", "years-centred", "hour-scaled"])
def test_warns_when_the_fit_lost_its_digits(degree, x, warns):
    y = _smooth_on(x)
    interp = LeastSquaresInterpolator(degree)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        interp.fit(x, y)
    assert [w.category for w in caught] == ([RuntimeWarning] if warns else [])
    if warns:
        assert str(caught[0].message).startswith("LeastSquaresInterpolator.fit may be poorly conditioned")
        assert caught[0].filename == __file__  # points at the caller's line
    else:
        np.testing.assert_allclose(interp(x), np.polyval(np.polyfit(x, y, degree), x), rtol=0, atol=1e-7)


def test_warning_as_error_raises_and_keeps_the_new_fit():
    interp = LeastSquaresInterpolator(3)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(RuntimeWarning):
            interp.fit(YEARS, _smooth_on(YEARS))
    assert repr(interp).startswith("LeastSquaresInterpolator(degree=3, fitted with 25 points")


def test_non_finite_y_fits_without_a_warning():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        interp = fitted(1, [0, 1, 2], [1.0, math.nan, 2.0])
    assert all(math.isnan(c) for c in interp.get_coefficients())
