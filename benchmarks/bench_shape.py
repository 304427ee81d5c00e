"""The shape-preserving and step classes against SciPy's classes of the same
name: CubicHermiteSpline, PchipInterpolator, Akima1DInterpolator (akima and,
from SciPy 1.13, makima); Steffen's method has no SciPy class and is timed
beside PchipInterpolator, the steps beside interp1d(kind="previous").

Run after a release build:  PYTHONPATH=build /usr/bin/python3 benchmarks/bench_shape.py
Both sides get the same NumPy arrays and are timed in the same run, in turns,
on 10^6 unevenly spaced knots: a fresh fit, 10^6 random queries and 10^6
sorted ones inside the knots. Each line gives the best of several repeats,
curvanta on one thread and on all threads, and the ratios peer / ours
(above 1: faster). The goals are curvanta on one thread over SciPy.
"""
from results import ALL_THREADS, compare, record, threads_title
import argparse

import numpy as np
import scipy
from scipy.interpolate import Akima1DInterpolator, CubicHermiteSpline, PchipInterpolator, interp1d

import curvanta
from bench_piecewise import keep_freed_heap

SCIPY_VERSION = tuple(int(p) for p in scipy.__version__.split(".")[:2])


def report(name, times, n, peer_name, goal=None):
    one, every, theirs = times
    record("shape", name, one, peer_name, theirs, ours_all=every, goal=goal)
    print(f"{name:<40} ours {one / n * 1e9:7.1f} ns {every / n * 1e9:7.1f} ns  {peer_name:<28} "
          f"{theirs / n * 1e9:8.1f} ns  ratio {theirs / one:6.2f}x {theirs / every:6.2f}x", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--n", type=int, default=1_000_000)
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--default-malloc", action="store_true", help="leave glibc's heap trimming on")
    args = parser.parse_args()
    n, repeats = args.n, args.repeats
    heap = "glibc defaults" if args.default_malloc or not keep_freed_heap() else "freed heap kept"
    goals = n == 1_000_000

    rng = np.random.default_rng(2024)
    x = np.cumsum(rng.uniform(0.5, 1.5, n))
    y = np.cumsum(rng.uniform(-0.2, 1.0, n)) * 0.01 + np.sin(x * 0.01)
    dy = np.cos(x * 0.01) * 0.01 + 0.005
    sorted_q = np.sort(rng.uniform(x[0], x[-1], n))
    random_q = rng.uniform(x[0], x[-1], n)

    # The binding imports NumPy's array interface on the first call that may
    # see an array; keep that one-time cost out of the fit timings.
    warm = curvanta.PchipInterpolator()
    warm.fit([0.0, 1.0], [0.0, 1.0])
    warm(np.array([0.5, 0.25]))

    print(f"{n} knots, {n} queries, best of {repeats}, {heap}; time per knot or per query")
    print(f"{threads_title()}: ours on 1 and on {ALL_THREADS} threads, ratios on 1 and on {ALL_THREADS} threads")
    print("goals (SciPy / ours on 1 thread): fit 5x, random evaluation 6.7x, sorted evaluation 4x")

    # (key, ours, its fit arguments, SciPy's peer as a factory, the peer's name, goals)
    rows = [
        ("cubic_hermite", curvanta.CubicHermiteSplineInterpolator, (x, y, dy),
         lambda: CubicHermiteSpline(x, y, dy), "CubicHermiteSpline", True),
        ("pchip", curvanta.PchipInterpolator, (x, y), lambda: PchipInterpolator(x, y), "PchipInterpolator", True),
        ("akima", curvanta.AkimaInterpolator, (x, y), lambda: Akima1DInterpolator(x, y), "Akima1DInterpolator",
         True),
    ]
    if SCIPY_VERSION >= (1, 13):
        rows.append(("makima", lambda: curvanta.AkimaInterpolator("makima"), (x, y),
                     lambda: Akima1DInterpolator(x, y, method="makima"), "Akima1DInterpolator(makima)", True))
    rows += [
        ("steffen", curvanta.SteffenInterpolator, (x, y), lambda: PchipInterpolator(x, y),
         "PchipInterpolator (no Steffen)", False),
        ("step", curvanta.StepInterpolator, (x, y), lambda: interp1d(x, y, kind="previous", assume_sorted=True),
         "interp1d(kind='previous')", False),
    ]
    for key, make, fit_args, peer, peer_name, has_goals in rows:
        def fit(make=make, fit_args=fit_args):
            make().fit(*fit_args)  # a fresh object: a fit never reuses the previous one's storage

        report(f"{key} fit", compare(fit, peer, repeats), n, peer_name,
               goal=f"shape-{key}-fit" if goals and has_goals else None)
        ours = make()
        ours.fit(*fit_args)
        theirs = peer()
        if has_goals:  # the same interpolant on both sides
            assert np.allclose(ours(random_q), theirs(random_q), rtol=1e-9, atol=1e-9)
        report(f"{key} eval, random queries", compare(lambda: ours(random_q), lambda: theirs(random_q), repeats), n,
               peer_name, goal=f"shape-{key}-random" if goals and has_goals else None)
        report(f"{key} eval, sorted queries", compare(lambda: ours(sorted_q), lambda: theirs(sorted_q), repeats), n,
               peer_name, goal=f"shape-{key}-sorted" if goals and has_goals else None)


if __name__ == "__main__":
    main()
