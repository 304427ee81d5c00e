"""derivative and integrate as the front ends give them, over every class: one
value per point whatever the call form (float, list, array, C), order 0 as
the value, the argument and state errors, and the same bits for every thread
count. The cores' own mathematics is tested beside each core.

A core whose calculus is still to be written answers every call with one
message; the tests of that class skip on exactly that message, so that each
class's tests run as soon as its core has calculus."""
import ctypes
import math

import numpy as np
import pytest

import curvanta
from instances import FACTORIES, METHODS, PROBES, TEST_INPUTS, X, Y, fit_arguments
from support import all_bits, bits
from test_c_interface import D, P, SIZE, array, c_fit, declare, last_error
from test_parallel import Counter, all_instances, batches, big_spline, long_switch_interval, threads  # noqa: F401

FAMILIES = [m.family for m in METHODS]
BY_FAMILY = {m.family: m for m in METHODS}

# Inside every fitted instance's data (Chebyshev's interval is [0, 4.5]), on
# knots and between them, and a NaN.
QUERIES = PROBES + [0.1, 0.5, 1.9, 2.0, 3.3, 4.49, math.nan]
ORDERS = [0, 1, 2, 3, 5]
# A kernel sum is no polynomial: RBF gives orders 0, 1 and 2 (the linear
# kernel any) and refuses the rest.
RBF_ORDERS = [0, 1, 2]


def orders(family):
    return RBF_ORDERS if family == "rbf" else ORDERS


def derivative_c(handle, family, xs, order):
    f = declare(f"curvanta_{family}_derivative_many", ctypes.c_int32, ctypes.c_void_p, P, SIZE, ctypes.c_uint32, P)
    out = array([0.0] * len(xs))
    if f(handle, array(xs), len(xs), order, out) != 0:
        raise ValueError(last_error())
    return list(out)[: len(xs)]


def integrate_c(handle, family, a, b):
    f = declare(f"curvanta_{family}_integrate", ctypes.c_int32, ctypes.c_void_p, D, D, P)
    value = D(-1.0)
    if f(handle, a, b, ctypes.byref(value)) != 0:
        raise ValueError(last_error())
    return value.value


def require_calculus(interp):
    """Skips the test while the class's core has no calculus (the error tests cannot tell otherwise)."""
    interp.derivative(1.0)
    interp.integrate(0.3, 2.2)


@pytest.fixture
def c_handle():
    """A function that makes the C twin of a family's fitted test instance, destroyed after the test."""
    made = []

    def make(family):
        args = TEST_INPUTS[family][1]
        if args is None:  # Chebyshev: its C create takes what the test instance was built with
            args = (SIZE(6), D(0.0), D(4.5), ctypes.c_bool(True))
        handle = declare(f"curvanta_{family}_create", ctypes.c_void_p, *[type(a) for a in args])(*args)
        assert handle, last_error()
        made.append((family, handle))
        c_fit(family, handle, fit_arguments(BY_FAMILY[family], X, Y))
        return handle

    yield make
    for family, handle in made:
        declare(f"curvanta_{family}_destroy", None, ctypes.c_void_p)(handle)


@pytest.mark.parametrize("family", FAMILIES)
def test_every_call_form_gives_the_same_bits(family, c_handle):
    interp = FACTORIES[family]()
    handle = c_handle(family)
    for order in orders(family):
        one_by_one = all_bits(interp.derivative(x, order) for x in QUERIES)
        assert all_bits(interp.derivative(QUERIES, order)) == one_by_one, order
        assert all_bits(interp.derivative(tuple(QUERIES), order=order)) == one_by_one, order
        assert all_bits(interp.derivative(np.array(QUERIES), order)) == one_by_one, order
        assert all_bits(derivative_c(handle, family, QUERIES, order)) == one_by_one, order
    for a, b in [(0.0, 4.5), (0.3, 2.2), (1.25, 1.0)]:
        assert bits(interp.integrate(a, b)) == bits(integrate_c(handle, family, a, b))


