from functools import partial
import math
import os
import subprocess
import sys

import numpy as np
import pytest
from hypothesis import given, strategies as st
from scipy.interpolate import KroghInterpolator

from curvanta import HermiteInterpolator
import instances
from instances import not_fitted
from support import bits, exact

NOT_FITTED = not_fitted(HermiteInterpolator)


def same_bits(values):
    """Exact bits, except that every NaN counts as one: which NaN's sign and
    payload survive an operation is up to the instruction order."""
    return [None if math.isnan(v) else bits(v) for v in values]


fitted = partial(instances.fitted, HermiteInterpolator)


def test_one_point_gives_the_tangent_line():
    interp = fitted([0.0], [2.0], [3.0])
    assert interp.get_coefficients() == [2.0, 3.0]
    assert interp(1.0) == 5.0
    assert interp([-2.0, 1.0]) == [-4.0, 5.0]


def test_two_points_reproduce_a_cubic():
    p = np.polynomial.Polynomial([-1.0, 0.5, -3.0, 2.0])
    x = [-1.0, 2.0]
    interp = fitted(x, p(np.array(x)).tolist(), p.deriv()(np.array(x)).tolist())
    q = np.linspace(-3, 5, 33)
    np.testing.assert_allclose(interp(q), p(q), rtol=1e-12, atol=1e-12)


def test_input_order_does_not_change_the_polynomial():
    x = np.array([2.0, 0.0, 1.0])
    mixed = fitted(x.tolist(), np.sin(x).tolist(), np.cos(x).tolist())
    order = np.argsort(x)
    xs = x[order]
    ordered = fitted(xs.tolist(), np.sin(xs).tolist(), np.cos(xs).tolist())
    q = np.linspace(-0.5, 2.5, 31)
    np.testing.assert_allclose(mixed(q), ordered(q), rtol=1e-12, atol=1e-13)


@pytest.mark.parametrize("x, y, dy, message", [
    # The sequence that differs is named, y before dy.
    ([0, 1, 2], [0, 1, 2], [0, 1], "x and dy must have the same length (3 vs 2)"),
    ([0, 1], [0, 1], [0], "x and dy must have the same length (2 vs 1)"),
    ([0, 1], [0, 1, 2], [0, 1], "x and y must have the same length (2 vs 3)"),
    ([0, 1], [0], [0, 1, 2], "x and y must have the same length (2 vs 1)"),
    ([], [1.0], [1.0], "x and y must have the same length (0 vs 1)"),
    ([], [], [], "x, y, and dy cannot be empty"),
    # These fitted and then answered inf or NaN everywhere.
    ([0, 1, 0], [0, 1, 2], [1, 1, 1], "x values must be distinct"),
    ([0, math.inf], [0, 1], [1, 1], "x values must be finite"),
    ([math.inf, math.nan], [0, 1], [1, 1], "x values must not contain NaN"),
])
def test_fit_errors_keep_the_previous_fit(x, y, dy, message):
    interp = fitted([0.0], [2.0], [3.0])
    with pytest.raises(ValueError) as info:
        interp.fit(x, y, dy)
    assert str(info.value) == message
    assert interp.get_coefficients() == [2.0, 3.0]
    assert repr(interp) == "HermiteInterpolator(fitted with 1 points and derivatives)"


def test_not_fitted_everywhere():
    interp = HermiteInterpolator()
    for call in (lambda: interp(0.5), lambda: interp([]), lambda: interp(np.array([])),
                 interp.get_coefficients):
        with pytest.raises(ValueError) as info:
            call()
        assert str(info.value) == NOT_FITTED


