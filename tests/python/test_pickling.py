"""Pickling and copying: every class, fitted or not, comes back answering every
call bit for bit as the original; a state that was tampered with is refused."""
import copy
import math
import multiprocessing
import pickle
from concurrent.futures import ProcessPoolExecutor

import numpy as np
import pytest

import curvanta
from instances import FACTORIES as REGISTRY_FACTORIES, METHODS, TEST_INPUTS, refit

X = [0.0, 0.5, 1.25, 2.0, 3.5, 4.0]
Y = [1.0, -0.5, 2.0, 0.25, -1.0, 3.0]
DY = [0.0, 1.0, -1.0, 0.5, 2.0, -0.25]
UNIFORM = [0.0, 1.0, 2.0, 3.0, 4.0]
PROBES = np.array([-1.0, -0.0, 0.0, 0.1, 0.5, 0.75, 1.0, 1.3, 2.0, 2.9, 3.5, 3.99, 4.0, 7.5,
                   math.inf, -math.inf, math.nan, 1e300])


def runge(t):
    return 1.0 / (1.0 + 25.0 * t * t)


def linear_updated():
    i = curvanta.LinearInterpolator()
    i.fit([2.0, 0.0, 1.0, 3.0], [4.0, 0.0, 1.0, 9.0])
    i.update_y([0.5, 1.5, -2.0, 4.0])
    i.add_point(1.5, 7.0)
    return i


def lagrange_grown():
    i = curvanta.LagrangeInterpolator()
    i.fit(X[:4], Y[:4])
    i.add_point(3.5, -1.0)
    i.add_point(-0.75, 0.3)
    i.update_y([1.0, 2.0, 3.0, 4.0, 5.0, -6.0])
    return i


def chebyshev_switched():
    i = curvanta.ChebyshevInterpolator(n_points=17, x_min=-1.0, x_max=2.0)
    i.fit_function(runge)
    i.set_method(False)
    return i


def pchip_grown():
    i = curvanta.PchipInterpolator()
    i.fit([2.0, 0.0, 1.0, 3.0], [4.0, 0.0, 1.0, 9.0])
    i.add_point(1.5, 7.0)
    i.update_y([0.5, 1.5, -2.0, 4.0, 3.0])
    return i


def cubic_hermite_grown():
    i = curvanta.CubicHermiteSplineInterpolator()
    i.fit(X, Y, DY)
    i.add_point(-1.0, 2.0, -0.0)
    i.update_y([v * 3.0 for v in Y] + [1.0], [-0.0] + DY)
    return i


def fitted(cls, *args, fit=(X, Y), **kwargs):
    def make():
        i = cls(*args, **kwargs)
        i.fit(*fit)
        return i
    return make


