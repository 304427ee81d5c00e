"""Hostile input: objects whose protocols raise, lie or call back, subclasses
of the built-in types, and NumPy arrays of every odd layout. Every case must
end in a clean exception or a correct result, and a failed call must leave
the instance exactly as it was."""
import gc
import os
import subprocess
import sys

import numpy as np
import pytest
from numpy.lib.stride_tricks import as_strided

import curvanta
from instances import FACTORIES, PROBES, X, Y, refit, state
from support import numpy_converts_one_element_arrays

NAMES = list(FACTORIES)


class Boom(Exception):
    pass


class RaisingFloat:
    def __float__(self):
        raise Boom("__float__")


class NonFloat:
    def __float__(self):
        return "not a float"


class RaisingIndex:
    def __index__(self):
        raise Boom("__index__")


class NonIntIndex:
    def __index__(self):
        return 2.5


class Seq:
    """A sequence whose items are `items`, and whose __len__ says `length`
    (or raises when length is an exception)."""

    def __init__(self, items, length=None, fail_at=None):
        self.items, self.length, self.fail_at = list(items), length, fail_at

    def __len__(self):
        if isinstance(self.length, BaseException):
            raise self.length
        return len(self.items) if self.length is None else self.length

    def __getitem__(self, i):
        if i == self.fail_at:
            raise Boom("__getitem__")
        return self.items[i]


class RaisingIter(Seq):
    def __iter__(self):
        raise Boom("__iter__")


class IterFailsMidway(Seq):
    def __iter__(self):
        yield self.items[0]
        raise Boom("midway")


# Sequences for x that must be refused, each with the exception it raises.
BAD_SEQUENCES = [
    (lambda n: [0.0, RaisingFloat()] + [float(i) for i in range(2, n)], Boom),
    (lambda n: [0.0, NonFloat()] + [float(i) for i in range(2, n)], TypeError),
    (lambda n: Seq(range(n), fail_at=2), Boom),
    (lambda n: RaisingIter(range(n)), Boom),
    (lambda n: IterFailsMidway(range(n)), Boom),
    (lambda n: Seq(range(n), length=Boom("__len__"), fail_at=1), Boom),
    (lambda n: [0.0, 1.0, "2"] + [float(i) for i in range(3, n)], TypeError),
    (lambda n: [0.0, 1.0, 2 ** 2000] + [float(i) for i in range(3, n)], OverflowError),
    (lambda n: [0.0, 1.0, None], TypeError),
]


@pytest.mark.parametrize("name", NAMES)
@pytest.mark.parametrize("bad, exc", BAD_SEQUENCES)
def test_a_failing_fit_leaves_the_instance_as_it_was(name, bad, exc):
    interp = FACTORIES[name]()
    before = state(interp)
    with pytest.raises(exc):
        refit(interp, bad(len(X)), bad(len(Y)))
    assert state(interp) == before


@pytest.mark.parametrize("name", NAMES)
def test_lying_lengths_give_the_items_actually_there(name):
    interp = FACTORIES[name]()
    expected = interp(PROBES)
    for claimed in (0, 1, len(PROBES) + 100, 10 ** 6):
        assert interp(Seq(PROBES, length=claimed)) == expected
    assert interp(Seq(PROBES, length=Boom("len"))) == expected  # a failing __len__ is only a hint
    fresh = FACTORIES[name]()
    refit(fresh, Seq(X, length=1), Seq(Y, length=10 ** 5))
    assert state(fresh) == state(interp)


@pytest.mark.parametrize("name", NAMES)
def test_call_with_hostile_objects(name):
    interp = FACTORIES[name]()
    before = state(interp)
    for bad in (RaisingFloat(), NonFloat(), [0.5, RaisingFloat()], Seq([0.5, 1.0], fail_at=1), RaisingIter([1.0]),
                "0.5", None, {0.5}, object()):
        with pytest.raises(Exception) as info:
            interp(bad)
        # A single object or sequence that cannot be read is "no accepted kind".
        assert isinstance(info.value, ValueError), (bad, info.value)
    assert state(interp) == before


