// HermiteInterpolator: the Python surface of HermiteCore.
#include "binding.hpp"
#include "docstrings.hpp"
#include "pickling.hpp"
#include "hermite_core.hpp"
#include "types.hpp"

namespace curvanta::py {
namespace {

using Core = HermiteCore;

// clang-format off
PyDoc_STRVAR(hermite_doc,
             "HermiteInterpolator(*, extrapolate=None)\n--\n\n"
             "Hermite Polynomial Interpolator\n"
             "\n"
             "The polynomial of degree at most 2n - 1 that takes the given values and\n"
             "first derivatives at n points. It is kept in Newton form over the doubled\n"
             "nodes x_0, x_0, x_1, x_1, ... and evaluated by nested multiplication, O(n)\n"
             "per query; outside the points it is extrapolated. As one polynomial through\n"
             "all points it oscillates near the ends of many equally spaced points.\n"
             "\n"
             CURVANTA_DOC_CALL_SECTIONS("Call fit(x, y, dy) first.", "'extend'") "\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> h = HermiteInterpolator()\n"
             ">>> h.fit([0.0, 1.0], [0.0, 1.0], [0.0, 0.0])\n"
             ">>> h(0.5)\n"
             "0.5\n"
             ">>> h([0.25, 0.75])\n"
             "[0.15625, 0.84375]");
// The signature line must name the three parameters that hermite_fit binds, in the same order.
// With each x doubled, n points give 2n divided differences, which is why a fit needs dy as long
// as x.
PyDoc_STRVAR(hermite_fit_doc,
             "fit($self, x, y, dy)\n--\n\n"
             "Fit the interpolator with values and first derivatives\n"
             "\n"
             "Computes the divided differences over the doubled nodes once, in O(n^2)\n"
             "time and O(n) memory. The points are used in the order given.\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "x : sequence of float\n"
             "    x coordinates of the points, pairwise distinct\n"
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
             CURVANTA_DOC_BAD_X "\n"
             "TypeError\n"
             "    When x, y or dy is not a sequence of numbers.\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> h = HermiteInterpolator()\n"
             ">>> h.fit([0.0, 1.0, 2.0], [0.0, 1.0, 0.0], [1.0, 0.0, -1.0])\n"
             ">>> h(0.5)\n"
             "0.65625");
// Traced over z = 0, 0, 1, 1 with y = 0, 1 and dy = 0, 0: c_0 = 0 and c_1 = dy_0 = 0. f[0,1] = 1
// and f[1,1] = dy_1 = 0 give c_2 = 1 and f[0,1,1] = -1, so c_3 = (-1 - 1) / 1 = -2. At 0.5 this is
// 0.25 + (-2)(0.25)(-0.5) = 0.5, the class example's value.
PyDoc_STRVAR(hermite_get_coefficients_doc,
             "get_coefficients($self)\n--\n\n"
             "Get the Newton coefficients of the Hermite polynomial\n"
             "\n"
             "Returns\n"
             "-------\n"
             "list of float\n"
             "    The 2n divided differences c_0 ... c_2n-1 over the doubled nodes\n"
             "    z = x_0, x_0, x_1, x_1, ...: the polynomial is\n"
             "    c_0 + c_1 (x - z_0) + c_2 (x - z_0)(x - z_1) + ...\n"
             "\n"
             CURVANTA_DOC_RAISES_NOT_FITTED("Call fit(x, y, dy) first.") "\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> h = HermiteInterpolator()\n"
             ">>> h.fit([0.0, 1.0], [0.0, 1.0], [0.0, 0.0])\n"
             ">>> h.get_coefficients()\n"
             "[0.0, 0.0, 1.0, -2.0]");
// clang-format on

PyObject* hermite_fit(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // These names set the keyword names and the order in which the converted sequences reach the
    // lambda: v[0] is x, v[1] is y and v[2] is dy.
    static constexpr const char* names[] = {"x", "y", "dy"};
    // The 3 in the signature and the template argument both count the sequences. The converted
    // values are moved into core.fit, so v is not read after the call.
    return lists_method<Core, 3>(
        {class_name<Core>, "fit", names, 3}, self, args, nargs, kwnames,
        [](Core& core, auto& v) { return core.fit(std::move(v[0]), std::move(v[1]), std::move(v[2])); });
}

}  // namespace

PyObject* make_hermite_type() {
    // fit takes three sequences here, so it has its own function instead of a shared two-sequence
    // one. get_coefficients is the core's member wrapped by list_method, which the docstring shows
    // returning a list of floats.
    return make_plain_class<Core>(hermite_doc,
                                  {method("fit", hermite_fit, hermite_fit_doc),
                                   method("get_coefficients", list_method<Core, &Core::get_coefficients>,
                                          hermite_get_coefficients_doc)});
}

}  // namespace curvanta::py
