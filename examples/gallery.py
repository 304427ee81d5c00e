"""The picture gallery: every class of the module on the same data, on Runge's
function, the shape-preserving methods on monotone data, the calculus of a
cubic spline and the out-of-range rules.

usage: python examples/gallery.py OUTPUT_FOLDER

Writes gallery-data.png (eight scattered points), gallery-runge.png
(1 / (1 + 25 x^2) sampled at 11 equally spaced points on [-1, 1]; the
Chebyshev interpolator uses its own 11 nodes, which is why it does not
oscillate near the ends), gallery-shape.png (monotone data with steep and
flat stretches: the not-a-knot spline overshoots, the piecewise cubic Hermite
methods keep the shape), calculus.png (the cubic spline through the eight
points, its first derivative and its running integral) and extrapolate.png
(one spline under every out-of-range rule).

The documentation draws the same pictures from figure_data(),
figure_runge(), figure_shape(), figure_calculus(), figure_extrapolate() and
figure_of(names), each of which returns its figure.
"""
import inspect
import math
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import curvanta  # noqa: E402


# Eight scattered points, shared by the first and the last picture.
DATA_X = np.array([0.0, 0.8, 1.7, 2.5, 3.1, 4.0, 5.2, 6.0])
DATA_Y = np.array([1.0, 2.2, 1.4, 0.3, 0.9, 2.8, 2.1, 0.5])

# Classes drawn with other parameters than their defaults, and the title
# that says so. Every other class of the module is drawn as Class().
PARAMETERS = {
    "LeastSquaresInterpolator": ("LeastSquaresInterpolator(degree=4)", {"degree": 4}),
    "RBFInterpolator": ("RBFInterpolator('multiquadric')", {"kernel": "multiquadric", "epsilon": 1.0}),
}


def runge(t):
    return 1.0 / (1.0 + 25.0 * np.asarray(t) ** 2)


def fitted(name, x, y, dy, lo, hi, f=None):
    """(title, interpolator) for one class of the module, fitted to x, y (and dy
    where its fit takes slopes). The Chebyshev interpolator has nodes of its
    own on [lo, hi]: it samples f there, or else the cubic spline through the
    data."""
    cls = getattr(curvanta, name)
    if cls is curvanta.ChebyshevInterpolator:
        interp = cls(n_points=len(x), x_min=lo, x_max=hi)
        if f is not None:
            interp.fit_function(lambda t: float(f(t)))
        else:
            spline = curvanta.CubicSplineInterpolator()
            spline.fit(x, y)
            interp.fit(spline(np.array(interp.get_nodes())))
        return f"ChebyshevInterpolator (own {len(x)} nodes)", interp
    title, kwargs = PARAMETERS.get(name, (name, {}))
    interp = cls(**kwargs)
    # The fit's own parameter names say what it takes: x and y, and dy for the
    # classes that interpolate slopes too.
    data = {"x": x, "y": y, "dy": dy}
    names = [p for p in inspect.signature(interp.fit).parameters if p in data]
    interp.fit(*(data[p] for p in names))
    if "dy" in names:
        title += " (with slopes)"
    return title, interp


def every_class(x, y, dy, lo, hi, f=None):
    return [fitted(name, x, y, dy, lo, hi, f) for name in curvanta.__all__]


