import inspect
import math

import numpy as np
import pytest
from hypothesis import assume, given, strategies as st
from numpy.polynomial import chebyshev as npcheb

from curvanta import ChebyshevInterpolator
from instances import not_fitted
from support import all_bits, bits, exact

NOT_FITTED = not_fitted(ChebyshevInterpolator)
DEFAULT_RANGE = "is outside interpolation range [-1.0000, 1.0000]"


def fitted(f, **kwargs):
    interp = ChebyshevInterpolator(**kwargs)
    interp.fit([f(x) for x in interp.get_nodes()])
    return interp


def clenshaw(c, u):
    """The recurrence in plain Python floats: the same IEEE operations, in order."""
    u2 = u + u
    b1 = b2 = 0.0
    for ck in reversed(c):
        b1, b2 = ((u2 * b1) + ck) - b2, b1
    return b1 - u * b2


def batch_u(x, x_min, x_max):
    if (x_min, x_max) == (-1.0, 1.0):
        return x
    s = 2.0 / (x_max - x_min)
    return (x - x_min) * s - 1.0


def message(call):
    with pytest.raises(ValueError) as info:
        call()
    return str(info.value)


def test_default_instance():
    interp = ChebyshevInterpolator()
    nodes = interp.get_nodes()
    assert len(nodes) == 10
    assert nodes[0] == math.cos(math.pi / 20)
    assert nodes[9] == -nodes[0]
    assert 0.0 not in nodes
    assert nodes == sorted(nodes, reverse=True)
    assert repr(interp) == "ChebyshevInterpolator(n_points=10, x_range=[-1.00, 1.00], method=Clenshaw, not fitted)"


def test_text_signatures():
    assert ChebyshevInterpolator.__text_signature__ == "(n_points=10, x_min=..., x_max=1.0, use_clenshaw=True, *, extrapolate=None)"
    assert str(inspect.signature(ChebyshevInterpolator)) == (
        "(n_points=10, x_min=Ellipsis, x_max=1.0, use_clenshaw=True, *, extrapolate=None)")
    for name, params in [("fit", "($self, y)"), ("fit_function", "($self, func)"), ("get_nodes", "($self)"),
                         ("get_coefficients", "($self)"), ("set_method", "($self, use_clenshaw)")]:
        method = getattr(ChebyshevInterpolator, name)
        assert method.__text_signature__ == params


def test_three_nodes_on_zero_two_have_the_exact_midpoint():
    nodes = ChebyshevInterpolator(n_points=3, x_min=0.0, x_max=2.0).get_nodes()
    assert nodes == pytest.approx([1.8660254, 1.0, 0.1339746], abs=1e-7)
    assert nodes[1] == 1.0


@pytest.mark.parametrize("use_clenshaw", [True, False])
def test_single_node_is_a_constant(use_clenshaw):
    interp = ChebyshevInterpolator(1, 2.0, 6.0, use_clenshaw)
    assert interp.get_nodes() == [4.0]
    interp.fit([-3.5])
    assert interp.get_coefficients() == [-3.5]
    xs = [2.0, 3.3, 4.0, 6.0]
    assert [interp(x) for x in xs] == [-3.5] * 4
    assert interp(xs) == [-3.5] * 4
    assert interp(np.linspace(2.0, 6.0, 50)).tolist() == [-3.5] * 50


@pytest.mark.parametrize(
    "kwargs, error, text",
    [
        (dict(n_points=0, x_min=1.0, x_max=0.0), ValueError, "n_points must be positive"),
        (dict(x_min=1.0, x_max=1.0), ValueError, "x_min must be less than x_max"),
        (dict(x_min=2.0), ValueError, "x_min must be less than x_max"),
        # Non-finite bounds made every node and answer NaN.
        (dict(n_points=0, x_min=math.nan), ValueError, "n_points must be positive"),
        (dict(x_min=math.nan), ValueError, "x_min and x_max must be finite"),
        (dict(x_max=math.nan), ValueError, "x_min and x_max must be finite"),
        (dict(x_min=-math.inf), ValueError, "x_min and x_max must be finite"),
        (dict(x_min=math.inf, x_max=0.0), ValueError, "x_min and x_max must be finite"),
        (dict(x_min=-1e308, x_max=1e308), ValueError, "x_max - x_min must be finite"),
        (dict(n_points=-1), OverflowError, None),
        (dict(n_points=2**64), OverflowError, None),
        (dict(n_points=4.0), TypeError, "argument 'n_points': "),
        (dict(x_min="a"), TypeError, "argument 'x_min': "),
        (dict(use_clenshaw=1), TypeError, "argument 'use_clenshaw': 'int' object cannot be cast as 'bool'"),
        (dict(use_clenshaw=None), TypeError, "argument 'use_clenshaw': 'NoneType' object cannot be cast as 'bool'"),
    ],
)
def test_construction_errors(kwargs, error, text):
    with pytest.raises(error) as info:
        ChebyshevInterpolator(**kwargs)
    if text is not None:
        assert str(info.value).startswith(text)
        if error is ValueError:
            assert str(info.value) == text


