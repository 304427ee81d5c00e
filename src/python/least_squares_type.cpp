// LeastSquaresInterpolator: the Python surface of LeastSquaresCore.
#include "binding.hpp"
#include "pickling.hpp"
#include "format.hpp"
#include "least_squares_core.hpp"
#include "types.hpp"

namespace curvanta::py {
namespace {

using Core = LeastSquaresCore;
constexpr const char* cls = "LeastSquaresInterpolator";

PyDoc_STRVAR(least_squares_doc, "LeastSquaresInterpolator(degree=2)\n--\n\n");
PyDoc_STRVAR(least_squares_fit_doc, "fit($self, x, y)\n--\n\n");
PyDoc_STRVAR(least_squares_r_squared_doc, "r_squared($self)\n--\n\n");
PyDoc_STRVAR(least_squares_get_degree_doc, "get_degree($self)\n--\n\n");
PyDoc_STRVAR(least_squares_get_coefficients_doc, "get_coefficients($self)\n--\n\n");

PyObject* least_squares_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static constexpr const char* names[] = {"degree"};
    static constexpr Signature sig{cls, "__new__", names, 0};
    PyObject* arg[1];
    if (!bind(sig, args, kwargs, arg)) return nullptr;
    std::uint64_t degree = 2;
    if (arg[0] != nullptr) {
        auto d = arg_count(arg[0], "degree");
        if (!d) return nullptr;
        degree = *d;
    }
    return new_instance<Core>(type, [degree] { return Core(degree); });
}

PyObject* least_squares_fit(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr Signature sig{cls, "fit", xy_names, 2};
    return fit_xy<Core>(sig, self, args, nargs, kwnames);
}

PyObject* least_squares_r_squared(PyObject* self, PyObject*) {
    return reading<Core>(self, [](Core& core) { return to_python(core.r_squared()); });
}

PyObject* least_squares_get_degree(PyObject* self, PyObject*) {
    return reading<Core>(self, [](Core& core) { return PyLong_FromUnsignedLongLong(core.degree()); });
}

PyObject* least_squares_get_coefficients(PyObject* self, PyObject*) {
    return list_getter<Core>(self, [](Core& core) { return core.coefficients(); });
}

// The repr text.
Result<std::string> describe(const Core& core) {
    const std::string degree = std::to_string(core.degree());
    std::string text;
    if (!core.is_fitted()) {
        text = "LeastSquaresInterpolator(degree=" + degree + ", not fitted)";
    } else {
        Result<double> r2 = core.r_squared();
        if (!r2) return r2.failure<std::string>();
        text = "LeastSquaresInterpolator(degree=" + degree + ", fitted with " +
               std::to_string(core.x_values().size()) + " points, R\xC2\xB2=" + format_fixed(r2.value(), 4) +
               ")";
    }
    return text;
}

// State: degree, fitted, x, y. A refit reproduces the coefficients bit for bit.
struct State {
    using Core = LeastSquaresCore;
    static std::tuple<std::uint64_t> params(const Core& c) { return {c.degree()}; }
    static Sequences<2> sequences(const Core& c) { return {c.x_values(), c.y_values()}; }
    static Result<Core> make(std::tuple<std::uint64_t> p) { return Core(std::get<0>(p)); }
    static Status restore(Core& c, Sequences<2>&& s) { return c.fit(std::move(s[0]), std::move(s[1])); }
};

}  // namespace

PyObject* make_least_squares_type() {
    return make_pickled_class<State>(
        least_squares_doc, least_squares_new, repr_method<Core, describe>,
        {method("fit", least_squares_fit, least_squares_fit_doc),
         method("r_squared", least_squares_r_squared, least_squares_r_squared_doc),
         method("get_degree", least_squares_get_degree, least_squares_get_degree_doc),
         method("get_coefficients", least_squares_get_coefficients, least_squares_get_coefficients_doc)});
}

}  // namespace curvanta::py
