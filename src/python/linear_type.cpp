// LinearInterpolator: the Python surface of LinearCore.
#include "binding.hpp"
#include "pickling.hpp"
#include "linear_core.hpp"
#include "types.hpp"

namespace curvanta::py {
namespace {

using Core = LinearCore;

PyDoc_STRVAR(linear_doc,
             "LinearInterpolator()\n--\n\n"
             "Linear Interpolator\n"
             "\n"
             "A stateful interpolator that performs piecewise linear interpolation\n"
             "through data points.\n"
             "\n"
             "# Attributes\n"
             "\n"
             "* `x_values` - Stored x coordinates of data points\n"
             "* `y_values` - Stored y coordinates of data points\n"
             "* `fitted` - Whether the interpolator has been fitted with data");

PyDoc_STRVAR(linear_fit_doc,
             "fit($self, x, y)\n--\n\n"
             "Fit the interpolator with data points\n"
             "\n"
             "Stores the data points for later evaluation. Unsorted x values are sorted\n"
             "automatically together with their y values. No pre-computation is needed\n"
             "for linear interpolation.\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "x : list of float\n"
             "    x coordinates of the data points (sorted if necessary)\n"
             "y : list of float\n"
             "    y coordinates of the data points\n"
             "\n"
             "Raises\n"
             "------\n"
             "ValueError\n"
             "    If x and y have different lengths, or if x or y is empty\n"
             "\n"
             "Notes\n"
             "-----\n"
             "If the x values are not in strictly increasing order, both arrays are\n"
             "sorted by x. The inputs may be reordered, but the interpolation stays correct.\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> interp = LinearInterpolator()\n"
             ">>> interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])");

PyDoc_STRVAR(linear_update_y_doc,
             "update_y($self, y)\n--\n\n"
             "Replace the data values and recompute slopes\n"
             "\n"
             "Slopes depend on both x and y, so all slopes are recomputed in O(n); the x\n"
             "values and their sorted order are preserved.\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "y : list of float\n"
             "    New data values, same length as the original x\n"
             "\n"
             "Raises\n"
             "------\n"
             "ValueError\n"
             "    If the interpolator is not fitted, or if the length of y does not match\n"
             "    the number of points\n"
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

PyDoc_STRVAR(linear_add_point_doc,
             "add_point($self, x_new, y_new)\n--\n\n"
             "Add a new data point, inserting at the correct sorted position\n"
             "\n"
             "A binary search finds the insertion index, and only the 1-2 affected slopes\n"
             "are recomputed.\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "x_new : float\n"
             "    x coordinate of the new point; must be distinct from all existing x values\n"
             "y_new : float\n"
             "    Data value at the new point\n"
             "\n"
             "Raises\n"
             "------\n"
             "ValueError\n"
             "    If the interpolator is not fitted, or if x_new duplicates an existing x value\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> interp = LinearInterpolator()\n"
             ">>> interp.fit([0.0, 2.0, 4.0], [0.0, 4.0, 8.0])\n"
             ">>> interp.add_point(1.0, 1.0)\n"
             ">>> interp(0.5)\n"
             "0.5");

// The repr text.
Result<std::string> describe(const Core& core) {
    if (!core.is_fitted()) return std::string("LinearInterpolator(not fitted)");
    return points_and_range("LinearInterpolator", core.x_values());
}

// State: fitted, x, y. A refit from the sorted points reproduces slopes and
// spacing bit for bit, whatever update_y and add_point did before.
struct State : Unparameterised<Core> {
    static Sequences<2> sequences(const Core& c) { return {c.x_values(), c.y_values()}; }
    static Status restore(Core& c, Sequences<2>&& s) { return c.fit(std::move(s[0]), std::move(s[1])); }
};

}  // namespace

PyObject* make_linear_type() {
    return make_pickled_class<State>(linear_doc, plain_new<Core>, repr_method<Core, describe>,
                                     {method("fit", fit_xy_method<Core>, linear_fit_doc),
                                      method("update_y", update_y_method<Core>, linear_update_y_doc),
                                      method("add_point", add_point_method<Core>, linear_add_point_doc)});
}

}  // namespace curvanta::py
