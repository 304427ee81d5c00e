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
from instances import C_FUNCTIONS, METHODS, TEST_INPUTS, fit_arguments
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

