from functools import partial
import ctypes
import math

import numpy as np
import pytest
from hypothesis import given, strategies as st

import curvanta
from curvanta import LinearInterpolator
import instances
from instances import not_fitted
from support import all_bits, exact, finite

NOT_FITTED = not_fitted(LinearInterpolator)


fitted = partial(instances.fitted, LinearInterpolator)


def test_values_inside_and_end_values_outside(linear):
    assert [linear(q) for q in (0.5, 1.5, -1.0, 5.0)] == [0.5, 2.5, 0.0, 4.0]
    assert linear([-5.0, 0.5, 1.5, 10.0]) == [0.0, 0.5, 2.5, 4.0]
    out = linear(np.array([0.5, 1.5]))
    assert out.dtype == np.float64 and out.shape == (2,)
    assert out.tolist() == [0.5, 2.5]


def test_unsorted_fit_and_update_y_follow_sorted_x():
    interp = fitted([2, 0, 1], [4, 0, 1])
    interp.update_y([10, 20, 30])
    assert [interp(0), interp(1), interp(2)] == [10.0, 20.0, 30.0]


@pytest.mark.parametrize(
    "x, y, message",
    [
        ([0, 1, 1], [0, 1, 2], "x values must be distinct"),
        ([1, 0, 1], [5, 6, 7], "x values must be distinct"),
        ([], [], "x and y cannot be empty"),
        ([0, 1], [0], "x and y must have the same length (2 vs 1)"),
        ([0, math.inf], [0, 1], "x values must be finite"),
        ([-math.inf, 1, 0], [0, 1, 2], "x values must be finite"),
        ([math.inf, math.nan], [0, 1], "x values must not contain NaN"),
    ],
)
def test_fit_errors_keep_the_previous_fit(linear, x, y, message):
    with pytest.raises(ValueError) as info:
        linear.fit(x, y)
    assert str(info.value) == message
    assert linear(1.5) == 2.5


def test_not_fitted_everywhere():
    interp = LinearInterpolator()
    for call in (lambda: interp(0.5), lambda: interp([]), lambda: interp(np.array([])),
                 lambda: interp.update_y([1.0]), lambda: interp.add_point(1.0, 1.0)):
        with pytest.raises(ValueError) as info:
            call()
        assert str(info.value) == NOT_FITTED


def test_update_y_and_add_point(linear):
    with pytest.raises(ValueError) as info:
        linear.update_y([1.0, 2.0])
    assert str(info.value) == "y must have length 3 (same as x), got 2"
    linear.update_y([0.0, 2.0, 6.0])
    assert linear(0.5) == 1.0

    interp = fitted([0.0, 2.0, 4.0], [0.0, 4.0, 8.0])
    interp.add_point(1.0, 1.0)
    assert interp(0.5) == 0.5
    interp.add_point(x_new=-1, y_new=5)
    interp.add_point(10, 0)
    assert interp([-1.0, 10.0]) == [5.0, 0.0]
    with pytest.raises(ValueError) as info:
        interp.add_point(2.0, 9)
    assert str(info.value) == "x_new = 2 already exists in the data"
    with pytest.raises(TypeError) as info:
        interp.add_point("a", 1.0)
    assert str(info.value).startswith("argument 'x_new': ")


def test_single_knot_answers_everywhere():
    interp = fitted([3], [7])
    assert interp(float("nan")) == 7.0
    assert interp([1.0, float("nan")]) == [7.0, 7.0]


@pytest.mark.parametrize("x", [[0, 1, 3], [0, 1, 2]], ids=["binary search", "uniform"])
def test_nan_queries_give_nan_on_every_path(x):
    interp = fitted(x, [0, 1, 4])
    nan = float("nan")
    assert math.isnan(interp(nan))
    assert math.isnan(interp([nan])[0])  # a batch of one takes the sweep
    values = interp([0.5, nan, 0.25])  # unsorted
    assert values[0] == 0.5 and math.isnan(values[1]) and values[2] == 0.25


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda i: i.fit([1.0, math.nan, 0.0], [1, 2, 3]), "x values must not contain NaN"),
        (lambda i: i.add_point(math.nan, 1.0), "x_new must not be NaN"),
        (lambda i: i.add_point(math.inf, 1.0), "x_new must be finite"),
        (lambda i: i.add_point(-math.inf, 1.0), "x_new must be finite"),
    ],
)
def test_nan_and_infinite_x_are_refused(linear, call, message):
    with pytest.raises(ValueError) as info:
        call(linear)
    assert str(info.value) == message
    assert linear([0.5, 1.5, 2.0]) == [0.5, 2.5, 4.0]