# (id, factory): every class unfitted, fitted, and after each mutator.
CASES = [
    ("linear-new", curvanta.LinearInterpolator),
    ("linear", fitted(curvanta.LinearInterpolator)),
    ("linear-uniform", fitted(curvanta.LinearInterpolator, fit=(UNIFORM, Y[:5]))),
    ("linear-updated", linear_updated),
    ("quadratic-new", curvanta.QuadraticInterpolator),
    ("quadratic", fitted(curvanta.QuadraticInterpolator)),
    ("quadratic-uniform", fitted(curvanta.QuadraticInterpolator, fit=(UNIFORM, Y[:5]))),
    ("cubic-new", curvanta.CubicSplineInterpolator),
    ("cubic", fitted(curvanta.CubicSplineInterpolator)),
    ("cubic-uniform", fitted(curvanta.CubicSplineInterpolator, fit=(UNIFORM, Y[:5]))),
    ("cubic-two", fitted(curvanta.CubicSplineInterpolator, fit=([0.0, -0.0 + 1.0], [1.0, 2.0]))),
    ("cubic-natural-new", lambda: curvanta.CubicSplineInterpolator("natural")),
    ("cubic-periodic", fitted(curvanta.CubicSplineInterpolator, "periodic", fit=(X, Y[:-1] + Y[:1]))),
    ("cubic-derivatives", fitted(curvanta.CubicSplineInterpolator, bc_type=((1, -0.0), (2, 1e300)))),
    ("hermite-new", curvanta.HermiteInterpolator),
    ("hermite", fitted(curvanta.HermiteInterpolator, fit=(X, Y, DY))),
    ("lagrange-new", curvanta.LagrangeInterpolator),
    ("lagrange", fitted(curvanta.LagrangeInterpolator)),
    ("lagrange-grown", lagrange_grown),
    ("newton-new", curvanta.NewtonInterpolator),
    ("newton", fitted(curvanta.NewtonInterpolator)),
    ("chebyshev-new", lambda: curvanta.ChebyshevInterpolator(5, 0.0, 3.0, False)),
    ("chebyshev", fitted(curvanta.ChebyshevInterpolator, 6, fit=(Y,))),
    ("chebyshev-switched", chebyshev_switched),
    ("least-squares-new", lambda: curvanta.LeastSquaresInterpolator(degree=4)),
    ("least-squares", fitted(curvanta.LeastSquaresInterpolator, 3)),
    ("rbf-new", lambda: curvanta.RBFInterpolator("thin_plate_spline", 0.5)),
    ("rbf", fitted(curvanta.RBFInterpolator)),
    ("rbf-uniform", fitted(curvanta.RBFInterpolator, "gaussian", 0.7, fit=(UNIFORM, Y[:5]))),
    ("rbf-multiquadric", fitted(curvanta.RBFInterpolator, kernel="multiquadric", epsilon=2.0)),
    ("pchip-grown", pchip_grown),
    ("cubic-hermite-grown", cubic_hermite_grown),
]
# Every class of the registry that no case above holds, unfitted and as the
# tests make it.
_held = {(type(i), "not fitted" in repr(i)) for i in (f() for _, f in CASES)}
CASES += [(m.family + "-new", lambda m=m: m.cls(*TEST_INPUTS[m.family][0]))
          for m in METHODS if (m.cls, True) not in _held]
CASES += [(m.family, REGISTRY_FACTORIES[m.family]) for m in METHODS if (m.cls, False) not in _held]
IDS = [c[0] for c in CASES]
FACTORIES = [c[1] for c in CASES]


def test_the_cases_hold_every_class_unfitted_and_fitted():
    seen = {(type(i), "not fitted" in repr(i)) for i in (f() for f in FACTORIES)}
    assert seen == {(m.cls, unfitted) for m in METHODS for unfitted in (True, False)}

def getters(interp):
    """The methods that read a fit: every get_*, r_squared and num_segments."""
    return [g for g in dir(interp) if g.startswith("get_")] + ["r_squared", "num_segments"]


def outcome(f, *args):
    try:
        result = f(*args)
    except ValueError as e:
        return ("ValueError", str(e))
    if isinstance(result, np.ndarray):
        return ("array", result.dtype.str, result.tobytes())
    if isinstance(result, list):
        return ("list", np.array(result, dtype=np.float64).tobytes())
    if isinstance(result, float):
        return ("float", np.float64(result).tobytes())
    return (type(result).__name__, result)


def answers(interp):
    """Everything a reader can ask, in exact bits."""
    got = [repr(interp), outcome(interp, PROBES), outcome(interp, PROBES.tolist())]
    got += [outcome(interp, float(p)) for p in PROBES]
    got += [outcome(getattr(interp, g)) for g in getters(interp) if hasattr(interp, g)]
    return got


@pytest.fixture(params=FACTORIES, ids=IDS)
def original(request):
    return request.param()


@pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
def test_pickle_round_trip_answers_bit_for_bit(original, protocol):
    clone = pickle.loads(pickle.dumps(original, protocol))
    assert type(clone) is type(original)
    assert answers(clone) == answers(original)


