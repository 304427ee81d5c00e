// LinearInterpolator: the Python surface of LinearCore.
#include "binding.hpp"
#include "docstrings.hpp"
#include "pickling.hpp"
#include "linear_core.hpp"
#include "types.hpp"

namespace curvanta::py {
namespace {

using Core = LinearCore;

// clang-format off
PyDoc_STRVAR(linear_doc,
             "LinearInterpolator(*, extrapolate=None)\n--\n\n"
             "Linear Interpolator\n"
             "\n"
             "A stateful interpolator that performs piecewise linear interpolation\n"
             "through data points.\n"
             "\n"
             "Between two neighbouring knots the value is on the straight line through\n"
             "them; a query equal to a knot gives that knot's y, and outside the data the\n"
             "end values are held. A NaN query gives NaN.\n"
             "\n"
             CURVANTA_DOC_CALL_SECTIONS("Call fit(x, y) first.", "'hold'") "\n"
             "\n"
             "Notes\n"
             "-----\n"
             "Uniformly spaced knots are recognised at fit time and then looked up in\n"
             "O(1); otherwise a sorted batch is answered in one sweep and any other query\n"
             "by binary search, O(log n). ``update_y`` and ``add_point`` change a fit in\n"
             "place.\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> interp = LinearInterpolator()\n"
             ">>> interp.fit([2.0, 0.0, 1.0], [4.0, 0.0, 1.0])\n"
             ">>> interp(0.5)\n"
             "0.5\n"
             ">>> interp([0.5, 1.5, 3.0])\n"
             "[0.5, 2.5, 4.0]\n"
             ">>> interp(np.array([0.5, 1.5]))\n"
             "array([0.5, 2.5])");

// Worked example: after the fit, the segment from (1, 1) to (2, 4) has slope 3, so interp(1.5) = 1
// + 0.5 * 3 = 2.5. The failing call passes two x values and one y, reported as "(2 vs 1)" with x's
// length first. In the class example, x = [2, 0, 1] is sorted together with its y to x = [0, 1, 2]
// and y = [0, 1, 4] before the slopes are taken.
PyDoc_STRVAR(linear_fit_doc,
             "fit($self, x, y)\n--\n\n"
             "Fit the interpolator with data points\n"
             "\n"
             "Stores the data points for later evaluation. Unsorted x values are sorted\n"
             "automatically together with their y values, and the slope of every segment\n"
             "is computed once, here. A failed fit keeps the previous one.\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "x : sequence of float\n"
             "    x coordinates of the data points, in any order (sorted if necessary)\n"
             "y : sequence of float\n"
             "    y coordinates of the data points, one for each x\n"
             "\n"
             "Raises\n"
             "------\n"
             "ValueError\n"
             "    \"x and y must have the same length (3 vs 2)\" (the two lengths) when they\n"
             "    differ; \"x and y cannot be empty\" when there are no points;\n"
             CURVANTA_DOC_BAD_X "\n"
             CURVANTA_DOC_XY_TYPE_ERROR "\n"
             "\n"
             "Notes\n"
             "-----\n"
             "If the x values are not in strictly increasing order, both sequences are\n"
             "sorted by x (a stable sort). The interpolator keeps its own sorted copies;\n"
             "the caller's sequences are not changed.\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> interp = LinearInterpolator()\n"
             ">>> interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])\n"
             ">>> interp(1.5)\n"
             "2.5\n"
             ">>> interp.fit([0.0, 1.0], [0.0])\n"
             "Traceback (most recent call last):\n"
             "    ...\n"
             "ValueError: x and y must have the same length (2 vs 1)");

// In the example the new y gives the first segment the slope (2 - 0) / (1 - 0) = 2, so interp(0.5)
// moves from 0.5 to 1.0 while x stays [0, 1, 2] and keeps its order.
PyDoc_STRVAR(linear_update_y_doc,
             "update_y($self, y)\n--\n\n"
             "Replace the data values and recompute slopes\n"
             "\n"
             "Slopes depend on both x and y, so all slopes are recomputed in O(n); the x\n"
             "values and their sorted order are preserved. The result is the same, bit\n"
             "for bit, as a fresh fit with the sorted x and the new y.\n"
             "\n"
             CURVANTA_DOC_SORTED_UPDATE_Y_SECTIONS
             "\n"
             "Examples\n"
             "--------\n"
             ">>> interp = LinearInterpolator()\n"
             ">>> interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])\n"
             ">>> interp(0.5)\n"
             "0.5\n"
             ">>> interp.update_y([0.0, 2.0, 6.0])\n"
             ">>> interp(0.5)\n"
             "1.0");

// Worked example: before the insertion, 0.5 lies on the segment from (0, 0) to (2, 4) of slope 2
// and gives 1.0. Inserting (1, 1) at index 1 splits that segment into slopes 1 and 3, while the
// segment from 2 to 4 keeps slope 2, so interp(0.5) becomes 0.5.
PyDoc_STRVAR(linear_add_point_doc,
             "add_point($self, x_new, y_new)\n--\n\n"
             "Add a new data point, inserting at the correct sorted position\n"
             "\n"
             "A binary search finds the insertion index, and only the one or two\n"
             "affected slopes are recomputed.\n"
             "\n"
             CURVANTA_DOC_SORTED_ADD_POINT_SECTIONS
             "\n"
             "Examples\n"
             "--------\n"
             ">>> interp = LinearInterpolator()\n"
             ">>> interp.fit([0.0, 2.0, 4.0], [0.0, 4.0, 8.0])\n"
             ">>> interp.add_point(1.0, 1.0)\n"
             ">>> interp(0.5)\n"
             "0.5");
// clang-format on

}  // namespace

// make_xy_class supplies the fit documented by linear_fit_doc; in_place_updates adds the update_y
// and add_point methods, which the Newton class is not given.
PyObject* make_linear_type() {
    return make_xy_class<Core>(linear_doc, linear_fit_doc,
                               in_place_updates<Core>(linear_update_y_doc, linear_add_point_doc));
}

}  // namespace curvanta::py
