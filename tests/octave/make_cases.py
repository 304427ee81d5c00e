"""Writes tests/octave/cases.m: calls on the toolbox's classes with the values
the Python module gives for the same calls, every double as the hex text of
its bits, so that the Octave test compares bit for bit.

    PYTHONPATH=build /usr/bin/python3 tests/octave/make_cases.py [--check]

Run it again after a change to the cases or to the library's values, and
commit the file it writes. With --check it writes nothing and fails when the
committed file is not what the module gives now."""
import math
import sys
import struct
from pathlib import Path

import numpy as np

import curvanta

OUT = Path(__file__).with_name("cases.m")

X = [0.0, 0.7, 1.1, 2.0, 2.4, 3.3, 4.0, 5.5]
Y = [1.0, -0.5, 0.25, 2.0, 1.5, -1.0, 0.0, 3.0]
DY = [0.5, -1.0, 2.0, 0.0, -0.5, 1.0, 0.25, -2.0]
UNSORTED = [2.4, 0.0, 5.5, 1.1, 0.7, 4.0, 3.3, 2.0]
Q = [-0.5, 0.0, 0.35, 0.7, 1.0, 1.9, 2.2, 3.0, 3.3, 4.7, 5.5, 6.0, 2.5, 0.1]
INSIDE = [q for q in Q if 0.0 <= q <= 5.5]
MANY = [0.01 * k - 0.25 for k in range(600)]  # sorted, past both ends
UNIFORM_X = [0.125 * k for k in range(50)]
UNIFORM_Y = [math.sin(x) + 0.25 * x for x in UNIFORM_X]
# Far and near both ends of X, with the ends themselves and points inside.
EDGES = [-7.3, -0.5, -1e-9, 0.0, 0.35, 2.5, 5.5, 5.5 + 1e-9, 6.0, 12.9]


def cube_less_twice(t):
    return t * t * t - 2.0 * t


class Value:
    """An Octave expression for a double array of a given shape."""

    def __init__(self, values, shape=None):
        flat = [float(v) for v in np.asarray(values, dtype=float).ravel(order="F")]
        self.shape = shape or (1, len(flat))
        self.flat = flat

    def __str__(self):
        words = ", ".join("'%s'" % struct.pack(">d", v).hex() for v in self.flat)
        if len(self.flat) == 1 and self.shape == (1, 1):
            return "hex2num('%s')" % struct.pack(">d", self.flat[0]).hex()
        return "reshape(hex2num({%s}), %d, %d)" % (words, *self.shape)


class Text:
    """A text result: the toolbox's char(obj) is Python's repr(obj)."""

    def __init__(self, text):
        self.text = text

    def __str__(self):
        return "{'" + self.text.replace("'", "''") + "'}"


class Failure:
    """A call that fails: the Octave test expects this message."""

    def __init__(self, message):
        self.message = message

    def __str__(self):
        return "'" + self.message.replace("'", "''") + "'"


def row(values):
    return Value(values)


def col(values):
    return Value(values, (len(values), 1))


def matrix(values, rows):
    a = np.asarray(values, dtype=float).reshape(rows, -1, order="F")
    return Value(a.ravel(order="F"), a.shape)


class Case:
    def __init__(self, name, cls, ctor=(), rule=None):
        """rule: Python's extrapolate=, which the toolbox takes as
        'Extrapolation' after the positional arguments."""
        self.name, self.cls, self.ctor, self.rule = name, cls, ctor, rule
        self.py = self.new()
        self.calls = []

    def new(self):
        keywords = {} if self.rule is None else {"extrapolate": self.rule}
        return getattr(curvanta, self.cls)(*self.ctor, **keywords)

    def octave_ctor(self):
        args = [octave_arg(a) for a in self.ctor]
        if self.rule is not None:  # the toolbox's names are interp1's: 'error' raises
            args += ["'Extrapolation'", "'error'" if self.rule == "raise" else octave_arg(self.rule)]
        return ", ".join(args)

    def call(self, method, *args, compare=True):
        """Calls `method` on the Python object with args (lists, or Value for
        a shaped query), and records the call with its result."""
        try:
            result = self._result(method, args)
        except ValueError as e:  # the toolbox must fail with the same message
            result = Failure(str(e))
        self.calls.append((method, args, result if compare else None))
        return self

    def _result(self, method, args):
        py_args = [np.asarray(a.flat).reshape(a.shape, order="F") if isinstance(a, Value) else a for a in args]
        if method in ("eval", "derivative"):
            flat = np.ascontiguousarray(py_args[0]).ravel(order="F")
            values = self.py(flat) if method == "eval" else self.py.derivative(flat, *py_args[1:])
            return Value(values, args[0].shape)
        if method == "char":
            return Text(repr(self.py))
        if method == "fit_function":
            self.py.fit_function(cube_less_twice)
            return None
        r = getattr(self.py, method)(*[list(a.ravel(order="F")) if isinstance(a, np.ndarray) else a for a in py_args])
        return None if r is None else Value(r if isinstance(r, list) else [r], None if isinstance(r, list) else (1, 1))

    def calculus(self, queries):
        """Derivatives of orders 0 to 3 at the queries, and integrals over
        the data, across it and reversed."""
        for order in range(4):
            self.call("derivative", queries, order)
        lo, hi = min(queries.flat), max(queries.flat)
        for a, b in [(lo, hi), (hi, lo), (0.3, 0.3), (0.25 * lo + 0.75 * hi, lo)]:
            self.call("integrate", a, b)
        return self


