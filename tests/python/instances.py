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
    rows = re.findall(r'X\((\w+), (\w+), (\w+), "([^"]*)", (\w+), (\w+)\)', _block(text, "CURVANTA_METHODS(X)"))
    extras = re.findall(r"X\((\w+), (\w+)\)", _block(text, "CURVANTA_EXTRA_FUNCTIONS(X)"))
    # The module may lack a class (a broken build): keep its name, so that the
    # tests that compare the module against the registry say which.
    methods = [Method(family, getattr(curvanta, cls, cls), null, fit) for family, cls, _, null, _, fit in rows]
    functions = [f"curvanta_{name}" for name in re.findall(r"X\((\w+)\)", _block(text, "CURVANTA_LIBRARY_FUNCTIONS(X)"))]
    family_ops = re.findall(r"curvanta_##family##_(\w+)\)", _block(text, "CURVANTA_FAMILY_FUNCTIONS("))
    for m in methods:
        functions += [f"curvanta_{m.family}_{op}" for op in family_ops]
    functions += [f"curvanta_{family}_{op}" for family, op in extras]
    return methods, functions


METHODS, C_FUNCTIONS = _read_registry()
CLASS_NAMES = [m.cls if isinstance(m.cls, str) else m.cls.__name__ for m in METHODS]
BY_CLASS = {m.cls: m for m in METHODS}


# What each method needs in the tests besides its row: the arguments of a
# typical instance (Python and C) and its extra calls. A new row without an
# entry here fails at import.
TEST_INPUTS = {
    # family: (constructor arguments, C create arguments, extra calls on a fitted instance)
    "linear": ((), (), lambda i: i.update_y(Y)),
    "lagrange": ((), (), lambda i: i.update_y(Y)),
    "newton": ((), (), lambda i: i.get_coefficients()),
    "quadratic": ((), (), None),
    "cubic_spline": ((), (), lambda i: i.num_segments()),
    "hermite": ((), (), lambda i: i.get_coefficients()),
    "least_squares": ((3,), (ctypes.c_size_t(3),), lambda i: (i.get_coefficients(), i.r_squared(), i.get_degree())),
    "rbf": (("multiquadric", 0.8), (ctypes.c_uint32(1), ctypes.c_double(0.8)), lambda i: i.get_weights()),
    "chebyshev": ((6, 0.0, 4.5), None, lambda i: (i.get_coefficients(), i.get_nodes(), i.set_method(True))),
}
assert list(TEST_INPUTS) == [m.family for m in METHODS], "TEST_INPUTS must follow the registry rows"

# The extra calls of each family that has any.
EXTRAS = {family: extra for family, (_, _, extra) in TEST_INPUTS.items() if extra is not None}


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
