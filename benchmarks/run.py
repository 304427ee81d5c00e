"""Run every benchmark script in this folder (bench_*.py), one after another.

Build the module together with the Google Benchmark programs, then run all
scripts with one command from the repository root:

    meson setup build-bench -Dbenchmarks=true && ninja -C build-bench
    env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE PYTHONPATH=build-bench /usr/bin/python3 benchmarks/run.py

(tools/bench.sh does this with the current NumPy and SciPy from PyPI in a
venv, then once more with Debian's for reference.)

Name some scripts to run only those: `benchmarks/run.py linear chebyshev`
runs bench_linear.py and bench_chebyshev.py. `--plot out.png` also draws
every recorded workload's speed ratios to out.png, writes the tables, in
Markdown, to out.md and the rows themselves to out.json. `--replot
out.json --plot other.png` draws the plot and writes the tables again from
such a file, without running anything (the documentation draws its
performance page so from docs/performance/ratios.json).

Progress: a line before and after each script tells which one of how many
runs, how long the run has taken and how many workloads are measured so far.

Each script runs with this interpreter and this environment, its output
passed through as it comes; each prints its own table of times and ratios
against NumPy/SciPy (or Dask's scheduler), measured in the same run, with
curvanta on one thread and on all the CPUs the process may use side by side.
A script that times curvanta at one setting only is run a second time with
CURVANTA_NUM_THREADS=1. At the end come a table of every workload and the
goals: each goal's measured ratio against its limit, met or not. The exit
status is non-zero when a script failed to run (a missed goal or target is
reported in the tables, not here).

OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE: some machines here set them, since
older OpenBLAS builds compute wrong results or crash without them. They slow
a current NumPy/SciPy, so the benchmarks run without both (this command and
every script started alone drop them, see results.py; never the tests or
CI). The first lines printed tell which OpenBLAS kernel the run got.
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

from results import ALL_THREADS, OPENBLAS_PINS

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


def commit():
    """The commit of the checkout that was measured, with "+" when it had changes."""
    try:
        head = subprocess.run(["git", "-C", HERE, "rev-parse", "--short", "HEAD"], capture_output=True,
                              text=True, check=True).stdout.strip()
        dirty = subprocess.run(["git", "-C", HERE, "status", "--porcelain", "--untracked-files=no"],
                               capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return None
    return head + ("+" if dirty else "")


def read_rows(path):
    try:
        with open(path) as f:
            return [json.loads(line) for line in f if line.strip()]
    except OSError:
        return []


# The goals of the work on threads and lookups and of the calculus, each a
# ratio of one recorded row (found by the key the script gives it) against a
# limit:
#   one/peer  curvanta on one thread over the peer's time
#   all/one   curvanta on all threads over curvanta on one thread
#   all/peer  curvanta on all threads over the peer's time (on all threads)
#   one/all   the speed-up from one thread to all, as throughput
# (key, measure, "at most" or "at least", limit, what is measured)
GOALS = [
    ("linear-1e6-jittered-random", "one/peer", "at most", 0.08,
     "linear, 10^6 jittered knots, 10^6 random queries, 1 thread / numpy.interp"),
    ("linear-1e3-jittered-random", "one/peer", "at most", 0.05,
     "linear, 10^3 jittered knots, 10^6 random queries, 1 thread / numpy.interp"),
    ("linear-1e3-jittered-sorted", "one/peer", "at most", 0.3,
     "linear, 10^3 jittered knots, 10^6 sorted queries, 1 thread / numpy.interp"),
    ("linear-1e6-jittered-sorted", "one/peer", "at most", 0.2,
     "linear, 10^6 jittered knots, 10^6 sorted queries, 1 thread / numpy.interp"),
    ("cubic-1e6-random", "one/peer", "at most", 0.15,
     "cubic spline, 10^6 knots, 10^6 random queries, 1 thread / SciPy CubicSpline"),
    ("cubic-1e6-sorted", "one/peer", "at most", 0.2,
     "cubic spline, 10^6 knots, 10^6 sorted queries, 1 thread / SciPy CubicSpline"),
    ("rbf-eval-random-centres", "one/peer", "at most", 0.5,
     "RBF Gaussian evaluation, 1,000 random centres, 1 thread / SciPy RBFInterpolator"),
    ("cubic-3e6-random", "all/one", "at most", 0.65,
     "cubic spline, 3x10^6 random queries, all threads / 1 thread"),
    ("rbf-fit-2000", "one/peer", "at most", 1.7,
     "RBF Gaussian fit, 2,000 centres, 1 thread / OpenBLAS dgesv on 1 thread"),
    ("rbf-fit-2000", "all/one", "at most", 0.6,
     "RBF Gaussian fit, 2,000 centres, all threads / 1 thread"),
    ("dask-threaded", "one/all", "at least", 1.6,
     "Dask example, threaded scheduler: throughput on all threads / on 1 thread"),
    ("derivative-order-1", "one/peer", "at most", 1.5,
     "derivative(x) batch / evaluation batch, 10^6 queries, the costliest class, 1 thread"),
    ("derivative-order-2", "one/peer", "at most", 1.5,
     "derivative(x, 2) batch / evaluation batch, 10^6 queries, the costliest class but Newton and Hermite, "
     "1 thread"),
    ("derivative-order-2-newton-hermite", "one/peer", "at most", 2.0,
     "derivative(x, 2) batch / evaluation batch, 10^6 queries, Newton and Hermite, 1 thread"),
    ("cubic-derivative", "one/peer", "at most", 1 / 3,
     "cubic spline first derivative, 10^6 random queries, 1 thread / SciPy CubicSpline(x, 1)"),
    ("cubic-integral", "one/peer", "at most", 0.2,
     "cubic spline integral over 10^6 knots, 1 thread / SciPy CubicSpline.integrate"),
]
# The shape-preserving classes against SciPy's class of the same name, on 10^6
# knots, one thread: fit, 10^6 random queries, 10^6 sorted queries.
for _key, _peer in [("cubic_hermite", "CubicHermiteSpline"), ("pchip", "PchipInterpolator"),
                    ("akima", "Akima1DInterpolator"), ("makima", "Akima1DInterpolator(method='makima')")]:
    GOALS += [
        (f"shape-{_key}-fit", "one/peer", "at most", 0.2, f"{_key} fit, 10^6 knots, 1 thread / SciPy {_peer}"),
        (f"shape-{_key}-random", "one/peer", "at most", 0.15,
         f"{_key}, 10^6 knots, 10^6 random queries, 1 thread / SciPy {_peer}"),
        (f"shape-{_key}-sorted", "one/peer", "at most", 0.25,
         f"{_key}, 10^6 knots, 10^6 sorted queries, 1 thread / SciPy {_peer}"),
    ]


def goal_value(row, measure):
    one, every, peer = row.get("one"), row.get("all"), row.get("peer")
    peer_all = row.get("peer_all", peer)
    value = {
        "one/peer": (one, peer),
        "all/one": (every, one),
        "all/peer": (every, peer_all),
        "one/all": (one, every),
    }[measure]
    return None if None in value else value[0] / value[1]


def goals_table(rows):
    by_goal = {r["goal"]: r for r in rows if "goal" in r}
    lines = ["| goal | measured | limit | met |", "|---|---:|---|---|"]
    for key, measure, sense, limit, text in GOALS:
        row = by_goal.get(key)
        value = goal_value(row, measure) if row else None
        if value is None:
            lines.append(f"| {text} | not measured | {sense} {limit:g} | - |")
            continue
        met = value <= limit if sense == "at most" else value >= limit
        lines.append(f"| {text} | {value:.3f} | {sense} {limit:g} | {'yes' if met else 'NO'} |")
    return "\n".join(lines) + "\n"


def _ms(seconds):
    return "-" if seconds is None else f"{seconds * 1e3:.3f} ms"


def _ratio(peer, ours):
    return "-" if peer is None or ours is None else f"{peer / ours:.2f}x"


def markdown_table(rows, versions):
    threads = rows[0].get("threads", ALL_THREADS) if rows else ALL_THREADS
    lines = [f"Peers measured on {versions}; curvanta on 1 thread and on {threads} threads.", "",
             f"| script | workload | curvanta, 1 thread | curvanta, {threads} threads | peer | peer time "
             f"| peer time / curvanta time, 1 thread | the same, {threads} threads |",
             "|---|---|---:|---:|---|---:|---:|---:|"]
    for r in rows:
        peer, peer_all = r["peer"], r.get("peer_all")
        peer_text = _ms(peer) if peer_all is None else f"{_ms(peer)}, {_ms(peer_all)}"
        lines.append(f"| {r['script']} | {r['workload']} | {_ms(r.get('one'))} | {_ms(r.get('all'))} | "
                     f"{r['peer_name']} | {peer_text} | {_ratio(peer, r.get('one'))} | "
                     f"{_ratio(peer if peer_all is None else peer_all, r.get('all'))} |")
    return "\n".join(lines) + "\n"


def plot(rows, path, versions):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from matplotlib.patches import Patch

    # Rows whose peer is curvanta itself stay in the tables, out of a plot of
    # curvanta against NumPy and SciPy.
    threads = rows[0].get("threads", ALL_THREADS) if rows else ALL_THREADS
    rows = [r for r in rows if not r.get("peer_is_curvanta")]
    labels = [f"{r['script']}: {r['workload']} (vs {r['peer_name']})" for r in rows]
    columns = [("one", "peer", 0.2), ("all", "peer_all", -0.2)]
    fig, ax = plt.subplots(figsize=(11, 0.45 * len(rows) + 1.6))
    for ours_key, peer_key, shift in columns:
        ratios = [(r.get(peer_key, r["peer"]) / r[ours_key]) if r.get(ours_key) else float("nan") for r in rows]
        colours = ["tab:green" if v >= 1.0 else "tab:red" for v in ratios]
        hatch = None if ours_key == "one" else "//"
        ax.barh([k - shift for k in range(len(rows))], ratios, height=0.38, color=colours, hatch=hatch,
                edgecolor="white")
        for k, v in enumerate(ratios):
            if v == v:
                ax.text(v, k - shift, f" {v:.2f}x", va="center", fontsize=6)
    ax.set_yticks(range(len(rows)), labels, fontsize=7)
    ax.invert_yaxis()
    ax.set_xscale("log")
    ax.axvline(1.0, color="black", linewidth=0.8)
    ax.legend(handles=[Patch(facecolor="grey", edgecolor="white", hatch=hatch, label=f"curvanta on {name}")
                       for hatch, name in ((None, "1 thread"), ("//", f"{threads} threads"))],
              loc="upper left", bbox_to_anchor=(1.0, 1.0), fontsize=7)
    ax.set_xlabel("peer time / curvanta time (right of the line: curvanta faster); plain bars 1 thread, "
                  f"hatched {threads} threads")
    ax.set_title(f"curvanta against NumPy/SciPy, measured in the same run\n({versions})")
    fig.tight_layout()
    fig.savefig(path, dpi=110, bbox_inches="tight")  # the longest labels stay whole
    plt.close(fig)


def write_plot_and_tables(rows, path, versions):
    plot(rows, path, versions)
    with open(os.path.splitext(path)[0] + ".md", "w") as f:
        f.write(markdown_table(rows, versions) + "\nGoals:\n\n" + goals_table(rows))


def run_script(script, env):
    start = time.perf_counter()
    code = subprocess.run([sys.executable, script], env=env).returncode
    return code, time.perf_counter() - start


def pair_one_thread_pass(rows, one_thread_rows):
    """Fills the one-thread time of the rows of a script that times curvanta
    at one setting only, from its second run; a peer keeps its better time,
    unless it is curvanta itself, whose time belongs to its own setting."""
    second = {(r["script"], r["workload"]): r for r in one_thread_rows}
    for row in rows:
        match = second.get((row["script"], row["workload"]))
        if match is None:
            continue
        row["one"] = match["one"]
        if row.get("peer_is_curvanta"):
            row["peer_all"], row["peer"] = row["peer"], match["peer"]
        else:
            row["peer"] = min(row["peer"], match["peer"])


def main(argv):
    parser = argparse.ArgumentParser(description="Run the benchmark scripts in this folder.")
    parser.add_argument("names", nargs="*", help="run only the scripts whose names contain one of these")
    parser.add_argument("--plot", metavar="PNG", help="draw the speed ratios to this file, the tables and the "
                        "rows beside it")
    parser.add_argument("--replot", metavar="JSON", help="run nothing: draw the plot and write the tables from "
                        "the rows of an earlier run (the .json that --plot writes)")
    args = parser.parse_args(argv)

    if args.replot:
        with open(args.replot) as f:
            saved = json.load(f)
        if args.plot:
            write_plot_and_tables(saved["rows"], args.plot, saved["versions"])
        else:
            print(markdown_table(saved["rows"], saved["versions"]) + "\nGoals:\n\n" + goals_table(saved["rows"]),
                  end="")
        return 0

    scripts = sorted(glob.glob(os.path.join(HERE, "bench_*.py")))
    if args.names:
        scripts = [s for s in scripts if any(name in os.path.basename(s) for name in args.names)]
    if not scripts:
        print("no benchmark script matches", " ".join(args.names) if args.names else "bench_*.py")
        return 1

    versions = peer_versions()
    print(f"{versions} ({sys.executable})")
    print(f"OpenBLAS kernel: {openblas_kernel()} (run without {' and '.join(OPENBLAS_PINS)})")
    print(f"curvanta: 1 thread and {ALL_THREADS} threads side by side")
    # The all-threads column is the default of all CPUs; a limit set outside
    # would quietly change it.
    if "CURVANTA_NUM_THREADS" in os.environ:
        print(f"note: CURVANTA_NUM_THREADS={os.environ['CURVANTA_NUM_THREADS']} is ignored here")
    # The peers' own thread limits are theirs to keep, but worth knowing.
    for name in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS"):
        if name in os.environ:
            print(f"note: {name}={os.environ[name]} limits the peers' BLAS threads")
    sys.stdout.flush()

    fd, rows_path = tempfile.mkstemp(prefix="curvanta-bench-", suffix=".jsonl")
    os.close(fd)
    env = {key: value for key, value in os.environ.items() if key != "CURVANTA_NUM_THREADS"}
    results = []
    rows = []
    begin = time.perf_counter()
    try:
        for k, script in enumerate(scripts, start=1):
            name = os.path.basename(script)
            print(f"\n######## [{k}/{len(scripts)}] {name}  (run time so far {time.perf_counter() - begin:.0f} s)",
                  flush=True)
            open(rows_path, "w").close()
            code, seconds = run_script(script, dict(env, CURVANTA_BENCH_RESULTS=rows_path))
            script_rows = read_rows(rows_path)
            if code == 0 and any(r.get("one") is None for r in script_rows):
                print(f"######## [{k}/{len(scripts)}] {name} once more with CURVANTA_NUM_THREADS=1 "
                      "(it times curvanta at one setting only)", flush=True)
                open(rows_path, "w").close()
                code, more = run_script(script, dict(env, CURVANTA_BENCH_RESULTS=rows_path, CURVANTA_NUM_THREADS="1"))
                seconds += more
                pair_one_thread_pass(script_rows, read_rows(rows_path))
            rows += script_rows
            results.append((name, code, seconds))
            print(f"######## [{k}/{len(scripts)}] {name} finished in {seconds:.1f} s; "
                  f"{len(rows)} workloads measured so far", flush=True)
    finally:
        os.unlink(rows_path)

    print("\n######## summary")
    for name, code, seconds in results:
        status = "ran" if code == 0 else f"FAILED (exit {code})"
        print(f"    {name:<24} {status:<18} {seconds:6.1f} s")
    print(f"    total {time.perf_counter() - begin:.0f} s")
    if rows:
        print("\n" + markdown_table(rows, versions), end="")
    goals = goals_table(rows)
    print("\n######## goals (ratios of this run's rows; a table, not a test)\n\n" + goals, end="")
    if args.plot and rows:
        write_plot_and_tables(rows, args.plot, versions)
        stem = os.path.splitext(args.plot)[0]
        with open(stem + ".json", "w") as f:
            json.dump({"commit": commit(), "versions": versions, "rows": rows}, f, indent=1)
            f.write("\n")
        print(f"\nplot: {args.plot}; tables: {stem}.md; rows: {stem}.json")
    return 0 if all(code == 0 for _, code, _ in results) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
