"""Timing of LeastSquaresInterpolator and RBFInterpolator against NumPy/SciPy.

Run after a release build:  PYTHONPATH=build /usr/bin/python3 benchmarks/bench_fitting.py

Each line gives the best of several repeats for both sides, measured in the
same run, and the ratio peer time / curvanta time (above 1: curvanta is
faster). The dense solve is compared with OpenBLAS dgesv on one thread, run
in a child process so that its thread count and kernel choice are its own.
"""
from results import record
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


def report(name, ours, peer_name, peer):
    record("fitting", name, ours, peer_name, peer)
    print(f"{name:<46} curvanta {ours * 1e3:9.2f} ms   {peer_name} {peer * 1e3:9.2f} ms   "
          f"ratio {peer / ours:7.2f}x", flush=True)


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


def gaussian_fit(workdir):
    n, epsilon, repeats = 2000, 1.0, 7
    x = np.arange(n, dtype=np.float64)  # unit spacing: a well-conditioned Gaussian matrix
    y = np.sin(0.01 * x) + np.cos(0.37 * x)
    d = x[:, None] - x[None, :]
    paths = [os.path.join(workdir, name) for name in ("a.npy", "b.npy", "x.npy")]
    np.save(paths[0], np.exp((-d) * ((epsilon * epsilon) * d)))
    np.save(paths[1], y)
    interp = RBFInterpolator("gaussian", epsilon)
    # Alternate the two sides so that both meet the same load on the machine.
    ours, peer = float("inf"), float("inf")
    for _ in range(repeats):
        ours = min(ours, best_of(1, lambda: interp.fit(x, y)))
        peer = min(peer, dgesv_single_thread(paths))
    report("RBF gaussian fit, 2,000 centres", ours, "dgesv(1 thread)", peer)
    print(f"{'':<46} curvanta time / dgesv time: {ours / peer:.2f} (kernel matrix included in curvanta's)")
    print(f"{'':<46} largest weight difference from dgesv: "
          f"{np.max(np.abs(np.array(interp.get_weights()) - np.load(paths[2]))):.1e}")


def gaussian_recurrence():
    n, points, epsilon = 1000, 100_000, 1.0
    x = np.arange(n, dtype=np.float64)
    y = np.sin(0.1 * x) + 0.001 * x
    q = np.random.default_rng(1).uniform(-5.0, n + 4.0, points)
    interp = RBFInterpolator("gaussian", epsilon)
    interp.fit(x, y)
    ours = best_of(5, lambda: interp(q))
    peer_interp = scipy.interpolate.RBFInterpolator(x[:, None], y, kernel="gaussian", epsilon=epsilon, degree=-1)
    peer = best_of(2, lambda: peer_interp(q[:, None]))
    report("RBF gaussian eval, 100,000 pts, 1,000 centres", ours, "SciPy", peer)
    print(f"{'':<46} largest difference from SciPy: {np.max(np.abs(interp(q) - peer_interp(q[:, None]))):.1e}")


def gaussian_random_centres():
    n, points, epsilon = 1000, 20_000, 1.0
    rng = np.random.default_rng(4)
    x = rng.uniform(0.0, n, n)  # no uniform spacing: the direct sum over every centre
    y = np.sin(0.1 * x) + 0.001 * x
    q = rng.uniform(-5.0, n + 4.0, points)
    interp = RBFInterpolator("gaussian", epsilon)
    interp.fit(x, y)
    peer_interp = scipy.interpolate.RBFInterpolator(x[:, None], y, kernel="gaussian", epsilon=epsilon, degree=-1)
    ours, peer = float("inf"), float("inf")
    for _ in range(3):
        ours = min(ours, best_of(1, lambda: interp(q)))
        peer = min(peer, best_of(1, lambda: peer_interp(q[:, None])))
    report("RBF gaussian, 20,000 pts, 1,000 random centres", ours, "SciPy", peer)
    print(f"{'':<46} curvanta time / SciPy time: {ours / peer:.2f}")
    print(f"{'':<46} largest difference from SciPy: {np.max(np.abs(interp(q) - peer_interp(q[:, None]))):.1e}")


def least_squares_fit():
    points, degree = 1_000_000, 5
    rng = np.random.default_rng(2)
    x = rng.uniform(-1.0, 1.0, points)
    y = np.polyval([0.5, -1.0, 0.25, 2.0, -0.75, 1.0], x) + 0.01 * rng.standard_normal(points)
    interp = LeastSquaresInterpolator(degree)
    ours = best_of(5, lambda: interp.fit(x, y))
    peer = best_of(5, lambda: np.polyfit(x, y, degree))
    report("least squares fit, degree 5, 1,000,000 pts", ours, "numpy.polyfit", peer)
    coefficients = np.polyfit(x, y, degree)[::-1]
    ours_eval = best_of(5, lambda: interp(x))
    peer_eval = best_of(5, lambda: np.polyval(coefficients[::-1], x))
    report("least squares eval, degree 5, 1,000,000 pts", ours_eval, "numpy.polyval", peer_eval)


def main():
    import tempfile
    with tempfile.TemporaryDirectory() as workdir:
        gaussian_fit(workdir)
    gaussian_recurrence()
    gaussian_random_centres()
    least_squares_fit()


if __name__ == "__main__":
    main()
