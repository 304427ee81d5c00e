"""What every class shares: module, class objects, argument binding, value
conversions, call dispatch, borrows and the NumPy array path."""
import contextlib
import io
import sys
import warnings

import numpy as np
import pytest

import curvanta
from curvanta import LinearInterpolator
from instances import CLASS_NAMES, METHODS, not_fitted
from support import numpy_converts_one_element_arrays

NOT_FITTED = not_fitted(LinearInterpolator)
NO_KIND = "Input must be a float, list of floats, or NumPy array"

# From the registry, not from the module: a class the module lost still
# fails here instead of dropping out of the tests.
CLASSES = [m.cls for m in METHODS]


def message(call, exc=Exception):
    with pytest.raises(exc) as info:
        call()
    return type(info.value), str(info.value)


# ----------------------------------------------------------------- module --

def test_all_lists_the_classes_in_registration_order():
    assert curvanta.__all__ == CLASS_NAMES
    # The published classes keep their places; a new one comes after them.
    published = ["LinearInterpolator", "LagrangeInterpolator", "NewtonInterpolator",
                 "QuadraticInterpolator", "CubicSplineInterpolator", "HermiteInterpolator",
                 "LeastSquaresInterpolator", "RBFInterpolator", "ChebyshevInterpolator",
                 "CubicHermiteSplineInterpolator", "PchipInterpolator", "AkimaInterpolator",
                 "SteffenInterpolator", "StepInterpolator"]
    assert CLASS_NAMES[:len(published)] == published
    for name in curvanta.__all__:
        assert getattr(curvanta, name).__name__ == name


def test_module_docstring_example_runs():
    doc = curvanta.__doc__
    assert "C++" in doc.splitlines()[0]
    example = doc[doc.index("Example:\n") + len("Example:\n"):]
    lines = example.splitlines()
    assert lines == ["    from curvanta import LinearInterpolator", "    interp = LinearInterpolator()",
                     "    interp.fit([0.0, 1.0], [0.0, 1.0])", "    print(interp(0.5))  # 0.5"]
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        exec("\n".join(line[4:] for line in lines), {})
    assert printed.getvalue() == "0.5\n"  # what the example's comment promises


def test_internal_fault_is_not_bound_in_the_module():
    assert not hasattr(curvanta, "InternalFault")


def test_sub_interpreters_are_refused():
    try:
        import _interpreters as si  # CPython 3.13 on: the failure is returned
    except ImportError:
        si = pytest.importorskip("_xxsubinterpreters")  # before: it is raised
    interp = si.create()
    try:
        if hasattr(si, "RunFailedError"):
            with pytest.raises(si.RunFailedError) as info:
                si.run_string(interp, "import curvanta")
            text = str(info.value)
        else:
            text = si.run_string(interp, "import curvanta").formatted
        # From 3.12 CPython refuses the module itself, before its init runs.
        assert "ImportError" in text and ("sub-interpreters" in text or "subinterpreters" in text)
    finally:
        si.destroy(interp)


# ---------------------------------------------------------- class objects --

@pytest.mark.parametrize("cls", CLASSES, ids=CLASS_NAMES)
def test_class_properties(cls):
    assert cls.__module__ == "builtins"
    assert cls.__qualname__ == cls.__name__
    assert cls.__bases__ == (object,)
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    instance = cls()
    with pytest.raises(AttributeError):
        instance.new_attribute = 1
    assert not hasattr(instance, "__dict__")
    with pytest.raises(TypeError):
        import weakref
        weakref.ref(instance)
    assert cls.__text_signature__ is not None
    assert cls.__doc__ is not None and not cls.__doc__.startswith(cls.__name__ + "(")


# --------------------------------------------------------------- binding --

