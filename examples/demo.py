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