@pytest.mark.parametrize("family", FAMILIES)
def test_order_zero_is_the_value_and_orders_above_the_degree_give_zero(family):
    interp = FACTORIES[family]()
    assert all_bits(interp.derivative(x, 0) for x in QUERIES) == all_bits(interp(x) for x in QUERIES)
    assert interp.derivative(1.0) == interp.derivative(1.0, order=1)  # the default order
    assert bits(interp.derivative(1.0, np.int64(2))) == bits(interp.derivative(1.0, 2))
    if family == "rbf":
        for order in (3, 2**64 - 1, 2**70):
            with pytest.raises(ValueError, match="orders 0, 1 and 2 are"):
                interp.derivative(QUERIES[:-1], order)
        return
    # No polynomial has a degree near 2**64: such orders all give 0.0.
    for order in (2**64 - 1, 2**64, 2**70):
        assert all_bits(interp.derivative(QUERIES[:-1], order)) == all_bits([0.0] * (len(QUERIES) - 1))
    assert math.isnan(interp.derivative(math.nan, 2**70))


@pytest.mark.parametrize("family", FAMILIES)
def test_the_bounds_of_an_integral(family):
    interp = FACTORIES[family]()
    forward = interp.integrate(0.3, 2.2)
    assert bits(interp.integrate(2.2, 0.3)) == bits(-forward)
    assert interp.integrate(1.0, 1.0) == 0.0
    assert interp.integrate(1, 2) == interp.integrate(1.0, 2.0)
    assert interp.integrate(b=2.2, a=0.3) == forward
    assert math.isnan(interp.integrate(math.nan, 1.0)) and math.isnan(interp.integrate(0.0, math.nan))
    for a, b, shown in [(-math.inf, 1.0, "a = -inf, b = 1"), (0.5, math.inf, "a = 0.5, b = inf"),
                        (math.inf, math.nan, "a = inf, b = NaN")]:
        with pytest.raises(ValueError) as info:
            interp.integrate(a, b)
        assert str(info.value) == "integration bounds must be finite, got " + shown


def test_chebyshev_answers_only_inside_its_interval():
    interp = FACTORIES["chebyshev"]()
    require_calculus(interp)
    with pytest.raises(ValueError) as call:
        interp(5.0)
    for attempt in (lambda: interp.derivative(5.0), lambda: interp.derivative([1.0, 5.0], 2),
                    lambda: interp.derivative(np.array([5.0]), 0)):
        with pytest.raises(ValueError) as info:
            attempt()
        assert str(info.value) == str(call.value)
    with pytest.raises(ValueError) as info:
        interp.integrate(0.0, 5.0)
    assert "outside interpolation range" in str(info.value)


@pytest.mark.parametrize("family", FAMILIES)
def test_not_fitted(family):
    require_calculus(FACTORIES[family]())
    method = BY_FAMILY[family]
    interp = method.cls(*TEST_INPUTS[family][0])
    for attempt in (lambda: interp.derivative(1.0), lambda: interp.derivative([1.0], 0),
                    lambda: interp.derivative(np.array([1.0, 2.0])), lambda: interp.integrate(0.0, 1.0)):
        with pytest.raises(ValueError) as info:
            attempt()
        assert str(info.value) == method.not_fitted


# Argument errors, found before the core is asked: no calculus is needed.
BAD_ARGUMENTS = [
    (lambda i: i.derivative(1.0, True), TypeError, "argument 'order': 'bool' object cannot be interpreted as an integer"),
    (lambda i: i.derivative(1.0, np.False_), TypeError,
     f"argument 'order': '{type(np.False_).__name__}' object cannot be interpreted as an integer"),
    (lambda i: i.derivative(1.0, 1.0), TypeError, "argument 'order': 'float' object cannot be interpreted as an integer"),
    (lambda i: i.derivative(1.0, order="1"), TypeError, "argument 'order': 'str' object cannot be interpreted as an integer"),
    (lambda i: i.derivative(1.0, None), TypeError,
     "argument 'order': 'NoneType' object cannot be interpreted as an integer"),
    (lambda i: i.derivative(1.0, -1), ValueError, "order must be a non-negative integer, got -1"),
    (lambda i: i.derivative(1.0, -(2**70)), ValueError, f"order must be a non-negative integer, got {-(2**70)}"),
    (lambda i: i.derivative("1.0"), ValueError, "Input must be a float, list of floats, or NumPy array"),
    (lambda i: i.derivative([1.0, None]), ValueError, "Input must be a float, list of floats, or NumPy array"),
    (lambda i: i.derivative(np.arange(6.0)[::2]), TypeError, "The given array is not contiguous"),
    (lambda i: i.derivative(), TypeError, "{}.derivative() missing 1 required positional argument: 'x'"),
    (lambda i: i.derivative(1.0, 1, 2), TypeError, "{}.derivative() takes from 1 to 2 positional arguments but 3 were given"),
    (lambda i: i.derivative(1.0, x=2.0), TypeError, "{}.derivative() got multiple values for argument 'x'"),
    (lambda i: i.derivative(1.0, n=2), TypeError, "{}.derivative() got an unexpected keyword argument 'n'"),
    (lambda i: i.integrate("0", 1.0), TypeError, "argument 'a': must be real number, not str"),
    (lambda i: i.integrate(0.0, None), TypeError, "argument 'b': must be real number, not NoneType"),
    (lambda i: i.integrate([0.0], [1.0]), TypeError, "argument 'a': must be real number, not list"),
    (lambda i: i.integrate(0.0), TypeError, "{}.integrate() missing 1 required positional argument: 'b'"),
]


