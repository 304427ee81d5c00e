"""Run every benchmark script in this folder (bench_*.py), one after another.

Build the module together with the Google Benchmark programs, then run all
scripts with one command from the repository root:

    meson setup build-bench -Dbenchmarks=true && ninja -C build-bench
    env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE PYTHONPATH=build-bench /usr/bin/python3 benchmarks/run.py

(tools/bench.sh does this with the current NumPy and SciPy from PyPI in a
venv, then once more with Debian's for reference.)

Name some scripts to run only those: `benchmarks/run.py linear chebyshev`
runs bench_linear.py and bench_chebyshev.py. `--plot out.png` also draws
every recorded workload's speed ratio to out.png and writes the same table,
in Markdown, to out.md.

Progress: a line before and after each script tells which one of how many
runs, how long the run has taken and how many workloads are measured so far.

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

import argparse
import ctypes
import glob
import json
import os
import subprocess
import sys
import tempfile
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
    # Debian's OpenBLAS exports the plain name; the scipy-openblas builds in
    # PyPI's NumPy and SciPy wheels a prefixed (and 64-bit integer) one.
    names = ("openblas_get_corename", "scipy_openblas_get_corename64_", "scipy_openblas_get_corename")
    for path in sorted(paths):
        try:
            lib = ctypes.CDLL(path)
        except OSError:
            continue
        corename = next((getattr(lib, name) for name in names if hasattr(lib, name)), None)
        if corename is None:
            continue
        corename.restype = ctypes.c_char_p
        return f"{corename().decode()} ({path})"
    return "no OpenBLAS loaded"


def peer_versions():
    """The interpreter and the NumPy/SciPy that the peers ran on, for the table's title."""
    parts = [f"CPython {sys.version.split()[0]}"]
    for name in ("numpy", "scipy"):
        try:
            module = __import__(name)
        except ImportError:
            parts.append(f"{name}: not importable")
            continue
        parts.append(f"{'NumPy' if name == 'numpy' else 'SciPy'} {module.__version__}")
    return ", ".join(parts)


def read_rows(path):
    try:
        with open(path) as f:
            return [json.loads(line) for line in f if line.strip()]
    except OSError:
        return []


def markdown_table(rows, versions):
    lines = [f"Peers measured on {versions}.", "",
             "| script | workload | curvanta | peer | peer time | peer time / curvanta time |",
             "|---|---|---:|---|---:|---:|"]
    for r in rows:
        lines.append(f"| {r['script']} | {r['workload']} | {r['ours'] * 1e3:.3f} ms | {r['peer_name']} | "
                     f"{r['peer'] * 1e3:.3f} ms | {r['peer'] / r['ours']:.2f}x |")
    return "\n".join(lines) + "\n"


def plot(rows, path, versions):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    labels = [f"{r['script']}: {r['workload']} (vs {r['peer_name']})" for r in rows]
    ratios = [r["peer"] / r["ours"] for r in rows]
    fig, ax = plt.subplots(figsize=(11, 0.32 * len(rows) + 1.4))
    colours = ["tab:green" if v >= 1.0 else "tab:red" for v in ratios]
    ax.barh(range(len(rows)), ratios, color=colours)
    ax.set_yticks(range(len(rows)), labels, fontsize=7)
    ax.invert_yaxis()
    ax.set_xscale("log")
    ax.axvline(1.0, color="black", linewidth=0.8)
    for k, v in enumerate(ratios):
        ax.text(v, k, f" {v:.2f}x", va="center", fontsize=7)
    ax.set_xlabel("peer time / curvanta time (right of the line: curvanta faster)")
    ax.set_title(f"curvanta against NumPy/SciPy, measured in the same run\n({versions})")
    fig.tight_layout()
    fig.savefig(path, dpi=110)
    plt.close(fig)


def main(argv):
    parser = argparse.ArgumentParser(description="Run the benchmark scripts in this folder.")
    parser.add_argument("names", nargs="*", help="run only the scripts whose names contain one of these")
    parser.add_argument("--plot", metavar="PNG", help="draw the speed ratios to this file, the table beside it")
    args = parser.parse_args(argv)

    scripts = sorted(glob.glob(os.path.join(HERE, "bench_*.py")))
    if args.names:
        scripts = [s for s in scripts if any(name in os.path.basename(s) for name in args.names)]
    if not scripts:
        print("no benchmark script matches", " ".join(args.names) if args.names else "bench_*.py")
        return 1

    versions = peer_versions()
    print(f"{versions} ({sys.executable})")
    print(f"OpenBLAS kernel: {openblas_kernel()}")
    for name in ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE"):
        if name in os.environ:
            print(f"note: {name}={os.environ[name]} is set; see the head of benchmarks/run.py")
    sys.stdout.flush()

    fd, rows_path = tempfile.mkstemp(prefix="curvanta-bench-", suffix=".jsonl")
    os.close(fd)
    env = dict(os.environ, CURVANTA_BENCH_RESULTS=rows_path)
    results = []
    begin = time.perf_counter()
    try:
        for k, script in enumerate(scripts, start=1):
            name = os.path.basename(script)
            print(f"\n######## [{k}/{len(scripts)}] {name}  (run time so far {time.perf_counter() - begin:.0f} s)",
                  flush=True)
            start = time.perf_counter()
            code = subprocess.run([sys.executable, script], env=env).returncode
            results.append((name, code, time.perf_counter() - start))
            print(f"######## [{k}/{len(scripts)}] {name} finished in {results[-1][2]:.1f} s; "
                  f"{len(read_rows(rows_path))} workloads measured so far", flush=True)
        rows = read_rows(rows_path)
    finally:
        os.unlink(rows_path)

    print("\n######## summary")
    for name, code, seconds in results:
        status = "ran" if code == 0 else f"FAILED (exit {code})"
        print(f"    {name:<24} {status:<18} {seconds:6.1f} s")
    if rows:
        print("\n" + markdown_table(rows, versions), end="")
    if args.plot and rows:
        plot(rows, args.plot, versions)
        table = os.path.splitext(args.plot)[0] + ".md"
        with open(table, "w") as f:
            f.write(markdown_table(rows, versions))
        print(f"\nplot: {args.plot}; table: {table}")
    return 0 if all(code == 0 for _, code, _ in results) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
