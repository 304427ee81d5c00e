// PchipInterpolator: the Python surface of PchipCore.
#include "binding.hpp"
#include "cubic_hermite_core.hpp"
#include "docstrings.hpp"
#include "pickling.hpp"
#include "types.hpp"

namespace curvanta::py {
namespace {

using Core = PchipCore;

// clang-format off
PyDoc_STRVAR(pchip_doc,
             "PchipInterpolator(*, extrapolate=None)\n--\n\n"
             "PCHIP Monotone Piecewise Cubic Interpolator\n"
             "\n"
             "A piecewise cubic Hermite interpolant whose slopes keep the shape of the\n"
             "data (PCHIP: piecewise cubic Hermite interpolating polynomial), as SciPy's\n"
             "PchipInterpolator chooses them: monotone data give a monotone interpolant,\n"
             "no value leaves the range of its interval's two y values, and the first\n"
             "derivative is continuous. Two points give the straight line.\n"
             "\n"
             CURVANTA_DOC_HERMITE_VALUES "\n"
             "\n"
             CURVANTA_DOC_CALL_SECTIONS("Call fit(x, y) first.", "'extend'") "\n"
             "\n"
             "Notes\n"
             "-----\n"
             "The slopes follow Fritsch and Butland (SIAM J. Sci. Stat. Comput. 5, 1984):\n"
             "at an interior knot the weighted harmonic mean of the two neighbouring\n"
             "secants where both have one sign, 0 where their signs differ or one is 0;\n"
             "at the ends the one-sided three-point estimate, clipped to keep the shape.\n"
             "The fit costs O(n) for sorted x; ``update_y`` and ``add_point`` change a fit\n"
             "in place.\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> p = PchipInterpolator()\n"
             ">>> p.fit([0.0, 1.0, 2.0, 3.0], [0.0, 0.0, 1.0, 1.0])\n"
             ">>> p([0.5, 1.5, 2.5])  # flat, rising, flat: no overshoot\n"
             "[0.0, 0.5, 1.0]\n"
             ">>> p.get_slopes()\n"
             "[0.0, 0.0, 0.0, 0.0]");

// A docstring that begins "name($self, ...)\n--\n\n" gives CPython the method's
// __text_signature__, which inspect.signature reads; __doc__ shows only the text after the blank
// line. The text passed to CURVANTA_DOC_SORTED_FIT_RAISES is the message that the Raises section
// quotes for a fit with fewer than two points, and it matches the one in the example.
PyDoc_STRVAR(pchip_fit_doc,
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
             CURVANTA_DOC_SORTED_FIT_RAISES("PCHIP interpolation requires at least 2 data points") "\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> p = PchipInterpolator()\n"
             ">>> p.fit([2.0, 0.0, 1.0], [4.0, 0.0, 1.0])\n"
             ">>> p(1.0)\n"
             "1.0\n"
             ">>> p.fit([0.0], [1.0])\n"
             "Traceback (most recent call last):\n"
             "    ...\n"
             "ValueError: PCHIP interpolation requires at least 2 data points");

// The compiler joins the adjacent literals and the expanded CURVANTA_DOC_* macros into one string,
// so each macro has to expand to string literals. PyDoc_STRVAR declares the named static char
// array that holds the result.
PyDoc_STRVAR(pchip_update_y_doc,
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
             ">>> p = PchipInterpolator()\n"
             ">>> p.fit([0.0, 1.0, 2.0], [0.0, 1.0, 2.0])\n"
             ">>> p.update_y([2.0, 1.0, 0.0])\n"
             ">>> p(0.5)\n"
             "1.5");

// By the rules in the Notes, the example's knots become (0, 0), (1, 0), (2, 2), with secants 0 and
// 2. One secant is 0, so the middle slope is 0, and the right end's three-point estimate is ((2*1
// + 1)*2 - 1*0)/(1 + 1) = 3.
PyDoc_STRVAR(pchip_add_point_doc,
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
             ">>> p = PchipInterpolator()\n"
             ">>> p.fit([0.0, 2.0], [0.0, 2.0])\n"
             ">>> p.add_point(1.0, 0.0)\n"
             ">>> p.get_slopes()\n"
             "[0.0, 0.0, 3.0]");

// Traced the same way, the knots (0, 0), (1, 1), (2, 0) have secants 1 and -1, of opposite sign,
// which gives 0 in the middle. The end estimates are ((2 + 1)*1 - (-1))/2 = 2 and ((2 + 1)*(-1) -
// 1)/2 = -2.
PyDoc_STRVAR(pchip_get_slopes_doc,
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
             ">>> p = PchipInterpolator()\n"
             ">>> p.fit([0.0, 1.0, 2.0], [0.0, 1.0, 0.0])\n"
             ">>> p.get_slopes()\n"
             "[2.0, 0.0, -2.0]");

// Holds the derivative and integrate docstrings for this class. make_pchip_type passes its
// address, which stays valid because the object has static storage. Each macro takes the class
// name, a description, the same "Call fit(x, y) first." text the other not-fitted sections use, a
// string left empty here, and the examples.
const CalculusDocs calculus{
    CURVANTA_DOC_DERIVATIVE(
        "PchipInterpolator",
        "The derivative of the cubic that evaluation uses at x (the end cubics\n"
        "continue outside the knots); at a knot the first derivative is its slope.\n"
        "Orders from 4 on give 0.0.",
        "Call fit(x, y) first.", "",
        ">>> interp = PchipInterpolator()\n"
        ">>> interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 0.0])\n"
        ">>> interp.derivative([0.0, 1.0, 2.0])\n"
        "[2.0, 0.0, -2.0]\n"
        ">>> interp.derivative(0.5, order=4)\n"
        "0.0"),
    CURVANTA_DOC_INTEGRATE(
        "PchipInterpolator",
        "The integrals of the cubics, summed over the intervals, the end cubics\n"
        "continued outside the knots.",
        "Call fit(x, y) first.", "",
        ">>> interp = PchipInterpolator()\n"
        ">>> interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 0.0])\n"
        ">>> interp.integrate(0.0, 2.0)\n"
        "1.3333333333333335")};
// clang-format on

PyObject* get_slopes(PyObject* self, PyObject*) {
    // The lambda only reads the slopes from the instance's PchipCore. list_getter<Core> supplies
    // that core and builds the method's return value from what the lambda returns.
    return list_getter<Core>(self, [](Core& core) { return core.get_slopes(); });
}

}  // namespace

// make_xy_class puts fit first, followed by update_y, add_point and get_slopes in the order
// listed. make_pickled_class then appends __reduce__, __setstate__, __copy__, __deepcopy__ and the
// closing sentinel.
PyObject* make_pchip_type() {
    // make_pickled_class fills its static method table for PchipCore only on its first call and
    // reuses it afterwards, so the list passed here counts only the first time the type is made.
    // The constructor is plain_new, as make_plain_class chooses.
    return make_xy_class<Core>(pchip_doc, pchip_fit_doc,
                               {method("update_y", update_y_method<Core>, pchip_update_y_doc),
                                method("add_point", add_point_method<Core>, pchip_add_point_doc),
                                method("get_slopes", get_slopes, pchip_get_slopes_doc)},
                               &calculus);
}

}  // namespace curvanta::py
