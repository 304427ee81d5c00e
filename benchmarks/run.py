"""Run every benchmark script in this folder (bench_*.py), one after another.

Build the module together with the Google Benchmark programs, then run all
scripts with one command from the repository root:

    meson setup build-bench -Dbenchmarks=true && ninja -C build-bench
    env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE PYTHONPATH=build-bench /usr/bin/python3 benchmarks/run.py

Name some scripts to run only those: `benchmarks/run.py linear chebyshev`
runs bench_linear.py and bench_chebyshev.py.

Each script runs with this interpreter and this environment, its output
passed through as it comes; each prints its own table of times and ratios
against NumPy/SciPy, measured in the same run. The exit status is non-zero
when a script failed to run (a missed speed target is reported in the tables,
not here).

OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE: some machines here set them, since
older OpenBLAS builds compute wrong results or crash without them. They slow
a current NumPy/SciPy, so the benchmark command unsets both, in that command
alone (never in the tests or CI). The first lines printed tell which OpenBLAS
kernel the run got.
"""

import ctypes
import glob
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def openblas_kernel():
    """The core type of the OpenBLAS that NumPy loaded, or a reason why none is known."""
    try:
        import numpy  # noqa: F401  (loads the BLAS library)
    except ImportError:
        return "NumPy not importable"
    try:
        with open("/proc/self/maps") as maps:
            paths = {line.split()[-1] for line in maps if "openblas" in line.lower() and "/" in line}
    except OSError:
        return "unknown (no /proc/self/maps)"
    for path in sorted(paths):
        try:
            lib = ctypes.CDLL(path)
            corename = lib.openblas_get_corename
        except (OSError, AttributeError):
            continue
        corename.restype = ctypes.c_char_p
        return f"{corename().decode()} ({path})"
    return "no OpenBLAS loaded"


def main(argv):
    scripts = sorted(glob.glob(os.path.join(HERE, "bench_*.py")))
    if argv:
        scripts = [s for s in scripts if any(name in os.path.basename(s) for name in argv)]
    if not scripts:
        print("no benchmark script matches", " ".join(argv) if argv else "bench_*.py")
        return 1

    print(f"python {sys.version.split()[0]} ({sys.executable})")
    print(f"OpenBLAS kernel: {openblas_kernel()}")
    for name in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE"):
        if name in os.environ:
            print(f"note: {name}={os.environ[name]} is set; see the head of benchmarks/run.py")
    sys.stdout.flush()

    results = []
    for script in scripts:
        name = os.path.basename(script)
        print(f"\n######## {name}", flush=True)
        start = time.perf_counter()
        code = subprocess.run([sys.executable, script], env=os.environ).returncode
        results.append((name, code, time.perf_counter() - start))

    print("\n######## summary")
    for name, code, seconds in results:
        status = "ran" if code == 0 else f"FAILED (exit {code})"
        print(f"    {name:<24} {status:<18} {seconds:6.1f} s")
    return 0 if all(code == 0 for _, code, _ in results) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
