// LagrangeInterpolator: the Python surface of LagrangeCore.
#include "binding.hpp"
#include "pickling.hpp"
#include "lagrange_core.hpp"
#include "types.hpp"

namespace curvanta::py {
namespace {

using Core = LagrangeCore;

PyDoc_STRVAR(lagrange_doc, "LagrangeInterpolator()\n--\n\n");
PyDoc_STRVAR(lagrange_fit_doc, "fit($self, x, y)\n--\n\n");
PyDoc_STRVAR(lagrange_update_y_doc, "update_y($self, y)\n--\n\n");
PyDoc_STRVAR(lagrange_add_point_doc, "add_point($self, x_new, y_new)\n--\n\n");

// The repr text.
Result<std::string> describe(const Core& core) {
    if (!core.is_fitted()) return std::string("LagrangeInterpolator(barycentric, not fitted)");
    const std::string text = "LagrangeInterpolator(barycentric, fitted with " +
                             std::to_string(core.x_values().size()) + " points)";
    return text;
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

}  // namespace

PyObject* make_lagrange_type() {
    return make_pickled_class<State>(lagrange_doc, plain_new<Core>, repr_method<Core, describe>,
                                     {method("fit", fit_xy_method<Core>, lagrange_fit_doc),
                                      method("update_y", update_y_method<Core>, lagrange_update_y_doc),
                                      method("add_point", add_point_method<Core>, lagrange_add_point_doc)});
}

}  // namespace curvanta::py
