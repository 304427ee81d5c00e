"""The C interface and the Python classes are two doors to the same cores:
the same inputs must give the same bits through both."""
import ctypes
import math
import re
import subprocess
from pathlib import Path

import numpy as np
import pytest

import curvanta
from instances import C_FUNCTIONS, EXTRA_OPS, METHODS, TEST_INPUTS, fit_arguments
from support import all_bits

lib = ctypes.CDLL(curvanta.__file__)
D = ctypes.c_double
P = ctypes.POINTER(ctypes.c_double)
SIZE = ctypes.c_size_t
HEADER = Path(__file__).resolve().parents[2] / "include" / "curvanta.h"


def declare(name, restype, *argtypes):
    f = getattr(lib, name)
    f.restype, f.argtypes = restype, list(argtypes)
    return f


def array(values):
    return (D * max(len(values), 1))(*values)


def last_error():
    n = declare("curvanta_last_error", SIZE, ctypes.c_char_p, SIZE)(None, 0)
    buffer = ctypes.create_string_buffer(n)
    lib.curvanta_last_error(buffer, n)
    return buffer.value.decode()


X = [0.0, 0.7, 1.1, 2.0, 2.4, 3.3, 4.0, 5.5]
Y = [1.0, -0.5, 0.25, 2.0, 1.5, -1.0, 0.0, 3.0]
DY = [0.5, -1.0, 2.0, 0.0, -0.5, 1.0, 0.25, -2.0]
QUERIES = [-0.5, 0.0, 0.35, 0.7, 1.0, 1.9, 2.2, 3.0, 3.3, 4.7, 5.5, 6.0, 2.5, 0.1]

# family: (make the Python object, C create arguments, fit arguments), for
# every family whose C create takes what its Python constructor takes.
FAMILIES = {
    m.family: (lambda m=m: m.cls(*TEST_INPUTS[m.family][0]), TEST_INPUTS[m.family][1], fit_arguments(m, X, Y, DY))
    for m in METHODS
    if TEST_INPUTS[m.family][1] is not None
}


def c_fit(family, handle, arrays):
    args = []
    for values in arrays:
        args += [array(values), SIZE(len(values))]
    fit = declare(f"curvanta_{family}_fit", ctypes.c_int32, ctypes.c_void_p, *[P, SIZE] * len(arrays))
    assert fit(handle, *args) == 0, last_error()


@pytest.mark.parametrize("family", FAMILIES)
def test_same_bits_through_python_and_c(family):
    make, create_args, fit_args = FAMILIES[family]
    py = make()
    py.fit(*fit_args)
    create = declare(f"curvanta_{family}_create", ctypes.c_void_p, *[type(a) for a in create_args])
    handle = create(*create_args)
    assert handle, last_error()
    try:
        c_fit(family, handle, fit_args)
        out = array([0.0] * len(QUERIES))
        many = declare(f"curvanta_{family}_eval_many", ctypes.c_int32, ctypes.c_void_p, P, SIZE, P)
        assert many(handle, array(QUERIES), len(QUERIES), out) == 0, last_error()
        assert all_bits(out[: len(QUERIES)]) == all_bits(py(QUERIES))
        assert all_bits(out[: len(QUERIES)]) == all_bits(py(np.array(QUERIES)).tolist())
        one = declare(f"curvanta_{family}_eval", ctypes.c_int32, ctypes.c_void_p, D, P)
        value = D()
        for q in QUERIES:
            assert one(handle, q, ctypes.byref(value)) == 0
            assert all_bits([value.value]) == all_bits([py(q)])
    finally:
        declare(f"curvanta_{family}_destroy", None, ctypes.c_void_p)(handle)


def test_chebyshev_same_bits_through_python_and_c():
    py = curvanta.ChebyshevInterpolator(n_points=9, x_min=-1.0, x_max=6.0)
    values = [math.sin(t) for t in py.get_nodes()]
    py.fit(values)
    create = declare("curvanta_chebyshev_create", ctypes.c_void_p, SIZE, D, D, ctypes.c_bool)
    handle = create(9, -1.0, 6.0, True)
    try:
        declare("curvanta_chebyshev_fit", ctypes.c_int32, ctypes.c_void_p, P, SIZE)(handle, array(values), 9)
        queries = [q for q in QUERIES if -1.0 <= q <= 6.0] * 5
        out = array([0.0] * len(queries))
        many = declare("curvanta_chebyshev_eval_many", ctypes.c_int32, ctypes.c_void_p, P, SIZE, P)
        assert many(handle, array(queries), len(queries), out) == 0, last_error()
        assert all_bits(out[: len(queries)]) == all_bits(py(queries))
    finally:
        declare("curvanta_chebyshev_destroy", None, ctypes.c_void_p)(handle)


