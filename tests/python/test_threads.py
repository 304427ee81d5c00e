"""The module from eight threads at once, on shared and on separate
instances. The interpreter lock serialises the calls; the results must equal
those of a single-threaded run, bit for bit, and the borrow counters must
come back to rest."""
import sys
import threading

import numpy as np
import pytest

import curvanta
from instances import FACTORIES, PROBES, X, Y, refit

THREADS = 8
ROUNDS = 100


def workload(interp, t):
    """Reads of every kind, and a failing call whose message names thread t."""
    xs = [p * (1.0 - 0.01 * t) for p in PROBES]  # inside every range
    out = [interp(xs[0]), interp(xs), interp(np.array(xs)).tolist(), interp(tuple(xs))]
    try:
        interp("not a number %d" % t)
    except ValueError as e:
        out.append(str(e))
    return [repr(v) for v in out]


def own_instance_workload(name, t):
    """A fresh instance per thread, fitted with the thread's own data."""
    interp = FACTORIES[name]()
    y = [v + t for v in Y]
    refit(interp, X, y)
    out = workload(interp, t)
    try:
        refit(interp, X[:2], y)  # a length mismatch: refused, state kept
    except ValueError as e:
        out.append(str(e))
    out.append(repr(interp))
    out += workload(interp, t)
    return out


def run_threads(target):
    results = [None] * THREADS
    errors = []
    barrier = threading.Barrier(THREADS)

    def run(t):
        try:
            barrier.wait()
            results[t] = [target(t) for _ in range(ROUNDS)]
        except BaseException as e:  # reported below, not swallowed by the thread
            errors.append(e)

    old = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)  # switch threads as often as the interpreter allows
    try:
        threads = [threading.Thread(target=run, args=(t,)) for t in range(THREADS)]
        for th in threads:
            th.start()
        for th in threads:
            th.join()
    finally:
        sys.setswitchinterval(old)
    assert errors == []
    return results


@pytest.mark.parametrize("name", list(FACTORIES))
def test_shared_instance_from_eight_threads(name):
    interp = FACTORIES[name]()
    expected = [workload(interp, t) for t in range(THREADS)]
    results = run_threads(lambda t: workload(interp, t))
    for t in range(THREADS):
        assert results[t] == [expected[t]] * ROUNDS
    refit(interp, X, Y)  # nothing holds a borrow any more


@pytest.mark.parametrize("name", list(FACTORIES))
def test_separate_instances_from_eight_threads(name):
    expected = [own_instance_workload(name, t) for t in range(THREADS)]
    results = run_threads(lambda t: own_instance_workload(name, t))
    for t in range(THREADS):
        assert results[t] == [expected[t]] * ROUNDS


def test_a_writer_in_one_thread_and_readers_in_others():
    # The writer's sequence runs Python code while it holds the exclusive
    # borrow, so readers may meet it: each read either answers with one of
    # the two fits or raises "Already mutably borrowed", nothing else.
    interp = curvanta.LinearInterpolator()
    interp.fit([0.0, 1.0], [0.0, 1.0])
    answers = {interp(0.5)}
    interp.fit([0.0, 1.0], [0.0, 3.0])
    answers.add(interp(0.5))
    seen = set()

    class Slow:
        def __init__(self, items):
            self.items = items

        def __len__(self):
            return len(self.items)

        def __getitem__(self, i):
            return self.items[i]

    def target(t):
        if t == 0:
            for k in range(20):
                interp.fit(Slow([0.0, 1.0]), Slow([0.0, 1.0 + 2.0 * (k % 2)]))
            return None
        for _ in range(50):
            try:
                v = interp(0.5)
                assert v in answers
            except RuntimeError as e:
                seen.add(str(e))
        return None

    run_threads(target)
    assert seen <= {"Already mutably borrowed"}
    interp.fit([0.0, 1.0], [0.0, 1.0])
    assert interp(0.5) == 0.5
