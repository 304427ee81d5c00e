"""The out-of-range rules: what "hold", "nan", a constant and "periodic" cost
beside "extend" on the same fit and queries, and numpy.interp with left/right
beside the linear class's rules.

Run after a release build:  PYTHONPATH=build /usr/bin/python3 benchmarks/bench_extrapolate.py
Every figure is a ratio of two timings from the same run, each the best of
several repeats: time under the rule / time under "extend" (goals: at most
1.05 for hold, nan and a constant, 1.3 for periodic), on 10^6 random queries
over 10^6 knots, a tenth of them outside the data.
"""
from results import best_times, curvanta_threads, record

import numpy as np

import curvanta

RULES = ["hold", "nan", 0.5, "periodic"]


def main():
    rng = np.random.default_rng(2026)
    knots = 1_000_000
    x = np.cumsum(rng.uniform(0.5, 1.5, knots))
    y = np.sin(x * 0.01)
    span = x[-1] - x[0]
    queries = rng.uniform(x[0] - 0.05 * span, x[-1] + 0.05 * span, 1_000_000)
    with curvanta_threads(1):
        for cls in (curvanta.LinearInterpolator, curvanta.CubicSplineInterpolator):
            interps = {}
            for rule in ["extend"] + RULES:
                interp = cls(extrapolate=rule)
                interp.fit(x, y)
                interps[str(rule)] = interp
            names = list(interps)
            times = best_times([lambda i=interps[n]: i(queries) for n in names], 15)
            extend = times[0]
            print(f"{cls.__name__}, 10^6 random queries over 10^6 knots, one thread:")
            print(f"  extend {extend * 1e3:8.2f} ms")
            for name, t in zip(names[1:], times[1:]):
                goal = 1.3 if name == "periodic" else 1.05
                print(f"  {name:8} {t * 1e3:8.2f} ms  {t / extend:5.3f} of extend (goal {goal})")
                record("extrapolate", f"{cls.__name__} {name} / extend, 10^6 random", t, "extend", extend,
                       peer_is_curvanta=True)
    linear = curvanta.LinearInterpolator(extrapolate=(0.0, 1.0))
    linear.fit(x, y)
    ours, peer = best_times([lambda: linear(queries), lambda: np.interp(queries, x, y, left=0.0, right=1.0)], 15)
    print(f"LinearInterpolator(extrapolate=(0.0, 1.0)) / numpy.interp(left=0.0, right=1.0): {ours / peer:.3f}")
    record("extrapolate", "linear with constants outside, 10^6 random", ours, "numpy.interp", peer)


if __name__ == "__main__":
    main()