@pytest.mark.parametrize(
    "bc_type, create_args",
    [
        ("natural", (1, 0, 0.0, 0, 0.0)),
        ("clamped", (2, 0, 0.0, 0, 0.0)),
        ("periodic", (3, 0, 0.0, 0, 0.0)),
        (((1, 0.5), (2, -3.0)), (4, 1, 0.5, 2, -3.0)),
    ],
)
def test_spline_end_conditions_same_bits_through_python_and_c(bc_type, create_args):
    y = Y[:-1] + [Y[0]]  # periodic ends need y[0] == y[-1]
    py = curvanta.CubicSplineInterpolator(bc_type=bc_type)
    py.fit(X, y)
    create = declare("curvanta_cubic_spline_create_bc", ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32, D,
                     ctypes.c_uint32, D)
    handle = create(*create_args)
    assert handle, last_error()
    try:
        c_fit("cubic_spline", handle, (X, y))
        out = array([0.0] * len(QUERIES))
        many = declare("curvanta_cubic_spline_eval_many", ctypes.c_int32, ctypes.c_void_p, P, SIZE, P)
        assert many(handle, array(QUERIES), len(QUERIES), out) == 0, last_error()
        assert all_bits(out[: len(QUERIES)]) == all_bits(py(QUERIES))
    finally:
        declare("curvanta_cubic_spline_destroy", None, ctypes.c_void_p)(handle)
    assert create(4, 3, 0.0, 1, 0.0) is None
    with pytest.raises(ValueError) as info:
        curvanta.CubicSplineInterpolator(bc_type=((3, 0.0), (1, 0.0)))
    assert last_error() == str(info.value) == "left end condition: the derivative order must be 1 or 2, got 3"


def test_same_error_texts_through_python_and_c():
    handle = declare("curvanta_linear_create", ctypes.c_void_p)()
    try:
        fit = declare("curvanta_linear_fit", ctypes.c_int32, ctypes.c_void_p, P, SIZE, P, SIZE)
        assert fit(handle, array([0.0, 1.0, 1.0]), 3, array([0.0, 1.0, 2.0]), 3) == -1
        with pytest.raises(ValueError) as info:
            curvanta.LinearInterpolator().fit([0.0, 1.0, 1.0], [0.0, 1.0, 2.0])
        assert last_error() == str(info.value) == "x values must be distinct"
    finally:
        lib.curvanta_linear_destroy(ctypes.c_void_p(handle))


def test_header_declares_exactly_the_exports():
    declared = set(re.findall(r"CURVANTA_API[^;(]*?\b(curvanta_\w+)\s*\(", HEADER.read_text()))
    nm = subprocess.run(["nm", "-D", "--defined-only", curvanta.__file__], capture_output=True, text=True, check=True)
    exported = {line.split()[-1] for line in nm.stdout.splitlines() if line.strip()}
    assert declared == set(C_FUNCTIONS) and len(C_FUNCTIONS) == len(set(C_FUNCTIONS))
    assert exported == declared | {"PyInit_curvanta"}



# The getters of each family: the Python method, then the C export and what it
# gives back ("values" through (out_ptr, n, needed), else one number): the
# getters of one number, RBF's weights (whose count is a function of its own),
# and every other C getter that the registry lists for a family, get_<op> in
# Python, a sequence.
NUMBERS = [
    ("least_squares", "r_squared", "r_squared", D),
    ("least_squares", "get_degree", "degree", SIZE),
    ("cubic_spline", "num_segments", "num_segments", SIZE),
]
GETTERS = NUMBERS + [("rbf", "get_weights", None, "values")] + [
    (m.family, "get_" + op, op, "values") for m in METHODS for op in EXTRA_OPS[m.family]
    if hasattr(m.cls, "get_" + op) and (m.family, op) not in {(g[0], g[2]) for g in NUMBERS} | {("rbf", "weights")}]


def chebyshev_pair():
    py = curvanta.ChebyshevInterpolator(7, -1.0, 6.0, False)
    handle = declare("curvanta_chebyshev_create", ctypes.c_void_p, SIZE, D, D, ctypes.c_bool)(7, -1.0, 6.0, False)
    values = [math.sin(t) for t in py.get_nodes()]
    py.fit(values)
    declare("curvanta_chebyshev_fit", ctypes.c_int32, ctypes.c_void_p, P, SIZE)(handle, array(values), 7)
    return py, handle


