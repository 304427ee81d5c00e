// LagrangeInterpolator: the Python surface of LagrangeCore.
#include "binding.hpp"
#include "docstrings.hpp"
#include "pickling.hpp"
#include "lagrange_core.hpp"
#include "types.hpp"

namespace curvanta::py {
namespace {

using Core = LagrangeCore;

// clang-format off
PyDoc_STRVAR(lagrange_doc,
             "LagrangeInterpolator(*, extrapolate=None)\n--\n\n"
             "Barycentric Lagrange Interpolator\n"
             "\n"
             "The polynomial of degree at most n - 1 through all n points, evaluated in\n"
             "the second (true) barycentric form of Berrut and Trefethen: O(n^2) to fit,\n"
             "O(n) per query. A query equal to a node gives that node's y; outside the\n"
             "nodes the polynomial is extrapolated. As one polynomial through all points\n"
             "it oscillates near the ends of many equally spaced points; Chebyshev-like\n"
             "node sets behave well.\n"
             "\n"
             CURVANTA_DOC_CALL_SECTIONS("Call fit(x, y) first.", "'extend'") "\n"
             "\n"
             "Notes\n"
             "-----\n"
             "``update_y`` keeps the weights and ``add_point`` updates them, both in\n"
             "O(n); after ``add_point`` the weights agree with a fresh fit up to\n"
             "rounding.\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> interp = LagrangeInterpolator()\n"
             ">>> interp.fit([0.0, 1.0, 2.0], [1.0, 3.0, 7.0])\n"
             ">>> interp(1.0)\n"
             "3.0\n"
             ">>> round(interp(3.0), 12)\n"
             "13.0");
// For the nodes 0, 1, 2 the weights are w_0 = 1 / ((0 - 1)(0 - 2)) = 0.5, w_1 = 1 / ((1 - 0)(1 -
// 2)) = -1 and w_2 = 1 / ((2 - 0)(2 - 1)) = 0.5. The example's data lie on y = x^2, so the query
// 1.5 gives 2.25.
PyDoc_STRVAR(lagrange_fit_doc,
             "fit($self, x, y)\n--\n\n"
             "Fit the interpolator with data points\n"
             "\n"
             "Computes the barycentric weights w_j = 1 / prod_(m != j) (x_j - x_m) once,\n"
             "in O(n^2). The nodes are kept in the order given.\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "x : sequence of float\n"
             "    The nodes, pairwise distinct, in any order\n"
             "y : sequence of float\n"
             "    The values at the nodes\n"
             "\n"
             CURVANTA_DOC_FIT_RAISES_LENGTHS "\n"
             CURVANTA_DOC_BAD_X "\n"
             CURVANTA_DOC_XY_TYPE_ERROR "\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> interp = LagrangeInterpolator()\n"
             ">>> interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])\n"
             ">>> round(interp(1.5), 12)\n"
             "2.25");
// The new values are paired with the nodes by position, first those of fit and then each added
// node in turn. In the example y is doubled, so the value at node 1.0 becomes 2.0.
PyDoc_STRVAR(lagrange_update_y_doc,
             "update_y($self, y)\n--\n\n"
             "Replace the values at the nodes, keeping the weights\n"
             "\n"
             "The barycentric weights depend on the nodes alone, so only the products\n"
             "of weights and values are formed again, in O(n).\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "y : sequence of float\n"
             "    New values, one per node, in the order of the nodes (those of fit,\n"
             "    then those added by add_point)\n"
             "\n"
             "Raises\n"
             "------\n"
             "ValueError\n"
             "    \"Interpolator not fitted. Call fit(x, y) first.\" before the first fit;\n"
             "    \"New y must have the same length as x\" when the lengths differ.\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> interp = LagrangeInterpolator()\n"
             ">>> interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])\n"
             ">>> interp.update_y([0.0, 2.0, 8.0])\n"
             ">>> interp(1.0)\n"
             "2.0");
PyDoc_STRVAR(lagrange_add_point_doc,
             "add_point($self, x_new, y_new)\n--\n\n"
             "Add a node, updating the weights in O(n)\n"
             "\n"
             "The new node is appended after the existing ones (the order that\n"
             "``update_y`` expects): every weight is divided by its node's difference to\n"
             "the new node, and the new node's weight is computed.\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "x_new : float\n"
             "    The new node; must differ from every existing node\n"
             "y_new : float\n"
             "    The value at the new node\n"
             "\n"
             "Raises\n"
             "------\n"
             "ValueError\n"
             "    \"Interpolator not fitted. Call fit(x, y) first.\" before the first fit;\n"
             "    \"x_new must be finite\" for an infinite x_new; \"x_new 1.5 already exists\"\n"
             "    when x_new equals an existing node.\n"
             "TypeError\n"
             "    When x_new or y_new is not a number.\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> interp = LagrangeInterpolator()\n"
             ">>> interp.fit([0.0, 1.0, 2.0], [1.0, 3.0, 7.0])\n"
             ">>> interp.add_point(3.0, 13.0)\n"
             ">>> interp(3.0)\n"
             "13.0\n"
             ">>> interp\n"
             "LagrangeInterpolator(barycentric, fitted with 4 points)");
// clang-format on

}  // namespace

PyObject* make_lagrange_type() {
    // make_xy_class receives the fit docstring, so fit needs no function in this file.
    // in_place_updates pairs update_y and add_point with their docstrings, in that argument order.
    return make_xy_class<Core>(lagrange_doc, lagrange_fit_doc,
                               in_place_updates<Core>(lagrange_update_y_doc, lagrange_add_point_doc));
}

}  // namespace curvanta::py