@pytest.mark.parametrize("name", NAMES)
def test_a_conversion_that_mutates_the_instance_meets_the_borrow(name):
    interp = FACTORIES[name]()
    before = state(interp)
    seen = []

    class Mutator:
        def __float__(self):
            try:
                refit(interp, [0.0, 1.0, 2.0, 3.0], [9.0, 9.0, 9.0, 9.0])
            except (RuntimeError, ValueError) as e:
                seen.append(type(e))
            return 0.75

    assert interp(Mutator()) == interp(0.75)
    assert interp([Mutator(), 0.3]) == interp([0.75, 0.3])
    assert seen == [RuntimeError, RuntimeError]
    assert state(interp) == before


@pytest.mark.parametrize("name", NAMES)
def test_the_instance_deleted_during_its_own_call_survives_the_call(name):
    holder = [FACTORIES[name]()]
    expected = holder[0]([0.3, 0.75])

    class Deleter:
        def __init__(self, value=0.75):
            self.value = value

        def __float__(self):
            holder.clear()
            gc.collect()
            return self.value

    assert holder[0]([0.3, Deleter()]) == expected
    assert holder == []
    gc.collect()

    holder = [FACTORIES[name]()]
    x = [0.0, 1.0, Deleter(2.0), 3.0, 4.0, 5.0]
    if isinstance(holder[0], curvanta.ChebyshevInterpolator):
        holder[0].fit(x)
    else:
        refit(holder[0], x, Y)
    assert holder == []


def test_chebyshev_fit_function_that_deletes_or_refits_its_instance():
    holder = [curvanta.ChebyshevInterpolator(5, 0.0, 1.0)]
    seen = []

    def f(x):
        try:
            if holder:
                holder[0].fit([0.0] * 5)
        except RuntimeError as e:
            seen.append(str(e))
        holder.clear()
        gc.collect()
        return x

    interp = holder[0]
    interp.fit_function(f)
    assert seen == ["Already borrowed"] and holder == []
    assert abs(interp(0.25) - 0.25) < 1e-12

    def raising(x):
        raise Boom("callback")

    before = state_of_chebyshev(interp)
    with pytest.raises(Boom):
        interp.fit_function(raising)
    for bad in (lambda x: "text", lambda x: None, lambda x: RaisingFloat()):
        with pytest.raises((TypeError, Boom)):
            interp.fit_function(bad)
    assert state_of_chebyshev(interp) == before


def state_of_chebyshev(interp):
    return repr(interp), [v.hex() for v in interp([0.0, 0.3, 1.0])]


# ------------------------------------------------- interrupts pass through --
#
# A conversion that fails with an Exception only means "not this kind of
# input". A KeyboardInterrupt (or any BaseException that is not an Exception)
# raised inside one must reach the caller as it was raised.

def _raise(exc):
    def method(*args):
        raise exc
    return method


def _with(**methods):
    return type("Hostile", (), methods)()


def _iter_then_raise(exc):
    def method(self):
        yield 0.5
        raise exc
    return method


def _items(first, n):
    return [0.5, first] + [2.0 + i for i in range(n - 2)]


def _seq(n, **methods):
    return _with(__len__=lambda self: n, __getitem__=lambda self, i: 0.5, **methods)


# (label, make(exc, n): the hostile object for n values, whether fit takes it as data)
INTERRUPTING = [
    ("__float__", lambda exc, n: _with(__float__=_raise(exc)), False),
    ("__index__", lambda exc, n: _with(__index__=_raise(exc)), False),
    ("item __float__ in a list", lambda exc, n: _items(_with(__float__=_raise(exc)), n), True),
    ("item __index__ in a tuple", lambda exc, n: tuple(_items(_with(__index__=_raise(exc)), n)), True),
    ("__len__", lambda exc, n: _with(__len__=_raise(exc), __getitem__=lambda self, i: [0.5, 1.0][i]), True),
    ("__getitem__", lambda exc, n: _with(__len__=lambda self: n, __getitem__=_raise(exc)), True),
    ("__iter__", lambda exc, n: _seq(n, __iter__=_raise(exc)), True),
    ("iteration midway", lambda exc, n: _seq(n, __iter__=_iter_then_raise(exc)), True),
]