@pytest.mark.parametrize("how", [copy.copy, copy.deepcopy, lambda i: copy.deepcopy([i, i])[0]])
def test_copies_answer_bit_for_bit_and_are_independent(original, how):
    clone = how(original)
    assert clone is not original and type(clone) is type(original)
    before = answers(original)
    assert answers(clone) == before
    if isinstance(clone, curvanta.ChebyshevInterpolator):
        clone.fit([1.0] * len(clone.get_nodes()))
    else:
        refit(clone, [0.0, 1.0, 2.0, 3.0, 4.0, 5.0], [1.0, 2.0, 0.0, 5.0, 2.0, 1.0])  # periodic ends too
    assert answers(original) == before


def _count(interp):
    return len(interp.__reduce__()[2][3]) // 8


@pytest.mark.parametrize("mutate", [
    lambda i: i.add_point(0.8, 2.5),
    lambda i: i.update_y([float(k % 3) - 0.5 for k in range(_count(i))]),
], ids=["add_point", "update_y"])
@pytest.mark.parametrize("make", [linear_updated, lagrange_grown], ids=["linear", "lagrange"])
def test_mutators_after_a_round_trip_act_as_on_the_original(make, mutate):
    original = make()
    clone = pickle.loads(pickle.dumps(original))
    mutate(original)
    mutate(clone)
    assert answers(clone) == answers(original)


def test_chebyshev_set_method_after_a_round_trip_acts_as_on_the_original():
    original = chebyshev_switched()
    clone = pickle.loads(pickle.dumps(original))
    original.set_method(True)
    clone.set_method(True)
    assert answers(clone) == answers(original)


def test_pickled_state_keeps_nan_and_signed_zero_bits():
    interp = curvanta.LinearInterpolator()
    nan = np.frombuffer(np.array([0x7FF8DEADBEEF0001], dtype=np.uint64).tobytes(), dtype=np.float64)[0]
    interp.fit([0.0, 1.0, 2.0], [-0.0, float(nan), 1.0])
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        clone = pickle.loads(pickle.dumps(interp, protocol))
        assert clone.__reduce__()[2] == interp.__reduce__()[2]


def _evaluate(interp):
    return answers(interp) + [outcome(interp, np.linspace(-0.5, 4.5, 1001))]


def test_process_pool_round_trip():
    fitted_ones = [i for i in (f() for f in FACTORIES) if "not fitted" not in repr(i)]
    expected = [_evaluate(i) for i in fitted_ones]
    ctx = multiprocessing.get_context("spawn")
    with ProcessPoolExecutor(max_workers=2, mp_context=ctx) as pool:
        assert list(pool.map(_evaluate, fitted_ones)) == expected


def _echo(conn):
    interp = conn.recv()
    conn.send((interp, _evaluate(interp)))
    conn.close()


def test_multiprocessing_pipe_round_trip_in_both_directions():
    original = lagrange_grown()
    ctx = multiprocessing.get_context("spawn")
    parent, child = ctx.Pipe()
    proc = ctx.Process(target=_echo, args=(child,))
    proc.start()
    parent.send(original)
    back, evaluated = parent.recv()
    proc.join(60)
    assert proc.exitcode == 0
    assert evaluated == _evaluate(original)
    assert answers(back) == answers(original)


