// NewtonInterpolator: the Python surface of NewtonCore.
#include "binding.hpp"
#include "pickling.hpp"
#include "newton_core.hpp"
#include "types.hpp"

namespace curvanta::py {
namespace {

using Core = NewtonCore;

PyDoc_STRVAR(newton_doc,
             "NewtonInterpolator()\n--\n\n"
             "Newton Divided Differences Interpolator\n"
             "\n"
             "A stateful interpolator that pre-computes divided difference coefficients\n"
             "for efficient repeated evaluation.\n"
             "\n"
             "# Attributes\n"
             "\n"
             "* `x_values` - Stored x coordinates of data points\n"
             "* `coefficients` - Pre-computed divided difference coefficients\n"
             "* `fitted` - Whether the interpolator has been fitted");

PyDoc_STRVAR(newton_fit_doc,
             "fit($self, x, y)\n--\n\n"
             "Fit the interpolator with data points\n"
             "\n"
             "Computes and stores the divided difference coefficients for the Newton\n"
             "polynomial, allowing efficient repeated evaluation.\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "x : list of float\n"
             "    x coordinates of data points\n"
             "y : list of float\n"
             "    y coordinates of data points\n"
             "\n"
             "Raises\n"
             "------\n"
             "ValueError\n"
             "    If x and y have different lengths or if either is empty\n"
             "\n"
             "Notes\n"
             "-----\n"
             "The divided differences are computed once during fitting, making\n"
             "subsequent evaluations more efficient than Lagrange interpolation.");

PyDoc_STRVAR(newton_get_coefficients_doc,
             "get_coefficients($self)\n--\n\n"
             "Get the Newton polynomial divided difference coefficients\n"
             "\n"
             "Returns\n"
             "-------\n"
             "list of float\n"
             "    The divided difference coefficients f[x\u2080], f[x\u2080,x\u2081], "
             "f[x\u2080,x\u2081,x\u2082], ...\n"
             "\n"
             "Raises\n"
             "------\n"
             "ValueError\n"
             "    If the interpolator has not been fitted\n"
             "\n"
             "Notes\n"
             "-----\n"
             "The i-th coefficient multiplies the term (x-x\u2080)(x-x\u2081)...(x-x\u1d62\u208b\u2081).");

PyObject* newton_get_coefficients(PyObject* self, PyObject*) {
    return list_getter<Core>(self, [](Core& core) { return core.get_coefficients(); });
}

// The repr text.
Result<std::string> describe(const Core& core) {
    if (!core.is_fitted()) return std::string("NewtonInterpolator(not fitted)");
    const std::string text =
        "NewtonInterpolator(fitted with " + std::to_string(core.x_values().size()) + " points)";
    return text;
}

// State: fitted, x, coefficients (the fit keeps no y values).
struct State : Unparameterised<Core> {
    static Sequences<2> sequences(const Core& c) { return {c.x_values(), c.coefficients()}; }
    static Status restore(Core& c, Sequences<2>&& s) { return c.restore(std::move(s[0]), std::move(s[1])); }
};

}  // namespace

PyObject* make_newton_type() {
    return make_pickled_class<State>(
        newton_doc, plain_new<Core>, repr_method<Core, describe>,
        {method("fit", fit_xy_method<Core>, newton_fit_doc),
         method("get_coefficients", newton_get_coefficients, newton_get_coefficients_doc)});
}

}  // namespace curvanta::py
