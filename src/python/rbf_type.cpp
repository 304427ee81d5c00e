// RBFInterpolator: the Python surface of RbfCore.
#include <cstring>
#include <string_view>

#include "binding.hpp"
#include "docstrings.hpp"
#include "pickling.hpp"
#include "rbf_core.hpp"
#include "types.hpp"

namespace curvanta::py {
namespace {

using Core = RbfCore;

// clang-format off
PyDoc_STRVAR(rbf_doc,
             "RBFInterpolator(kernel=\"gaussian\", epsilon=1.0, *, extrapolate=None)\n--\n\n"
             "A thin Python layer around the shared RBF core implementation.\n"
             "\n"
             "Radial basis function interpolation in one dimension:\n"
             "``s(x) = sum_i w_i phi(|x - c_i|)`` over the centres c_i (the x values given to\n"
             "fit, in their order), with weights that make s pass through every data\n"
             "point. The kernels, for a distance r and the shape parameter eps:\n"
             "\n"
             "    gaussian               exp(-(eps r)^2)\n"
             "    multiquadric           sqrt((eps r)^2 + 1)\n"
             "    inverse_multiquadric   1 / sqrt((eps r)^2 + 1)\n"
             "    thin_plate_spline      r^2 ln r  (0 at r = 0)\n"
             "    linear                 r\n"
             "\n"
             CURVANTA_DOC_CALL "\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "kernel : str, default \"gaussian\"\n"
             "    One of the names above. Case and surrounding white space are ignored,\n"
             "    and \"inverse multiquadric\" and \"thin plate spline\" may be written with\n"
             "    spaces.\n"
             "epsilon : float, default 1.0\n"
             "    The shape parameter eps, positive; larger values make narrower kernels.\n"
             "    The thin plate spline and linear kernels do not use it.\n"
             CURVANTA_DOC_EXTRAPOLATE("'extend'")
             "\n"
             "Raises\n"
             "------\n"
             "ValueError\n"
             "    \"Unknown kernel type 'cubic'. Available: gaussian, multiquadric,\n"
             "    inverse_multiquadric, thin_plate_spline, linear\" for any other kernel\n"
             "    name (shown trimmed and lower-cased); \"epsilon must be positive\" for an\n"
             "    epsilon that is zero, negative or NaN. The kernel is checked first.\n"
             "TypeError\n"
             "    When kernel is not a str or epsilon not a number.\n"
             CURVANTA_DOC_CALL_RAISES("Call fit(x, y) first.") "\n"
             "\n"
             "Notes\n"
             "-----\n"
             "For the Gaussian kernel on uniformly spaced centres a batch is evaluated\n"
             "with a product recurrence (three exponentials per point instead of one per\n"
             "centre), whose results equal single evaluations up to rounding.\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> r = RBFInterpolator(kernel=\"linear\")\n"
             ">>> r.fit([0.0, 1.0, 2.0], [0.0, 1.0, 0.0])\n"
             ">>> r(1.0)\n"
             "1.0\n"
             ">>> r\n"
             "RBFInterpolator(kernel='linear', epsilon=1.00, fitted with 3 points)");
// The centres keep the order given, so this doc has no sorting or increasing-x message. In the
// example the linear kernel gives the weights [0.5, -1.0, 0.5], so s(0.5) = 0.5*0.5 - 1*0.5 +
// 0.5*1.5 = 0.5.
PyDoc_STRVAR(rbf_fit_doc,
             "fit($self, x, y)\n--\n\n"
             "Fit the interpolator with data points\n"
             "\n"
             "Builds the n x n kernel matrix of the centres and solves it for the weights\n"
             "by Gaussian elimination with partial pivoting: O(n^2) kernel values and\n"
             "O(n^3) arithmetic. The x values become the centres, in the order given.\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "x : sequence of float\n"
             "    The centres, pairwise distinct\n"
             "y : sequence of float\n"
             "    The values at the centres\n"
             "\n"
             CURVANTA_DOC_FIT_RAISES_LENGTHS "\n"
             "    \"x values must not contain NaN\", \"x values must be finite\" or\n"
             "    \"x values must be distinct\" for a NaN, infinite or repeated x;\n"
             "    \"Singular matrix near pivot 1\" when the kernel matrix cannot be solved:\n"
             "    epsilon too small for the spacing of the centres, or a kernel whose\n"
             "    matrix is singular for these centres (thin_plate_spline and linear with\n"
             "    one centre, for example). Change epsilon or the kernel.\n"
             CURVANTA_DOC_XY_TYPE_ERROR "\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> r = RBFInterpolator(kernel=\"linear\")\n"
             ">>> r.fit([0.0, 1.0, 2.0], [0.0, 1.0, 0.0])\n"
             ">>> r(0.5)\n"
             "0.5");
// Checking the example with phi(r) = r: s(0) = 0.5*0 - 1*1 + 0.5*2 = 0, s(1) = 0.5 + 0 + 0.5 = 1
// and s(2) = 1 - 1 + 0 = 0, which are the y values.
PyDoc_STRVAR(rbf_get_weights_doc,
             "get_weights($self)\n--\n\n"
             "Get the weights of the centres\n"
             "\n"
             "Returns\n"
             "-------\n"
             "list of float\n"
             "    One weight per centre, in the order of the x values given to fit\n"
             "\n"
             CURVANTA_DOC_RAISES_NOT_FITTED("Call fit(x, y) first.") "\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> r = RBFInterpolator(kernel=\"linear\")\n"
             ">>> r.fit([0.0, 1.0, 2.0], [0.0, 1.0, 0.0])\n"
             ">>> r.get_weights()\n"
             "[0.5, -1.0, 0.5]");
// clang-format on

// The characters with the Unicode White_Space property, in UTF-8. Python's
// own str.strip() would also remove U+001C..U+001F, which are not among them.
constexpr char white_space[] =
    "\t\n\v\f\r \xC2\x85\xC2\xA0\xE1\x9A\x80"
    "\xE2\x80\x80\xE2\x80\x81\xE2\x80\x82\xE2\x80\x83\xE2\x80\x84\xE2\x80\x85\xE2\x80\x86"
    "\xE2\x80\x87\xE2\x80\x88\xE2\x80\x89\xE2\x80\x8A"
    "\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80";

// One accepted spelling, compared against the trimmed, lower-cased name, together with the kernel
// it selects.
struct KernelSpelling {
    std::string_view text;
    RbfKernel kernel;
};
// Matching is exact after normalising, so "Thin Plate Spline" and " LINEAR\t" match. Inner white
// space is not collapsed, so "thin  plate spline" with two spaces is refused. The list in the
// error message below is separate text and has to be kept in step by hand.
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
    // sizeof - 1 leaves out the terminating NUL so that it is not among the stripped characters.
    // The bytes are decoded as UTF-8 into a str of single code points.
    PyObject* chars = PyUnicode_FromStringAndSize(white_space, sizeof(white_space) - 1);
    if (chars == nullptr) return nullptr;
    PyObject* str_type = reinterpret_cast<PyObject*>(&PyUnicode_Type);
    // str.strip with an explicit set removes any mix of those characters, but only from the two
    // ends. Called through the str type, it requires name to be a str, which rbf_new checks with
    // arg_text first.
    PyObject* trimmed = PyObject_CallMethod(str_type, "strip", "OO", name, chars);
    Py_DECREF(chars);
    if (trimmed == nullptr) return nullptr;
    // str.lower does full Unicode lower-casing, so the result can differ in length from its input.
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
    // The comparison is byte for byte on the UTF-8 text, and normal is released on every path
    // before the function returns.
    const std::string_view given(text, static_cast<std::size_t>(size));
    for (const KernelSpelling& s : spellings) {
        if (s.text == given) {
            Py_DECREF(normal);
            return s.kernel;
        }
    }
    // The message quotes the normalised text, which is why the error shows the name trimmed and
    // lower-cased: "  Cubic " is shown as 'cubic'.
    const std::string message =
        "Unknown kernel type '" + std::string(given) +
        "'. Available: gaussian, multiquadric, inverse_multiquadric, thin_plate_spline, linear";
    Py_DECREF(normal);
    raise_core_error(CoreError::invalid(message));
    return std::nullopt;
}

// bind fills kernel, epsilon and extrapolate from the call. A slot that is not given stays
// nullptr, which the code below treats as the default.
PyObject* rbf_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static constexpr const char* names[] = {"kernel", "epsilon", "extrapolate"};
    static constexpr Signature sig{class_name<Core>, "__new__", names, 0, 1};
    PyObject* arg[3];
    if (!bind(sig, args, kwargs, arg)) return nullptr;
    try {
        // The checks run in this order: kernel must be a str, epsilon must convert to a double,
        // the kernel name must be known, and epsilon must be positive. So kernel="cubic" with
        // epsilon=-1 reports the unknown kernel, while a kernel that is not a str is reported
        // before anything about epsilon.
        if (arg[0] != nullptr && !arg_text(arg[0], "kernel")) return nullptr;
        double epsilon = 1.0;
        if (!arg_or_default(arg[1], "epsilon", arg_double, epsilon)) return nullptr;
        RbfKernel kernel = RbfKernel::Gaussian;
        if (arg[0] != nullptr) {
            auto k = parse_kernel(arg[0]);
            if (!k) return nullptr;
            kernel = *k;
        }
        // epsilon is checked for every kernel, including thin_plate_spline and linear, which do
        // not use it.
        if (Status s = check_epsilon(epsilon); !s) return raise_core_error(s.error());
        // The core is built inside new_instance from the captured kernel and epsilon, and arg[2]
        // is passed on as the extrapolate argument.
        return new_instance<Core>(type, arg[2], [kernel, epsilon] { return Core(kernel, epsilon); });
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
}

// The class is made with make_pickled_class and its own rbf_new instead of make_xy_class, so fit
// is bound here with the shared xy_names and two arguments, and then handled by fit_xy like the
// other (x, y) fits.
PyObject* rbf_fit(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr Signature sig{class_name<Core>, "fit", xy_names, 2};
    return fit_xy<Core>(sig, self, args, nargs, kwnames);
}

}  // namespace

// The method table is fit and get_weights, followed by the pickling and copying methods.
// get_weights returns the core's weights through list_method, one weight per centre in fit order.
PyObject* make_rbf_type() {
    return make_pickled_class<Core>(
        rbf_doc, rbf_new,
        {method("fit", rbf_fit, rbf_fit_doc),
         method("get_weights", list_method<Core, &Core::weights>, rbf_get_weights_doc)});
}

}  // namespace curvanta::py
