"""Cubic spline and piecewise quadratic against scipy.interpolate.CubicSpline.

Run after a release build:  PYTHONPATH=build /usr/bin/python3 benchmarks/bench_piecewise.py
Both sides get the same NumPy arrays and are timed in the same run, in turns;
each line gives the best of several repeats, curvanta on one thread and on all
threads, and the ratios peer / ours (above 1: faster).
"""
from results import ALL_THREADS, compare, record, threads_title
import argparse
import ctypes
import ctypes.util

import numpy as np
from scipy.interpolate import CubicSpline

from curvanta import CubicSplineInterpolator, QuadraticInterpolator


def keep_freed_heap():
    """Keep every freed block in the process instead of returning it to the
    system. On the virtual machines this was measured on, a first-touch page
    fault costs about 10 us, so with glibc's defaults (large blocks mapped
    afresh, the heap trimmed after large frees) each new 8 MB array costs some
    2000 faults and the timings measure the hypervisor instead of either
    library. Applies to both sides alike; --default-malloc skips it."""
    try:
        mallopt = ctypes.CDLL(ctypes.util.find_library("c")).mallopt
    except (OSError, AttributeError):  # not glibc
        return False
    m_trim_threshold, m_mmap_max = -1, -4
    return bool(mallopt(m_trim_threshold, 1 << 30) and mallopt(m_mmap_max, 0))


def report(name, times, n, goal=None):
    one, every, theirs = times
    record("piecewise", name, one, "scipy", theirs, ours_all=every, goal=goal)
    print(f"{name:<44} ours {one / n * 1e9:7.1f} ns {every / n * 1e9:7.1f} ns  scipy {theirs / n * 1e9:7.1f} ns  "
          f"ratio {theirs / one:6.2f}x {theirs / every:6.2f}x", flush=True)


def fresh_fit(cls, x, y):
    # A new object every time: a fit never reuses the previous one's storage.
    return lambda: cls().fit(x, y)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--n", type=int, default=1_000_000)
    parser.add_argument("--repeats", type=int, default=7)
    parser.add_argument("--default-malloc", action="store_true", help="leave glibc's heap trimming on")
    args = parser.parse_args()
    n, repeats = args.n, args.repeats
    heap = "glibc defaults" if args.default_malloc or not keep_freed_heap() else "freed heap kept"

    rng = np.random.default_rng(2024)
    # Uneven knots (the index shortcut does not apply) and a uniform grid.
    x = np.cumsum(rng.uniform(0.5, 1.5, n))
    y = np.sin(x * 0.01) + rng.normal(0.0, 0.1, n)
    grid = np.linspace(0.0, 1.0, n)
    sorted_q = np.sort(rng.uniform(x[0], x[-1], n))
    random_q = rng.uniform(x[0], x[-1], n)
    grid_q = rng.uniform(0.0, 1.0, n)

    # The binding imports NumPy's array interface on the first call that may
    # see an array; until then a fit iterates arrays element by element. Keep
    # that one-time cost out of the fit timings.
    warm = CubicSplineInterpolator()
    warm.fit([0.0, 1.0], [0.0, 1.0])
    warm(np.array([0.5, 0.25]))

    print(f"{n} knots, {n} queries (or as said), best of {repeats}, {heap}; time per knot or per query")
    print(f"{threads_title()}: ours on 1 and on {ALL_THREADS} threads, ratios on 1 and on {ALL_THREADS} threads")
    print("targets (ratio on 1 thread): cubic fit 5x, sorted evaluation 3x, random evaluation 1.5x")
    cubic_fit = compare(fresh_fit(CubicSplineInterpolator, x, y), lambda: CubicSpline(x, y), repeats)
    report("cubic fit (not-a-knot)", cubic_fit, n)

    spline = CubicSplineInterpolator()
    spline.fit(x, y)
    peer = CubicSpline(x, y)
    assert np.allclose(spline(random_q), peer(random_q), rtol=1e-8, atol=1e-8)
    sorted_times = compare(lambda: spline(sorted_q), lambda: peer(sorted_q), repeats)
    report("cubic eval, sorted queries", sorted_times, n, goal="cubic-1e6-sorted" if n == 1_000_000 else None)
    random_times = compare(lambda: spline(random_q), lambda: peer(random_q), repeats)
    report("cubic eval, random queries", random_times, n, goal="cubic-1e6-random" if n == 1_000_000 else None)
    # Three times as many queries: enough work per thread for the pool to pay.
    many_q = rng.uniform(x[0], x[-1], 3 * n)
    report(f"cubic eval, {3 * n:,} random queries", compare(lambda: spline(many_q), lambda: peer(many_q), repeats),
           3 * n, goal="cubic-3e6-random" if n == 1_000_000 else None)
    del many_q

    uniform = CubicSplineInterpolator()
    uniform.fit(grid, y)
    peer_uniform = CubicSpline(grid, y)
    report("cubic eval, random queries, uniform knots",
           compare(lambda: uniform(grid_q), lambda: peer_uniform(grid_q), repeats), n)

    # The quadratic method beside the same SciPy cubic figures.
    quadratic_fit = compare(fresh_fit(QuadraticInterpolator, x, y), lambda: CubicSpline(x, y), repeats)
    report("quadratic fit (vs scipy cubic fit)", quadratic_fit, n)
    quadratic = QuadraticInterpolator()
    quadratic.fit(x, y)
    report("quadratic eval, sorted (vs scipy cubic)",
           compare(lambda: quadratic(sorted_q), lambda: peer(sorted_q), repeats), n)
    report("quadratic eval, random (vs scipy cubic)",
           compare(lambda: quadratic(random_q), lambda: peer(random_q), repeats), n)


if __name__ == "__main__":
    main()