class Interrupt(BaseException):
    """Neither KeyboardInterrupt nor an Exception."""


@pytest.mark.parametrize("name", NAMES)
@pytest.mark.parametrize("label, make, as_data", INTERRUPTING, ids=[row[0] for row in INTERRUPTING])
def test_an_interrupt_inside_a_conversion_propagates_unchanged(name, label, make, as_data):
    interp = FACTORIES[name]()
    before = state(interp)
    for exc in (KeyboardInterrupt("stop"), SystemExit(3), Interrupt()):
        with pytest.raises(type(exc)) as info:
            interp(make(exc, len(PROBES)))
        assert info.value is exc
        with pytest.raises(type(exc)) as info:
            interp(x=make(exc, len(PROBES)))
        assert info.value is exc
        if as_data:
            with pytest.raises(type(exc)) as info:
                refit(interp, make(exc, len(X)), make(exc, len(Y)))
            assert info.value is exc
        assert state(interp) == before  # and the borrow was given back


def test_an_interrupt_while_numpy_is_first_imported_propagates_and_is_not_remembered():
    # Regression: the interrupted import marked NumPy as absent for the life
    # of the process, and the call answered as if nothing had happened.
    script = (
        "import sys\n"
        "import curvanta\n"
        "assert 'numpy' not in sys.modules\n"
        "class Stop:\n"
        "    def find_spec(self, name, path=None, target=None):\n"
        "        if name == 'numpy':\n"
        "            sys.meta_path.remove(self)\n"
        "            raise KeyboardInterrupt\n"
        "sys.meta_path.insert(0, Stop())\n"
        "interp = curvanta.LinearInterpolator()\n"
        "interp.fit([0.0, 1.0], [0.0, 2.0])\n"
        "try:\n"
        "    interp([0.5])\n"
        "except KeyboardInterrupt:\n"
        "    pass\n"
        "else:\n"
        "    raise AssertionError('the interrupt was swallowed')\n"
        "assert interp([0.5]) == [1.0]\n"
        "import numpy\n"
        "assert type(interp(numpy.array([0.5, 0.25]))) is numpy.ndarray\n"
    )
    subprocess.run([sys.executable, "-c", script], check=True,
                   env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))


# ------------------------------------------------------ integer arguments --

@pytest.mark.parametrize("make", [
    lambda v: curvanta.ChebyshevInterpolator(v, 0.0, 1.0),
    lambda v: curvanta.LeastSquaresInterpolator(v),
])
def test_integer_arguments_through_index(make):
    with pytest.raises(Boom):
        make(RaisingIndex())
    with pytest.raises(TypeError):
        make(NonIntIndex())
    with pytest.raises(TypeError):
        make(2.0)
    with pytest.raises(OverflowError):
        make(-1)
    with pytest.raises(OverflowError):
        make(2 ** 64)

    class MyInt(int):
        def __index__(self):  # int subclasses are read as ints, their __index__ unasked
            raise Boom("not asked")

    class Indexable:
        def __index__(self):
            return 3

    assert repr(make(MyInt(3))) == repr(make(3)) == repr(make(Indexable()))
    assert repr(make(np.int64(3))) == repr(make(3))


# -------------------------------------------------- subclasses of builtins --

