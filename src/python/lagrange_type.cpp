// LagrangeInterpolator: the Python surface of LagrangeCore.
#include "binding.hpp"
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

PyObject* lagrange_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static constexpr Signature sig{cls, "__new__", {}, 0};
    return construct_plain<Core>(sig, type, args, kwargs);
}

PyObject* lagrange_fit(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr Signature sig{cls, "fit", xy_names, 2};
    return fit_xy<Core>(sig, self, args, nargs, kwnames);
}

PyObject* lagrange_update_y(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr const char* names[] = {"y"};
    static constexpr Signature sig{cls, "update_y", names, 1};
    return update_y_method<Core>(sig, self, args, nargs, kwnames);
}

PyObject* lagrange_add_point(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr const char* names[] = {"x_new", "y_new"};
    static constexpr Signature sig{cls, "add_point", names, 2};
    return add_point_method<Core>(sig, self, args, nargs, kwnames);
}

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
void lagrange_save(const Core& core, StateWriter& out) {
    out.flag(core.is_fitted());
    out.doubles(core.x_values());
    out.doubles(core.y_values());
    out.doubles(core.weights());
    out.doubles(core.weighted_y());
}

std::optional<Core> lagrange_load(StateReader& in) {
    auto fitted = in.flag();
    if (!fitted) return std::nullopt;
    std::optional<std::vector<double>> v[4];
    for (auto& field : v)
        if (!(field = in.doubles())) return std::nullopt;
    Core core;
    if (!*fitted) {
        for (auto& field : v)
            if (!field->empty()) return in.invalid("an unfitted state holds data");
        return core;
    }
    Status s = core.restore(std::move(*v[0]), std::move(*v[1]), std::move(*v[2]), std::move(*v[3]));
    if (!s) return in.invalid(s);
    return core;
}

PyMethodDef lagrange_methods[] = {
    method("fit", lagrange_fit, lagrange_fit_doc),
    method("update_y", lagrange_update_y, lagrange_update_y_doc),
    method("add_point", lagrange_add_point, lagrange_add_point_doc),
    CURVANTA_PICKLING_METHODS(Core, lagrange_save, lagrange_load, 5),
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot lagrange_slots[] = {
    {Py_tp_doc, const_cast<char*>(lagrange_doc)},
    {Py_tp_new, reinterpret_cast<void*>(lagrange_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(instance_dealloc<Core>)},
    {Py_tp_call, reinterpret_cast<void*>(PyVectorcall_Call)},
    {Py_tp_repr, reinterpret_cast<void*>(lagrange_repr)},
    {Py_tp_methods, lagrange_methods},
    {Py_tp_members, instance_members},
    {0, nullptr},
};

PyType_Spec lagrange_spec = {"builtins.LagrangeInterpolator", sizeof(Instance<Core>), 0, class_flags,
                             lagrange_slots};

}  // namespace

PyObject* make_lagrange_type() {
    return make_class<Core>(&lagrange_spec, cls);
}

}  // namespace curvanta::py
