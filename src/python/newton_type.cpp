// NewtonInterpolator: the Python surface of NewtonCore.
#include "binding.hpp"
#include "docstrings.hpp"
#include "newton_core.hpp"
#include "types.hpp"

namespace curvanta::py {
namespace {

using Core = NewtonCore;
constexpr const char* cls = "NewtonInterpolator";

// clang-format off
PyDoc_STRVAR(newton_doc,
             "NewtonInterpolator()\n--\n\n"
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
             CURVANTA_DOC_CALL "\n"
             "\n"
             "Raises\n"
             "------\n"
             CURVANTA_DOC_CALL_RAISES("Call fit(x, y) first.") "\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> interp = NewtonInterpolator()\n"
             ">>> interp.fit([0.0, 1.0, 2.0], [1.0, 3.0, 7.0])\n"
             ">>> interp(3.0)\n"
             "13.0\n"
             ">>> interp([0.5, 1.5])\n"
             "[1.75, 4.75]");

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
             "Raises\n"
             "------\n"
             "ValueError\n"
             "    \"x and y must have the same length (3 vs 2)\" when the lengths differ;\n"
             "    \"x and y cannot be empty\" when there are no points;\n"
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

PyDoc_STRVAR(newton_get_coefficients_doc,
             "get_coefficients($self)\n--\n\n"
             "Get the Newton polynomial divided difference coefficients\n"
             "\n"
             "Returns\n"
             "-------\n"
             "list of float\n"
             "    The divided difference coefficients f[x\u2080], f[x\u2080,x\u2081], f[x\u2080,x\u2081,x\u2082], ...\n"
             "\n"
             "Raises\n"
             "------\n"
             CURVANTA_DOC_NOT_FITTED("Call fit(x, y) first.") "\n"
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

PyObject* newton_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static constexpr Signature sig{cls, "__new__", {}, 0};
    return construct_plain<Core>(sig, type, args, kwargs);
}

PyObject* newton_fit(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr Signature sig{cls, "fit", xy_names, 2};
    return fit_xy<Core>(sig, self, args, nargs, kwnames);
}

PyObject* newton_get_coefficients(PyObject* self, PyObject*) {
    return list_getter<Core>(self, [](Core& core) { return core.get_coefficients(); });
}

PyObject* newton_repr(PyObject* self) {
    return reading<Core>(self, [](Core& core) -> PyObject* {
        if (!core.is_fitted()) return PyUnicode_FromString("NewtonInterpolator(not fitted)");
        const std::string text =
            "NewtonInterpolator(fitted with " + std::to_string(core.x_values().size()) + " points)";
        return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    });
}

// State: fitted, x, coefficients (the fit keeps no y values).
void newton_save(const Core& core, StateWriter& out) {
    out.flag(core.is_fitted());
    out.doubles(core.x_values());
    out.doubles(core.coefficients());
}

std::optional<Core> newton_load(StateReader& in) {
    auto fitted = in.flag();
    if (!fitted) return std::nullopt;
    auto x = in.doubles();
    if (!x) return std::nullopt;
    auto c = in.doubles();
    if (!c) return std::nullopt;
    Core core;
    if (!*fitted) {
        if (!x->empty() || !c->empty()) return in.invalid("an unfitted state holds data");
        return core;
    }
    if (Status s = core.restore(std::move(*x), std::move(*c)); !s) return in.invalid(s);
    return core;
}

PyMethodDef newton_methods[] = {
    method("fit", newton_fit, newton_fit_doc),
    method("get_coefficients", newton_get_coefficients, newton_get_coefficients_doc),
    CURVANTA_PICKLING_METHODS(Core, newton_save, newton_load, 3),
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot newton_slots[] = {
    {Py_tp_doc, const_cast<char*>(newton_doc)},
    {Py_tp_new, reinterpret_cast<void*>(newton_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(instance_dealloc<Core>)},
    {Py_tp_call, reinterpret_cast<void*>(PyVectorcall_Call)},
    {Py_tp_repr, reinterpret_cast<void*>(newton_repr)},
    {Py_tp_methods, newton_methods},
    {Py_tp_members, instance_members},
    {0, nullptr},
};

PyType_Spec newton_spec = {"builtins.NewtonInterpolator", sizeof(Instance<Core>), 0, class_flags,
                           newton_slots};

}  // namespace

PyObject* make_newton_type() {
    return make_class<Core>(&newton_spec, cls);
}

}  // namespace curvanta::py