@pytest.mark.parametrize("name", NAMES)
def test_subclasses_of_float_int_and_str(name):
    class F(float):
        def __float__(self):  # a float subclass is read by its value or by __float__
            return 0.75

    class I(int):
        pass

    class S(str):
        pass

    interp = FACTORIES[name]()
    assert interp(F(0.3)) in (interp(0.3), interp(0.75))
    assert interp([F(0.3), I(1)]) == [interp(F(0.3)), interp(1.0)]
    assert interp(I(1)) == interp(1.0)
    with pytest.raises(ValueError):
        interp(S("0.5"))
    with pytest.raises(TypeError):
        refit(interp, S("abcdef"), S("abcdef"))
    other = FACTORIES[name]()
    refit(other, [F(v) for v in X], [F(v) for v in Y])
    assert isinstance(interp(0.3), float) and type(interp([0.3])[0]) is float


def test_str_subclass_kernel_names():
    class S(str):
        pass

    assert repr(curvanta.RBFInterpolator(S("linear"))) == repr(curvanta.RBFInterpolator("linear"))
    with pytest.raises(ValueError):
        curvanta.RBFInterpolator(S("no such kernel"))
    with pytest.raises(TypeError):
        curvanta.RBFInterpolator(b"linear")


# ------------------------------------------------------------------ NumPy --

def odd_arrays():
    """(label, array, how it must be answered): 'array' for the NumPy path,
    'list' for the sequence rule, 'TypeError' for a refusal."""
    base = np.array(PROBES, dtype=np.float64)
    unaligned_buffer = np.zeros(len(PROBES) * 8 + 1, dtype=np.uint8)
    unaligned = np.frombuffer(unaligned_buffer.data, dtype=np.float64, count=len(PROBES), offset=1)
    unaligned_buffer[1:] = base.view(np.uint8)
    read_only = base.copy()
    read_only.setflags(write=False)

    class Sub(np.ndarray):
        pass

    class F64(np.float64):
        pass

    return [
        ("plain", base, "array"),
        ("read-only", read_only, "array"),
        ("subclass", base.view(Sub), "array"),
        ("unaligned", unaligned, "array"),
        ("zero stride", as_strided(base[:1], shape=(3,), strides=(0,)), "TypeError"),
        ("step 2", np.repeat(base, 2)[::2], "TypeError"),
        ("reversed", base[::-1], "TypeError"),
        ("big-endian", base.astype(">f8"), "list"),
        ("little-endian", base.astype("<f8"), "array"),
        ("float32", base.astype(np.float32), "list"),
        ("int64", np.arange(3), "list"),
        ("object", base.astype(object), "list"),
        ("2-D rows", base.reshape(1, -1), "ValueError"),
        ("2-D column", base.reshape(-1, 1), "list" if numpy_converts_one_element_arrays() else "ValueError"),
        ("Fortran 1-D", np.asfortranarray(base), "array"),
        ("0-d", np.array(0.3), "float"),
        ("float64 scalar subclass", F64(0.3), "float"),
    ]


@pytest.mark.parametrize("name", NAMES)
@pytest.mark.filterwarnings("ignore:Conversion of an array with ndim > 0:DeprecationWarning")  # NumPy 1.25 to 2.3
def test_arrays_of_every_layout(name):
    interp = FACTORIES[name]()
    before = state(interp)
    for label, array, answer in odd_arrays():
        if answer == "array":
            out = interp(array)
            assert type(out) is np.ndarray and out.dtype == np.float64, label
            assert [v.hex() for v in out] == [v.hex() for v in interp(np.array(array).tolist())], label
        elif answer == "list":
            out = interp(array)
            assert type(out) is list, label
            assert out == interp([float(np.asarray(v).ravel()[0]) for v in array]), label
        elif answer == "float":
            assert interp(array) == interp(float(array)), label
        else:
            with pytest.raises({"TypeError": TypeError, "ValueError": ValueError}[answer]):
                interp(array)
        assert state(interp) == before, label


@pytest.mark.parametrize("name", NAMES)
def test_zero_size_arrays(name):
    interp = FACTORIES[name]()
    for empty in (np.zeros(0), np.zeros(0)[::2], np.zeros((0,), dtype=">f8"), np.zeros((0, 3))):
        out = interp(empty)
        assert len(out) == 0
    # fit from arrays of any numeric dtype reads them element by element
    other = FACTORIES[name]()
    refit(other, np.array(X, dtype=">f8"), np.array(Y)[::1].astype(np.float32).astype(">f8"))


