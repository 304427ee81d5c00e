// ChebyshevInterpolator: the Python surface of ChebyshevCore.
#include <string>
#include <vector>

#include "binding.hpp"
#include "pickling.hpp"
#include "chebyshev_core.hpp"
#include "format.hpp"
#include "types.hpp"

namespace curvanta::py {
namespace {

using Core = ChebyshevCore;
constexpr const char* cls = "ChebyshevInterpolator";

// The class and its methods carry their text signatures only.
PyDoc_STRVAR(chebyshev_doc,
             "ChebyshevInterpolator(n_points=10, x_min=..., x_max=1.0, use_clenshaw=True)\n--\n\n");
PyDoc_STRVAR(chebyshev_fit_doc, "fit($self, y)\n--\n\n");
PyDoc_STRVAR(chebyshev_fit_function_doc, "fit_function($self, func)\n--\n\n");
PyDoc_STRVAR(chebyshev_get_nodes_doc, "get_nodes($self)\n--\n\n");
PyDoc_STRVAR(chebyshev_get_coefficients_doc, "get_coefficients($self)\n--\n\n");
PyDoc_STRVAR(chebyshev_set_method_doc, "set_method($self, use_clenshaw)\n--\n\n");

PyObject* chebyshev_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static constexpr const char* names[] = {"n_points", "x_min", "x_max", "use_clenshaw"};
    static constexpr Signature sig{cls, "__new__", names, 0};
    PyObject* arg[4];
    if (!bind(sig, args, kwargs, arg)) return nullptr;
    std::uint64_t n_points = 10;
    double x_min = -1.0;
    double x_max = 1.0;
    bool use_clenshaw = true;
    if (arg[0] != nullptr) {
        auto v = arg_count(arg[0], "n_points");
        if (!v) return nullptr;
        n_points = *v;
    }
    if (arg[1] != nullptr) {
        auto v = arg_double(arg[1], "x_min");
        if (!v) return nullptr;
        x_min = *v;
    }
    if (arg[2] != nullptr) {
        auto v = arg_double(arg[2], "x_max");
        if (!v) return nullptr;
        x_max = *v;
    }
    if (arg[3] != nullptr) {
        auto v = arg_bool(arg[3], "use_clenshaw");
        if (!v) return nullptr;
        use_clenshaw = *v;
    }
    try {
        Result<Core> created = Core::create(n_points, x_min, x_max, use_clenshaw);
        if (!created) return raise_failure(created);
        return new_instance<Core>(type, [&created] { return std::move(created).value(); });
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();  // a node count too large to hold
    }
}

PyObject* chebyshev_fit(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr const char* names[] = {"y"};
    static constexpr Signature sig{cls, "fit", names, 1};
    PyObject* arg[1];
    if (!bind(sig, args, nargs, kwnames, arg)) return nullptr;
    return writing<Core>(self, [&](Core& core) -> PyObject* {
        auto y = arg_doubles(arg[0], "y");
        if (!y) return nullptr;
        return to_python(core.fit(*y));
    });
}

// Samples func at every node, largest first, and fits only when all values
// are in: a failing call or conversion leaves the core as it was. func runs
// under the exclusive borrow, so a callback into this instance is refused.
PyObject* chebyshev_fit_function(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr const char* names[] = {"func"};
    static constexpr Signature sig{cls, "fit_function", names, 1};
    PyObject* arg[1];
    if (!bind(sig, args, nargs, kwnames, arg)) return nullptr;
    return writing<Core>(self, [&](Core& core) -> PyObject* {
        const std::vector<double>& nodes = core.nodes();
        std::vector<double> y;
        y.reserve(nodes.size());  // the only allocation before the calls: nothing below throws
        PyObject* func = Py_NewRef(arg[0]);
        for (double node : nodes) {
            PyObject* x = PyFloat_FromDouble(node);
            if (x == nullptr) {
                Py_DECREF(func);
                return nullptr;
            }
            PyObject* value = PyObject_CallOneArg(func, x);
            Py_DECREF(x);
            if (value == nullptr) {
                Py_DECREF(func);
                return nullptr;
            }
            std::optional<double> v = to_double(value);
            Py_DECREF(value);
            if (!v) {
                Py_DECREF(func);
                return nullptr;
            }
            y.push_back(*v);
        }
        Py_DECREF(func);
        return to_python(core.fit(y));
    });
}

PyObject* chebyshev_get_nodes(PyObject* self, PyObject*) {
    return reading<Core>(self, [](Core& core) { return new_float_list(core.nodes()); });
}

PyObject* chebyshev_get_coefficients(PyObject* self, PyObject*) {
    return list_getter<Core>(self, [](Core& core) { return core.coefficients(); });
}

PyObject* chebyshev_set_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr const char* names[] = {"use_clenshaw"};
    static constexpr Signature sig{cls, "set_method", names, 1};
    PyObject* arg[1];
    if (!bind(sig, args, nargs, kwnames, arg)) return nullptr;
    return writing<Core>(self, [&](Core& core) -> PyObject* {
        auto flag = arg_bool(arg[0], "use_clenshaw");
        if (!flag) return nullptr;
        core.set_method(*flag);
        Py_RETURN_NONE;
    });
}

// The repr text.
Result<std::string> describe(const Core& core) {
    const std::string text = "ChebyshevInterpolator(n_points=" + std::to_string(core.n_points()) +
                             ", x_range=[" + format_fixed(core.x_min(), 2) + ", " +
                             format_fixed(core.x_max(), 2) +
                             "], method=" + (core.use_clenshaw() ? "Clenshaw" : "Direct") +
                             (core.is_fitted() ? ", fitted)" : ", not fitted)");
    return text;
}

// State: the constructor's parameters (use_clenshaw as set_method left it),
// fitted, coefficients (the fit keeps no y values). The nodes are made again
// by the same factory as in the constructor.
struct State {
    using Core = ChebyshevCore;
    using Params = std::tuple<std::uint64_t, double, double, bool>;
    static Params params(const Core& c) { return {c.n_points(), c.x_min(), c.x_max(), c.use_clenshaw()}; }
    static Sequences<1> sequences(const Core& c) {
        return {c.is_fitted() ? c.coefficients().value() : std::vector<double>()};
    }
    // Before the nodes are made: a state must not make this allocate more
    // than its own coefficients show.
    static std::optional<std::string> check(const Params& p, bool fitted, const Sequences<1>& s) {
        if (fitted ? s[0].size() != std::get<0>(p) : !s[0].empty())
            return "the coefficients do not match n_points and the fitted flag";
        return std::nullopt;
    }
    static Result<Core> make(Params p) {
        return Core::create(std::get<0>(p), std::get<1>(p), std::get<2>(p), std::get<3>(p));
    }
    static Status restore(Core& c, Sequences<1>&& s) { return c.restore(std::move(s[0])); }
};

}  // namespace

PyObject* make_chebyshev_type() {
    return make_pickled_class<State>(
        chebyshev_doc, chebyshev_new, repr_method<Core, describe>,
        {method("fit", chebyshev_fit, chebyshev_fit_doc),
         method("fit_function", chebyshev_fit_function, chebyshev_fit_function_doc),
         method("get_nodes", chebyshev_get_nodes, chebyshev_get_nodes_doc),
         method("get_coefficients", chebyshev_get_coefficients, chebyshev_get_coefficients_doc),
         method("set_method", chebyshev_set_method, chebyshev_set_method_doc)});
}

}  // namespace curvanta::py
