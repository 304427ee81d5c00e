// HermiteInterpolator: the Python surface of HermiteCore.
#include "binding.hpp"
#include "pickling.hpp"
#include "hermite_core.hpp"
#include "types.hpp"

namespace curvanta::py {
namespace {

using Core = HermiteCore;
constexpr const char* cls = "HermiteInterpolator";

PyDoc_STRVAR(hermite_doc,
             "HermiteInterpolator()\n--\n\n"
             "Hermite Polynomial Interpolator");
PyDoc_STRVAR(hermite_fit_doc, "fit($self, x, y, dy)\n--\n\n");
PyDoc_STRVAR(hermite_get_coefficients_doc, "get_coefficients($self)\n--\n\n");

PyObject* hermite_fit(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr const char* names[] = {"x", "y", "dy"};
    return lists_method<Core, 3>({cls, "fit", names, 3}, self, args, nargs, kwnames, [](Core& core, auto& v) {
        return core.fit(std::move(v[0]), std::move(v[1]), std::move(v[2]));
    });
}

PyObject* hermite_get_coefficients(PyObject* self, PyObject*) {
    return list_getter<Core>(self, [](Core& core) { return core.get_coefficients(); });
}

// The repr text.
Result<std::string> describe(const Core& core) {
    if (!core.is_fitted()) return std::string("HermiteInterpolator(not fitted)");
    const std::string text = "HermiteInterpolator(fitted with " + std::to_string(core.x_values().size()) +
                             " points and derivatives)";
    return text;
}

// State: fitted, x, y, dy. A refit reproduces the doubled nodes and the
// coefficients bit for bit.
struct State : Unparameterised<Core> {
    static Sequences<3> sequences(const Core& c) { return {c.x_values(), c.y_values(), c.dy_values()}; }
    static Status restore(Core& c, Sequences<3>&& s) {
        return c.fit(std::move(s[0]), std::move(s[1]), std::move(s[2]));
    }
};

}  // namespace

PyObject* make_hermite_type() {
    return make_pickled_class<State>(
        hermite_doc, plain_new<Core>, repr_method<Core, describe>,
        {method("fit", hermite_fit, hermite_fit_doc),
         method("get_coefficients", hermite_get_coefficients, hermite_get_coefficients_doc)});
}

}  // namespace curvanta::py