def fitted_pair(family):
    """The same fit through Python and through C: (Python object, C handle)."""
    if family == "chebyshev":
        return chebyshev_pair()
    make, create_args, fit_args = FAMILIES[family]
    py = make()
    py.fit(*fit_args)
    handle = declare(f"curvanta_{family}_create", ctypes.c_void_p, *[type(a) for a in create_args])(*create_args)
    c_fit(family, handle, fit_args)
    return py, handle


def c_values(family, op, handle):
    if op is None:  # the RBF weights predate `needed`: their count is its own function
        n = declare("curvanta_rbf_count", SIZE, ctypes.c_void_p)(handle)
        out = array([0.0] * n)
        assert declare("curvanta_rbf_weights", ctypes.c_int32, ctypes.c_void_p, P, SIZE)(handle, out, n) == 0
        return out[:n]
    get = declare(f"curvanta_{family}_{op}", ctypes.c_int32, ctypes.c_void_p, P, SIZE, ctypes.POINTER(SIZE))
    needed = SIZE(12345)
    assert get(handle, None, 0, ctypes.byref(needed)) == 0, last_error()
    out = array([0.0] * needed.value)
    assert get(handle, out, needed.value, None) == 0, last_error()
    return out[: needed.value]


@pytest.mark.parametrize("family, py_name, c_name, kind", GETTERS, ids=[f"{g[0]}.{g[1]}" for g in GETTERS])
def test_getters_give_the_python_bits(family, py_name, c_name, kind):
    py, handle = fitted_pair(family)
    try:
        expected = getattr(py, py_name)()
        if kind == "values":
            assert all_bits(c_values(family, c_name, handle)) == all_bits(expected)
        else:
            out = kind()
            get = declare(f"curvanta_{family}_{c_name}", ctypes.c_int32, ctypes.c_void_p, ctypes.POINTER(kind))
            assert get(handle, ctypes.byref(out)) == 0, last_error()
            assert out.value == expected and type(out.value) is type(expected)
            if kind is D:
                assert all_bits([out.value]) == all_bits([expected])
    finally:
        declare(f"curvanta_{family}_destroy", None, ctypes.c_void_p)(handle)


# The families whose C update_y and add_point take what their Python methods
# take (cubic_hermite's take slopes too: tested on their own below).
IN_PLACE = [m.family for m in METHODS
            if {"update_y", "add_point"} <= set(EXTRA_OPS[m.family]) and m.family != "cubic_hermite"]


@pytest.mark.parametrize("family", IN_PLACE)
def test_in_place_updates_give_the_python_bits(family):
    py, handle = fitted_pair(family)
    try:
        new_y = [v * 1.5 - 0.25 for v in Y]
        py.update_y(new_y)
        update = declare(f"curvanta_{family}_update_y", ctypes.c_int32, ctypes.c_void_p, P, SIZE)
        assert update(handle, array(new_y), len(new_y)) == 0, last_error()
        py.add_point(4.6, -0.75)
        add = declare(f"curvanta_{family}_add_point", ctypes.c_int32, ctypes.c_void_p, D, D)
        assert add(handle, 4.6, -0.75) == 0, last_error()
        out = array([0.0] * len(QUERIES))
        many = declare(f"curvanta_{family}_eval_many", ctypes.c_int32, ctypes.c_void_p, P, SIZE, P)
        assert many(handle, array(QUERIES), len(QUERIES), out) == 0
        assert all_bits(out[: len(QUERIES)]) == all_bits(py(QUERIES))
        with pytest.raises(ValueError) as info:
            py.add_point(4.6, 0.0)
        assert add(handle, 4.6, 0.0) == -1 and last_error() == str(info.value)
    finally:
        declare(f"curvanta_{family}_destroy", None, ctypes.c_void_p)(handle)


