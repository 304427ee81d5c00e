// SteffenInterpolator: the Python surface of SteffenCore.
#include "binding.hpp"
#include "cubic_hermite_core.hpp"
#include "docstrings.hpp"
#include "pickling.hpp"
#include "types.hpp"

namespace curvanta::py {
namespace {

using Core = SteffenCore;

// clang-format off
PyDoc_STRVAR(steffen_doc,
             "SteffenInterpolator(*, extrapolate=None)\n--\n\n"
             "Steffen Monotone Piecewise Cubic Interpolator\n"
             "\n"
             "A piecewise cubic Hermite interpolant whose slopes follow Steffen's method\n"
             "(M. Steffen, Astron. Astrophys. 239, 1990), as GSL's steffen interpolation\n"
             "chooses them: monotone between the knots, no overshoot (no value leaves the\n"
             "range of its interval's two y values) and a continuous first derivative.\n"
             "Two points give the straight line.\n"
             "\n"
             CURVANTA_DOC_HERMITE_VALUES "\n"
             "\n"
             CURVANTA_DOC_CALL_SECTIONS("Call fit(x, y) first.", "'extend'") "\n"
             "\n"
             "Notes\n"
             "-----\n"
             "At an interior knot the slope is (sign s0 + sign s1) times the smallest of\n"
             "``|s0|``, ``|s1|`` and half the slope of the parabola through the knot and\n"
             "its two neighbours, s0 and s1 being the secants on either side; at the two\n"
             "ends it is the end secant. The fit costs O(n) for sorted x; ``update_y`` and\n"
             "``add_point`` change a fit in place.\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> s = SteffenInterpolator()\n"
             ">>> s.fit([0.0, 1.0, 2.0, 3.0], [0.0, 0.0, 1.0, 1.0])\n"
             ">>> s([0.5, 1.5, 2.5])  # flat, rising, flat: no overshoot\n"
             "[0.0, 0.5, 1.0]\n"
             ">>> s.get_slopes()\n"
             "[0.0, 0.0, 0.0, 0.0]");

// Each docstring opens with a signature line ending in "\n--\n\n", the form from which CPython
// takes __text_signature__, so help() and inspect show the parameters, with "$self" marking the
// bound argument. In the example, the unsorted x [2, 0, 1] with y [4, 0, 1] becomes x [0, 1, 2]
// with y [0, 1, 4], and the query on the knot 1.0 gives that knot's y, 1.0.
PyDoc_STRVAR(steffen_fit_doc,
             "fit($self, x, y)\n--\n\n"
             "Fit the interpolator with data points\n"
             "\n"
             "Sorts the points by x if they are not in increasing order (a stable sort\n"
             "that moves y along) and chooses the slope at every knot. A failed fit keeps\n"
             "the previous one.\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "x : sequence of float\n"
             "    x coordinates of the data points, in any order, pairwise distinct\n"
             "y : sequence of float\n"
             "    y coordinates of the data points, one for each x\n"
             "\n"
             CURVANTA_DOC_SORTED_FIT_RAISES("Steffen interpolation requires at least 2 data points") "\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> s = SteffenInterpolator()\n"
             ">>> s.fit([2.0, 0.0, 1.0], [4.0, 0.0, 1.0])\n"
             ">>> s(1.0)\n"
             "1.0\n"
             ">>> s.fit([0.0], [1.0])\n"
             "Traceback (most recent call last):\n"
             "    ...\n"
             "ValueError: Steffen interpolation requires at least 2 data points");

PyDoc_STRVAR(steffen_update_y_doc,
             "update_y($self, y)\n--\n\n"
             "Replace the data values and choose the slopes again\n"
             "\n"
             "The knots and their lookup stay as they are; the result is the same, bit\n"
             "for bit, as a fresh fit with the sorted x and the new y.\n"
             "\n"
             CURVANTA_DOC_SORTED_UPDATE_Y_SECTIONS
             "\n"
             "Examples\n"
             "--------\n"
             ">>> s = SteffenInterpolator()\n"
             ">>> s.fit([0.0, 1.0, 2.0], [0.0, 1.0, 2.0])\n"
             ">>> s.update_y([2.0, 1.0, 0.0])\n"
             ">>> s(0.5)\n"
             "1.5");

// Example: inserting (1, 0) between (0, 0) and (2, 2) makes the secants 0 and 2. The new interior
// slope is (0 + 1) times min(0, 2, ...) = 0, and the end slopes are the end secants 0 and 2, so
// get_slopes gives [0.0, 0.0, 2.0].
PyDoc_STRVAR(steffen_add_point_doc,
             "add_point($self, x_new, y_new)\n--\n\n"
             "Add a new data point, inserting it at its sorted position\n"
             "\n"
             "The slopes within two knots of the new point are chosen again, the others\n"
             "kept: the result is the same, bit for bit, as a fresh fit with every point.\n"
             "\n"
             CURVANTA_DOC_SORTED_ADD_POINT_SECTIONS
             "\n"
             "Examples\n"
             "--------\n"
             ">>> s = SteffenInterpolator()\n"
             ">>> s.fit([0.0, 2.0], [0.0, 2.0])\n"
             ">>> s.add_point(1.0, 0.0)\n"
             ">>> s.get_slopes()\n"
             "[0.0, 0.0, 2.0]");

// Example: the secants around the middle knot are 1 and -1, so the sign sum 1 + (-1) is 0 and the
// peak gets slope 0, while the two ends take their secants, 1 and -1.
PyDoc_STRVAR(steffen_get_slopes_doc,
             "get_slopes($self)\n--\n\n"
             "Get the slope chosen at each knot\n"
             "\n"
             "Returns\n"
             "-------\n"
             "list of float\n"
             "    The first derivative at each knot, in the order of the sorted x values\n"
             "\n"
             CURVANTA_DOC_RAISES_NOT_FITTED("Call fit(x, y) first.") "\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> s = SteffenInterpolator()\n"
             ">>> s.fit([0.0, 1.0, 2.0], [0.0, 1.0, 0.0])\n"
             ">>> s.get_slopes()\n"
             "[1.0, 0.0, -1.0]");

// The integral example sums two Hermite cubics of width 1, each h(y0 + y1)/2 + h^2(m0 - m1)/12. On
// [0, 1] that is 0.5 + (1 - 0)/12, and on [1, 2] it is 0.5 + (0 - (-1))/12, so each is 0.58333...
// and together they give 1.1666666666666667. Orders from 4 give 0.0 because the fourth derivative
// of a cubic is zero.
const CalculusDocs calculus{
    CURVANTA_DOC_DERIVATIVE(
        "SteffenInterpolator",
        "The derivative of the cubic that evaluation uses at x (the end cubics\n"
        "continue outside the knots); at a knot the first derivative is its slope.\n"
        "Orders from 4 on give 0.0.",
        "Call fit(x, y) first.", "",
        ">>> interp = SteffenInterpolator()\n"
        ">>> interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 0.0])\n"
        ">>> interp.derivative([0.0, 1.0, 2.0])\n"
        "[1.0, 0.0, -1.0]\n"
        ">>> interp.derivative(0.5, order=4)\n"
        "0.0"),
    CURVANTA_DOC_INTEGRATE(
        "SteffenInterpolator",
        "The integrals of the cubics, summed over the intervals, the end cubics\n"
        "continued outside the knots.",
        "Call fit(x, y) first.", "",
        ">>> interp = SteffenInterpolator()\n"
        ">>> interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 0.0])\n"
        ">>> interp.integrate(0.0, 2.0)\n"
        "1.1666666666666667")};
// clang-format on

PyObject* get_slopes(PyObject* self, PyObject*) {
    // The lambda runs on the instance's core and returns its slopes in sorted-x order; list_getter
    // turns them into the list that get_slopes() returns.
    return list_getter<Core>(self, [](Core& core) { return core.get_slopes(); });
}

}  // namespace

// Builds the SteffenInterpolator class from SteffenCore, with the Steffen docstrings and the
// calculus docs above.
PyObject* make_steffen_type() {
    // make_xy_class gets the fit docstring as its own argument, so fit is not in this list.
    // update_y and add_point are the generic templates instantiated for SteffenCore; only
    // get_slopes is specific to this file.
    return make_xy_class<Core>(steffen_doc, steffen_fit_doc,
                               {method("update_y", update_y_method<Core>, steffen_update_y_doc),
                                method("add_point", add_point_method<Core>, steffen_add_point_doc),
                                method("get_slopes", get_slopes, steffen_get_slopes_doc)},
                               &calculus);
}

}  // namespace curvanta::py
