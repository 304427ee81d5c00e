"""help() tells the truth: every class and public method is documented in
numpydoc form, the examples in the docstrings run as written, and no
docstring names an attribute that the class does not have."""
import builtins
import doctest
import math
import re

import numpy as np
import pytest

import curvanta
from instances import BY_CLASS, fit_arguments

CLASSES = [getattr(curvanta, name) for name in curvanta.__all__]

# The public methods that return something (and every getter, get_*); every
# other one returns None.
RETURNING = {"num_segments", "r_squared", "derivative", "integrate"}


def returns(name):
    return name in RETURNING or name.startswith("get_")


def public_methods(cls):
    return [getattr(cls, name) for name in sorted(vars(cls)) if not name.startswith("_") and callable(getattr(cls, name))]


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_the_properties_are_documented(cls):
    prop = vars(cls)["extrapolate"]
    assert prop.__doc__.splitlines()[0] == "What the interpolator answers outside its data"
    assert section(prop.__doc__, "Examples") is not None
    test_the_examples_run_as_written(f"{cls.__name__}.extrapolate", cls, prop)


def documented():
    """(id, owner class, object) for every class and public method."""
    for cls in CLASSES:
        yield cls.__name__, cls, cls
        for method in public_methods(cls):
            yield f"{cls.__name__}.{method.__name__}", cls, method


DOCUMENTED = list(documented())
IDS = [row[0] for row in DOCUMENTED]


def parameters(obj):
    """The parameter names of the text signature, without self."""
    names = re.findall(r"([A-Za-z_]\w*)(?:=[^,)]*)?", obj.__text_signature__.strip("()"))
    return [n for n in names if n != "self"]


def section(doc, title):
    """The body of a numpydoc section, or None."""
    m = re.search(rf"^{title}\n-{{{len(title)}}}\n(.*?)(?=^\w[\w ]*\n-+\n|\Z)", doc, re.M | re.S)
    return m.group(1) if m else None


@pytest.mark.parametrize("name, cls, obj", DOCUMENTED, ids=IDS)
def test_every_class_and_method_has_a_numpydoc_docstring(name, cls, obj):
    doc = obj.__doc__
    assert doc and doc.strip(), name
    summary = doc.splitlines()[0]
    assert summary and not summary.startswith(" "), name
    assert obj.__text_signature__ is not None, name
    params = parameters(obj)
    body = section(doc, "Parameters")
    if params:
        assert body is not None, name
        listed = re.findall(r"^(\w+) :", body, re.M)
        assert listed == params, name
    else:
        assert body is None, name
    gives = obj is not cls and returns(obj.__name__)
    assert (section(doc, "Returns") is not None) == gives, name
    assert section(doc, "Examples") is not None, name


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_the_returning_methods_are_those_that_return_something(cls):
    interp = fitted(cls)
    for method in public_methods(cls):
        if not parameters(method):
            assert (getattr(interp, method.__name__)() is not None) == returns(method.__name__)


def fitted(cls):
    interp = cls()
    if cls is curvanta.ChebyshevInterpolator:
        interp.fit([1.0] * 10)
    else:
        interp.fit(*fit_arguments(BY_CLASS[cls], [0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 0.0, 2.0], [1.0, 0.0, -1.0, 0.5]))
    return interp


@pytest.mark.parametrize("name, cls, obj", DOCUMENTED, ids=IDS)
def test_the_examples_run_as_written(name, cls, obj):
    globs = {"np": np, "math": math, **{n: getattr(curvanta, n) for n in curvanta.__all__}}
    test = doctest.DocTestParser().get_doctest(obj.__doc__, globs, name, None, 0)
    assert test.examples, name
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    out = []
    runner.run(test, out=out.append)
    assert runner.failures == 0, "".join(out)


@pytest.mark.parametrize("name, cls, obj", DOCUMENTED, ids=IDS)
def test_no_docstring_names_an_attribute_the_class_lacks(name, cls, obj):
    doc = obj.__doc__
    # No attribute lists: the classes keep their state behind methods.
    assert not re.search(r"^(# )?Attributes$", doc, re.M), name
    # Every name in double backticks is a member of the class, a parameter,
    # an input protocol or a builtin; ``interp(x)`` and the like are code.
    known = set(dir(cls)) | set(dir(builtins)) | set(curvanta.__all__) | {"__float__", "__index__"}
    for method in public_methods(cls) + [cls]:
        known |= set(parameters(method))
    for code in re.findall(r"``([^`]+)``", doc):
        if re.fullmatch(r"\w+", code):
            assert code in known, (name, code)
    # The names of the cores' state, which earlier docstrings listed as
    # attributes, appear only as real members.
    for state in ("x_values", "y_values", "fitted", "segments", "inv_spacing", "weighted_y"):
        if re.search(rf"`{state}`|\.{state}\b", doc):
            assert hasattr(cls, state), (name, state)


def test_the_cubic_spline_says_what_it_is():
    # Regression: the summary called the not-a-knot spline a natural one.
    # Natural ends are now one choice among others; not-a-knot is the default.
    cls = curvanta.CubicSplineInterpolator
    summary = cls.__doc__.partition("\n")[0]
    assert "natural" not in summary.lower()
    assert cls.__text_signature__ == "(bc_type='not-a-knot', *, extrapolate=None)"
    assert "natural" not in cls.fit.__doc__.lower()
