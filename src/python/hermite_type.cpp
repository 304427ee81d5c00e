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
    static constexpr Signature sig{cls, "fit", names, 3};
    PyObject* arg[3];
    if (!bind(sig, args, nargs, kwnames, arg)) return nullptr;
    return writing<Core>(self, [&](Core& core) -> PyObject* {
        auto x = arg_doubles(arg[0], "x");
        if (!x) return nullptr;
        auto y = arg_doubles(arg[1], "y");
        if (!y) return nullptr;
        auto dy = arg_doubles(arg[2], "dy");
        if (!dy) return nullptr;
        return to_python(core.fit(std::move(*x), std::move(*y), std::move(*dy)));
    });
}

PyObject* hermite_get_coefficients(PyObject* self, PyObject*) {
    return list_getter<Core>(self, [](Core& core) { return core.get_coefficients(); });
}

PyObject* hermite_repr(PyObject* self) {
    return reading<Core>(self, [](Core& core) -> PyObject* {
        if (!core.is_fitted()) return PyUnicode_FromString("HermiteInterpolator(not fitted)");
        const std::string text = "HermiteInterpolator(fitted with " + std::to_string(core.x_values().size()) +
                                 " points and derivatives)";
        return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    });
}

// State: fitted, x, y, dy. A refit reproduces the doubled nodes and the
// coefficients bit for bit.
struct State : Unparameterised<Core> {
    static Sequences<3> sequences(const Core& c) { return {c.x_values(), c.y_values(), c.dy_values()}; }
    static Status restore(Core& c, Sequences<3>&& s) {
        return c.fit(std::move(s[0]), std::move(s[1]), std::move(s[2]));
    }
};

PyMethodDef hermite_methods[] = {
    method("fit", hermite_fit, hermite_fit_doc),
    method("get_coefficients", hermite_get_coefficients, hermite_get_coefficients_doc),
    CURVANTA_PICKLING_METHODS(State),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PyObject* make_hermite_type() {
    return make_class<Core>({hermite_doc, plain_new<Core>, hermite_repr, hermite_methods});
}

}  // namespace curvanta::py
