"""LinearInterpolator against its peers, all measured in one run.

  (a) the scalar call interp(0.5) on a fitted 10-knot interpolator against
      math.floor(0.5), a trivial C builtin on a float (target: at most 2x);
  (b) a call with a 1,000,000-element float64 array on one thread against
      LinearCore's eval_many alone on the same data, timed by the Google
      Benchmark program core_bench in this same run (target: at most 1.25x);
  (c) the same calls against numpy.interp on the same knots and queries:
      1,000 and 1,000,000 knots, uniform and not, queries sorted and random,
      curvanta on one thread and on all threads side by side (target on one
      thread: faster on all eight, at least 10x on uniform knots with random
      queries).

Build with benchmarks enabled and run through benchmarks/run.py (its header
has the command), or alone:

    env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE PYTHONPATH=build-bench \\
        /usr/bin/python3 benchmarks/bench_linear.py

core_bench is looked for next to the imported curvanta module, or taken from
--core-bench / $CURVANTA_CORE_BENCH. Without it, (b) is left out.

Times are wall-clock time by default (time.perf_counter here, Google
Benchmark's real_time there), best of several repeats: the process CPU time of
a call on several threads is the sum over its threads, not the time a caller
waits. --cpu takes process CPU time instead (time.process_time, cpu_time),
which a shared machine inflates less; the all-threads column then shows the
CPU time of all threads. Every time is per call.

The knots and queries are built by the same splitmix64 generator as in
core_bench.cpp, with exact operations only, so both sides see bit-identical
data; keep the two in step.
"""

from results import ALL_THREADS, curvanta_threads, record, threads_title
import argparse
import json
import math
import os
import subprocess
import sys
import time
import timeit

import numpy as np

import curvanta

QUERY_COUNT = 1_000_000
KNOT_SEED, VALUE_SEED, QUERY_SEED = 1, 2, 3

# (knots, uniform, sorted queries), in the order of the printed table.
WORKLOADS = [
    (knots, uniform, sorted_)
    for knots in (1_000, 1_000_000)
    for uniform in (True, False)
    for sorted_ in (True, False)
]

_GOLDEN = np.uint64(0x9E3779B97F4A7C15)
_MIX1 = np.uint64(0xBF58476D1CE4E5B9)
_MIX2 = np.uint64(0x94D049BB133111EB)


def _splitmix(seed, count):
    with np.errstate(over="ignore"):
        i = np.arange(count, dtype=np.uint64)
        z = (np.uint64(seed) << np.uint64(32)) + (i + np.uint64(1)) * _GOLDEN
        z = (z ^ (z >> np.uint64(30))) * _MIX1
        z = (z ^ (z >> np.uint64(27))) * _MIX2
        return z ^ (z >> np.uint64(31))


def _unit(seed, count):
    """Uniform in [0, 1): the top 53 bits of each draw, scaled exactly."""
    return (_splitmix(seed, count) >> np.uint64(11)).astype(np.float64) * 2.0**-53


def make_knots(n, uniform):
    i = np.arange(n, dtype=np.float64)
    if uniform:
        return i * (1.0 / float(n - 1))
    return (i + 0.8 * _unit(KNOT_SEED, n)) / float(n - 1)


def make_values(n):
    return _unit(VALUE_SEED, n)


def make_queries(sorted_):
    q = _unit(QUERY_SEED, QUERY_COUNT)
    return np.sort(q) if sorted_ else q


def _mix(z):
    with np.errstate(over="ignore"):
        z = (z ^ (z >> np.uint64(30))) * _MIX1
        z = (z ^ (z >> np.uint64(27))) * _MIX2
        return z ^ (z >> np.uint64(31))


def _fingerprint(values, salt):
    with np.errstate(over="ignore"):
        i = np.arange(len(values), dtype=np.uint64)
        z = values.view(np.uint64) + (np.uint64(salt << 32) + i) * _GOLDEN
        return int(np.bitwise_xor.reduce(_mix(z)))


def data_fingerprint(x, y, q):
    """The counter "data" of core_bench: 32 bits of the knots, values and queries."""
    h = _fingerprint(x, 1) ^ _fingerprint(y, 2) ^ _fingerprint(q, 3)
    return float((h ^ (h >> 32)) & 0xFFFFFFFF)