def _tamper_cases():
    """(id, class, state) for states that must be refused."""
    cases = []
    for name, factory in CASES:
        interp = factory()
        state = interp.__reduce__()[2]
        cls = type(interp)
        cases.append((f"{name}-truncated", cls, state[:-1]))
        cases.append((f"{name}-extra", cls, state + (b"",)))
        cases.append((f"{name}-version", cls, (state[0], 2) + state[2:]))
        cases.append((f"{name}-tag", cls, ("SomethingElse",) + state[1:]))
        for k, item in enumerate(state[2:], start=2):
            if isinstance(item, bytes):
                if item:
                    cases.append((f"{name}-short{k}", cls, state[:k] + (item[:-8],) + state[k + 1:]))
                cases.append((f"{name}-ragged{k}", cls, state[:k] + (item + b"\0",) + state[k + 1:]))
                cases.append((f"{name}-type{k}", cls, state[:k] + (list(item),) + state[k + 1:]))
            elif isinstance(item, bool):
                cases.append((f"{name}-flip{k}", cls, state[:k] + (not item,) + state[k + 1:]))
                cases.append((f"{name}-int{k}", cls, state[:k] + (int(item),) + state[k + 1:]))
            elif isinstance(item, int):
                cases.append((f"{name}-count{k}", cls, state[:k] + (item + 1,) + state[k + 1:]))
                cases.append((f"{name}-neg{k}", cls, state[:k] + (-1,) + state[k + 1:]))
                cases.append((f"{name}-float{k}", cls, state[:k] + (float(item),) + state[k + 1:]))
            elif isinstance(item, str):
                cases.append((f"{name}-text{k}", cls, state[:k] + ("cubic",) + state[k + 1:]))
    return cases


TAMPERED = _tamper_cases()


# A fitted instance of each class, to receive the states.
WITNESS = {}
for _factory in FACTORIES:
    _interp = _factory()
    if "not fitted" not in repr(_interp):
        WITNESS.setdefault(type(_interp), _factory)


@pytest.mark.parametrize("cls,state", [c[1:] for c in TAMPERED], ids=[c[0] for c in TAMPERED])
def test_tampered_state_is_refused_and_leaves_the_instance_unchanged(cls, state):
    target = WITNESS[cls]()
    before = answers(target)
    try:
        target.__setstate__(state)
    except (ValueError, TypeError):
        assert answers(target) == before
        return
    # A few changes still describe a consistent interpolator (another degree
    # that the points allow, another node count of an unfitted Chebyshev
    # interpolator): then the instance holds exactly that state.
    assert target.__reduce__()[2] == state
    assert answers(pickle.loads(pickle.dumps(target))) == answers(target)


@pytest.mark.parametrize("state", [None, [], ("LinearInterpolator",), "state", b"", ()])
def test_state_of_the_wrong_shape_is_a_type_or_value_error(state):
    with pytest.raises((TypeError, ValueError)):
        curvanta.LinearInterpolator().__setstate__(state)


@pytest.mark.parametrize("cls,state,message", [
    (curvanta.LinearInterpolator, ("LinearInterpolator", 1, True, np.array([0.0, 0.0]).tobytes(),
                                   np.array([1.0, 2.0]).tobytes()), "x values must be distinct"),
    (curvanta.QuadraticInterpolator, ("QuadraticInterpolator", 1, True, np.array([0.0, 2.0, 1.0]).tobytes(),
                                      np.zeros(3).tobytes()), "strictly increasing"),
    (curvanta.CubicSplineInterpolator, ("CubicSplineInterpolator", 1, True, np.array([0.0, 1.0]).tobytes(),
                                        np.array([1.0, 1.0, 0.0, 0.0, 0.5]).tobytes()),
     "does not start at its knot"),
    (curvanta.CubicSplineInterpolator, ("CubicSplineInterpolator", 1, False, b"", b"", "cubic", 1,
                                        np.zeros(1).tobytes(), 1, np.zeros(1).tobytes()),
     "unknown end conditions 'cubic'"),
    (curvanta.CubicSplineInterpolator, ("CubicSplineInterpolator", 1, False, b"", b"", "derivatives", 2 ** 40,
                                        np.zeros(1).tobytes(), 1, np.zeros(1).tobytes()),
     "derivative order must be 1 or 2, got 4294967295"),
    (curvanta.CubicSplineInterpolator, ("CubicSplineInterpolator", 1, False, b"", b"", "natural"),
     r"expected 3 fields or 8, got 4"),
    (curvanta.RBFInterpolator, ("RBFInterpolator", 1, "gaussian", np.array([-1.0]).tobytes(), False, b"", b""),
     "epsilon must be positive"),
    (curvanta.RBFInterpolator, ("RBFInterpolator", 1, "gaussian", np.array([1.0]).tobytes(), True,
                                np.array([0.0, math.nan]).tobytes(), np.zeros(2).tobytes()), "NaN"),
    (curvanta.ChebyshevInterpolator, ("ChebyshevInterpolator", 1, 4, np.array([1.0]).tobytes(),
                                      np.array([0.0]).tobytes(), True, False, b""), "x_min must be less"),
    (curvanta.ChebyshevInterpolator, ("ChebyshevInterpolator", 1, 2 ** 62, np.array([0.0]).tobytes(),
                                      np.array([1.0]).tobytes(), True, True, np.zeros(3).tobytes()),
     "do not match n_points"),
])
def test_inconsistent_state_names_the_problem(cls, state, message):
    with pytest.raises(ValueError, match=message):
        cls().__setstate__(state)