def test_cubic_hermite_updates_give_the_python_bits():
    py, handle = fitted_pair("cubic_hermite")
    try:
        new_y, new_dy = [v * 1.5 - 0.25 for v in Y], [v - 1.0 for v in DY]
        update = declare("curvanta_cubic_hermite_update_y", ctypes.c_int32, ctypes.c_void_p, P, SIZE, P)
        py.update_y(new_y)
        assert update(handle, array(new_y), len(new_y), None) == 0, last_error()
        py.update_y(new_y, new_dy)
        assert update(handle, array(new_y), len(new_y), array(new_dy)) == 0, last_error()
        add = declare("curvanta_cubic_hermite_add_point", ctypes.c_int32, ctypes.c_void_p, D, D, D)
        py.add_point(4.6, -0.75, 2.0)
        assert add(handle, 4.6, -0.75, 2.0) == 0, last_error()
        out = array([0.0] * len(QUERIES))
        many = declare("curvanta_cubic_hermite_eval_many", ctypes.c_int32, ctypes.c_void_p, P, SIZE, P)
        assert many(handle, array(QUERIES), len(QUERIES), out) == 0
        assert all_bits(out[: len(QUERIES)]) == all_bits(py(QUERIES))
        assert all_bits(c_values("cubic_hermite", "slopes", handle)) == all_bits(py.get_slopes())
        # Nine points now; C takes one length for both.
        with pytest.raises(ValueError) as info:
            py.update_y(new_y + [1.0], new_dy)
        assert str(info.value) == "dy must have length 9 (same as x), got 8"
        assert update(handle, array(new_y), len(new_y), array(new_dy)) == -1
        assert last_error() == "y must have length 9 (same as x), got 8"
    finally:
        declare("curvanta_cubic_hermite_destroy", None, ctypes.c_void_p)(handle)


def test_set_method_and_fit_function_match_python():
    py, handle = chebyshev_pair()
    try:
        py.set_method(True)
        assert declare("curvanta_chebyshev_set_method", ctypes.c_int32, ctypes.c_void_p, ctypes.c_bool)(handle, True) == 0
        py.fit_function(math.cos)
        callback = ctypes.CFUNCTYPE(ctypes.c_int32, D, P, ctypes.c_void_p)

        def cos(x, out, _):
            out[0] = math.cos(x)
            return 0

        fit_function = declare("curvanta_chebyshev_fit_function", ctypes.c_int32, ctypes.c_void_p, callback, ctypes.c_void_p)
        assert fit_function(handle, callback(cos), None) == 0, last_error()
        queries = [q for q in QUERIES if -1.0 <= q <= 6.0]
        out = array([0.0] * len(queries))
        many = declare("curvanta_chebyshev_eval_many", ctypes.c_int32, ctypes.c_void_p, P, SIZE, P)
        assert many(handle, array(queries), len(queries), out) == 0
        assert all_bits(out[: len(queries)]) == all_bits(py(queries))
    finally:
        declare("curvanta_chebyshev_destroy", None, ctypes.c_void_p)(handle)


@pytest.mark.parametrize("family", [m.family for m in METHODS])
def test_copies_match_python_copies(family):
    import copy

    py, handle = fitted_pair(family)
    twin = declare(f"curvanta_{family}_copy", ctypes.c_void_p, ctypes.c_void_p)(handle)
    declare(f"curvanta_{family}_destroy", None, ctypes.c_void_p)(handle)
    try:
        assert twin, last_error()
        queries = [q for q in QUERIES if -1.0 <= q <= 5.5]
        out = array([0.0] * len(queries))
        many = declare(f"curvanta_{family}_eval_many", ctypes.c_int32, ctypes.c_void_p, P, SIZE, P)
        assert many(twin, array(queries), len(queries), out) == 0, last_error()
        assert all_bits(out[: len(queries)]) == all_bits(copy.copy(py)(queries))
    finally:
        declare(f"curvanta_{family}_destroy", None, ctypes.c_void_p)(twin)


# ------------------------------------------------------- repr and pickling --

# The state as doubles, written here from the pickled tuple and the header's
# description of the format: each family's number of parameters and of
# sequences; names as their C codes.
PARAMS = {family: entry[3][0] for family, entry in TEST_INPUTS.items()}
SEQUENCES = {family: entry[3][1] for family, entry in TEST_INPUTS.items()}
CODES = {family: {name: code for code, name in enumerate(entry[3][2])} for family, entry in TEST_INPUTS.items()}
FAMILY_OF = {m.cls: m for m in METHODS}


def doubles_of(pickled):
    return list(np.frombuffer(pickled, dtype="<f8"))