def workload_label(knots, uniform, sorted_):
    return f"{knots:>9,} {'uniform' if uniform else 'jittered':<8} {'sorted' if sorted_ else 'random':<6}"


def core_bench_name(knots, uniform, sorted_):
    return f"BM_EvalMany/knots:{knots}/uniform:{int(uniform)}/sorted:{int(sorted_)}"


# ------------------------------------------------------------------ timing --


def best_time(fn, clock, repeats, number):
    """Best over `repeats` of the mean time of `number` calls of fn()."""
    best = math.inf
    for _ in range(repeats):
        start = clock()
        for _ in range(number):
            fn()
        best = min(best, (clock() - start) / number)
    return best


def scalar_times(clock, repeats):
    """Per call: interp(x), math.floor(x) and the bare timeit loop, interleaved."""
    interp = curvanta.LinearInterpolator()
    x = [float(i) / 9.0 for i in range(10)]
    interp.fit(x, [v * v for v in x])
    number = 100_000
    timers = {
        "loop": timeit.Timer("pass", "x = 0.5", timer=clock),
        "floor": timeit.Timer("f(x)", "x = 0.5", timer=clock, globals={"f": math.floor}),
        "curvanta": timeit.Timer("f(x)", "x = 0.5", timer=clock, globals={"f": interp}),
    }
    best = dict.fromkeys(timers, math.inf)
    for _ in range(3 * repeats):
        for name, timer in timers.items():
            best[name] = min(best[name], timer.timeit(number) / number)
    return best


def calls_for(fn, clock, span=0.02):
    start = clock()
    fn()
    return max(1, int(span / max(clock() - start, 1e-6)))


def find_core_bench(explicit):
    if explicit:
        return explicit
    env = os.environ.get("CURVANTA_CORE_BENCH")
    if env:
        return env
    candidate = os.path.join(os.path.dirname(os.path.abspath(curvanta.__file__)), "core_bench")
    return candidate if os.access(candidate, os.X_OK) else None


def core_time(binary, name, wall):
    """(seconds per eval_many call, the data counter) from one short run of core_bench."""
    command = [
        binary,
        f"--benchmark_filter=^{name}$",
        "--benchmark_format=json",
        "--benchmark_repetitions=3",
        "--benchmark_min_time=0.1",
    ]
    run = subprocess.run(command, capture_output=True, text=True, check=True)
    report = json.loads(run.stdout)
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    field = "real_time" if wall else "cpu_time"
    best, data = math.inf, None
    for entry in report["benchmarks"]:
        if entry.get("run_type") != "iteration" or entry.get("error_occurred"):
            continue
        best = min(best, entry[field] * scale[entry["time_unit"]])
        data = entry.get("data")
    if data is None:
        raise RuntimeError(f"core_bench ran no {name}")
    return best, data