def test_repr_signatures_and_documentation():
    interp = HermiteInterpolator()
    assert repr(interp) == "HermiteInterpolator(not fitted)"
    interp.fit(x=[0, 1, 2], y=[1, 2, 3], dy=[0, 0, 0])
    assert repr(interp) == "HermiteInterpolator(fitted with 3 points and derivatives)"
    cls = HermiteInterpolator
    assert cls.__text_signature__ == "(*, extrapolate=None)"
    assert cls.__doc__.startswith("Hermite Polynomial Interpolator\n")
    assert cls.fit.__text_signature__ == "($self, x, y, dy)"
    assert cls.get_coefficients.__text_signature__ == "($self)"


def test_conversion_failures_name_dy():
    with pytest.raises(TypeError) as info:
        HermiteInterpolator().fit([0.0], [1.0], 5)
    assert str(info.value) == "argument 'dy': 'int' object cannot be cast as 'Sequence'"


def test_batch_of_every_length_matches_single_evaluation():
    interp = fitted([-1.0, 0.0, 0.5, 2.0], [1.0, -2.0, 0.3, 4.0], [0.0, 1.0, -1.0, 0.5])
    for length in range(41):
        queries = [-1.5 + 0.1 * i for i in range(length)]
        if length > 6:
            queries[6] = math.nan
        singles = same_bits(interp(q) for q in queries)
        assert same_bits(interp(queries)) == singles
        assert same_bits(np.atleast_1d(interp(np.array(queries, dtype=np.float64))).tolist()) == singles


def chebyshev(n):
    return np.cos(np.pi * (2 * np.arange(n) + 1) / (2 * n))


def krogh_for(x, y, dy):
    """SciPy's Hermite form: each node twice, value then derivative."""
    return KroghInterpolator(np.repeat(x, 2), np.column_stack([y, dy]).ravel())


@pytest.mark.parametrize("n", [1, 3, 8])
def test_agrees_with_scipy_krogh(n):
    x = chebyshev(n)
    y, dy = np.sin(2 * x) + x, 2 * np.cos(2 * x) + 1
    q = np.linspace(-1.1, 1.1, 89)
    np.testing.assert_allclose(fitted(x.tolist(), y.tolist(), dy.tolist())(q), krogh_for(x, y, dy)(q),
                               rtol=1e-9, atol=1e-11)


data = st.lists(st.tuples(st.integers(-10, 10), st.floats(-10, 10), st.floats(-10, 10)),
                min_size=1, max_size=6, unique_by=lambda p: p[0])


@exact
@given(points=data)
def test_values_and_derivatives_at_the_nodes(points):
    """H(x_j) = y_j and H'(x_j) = dy_j, the derivative read off SciPy's
    polynomial through our coefficients."""
    x, y, dy = (np.array(v, dtype=np.float64) for v in zip(*points))
    x /= 10
    interp = fitted(x.tolist(), y.tolist(), dy.tolist())
    np.testing.assert_allclose(interp(x), y, rtol=1e-6, atol=1e-6)
    c, z = interp.get_coefficients(), np.repeat(x, 2)
    # The Newton form expanded into a monomial-basis polynomial, then differentiated.
    basis, poly = np.polynomial.Polynomial([1.0]), np.polynomial.Polynomial([0.0])
    for k, ck in enumerate(c):
        poly = poly + ck * basis
        basis = basis * np.polynomial.Polynomial([-z[k], 1.0])
    np.testing.assert_allclose(poly.deriv()(x), dy, rtol=1e-5, atol=1e-5)


def test_a_fit_of_20000_points_stays_small():
    """The divided differences need O(n) memory: the whole table would be 12.8 GB."""
    script = (
        "import curvanta\n"
        "n = 20000\n"
        "x = [i / n for i in range(n)]\n"
        "h = curvanta.HermiteInterpolator()\n"
        "h.fit(x, [v * v for v in x], [2 * v for v in x])\n"
        "assert len(h.get_coefficients()) == 2 * n\n"
        "print(open('/proc/self/status').read())\n"
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True,
                          env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    peak_kib = next(int(line.split()[1]) for line in done.stdout.splitlines() if line.startswith("VmHWM:"))
    assert peak_kib < 256 * 1024