def state_as_doubles(obj):
    method = FAMILY_OF[type(obj)]
    _, version, *fields = obj.__reduce__()[2]
    p, s = PARAMS.get(method.family, 0), SEQUENCES[method.family]
    out = [1000.0 * version + METHODS.index(method) + 1]
    for i, field in enumerate(fields):
        if p < i <= p + s:  # a sequence: its length, then its values
            out += [float(len(field) // 8)] + doubles_of(field)
        elif isinstance(field, bytes):
            out += doubles_of(field)
        else:
            out.append(float(CODES[method.family][field] if isinstance(field, str) else field))
    return out


def c_describe(family, handle):
    describe = declare(f"curvanta_{family}_describe", ctypes.c_int32, ctypes.c_void_p, ctypes.c_char_p, SIZE,
                       ctypes.POINTER(SIZE))
    size = SIZE()
    assert describe(handle, None, 0, ctypes.byref(size)) == 0, last_error()
    text = ctypes.create_string_buffer(size.value)
    assert describe(handle, text, size.value, None) == 0, last_error()
    return text.value.decode()


def from_state(family, state):
    handle = declare(f"curvanta_{family}_from_state", ctypes.c_void_p, P, SIZE)(array(state), len(state))
    assert handle, last_error()
    return handle


def periodic_spline(bc_type):
    return lambda: curvanta.CubicSplineInterpolator(bc_type), (X, Y[:-1] + [Y[0]])


# Instances with parameters other than the defaults: (make, fit arguments or None).
NON_DEFAULT = {
    "rbf gaussian": (lambda: curvanta.RBFInterpolator("gaussian", 1.7), (X, Y)),
    "rbf thin plate": (lambda: curvanta.RBFInterpolator(kernel="thin_plate_spline", epsilon=0.5), (X, Y)),
    "least squares 1": (lambda: curvanta.LeastSquaresInterpolator(1), (X, Y)),
    "chebyshev direct": (lambda: curvanta.ChebyshevInterpolator(5, -1.0, 6.0, False), (Y[:5],)),
    "chebyshev clenshaw": (lambda: curvanta.ChebyshevInterpolator(9, -1.0, 6.0, True), (Y + [0.5],)),
    "spline natural": (lambda: curvanta.CubicSplineInterpolator("natural"), (X, Y)),
    "spline periodic": periodic_spline("periodic"),
    "spline derivatives": (lambda: curvanta.CubicSplineInterpolator(((1, 0.5), (2, -3.0))), (X, Y)),
    "spline tiny and huge": (lambda: curvanta.CubicSplineInterpolator(((2, 1e-05), (1, 1e16))), (X, Y)),
    "akima default": (lambda: curvanta.AkimaInterpolator(), (X, Y)),
    "step previous": (lambda: curvanta.StepInterpolator(), (X, Y)),
    "step next": (lambda: curvanta.StepInterpolator("next"), (X, Y)),
}
INSTANCES = {**{m.family: (lambda m=m: m.cls(*TEST_INPUTS[m.family][0]),
                           fit_arguments(m, X, Y, DY) if m.fit != "y" else (Y[:6],)) for m in METHODS},
             **NON_DEFAULT}


@pytest.mark.parametrize("fitted", [False, True], ids=["unfitted", "fitted"])
@pytest.mark.parametrize("name", INSTANCES)
def test_describe_and_state_are_repr_and_pickle(name, fitted):
    make, fit_args = INSTANCES[name]
    py = make()
    if fitted:
        py.fit(*fit_args)
        if name == "lagrange":
            py.add_point(4.6, -0.75)  # weights that no refit reproduces
    family = FAMILY_OF[type(py)].family
    state = state_as_doubles(py)
    handle = from_state(family, state)
    try:
        assert c_describe(family, handle) == repr(py)
        assert all_bits(c_values(family, "state", handle)) == all_bits(state)
        if fitted:
            queries = [q for q in QUERIES if 0.0 <= q <= 4.5]  # within every Chebyshev range here
            out = array([0.0] * len(queries))
            many = declare(f"curvanta_{family}_eval_many", ctypes.c_int32, ctypes.c_void_p, P, SIZE, P)
            assert many(handle, array(queries), len(queries), out) == 0, last_error()
            assert all_bits(out[: len(queries)]) == all_bits(py(queries))
    finally:
        declare(f"curvanta_{family}_destroy", None, ctypes.c_void_p)(handle)


@pytest.mark.parametrize("family", [m.family for m in METHODS])
def test_a_c_fit_has_the_state_python_pickles(family):
    py, handle = fitted_pair(family)
    try:
        assert all_bits(c_values(family, "state", handle)) == all_bits(state_as_doubles(py))
    finally:
        declare(f"curvanta_{family}_destroy", None, ctypes.c_void_p)(handle)


def test_a_malformed_state_fails_as_unpickling_does():
    py = curvanta.NewtonInterpolator()
    py.fit(X, Y)
    state = state_as_doubles(py)
    state[1] = 0.0  # unfitted, yet with data
    assert not declare("curvanta_newton_from_state", ctypes.c_void_p, P, SIZE)(array(state), len(state))
    tag, version, _, *sequences = py.__reduce__()[2]
    with pytest.raises(ValueError) as info:
        curvanta.NewtonInterpolator().__setstate__((tag, version, False, *sequences))
    assert last_error() == str(info.value) == "invalid state for NewtonInterpolator: an unfitted state holds data"
