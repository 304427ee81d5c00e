"""Fit every interpolator to the same data, evaluate it with floats, lists and
NumPy arrays, and draw the curves through the data points.

usage: python examples/demo.py [OUTPUT.png]
"""
import sys

import numpy as np

import curvanta

x = [0.0, 0.8, 1.7, 2.5, 3.1, 4.0, 5.2, 6.0]
y = [1.0, 2.2, 1.4, 0.3, 0.9, 2.8, 2.1, 0.5]
grid = np.linspace(-0.3, 6.3, 400)


def show(name, interp):
    print(f"{name}: {interp!r}")
    print(f"    at 2.0 -> {interp(2.0):.6f}; at [1.0, 3.0] -> {[round(v, 6) for v in interp([1.0, 3.0])]}")
    return interp(grid)


curves = {}

linear = curvanta.LinearInterpolator()
linear.fit(x, y)
curves["linear"] = show("LinearInterpolator", linear)
linear.add_point(5.6, 1.0)  # change a fit in place, without refitting
print("    after add_point(5.6, 1.0): at 5.6 ->", linear(5.6))

lagrange = curvanta.LagrangeInterpolator()
lagrange.fit(x, y)  # barycentric weights, computed once
curves["Lagrange"] = show("LagrangeInterpolator", lagrange)

newton = curvanta.NewtonInterpolator()
newton.fit(x, y)
show("NewtonInterpolator", newton)  # the same polynomial as Lagrange, in Newton form
print("    divided differences:", [round(c, 4) for c in newton.get_coefficients()[:4]], "...")

hermite = curvanta.HermiteInterpolator()
hermite.fit(x, y, np.gradient(y, x).tolist())  # values and slopes
curves["Hermite"] = show("HermiteInterpolator", hermite)

# Chebyshev: nodes of its own on a fixed interval, fitted from a function.
chebyshev = curvanta.ChebyshevInterpolator(n_points=24, x_min=-0.3, x_max=6.3)
chebyshev.fit_function(lambda t: 1.5 + np.sin(1.3 * t) * np.exp(-0.1 * t))
curves["Chebyshev (of a smooth function)"] = show("ChebyshevInterpolator", chebyshev)

quadratic = curvanta.QuadraticInterpolator()
quadratic.fit(x, y)  # one parabola per triplet of neighbouring points
curves["quadratic"] = show("QuadraticInterpolator", quadratic)

spline = curvanta.CubicSplineInterpolator()
spline.fit(x, y)
curves["cubic spline"] = show("CubicSplineInterpolator", spline)
print("    segments:", spline.num_segments())

least_squares = curvanta.LeastSquaresInterpolator(degree=3)
least_squares.fit(x, y)  # smooths rather than interpolates
curves["least squares (degree 3)"] = show("LeastSquaresInterpolator", least_squares)
print(f"    R² = {least_squares.r_squared():.4f}")

rbf = curvanta.RBFInterpolator(kernel="multiquadric", epsilon=1.0)
rbf.fit(x, y)
curves["RBF (multiquadric)"] = show("RBFInterpolator", rbf)

# Every interpolator pickles with its exact state: a copy in another process
# answers bit for bit as the original.
import pickle  # noqa: E402

copy = pickle.loads(pickle.dumps(spline))
print("pickled spline gives the same bits:", copy(grid).tobytes() == spline(grid).tobytes())

print("classes in this build:", ", ".join(curvanta.__all__))

if len(sys.argv) > 1:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, ax = plt.subplots(figsize=(9, 5), dpi=110)
    for label, values in curves.items():
        ax.plot(grid, values, label=label, linewidth=1.4)
    ax.plot(x, y, "ko", label="data", zorder=5)
    ax.set_title("curvanta: interpolants through the same eight points")
    ax.set_xlabel("x")
    ax.set_ylabel("y")
    ax.set_ylim(-1.5, 4.5)
    ax.grid(alpha=0.3)
    ax.legend(loc="upper left", fontsize=8, ncol=2)
    fig.tight_layout()
    fig.savefig(sys.argv[1])
    print("picture written to", sys.argv[1])