@pytest.mark.parametrize(
    "x, y",
    [
        ([0, 1, 2, 3], [0.1, 0.7, 0.3, 0.9]),
        ([0, 0.1, 0.3, 0.7, 1.9], [0.1, 0.7, 0.3, -0.2, 5]),
        ([0, 1, 2, 3, 4, 5], [0, 1, 2, math.nan, 4, 5]),
        ([1, 2, 3, 4], [1, 2, math.inf, 4]),
        ([1, 2, 3, 4], [1, 2, -math.inf, 4]),
        ([0, 1, 2.5, 3], [math.nan, 5, 6, 7]),
        ([0, 1, 2.5, 3, 4.5], [1, 2, 3, 4, math.inf]),
        ([0, 0.5, 2, 3.5], [-math.inf, math.nan, math.inf, 2]),
        ([0, 1, 2, 3], [1.0, -0.0, 2.0, -0.0]),
    ],
    ids=["uniform", "uneven", "NaN right", "inf both", "-inf both", "NaN left end", "inf right end",
         "all non-finite", "negative zeros"],
)
@pytest.mark.parametrize("rule", ["hold", "extend", "nan", (-1.0, 2.0)])
def test_a_knot_gives_its_own_y_in_every_call_form(x, y, rule):
    """Every knot answers its own y bit for bit, also beside a NaN or infinite
    neighbour (numpy.interp does; the segment's formula gives 0 * inf = NaN),
    under every rule the class applies itself, on every call form: float,
    list, sorted and unsorted arrays, the pool and the C interface."""
    interp = fitted(x, y)
    interp.extrapolate = rule
    knots = [float(v) for v in x]
    want = all_bits(y)
    assert all_bits([interp(q) for q in knots]) == want
    assert all_bits(interp(knots)) == want
    assert all_bits(interp(np.array(knots[::-1]))) == want[::-1]
    for repeat in (3, 9000):  # 9000 x n: past the pool's threshold
        sorted_batch = np.repeat(np.array(knots), repeat)
        sorted_want = [w for w in want for _ in range(repeat)]
        assert all_bits(interp(sorted_batch)) == sorted_want
        order = np.random.default_rng(repeat).permutation(sorted_batch.size)
        assert all_bits(interp(sorted_batch[order])) == [sorted_want[k] for k in order]
    if rule == "hold":
        assert all_bits(c_linear_values(x, y, knots)) == want * 2


@pytest.mark.parametrize("rule", ["hold", "extend", "nan", (-1.0, 2.0)])
def test_the_knot_check_changes_no_value_off_the_knots(rule):
    """A -0.0 among the y makes every query compare itself with its knot (the
    line would give +0.0 there); everywhere else the values are those of the
    same data with +0.0, bit for bit, on every call form."""
    rng = np.random.default_rng(7)
    x = np.cumsum(rng.uniform(0.5, 1.5, 200))
    y = np.sin(x)
    y[50] = 0.0
    queries = rng.uniform(x[0] - 5, x[-1] + 5, 20_000)
    queries = queries[~np.isin(queries, x)]
    values = []
    for zero in (0.0, -0.0):
        y[50] = zero
        interp = fitted(x, y)
        interp.extrapolate = rule
        values.append([all_bits(interp(queries)), all_bits(interp(np.sort(queries))),
                       all_bits([interp(float(q)) for q in queries[:500]])])
    assert values[0] == values[1]


