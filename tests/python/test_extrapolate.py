"""The out-of-range rule: one keyword and property on every class, the
defaults of before, and evaluation, derivatives and integrals that follow
the rule on every call form."""
import copy
import math
import pickle
import re

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import curvanta
from instances import FACTORIES, METHODS, TEST_INPUTS, X
from support import all_bits

LO, HI = min(X), max(X)
PERIOD = HI - LO
DEFAULTS = {"linear": "hold", "chebyshev": "raise", "step": "hold"}
RULES = ["extend", "hold", "nan", "raise", "periodic", 2.5, (-1.0, 7.0)]
OUTSIDE = [LO - 3.7, LO - 1e-9, HI + 1e-9, HI + 0.6, HI + 11.2]
INSIDE = [LO, 0.3, 1.25, 2.2, HI]


def make(family, rule=None):
    interp = FACTORIES[family]()
    if rule is not None:
        interp.extrapolate = rule
    return interp


def wrap(x):
    """The library's wrap: fmod, then into [LO, HI]."""
    r = math.fmod(x - LO, PERIOD)
    if r < 0.0:
        r += PERIOD
    return min(LO + r, HI)


def expected(rule, points, core):
    """What an interpolator answers at the points under rule; `core(points)`
    gives the same fit's values under 'extend' (one call form)."""
    def at(x):
        if LO <= x <= HI or rule == "extend" or math.isnan(x):
            return x
        if rule == "hold":
            return LO if x < LO else HI
        return wrap(x) if rule == "periodic" else None
    where = [at(x) for x in points]
    values = list(core([w for w in where if w is not None]))
    out = []
    for x, w in zip(points, where):
        if w is not None:
            out.append(values.pop(0))
        elif rule == "nan":
            out.append(math.nan)
        else:
            below, above = (rule, rule) if isinstance(rule, float) else rule
            out.append(below if x < LO else above)
    return out


FAMILIES = [m.family for m in METHODS]


@pytest.mark.parametrize("family", FAMILIES)
def test_defaults_keep_reprs_states_and_values(family):
    interp = make(family)
    assert interp.extrapolate == DEFAULTS.get(family, "extend")
    named = make(family, DEFAULTS.get(family, "extend"))
    assert repr(named) == repr(interp) and "extrapolate" not in repr(interp)
    assert pickle.dumps(named) == pickle.dumps(interp)
    assert "extrapolate" not in repr(type(interp)(*TEST_INPUTS[family][0]))


@pytest.mark.parametrize("family", FAMILIES)
@pytest.mark.parametrize("rule", RULES, ids=str)
def test_every_rule_on_every_call_form(family, rule):
    interp = make(family, rule)
    extended = make(family, "extend")
    points = INSIDE + OUTSIDE
    if rule == "raise":
        for x in OUTSIDE:
            message = f"x value {x:.4f} is outside interpolation range [{LO:.4f}, {HI:.4f}]"
            for call in (lambda: interp(x), lambda: interp([0.3, x]), lambda: interp(np.array([x] * 5000))):
                with pytest.raises(ValueError, match=re.escape(message)):
                    call()
        points = INSIDE
    # Chebyshev's batches map x more cheaply than its single calls: the
    # rule must give each call form the bits of its own kind.
    singles = expected(rule, points, lambda ps: [extended(p) for p in ps])
    batch = expected(rule, points, lambda ps: extended(np.array(ps)) if ps else [])
    assert all_bits([interp(x) for x in points]) == all_bits(singles)
    assert all_bits(interp(points)) == all_bits(batch)
    assert all_bits(interp(np.array(points))) == all_bits(batch)
    order = np.argsort(points, kind="stable")
    assert all_bits(interp(np.array(points)[order])) == all_bits(np.array(batch)[order])
    # Enough points for the pool and for the blocks the rule works in.
    many = np.tile(np.array(points), 20000)
    assert all_bits(interp(many)) == all_bits(np.tile(np.array(batch), 20000))
    assert math.isnan(interp(math.nan))


@pytest.mark.parametrize("family", FAMILIES)
def test_derivative_follows_evaluation(family):
    points = np.array(INSIDE + OUTSIDE)
    extended = make(family, "extend")
    for rule, outside in [("hold", 0.0), (1.5, 0.0), ("nan", math.nan)]:
        got = make(family, rule).derivative(points)
        assert all_bits(got[: len(INSIDE)]) == all_bits(extended.derivative(np.array(INSIDE)))
        assert all_bits(got[len(INSIDE):]) == all_bits([outside] * len(OUTSIDE))
    periodic = make(family, "periodic")
    assert all_bits(periodic.derivative(OUTSIDE, 2)) == all_bits([extended.derivative(wrap(x), 2) for x in OUTSIDE])
    with pytest.raises(ValueError, match="outside interpolation range"):
        make(family, "raise").derivative(HI + 1.0)


