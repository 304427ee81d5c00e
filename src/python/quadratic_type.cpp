// QuadraticInterpolator: the Python surface of QuadraticCore.
#include "binding.hpp"
#include "docstrings.hpp"
#include "format.hpp"
#include "quadratic_core.hpp"
#include "types.hpp"

namespace curvanta::py {
namespace {

using Core = QuadraticCore;
constexpr const char* cls = "QuadraticInterpolator";

// clang-format off
PyDoc_STRVAR(quadratic_doc,
             "QuadraticInterpolator()\n--\n\n"
             "Piecewise Quadratic Interpolator\n"
             "\n"
             "A stateful interpolator that performs piecewise quadratic interpolation\n"
             "using overlapping triplets of data points.\n"
             "\n"
             "The coefficients are pre-computed at fit time and kept in one flat\n"
             "sequence for cache-friendly access during evaluation.\n"
             "\n"
             "A query in [x_j, x_j+1) takes the parabola through x_j-1, x_j and x_j+1;\n"
             "below x_1 the parabola of the first three knots, from x_n-2 on that of the\n"
             "last three, and both are continued outside the data. Neighbouring parabolas\n"
             "meet at the knots, but their slopes differ there.\n"
             "\n"
             CURVANTA_DOC_CALL "\n"
             "\n"
             "Raises\n"
             "------\n"
             CURVANTA_DOC_CALL_RAISES("Call fit(x, y) first.") "\n"
             "\n"
             "Notes\n"
             "-----\n"
             "A triplet whose knots lie so close together that its parabola cannot be\n"
             "told from a straight line (relative to the knots' own spacing) is taken as\n"
             "that line. Lookups are O(1) on uniformly spaced knots, one sweep for a\n"
             "sorted batch and a binary search otherwise.\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> q = QuadraticInterpolator()\n"
             ">>> q.fit([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 4.0, 9.0])\n"
             ">>> q(1.5)\n"
             "2.25\n"
             ">>> q([0.5, 2.5])\n"
             "[0.25, 6.25]");

PyDoc_STRVAR(quadratic_fit_doc,
             "fit($self, x, y)\n--\n\n"
             "Fit the interpolator with data points\n"
             "\n"
             "Pre-computes the quadratic coefficients of all segments at fit time,\n"
             "enabling O(log n) evaluation by binary search and direct lookup (O(1) on\n"
             "uniformly spaced knots). The y values are not kept.\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "x : sequence of float\n"
             "    X coordinates, must be strictly increasing\n"
             "y : sequence of float\n"
             "    Y coordinates\n"
             "\n"
             "Raises\n"
             "------\n"
             "ValueError\n"
             "    \"x and y must have the same length (4 vs 3)\" when the lengths differ;\n"
             "    \"Quadratic interpolation requires at least 3 data points\";\n"
             "    \"x values must not contain NaN\", \"x values must be finite\" or\n"
             "    \"x values must be strictly increasing\" for x that is not a strictly\n"
             "    increasing run of finite numbers.\n"
             CURVANTA_DOC_XY_TYPE_ERROR "\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> q = QuadraticInterpolator()\n"
             ">>> q.fit([0.0, 1.0, 2.0], [1.0, 0.0, 1.0])\n"
             ">>> q(0.5)\n"
             "0.25\n"
             ">>> q.fit([1.0, 0.0, 2.0], [0.0, 1.0, 4.0])\n"
             "Traceback (most recent call last):\n"
             "    ...\n"
             "ValueError: x values must be strictly increasing");
// clang-format on

PyObject* quadratic_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static constexpr Signature sig{cls, "__new__", {}, 0};
    return construct_plain<Core>(sig, type, args, kwargs);
}

PyObject* quadratic_fit(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr Signature sig{cls, "fit", xy_names, 2};
    return fit_xy<Core>(sig, self, args, nargs, kwnames);
}

PyObject* quadratic_repr(PyObject* self) {
    return reading<Core>(self, [](Core& core) -> PyObject* {
        if (!core.is_fitted()) return PyUnicode_FromString("QuadraticInterpolator(not fitted)");
        const auto& x = core.x_values();
        const std::string text = "QuadraticInterpolator(fitted with " + std::to_string(x.size()) +
                                 " points, x range: [" + format_fixed(x.front(), 2) + ", " +
                                 format_fixed(x.back(), 2) + "])";
        return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    });
}

// State: fitted, x, coefficients (the fit keeps no y values).
void quadratic_save(const Core& core, StateWriter& out) {
    out.flag(core.is_fitted());
    out.doubles(core.x_values());
    out.doubles(core.coefficients());
}

std::optional<Core> quadratic_load(StateReader& in) {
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
    if (Status s = core.restore(std::move(*x), *c); !s) return in.invalid(s);
    return core;
}

PyMethodDef quadratic_methods[] = {
    method("fit", quadratic_fit, quadratic_fit_doc),
    CURVANTA_PICKLING_METHODS(Core, quadratic_save, quadratic_load, 3),
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot quadratic_slots[] = {
    {Py_tp_doc, const_cast<char*>(quadratic_doc)},
    {Py_tp_new, reinterpret_cast<void*>(quadratic_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(instance_dealloc<Core>)},
    {Py_tp_call, reinterpret_cast<void*>(PyVectorcall_Call)},
    {Py_tp_repr, reinterpret_cast<void*>(quadratic_repr)},
    {Py_tp_methods, quadratic_methods},
    {Py_tp_members, instance_members},
    {0, nullptr},
};

PyType_Spec quadratic_spec = {"builtins.QuadraticInterpolator", sizeof(Instance<Core>), 0, class_flags,
                              quadratic_slots};

}  // namespace

PyObject* make_quadratic_type() {
    return make_class<Core>(&quadratic_spec, cls);
}

}  // namespace curvanta::py
