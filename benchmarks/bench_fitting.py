"""Timing of LeastSquaresInterpolator and RBFInterpolator against NumPy/SciPy.

Run after a release build:  PYTHONPATH=build /usr/bin/python3 benchmarks/bench_fitting.py
(--small: every workload a tenth or so of its size, to check that the script runs).

Each line gives the best of several repeats for both sides, measured in the
same run and in turns, curvanta on one thread and on all threads, and the
ratios peer time / curvanta time (above 1: curvanta is faster). The RBF fit is
compared with SciPy's RBFInterpolator, whose OpenBLAS solves on all threads,
and its dense solve with OpenBLAS dgesv on one thread, run in a child process
so that its thread count and kernel choice are its own.
"""
from results import ALL_THREADS, best_times, compare, on_threads, record, threads_title
import argparse
import os
import subprocess
import sys
import time

import numpy as np
import scipy.interpolate

from curvanta import LeastSquaresInterpolator, RBFInterpolator


def best_of(repeats, call):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - start)
    return best


def report(name, times, peer_name, goal=None):
    one, every, peer = times
    record("fitting", name, one, peer_name, peer, ours_all=every, goal=goal)
    print(f"{name:<46} curvanta {one * 1e3:9.2f} ms {every * 1e3:9.2f} ms   {peer_name} {peer * 1e3:9.2f} ms   "
          f"ratio {peer / one:7.2f}x {peer / every:7.2f}x", flush=True)


# One warm-up solve, then one timed solve, in a fresh process each time.
DGESV_CHILD = r"""
import sys, time
import numpy as np
import scipy.linalg.lapack as lapack
a = np.load(sys.argv[1]); b = np.load(sys.argv[2])
for timed in (False, True):
    lu, rhs = np.array(a, order="F"), b.copy()
    start = time.perf_counter()
    _, _, x, info = lapack.dgesv(lu, rhs, overwrite_a=1, overwrite_b=1)
    elapsed = time.perf_counter() - start
    assert info == 0
np.save(sys.argv[3], x)
print(elapsed)
"""


def dgesv_single_thread(paths):
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1")
    # Some machines pin an older OpenBLAS kernel through these; that would
    # slow the peer down, so the child runs with OpenBLAS' own choice.
    env.pop("OPENBLAS_CORETYPE", None)
    env.pop("OPENBLAS_L2_SIZE", None)
    out = subprocess.run([sys.executable, "-c", DGESV_CHILD, *paths], env=env, check=True, capture_output=True,
                         text=True)
    return float(out.stdout.strip())


def gaussian_fit(workdir, n, goal):
    epsilon, repeats = 1.0, 7
    x = np.arange(n, dtype=np.float64)  # unit spacing: a well-conditioned Gaussian matrix
    y = np.sin(0.01 * x) + np.cos(0.37 * x)
    d = x[:, None] - x[None, :]
    paths = [os.path.join(workdir, name) for name in ("a.npy", "b.npy", "x.npy")]
    np.save(paths[0], np.exp((-d) * ((epsilon * epsilon) * d)))
    np.save(paths[1], y)
    del d
    interp = RBFInterpolator("gaussian", epsilon)

    def fit():
        interp.fit(x, y)

    def peer_fit():
        return scipy.interpolate.RBFInterpolator(x[:, None], y, kernel="gaussian", epsilon=epsilon, degree=-1)

    # Alternate the sides so that all meet the same load on the machine.
    one, every, peer, solve = (float("inf"),) * 4
    for _ in range(repeats):
        one = min(one, best_of(1, on_threads(1, fit)))
        every = min(every, best_of(1, on_threads(ALL_THREADS, fit)))
        peer = min(peer, best_of(1, peer_fit))
        solve = min(solve, dgesv_single_thread(paths))
    label = f"RBF gaussian fit, {n:,} centres"
    report(label, (one, every, peer), "SciPy RBFInterpolator")
    # The goals: against dgesv on one thread, and curvanta's own scaling.
    report(label, (one, every, solve), "dgesv(1 thread)", goal=goal)
    print(f"{'':<46} curvanta time on 1 thread / dgesv time: {one / solve:.2f} (kernel matrix included in curvanta's)")
    weights = np.array(interp.get_weights())
    # SciPy keeps its weights in a private attribute: compared where it is.
    scipy_weights = getattr(peer_fit(), "_coeffs", None)
    scipy_text = "-" if scipy_weights is None else f"{np.max(np.abs(weights - scipy_weights.ravel())):.1e}"
    print(f"{'':<46} largest weight difference from dgesv: {np.max(np.abs(weights - np.load(paths[2]))):.1e}, "
          f"from SciPy: {scipy_text}")


