"""Evaluate one fitted interpolator over a chunked array on a Dask cluster.

The interpolator is fitted once, here; Dask pickles it to every worker
process, where each chunk goes through the same C++ batch evaluation as in a
single process, so the results are the same bit for bit.

    python3 examples/dask_scale_out.py                       # local cluster, 2 worker processes
    python3 examples/dask_scale_out.py --points 1000000 --workers 4
    python3 examples/dask_scale_out.py --scheduler tcp://10.0.0.5:8786   # an existing cluster
    python3 examples/dask_scale_out.py --threads 2           # Dask's threaded scheduler, one process

By default it starts a cluster of worker processes on this machine that listens
on the loopback interface only. With --scheduler it connects to a running
cluster instead (see the README): nothing else in the code changes. With
--threads it runs the chunks on Dask's threaded scheduler in this process:
curvanta releases the GIL while it evaluates, so the chunks run in parallel.
"""
import argparse
import time

import numpy as np

import curvanta

START, STOP = -1.0, 1.0


def runge(t):
    return 1.0 / (1.0 + 25.0 * t * t)


def fitted_spline(knots=2001):
    """A cubic spline through Runge's function on [-1, 1]."""
    x = np.linspace(START, STOP, knots)
    spline = curvanta.CubicSplineInterpolator()
    spline.fit(x, runge(x))
    return spline


def query_points(n, arange):
    """n points spread over [-1.1, 1.1], built element by element from an
    index so that NumPy and Dask give the same bits."""
    step = 2.2 / n
    return arange(n) * step + (START - 0.1)


def evaluate_on_cluster(client, interp, n, chunk):
    """Evaluates interp at query_points(n) in chunks on the client's cluster."""
    import dask.array as da

    x = query_points(n, lambda m: da.arange(m, chunks=chunk, dtype=np.float64))
    y = x.map_blocks(interp, dtype=np.float64, meta=np.empty((0,), dtype=np.float64))
    return client.compute(y).result()


def evaluate_threaded(interp, n, chunk, threads, keep_chunks=False):
    """Evaluates interp at query_points(n) in chunks on Dask's threaded
    scheduler with this many worker threads. keep_chunks: the chunks are
    left in memory as a Dask array (persist) instead of joined into one."""
    import dask.array as da

    x = query_points(n, lambda m: da.arange(m, chunks=chunk, dtype=np.float64))
    y = x.map_blocks(interp, dtype=np.float64, meta=np.empty((0,), dtype=np.float64))
    if keep_chunks:
        return y.persist(scheduler="threads", num_workers=threads)
    return y.compute(scheduler="threads", num_workers=threads)


def evaluate_here(interp, n):
    return interp(query_points(n, lambda m: np.arange(m, dtype=np.float64)))


def local_cluster(workers):
    from dask.distributed import LocalCluster

    # Worker processes on this machine, reachable on the loopback interface only.
    return LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                        dashboard_address=None)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--points", type=int, default=100_000_000)
    parser.add_argument("--chunk", type=int, default=10_000_000)
    parser.add_argument("--workers", type=int, default=2)
    parser.add_argument("--scheduler", help="address of a running Dask scheduler, e.g. tcp://host:8786")
    parser.add_argument("--threads", type=int, help="Dask's threaded scheduler with this many threads")
    args = parser.parse_args()

    spline = fitted_spline()
    t0 = time.perf_counter()
    if args.threads:
        chunked = evaluate_threaded(spline, args.points, args.chunk, args.threads)
        t1 = time.perf_counter()
        where = f"{args.threads} Dask threads {t1 - t0:.2f} s"
    else:
        from dask.distributed import Client

        cluster = None if args.scheduler else local_cluster(args.workers)
        with Client(args.scheduler or cluster) as client:
            print(f"cluster: {len(client.scheduler_info()['workers'])} workers")
            t0 = time.perf_counter()
            chunked = evaluate_on_cluster(client, spline, args.points, args.chunk)
            t1 = time.perf_counter()
        if cluster is not None:
            cluster.close()
        where = f"cluster {t1 - t0:.2f} s (with transfer back)"
    t2 = time.perf_counter()
    here = evaluate_here(spline, args.points)
    t3 = time.perf_counter()
    same = np.array_equal(chunked.view(np.uint64), here.view(np.uint64))
    print(f"{args.points:,} points in chunks of {args.chunk:,}: {where}, one process {t3 - t2:.2f} s")
    print("results equal bit for bit:", same)
    raise SystemExit(0 if same else 1)


if __name__ == "__main__":
    main()
