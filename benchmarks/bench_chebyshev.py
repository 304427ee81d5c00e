"""ChebyshevInterpolator against numpy.polynomial.chebyshev, timed in the same run.

Run from the source tree after a release build:
    PYTHONPATH=build /usr/bin/python3 benchmarks/bench_chebyshev.py

Each workload is timed several times with time.perf_counter, the sides in
turns, and the best time is kept: curvanta on one thread and on all threads;
the ratios are NumPy's time over ours (above 1 means we are faster).
"""
from results import compare, record, threads_title
import math

import numpy as np
from numpy.polynomial import chebyshev as npcheb

from curvanta import ChebyshevInterpolator

REPEATS = 7


def report(name, times, peer_name, per=None):
    one, every, peer = times
    record("chebyshev", name, one, peer_name, peer, ours_all=every)
    unit = ""
    if per:
        unit = f"  ({one / per * 1e9:.1f}, {every / per * 1e9:.1f} vs {peer / per * 1e9:.1f} ns a point)"
    print(f"{name:<52} curvanta {one * 1e3:9.3f} ms {every * 1e3:9.3f} ms   {peer_name} {peer * 1e3:9.3f} ms   "
          f"ratio {peer / one:6.1f}x {peer / every:6.1f}x{unit}", flush=True)


def evaluation(x_min, x_max, use_clenshaw, n_coef=64, n_queries=1_000_000, seed=1):
    rng = np.random.default_rng(seed)
    interp = ChebyshevInterpolator(n_coef, x_min, x_max, use_clenshaw)
    interp.fit(rng.uniform(-1.0, 1.0, n_coef))
    coef = np.array(interp.get_coefficients())
    xs = rng.uniform(x_min, x_max, n_queries)
    # NumPy is handed the queries already mapped to [-1, 1]: its mapping is
    # left out of its time, ours is in ours.
    scale = 2.0 / (x_max - x_min)
    us = xs * scale + (-1.0 - x_min * scale)

    def run_peer():
        return npcheb.chebval(us, coef)

    np.testing.assert_allclose(interp(xs), run_peer(), atol=1e-12)
    times = compare(lambda: interp(xs), run_peer, REPEATS)
    method = "Clenshaw" if use_clenshaw else "direct"
    report(f"eval {method}, {n_coef} coef, {n_queries:,} x on [{x_min}, {x_max}]", times, "chebval", per=n_queries)


def fit_from_values(n=1024, x_min=-1.0, x_max=1.0):
    interp = ChebyshevInterpolator(n, x_min, x_max)
    nodes = np.array(interp.get_nodes())
    y = np.sin(4.0 * nodes) + nodes**2
    y_numpy_order = y[::-1].copy()  # NumPy's first-kind points run upwards

    def run_peer():
        return npcheb.Chebyshev.interpolate(lambda _: y_numpy_order, n - 1, domain=[x_min, x_max])

    interp.fit(y)
    np.testing.assert_allclose(interp.get_coefficients(), run_peer().coef, atol=1e-12)
    report(f"fit from {n:,} node values", compare(lambda: interp.fit(y), run_peer, REPEATS), "Chebyshev.interpolate")


def fit_from_function(n=1024, x_min=-1.0, x_max=1.0):
    interp = ChebyshevInterpolator(n, x_min, x_max)

    def run_peer():
        return npcheb.Chebyshev.interpolate(np.sin, n - 1, domain=[x_min, x_max])

    report(f"fit_function(math.sin), {n:,} nodes", compare(lambda: interp.fit_function(math.sin), run_peer, REPEATS),
           "Chebyshev.interpolate(np.sin)")


def main():
    print(f"numpy {np.__version__}; best of {REPEATS}; {threads_title()}: curvanta's times and the ratios on 1 "
          "and on all threads")
    evaluation(-1.0, 1.0, True)
    evaluation(0.1, 0.9, True)
    evaluation(-1.0, 1.0, False)
    evaluation(0.1, 0.9, False)
    fit_from_values()
    fit_from_function()


if __name__ == "__main__":
    main()
