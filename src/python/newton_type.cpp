// NewtonInterpolator: the Python surface of NewtonCore.
#include "binding.hpp"
#include "docstrings.hpp"
#include "pickling.hpp"
#include "newton_core.hpp"
#include "types.hpp"

namespace curvanta::py {
namespace {

using Core = NewtonCore;

// clang-format off
PyDoc_STRVAR(newton_doc,
             "NewtonInterpolator(*, extrapolate=None)\n--\n\n"
             "Newton Divided Differences Interpolator\n"
             "\n"
             "A stateful interpolator that pre-computes divided difference coefficients\n"
             "for efficient repeated evaluation.\n"
             "\n"
             "The polynomial of degree at most n - 1 through all n points, in Newton form\n"
             "c_0 + c_1 (x - x_0) + ... + c_n-1 (x - x_0)...(x - x_n-2), evaluated by\n"
             "nested multiplication in O(n) per query; outside the points it is\n"
             "extrapolated.\n"
             "\n"
             CURVANTA_DOC_CALL_SECTIONS("Call fit(x, y) first.", "'extend'") "\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> interp = NewtonInterpolator()\n"
             ">>> interp.fit([0.0, 1.0, 2.0], [1.0, 3.0, 7.0])\n"
             ">>> interp(3.0)\n"
             "13.0\n"
             ">>> interp([0.5, 1.5])\n"
             "[1.75, 4.75]");

// Worked example: for x = 0, 1, 2 and y = 0, 1, 4 the divided differences are 0, 1 and (3 - 1) / 2
// = 1, so p(3) = 0 + 1 * 3 + 1 * 3 * (3 - 1) = 9.0, reached by extrapolation. Because the points
// are used in the given order, reordering them changes the coefficients but not the polynomial.
PyDoc_STRVAR(newton_fit_doc,
             "fit($self, x, y)\n--\n\n"
             "Fit the interpolator with data points\n"
             "\n"
             "Computes and stores the divided difference coefficients for the Newton\n"
             "polynomial, allowing efficient repeated evaluation. The points are used in\n"
             "the order given.\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "x : sequence of float\n"
             "    x coordinates of data points, pairwise distinct\n"
             "y : sequence of float\n"
             "    y coordinates of data points\n"
             "\n"
             CURVANTA_DOC_FIT_RAISES_LENGTHS "\n"
             CURVANTA_DOC_BAD_X "\n"
             CURVANTA_DOC_XY_TYPE_ERROR "\n"
             "\n"
             "Notes\n"
             "-----\n"
             "The divided differences are computed once during fitting, in O(n^2); each\n"
             "evaluation then costs a subtraction, a multiplication and an addition per\n"
             "point, less than the two divisions per point of the barycentric Lagrange\n"
             "form.\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> interp = NewtonInterpolator()\n"
             ">>> interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])\n"
             ">>> interp(3.0)\n"
             "9.0");

// For y = 1, 3, 7 the first differences are 2 and 4 and the second is (4 - 2) / 2 = 1, giving
// [1.0, 2.0, 1.0]; the class example's 13.0 at x = 3 is 1 + 2 * 3 + 1 * 3 * 2.
PyDoc_STRVAR(newton_get_coefficients_doc,
             "get_coefficients($self)\n--\n\n"
             "Get the Newton polynomial divided difference coefficients\n"
             "\n"
             "Returns\n"
             "-------\n"
             "list of float\n"
             "    The divided difference coefficients f[x\u2080], f[x\u2080,x\u2081], f[x\u2080,x\u2081,x\u2082], ...\n"
             "\n"
             CURVANTA_DOC_RAISES_NOT_FITTED("Call fit(x, y) first.") "\n"
             "\n"
             "Notes\n"
             "-----\n"
             "The i-th coefficient multiplies the term (x-x\u2080)(x-x\u2081)...(x-x\u1d62\u208b\u2081).\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> interp = NewtonInterpolator()\n"
             ">>> interp.fit([0.0, 1.0, 2.0], [1.0, 3.0, 7.0])\n"
             ">>> interp.get_coefficients()\n"
             "[1.0, 2.0, 1.0]");
// clang-format on

}  // namespace

// Built like LinearInterpolator through make_xy_class, but with get_coefficients as its only extra
// method, so no update_y or add_point is offered.
PyObject* make_newton_type() {
    // list_method wraps Core::get_coefficients generically, the same helper the least-squares
    // class uses for its coefficients.
    return make_xy_class<Core>(newton_doc, newton_fit_doc,
                               {method("get_coefficients", list_method<Core, &Core::get_coefficients>,
                                       newton_get_coefficients_doc)});
}

}  // namespace curvanta::py