def test_construction_conversions():
    class Count:
        def __index__(self):
            return 5

    interp = ChebyshevInterpolator(Count(), 0, 4, np.bool_(False))
    assert repr(interp) == "ChebyshevInterpolator(n_points=5, x_range=[0.00, 4.00], method=Direct, not fitted)"
    assert ChebyshevInterpolator(np.int64(3), use_clenshaw=np.True_).get_nodes()[1] == 0.0


def test_huge_node_count_is_a_memory_error():
    with pytest.raises(MemoryError):
        ChebyshevInterpolator(n_points=2**62)


@pytest.mark.parametrize("use_clenshaw", [True, False])
def test_square_on_three_nodes(use_clenshaw):
    interp = fitted(lambda x: x * x, n_points=3, use_clenshaw=use_clenshaw)
    assert interp.get_coefficients() == pytest.approx([0.5, 0.0, 0.5], abs=1e-15)
    assert interp(0.5) == pytest.approx(0.25, abs=1e-15)


@pytest.mark.parametrize("use_clenshaw", [True, False])
def test_reproduces_polynomials_below_the_node_count(use_clenshaw):
    def quartic(x):
        return (((x - 0.3) * x + 2.0) * x - 1.0) * x + 0.25

    interp = fitted(quartic, n_points=6, x_min=0.1, x_max=0.9, use_clenshaw=use_clenshaw)
    xs = np.linspace(0.1, 0.9, 101)
    assert interp(xs) == pytest.approx(quartic(xs), abs=1e-13)


def test_fit_length_error_and_failed_refit_keep_the_state():
    interp = ChebyshevInterpolator()
    assert message(lambda: interp.fit([1.0, 2.0, 3.0])) == (
        "Expected 10 y values (one for each Chebyshev node), got 3")
    assert repr(interp).endswith("not fitted)")
    interp.fit(np.arange(10.0))
    before = interp.get_coefficients()
    assert message(lambda: interp.fit([])) == "Expected 10 y values (one for each Chebyshev node), got 0"
    assert interp.get_coefficients() == before
    with pytest.raises(TypeError) as info:
        interp.fit(5.0)
    assert str(info.value).startswith("argument 'y': ")
    assert interp.get_coefficients() == before


def test_not_fitted_everywhere_but_get_nodes():
    interp = ChebyshevInterpolator()
    for call in (lambda: interp(0.5), lambda: interp([]), lambda: interp(np.array([])),
                 lambda: interp([0.1, 0.2]), lambda: interp.get_coefficients()):
        assert message(call) == NOT_FITTED
    assert len(interp.get_nodes()) == 10


@pytest.mark.parametrize("use_clenshaw", [True, False])
def test_range_errors(use_clenshaw):
    interp = fitted(math.exp, use_clenshaw=use_clenshaw)
    assert message(lambda: interp(1.5)) == "x value 1.5000 " + DEFAULT_RANGE
    assert message(lambda: interp(1.0000000000000002)) == "x value 1.0000 " + DEFAULT_RANGE
    assert message(lambda: interp([0.0, -2.0])) == "x value -2.0000 " + DEFAULT_RANGE
    assert message(lambda: interp(np.full(40, -1.00001))) == "x value -1.0000 " + DEFAULT_RANGE
    assert interp(-1.0) == pytest.approx(math.exp(-1.0))
    assert interp(1.0) == pytest.approx(math.e)
    assert math.isnan(interp(math.nan))
    out = interp([-1.0, math.nan, 1.0])
    assert math.isnan(out[1]) and out[0] == pytest.approx(math.exp(-1.0))

    other = fitted(math.sin, n_points=4, x_min=0.12345, x_max=3.0, use_clenshaw=use_clenshaw)
    assert message(lambda: other(0.1)) == "x value 0.1000 is outside interpolation range [0.1235, 3.0000]"