def draw(title, x, y, made, lo, hi, truth=None, ylim=None):
    grid = np.linspace(lo, hi, 801)
    columns = min(3, len(made))
    rows = math.ceil(len(made) / columns)
    fig, axes = plt.subplots(rows, columns, figsize=(4 * columns, 3 * rows), dpi=100, sharex=True,
                             sharey=True, squeeze=False)
    for ax, (name, interp) in zip(axes.flat, made):
        if truth is not None:
            ax.plot(grid, truth(grid), color="0.7", linewidth=2.5, label="true function")
        ax.plot(grid, interp(grid), color="tab:blue", linewidth=1.5, label="interpolant")
        if isinstance(interp, curvanta.ChebyshevInterpolator):
            nodes = np.array(interp.get_nodes())
            ax.plot(nodes, interp(nodes), "o", color="tab:orange", markersize=4, label="its nodes")
        else:
            ax.plot(x, y, "ko", markersize=4, label="data")
        ax.set_title(name, fontsize=10)
        ax.grid(alpha=0.3)
        if ylim:
            ax.set_ylim(*ylim)
    for ax in list(axes.flat)[len(made):]:
        ax.set_visible(False)
    axes.flat[0].legend(fontsize=8, loc="upper left")
    fig.suptitle(title)
    fig.tight_layout()
    return fig


def figure_data():
    """Every class through the same eight points."""
    x, y = DATA_X, DATA_Y
    dy = np.gradient(y, x)
    return draw(f"curvanta: {len(curvanta.__all__)} classes through the same eight points", x, y,
                every_class(x, y, dy, -0.2, 6.2), -0.2, 6.2, ylim=(-1.5, 4.0))


def figure_runge():
    """Every class on Runge's function, sampled at 11 equally spaced points."""
    xr = np.linspace(-1.0, 1.0, 11)
    yr = runge(xr)
    dyr = -50.0 * xr * yr * yr
    return draw("Runge's function 1/(1+25x²) from 11 equally spaced samples (grey: the function)",
                xr, yr, every_class(xr, yr, dyr, -1.0, 1.0, f=runge), -1.0, 1.0, truth=runge,
                ylim=(-0.6, 1.6))


def figure_of(names, title):
    """The named classes through the eight points, one panel each."""
    x, y = DATA_X, DATA_Y
    dy = np.gradient(y, x)
    made = [fitted(name, x, y, dy, -0.2, 6.2) for name in names]
    return draw(title, x, y, made, -0.2, 6.2, ylim=(-1.5, 4.0))


# Monotone data with steep and flat stretches, unevenly spaced.
STAIRS_X = np.array([0.0, 1.0, 2.0, 2.6, 3.0, 4.5, 5.0, 5.4, 6.5, 8.0, 9.0, 10.0])
STAIRS_Y = np.array([0.0, 0.0, 0.0, 2.6, 2.7, 2.7, 2.7, 5.0, 5.1, 5.1, 5.1, 5.1])


def figure_shape():
    """The same monotone data through the not-a-knot spline and the piecewise
    cubic Hermite methods whose slopes keep the shape."""
    x, y = STAIRS_X, STAIRS_Y
    made = [("CubicSplineInterpolator (not-a-knot)", curvanta.CubicSplineInterpolator()),
            ("PchipInterpolator", curvanta.PchipInterpolator()),
            ("AkimaInterpolator('akima')", curvanta.AkimaInterpolator("akima")),
            ("AkimaInterpolator('makima')", curvanta.AkimaInterpolator("makima")),
            ("SteffenInterpolator", curvanta.SteffenInterpolator()),
            ("StepInterpolator('nearest')", curvanta.StepInterpolator("nearest"))]
    grid = np.linspace(x[0], x[-1], 1001)
    fig, axes = plt.subplots(2, 3, figsize=(12, 6.5), dpi=100, sharex=True, sharey=True)
    for ax, (name, interp) in zip(axes.flat, made):
        interp.fit(x, y)
        v = interp(grid)
        ax.axhspan(y[0], y[-1], color="0.93", zorder=0)
        ax.plot(grid, v, color="tab:blue", linewidth=1.5, label="interpolant")
        ax.plot(x, y, "ko", markersize=4, label="data")
        worst = max(float(np.max(v) - y[-1]), float(y[0] - np.min(v)),
                    float(np.max(np.maximum(0.0, -np.diff(v)))))
        ax.set_title(f"{name}\n" + ("monotone, no overshoot" if worst <= 0.0 else
                                     f"overshoots or turns back by {worst:.3f}"), fontsize=10)
        ax.grid(alpha=0.3)
    axes.flat[0].legend(fontsize=8, loc="upper left")
    fig.suptitle("Monotone data with steep and flat stretches")
    fig.tight_layout()
    return fig


