"""Large batches on the process-wide pool, the thread setting, and the
interpreter lock given away while the cores work."""
import multiprocessing
import os
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import curvanta
from instances import CLASS_NAMES, FACTORIES, X, Y

N = 100_003  # above the parallel threshold, and no multiple of any chunk or block


@pytest.fixture
def threads():
    """Restores the thread setting after the test."""
    before = curvanta.get_num_threads()
    yield curvanta.set_num_threads
    curvanta.set_num_threads(before)


def uniform_instances():
    """Instances whose fits take the uniform-knot paths (index arithmetic, RBF's recurrence)."""
    x = [0.25 * k for k in range(19)]
    y = [np.sin(v) for v in x]
    out = {}
    for name, cls, args in [
        ("linear uniform", curvanta.LinearInterpolator, ()),
        ("quadratic uniform", curvanta.QuadraticInterpolator, ()),
        ("cubic_spline uniform", curvanta.CubicSplineInterpolator, ()),
        ("rbf gaussian uniform", curvanta.RBFInterpolator, ("gaussian", 1.5)),
    ]:
        interp = cls(*args)
        interp.fit(x, y)
        out[name] = interp
    clenshaw = curvanta.ChebyshevInterpolator(24, 0.0, 4.5, True)
    clenshaw.fit_function(np.cos)
    out["chebyshev clenshaw"] = clenshaw
    unit = curvanta.ChebyshevInterpolator(24, -1.0, 1.0, True)
    unit.fit_function(np.cos)
    out["chebyshev clenshaw unit"] = unit
    return out


def all_instances():
    out = {name: make() for name, make in FACTORIES.items()}
    out.update(uniform_instances())
    return out


