"""Global polynomials against SciPy, timed in the same run.

    PYTHONPATH=build /usr/bin/python3 benchmarks/bench_polynomial.py

Build with the default release options first (meson setup build). Every
timing is the best of several repeats of one full batch call, the sides in
turns, curvanta on one thread and on all threads; the ratios are SciPy's time
over ours. The last line is the peak memory of a Hermite fit of 20,000
points, measured in a fresh interpreter.
"""
from results import compare, record, threads_title
import os
import subprocess
import sys
import warnings

import numpy as np
from scipy.interpolate import BarycentricInterpolator, KroghInterpolator

import curvanta


def chebyshev(n):
    return np.cos(np.pi * (2 * np.arange(n) + 1) / (2 * n))


def row(name, times, peer, queries):
    one, every, theirs = times
    record("polynomial", name, one, peer, theirs, ours_all=every)
    print(f"{name:<50} curvanta {one * 1e9 / queries:8.1f} {every * 1e9 / queries:8.1f} ns/pt   "
          f"{peer} {theirs * 1e9 / queries:8.1f} ns/pt   ratio {theirs / one:6.1f}x {theirs / every:6.1f}x",
          flush=True)


def lagrange(repeats):
    x = chebyshev(100)
    y = np.sin(3 * x) + x
    q = np.linspace(-1.0, 1.0, 1_000_000) + 1e-9  # off the nodes: the whole sum every time
    ours = curvanta.LagrangeInterpolator()
    ours.fit(x.tolist(), y.tolist())
    theirs = BarycentricInterpolator(x, y)
    sample = q[::1000].copy()
    np.testing.assert_allclose(ours(sample), theirs(sample), rtol=1e-8, atol=1e-10)
    row("Lagrange, 100 nodes, 1,000,000 queries", compare(lambda: ours(q), lambda: theirs(q), repeats),
        "BarycentricInterpolator", q.size)


def newton(repeats):
    x = chebyshev(50)
    y = np.sin(3 * x) + x
    q = np.linspace(-1.0, 1.0, 100_000)
    ours = curvanta.NewtonInterpolator()
    ours.fit(x.tolist(), y.tolist())
    theirs = KroghInterpolator(x, y)
    np.testing.assert_allclose(ours(q), theirs(q), rtol=1e-6, atol=1e-8)
    row("Newton, 50 points, 100,000 queries", compare(lambda: ours(q), lambda: theirs(q), repeats),
        "KroghInterpolator", q.size)


def hermite(repeats):
    x = chebyshev(25)
    y, dy = np.sin(3 * x) + x, 3 * np.cos(3 * x) + 1
    q = np.linspace(-1.0, 1.0, 100_000)
    ours = curvanta.HermiteInterpolator()
    ours.fit(x.tolist(), y.tolist(), dy.tolist())
    theirs = KroghInterpolator(np.repeat(x, 2), np.column_stack([y, dy]).ravel())
    np.testing.assert_allclose(ours(q), theirs(q), rtol=1e-6, atol=1e-8)
    row("Hermite, 25 points + derivatives, 100,000 queries", compare(lambda: ours(q), lambda: theirs(q), repeats),
        "KroghInterpolator", q.size)


# Peak resident memory from /proc: unlike ru_maxrss it starts afresh at exec,
# so the parent's own peak does not show through.
HERMITE_FIT = """
import sys
import curvanta


def peak_kib():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))


n = int(sys.argv[1])
x = [i / n for i in range(n)]
y = [v * v for v in x]
dy = [2 * v for v in x]
before = peak_kib()
h = curvanta.HermiteInterpolator()
h.fit(x, y, dy)
print(before, peak_kib())
"""


def hermite_memory(n):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    out = subprocess.run([sys.executable, "-c", HERMITE_FIT, str(n)], capture_output=True, text=True, check=True,
                         env=env).stdout.split()
    before, after = int(out[0]), int(out[1])
    table = (2 * n) ** 2 * 8 / 2**20
    print(f"Hermite fit, n = {n:,}: peak RSS {after / 1024:.1f} MiB, of which the fit added {(after - before) / 1024:.1f} MiB"
          f" (the full (2n)x(2n) table alone would be {table:,.0f} MiB)")


def main():
    warnings.simplefilter("ignore")  # Krogh warns about high degrees; the data are well conditioned
    try:
        from threadpoolctl import threadpool_info
        blas = [f"{i['internal_api']} {i.get('architecture', '?')}" for i in threadpool_info() if i["user_api"] == "blas"]
        print("NumPy", np.__version__, "BLAS:", ", ".join(blas) or "none found")
    except ImportError:
        print("NumPy", np.__version__)
    print(threads_title() + "; curvanta's times on 1 and on all threads, ratios likewise")
    lagrange(repeats=5)
    newton(repeats=20)
    hermite(repeats=20)
    hermite_memory(20_000)


if __name__ == "__main__":
    main()
