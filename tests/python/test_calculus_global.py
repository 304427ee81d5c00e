"""Accuracy of derivative and integrate for the global interpolants: Lagrange,
Newton and Hermite exact on polynomial data, least squares as numpy's
polyder/polyint of its own coefficients, Chebyshev as chebder/chebint of its
series, RBF against central differences and scipy.integrate.quad."""
import math

import numpy as np
import numpy.polynomial.chebyshev as C
import pytest
from scipy import integrate

import curvanta

# p(x) = x^4 - 2x^3 + 0.5x - 3 in numpy's highest-first order.
QUARTIC = np.array([1.0, -2.0, 0.0, 0.5, -3.0])
NODES = [0.5, -1.0, 2.0, 0.0, 1.25, -0.5]
QUERIES = [0.5, -1.0, 2.0, 0.5 + 1e-9, 0.8, -2.0, 3.5]


def close(actual, expected, order=0):
    assert actual == pytest.approx(expected, rel=1e-12 * 10**order, abs=1e-12 * 10**order)


def polynomial_instances():
    y = list(np.polyval(QUARTIC, NODES))
    lagrange = curvanta.LagrangeInterpolator()
    lagrange.fit(NODES, y)
    newton = curvanta.NewtonInterpolator()
    newton.fit(NODES, y)
    hermite = curvanta.HermiteInterpolator()
    hermite.fit(NODES[:3], y[:3], list(np.polyval(np.polyder(QUARTIC), NODES[:3])))
    return {"lagrange": lagrange, "newton": newton, "hermite": hermite}


@pytest.mark.parametrize("name", ["lagrange", "newton", "hermite"])
def test_polynomials_are_reproduced_exactly(name):
    interp = polynomial_instances()[name]
    for order in range(1, 5):
        d = np.polyder(QUARTIC, order)
        for q in QUERIES:
            close(interp.derivative(q, order), np.polyval(d, q), order)
        close_array = interp.derivative(np.array(QUERIES), order)
        assert [interp.derivative(q, order) for q in QUERIES] == list(close_array)
    assert interp.derivative(1.0, 6) == 0.0
    antiderivative = np.polyint(QUARTIC)
    for a, b in [(-1.0, 2.0), (0.1, 0.2), (4.0, -3.0)]:
        close(interp.integrate(a, b), np.polyval(antiderivative, b) - np.polyval(antiderivative, a))
        assert interp.integrate(b, a) == -interp.integrate(a, b)


def test_least_squares_is_polyder_and_polyint_of_its_coefficients():
    rng = np.random.default_rng(3)
    x = np.linspace(-2.0, 3.0, 30)
    interp = curvanta.LeastSquaresInterpolator(degree=4)
    interp.fit(list(x), list(np.sin(x) + 0.1 * rng.standard_normal(30)))
    c = np.array(interp.get_coefficients())[::-1]  # highest first, as numpy takes them
    qs = np.array([-2.5, -1.0, 0.0, 0.3, 1.75, 4.0])
    for order in range(1, 6):
        expected = np.polyval(np.polyder(c, order), qs) if order <= 4 else np.zeros_like(qs)
        assert list(interp.derivative(qs, order)) == list(expected)
    p = np.polyint(c)
    for a, b in [(-2.0, 3.0), (0.5, 0.25), (10.0, -7.0)]:
        assert interp.integrate(a, b) == np.polyval(p, b) - np.polyval(p, a)


@pytest.mark.parametrize("use_clenshaw", [True, False])
def test_chebyshev_is_chebder_and_chebint_of_its_series(use_clenshaw):
    lo, hi = 0.5, 4.0
    interp = curvanta.ChebyshevInterpolator(n_points=12, x_min=lo, x_max=hi, use_clenshaw=use_clenshaw)
    interp.fit_function(lambda t: math.exp(-t) * math.sin(2 * t))
    c = np.array(interp.get_coefficients())
    xs = np.array([0.5, 0.9, 2.25, 3.3, 4.0])
    u = (2 * xs - (lo + hi)) / (hi - lo)
    for order in range(1, 5):
        expected = C.chebval(u, C.chebder(c, order, scl=2 / (hi - lo)))
        np.testing.assert_allclose(interp.derivative(xs, order), expected, rtol=1e-12, atol=1e-12 * 10**order)
    f = C.chebint(c, scl=(hi - lo) / 2)
    for a, b in [(0.5, 4.0), (1.0, 1.2), (3.9, 0.6)]:
        ua, ub = [(2 * v - (lo + hi)) / (hi - lo) for v in (a, b)]
        assert interp.integrate(a, b) == pytest.approx(C.chebval(ub, f) - C.chebval(ua, f), rel=1e-13, abs=1e-15)
    with pytest.raises(ValueError) as info:
        interp.integrate(0.5, 4.5)
    assert str(info.value) == "x value 4.5000 is outside interpolation range [0.5000, 4.0000]"


KERNELS = ["gaussian", "multiquadric", "inverse_multiquadric", "thin_plate_spline", "linear"]


@pytest.mark.parametrize("kernel", KERNELS)
def test_rbf_against_differences_and_quadrature(kernel):
    x = [0.0, 0.7, 1.5, 2.0, 3.1]
    interp = curvanta.RBFInterpolator(kernel=kernel, epsilon=0.9)
    interp.fit(x, [1.0, -0.5, 2.0, 0.3, -1.2])
    h = 1e-4
    for q in [-0.8, 0.35, 1.1, 2.55, 4.0]:
        d1 = (interp(q + h) - interp(q - h)) / (2 * h)
        d2 = (interp(q + h) - 2 * interp(q) + interp(q - h)) / (h * h)
        assert interp.derivative(q) == pytest.approx(d1, rel=1e-6, abs=1e-6)
        assert interp.derivative(q, 2) == pytest.approx(d2, rel=1e-4, abs=1e-4)
    value, _ = integrate.quad(interp, -1.0, 4.0, points=x, epsabs=1e-13, epsrel=1e-13, limit=200)
    assert interp.integrate(-1.0, 4.0) == pytest.approx(value, rel=1e-10, abs=1e-12)


def test_equal_bounds_give_zero_where_the_antiderivative_overflows():
    # P(b) - P(a) would be inf - inf: equal bounds are zero by rule, not by arithmetic.
    fit = curvanta.LeastSquaresInterpolator(degree=3)
    fit.fit([0.0, 1.0, 2.0, 3.0, 4.0], [1.0, 3.0, 2.0, 5.0, 4.0])
    assert fit.integrate(1e300, 1e300) == 0.0
