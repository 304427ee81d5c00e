"""The methods as the tests see them: the rows of the method registry
(src/core/methods.h), read from the source, and beside them the few test
inputs that each method needs. Every table the tests iterate (classes,
families, C functions, instances) comes from here, in registry order."""
import ctypes
import re
from pathlib import Path
from typing import NamedTuple

import curvanta

REGISTRY = Path(__file__).resolve().parents[2] / "src" / "core" / "methods.h"

X = [0.0, 0.5, 1.25, 2.0, 3.0, 4.5]
Y = [1.0, -0.5, 2.0, 0.25, 3.0, 1.5]
DY = [0.0, 1.0, -1.0, 0.5, 0.0, 2.0]
PROBES = [0.0, 0.3, 1.0, 1.25, 2.2, 4.5, 0.75]

HINTS = {"xy": "Call fit(x, y) first.", "xy_dy": "Call fit(x, y, dy) first.", "y": "Call fit(y) first."}


class Method(NamedTuple):
    family: str  # the C family
    cls: type  # the Python class
    null_handle: str  # the C interface's message for a null handle
    fit: str  # xy, xy_dy or y: what fit takes

    @property
    def not_fitted(self):
        return "Interpolator not fitted. " + HINTS[self.fit]


def _block(text, name):
    start = text.index("#define " + name)
    return text[start:text.index("\n\n", start)]


def _read_registry():
    text = REGISTRY.read_text()
    # A row too long for one line goes on after a backslash.
    block = re.sub(r"\\\n\s*", " ", _block(text, "CURVANTA_METHODS(X)"))
    rows = re.findall(r'X\((\w+),\s*(\w+),\s*(\w+),\s*"([^"]*)",\s*(\w+),\s*(\w+)\)', block)
    extras = re.findall(r"X\((\w+), (\w+)\)", _block(text, "CURVANTA_EXTRA_FUNCTIONS(X)"))
    # The module may lack a class (a broken build): keep its name, so that the
    # tests that compare the module against the registry say which.
    methods = [Method(family, getattr(curvanta, cls, cls), null, fit) for family, cls, _, null, _, fit in rows]
    functions = [f"curvanta_{name}" for name in re.findall(r"X\((\w+)\)", _block(text, "CURVANTA_LIBRARY_FUNCTIONS(X)"))]
    family_ops = re.findall(r"curvanta_##family##_(\w+)\)", _block(text, "CURVANTA_FAMILY_FUNCTIONS("))
    for m in methods:
        functions += [f"curvanta_{m.family}_{op}" for op in family_ops]
    functions += [f"curvanta_{family}_{op}" for family, op in extras]
    return methods, functions, extras


METHODS, C_FUNCTIONS, _EXTRA_ROWS = _read_registry()
CLASS_NAMES = [m.cls if isinstance(m.cls, str) else m.cls.__name__ for m in METHODS]
BY_CLASS = {m.cls: m for m in METHODS}


# What each method needs in the tests besides its row: the arguments of a
# typical instance (Python and C), its extra calls, and the layout of its
# state as curvanta.h gives it (the number of constructor parameters before
# the fitted flag, the number of sequences after it, and the names a
# parameter takes, in the order of their codes). A new row without an entry
# here fails at import.
SPLINE_ENDS = ["not-a-knot", "natural", "clamped", "periodic", "derivatives"]
KERNELS = ["gaussian", "multiquadric", "inverse_multiquadric", "thin_plate_spline", "linear"]
TEST_INPUTS = {
    # family: (constructor arguments, C create arguments, extra calls on a fitted instance,
    #          (parameters, sequences, names) of the state)
    "linear": ((), (), lambda i: i.update_y(Y), (0, 2, [])),
    "lagrange": ((), (), lambda i: i.update_y(Y), (0, 4, [])),
    "newton": ((), (), lambda i: i.get_coefficients(), (0, 2, [])),
    "quadratic": ((), (), None, (0, 2, [])),
    "cubic_spline": ((), (), lambda i: i.num_segments(), (0, 2, SPLINE_ENDS)),
    "hermite": ((), (), lambda i: i.get_coefficients(), (0, 3, [])),
    "least_squares": ((3,), (ctypes.c_size_t(3),), lambda i: (i.get_coefficients(), i.r_squared(), i.get_degree()),
                      (1, 2, [])),
    "rbf": (("multiquadric", 0.8), (ctypes.c_uint32(1), ctypes.c_double(0.8)), lambda i: i.get_weights(),
            (2, 2, KERNELS)),
    "chebyshev": ((6, 0.0, 4.5), None, lambda i: (i.get_coefficients(), i.get_nodes(), i.set_method(True)),
                  (4, 1, [])),
    "cubic_hermite": ((), (), lambda i: (i.get_slopes(), i.update_y(Y, DY)), (0, 3, [])),
    "pchip": ((), (), lambda i: (i.get_slopes(), i.update_y(Y)), (0, 2, [])),
    "akima": (("makima",), (ctypes.c_uint32(1),), lambda i: (i.get_slopes(), i.update_y(Y)),
              (1, 2, ["akima", "makima"])),
    "steffen": ((), (), lambda i: (i.get_slopes(), i.update_y(Y)), (0, 2, [])),
    "step": (("nearest",), (ctypes.c_uint32(2),), lambda i: i.update_y(Y), (1, 2, ["previous", "next", "nearest"])),
}
assert list(TEST_INPUTS) == [m.family for m in METHODS], "TEST_INPUTS must follow the registry rows"

# The extra calls of each family that has any.
EXTRAS = {family: entry[2] for family, entry in TEST_INPUTS.items() if entry[2] is not None}

# Each family's C functions beyond those of every family (the registry's
# extra rows): family -> [op, ...].
EXTRA_OPS = {m.family: [op for family, op in _EXTRA_ROWS if family == m.family] for m in METHODS}


def fit_arguments(method, x, y, dy=DY):
    """The arguments of the method's fit for data x, y (and dy for Hermite; y alone for Chebyshev)."""
    return {"xy": (x, y), "xy_dy": (x, y, dy), "y": (y,)}[method.fit]


def fitted(cls, *fit_args, args=(), **kwargs):
    """A new cls(*args, **kwargs), fitted with fit_args."""
    interp = cls(*args, **kwargs)
    interp.fit(*fit_args)
    return interp


def not_fitted(cls):
    """The class's not-fitted message."""
    return BY_CLASS[cls].not_fitted


def refit(interp, x, y):
    """fit with the class's own arguments: x and y, plus dy for Hermite, y alone for Chebyshev."""
    return interp.fit(*fit_arguments(BY_CLASS[type(interp)], x, y))


def _factory(method):
    args = TEST_INPUTS[method.family][0]
    return lambda: fitted(method.cls, *fit_arguments(method, X, Y), args=args)


# A fitted instance of every class, by family, in registry order.
FACTORIES = {m.family: _factory(m) for m in METHODS}


def state(interp):
    """Everything a caller can see: the repr and the values at the probes, exactly."""
    return repr(interp), [float(v).hex() for v in interp(PROBES)]