def c_linear_values(x, y, queries):
    """The queries through the C interface: eval one by one, then eval_many."""
    lib = ctypes.CDLL(curvanta.__file__)
    lib.curvanta_linear_create.restype = ctypes.c_void_p
    lib.curvanta_linear_destroy.argtypes = [ctypes.c_void_p]
    handle = lib.curvanta_linear_create()
    D = ctypes.c_double
    n = len(x)
    try:
        assert lib.curvanta_linear_fit(ctypes.c_void_p(handle), (D * n)(*x), ctypes.c_size_t(n), (D * n)(*y),
                                       ctypes.c_size_t(n)) == 0
        out = []
        for q in queries:
            value = D()
            assert lib.curvanta_linear_eval(ctypes.c_void_p(handle), D(q), ctypes.byref(value)) == 0
            out.append(value.value)
        many = (D * len(queries))()
        assert lib.curvanta_linear_eval_many(ctypes.c_void_p(handle), (D * len(queries))(*queries),
                                             ctypes.c_size_t(len(queries)), many) == 0
        return out + list(many)
    finally:
        lib.curvanta_linear_destroy(handle)


def test_nearly_uniform_knots_on_a_tiny_scale():
    """h = 1e-12 with a spread of 1e-5 passes the uniform test through its
    absolute term; the index arithmetic alone was off by 0.85 here."""
    rng = np.random.default_rng(3)
    x = 1e-6 + 1e-12 * np.cumsum(1.0 + 1e-5 * rng.uniform(-1, 1, 2000))
    y = rng.uniform(-1, 1, 2000)
    q = rng.uniform(x[0], x[-1], 500)
    interp = fitted(x, y)
    want = np.interp(q, x, y)
    assert np.allclose(interp(q), want, rtol=0, atol=1e-12)
    ordered = np.sort(q)
    assert np.allclose(interp(ordered), np.interp(ordered, x, y), rtol=0, atol=1e-12)
    assert np.allclose([interp(v) for v in q], want, rtol=0, atol=1e-12)


def test_repr():
    interp = LinearInterpolator()
    assert repr(interp) == "LinearInterpolator(not fitted)"
    interp.fit([0, 1.5, 3], [1, 2, 3])
    assert repr(interp) == "LinearInterpolator(fitted with 3 points, x range: [0.00, 3.00])"


def test_docstrings_and_signatures():
    assert LinearInterpolator.__text_signature__ == "(*, extrapolate=None)"
    assert LinearInterpolator.__doc__.startswith("Linear Interpolator\n")
    assert LinearInterpolator.fit.__text_signature__ == "($self, x, y)"
    assert LinearInterpolator.update_y.__text_signature__ == "($self, y)"
    assert LinearInterpolator.add_point.__text_signature__ == "($self, x_new, y_new)"
    assert LinearInterpolator.update_y.__doc__.startswith("Replace the data values and recompute slopes\n")


points = st.lists(st.tuples(finite, finite, finite), min_size=1, max_size=30, unique_by=lambda p: p[0])


@exact
@given(points=points, queries=st.lists(finite, max_size=20))
def test_update_y_matches_a_fresh_fit(points, queries):
    xs = [p[0] for p in points]
    updated, fresh = fitted(xs, [p[1] for p in points]), LinearInterpolator()
    order = sorted(range(len(xs)), key=xs.__getitem__)
    updated.update_y([points[i][2] for i in order])
    fresh.fit(xs, [p[2] for p in points])
    assert all_bits(updated(queries)) == all_bits(fresh(queries))


@exact
@given(points=points, extra=st.tuples(finite, finite), queries=st.lists(finite, max_size=20))
def test_add_point_matches_a_fresh_fit(points, extra, queries):
    xs = [p[0] for p in points]
    if extra[0] in xs:
        return
    grown = fitted(xs, [p[1] for p in points])
    grown.add_point(*extra)
    fresh = fitted(xs + [extra[0]], [p[1] for p in points] + [extra[1]])
    assert all_bits(grown(queries)) == all_bits(fresh(queries))


@exact
@given(points=points, queries=st.lists(finite, max_size=40))
def test_batch_paths_agree(points, queries):
    """Lists, arrays (sorted or not) and single calls give the same bits."""
    interp = fitted([p[0] for p in points], [p[1] for p in points])
    queries = queries + [p[0] for p in points]
    as_list = interp(queries)
    as_array = np.atleast_1d(interp(np.array(queries, dtype=np.float64)))
    assert all_bits(as_list) == all_bits(as_array.tolist())
    assert all_bits(as_list) == all_bits([interp(q) for q in queries])
    assert all_bits(interp(sorted(queries))) == all_bits([interp(q) for q in sorted(queries)])