def test_batch_reports_the_first_input_outside():
    # Input 18 of 20 is the only one outside; the Python result is all or nothing.
    interp = fitted(math.cos, n_points=12, x_min=0.1, x_max=0.9)
    xs = np.linspace(0.1, 0.9, 20)
    xs[18] = 0.95
    assert message(lambda: interp(xs)) == "x value 0.9500 is outside interpolation range [0.1000, 0.9000]"


def test_set_method_keeps_the_fit():
    interp = fitted(lambda x: math.sin(3 * x), n_points=20)
    xs = np.linspace(-1.0, 1.0, 77)
    clenshaw_values = interp(xs)
    coefficients = interp.get_coefficients()
    interp.set_method(False)
    assert repr(interp) == "ChebyshevInterpolator(n_points=20, x_range=[-1.00, 1.00], method=Direct, fitted)"
    assert interp.get_coefficients() == coefficients
    assert interp(xs) == pytest.approx(clenshaw_values, abs=1e-14)
    interp.set_method(use_clenshaw=np.bool_(True))
    assert repr(interp).endswith("method=Clenshaw, fitted)")
    with pytest.raises(TypeError) as info:
        interp.set_method(0)
    assert str(info.value) == "argument 'use_clenshaw': 'int' object cannot be cast as 'bool'"


def test_fit_function_equals_fit_with_the_node_values():
    sampled = ChebyshevInterpolator(n_points=9, x_min=-2.0, x_max=5.0)
    seen = []

    def square(x):
        seen.append(x)
        return x * x

    sampled.fit_function(square)
    assert seen == sampled.get_nodes()  # once per node, largest first
    assert all(type(x) is float for x in seen)
    direct = ChebyshevInterpolator(n_points=9, x_min=-2.0, x_max=5.0)
    direct.fit([x * x for x in direct.get_nodes()])
    assert all_bits(sampled.get_coefficients()) == all_bits(direct.get_coefficients())

    # Results convert like any value: ints, objects with __float__, NaN.
    sampled.fit_function(lambda x: 1)
    assert sampled.get_coefficients()[0] == 1.0
    sampled.fit_function(func=lambda x: np.float32(0.5))
    assert sampled(0.0) == pytest.approx(0.5)
    sampled.fit_function(lambda x: math.nan)
    assert math.isnan(sampled(0.0))


@pytest.mark.parametrize("start_fitted", [False, True])
def test_fit_function_is_all_or_nothing(start_fitted):
    interp = ChebyshevInterpolator(n_points=6)
    if start_fitted:
        interp.fit([1.0, 2.0, 3.0, 4.0, 5.0, 6.0])
    before = repr(interp)
    coefficients = interp.get_coefficients() if start_fitted else None
    calls = []

    def third_call_fails(x):
        calls.append(x)
        if len(calls) == 3:
            raise KeyError("third")
        return x

    with pytest.raises(KeyError) as info:
        interp.fit_function(third_call_fails)
    assert info.value.args == ("third",)
    assert len(calls) == 3
    assert repr(interp) == before
    if start_fitted:
        assert interp.get_coefficients() == coefficients
    else:
        assert message(interp.get_coefficients) == NOT_FITTED

    with pytest.raises(TypeError) as info:
        interp.fit_function(lambda x: "a")
    assert str(info.value) == "must be real number, not str"
    with pytest.raises(TypeError) as info:
        interp.fit_function(3)
    assert str(info.value) == "'int' object is not callable"
    assert repr(interp) == before


def test_fit_function_callback_meets_the_borrow():
    interp = ChebyshevInterpolator(n_points=4)
    for inner in (lambda x: interp(x), lambda x: interp.get_nodes(), lambda x: repr(interp)):
        with pytest.raises(RuntimeError) as info:
            interp.fit_function(inner)
        assert str(info.value) == "Already mutably borrowed"
    with pytest.raises(RuntimeError) as info:
        interp.fit_function(lambda x: interp.fit([0.0] * 4))
    assert str(info.value) == "Already borrowed"
    # The borrow is released afterwards, and a func that catches the error may go on.

    def careful(x):
        try:
            interp(x)
        except RuntimeError:
            pass
        return 2.0

    interp.fit_function(careful)
    assert interp(0.3) == pytest.approx(2.0)