def test_lagrange_weights_are_checked_against_the_points():
    interp = lagrange_grown()
    tag, version, fitted_, x, y, w, wy = interp.__reduce__()[2]
    weights = np.frombuffer(w, dtype="<f8").copy()
    weights[2] *= 1.001
    bad_wy = (weights * np.frombuffer(y, dtype="<f8")).astype("<f8").tobytes()
    with pytest.raises(ValueError, match="weights do not belong"):
        interp.__setstate__((tag, version, fitted_, x, y, weights.astype("<f8").tobytes(), bad_wy))
    with pytest.raises(ValueError, match="weighted values"):
        interp.__setstate__((tag, version, fitted_, x, y, w, bad_wy))


def test_setstate_is_a_mutator_and_meets_the_borrow():
    interp = curvanta.LinearInterpolator()
    state = fitted(curvanta.LinearInterpolator)().__reduce__()[2]

    class Evil:
        def __float__(self):
            interp.__setstate__(state)
            return 0.5

    interp.fit([0.0, 1.0], [0.0, 1.0])
    with pytest.raises(RuntimeError, match="Already"):
        interp.fit([Evil(), 2.0], [0.0, 1.0])


def test_the_classes_themselves_still_do_not_pickle_but_the_reference_names_them():
    ref = curvanta.LinearInterpolator().__reduce__()[0]
    assert ref().__class__ is curvanta.LinearInterpolator
    assert pickle.loads(pickle.dumps(ref))().__class__ is curvanta.LinearInterpolator
    with pytest.raises((pickle.PicklingError, AttributeError, TypeError)):
        pickle.dumps(curvanta.LinearInterpolator)
    with pytest.raises(TypeError):
        type(ref)()


def test_spline_states_name_their_end_conditions_and_keep_the_default_format():
    """The default spline's state is the one of the versions before end
    conditions: tag, version, fitted, x, segments. Others append their name
    and both ends' (order, value); a state that spells out not-a-knot loads
    as the default."""
    x, y = [0.0, 1.0, 2.5, 3.0], [1.0, 2.0, 0.0, 1.0]
    default = fitted(curvanta.CubicSplineInterpolator, fit=(x, y))()
    state = default.__reduce__()[2]
    assert [type(f) for f in state] == [str, int, bool, bytes, bytes]
    natural = curvanta.CubicSplineInterpolator("natural").__reduce__()[2]
    assert natural == ("CubicSplineInterpolator", 1, False, b"", b"", "natural", 2,
                       np.zeros(1).tobytes(), 2, np.zeros(1).tobytes())
    explicit = curvanta.CubicSplineInterpolator()
    explicit.__setstate__(state + ("not-a-knot", 0, np.zeros(1).tobytes(), 0, np.zeros(1).tobytes()))
    assert answers(explicit) == answers(default)
    assert explicit.__reduce__()[2] == state
