"""Every allocation of every operation failing in turn, through the Python
classes: for each class and each operation, the library's 1st, 2nd, ...
allocation fails (then every one from that one on) until a call meets no
failure. Each failed call must raise MemoryError, leave the instance
answering exactly as before and keep no block of the library's.

The allocation hook (tests/c_api/alloc_hook.h) is a shared object that the
test build makes beside the module; the checks run in a child interpreter
that preloads it (this file run as a script). An installed module has no
hook beside it: the test is skipped."""
import copy
import ctypes
import gc
import itertools
import json
import math
import os
import pickle
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import curvanta
from instances import BY_CLASS, DY, EXTRAS, METHODS, PROBES, TEST_INPUTS, X, Y, fit_arguments

HOOK = Path(curvanta.__file__).with_name("libcurvanta_alloc_hook.so")

X2 = [0.0, 0.6, 1.2, 2.1, 3.3, 4.5]
Y2 = [0.5, 1.5, -1.0, 0.75, 2.0, -0.5]
DY2 = [1.0, 0.0, 0.5, -1.0, 1.5, 0.25]
# A fit of this many values runs with the interpreter lock released.
MANY = 300
XM = [i + (0.25 if i % 3 == 1 else 0.0) for i in range(MANY)]
YM = [math.sin(x / 10.0) for x in XM]
# Above the pool's threshold (32768 points), in no order.
BIG = 4.5 * (np.arange(40009) * 7919 % 40009) / 40009.0


def outcome(call):
    """What a call gives, comparable exactly: its value or its exception."""
    try:
        return ["value", plain(call())]
    except Exception as e:  # noqa: BLE001 - every failure is recorded and compared
        return ["raised", type(e).__name__, str(e)]


def plain(value):
    """A value as data that compares bit for bit."""
    if isinstance(value, float):
        return value.hex()
    if isinstance(value, np.ndarray):
        return value.tobytes().hex()
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    if type(value) in BY_CLASS:
        return answers(value)
    if value is None or isinstance(value, (int, str, bytes)):
        return repr(value)
    return type(value).__name__


def answers(interp):
    """Everything an instance answers: repr, pickled state, values,
    derivatives and an integral, bit for bit (or their exceptions)."""
    return [
        outcome(lambda: repr(interp)),
        outcome(lambda: pickle.dumps(interp).hex()),
        outcome(lambda: interp(PROBES)),
        outcome(lambda: interp.derivative(PROBES)),
        outcome(lambda: interp.derivative(PROBES, 2)),
        outcome(lambda: interp.integrate(0.2, 4.1)),
    ]


def operations(method):
    """(name, call on an instance) for every operation of the class."""
    cls, args = method.cls, TEST_INPUTS[method.family][0]
    other = fitted(method, X2, Y2, DY2)
    other_state = other.__reduce__()[2]
    ops = [
        ("create", lambda i: cls(*args)),
        ("fit", lambda i: i.fit(*fit_arguments(method, X2, Y2, DY2))),
        ("fit of many values", lambda i: i.fit(*fit_arguments(method, XM, YM, YM))),
        ("call with a float", lambda i: i(1.1)),
        ("call with a list", lambda i: i(PROBES)),
        ("call with an array", lambda i: i(np.array(PROBES))),
        ("call on the pool", lambda i: i(BIG)),
        ("derivative", lambda i: i.derivative(PROBES)),
        ("derivative of order 2", lambda i: i.derivative(np.array(PROBES), 2)),
        ("derivative on the pool", lambda i: i.derivative(BIG)),
        ("integrate", lambda i: i.integrate(0.2, 4.1)),
        ("repr", repr),
        ("copy", copy.copy),
        ("deepcopy", copy.deepcopy),
        ("state", lambda i: i.__reduce__()),
        ("from_state", lambda i: pickle.loads(pickle.dumps(other))),
        ("setstate", lambda i: i.__setstate__(other_state)),
    ]
    if hasattr(cls, "update_y"):
        ops.append(("update_y", lambda i: i.update_y(Y2)))
    if hasattr(cls, "add_point"):
        ops.append(("add_point", lambda i: i.add_point(6.0, -1.0)))
    if method.family in EXTRAS:
        ops.append(("the class's own methods", EXTRAS[method.family]))
    return ops


def fitted(method, x, y, dy):
    interp = method.cls(*TEST_INPUTS[method.family][0])
    interp.fit(*fit_arguments(method, x, y, dy))
    return interp


