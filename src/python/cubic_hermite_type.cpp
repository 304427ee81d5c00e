// CubicHermiteSplineInterpolator: the Python surface of CubicHermiteSplineCore.
#include "binding.hpp"
#include "cubic_hermite_core.hpp"
#include "docstrings.hpp"
#include "pickling.hpp"
#include "types.hpp"

namespace curvanta::py {
namespace {

using Core = CubicHermiteSplineCore;

// clang-format off
PyDoc_STRVAR(cubic_hermite_doc,
             "CubicHermiteSplineInterpolator(*, extrapolate=None)\n--\n\n"
             "Piecewise Cubic Hermite Interpolator with Given Slopes\n"
             "\n"
             "On each interval between neighbouring knots, the cubic that takes the given\n"
             "values and first derivatives (slopes) at both ends, as SciPy's\n"
             "CubicHermiteSpline: the interpolant and its first derivative are\n"
             "continuous. A cubic sampled with its exact slopes is reproduced. Two points\n"
             "give the one cubic through them with their slopes.\n"
             "\n"
             CURVANTA_DOC_HERMITE_VALUES "\n"
             "\n"
             CURVANTA_DOC_CALL_SECTIONS("Call fit(x, y, dy) first.", "'extend'") "\n"
             "\n"
             "Notes\n"
             "-----\n"
             "The fit keeps the sorted knots, values and slopes and prepares the lookup of\n"
             "the intervals (O(1) on uniform knots or through a bucket table, a sweep for\n"
             "sorted batches); each query forms its interval's cubic from them.\n"
             "``update_y`` and ``add_point`` change a fit in place.\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> h = CubicHermiteSplineInterpolator()\n"
             ">>> h.fit([0.0, 1.0, 2.0], [0.0, 1.0, 8.0], [0.0, 3.0, 12.0])  # x**3\n"
             ">>> h(1.5)\n"
             "3.375\n"
             ">>> h([0.5, 2.5])\n"
             "[0.125, 15.625]");

// The fit example passes x = [1, 0]. After the stable sort the points are (0, 0) and (1, 1), both
// with slope 0. Their cubic is 3t**2 - 2t**3, which gives 0.75 - 0.25 = 0.5 at t = 0.5.
PyDoc_STRVAR(cubic_hermite_fit_doc,
             "fit($self, x, y, dy)\n--\n\n"
             "Fit the interpolator with values and slopes\n"
             "\n"
             "Sorts the points by x if they are not in increasing order (a stable sort\n"
             "that moves y and dy along) and keeps them. A failed fit keeps the previous\n"
             "one.\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "x : sequence of float\n"
             "    x coordinates of the points, in any order, pairwise distinct\n"
             "y : sequence of float\n"
             "    Values at the points\n"
             "dy : sequence of float\n"
             "    First derivatives at the points\n"
             "\n"
             "Raises\n"
             "------\n"
             "ValueError\n"
             "    \"x and y must have the same length (3 vs 2)\" or \"x and dy must have the\n"
             "    same length (3 vs 2)\" when y or dy differs in length from x;\n"
             "    \"x, y, and dy cannot be empty\" when there are no points;\n"
             "    \"Cubic Hermite interpolation requires at least 2 data points\" for one;\n"
             CURVANTA_DOC_BAD_X "\n"
             "TypeError\n"
             "    When x, y or dy is not a sequence of numbers.\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> h = CubicHermiteSplineInterpolator()\n"
             ">>> h.fit([1.0, 0.0], [1.0, 0.0], [0.0, 0.0])  # sorted by x\n"
             ">>> h(0.5)\n"
             "0.5\n"
             ">>> h.fit([0.0], [0.0], [0.0])\n"
             "Traceback (most recent call last):\n"
             "    ...\n"
             "ValueError: Cubic Hermite interpolation requires at least 2 data points");

// In the example the first fit is the line y = x (slopes 1 and 1). update_y([1.0, 2.0]) keeps
// those slopes, which makes the line y = x + 1 and h(0.5) = 1.5. Zero values with zero slopes then
// give 0.0.
PyDoc_STRVAR(cubic_hermite_update_y_doc,
             "update_y($self, y, dy=None)\n--\n\n"
             "Replace the values, and the slopes if given, keeping the knots\n"
             "\n"
             "The knots and their lookup stay as they are; the result is the same, bit\n"
             "for bit, as a fresh fit with the sorted x and the new values.\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "y : sequence of float\n"
             "    New values, one per point, in the order of the sorted x values\n"
             "dy : sequence of float, optional\n"
             "    New slopes in the same order; without them the slopes are kept\n"
             "\n"
             "Raises\n"
             "------\n"
             "ValueError\n"
             "    \"Interpolator not fitted. Call fit(x, y, dy) first.\" before the first\n"
             "    fit; \"y must have length 3 (same as x), got 2\" or \"dy must have length\n"
             "    3 (same as x), got 2\" (the number of points, then the length given).\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> h = CubicHermiteSplineInterpolator()\n"
             ">>> h.fit([0.0, 1.0], [0.0, 1.0], [1.0, 1.0])\n"
             ">>> h.update_y([1.0, 2.0])\n"
             ">>> h(0.5)\n"
             "1.5\n"
             ">>> h.update_y([0.0, 0.0], [0.0, 0.0])\n"
             ">>> h(0.5)\n"
             "0.0");

// In the example, x**3 is sampled at 0 and 2 with its slopes 0 and 12. Adding (1, 1, 3) makes the
// interval [0, 1] the cubic with values 0, 1 and slopes 0, 3, which is x**3 itself, so h(0.5) =
// 0.125.
PyDoc_STRVAR(cubic_hermite_add_point_doc,
             "add_point($self, x_new, y_new, dy_new)\n--\n\n"
             "Add a point with its slope, inserting it at its sorted position\n"
             "\n"
             "Only the two intervals beside the new point change; the result is the same,\n"
             "bit for bit, as a fresh fit with every point.\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "x_new : float\n"
             "    x coordinate of the new point; must differ from every existing x value\n"
             "y_new : float\n"
             "    Value at the new point\n"
             "dy_new : float\n"
             "    Slope at the new point\n"
             "\n"
             "Raises\n"
             "------\n"
             "ValueError\n"
             "    \"Interpolator not fitted. Call fit(x, y, dy) first.\" before the first\n"
             "    fit; \"x_new must not be NaN\" or \"x_new must be finite\" for a NaN or\n"
             "    infinite x_new; \"x_new = 1.5 already exists in the data\" when x_new\n"
             "    equals an existing x value.\n"
             "TypeError\n"
             "    When x_new, y_new or dy_new is not a number.\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> h = CubicHermiteSplineInterpolator()\n"
             ">>> h.fit([0.0, 2.0], [0.0, 8.0], [0.0, 12.0])\n"
             ">>> h.add_point(1.0, 1.0, 3.0)\n"
             ">>> h(0.5)\n"
             "0.125");

// The example's slopes are given in unsorted order: sorting x = [1, 0] moves the slope 3 to x = 1,
// so the list reads [0.0, 3.0].
PyDoc_STRVAR(cubic_hermite_get_slopes_doc,
             "get_slopes($self)\n--\n\n"
             "Get the slope at each knot\n"
             "\n"
             "Returns\n"
             "-------\n"
             "list of float\n"
             "    The first derivative at each knot, in the order of the sorted x values\n"
             "\n"
             CURVANTA_DOC_RAISES_NOT_FITTED("Call fit(x, y, dy) first.") "\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> h = CubicHermiteSplineInterpolator()\n"
             ">>> h.fit([1.0, 0.0], [1.0, 0.0], [3.0, 0.0])\n"
             ">>> h.get_slopes()\n"
             "[0.0, 3.0]");

// Passed by address to make_plain_class; as a namespace-scope constant it lives for the whole
// program. The examples use x**3 on [0, 2]. The derivative at 1.5 is 3 * 2.25 = 6.75, the third
// derivative is 6 and the fourth is 0. The integral is 2**4 / 4 = 4.0, negated for swapped bounds.
const CalculusDocs calculus{
    CURVANTA_DOC_DERIVATIVE(
        "CubicHermiteSplineInterpolator",
        "The derivative of the cubic that evaluation uses at x (the end cubics\n"
        "continue outside the knots); at a knot the first derivative is its slope.\n"
        "Orders from 4 on give 0.0.",
        "Call fit(x, y, dy) first.", "",
        ">>> interp = CubicHermiteSplineInterpolator()\n"
        ">>> interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 8.0], [0.0, 3.0, 12.0])\n"
        ">>> interp.derivative(1.5)\n"
        "6.75\n"
        ">>> interp.derivative(1.5, order=3)\n"
        "6.0\n"
        ">>> interp.derivative(1.5, order=4)\n"
        "0.0"),
    CURVANTA_DOC_INTEGRATE(
        "CubicHermiteSplineInterpolator",
        "The integrals of the cubics, summed over the intervals, the end cubics\n"
        "continued outside the knots.",
        "Call fit(x, y, dy) first.", "",
        ">>> interp = CubicHermiteSplineInterpolator()\n"
        ">>> interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 8.0], [0.0, 3.0, 12.0])\n"
        ">>> interp.integrate(0.0, 2.0)\n"
        "4.0\n"
        ">>> interp.integrate(2.0, 0.0)\n"
        "-4.0")};
// clang-format on

PyObject* cubic_hermite_fit(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // The fit docstring's sorting and validation are not done in this binding; the three converted
    // vectors go straight to core.fit.
    static constexpr const char* names[] = {"x", "y", "dy"};
    // lists_method<Core, 3> converts x, y and dy, in that order, into the vectors of v. The
    // callback moves them into the core instead of copying them.
    return lists_method<Core, 3>(
        {class_name<Core>, "fit", names, 3}, self, args, nargs, kwnames,
        [](Core& core, auto& v) { return core.fit(std::move(v[0]), std::move(v[1]), std::move(v[2])); });
}

// update_y(y, dy=None): y, then dy if given, converted under the exclusive
// borrow.
PyObject* cubic_hermite_update_y(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // Two names; the docstring signature makes dy the optional one.
    static constexpr const char* names[] = {"y", "dy"};
    const Signature sig{class_name<Core>, "update_y", names, 1};
    return writing_method<Core, 2>(
        sig, self, args, nargs, kwnames, [](Core& core, PyObject** arg) -> PyObject* {
            // y is converted first. A failure here, or in dy below, returns before the core is
            // touched, so the fit stays as it was.
            auto y = arg_doubles(arg[0], "y");
            if (!y) return nullptr;
            // An omitted dy (an empty slot) and an explicit None both take the overload that keeps
            // the current slopes.
            if (arg[1] == nullptr || arg[1] == Py_None)
                return to_python(without_gil(y->size(), [&] { return core.update_y(std::move(*y)); }));
            auto dy = arg_doubles(arg[1], "dy");
            if (!dy) return nullptr;
            // y is moved into the core, while dy is passed as an lvalue.
            return to_python(without_gil(y->size(), [&] { return core.update_y(std::move(*y), *dy); }));
        });
}

// add_point(x_new, y_new, dy_new): three numbers, converted under the exclusive borrow as
// update_y's arguments are.
PyObject* cubic_hermite_add_point(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames) {
    static constexpr const char* names[] = {"x_new", "y_new", "dy_new"};
    const Signature sig{class_name<Core>, "add_point", names, 3};
    return writing_method<Core, 3>(sig, self, args, nargs, kwnames,
                                   [](Core& core, PyObject** arg) -> PyObject* {
                                       // All three numbers are converted before the core is
                                       // called, so a TypeError on dy_new leaves the fit
                                       // unchanged. names[k] gives each error its argument name.
                                       double v[3];
                                       for (int k = 0; k < 3; ++k) {
                                           auto value = arg_double(arg[k], names[k]);
                                           if (!value) return nullptr;
                                           v[k] = *value;
                                       }
                                       // The NaN, finiteness and duplicate checks listed in the
                                       // add_point docstring are not made in this binding; the
                                       // converted values go straight to core.add_point.
                                       return to_python(core.add_point(v[0], v[1], v[2]));
                                   });
}

// list_getter turns the result of core.get_slopes into a Python list. Before any fit, the
// docstring gives the not-fitted ValueError for this call.
PyObject* get_slopes(PyObject* self, PyObject*) {
    return list_getter<Core>(self, [](Core& core) { return core.get_slopes(); });
}

}  // namespace

PyObject* make_cubic_hermite_type() {
    // A plain class rather than a pickled one like ChebyshevInterpolator. It is given &calculus
    // here because this class is not among the nine rows of the table in calculus.cpp.
    return make_plain_class<Core>(cubic_hermite_doc,
                                  {method("fit", cubic_hermite_fit, cubic_hermite_fit_doc),
                                   method("update_y", cubic_hermite_update_y, cubic_hermite_update_y_doc),
                                   method("add_point", cubic_hermite_add_point, cubic_hermite_add_point_doc),
                                   method("get_slopes", get_slopes, cubic_hermite_get_slopes_doc)},
                                  &calculus);
}

}  // namespace curvanta::py