def figure_calculus():
    """The spline s through the eight points, s' from derivative, and the running
    integral integrate(x0, t) over t: s' is zero where s turns, and the running
    integral climbs where s is positive, steepest where s is largest."""
    x, y = DATA_X, DATA_Y
    spline = curvanta.CubicSplineInterpolator()
    spline.fit(x, y)
    grid = np.linspace(x[0], x[-1], 601)
    running = np.array([spline.integrate(x[0], t) for t in grid])
    fig, axes = plt.subplots(3, 1, figsize=(8, 8), dpi=100, sharex=True)
    axes[0].plot(grid, spline(grid), color="tab:blue", linewidth=1.5, label="spline s(x)")
    axes[0].plot(x, y, "ko", markersize=4, label="data")
    axes[1].plot(grid, spline.derivative(grid), color="tab:orange", linewidth=1.5,
                 label="s'(x) = derivative(x)")
    axes[2].plot(grid, running, color="tab:green", linewidth=1.5,
                 label=f"integrate({x[0]:g}, x)")
    total = spline.integrate(x[0], x[-1])
    axes[2].plot([x[-1]], [total], "o", color="tab:green", markersize=4)
    axes[2].annotate(f"integrate({x[0]:g}, {x[-1]:g}) = {total:.4f}", (x[-1], total),
                     textcoords="offset points", xytext=(-10, -18), ha="right", fontsize=9)
    for ax in axes:
        ax.axhline(0.0, color="0.6", linewidth=0.8)
        ax.grid(alpha=0.3)
        ax.legend(fontsize=9, loc="upper left")
    axes[2].set_xlabel("x")
    fig.suptitle("CubicSplineInterpolator: the spline, its derivative and its running integral")
    fig.tight_layout()
    return fig


def figure_extrapolate():
    """One cubic spline through the eight points under every out-of-range rule:
    inside the data the curves are the same, outside each answers by its rule."""
    x, y = DATA_X, DATA_Y
    rules = [("extend", "extend"), ("hold", "hold"), ("periodic", "periodic"),
             ((0.0, 3.0), "(0.0, 3.0)"), ("nan", "nan")]
    grid = np.linspace(x[0] - 3.0, x[-1] + 3.0, 1201)
    fig, axes = plt.subplots(1, len(rules), figsize=(14, 3.4), dpi=100, sharey=True)
    for ax, (rule, label) in zip(axes, rules):
        spline = curvanta.CubicSplineInterpolator(extrapolate=rule)
        spline.fit(x, y)
        ax.axvspan(x[0], x[-1], color="0.93")
        ax.plot(grid, spline(grid), color="tab:blue", linewidth=1.5)
        ax.plot(x, y, "ko", markersize=3)
        ax.set_title(f"extrapolate={label}", fontsize=10)
        ax.set_xlim(grid[0], grid[-1])
        ax.set_ylim(-4.0, 6.0)
        ax.grid(alpha=0.3)
    axes[0].set_ylabel("CubicSplineInterpolator")
    fig.suptitle("Out of range, one rule for every class (shaded: the data's range; 'raise' refuses the "
                 "points outside)", fontsize=11)
    fig.tight_layout()
    return fig


def save(fig, path):
    fig.savefig(path)
    plt.close(fig)
    print("picture written to", path)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    save(figure_data(), os.path.join(folder, "gallery-data.png"))
    save(figure_runge(), os.path.join(folder, "gallery-runge.png"))
    save(figure_shape(), os.path.join(folder, "gallery-shape.png"))
    save(figure_calculus(), os.path.join(folder, "calculus.png"))
    save(figure_extrapolate(), os.path.join(folder, "extrapolate.png"))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "demo-output")
