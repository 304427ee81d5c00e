"""One fitted instance of every class, for the tests that run the same
hostile or repeated calls across the whole library."""
import curvanta

X = [0.0, 0.5, 1.25, 2.0, 3.0, 4.5]
Y = [1.0, -0.5, 2.0, 0.25, 3.0, 1.5]
DY = [0.0, 1.0, -1.0, 0.5, 0.0, 2.0]
PROBES = [0.0, 0.3, 1.0, 1.25, 2.2, 4.5, 0.75]


def _fit(cls, *args, **kwargs):
    def make():
        interp = cls(*args, **kwargs)
        if cls is curvanta.HermiteInterpolator:
            interp.fit(X, Y, DY)
        elif cls is curvanta.ChebyshevInterpolator:
            interp.fit(Y)
        else:
            interp.fit(X, Y)
        return interp
    return make


FACTORIES = {
    "linear": _fit(curvanta.LinearInterpolator),
    "quadratic": _fit(curvanta.QuadraticInterpolator),
    "cubic_spline": _fit(curvanta.CubicSplineInterpolator),
    "hermite": _fit(curvanta.HermiteInterpolator),
    "lagrange": _fit(curvanta.LagrangeInterpolator),
    "newton": _fit(curvanta.NewtonInterpolator),
    "chebyshev": _fit(curvanta.ChebyshevInterpolator, 6, 0.0, 4.5),
    "least_squares": _fit(curvanta.LeastSquaresInterpolator, 3),
    "rbf": _fit(curvanta.RBFInterpolator, "multiquadric", 0.8),
}


def refit(interp, x, y):
    """fit with the class's own arguments: x and y, plus dy for Hermite, y alone for Chebyshev."""
    if isinstance(interp, curvanta.HermiteInterpolator):
        return interp.fit(x, y, DY)
    if isinstance(interp, curvanta.ChebyshevInterpolator):
        return interp.fit(y)
    return interp.fit(x, y)


def state(interp):
    """Everything a caller can see: the repr and the values at the probes, exactly."""
    return repr(interp), [float(v).hex() for v in interp(PROBES)]
