// CubicSplineInterpolator: the Python surface of CubicSplineCore.
#include <algorithm>
#include <bit>
#include <cstring>

#include "binding.hpp"
#include "docstrings.hpp"
#include "pickling.hpp"
#include "cubic_spline_core.hpp"
#include "types.hpp"

namespace curvanta::py {
namespace {

using Core = CubicSplineCore;

// clang-format off
PyDoc_STRVAR(cubic_spline_doc,
             "CubicSplineInterpolator(bc_type='not-a-knot', *, extrapolate=None)\n--\n\n"
             "Cubic Spline Interpolator\n"
             "\n"
             "A stateful interpolator that pre-computes cubic spline segments for smooth\n"
             "C\u00b2 continuous interpolation.\n"
             "\n"
             "The end conditions are not-a-knot unless bc_type names others: the third\n"
             "derivative is then also continuous across the second and the second-to-last\n"
             "knots (as in SciPy's CubicSpline with bc_type=\"not-a-knot\"), so samples of\n"
             "a cubic polynomial at four or more knots are reproduced; three points give\n"
             "the parabola through them, two the straight line. Outside the knots the end\n"
             "cubics are continued, whatever the end conditions.\n"
             "\n"
             CURVANTA_DOC_CALL "\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "bc_type : str or tuple, default 'not-a-knot'\n"
             "    The end conditions, as SciPy's CubicSpline takes them:\n"
             "\n"
             "    - 'not-a-knot': the first and the last two segments are one cubic each.\n"
             "    - 'natural': the second derivative is 0 at both ends.\n"
             "    - 'clamped': the first derivative is 0 at both ends.\n"
             "    - 'periodic': the spline's first and second derivatives agree at both\n"
             "      ends; fit then needs y[0] equal to y[-1] (within 1e-15, absolute plus\n"
             "      relative to y[-1], as SciPy asks). Two points give the constant.\n"
             "    - ((order, value), (order, value)): at x[0] (the first pair) and at\n"
             "      x[-1] (the second), the derivative of that order, 1 or 2, takes that\n"
             "      value, a finite float.\n"
             "\n"
             "    Every end condition works from two points on. The repr names the end\n"
             "    conditions but for the default, inside its parentheses, as\n"
             "    \", bc_type='natural')\" or \", bc_type=((1, 0.5), (2, 0.0)))\".\n"
             CURVANTA_DOC_EXTRAPOLATE("'extend' ('periodic' with bc_type='periodic')")
             "\n"
             "Raises\n"
             "------\n"
             "ValueError\n"
             "    \"Unknown bc_type 'cubic'. Available: 'not-a-knot', 'natural', 'clamped',\n"
             "    'periodic', or ((order, value), (order, value))\" for any other string;\n"
             "    \"bc_type must be a pair ((order, value), (order, value)), got 3 items\"\n"
             "    for a tuple or list of another length, and the like for an end that is\n"
             "    not an (order, value) pair; \"left end condition: the derivative order\n"
             "    must be 1 or 2, got 3\" and \"right end condition: the value must be\n"
             "    finite, got NaN\" for a bad pair.\n"
             "TypeError\n"
             "    When bc_type is neither a str nor a tuple or list, or an order is not an\n"
             "    int or a value not a number.\n"
             CURVANTA_DOC_CALL_RAISES("Call fit(x, y) first.") "\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> s = CubicSplineInterpolator()\n"
             ">>> s.fit([0.0, 1.0, 2.0, 3.0, 4.0], [0.0, 1.0, 8.0, 27.0, 64.0])\n"
             ">>> s(2.5)\n"
             "15.625\n"
             ">>> s([0.5, 5.0])\n"
             "[0.125, 125.0]\n"
             ">>> n = CubicSplineInterpolator(bc_type=\"natural\")\n"
             ">>> n.fit([0.0, 1.0, 2.0], [0.0, 1.0, 0.0])\n"
             ">>> n(0.5)\n"
             "0.6875\n"
             ">>> n\n"
             "CubicSplineInterpolator(fitted with 3 points, 2 segments, x range: [0.00, 2.00], bc_type='natural')");

// The first line is the text signature that CPython reads for inspect and help, ending at the "--"
// line, so it must name the same parameters that fit_xy_method binds. The end conditions are
// described here although fit(x, y) takes no bc_type: __new__ fixed them.
PyDoc_STRVAR(cubic_spline_fit_doc,
             "fit($self, x, y)\n--\n\n"
             "Fit the interpolator with data points\n"
             "\n"
             "Computes the cubic spline segments with the end conditions chosen at\n"
             "construction. With the default, not-a-knot, the third derivative is\n"
             "continuous across the second and the second-to-last knots, so samples of a\n"
             "cubic polynomial at four or more knots are reproduced; three points give\n"
             "the parabola through them, two points the straight line. The y values are\n"
             "not kept.\n"
             "\n"
             CURVANTA_DOC_INCREASING_FIT("Cubic spline interpolation requires at least 2 data points") "\n"
             "ValueError\n"
             "    With bc_type='periodic', \"y[0] must equal y[-1] for periodic end\n"
             "    conditions, got y[0] = 0 and y[-1] = 1\" when they differ by more than\n"
             "    1e-15 (absolute plus relative); checked after x.\n"
             "\n"
             "Notes\n"
             "-----\n"
             "The segments come from solving the tridiagonal system for the second\n"
             "derivatives with the Thomas algorithm in O(n); periodic end conditions make\n"
             "it cyclic, solved with the Sherman-Morrison formula, also in O(n).\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> s = CubicSplineInterpolator()\n"
             ">>> s.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])\n"
             ">>> s(1.5)\n"
             "2.25");

// The count is one less than the number of points, so the example's three points x = 0, 1, 3
// report 2.
PyDoc_STRVAR(cubic_spline_num_segments_doc,
             "num_segments($self)\n--\n\n"
             "Get the number of spline segments\n"
             "\n"
             "Returns\n"
             "-------\n"
             "int\n"
             "    Number of cubic polynomial segments (n_points - 1)\n"
             "\n"
             CURVANTA_DOC_RAISES_NOT_FITTED("Call fit(x, y) first.") "\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> s = CubicSplineInterpolator()\n"
             ">>> s.fit([0.0, 1.0, 3.0], [1.0, 2.0, 0.0])\n"
             ">>> s.num_segments()\n"
             "2");
// clang-format on

PyObject* cubic_spline_num_segments(PyObject* self, PyObject*) {
    // reading<Core> hands the lambda the instance's core. A failed Result, such as the not-fitted
    // case that the docstring names, goes to raise_failure, which sets the Python exception, and
    // its return is passed on.
    return reading<Core>(self, [](Core& core) -> PyObject* {
        Result<std::uint64_t> r = core.num_segments();
        if (!r) return raise_failure(r);
        // The count is a std::uint64_t, and the unsigned long long conversion keeps every such
        // value.
        return PyLong_FromUnsignedLongLong(r.value());
    });
}

// ---------------------------------------------------------- end conditions --

// `order` and `value` of an (order, value) pair, the end named `side`; false
// with an exception set.
bool parse_end(PyObject* pair, Py_ssize_t index, const char* side, SplineEnd& out) {
    // Both tuple and list are taken. This check must come before the PySequence_Fast macros below,
    // which read a tuple's or list's items directly and take no other object. index, 0 or 1, names
    // the end by its position in bc_type; side names the same end as left or right.
    if (!PyTuple_Check(pair) && !PyList_Check(pair)) {
        PyErr_Format(PyExc_ValueError, "bc_type[%zd] must be a pair (order, value), not '%s'", index,
                     short_type_name(pair));
        return false;
    }
    // Exactly two items are allowed, so a three-item end such as (1, 0.5, 0) is refused here with
    // its count.
    if (PySequence_Fast_GET_SIZE(pair) != 2) {
        PyErr_Format(PyExc_ValueError, "bc_type[%zd] must be a pair (order, value), got %zd items", index,
                     PySequence_Fast_GET_SIZE(pair));
        return false;
    }
    PyObject* order = PySequence_Fast_GET_ITEM(pair, 0);
    // PyIndex_Check takes anything with __index__, bool included, so True passes as order 1, while
    // a float such as 1.0 is a TypeError.
    if (!PyIndex_Check(order)) {
        PyErr_Format(PyExc_TypeError, "bc_type[%zd]: the derivative order must be an int, not '%s'", index,
                     short_type_name(order));
        return false;
    }
    // PyNumber_Index gives a new reference. It must be released on every path below, which is why
    // each return after it is preceded by Py_DECREF.
    PyObject* number = PyNumber_Index(order);
    if (number == nullptr) return false;
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(number, &overflow);
    // -1 is both the error return and a real order, so PyErr_Occurred tells them apart. An order
    // of -1 itself reaches the range check below and is reported as "got -1".
    if (v == -1 && PyErr_Occurred()) {
        Py_DECREF(number);
        return false;
    }
    // An int beyond long long sets overflow instead of raising, so an order such as 10**30 joins 0
    // or 3 in this ValueError, whose %R shows the int. Only 1 and 2 pass.
    if (overflow != 0 || (v != 1 && v != 2)) {
        PyErr_Format(PyExc_ValueError, "%s end condition: the derivative order must be 1 or 2, got %R", side,
                     number);
        Py_DECREF(number);
        return false;
    }
    Py_DECREF(number);
    PyObject* given = PySequence_Fast_GET_ITEM(pair, 1);
    std::optional<double> value = to_double(given);
    if (!value) {
        // Only a TypeError from to_double is replaced by this message, which names the end's index
        // and the item's type. Any other exception that to_double sets is passed on unchanged.
        if (PyErr_ExceptionMatches(PyExc_TypeError)) {
            PyErr_Clear();
            PyErr_Format(PyExc_TypeError, "bc_type[%zd]: the value must be a number, not '%s'", index,
                         short_type_name(given));
        }
        return false;
    }
    // The cast is exact because v is 1 or 2 here. The value is stored as converted, and checks on
    // the two ends together are left to SplineEnds::derivatives in parse_ends.
    out = {static_cast<std::uint32_t>(v), *value};
    return true;
}

// The end conditions that bc_type names; nothing with an exception set.
std::optional<SplineEnds> parse_ends(PyObject* bc_type) {
    // A string must equal the name() of a named_ends factory exactly, case included. Each
    // candidate is built to read its name, and the matching one is built again to be returned.
    if (PyUnicode_Check(bc_type)) {
        const char* text = PyUnicode_AsUTF8(bc_type);
        // PyUnicode_AsUTF8 fails with its own exception set, for example on a string holding a
        // lone surrogate, which cannot be encoded.
        if (text == nullptr) return std::nullopt;
        for (SplineEnds (*make)() : named_ends)
            if (std::strcmp(text, make().name()) == 0) return make();
        // %R prints the string's repr, so bc_type='cubic' gives "Unknown bc_type 'cubic'. ..." as
        // the class docstring shows.
        PyErr_Format(PyExc_ValueError,
                     "Unknown bc_type %R. Available: 'not-a-knot', 'natural', 'clamped', 'periodic', or "
                     "((order, value), (order, value))",
                     bc_type);
        return std::nullopt;
    }
    // Anything other than a str, tuple or list is a TypeError. A wrong length or a bad end is a
    // ValueError, matching the docstring's split.
    if (!PyTuple_Check(bc_type) && !PyList_Check(bc_type)) {
        PyErr_Format(PyExc_TypeError,
                     "bc_type must be a str or a pair ((order, value), (order, value)), not '%s'",
                     short_type_name(bc_type));
        return std::nullopt;
    }
    // A three-item tuple gives "got 3 items".
    if (PySequence_Fast_GET_SIZE(bc_type) != 2) {
        PyErr_Format(PyExc_ValueError,
                     "bc_type must be a pair ((order, value), (order, value)), got %zd items",
                     PySequence_Fast_GET_SIZE(bc_type));
        return std::nullopt;
    }
    SplineEnd left, right;
    // A list's items are held here: a value's __float__ could change the list.
    PyObject* first = Py_NewRef(PySequence_Fast_GET_ITEM(bc_type, 0));
    PyObject* second = Py_NewRef(PySequence_Fast_GET_ITEM(bc_type, 1));
    // && short-circuits, so the right end is not parsed when the left one fails, and only the
    // first error is reported.
    const bool parsed = parse_end(first, 0, "left", left) && parse_end(second, 1, "right", right);
    // Both references are released on every outcome, whether parsing stopped at the left end, at
    // the right end or not at all.
    Py_DECREF(first);
    Py_DECREF(second);
    if (!parsed) return std::nullopt;
    // derivatives may still refuse the two ends together, and raise_core_error turns its error
    // into a Python exception.
    Result<SplineEnds> ends = SplineEnds::derivatives(left, right);
    if (!ends) {
        raise_core_error(ends.error());
        return std::nullopt;
    }
    return ends.value();
}

// The names list bc_type before extrapolate. bind leaves a slot null when its argument is not
// given, which is what the arg[0] check below relies on.
PyObject* cubic_spline_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static constexpr const char* names[] = {"bc_type", "extrapolate"};
    static constexpr Signature sig{class_name<Core>, "__new__", names, 0, 1};
    PyObject* arg[2];
    if (!bind(sig, args, kwargs, arg)) return nullptr;
    try {
        // ends keeps its default construction when bc_type is not passed, so only a given bc_type
        // goes through parse_ends.
        SplineEnds ends;
        if (arg[0] != nullptr) {
            std::optional<SplineEnds> parsed = parse_ends(arg[0]);
            if (!parsed) return nullptr;
            ends = *parsed;
        }
        // The lambda captures ends by value to build the core. new_instance also receives
        // extrapolate, which is null when it was not given.
        return new_instance<Core>(type, arg[1], [ends] { return Core(ends); });
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
}

}  // namespace

// fit is the shared fit_xy_method<Core>, not a function of this file. The class is made with
// make_pickled_class, where the Hermite class uses make_plain_class.
PyObject* make_cubic_spline_type() {
    return make_pickled_class<Core>(
        cubic_spline_doc, cubic_spline_new,
        {method("fit", fit_xy_method<Core>, cubic_spline_fit_doc),
         method("num_segments", cubic_spline_num_segments, cubic_spline_num_segments_doc)});
}

}  // namespace curvanta::py
