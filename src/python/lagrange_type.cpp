// LagrangeInterpolator: the Python surface of LagrangeCore.
#include "binding.hpp"
#include "pickling.hpp"
#include "lagrange_core.hpp"
#include "types.hpp"

namespace curvanta::py {
namespace {

using Core = LagrangeCore;
constexpr const char* cls = "LagrangeInterpolator";

PyDoc_STRVAR(lagrange_doc, "LagrangeInterpolator()\n--\n\n");
PyDoc_STRVAR(lagrange_fit_doc, "fit($self, x, y)\n--\n\n");
PyDoc_STRVAR(lagrange_update_y_doc, "update_y($self, y)\n--\n\n");
PyDoc_STRVAR(lagrange_add_point_doc, "add_point($self, x_new, y_new)\n--\n\n");

PyObject* lagrange_repr(PyObject* self) {
    return reading<Core>(self, [](Core& core) -> PyObject* {
        if (!core.is_fitted()) return PyUnicode_FromString("LagrangeInterpolator(barycentric, not fitted)");
        const std::string text = "LagrangeInterpolator(barycentric, fitted with " +
                                 std::to_string(core.x_values().size()) + " points)";
        return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    });
}

// State: fitted, x, y, weights, weighted y. After add_point the weights are
// updated in place and differ in the last bits from a refit's, so they are
// restored as they were, after the core has checked them against x and y.
struct State : Unparameterised<Core> {
    static Sequences<4> sequences(const Core& c) {
        return {c.x_values(), c.y_values(), c.weights(), c.weighted_y()};
    }
    static Status restore(Core& c, Sequences<4>&& s) {
        return c.restore(std::move(s[0]), std::move(s[1]), std::move(s[2]), std::move(s[3]));
    }
};

PyMethodDef lagrange_methods[] = {
    method("fit", fit_xy_method<Core>, lagrange_fit_doc),
    method("update_y", update_y_method<Core>, lagrange_update_y_doc),
    method("add_point", add_point_method<Core>, lagrange_add_point_doc),
    CURVANTA_PICKLING_METHODS(State),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PyObject* make_lagrange_type() {
    return make_class<Core>({lagrange_doc, plain_new<Core>, lagrange_repr, lagrange_methods});
}

}  // namespace curvanta::py
