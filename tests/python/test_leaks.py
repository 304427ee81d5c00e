"""A million mixed calls across every class, and the process must not grow:
no Python object kept alive by a lost reference (tracemalloc, reference
counts) and no C++ memory lost (the resident set size).

This takes a while, so it runs only when CURVANTA_LEAK_TEST is set (the test
command runs it as a step of its own); it prints its figures."""
import gc
import os
import sys
import tracemalloc

import numpy as np
import pytest

import curvanta
from instances import EXTRAS, FACTORIES, PROBES, X, Y, refit

pytestmark = pytest.mark.skipif(not os.environ.get("CURVANTA_LEAK_TEST"),
                                reason="set CURVANTA_LEAK_TEST=1 to run the million-call leak test")

TOTAL_CALLS = 1_000_000
WARM_UP_CALLS = 100_000


def rss_kib():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS")


class Refitter:
    """A float that tries to refit its instance while a call holds the borrow."""

    def __init__(self, interp):
        self.interp = interp

    def __float__(self):
        try:
            refit(self.interp, X, Y)
        except RuntimeError:
            pass
        return 0.5


def one_round(name, interp, unfitted, array, as_list, as_tuple, k):
    """About 20 calls of every kind on one instance; returns how many."""
    calls = 0
    interp(0.75)
    interp(1)
    interp(as_list)
    interp(array)
    interp(as_tuple)
    repr(interp)
    calls += 6
    for bad in ("x", None, [0.5, "y"]):
        try:
            interp(bad)
        except ValueError:
            pass
        calls += 1
    try:
        refit(interp, X, Y[:-1])  # length mismatch (Chebyshev: wrong count)
    except ValueError:
        pass
    try:
        interp.fit()
    except TypeError:
        pass
    try:
        type(interp).fit(object(), X, Y)
    except TypeError:
        pass
    try:
        unfitted(0.5)
    except ValueError:
        pass
    try:
        unfitted(array)
    except ValueError:
        pass
    interp(Refitter(interp))
    calls += 6
    # Calculus, its errors included (a core still without calculus fails
    # every call as the errors do).
    for call in (lambda: interp.derivative(0.75), lambda: interp.derivative(array, 2),
                 lambda: interp.derivative(as_list, 0), lambda: interp.integrate(0.3, 2.2),
                 lambda: interp.integrate(0.3, float("inf")), lambda: interp.derivative(0.75, -1),
                 lambda: unfitted.derivative(array), lambda: unfitted.integrate(0.0, 1.0)):
        try:
            call()
        except ValueError:
            pass
    try:
        interp.derivative(0.75, 1.5)
    except TypeError:
        pass
    calls += 9
    extra = EXTRAS.get(name)
    if extra is not None:
        extra(interp)
        calls += 1
    if k % 8 == 0:
        refit(interp, X, Y)
        calls += 1
    return calls


def run_calls(instances, count):
    made = 0
    k = 0
    while made < count:
        for name, interp, unfitted, array, as_list, as_tuple in instances:
            made += one_round(name, interp, unfitted, array, as_list, as_tuple, k)
        k += 1
    return made


def test_a_million_mixed_calls_leave_memory_flat():
    unfitted_args = {"chebyshev": (6, 0.0, 4.5), "least_squares": (3,), "rbf": ("linear", 0.8)}
    instances = []
    for name, make in FACTORIES.items():
        interp = make()
        cls = type(interp)
        array = np.array(PROBES)
        instances.append((name, interp, cls(*unfitted_args.get(name, ())), array, list(PROBES), tuple(PROBES)))
    watched = [obj for entry in instances for obj in entry[1:]] + [type(e[1]) for e in instances]

    made = run_calls(instances, WARM_UP_CALLS)  # caches, free lists and the NumPy import settle first
    gc.collect()
    tracemalloc.start()
    refs_before = [sys.getrefcount(obj) for obj in watched]
    traced_before, _ = tracemalloc.get_traced_memory()
    rss_before = rss_kib()

    made += run_calls(instances, TOTAL_CALLS - made)

    gc.collect()
    traced_after, _ = tracemalloc.get_traced_memory()
    rss_after = rss_kib()
    refs_after = [sys.getrefcount(obj) for obj in watched]
    tracemalloc.stop()
    print(f"\nleak test: {made} calls over {len(instances)} classes; "
          f"traced Python memory {traced_before} -> {traced_after} bytes; "
          f"RSS {rss_before} -> {rss_after} KiB")
    assert made >= TOTAL_CALLS
    assert refs_after == refs_before
    assert traced_after - traced_before < 64 * 1024
    assert rss_after - rss_before < 2 * 1024