def gaussian_recurrence(n, points):
    epsilon = 1.0
    x = np.arange(n, dtype=np.float64)
    y = np.sin(0.1 * x) + 0.001 * x
    q = np.random.default_rng(1).uniform(-5.0, n + 4.0, points)
    interp = RBFInterpolator("gaussian", epsilon)
    interp.fit(x, y)
    peer_interp = scipy.interpolate.RBFInterpolator(x[:, None], y, kernel="gaussian", epsilon=epsilon, degree=-1)
    # SciPy takes seconds here: twice is enough for it.
    one, every = best_times([on_threads(1, lambda: interp(q)), on_threads(ALL_THREADS, lambda: interp(q))], 5)
    peer = best_of(2, lambda: peer_interp(q[:, None]))
    report(f"RBF gaussian eval, {points:,} pts, {n:,} centres", (one, every, peer), "SciPy")
    print(f"{'':<46} largest difference from SciPy: {np.max(np.abs(interp(q) - peer_interp(q[:, None]))):.1e}")


def gaussian_random_centres(n, points, goal):
    epsilon = 1.0
    rng = np.random.default_rng(4)
    x = rng.uniform(0.0, n, n)  # no uniform spacing: the direct sum over every centre
    y = np.sin(0.1 * x) + 0.001 * x
    q = rng.uniform(-5.0, n + 4.0, points)
    interp = RBFInterpolator("gaussian", epsilon)
    interp.fit(x, y)
    peer_interp = scipy.interpolate.RBFInterpolator(x[:, None], y, kernel="gaussian", epsilon=epsilon, degree=-1)
    times = compare(lambda: interp(q), lambda: peer_interp(q[:, None]), 3)
    report(f"RBF gaussian, {points:,} pts, {n:,} random centres", times, "SciPy", goal=goal)
    print(f"{'':<46} curvanta time / SciPy time: {times[0] / times[2]:.2f} on 1 thread, "
          f"{times[1] / times[2]:.2f} on {ALL_THREADS}")
    print(f"{'':<46} largest difference from SciPy: {np.max(np.abs(interp(q) - peer_interp(q[:, None]))):.1e}")


def least_squares_fit(points):
    degree = 5
    rng = np.random.default_rng(2)
    x = rng.uniform(-1.0, 1.0, points)
    y = np.polyval([0.5, -1.0, 0.25, 2.0, -0.75, 1.0], x) + 0.01 * rng.standard_normal(points)
    interp = LeastSquaresInterpolator(degree)
    report(f"least squares fit, degree 5, {points:,} pts",
           compare(lambda: interp.fit(x, y), lambda: np.polyfit(x, y, degree), 5), "numpy.polyfit")
    coefficients = np.polyfit(x, y, degree)[::-1]
    report(f"least squares eval, degree 5, {points:,} pts",
           compare(lambda: interp(x), lambda: np.polyval(coefficients[::-1], x), 5), "numpy.polyval")


def main():
    import tempfile

    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--small", action="store_true", help="small sizes, to check that the script runs")
    small = parser.parse_args().small
    print(threads_title() + "; curvanta's times on 1 and on all threads, ratios likewise")
    # The goals hold for the full sizes alone.
    with tempfile.TemporaryDirectory() as workdir:
        gaussian_fit(workdir, 200 if small else 2000, None if small else "rbf-fit-2000")
    gaussian_recurrence(100 if small else 1000, 10_000 if small else 100_000)
    gaussian_random_centres(1000, 2_000 if small else 20_000,
                            None if small else "rbf-eval-random-centres")
    least_squares_fit(100_000 if small else 1_000_000)


if __name__ == "__main__":
    main()