# -------------------------------------------------------------------- main --


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cpu", action="store_true", help="process CPU time instead of wall-clock time")
    parser.add_argument("--repeats", type=int, default=5, help="samples per round (the best is kept)")
    parser.add_argument("--rounds", type=int, default=3, help="interleaved rounds per array workload")
    parser.add_argument("--core-bench", help="path of the core_bench program")
    args = parser.parse_args(argv)
    clock = time.process_time if args.cpu else time.perf_counter
    clock_name = "CPU" if args.cpu else "wall-clock"

    print(f"== LinearInterpolator vs math.floor, LinearCore::eval_many and numpy.interp ({clock_name} time, "
          f"best of {args.rounds} rounds of {args.repeats} samples) ==")
    print(threads_title())
    failures = []

    # (a) scalar call
    with curvanta_threads(1):
        s = scalar_times(clock, args.repeats)
    raw = s["curvanta"] / s["floor"]
    net = (s["curvanta"] - s["loop"]) / (s["floor"] - s["loop"])
    print("\n(a) scalar call on a fitted 10-knot interpolator (target: at most 2x math.floor(0.5))")
    print(f"    interp(0.5)       {s['curvanta'] * 1e9:8.1f} ns")
    print(f"    math.floor(0.5)   {s['floor'] * 1e9:8.1f} ns")
    print(f"    empty loop        {s['loop'] * 1e9:8.1f} ns")
    # The target is judged as timeit states a call's cost, per loop. With the
    # bare loop taken off both, the ratio is larger: CPython 3.11 runs calls
    # of builtin functions through specialised instructions, calls of any
    # other callable object through the generic vectorcall path.
    print(f"    ratio {raw:.2f}x per timeit loop ({net:.2f}x with the bare loop taken off both)", flush=True)
    if raw > 2.0:
        failures.append(f"(a) scalar call {raw:.2f}x math.floor")

    # (b), (c) arrays
    binary = find_core_bench(args.core_bench)
    if binary is None:
        print("\n(b) left out: core_bench not found (build with -Dbenchmarks=true, or pass --core-bench)")
    else:
        print("\n(b) 1,000,000-element float64 array: interp(q) on 1 thread / eval_many alone (target: at most 1.25x)")
    print("(c) numpy.interp(q, x, y) / interp(q), curvanta on 1 and on all threads "
          "(target on 1 thread: above 1x everywhere, at least 10x uniform+random)")
    print(f"\n    {'knots':>9} {'spacing':<8} {'query':<6} {'1 thread':>10} {f'{ALL_THREADS} threads':>10}"
          f" {'eval_many':>10} {'(b)':>6} {'numpy':>10} {'(c) 1':>7} {f'(c) {ALL_THREADS}':>7}")
    for knots, uniform, sorted_ in WORKLOADS:
        label = workload_label(knots, uniform, sorted_)
        x = make_knots(knots, uniform)
        y = make_values(knots)
        q = make_queries(sorted_)
        interp = curvanta.LinearInterpolator()
        interp.fit(x, y)
        # Same curve: a wrong lookup would show far above rounding.
        if not np.allclose(interp(q), np.interp(q, x, y), rtol=0.0, atol=1e-12):
            failures.append(f"{label}: results differ from numpy.interp")
        # Enough calls per sample to span some 20 ms.
        with curvanta_threads(1):
            number_ours = calls_for(lambda: interp(q), clock)
        number_numpy = calls_for(lambda: np.interp(q, x, y), clock)
        t_numpy = t_core = math.inf
        t_ours = {1: math.inf, ALL_THREADS: math.inf}
        # Rounds interleave the four, so that a burst of load on the
        # machine hits all of them alike.
        for _ in range(args.rounds):
            if binary is not None:
                t, data = core_time(binary, core_bench_name(knots, uniform, sorted_), not args.cpu)
                if data != data_fingerprint(x, y, q):
                    raise RuntimeError(f"{label}: core_bench built other data than this script")
                t_core = min(t_core, t)
            # Samples of one side back to back: its data stay as warm in the
            # caches as they do between the iterations of core_bench.
            for threads in t_ours:
                with curvanta_threads(threads):
                    t_ours[threads] = min(t_ours[threads], best_time(lambda: interp(q), clock, args.repeats,
                                                                     number_ours))
            t_numpy = min(t_numpy, best_time(lambda: np.interp(q, x, y), clock, args.repeats, number_numpy))
        t_one, t_all = t_ours[1], t_ours[ALL_THREADS]
        ratio_b = t_one / t_core if binary is not None else None
        ratio_c = t_numpy / t_one
        goal = "-".join(("linear", "1e3" if knots == 1_000 else "1e6", "uniform" if uniform else "jittered",
                         "sorted" if sorted_ else "random"))
        record("linear", f"LinearInterpolator {label.strip()}", t_one, "numpy.interp", t_numpy, ours_all=t_all,
               goal=goal)
        core_text = f"{t_core * 1e3:8.3f}ms" if ratio_b else f"{'-':>10}"
        b_text = f"{ratio_b:5.2f}x" if ratio_b else f"{'-':>6}"
        print(f"    {label} {t_one * 1e3:8.3f}ms {t_all * 1e3:8.3f}ms {core_text} {b_text} {t_numpy * 1e3:8.3f}ms "
              f"{ratio_c:6.1f}x {t_numpy / t_all:6.1f}x", flush=True)
        if ratio_b is not None and ratio_b > 1.25:
            failures.append(f"(b) {label}: {ratio_b:.2f}x eval_many")
        if ratio_c <= 1.0 or (uniform and not sorted_ and ratio_c < 10.0):
            failures.append(f"(c) {label}: numpy.interp only {ratio_c:.1f}x slower")

    print()
    if failures:
        print("targets missed:")
        for f in failures:
            print(f"    {f}")
    else:
        print("all targets hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