@pytest.mark.parametrize("family", FAMILIES)
def test_integral_follows_evaluation(family):
    extended = make(family, "extend")
    inner = extended.integrate(LO, HI)
    end_values = extended(LO), extended(HI)
    assert make(family, "hold").integrate(LO - 2.0, HI + 0.5) == pytest.approx(
        end_values[0] * 2.0 + inner + end_values[1] * 0.5, rel=1e-13, abs=1e-13)
    assert make(family, (1.0, -4.0)).integrate(HI + 0.5, LO - 2.0) == pytest.approx(-(2.0 + inner - 2.0), rel=1e-13)
    periodic = make(family, "periodic")
    assert periodic.integrate(LO - 2 * PERIOD, HI + PERIOD) == pytest.approx(4 * inner, rel=1e-12, abs=1e-12)
    assert periodic.integrate(LO + 0.3 + 3 * PERIOD, LO + 1.1 + 3 * PERIOD) == pytest.approx(
        extended.integrate(LO + 0.3, LO + 1.1), rel=1e-9, abs=1e-12)
    assert math.isnan(make(family, "nan").integrate(LO, HI + 1.0))
    with pytest.raises(ValueError, match="outside interpolation range"):
        make(family, "raise").integrate(LO - 1.0, HI)
    # Inside the range every rule gives the core's own bits.
    for rule in RULES:
        assert all_bits([make(family, rule).integrate(0.3, 2.2)]) == all_bits([extended.integrate(0.3, 2.2)])


@pytest.mark.parametrize("family", FAMILIES)
def test_a_rule_travels_with_repr_pickle_copy_and_setter(family):
    for rule, text in [("nan", "extrapolate='nan'"), (0.5, "extrapolate=0.5"), ((0.0, 1.0), "extrapolate=(0.0, 1.0)")]:
        interp = make(family, rule)
        assert repr(interp).endswith(", " + text + ")")
        assert interp.extrapolate == rule
        for other in (pickle.loads(pickle.dumps(interp)), copy.copy(interp), copy.deepcopy(interp)):
            assert repr(other) == repr(interp) and other.extrapolate == rule
            assert all_bits(other(OUTSIDE)) == all_bits(interp(OUTSIDE))
    cls = METHODS[FAMILIES.index(family)].cls
    assert cls(*TEST_INPUTS[family][0], extrapolate="nan").extrapolate == "nan"
    # None is the class's default, at construction and later.
    assert cls(*TEST_INPUTS[family][0], extrapolate=None).extrapolate == DEFAULTS.get(family, "extend")
    interp.extrapolate = None
    assert interp.extrapolate == DEFAULTS.get(family, "extend") and "extrapolate" not in repr(interp)


@pytest.mark.parametrize(
    "bad", ["clip", "", True, (1.0,), (1.0, 2.0, 3.0), (1.0, "a"), [None, 1.0], 1j, {"a": 1}], ids=repr)
def test_unknown_rules_are_refused_by_name(bad):
    interp = make("cubic_spline")
    with pytest.raises(ValueError, match=r"^Unknown extrapolate .*Available: 'extend', 'hold', 'nan', 'raise', "
                       r"'periodic', a float, or a pair \(below, above\) of floats$"):
        interp.extrapolate = bad
    with pytest.raises(ValueError, match="Unknown extrapolate"):
        curvanta.LinearInterpolator(extrapolate=bad)
    assert interp.extrapolate == "extend"
    with pytest.raises(AttributeError):
        del interp.extrapolate


def test_periodic_splines_repeat_outside_by_default():
    x = np.linspace(0.0, 2 * np.pi, 9)
    spline = curvanta.CubicSplineInterpolator(bc_type="periodic")
    spline.fit(x, np.sin(x))
    assert spline.extrapolate == "periodic"
    assert repr(spline).endswith("bc_type='periodic')")
    assert spline(2 * np.pi + 1.0) == spline((2 * np.pi + 1.0) % (2 * np.pi))
    spline.extrapolate = "extend"
    assert "extrapolate='extend'" in repr(spline)
    restored = pickle.loads(pickle.dumps(spline))
    assert restored.extrapolate == "extend" and repr(restored) == repr(spline)


def test_chebyshev_extends_its_series():
    cheb = curvanta.ChebyshevInterpolator(8, -1.0, 3.0, extrapolate="extend")
    cheb.fit_function(math.exp)
    c = cheb.get_coefficients()
    for x in [-2.0, 3.5, 5.0]:
        u = (2 * x - 2.0) / 4.0
        assert cheb(x) == pytest.approx(np.polynomial.chebyshev.chebval(u, c), rel=1e-12)


def test_linear_extends_its_end_lines():
    lin = curvanta.LinearInterpolator(extrapolate="extend")
    lin.fit([0.0, 1.0, 3.0], [1.0, 2.0, -2.0])
    assert lin([-1.0, 4.0]) == [0.0, -4.0]
    assert lin.derivative([-1.0, 4.0]) == [1.0, -2.0]
    assert lin.integrate(-1.0, 0.0) == 0.5


@settings(max_examples=60, deadline=None)
@given(family=st.sampled_from(FAMILIES), rule=st.sampled_from(RULES),
       xs=st.lists(st.floats(LO - 20.0, HI + 20.0), min_size=1, max_size=40))
def test_batches_equal_single_calls(family, rule, xs):
    interp = make(family, rule)
    if rule == "raise":
        xs = [min(max(x, LO), HI) for x in xs]
    singles = [interp(x) for x in xs]
    if family == "chebyshev":  # its batches map x their own way
        singles = expected(rule, xs, lambda ps: make(family, "extend")(np.array(ps)) if ps else [])
    assert all_bits(interp(xs)) == all_bits(singles)
    assert all_bits(interp(np.array(xs))) == all_bits(singles)
    derivatives = interp.derivative(np.array(xs))
    assert all_bits(derivatives) == all_bits([interp.derivative(x) for x in xs])
