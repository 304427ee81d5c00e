"""Derivatives and integrals: what a derivative batch costs beside an
evaluation batch of the same class, and the cubic spline's derivative and
integral against scipy.interpolate.CubicSpline.

Run after a release build:  PYTHONPATH=build /usr/bin/python3 benchmarks/bench_calculus.py
Every figure is a ratio of two timings from the same run, each the best of
several repeats: derivative time / evaluation time for each class (at most
1.5x is the goal; for orders of 2 and more in Newton and Hermite, which keep
the stable differentiated form, at most 2.0x), and SciPy time / ours for the
spline (above 1: faster).
"""
from results import best_times, record
import argparse

import numpy as np
from scipy.interpolate import CubicSpline

import curvanta
from bench_piecewise import keep_freed_heap


def best(call, repeats):
    return best_times([call], repeats)[0]


def chebyshev_points(n, lo, hi):
    """Nodes at which the global polynomials stay well conditioned."""
    k = np.arange(n)
    return np.sort(0.5 * (lo + hi) + 0.5 * (hi - lo) * np.cos(np.pi * (k + 0.5) / n))


def instances(rng, knots):
    """(name, fitted instance, query range) for every class, each at a size
    typical of its use: piecewise methods on many knots, global polynomials on
    a few dozen nodes, RBF on a hundred centres."""
    x = np.cumsum(rng.uniform(0.5, 1.5, knots))
    y = np.sin(x * 0.01) + rng.normal(0.0, 0.1, knots)
    nodes = chebyshev_points(24, 0.0, 10.0)
    made = []
    for cls in (curvanta.LinearInterpolator, curvanta.QuadraticInterpolator, curvanta.CubicSplineInterpolator,
                curvanta.PchipInterpolator, curvanta.AkimaInterpolator, curvanta.SteffenInterpolator,
                curvanta.StepInterpolator):
        interp = cls()
        interp.fit(x, y)
        made.append((cls.__name__, interp, (x[0], x[-1])))
    hermite_spline = curvanta.CubicHermiteSplineInterpolator()
    hermite_spline.fit(x, y, np.cos(x * 0.01) * 0.01)
    made.append(("CubicHermiteSplineInterpolator", hermite_spline, (x[0], x[-1])))
    for cls in (curvanta.LagrangeInterpolator, curvanta.NewtonInterpolator):
        interp = cls()
        interp.fit(nodes, np.sin(nodes))
        made.append((f"{cls.__name__} (24 nodes)", interp, (0.0, 10.0)))
    hermite = curvanta.HermiteInterpolator()
    hermite.fit(nodes[::2], np.sin(nodes[::2]), np.cos(nodes[::2]))
    made.append(("HermiteInterpolator (12 nodes)", hermite, (0.0, 10.0)))
    least = curvanta.LeastSquaresInterpolator(degree=5)
    samples = np.linspace(0.0, 10.0, 1000)
    least.fit(samples, np.sin(samples) + rng.normal(0.0, 0.1, 1000))
    made.append(("LeastSquaresInterpolator (degree 5)", least, (0.0, 10.0)))
    centres = np.linspace(0.0, 10.0, 100)
    for kernel in ("gaussian", "multiquadric"):
        rbf = curvanta.RBFInterpolator(kernel, epsilon=10.0)
        rbf.fit(centres + rng.uniform(-0.02, 0.02, 100), np.sin(centres))
        made.append((f"RBFInterpolator ({kernel}, 100 centres)", rbf, (0.0, 10.0)))
    chebyshev = curvanta.ChebyshevInterpolator(32, 0.0, 10.0)
    chebyshev.fit_function(np.sin)
    made.append(("ChebyshevInterpolator (32 nodes)", chebyshev, (0.0, 10.0)))
    return made


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--n", type=int, default=1_000_000, help="queries, and knots of the splines")
    parser.add_argument("--repeats", type=int, default=7)
    parser.add_argument("--default-malloc", action="store_true", help="leave glibc's heap trimming on")
    args = parser.parse_args()
    n, repeats = args.n, args.repeats
    heap = "glibc defaults" if args.default_malloc or not keep_freed_heap() else "freed heap kept"
    rng = np.random.default_rng(2026)

    print(f"{n} queries (piecewise classes on {n} knots), best of {repeats}, {heap}")
    print("derivative batch against an evaluation batch of the same class "
          "(goal: at most 1.5x; order 2 of Newton and Hermite at most 2.0x)")
    # (order, group): (ratio, derivative time, evaluation time, class); the
    # second derivatives of Newton and Hermite have a goal of their own.
    rows = {(1, "all"): ("derivative order 1, the costliest class", "derivative-order-1"),
            (2, "others"): ("derivative order 2, the costliest class but Newton and Hermite", "derivative-order-2"),
            (2, "newton-hermite"): ("derivative order 2, Newton and Hermite, the costlier",
                                    "derivative-order-2-newton-hermite")}
    worst = dict.fromkeys(rows)
    for name, interp, (lo, hi) in instances(rng, n):
        q = rng.uniform(lo, hi, n)
        interp(q[:2])  # the array interface is imported once, outside the timings
        evaluation = best(lambda: interp(q), repeats)
        first = best(lambda: interp.derivative(q), repeats)
        second = best(lambda: interp.derivative(q, 2), repeats)
        print(f"{name:<44} first {first / evaluation:5.2f}x  second {second / evaluation:5.2f}x of evaluation")
        group = "newton-hermite" if name.startswith(("NewtonInterpolator", "HermiteInterpolator")) else "others"
        for key, time in (((1, "all"), first), ((2, group), second)):
            if worst[key] is None or time / evaluation > worst[key][0]:
                worst[key] = (time / evaluation, time, evaluation, name)
    for key, (workload, goal) in rows.items():
        _, time, evaluation, name = worst[key]
        # The peer here is curvanta's own evaluation batch of the same class.
        record("calculus", workload, time, f"evaluation ({name.split()[0]})", evaluation, goal=goal,
               peer_is_curvanta=True)

    print("cubic spline against scipy's CubicSpline (ratio scipy / ours; goals 3x and 5x)")
    x = np.cumsum(rng.uniform(0.5, 1.5, n))
    y = np.sin(x * 0.01) + rng.normal(0.0, 0.1, n)
    spline = curvanta.CubicSplineInterpolator()
    spline.fit(x, y)
    peer = CubicSpline(x, y)
    q = rng.uniform(x[0], x[-1], n)
    assert np.allclose(spline.derivative(q), peer(q, 1), rtol=1e-8, atol=1e-8)
    ours, theirs = best(lambda: spline.derivative(q), repeats), best(lambda: peer(q, 1), repeats)
    record("calculus", "cubic first derivative, random queries", ours, "scipy", theirs, goal="cubic-derivative")
    print(f"{'first derivative, random queries':<44} ratio {theirs / ours:6.2f}x")

    assert np.isclose(spline.integrate(x[0], x[-1]), peer.integrate(x[0], x[-1]), rtol=1e-9, atol=1e-9)
    # A few milliseconds each: more repeats than above, on both sides alike.
    ours = best(lambda: spline.integrate(x[0], x[-1]), 3 * repeats)
    theirs = best(lambda: peer.integrate(x[0], x[-1]), 3 * repeats)
    record("calculus", f"cubic integral over {n} knots", ours, "scipy", theirs, goal="cubic-integral")
    print(f"{f'integral over the {n} knots':<44} ratio {theirs / ours:6.2f}x")


if __name__ == "__main__":
    main()