@pytest.mark.parametrize("call, text", [
    (lambda i: LinearInterpolator(1), "LinearInterpolator.__new__() takes 0 positional arguments but 1 was given"),
    (lambda i: LinearInterpolator(1, 2), "LinearInterpolator.__new__() takes 0 positional arguments but 2 were given"),
    (lambda i: LinearInterpolator(a=1), "LinearInterpolator.__new__() got an unexpected keyword argument 'a'"),
    (lambda i: i.fit([0.0, 1.0]), "LinearInterpolator.fit() missing 1 required positional argument: 'y'"),
    (lambda i: i.fit(y=[0.0, 1.0]), "LinearInterpolator.fit() missing 1 required positional argument: 'x'"),
    (lambda i: i.fit(), "LinearInterpolator.fit() missing 2 required positional arguments: 'x' and 'y'"),
    (lambda i: i.fit([0.0], [0.0], x=[1.0]), "LinearInterpolator.fit() got multiple values for argument 'x'"),
    (lambda i: i.fit(x=[0.0], y=[1.0], z=1), "LinearInterpolator.fit() got an unexpected keyword argument 'z'"),
    (lambda i: i.fit(**{"x": [0.0], "y": [1.0], "w": 1}),
     "LinearInterpolator.fit() got an unexpected keyword argument 'w'"),
    (lambda i: i.fit([0], [0], [0]), "LinearInterpolator.fit() takes 2 positional arguments but 3 were given"),
    (lambda i: i(), "LinearInterpolator.__call__() missing 1 required positional argument: 'x'"),
    (lambda i: i(1.0, 2.0), "LinearInterpolator.__call__() takes 1 positional arguments but 2 were given"),
    (lambda i: i(y=1.0), "LinearInterpolator.__call__() got an unexpected keyword argument 'y'"),
    (lambda i: i.fit(5, [1.0]), "argument 'x': 'int' object cannot be cast as 'Sequence'"),
    (lambda i: i.fit([0.0], None), "argument 'y': 'NoneType' object cannot be cast as 'Sequence'"),
    (lambda i: i.fit([0.0, "a"], [1.0, 2.0]), "argument 'x': must be real number, not str"),
    (lambda i: i.add_point(None, 1.0), "argument 'x_new': must be real number, not NoneType"),
])
def test_binding_and_conversion_texts(linear, call, text):
    assert message(lambda: call(linear), TypeError) == (TypeError, text)


def test_keywords_are_matched_by_value_and_by_position():
    interp = LinearInterpolator()
    key = "".join(["x"])  # not interned
    interp.fit(**{key: [0.0, 1.0], "y": [0.0, 2.0]})
    assert interp(x=0.5) == 1.0


def test_string_refused_as_a_sequence_with_a_cause(linear):
    with pytest.raises(TypeError) as info:
        linear.fit("ab", [1.0, 2.0])
    assert str(info.value).startswith("argument 'x': ")
    assert isinstance(info.value.__cause__, TypeError)


def test_conversion_errors_other_than_type_error_pass_unchanged(linear):
    with pytest.raises(OverflowError):
        linear.add_point(2 ** 2000, 1.0)


def test_sequences_of_numbers_are_accepted():
    interp = LinearInterpolator()
    interp.fit((0, 1, 2), range(3))
    assert interp(1.5) == 1.5
    interp.fit(np.array([0, 1, 2], dtype=np.int32), np.array([0, 2, 4], dtype=np.float32))
    assert interp(0.5) == 1.0
    interp.fit(np.array([0.0, 1.0, 2.0, 3.0])[::2], [np.float64(1), np.int8(3)])  # strided arrays too
    assert interp(1.0) == 2.0
    interp.fit(bytes([0, 1]), [True, False])
    assert interp(0.25) == 0.75


# --------------------------------------------------------------- dispatch --

class Floaty:
    def __float__(self):
        return 0.5


class Indexy:
    def __index__(self):
        return 1


@pytest.mark.parametrize("x, expected", [
    (1, 1.0), (True, 1.0), (np.float64(0.5), 0.5), (np.int64(2), 4.0), (np.array(1.5), 2.5), (Floaty(), 0.5),
    (Indexy(), 1.0), ((0.5, 1.5), [0.5, 2.5]), (range(2), [0.0, 1.0]), ([], []),
    (np.array([0, 1], dtype=np.int64), [0.0, 1.0]), (np.array([0.5, 1.5], dtype=np.float32), [0.5, 2.5]),
])
def test_dispatch_answers_by_kind(linear, x, expected):
    result = linear(x)
    assert type(result) is type(expected) and result == expected


@pytest.mark.parametrize("x", ["0.5", None, {0.5}, [0.5, None], 2 ** 2000, np.zeros((2, 2)), {}],
                         ids=["str", "None", "set", "bad item", "huge int", "2-D", "dict"])
def test_dispatch_refuses_other_kinds(linear, x):
    assert message(lambda: linear(x)) == (ValueError, NO_KIND)