@pytest.mark.parametrize("name", NAMES)
def test_an_array_whose_elements_change_during_fit_is_read_once(name):
    """x is a NumPy array; converting y's first item overwrites it. The fit
    must use x as it was read, before y, and read each item exactly once."""
    interp = FACTORIES[name]()
    xs = np.array(X)
    reads = []

    class Mutating:
        def __float__(self):
            reads.append(1)
            xs[:] = -1.0  # what a second reading of x would see
            return Y[0]

    refit(interp, xs, [Mutating()] + Y[1:])
    assert len(reads) == 1
    fresh = FACTORIES[name]()
    refit(fresh, X, Y)
    assert state(interp) == state(fresh)


# ------------------------------------------------------ resource limits --

ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")


def refuses_80_gb():
    """Whether the kernel refuses an 80 GB allocation outright: so under its
    default overcommit heuristic when memory and swap are smaller. With
    overcommit always on the request would succeed and the test must not run."""
    try:
        with open("/proc/sys/vm/overcommit_memory") as f:
            mode = f.read().strip()
        with open("/proc/meminfo") as f:
            info = {line.split(":")[0]: int(line.split()[1]) for line in f}
    except OSError:
        return False
    return mode in ("0", "2") and info["MemTotal"] + info.get("SwapTotal", 0) < 80 * 10 ** 9 // 1024


def skip_unless_huge_allocations_fail():
    if ASAN:
        pytest.skip("AddressSanitizer ends the process on a failed allocation")
    if not refuses_80_gb():
        pytest.skip("this machine might grant 80 GB")


@pytest.mark.parametrize("name", NAMES)
@pytest.mark.parametrize("claimed", [10 ** 10, 2 ** 61, sys.maxsize])
def test_a_huge_claimed_length_gives_memory_error(name, claimed):
    # Regression: a __len__ above the largest vector (2**61, sys.maxsize)
    # made reserve throw std::length_error, which ended the process.
    if claimed == 10 ** 10:
        skip_unless_huge_allocations_fail()
    interp = FACTORIES[name]()
    before = state(interp)
    with pytest.raises(MemoryError):
        interp(Seq(PROBES, length=claimed))
    with pytest.raises(MemoryError):
        refit(interp, Seq(X, length=claimed), Seq(Y, length=claimed))
    assert state(interp) == before


def test_a_huge_array_output_gives_memory_error():
    # Regression: the failed output allocation was reported as InternalFault.
    skip_unless_huge_allocations_fail()
    interp = FACTORIES["linear"]()
    # 10^10 float64 inputs on a 32-byte buffer: nothing is read before the
    # 80 GB output is asked for, and that request fails.
    huge = as_strided(np.zeros(4), shape=(10 ** 10,), strides=(8,))
    with pytest.raises(MemoryError):
        interp(huge)
    with pytest.raises(MemoryError):
        curvanta.ChebyshevInterpolator(2 ** 62, 0.0, 1.0)


@pytest.mark.parametrize("name", NAMES)
def test_unaligned_float64_array_is_evaluated_from_an_aligned_copy(name):
    # Regression: a contiguous float64 view at an odd byte offset used to be
    # read in place as doubles, a misaligned access (reported under UBSan).
    interp = FACTORIES[name]()
    raw = np.zeros(8 * len(PROBES) + 1, dtype=np.uint8)
    raw[1:] = np.array(PROBES).view(np.uint8)
    unaligned = np.frombuffer(raw.data, dtype=np.float64, offset=1)
    assert not unaligned.flags.aligned and unaligned.flags.c_contiguous
    out = interp(unaligned)
    assert type(out) is np.ndarray
    assert [v.hex() for v in out] == [v.hex() for v in interp(np.array(PROBES))]
