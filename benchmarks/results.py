"""What every benchmark script shares: the peers' environment, curvanta's two
thread settings, and the rows that benchmarks/run.py collects.

Import this module before NumPy. Some machines here set OPENBLAS_CORETYPE and
OPENBLAS_L2_SIZE, since older OpenBLAS builds compute wrong results or crash
without them; they pin a current OpenBLAS to older, slower kernels. OpenBLAS
reads them once, when it is loaded, so a process started with either of them
is started again at once without both, and every peer in it (NumPy, SciPy's
solvers, their BLAS threads) runs on the kernels OpenBLAS picks for this
processor. Only the benchmarks do this; the tests and CI leave both alone.

curvanta is timed twice on every workload: on one thread
(curvanta.set_num_threads(1), as with CURVANTA_NUM_THREADS=1) and on all the
CPUs this process may run on (the default when CURVANTA_NUM_THREADS is not
set). The peers run once, at their own defaults.

When run.py starts a script it names a file in CURVANTA_BENCH_RESULTS; every
row a script reports is appended there as one JSON line, from which run.py
prints its tables and draws its plot. Run alone, a script records nothing.
"""
import contextlib
import json
import math
import os
import sys
import time

OPENBLAS_PINS = ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE")


def _restart_without_openblas_pins():
    if not any(name in os.environ for name in OPENBLAS_PINS):
        return
    env = {key: value for key, value in os.environ.items() if key not in OPENBLAS_PINS}
    # orig_argv keeps the interpreter's own options (-X, -W, ...).
    argv = getattr(sys, "orig_argv", [sys.executable, *sys.argv])
    sys.stdout.flush()
    os.execve(sys.executable, [sys.executable, *argv[1:]], env)


_restart_without_openblas_pins()

# "All threads": every CPU this process may run on, which is curvanta's own
# default unless CURVANTA_NUM_THREADS says otherwise.
ALL_THREADS = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else (os.cpu_count() or 1)


@contextlib.contextmanager
def curvanta_threads(n):
    """curvanta limited to n threads inside the block, the previous limit restored after."""
    import curvanta

    previous = curvanta.get_num_threads()
    curvanta.set_num_threads(n)
    try:
        yield
    finally:
        curvanta.set_num_threads(previous)


def on_threads(n, call):
    """call, made to run with curvanta limited to n threads."""

    def limited():
        with curvanta_threads(n):
            return call()

    return limited


def best_times(calls, repeats, number=1, clock=time.perf_counter):
    """The best over `repeats` rounds of the mean time of `number` runs of each
    call. The calls take turns within every round, so that a burst of load on
    the machine meets all of them alike."""
    best = [math.inf] * len(calls)
    for _ in range(repeats):
        for k, call in enumerate(calls):
            start = clock()
            for _ in range(number):
                call()
            best[k] = min(best[k], (clock() - start) / number)
    return best


def compare(ours, peer, repeats, number=1, clock=time.perf_counter):
    """(ours on one thread, ours on all threads, peer): best times in seconds."""
    return tuple(best_times([on_threads(1, ours), on_threads(ALL_THREADS, ours), peer], repeats, number, clock))


def threads_title():
    return f"curvanta on 1 thread and on {ALL_THREADS} threads (all CPUs this process may use), wall-clock time"


def record(script, workload, ours, peer_name, peer, *, ours_all=None, peer_all=None, goal=None,
           peer_is_curvanta=False):
    """One workload's times in seconds, all measured in the same run.

    ours: curvanta on one thread, and ours_all on all threads. A script that
    passes no ours_all reports one time at the thread limit in force; run.py
    then runs it a second time with CURVANTA_NUM_THREADS=1 and pairs the rows
    by workload. peer: the peer at its defaults; peer_all, where the peer too
    is timed on one and on all threads (as under Dask's scheduler), its time on
    all threads, peer being then its one-thread time. goal: the key of the
    row in run.py's table of goals. peer_is_curvanta: the "peer" is curvanta
    itself (another of its operations), timed at the same thread setting as
    ours, so each pass keeps its own.
    """
    path = os.environ.get("CURVANTA_BENCH_RESULTS")
    if not path:
        return
    if ours_all is None:
        curvanta = sys.modules.get("curvanta")
        threads = curvanta.get_num_threads() if curvanta is not None else ALL_THREADS
        one, every = (ours, None) if threads == 1 else (None, ours)
    else:
        one, every = ours, ours_all
    row = {"script": script, "workload": workload.strip(), "one": one, "all": every, "threads": ALL_THREADS,
           "peer_name": peer_name, "peer": peer}
    if peer_all is not None:
        row["peer_all"] = peer_all
    if goal is not None:
        row["goal"] = goal
    if peer_is_curvanta:
        row["peer_is_curvanta"] = True
    with open(path, "a") as out:
        out.write(json.dumps(row) + "\n")
