// RBFInterpolator: the Python surface of RbfCore.
#include <cstring>
#include <string_view>

#include "binding.hpp"
#include "pickling.hpp"
#include "format.hpp"
#include "rbf_core.hpp"
#include "types.hpp"

namespace curvanta::py {
namespace {

using Core = RbfCore;
constexpr const char* cls = "RBFInterpolator";

PyDoc_STRVAR(rbf_doc,
             "RBFInterpolator(kernel=\"gaussian\", epsilon=1.0)\n--\n\n"
             "A thin Python layer around the shared RBF core implementation.");
PyDoc_STRVAR(rbf_fit_doc, "fit($self, x, y)\n--\n\n");
PyDoc_STRVAR(rbf_get_weights_doc, "get_weights($self)\n--\n\n");

// The characters with the Unicode White_Space property, in UTF-8. Python's
// own str.strip() would also remove U+001C..U+001F, which are not among them.
constexpr char white_space[] =
    "\t\n\v\f\r \xC2\x85\xC2\xA0\xE1\x9A\x80"
    "\xE2\x80\x80\xE2\x80\x81\xE2\x80\x82\xE2\x80\x83\xE2\x80\x84\xE2\x80\x85\xE2\x80\x86"
    "\xE2\x80\x87\xE2\x80\x88\xE2\x80\x89\xE2\x80\x8A"
    "\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80";

struct KernelSpelling {
    std::string_view text;
    RbfKernel kernel;
};
constexpr KernelSpelling spellings[] = {
    {"gaussian", RbfKernel::Gaussian},
    {"multiquadric", RbfKernel::Multiquadric},
    {"inverse_multiquadric", RbfKernel::InverseMultiquadric},
    {"inverse multiquadric", RbfKernel::InverseMultiquadric},
    {"thin_plate_spline", RbfKernel::ThinPlateSpline},
    {"thin plate spline", RbfKernel::ThinPlateSpline},
    {"linear", RbfKernel::Linear},
};

// The name trimmed of White_Space and lower-cased as str.lower does, through
// str's own methods so that a subclass cannot change them.
PyObject* normalised_name(PyObject* name) {
    PyObject* chars = PyUnicode_FromStringAndSize(white_space, sizeof(white_space) - 1);
    if (chars == nullptr) return nullptr;
    PyObject* str_type = reinterpret_cast<PyObject*>(&PyUnicode_Type);
    PyObject* trimmed = PyObject_CallMethod(str_type, "strip", "OO", name, chars);
    Py_DECREF(chars);
    if (trimmed == nullptr) return nullptr;
    PyObject* lowered = PyObject_CallMethod(str_type, "lower", "O", trimmed);
    Py_DECREF(trimmed);
    return lowered;
}

// The kernel named by `name`, or nothing with ValueError set.
std::optional<RbfKernel> parse_kernel(PyObject* name) {
    PyObject* normal = normalised_name(name);
    if (normal == nullptr) return std::nullopt;
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(normal, &size);
    if (text == nullptr) {
        Py_DECREF(normal);
        return std::nullopt;
    }
    const std::string_view given(text, static_cast<std::size_t>(size));
    for (const KernelSpelling& s : spellings) {
        if (s.text == given) {
            Py_DECREF(normal);
            return s.kernel;
        }
    }
    const std::string message =
        "Unknown kernel type '" + std::string(given) +
        "'. Available: gaussian, multiquadric, inverse_multiquadric, thin_plate_spline, linear";
    Py_DECREF(normal);
    raise_core_error(CoreError::invalid(message));
    return std::nullopt;
}

PyObject* rbf_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static constexpr const char* names[] = {"kernel", "epsilon"};
    static constexpr Signature sig{cls, "__new__", names, 0};
    PyObject* arg[2];
    if (!bind(sig, args, kwargs, arg)) return nullptr;
    try {
        if (arg[0] != nullptr && !arg_text(arg[0], "kernel")) return nullptr;
        double epsilon = 1.0;
        if (arg[1] != nullptr) {
            auto e = arg_double(arg[1], "epsilon");
            if (!e) return nullptr;
            epsilon = *e;
        }
        RbfKernel kernel = RbfKernel::Gaussian;
        if (arg[0] != nullptr) {
            auto k = parse_kernel(arg[0]);
            if (!k) return nullptr;
            kernel = *k;
        }
        // `<=` lets NaN through, as documented; +inf is accepted as well.
        if (epsilon <= 0.0) return raise_core_error(CoreError::invalid("epsilon must be positive"));
        return new_instance<Core>(type, [kernel, epsilon] { return Core(kernel, epsilon); });
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
}

PyObject* rbf_fit(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr Signature sig{cls, "fit", xy_names, 2};
    return fit_xy<Core>(sig, self, args, nargs, kwnames);
}

PyObject* rbf_get_weights(PyObject* self, PyObject*) {
    return list_getter<Core>(self, [](Core& core) { return core.weights(); });
}

// The repr text.
Result<std::string> describe(const Core& core) {
    std::string text = std::string("RBFInterpolator(kernel='") + kernel_name(core.kernel()) +
                       "', epsilon=" + format_fixed(core.epsilon(), 2) + ", ";
    if (core.is_fitted())
        text += "fitted with " + std::to_string(core.count()) + " points)";
    else
        text += "not fitted)";
    return text;
}

// State: kernel name, epsilon, fitted, x, weights (the fit keeps no y values).
struct State {
    using Core = RbfCore;
    using Params = std::tuple<std::string, double>;
    static Params params(const Core& c) { return {kernel_name(c.kernel()), c.epsilon()}; }
    static Sequences<2> sequences(const Core& c) {
        return {c.x_values(), c.is_fitted() ? c.weights().value() : std::vector<double>()};
    }
    static Result<Core> make(Params p) {
        const auto& [name, epsilon] = p;
        std::optional<RbfKernel> kernel;
        for (RbfKernel k : {RbfKernel::Gaussian, RbfKernel::Multiquadric, RbfKernel::InverseMultiquadric,
                            RbfKernel::ThinPlateSpline, RbfKernel::Linear})
            if (name == kernel_name(k)) kernel = k;
        if (!kernel) return CoreError::invalid("unknown kernel '" + name + "'");
        if (epsilon <= 0.0)
            return CoreError::invalid("epsilon must be positive");  // as the constructor: NaN passes
        return Core(*kernel, epsilon);
    }
    static Status restore(Core& c, Sequences<2>&& s) { return c.restore(std::move(s[0]), std::move(s[1])); }
};

}  // namespace

PyObject* make_rbf_type() {
    return make_pickled_class<State>(
        rbf_doc, rbf_new, repr_method<Core, describe>,
        {method("fit", rbf_fit, rbf_fit_doc), method("get_weights", rbf_get_weights, rbf_get_weights_doc)});
}

}  // namespace curvanta::py