class Hook:
    def __init__(self):
        self.lib = ctypes.CDLL(str(HOOK))
        self.lib.alloc_hook_watch.argtypes = [ctypes.c_void_p]
        self.lib.alloc_hook_arm.argtypes = [ctypes.c_long, ctypes.c_int]
        self.lib.alloc_hook_disarm.restype = ctypes.c_long
        self.lib.alloc_hook_live.restype = ctypes.c_long
        module = ctypes.CDLL(curvanta.__file__)
        assert self.lib.alloc_hook_watch(ctypes.cast(module.curvanta_last_error, ctypes.c_void_p))

    def run(self, k, persistent, call):
        """call() with the k-th allocation failing (and every later one when
        persistent): its value or exception, whether it raised, and the
        number of allocations that failed."""
        self.lib.alloc_hook_arm(k, persistent)
        try:
            value, raised = call(), False
        except Exception as e:  # noqa: BLE001 - judged by the caller
            # Without its traceback, which refers to this frame and so to
            # itself: what the call made is freed when the caller drops it.
            value, raised = e.with_traceback(None), True
        return value, raised, self.lib.alloc_hook_disarm()


def attempt(hook, make, op, k, persistent):
    """op on a new instance with the k-th allocation failing (and every
    later one when persistent): the number of allocations that failed, the
    call's outcome, what the instance answers after it, and the problems of
    a call that failed."""
    interp = make()
    before = answers(interp)
    live = hook.lib.alloc_hook_live()
    got, raised, failures = hook.run(k, persistent, lambda: op(interp))
    result = ["raised", type(got).__name__, str(got)] if raised else ["value", plain(got)]
    problems = []
    if failures and raised:
        if type(got) is not MemoryError:
            problems.append(f"raised {result[1]}: {result[2]}")
        del got  # with whatever the call had made
        more = hook.lib.alloc_hook_live() - live
        if more:
            problems.append(f"{more} blocks more are live")
        if answers(interp) != before:
            problems.append("the instance changed")
    return failures, result, answers(interp), problems


def child(family):
    """Runs every operation of one class with each allocation failing in
    turn; prints a JSON report: the failure points and the problems."""
    hook = Hook()
    curvanta.set_num_threads(2)
    # Nothing made before a call may be freed during it, by a collection of
    # cycles that happens to run then: the balance of live blocks would move.
    gc.disable()
    method = next(m for m in METHODS if m.family == family)
    subjects = {
        "unfitted": lambda: method.cls(*TEST_INPUTS[family][0]),
        "fitted": lambda: fitted(method, X, Y, DY),
    }
    points, absorbed, problems = 0, 0, []
    for (subject, make), (name, op) in itertools.product(subjects.items(), operations(method)):
        if name == "create" and subject != "unfitted":
            continue
        reference = make()
        expected = [outcome(lambda: op(reference)), answers(reference)]
        del reference
        for persistent in (0, 1):
            for k in itertools.count(1):
                failures, result, after, seen = attempt(hook, make, op, k, persistent)
                at = f"{family} {subject}, {name}, allocation {k}{' and every later one' if persistent else ''} failing"
                problems += [f"{at}: {p}" for p in seen]
                if failures == 0:
                    if [result, after] != expected:
                        problems.append(f"{at}: the call without failures gave another result")
                    break
                points += 1
                if result[0] == "value":
                    absorbed += 1
                    if [result, after] != expected:
                        problems.append(f"{at}: succeeded with another result")
    print(json.dumps({"points": points, "absorbed": absorbed, "problems": problems}))


@pytest.mark.parametrize("family", [m.family for m in METHODS])
def test_every_allocation_failing_in_turn(family):
    if not HOOK.exists():
        pytest.skip("the allocation hook is built with the tests, beside the module")
    env = dict(os.environ)
    preload = env.get("LD_PRELOAD", "").split()
    env["LD_PRELOAD"] = " ".join([str(HOOK)] + preload)
    if any("libasan" in p for p in preload):
        # The hook must come first to replace the allocator that the
        # sanitizer's runtime provides; it hands every request on to it.
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
    run = subprocess.run([sys.executable, __file__, family], env=env, capture_output=True, text=True,
                         timeout=600, cwd=Path(__file__).parent)
    assert run.returncode == 0, run.stderr[-4000:]
    report = json.loads(run.stdout.strip().splitlines()[-1])
    assert report["problems"] == []
    assert report["points"] > 0


if __name__ == "__main__":
    child(sys.argv[1])