@pytest.mark.parametrize("family", FAMILIES)
@pytest.mark.parametrize("attempt, kind, message", BAD_ARGUMENTS, ids=[m for _, _, m in BAD_ARGUMENTS])
def test_argument_errors(family, attempt, kind, message):
    interp = FACTORIES[family]()
    with pytest.raises(kind) as info:
        attempt(interp)
    assert str(info.value) == message.format(type(interp).__name__)


def test_order_is_read_before_the_interpolator_is_borrowed():
    # An order whose __index__ refits the interpolator it is given to: the
    # refit happens before the call borrows it, so nothing is refused.
    interp = FACTORIES["linear"]()

    class Refitting:
        def __index__(self):
            interp.fit([0.0, 1.0], [0.0, 2.0])
            return 1

    slope = interp.derivative(0.5, Refitting())
    assert repr(interp).startswith("LinearInterpolator(fitted with 2 points")
    assert slope == interp.derivative(0.5, 1)  # the new fit's: 2.0


@pytest.mark.parametrize("name", list(all_instances()))
def test_same_bits_for_every_thread_count(name, threads, c_handle):  # noqa: F811
    interp = all_instances()[name]
    lo, hi = (-1.0, 1.0) if name.endswith("unit") else (0.0, 4.5)
    for kind, xs in batches(lo, hi).items():
        threads(1)
        expected = interp.derivative(xs).tobytes()
        for n in (2, 3, 8):
            threads(n)
            assert interp.derivative(xs).tobytes() == expected, (kind, n)
        assert np.array(interp.derivative(xs.tolist())).tobytes() == expected, kind
        sample = xs[::997]
        assert all_bits(interp.derivative(float(x)) for x in sample) == all_bits(np.frombuffer(expected)[::997])
    if name in FACTORIES:  # the C twin, on the pool too
        xs = batches(lo, hi)["random"]
        assert np.array(derivative_c(c_handle(name), name, xs.tolist(), 2)).tobytes() == interp.derivative(xs, 2).tobytes()


@pytest.mark.parametrize("cls", [curvanta.LinearInterpolator, curvanta.QuadraticInterpolator,
                                 curvanta.CubicSplineInterpolator])
def test_a_long_integral_gives_the_same_bits_on_every_thread_count(cls, threads):  # noqa: F811
    # Long sums run on the pool, their tree of halves cut into leaves: the
    # leaves' joins must be the serial sum's own additions.
    rng = np.random.default_rng(11)
    x = np.cumsum(rng.uniform(0.5, 1.5, 300_001))
    interp = cls()
    interp.fit(x, rng.uniform(-1.0, 1.0, x.size))
    bounds = [(x[0], x[-1]), (x[3] - 0.25, x[-7] + 0.5), (x[0] - 2.0, x[70_000] + 0.1)]
    threads(1)
    expected = all_bits(interp.integrate(a, b) for a, b in bounds)
    for n in (2, 3, 8):
        threads(n)
        assert all_bits(interp.integrate(a, b) for a, b in bounds) == expected, n


def test_another_thread_progresses_during_a_derivative_batch(long_switch_interval):  # noqa: F811
    spline, xs = big_spline()
    counter = Counter()
    counter.start()
    try:
        before = counter.count
        spline.derivative(xs, 2)
        during = counter.count - before
    finally:
        counter.stop = True
        counter.join()
    assert during > 0

