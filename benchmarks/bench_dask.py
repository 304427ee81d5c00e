"""The Dask example on Dask's threaded scheduler, against numpy.interp under the same scheduler.

Run after a release build:  PYTHONPATH=build /usr/bin/python3 benchmarks/bench_dask.py
(--points and --chunk set the size; the defaults are the measured workload).

examples/dask_scale_out.py evaluates its cubic spline over query points built
chunk by chunk with dask.array and map_blocks. Here its evaluate_threaded runs
that graph on the threaded scheduler of one process, curvanta limited to one
thread per call so that the parallelism is Dask's alone: once with one Dask
worker thread (the "1 thread" column) and once with as many as this process
has CPUs (the "all threads" column). The ratio of the two is the speed-up that
releasing the GIL buys. numpy.interp on the same knots (linear, not cubic, so
a peer in cost and in the GIL, not in its values) runs the same graph under
the same scheduler in turns with curvanta. The chunks are kept in memory
(persist) rather than joined into one array, so that the one serial copy of
the join does not hide the chunks' parallelism; one joined run is checked
against a single call, bit for bit.
"""
from results import ALL_THREADS, best_times, curvanta_threads, record, threads_title
import argparse
import functools
import importlib.util
import os
import sys

import numpy as np

import curvanta

EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "examples", "dask_scale_out.py")


def load_example():
    spec = importlib.util.spec_from_file_location("dask_scale_out", EXAMPLE)
    example = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(example)
    return example


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--points", type=int, default=20_000_000)
    parser.add_argument("--chunk", type=int, default=1_000_000)
    parser.add_argument("--repeats", type=int, default=5)
    args = parser.parse_args()
    try:
        import dask
    except ImportError:
        print("Dask is not importable here: nothing measured")
        return 0

    example = load_example()
    spline = example.fitted_spline()
    knots = np.linspace(example.START, example.STOP, 2001)
    linear = functools.partial(np.interp, xp=knots, fp=example.runge(knots))
    n, chunk = args.points, args.chunk
    print(f"Dask {dask.__version__}, threaded scheduler: {n:,} points in chunks of {chunk:,}, best of "
          f"{args.repeats}; {threads_title()}")

    def run(interp, dask_threads, curvanta_limit=1):
        def call():
            with curvanta_threads(curvanta_limit):
                example.evaluate_threaded(interp, n, chunk, dask_threads, keep_chunks=True)

        return call

    with curvanta_threads(1):
        joined = example.evaluate_threaded(spline, n, chunk, ALL_THREADS)
    if not np.array_equal(joined.view(np.uint64), example.evaluate_here(spline, n).view(np.uint64)):
        print("the chunks differ from a single call")
        return 1
    del joined

    one, every, peer_one, peer_every, nested, inner = best_times([
        run(spline, 1), run(spline, ALL_THREADS), run(linear, 1), run(linear, ALL_THREADS),
        run(spline, ALL_THREADS, ALL_THREADS), run(spline, 1, ALL_THREADS)], args.repeats)
    # The goal holds for the workload measured by default alone.
    full = (n, chunk) == (parser.get_default("points"), parser.get_default("chunk"))
    record("dask", f"Dask threaded scheduler, cubic spline, {n:,} points in chunks of {chunk:,}", one,
           "numpy.interp under Dask", peer_one, ours_all=every, peer_all=peer_every,
           goal="dask-threaded" if full else None)

    def line(name, seconds, base=None):
        speed_up = f"   {base / seconds:5.2f}x the 1-thread throughput" if base else ""
        print(f"    {name:<58} {seconds * 1e3:9.2f} ms  {n / seconds / 1e6:8.1f} M points/s{speed_up}")

    print("\n    curvanta limited to 1 thread a call (the row; goal: at least 1.6x on all threads)")
    line("curvanta, 1 Dask thread", one)
    line(f"curvanta, {ALL_THREADS} Dask threads", every, one)
    line("numpy.interp, 1 Dask thread", peer_one)
    line(f"numpy.interp, {ALL_THREADS} Dask threads", peer_every, peer_one)
    print(f"    numpy.interp time / curvanta time: {peer_one / one:.2f}x on 1 Dask thread, "
          f"{peer_every / every:.2f}x on {ALL_THREADS}")
    print(f"\n    curvanta on its default of {ALL_THREADS} threads a call")
    line(f"curvanta, {ALL_THREADS} Dask threads (no oversubscription expected)", nested, one)
    line("curvanta, 1 Dask thread, its own pool splitting each chunk", inner, one)
    return 0


if __name__ == "__main__":
    sys.exit(main())