def batches(lo, hi):
    rng = np.random.default_rng(7)
    random = rng.uniform(lo, hi, N)
    nearly = np.sort(random)
    nearly[N // 2] = nearly[N // 2 - 1] - 0.125  # sorted but for one point: the sweep must give way
    return {"random": random, "sorted": np.sort(random), "nearly sorted": nearly}


def test_thread_setting_and_its_errors(threads):
    assert curvanta.get_num_threads() >= 1
    threads(3)
    assert curvanta.get_num_threads() == 3
    for bad, kind, message in [
        (0, ValueError, "n must be at least 1, got 0"),
        (-2, ValueError, "n must be at least 1, got -2"),
        (-(2**70), ValueError, f"n must be at least 1, got {-(2**70)}"),
        (2.0, TypeError, "n must be an int, not float"),
        (True, TypeError, "n must be an int, not bool"),
        ("2", TypeError, "n must be an int, not str"),
    ]:
        with pytest.raises(kind) as info:
            curvanta.set_num_threads(bad)
        assert str(info.value) == message
    assert curvanta.get_num_threads() == 3  # a refused value keeps the setting
    assert "set_num_threads" not in curvanta.__all__ and curvanta.__all__ == CLASS_NAMES


@pytest.mark.parametrize("name", list(all_instances()))
def test_same_bits_for_every_thread_count(name, threads):
    interp = all_instances()[name]
    lo, hi = (-1.0, 1.0) if name.endswith("unit") else (0.0, 4.5)
    for kind, xs in batches(lo, hi).items():
        threads(1)
        expected = interp(xs).tobytes()
        for n in (2, 3, 8):
            threads(n)
            assert interp(xs).tobytes() == expected, (kind, n)
        assert np.array(interp(xs.tolist())).tobytes() == expected, kind  # the list path too


def test_the_error_of_the_first_failing_point(threads):
    # Points outside a Chebyshev interval fail; the message names the first,
    # as on one thread, whichever chunk finishes first.
    interp = curvanta.ChebyshevInterpolator(8, 0.0, 1.0)
    interp.fit_function(np.sin)
    xs = np.linspace(0.0, 1.0, N)
    xs[70_000] = 5.0
    xs[90_000] = 7.0
    messages = set()
    for n in (1, 2, 8):
        threads(n)
        with pytest.raises(ValueError) as info:
            interp(xs)
        messages.add(str(info.value))
    assert len(messages) == 1 and "5" in messages.pop()


class Counter(threading.Thread):
    """Counts while it can get the interpreter lock, giving it back every step."""

    def __init__(self, body=None):
        super().__init__(daemon=True)
        self.count = 0
        self.stop = False
        self.body = body

    def run(self):
        while not self.stop:
            if self.body is not None:
                self.body()
            self.count += 1
            time.sleep(0)  # releases the lock, so the main thread never waits long for it


@pytest.fixture
def long_switch_interval():
    # The main thread then keeps the lock until it gives it away itself: the
    # other thread can only move while a call has released it.
    old = sys.getswitchinterval()
    sys.setswitchinterval(100.0)
    yield
    sys.setswitchinterval(old)


def big_spline():
    spline = curvanta.CubicSplineInterpolator()
    x = np.cumsum(np.random.default_rng(3).uniform(0.5, 1.5, 10_000))
    spline.fit(x, np.sin(x))
    return spline, np.random.default_rng(4).uniform(x[0], x[-1], 2_000_000)


def test_another_thread_progresses_during_an_evaluation(long_switch_interval):
    spline, xs = big_spline()
    counter = Counter()
    counter.start()
    try:
        time.sleep(0.01)  # let it start counting
        before = counter.count
        spline(xs)
        during = counter.count - before
    finally:
        counter.stop = True
        counter.join()
    assert during > 0


def test_a_fit_from_another_thread_during_an_evaluation_is_refused(long_switch_interval):
    spline, xs = big_spline()
    x, y = list(X), list(Y)
    refused = set()

    def try_fit():
        try:
            spline.fit(x, y)
        except RuntimeError as e:
            refused.add(str(e))

    fitter = Counter(try_fit)
    spline.fit(x, y)
    xs = np.linspace(0.0, 4.5, 2_000_000)
    expected = spline(xs)
    fitter.start()
    try:
        time.sleep(0.01)
        # On a loaded machine the fitter may not be scheduled during one
        # evaluation: evaluate until it has met one.
        for _ in range(200):
            got = spline(xs)
            assert got.tobytes() == expected.tobytes()  # the refused fits changed nothing
            if refused:
                break
    finally:
        fitter.stop = True
        fitter.join()
    assert refused == {"Already borrowed"}


def evaluate_in_child(queue):
    spline, xs = big_spline()
    queue.put(spline(xs).tobytes())


def test_parallel_evaluation_after_fork(threads):
    threads(2)
    spline, xs = big_spline()
    expected = spline(xs).tobytes()  # the pool's workers now exist in this process
    context = multiprocessing.get_context("fork")
    queue = context.Queue()
    child = context.Process(target=evaluate_in_child, args=(queue,))
    child.start()
    try:
        got = queue.get(timeout=120)
    finally:
        child.join(timeout=120)
        if child.is_alive():
            child.kill()
    assert child.exitcode == 0
    assert got == expected


def test_environment_variable_at_import():
    code = "import curvanta; print(curvanta.get_num_threads())"
    cpus = str(len(os.sched_getaffinity(0)))
    for value, expected, warns in [
        (None, cpus, False),
        ("", cpus, False),
        ("3", "3", False),
        (" 5 ", "5", False),
        ("0", cpus, True),
        ("-1", cpus, True),
        ("2x", cpus, True),
    ]:
        env = {k: v for k, v in os.environ.items() if k != "CURVANTA_NUM_THREADS"}
        if value is not None:
            env["CURVANTA_NUM_THREADS"] = value
        run = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, check=True)
        assert run.stdout.strip() == expected, value
        assert ("CURVANTA_NUM_THREADS" in run.stderr) == warns, value


@pytest.mark.parametrize(
    "name",
    ["linear", "quadratic", "cubic_spline"],
)
def test_sorted_chunks_of_an_unsorted_batch_through_the_knots(name, threads):
    # The whole batch is unsorted (it takes the search); its chunks are sorted
    # (they take the sweep) and hold every knot exactly.
    knots = [k * 0.25 + 0.01 * (k % 3) for k in range(24)]
    interp = {"linear": curvanta.LinearInterpolator, "quadratic": curvanta.QuadraticInterpolator,
              "cubic_spline": curvanta.CubicSplineInterpolator}[name]()
    interp.fit(knots, [(k % 5) * 0.5 + k * k / 192 for k in range(24)])
    xs = np.sort(np.concatenate([np.linspace(-0.5, 6.5, N), np.repeat(knots, 2000)]))
    xs[-1] = 0.0
    threads(1)
    expected = interp(xs).tobytes()
    threads(8)
    assert interp(xs).tobytes() == expected