def octave_arg(a):
    if isinstance(a, Value) and a.flat == MANY:
        return "many"
    if isinstance(a, (Value, Failure)):
        return str(a)
    if isinstance(a, bool):
        return "true" if a else "false"
    if isinstance(a, str):
        return "'%s'" % a
    if isinstance(a, tuple) and all(isinstance(p, tuple) for p in a):  # bc_type's two (order, value) pairs
        return "{%s}" % ", ".join("{%s}" % ", ".join(octave_arg(v) for v in p) for p in a)
    if isinstance(a, (list, tuple)):
        return str(row(a))
    return str(Value([a], (1, 1)))


def cases():
    yield (Case("linear", "LinearInterpolator")
           .call("fit", UNSORTED, [Y[X.index(x)] for x in UNSORTED])
           .call("eval", row(Q)).call("eval", col(Q)).call("eval", matrix(Q[:12], 3))
           .call("update_y", [v * 2.0 - 1.0 for v in Y]).call("eval", row(Q))
           .call("add_point", 4.6, -0.75).call("eval", col(Q)).call("eval", row(MANY)).calculus(col(Q)))
    yield (Case("linear uniform", "LinearInterpolator").call("fit", UNIFORM_X, UNIFORM_Y).call("eval", row(MANY)))
    yield (Case("lagrange", "LagrangeInterpolator")
           .call("fit", X[:6], Y[:6]).call("eval", row(Q))
           .call("add_point", 4.6, -0.75).call("eval", col(Q))
           .call("update_y", [v * 0.5 for v in Y[:7]]).call("eval", row(Q)).calculus(row(Q)))
    yield (Case("newton", "NewtonInterpolator")
           .call("fit", X[:6], Y[:6]).call("eval", row(Q)).call("get_coefficients").calculus(row(Q)))
    yield (Case("quadratic", "QuadraticInterpolator").call("fit", X, Y).call("eval", row(Q)).call("eval", row(MANY))
           .calculus(row(Q)))
    yield (Case("cubic spline", "CubicSplineInterpolator")
           .call("fit", X, Y).call("eval", col(Q)).call("num_segments").call("eval", row(MANY)).calculus(matrix(Q[:12], 4)))
    yield (Case("cubic spline uniform", "CubicSplineInterpolator")
           .call("fit", UNIFORM_X, UNIFORM_Y).call("eval", row(MANY)).call("num_segments"))
    periodic_y = Y[:-1] + [Y[0]]
    for bc_type, y in [("natural", Y), ("clamped", Y), ("periodic", periodic_y), ("not-a-knot", Y),
                       (((1, 0.5), (2, -1.25)), Y), (((2, 0.0), (1, 3.0)), Y)]:
        yield (Case("cubic spline %s" % (bc_type,), "CubicSplineInterpolator", (bc_type,))
               .call("fit", X, y).call("eval", row(Q)).call("eval", row(MANY)).calculus(row(Q)))
    yield (Case("hermite", "HermiteInterpolator")
           .call("fit", X[:5], Y[:5], DY[:5]).call("eval", row(Q)).call("get_coefficients").calculus(row(Q)))
    yield (Case("least squares", "LeastSquaresInterpolator", (3,))
           .call("fit", X, Y).call("eval", row(Q)).call("get_coefficients")
           .call("r_squared").call("get_degree").calculus(row(Q)))
    yield (Case("least squares default", "LeastSquaresInterpolator").call("get_degree").call("fit", X, Y)
           .call("eval", col(Q)).call("r_squared"))
    for kernel, epsilon in [("gaussian", 1.0), ("multiquadric", 0.8), ("inverse_multiquadric", 1.5),
                            ("thin_plate_spline", 1.0), ("linear", 2.0)]:
        yield (Case("rbf " + kernel, "RBFInterpolator", (kernel, epsilon))
               .call("fit", X, Y).call("eval", row(Q)).call("get_weights").calculus(row(Q)))
    yield (Case("rbf uniform", "RBFInterpolator", ("gaussian", 2.0))
           .call("fit", UNIFORM_X[:12], UNIFORM_Y[:12]).call("eval", row(MANY)))
    unsorted_y = [Y[X.index(x)] for x in UNSORTED]
    yield (Case("cubic hermite", "CubicHermiteSplineInterpolator")
           .call("fit", UNSORTED, unsorted_y, [DY[X.index(x)] for x in UNSORTED])
           .call("eval", row(Q)).call("get_slopes").call("update_y", [v * 2.0 - 1.0 for v in Y]).call("eval", col(Q))
           .call("update_y", Y, DY[::-1]).call("add_point", 4.6, -0.75, 0.5).call("eval", row(MANY))
           .call("get_slopes").calculus(row(Q)))
    for name, cls, ctor in [("pchip", "PchipInterpolator", ()), ("akima", "AkimaInterpolator", ()),
                            ("makima", "AkimaInterpolator", ("makima",)), ("steffen", "SteffenInterpolator", ())]:
        yield (Case(name, cls, ctor)
               .call("fit", UNSORTED, unsorted_y).call("eval", row(Q)).call("get_slopes")
               .call("update_y", [v * 2.0 - 1.0 for v in Y]).call("eval", col(Q))
               .call("add_point", 4.6, -0.75).call("eval", row(MANY)).call("get_slopes").calculus(matrix(Q[:12], 3)))
    yield Case("pchip uniform", "PchipInterpolator").call("fit", UNIFORM_X, UNIFORM_Y).call("eval", row(MANY))
    for kind in ("previous", "next", "nearest"):
        yield (Case("step " + kind, "StepInterpolator", (kind,))
               .call("fit", UNSORTED, unsorted_y).call("eval", row(Q + [0.35, 0.9, 1.55]))
               .call("update_y", [v * 2.0 - 1.0 for v in Y]).call("add_point", 4.6, -0.75).call("eval", row(MANY))
               .calculus(row(Q)))
    cheb = Case("chebyshev", "ChebyshevInterpolator", (9, -1.0, 6.0, True))
    nodes = cheb.py.get_nodes()
    yield (cheb.call("get_nodes").call("fit", [math.sin(t) for t in nodes]).call("eval", row(INSIDE))
           .call("get_coefficients").call("set_method", False).call("eval", col(INSIDE)).calculus(row(INSIDE)))
    yield (Case("chebyshev default", "ChebyshevInterpolator").call("fit_function", "cube_less_twice")
           .call("eval", row([q / 6.0 for q in MANY])).call("get_coefficients"))
    # Every out-of-range rule on one class, values and calculus outside; then
    # rules after the positional arguments of the other classes.
    for rule in ["extend", "hold", "nan", "raise", "periodic", 2.5, (-1.0, 7.0), (0.0, -0.0)]:
        yield (Case("cubic spline extrapolation %s" % (rule,), "CubicSplineInterpolator", (), rule)
               .call("fit", X, Y).call("eval", row(INSIDE)).call("eval", row(EDGES)).call("eval", row(MANY))
               .calculus(row(EDGES)))
    yield (Case("cubic spline natural extrapolation", "CubicSplineInterpolator", ("natural",), (1.5, -2.0))
           .call("fit", X, Y).call("eval", row(EDGES)))
    yield Case("linear extrapolation", "LinearInterpolator", (), "extend").call("fit", X, Y).call("eval", row(EDGES))
    yield (Case("least squares extrapolation", "LeastSquaresInterpolator", (3,), "nan")
           .call("fit", X, Y).call("eval", row(EDGES)))
    yield (Case("rbf extrapolation", "RBFInterpolator", ("multiquadric", 0.8), "periodic")
           .call("fit", X, Y).call("eval", row(EDGES)).calculus(row(EDGES)))
    yield (Case("chebyshev extrapolation", "ChebyshevInterpolator", (9, -1.0, 6.0, True), "extend")
           .call("fit_function", "cube_less_twice").call("eval", row(EDGES)).calculus(row(EDGES)))