def test_one_element_arrays_answer_alike_on_every_numpy(linear):
    # A float64 array gives an array and any other 1-D array a list, never the float that
    # NumPy 1.x would make of one element; the rows of a 2-D array convert where NumPy
    # allows it (1.x), and are refused where it does not (2.4 and later).
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        one = linear(np.array([0.5]))
        assert type(one) is np.ndarray and one.tolist() == [0.5]
        assert linear(np.array([0.5], dtype=np.float32)) == [0.5]
        assert linear(np.array([2], dtype=np.int64)) == [4.0]
    for column in (np.array([[0.5], [1.5]]), np.array([[0.5]])):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            if numpy_converts_one_element_arrays():
                assert linear(column) == [0.5, 2.5][:len(column)]
            else:
                assert message(lambda: linear(column)) == (ValueError, NO_KIND)


def test_results_hold_python_floats_not_numpy_scalars(linear):
    # NumPy 2 prints its scalars as np.float64(0.5): nothing returned may be one.
    assert repr(linear(np.array([0.5, 1.5], dtype=np.float32))) == "[0.5, 2.5]"
    assert repr(linear(np.float64(0.5))) == "0.5" and repr(linear(np.float32(0.5))) == "0.5"
    newton = curvanta.NewtonInterpolator()
    newton.fit(np.array([0.0, 1.0, 2.0]), [np.float64(1), np.float32(3), np.int64(7)])
    assert repr(newton.get_coefficients()) == "[1.0, 2.0, 1.0]"


def test_core_failures_do_not_fall_through():
    interp = LinearInterpolator()
    for x in (0.5, [], [0.5], (0.5,), np.array([]), np.array([0.5, 1.0])):
        assert message(lambda: interp(x)) == (ValueError, NOT_FITTED)


# ------------------------------------------------------------------ NumPy --

def test_float64_arrays_give_new_arrays(linear):
    data = np.array([0.5, 1.5, 3.0])
    out = linear(data)
    assert type(out) is np.ndarray and out.dtype == np.float64 and out.shape == (3,)
    assert out.tolist() == [0.5, 2.5, 4.0]
    assert not np.shares_memory(out, data)
    data[0] = 1.0
    assert out[0] == 0.5
    empty = linear(np.array([], dtype=np.float64))
    assert type(empty) is np.ndarray and empty.dtype == np.float64 and empty.shape == (0,)


def test_read_only_and_subclass_arrays_are_read_in_place(linear):
    data = np.array([0.5, 1.5])
    data.setflags(write=False)
    assert linear(data).tolist() == [0.5, 2.5]
    masked = np.ma.masked_array([0.5, 1.5])
    out = linear(masked)
    assert type(out) is np.ndarray and out.tolist() == [0.5, 2.5]


def test_strided_arrays_are_refused(linear):
    assert message(lambda: linear(np.arange(6.0)[::2]), TypeError) == (TypeError, "The given array is not contiguous")
    assert message(lambda: linear(np.arange(6.0)[::-1]), TypeError)[1] == "The given array is not contiguous"
    assert linear(np.arange(6.0)[::2].copy()).tolist() == [0.0, 4.0, 4.0]


def test_byte_swapped_arrays_take_the_sequence_rule(linear):
    swapped = np.array([0.5, 1.5], dtype=">f8" if sys.byteorder == "little" else "<f8")
    assert linear(swapped) == [0.5, 2.5]


# ---------------------------------------------------------------- borrows --

def test_a_conversion_that_refits_meets_the_shared_borrow(linear):
    seen = []

    class Sneaky:
        def __float__(self):
            try:
                linear.fit([0.0, 1.0], [5.0, 5.0])
            except RuntimeError as e:
                seen.append(str(e))
            return 0.5

    assert linear(Sneaky()) == 0.5
    assert seen == ["Already borrowed"]
    assert linear(1.5) == 2.5  # the borrow was released


def test_a_sequence_that_calls_back_during_fit_meets_the_exclusive_borrow(linear):
    seen = []

    class Sneaky:
        def __len__(self):
            return 2

        def __getitem__(self, i):
            if i >= 2:
                raise IndexError
            try:
                linear(0.0)
            except RuntimeError as e:
                seen.append(str(e))
            return float(i)

    linear.fit(Sneaky(), [0.0, 3.0])
    assert seen == ["Already mutably borrowed"] * 2
    assert linear(0.5) == 1.5