def test_agrees_with_numpy_chebyshev():
    rng = np.random.default_rng(7)
    for n, lo, hi in [(1, 0.0, 1.0), (7, -3.0, 2.0), (64, 0.1, 0.9), (101, -1.0, 1.0)]:
        def f(x):
            return np.sin(5.0 * x) + x**3

        interp = ChebyshevInterpolator(n, lo, hi)
        interp.fit_function(lambda x: float(f(x)))
        ref = npcheb.Chebyshev.interpolate(f, n - 1, domain=[lo, hi])
        assert interp.get_coefficients() == pytest.approx(ref.coef, abs=1e-12)

        y = rng.uniform(-1.0, 1.0, n)
        interp.fit(y)
        # NumPy's first-kind points, largest first, are our nodes in u.
        u_nodes = npcheb.chebpts1(n)[::-1]
        np.testing.assert_allclose(npcheb.chebfit(u_nodes, y, n - 1), interp.get_coefficients(), atol=1e-11)
        xs = rng.uniform(lo, hi, 500)
        expected = npcheb.chebval(batch_u(xs, lo, hi), interp.get_coefficients())
        np.testing.assert_allclose(interp(xs), expected, atol=1e-11)
        interp.set_method(False)
        np.testing.assert_allclose(interp(xs), expected, atol=1e-11)


def test_mapping_of_eval_and_batch():
    # On [0.1, 0.9], x = 0.26 maps to -0.6000000000000001 alone and to -0.6 in a batch.
    interp = ChebyshevInterpolator(9, 0.1, 0.9)
    interp.fit([math.sin(7.0 * x) for x in interp.get_nodes()])
    c = interp.get_coefficients()
    assert bits(interp(0.26)) == bits(clenshaw(c, -0.6000000000000001))
    assert bits(interp([0.26])[0]) == bits(clenshaw(c, -0.6))
    interp.set_method(False)
    assert bits(interp([0.26])[0]) == bits(interp(0.26))


intervals = st.sampled_from([(-1.0, 1.0), (0.1, 0.9), (-3.0, 7.5)])


@exact
@given(interval=intervals, n=st.integers(1, 40), seed=st.integers(0, 2**32 - 1), length=st.integers(0, 70),
       use_clenshaw=st.booleans())
def test_batch_is_bit_for_bit_the_single_recurrence(interval, n, seed, length, use_clenshaw):
    lo, hi = interval
    rng = np.random.default_rng(seed)
    interp = ChebyshevInterpolator(n, lo, hi, use_clenshaw)
    interp.fit(rng.uniform(-2.0, 2.0, n))
    xs = rng.uniform(lo, hi, length)
    if length > 2:
        xs[1], xs[-1] = lo, hi
    values = interp(xs.tolist())
    if length != 1:  # a one-element array is evaluated as a float
        assert all_bits(interp(xs).tolist()) == all_bits(values)
    if use_clenshaw:
        c = interp.get_coefficients()
        expected = [clenshaw(c, x if (lo, hi) == (-1.0, 1.0) and i < length // 32 * 32 else batch_u(x, lo, hi))
                    for i, x in enumerate(xs.tolist())]
    else:
        expected = [interp(x) for x in xs.tolist()]
    assert all_bits(values) == all_bits(expected)


# Resolvable intervals only: the half-width is at least 2^-30 of the centre, so
# that the bounds and the queries between them are distinct doubles.
offsets = st.one_of(st.just(0.0), st.floats(-1e9, 1e9))
scales = st.floats(-12, 12).map(lambda e: 10.0 ** e)


@exact
@given(n=st.integers(1, 40), offset=offsets, scale=scales, seed=st.integers(0, 2**32 - 1))
def test_moved_and_scaled_intervals_agree_with_numpy(n, offset, scale, seed):
    assume(scale >= abs(offset) * 2.0 ** -30)
    lo, hi = offset - scale, offset + scale
    rng = np.random.default_rng(seed)
    y = rng.uniform(-1.0, 1.0, n)
    interp = ChebyshevInterpolator(n, lo, hi)
    interp.fit(y.tolist())
    coef = npcheb.chebfit(npcheb.chebpts1(n)[::-1], y, n - 1)
    np.testing.assert_allclose(interp.get_coefficients(), coef, rtol=0, atol=1e-12)
    # 40 queries: blocks of 32 and of 8 in the batch.
    xs = np.clip(lo + (hi - lo) * rng.uniform(0.0, 1.0, 40), lo, hi)
    expected = npcheb.chebval(((xs - lo) + (xs - lo)) / (hi - lo) - 1.0, coef)
    for use_clenshaw in (True, False):
        interp.set_method(use_clenshaw)
        np.testing.assert_allclose([interp(v) for v in xs], expected, rtol=0, atol=1e-11)
        np.testing.assert_allclose(interp(xs), expected, rtol=0, atol=1e-11)