def main():
    lines = [
        "function c = cases()",
        "% Written by make_cases.py from the Python module's values: do not edit.",
        "% Each case: the class, its constructor's arguments, and calls {method,",
        "% {arguments}, expected result or []}.",
        "cube_less_twice = @(t) t * t * t - 2 * t;",
        "many = %s;" % row(MANY),
        "c = struct('name', {}, 'cls', {}, 'ctor', {}, 'calls', {});",
    ]
    for case in cases():
        case.calls.insert(0, ("char", (), Text(repr(case.new()))))
        case.call("char")
        calls = []
        for method, args, expected in case.calls:
            arg_text = ", ".join(octave_arg(a) if a != "cube_less_twice" else a for a in args)
            calls.append("    {'%s', {%s}, %s}" % (method, arg_text, "[]" if expected is None else expected))
        ctor = case.octave_ctor()
        lines.append("c(end + 1) = struct('name', '%s', 'cls', '%s', 'ctor', {{%s}}, 'calls', {{ ...\n%s}});"
                     % (case.name, case.cls, ctor, "; ...\n".join(calls)))
    lines.append("end")
    text = "\n".join(lines) + "\n"
    if "--check" in sys.argv[1:]:
        if OUT.read_text() != text:
            sys.exit(f"{OUT} is not what this module gives: run {Path(__file__).name} and commit the file")
        return
    OUT.write_text(text)
    print(f"wrote {OUT}")


if __name__ == "__main__":
    main()
