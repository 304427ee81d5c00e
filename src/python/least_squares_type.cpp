// LeastSquaresInterpolator: the Python surface of LeastSquaresCore.
#include "binding.hpp"
#include "docstrings.hpp"
#include "pickling.hpp"
#include "least_squares_core.hpp"
#include "types.hpp"

namespace curvanta::py {
namespace {

using Core = LeastSquaresCore;

// clang-format off
// The examples of fit and of the getters fit the same line, y = 1 + 2x.
#define EXAMPLES_FROM_A_FIT \
    "Examples\n" \
    "--------\n" \
    ">>> ls = LeastSquaresInterpolator(degree=1)\n" \
    ">>> ls.fit([0.0, 1.0, 2.0], [1.0, 3.0, 5.0])\n"

// Text before the "--" line is CPython's text signature, which inspect.signature reads; the rest
// is the docstring proper. The example points lie exactly on y = x, so the degree-1 fit has zero
// residual, recovers c_0 = 0 and c_1 = 1, and returns 1.5 at 1.5.
PyDoc_STRVAR(least_squares_doc,
             "LeastSquaresInterpolator(degree=2, *, extrapolate=None)\n--\n\n"
             "Least-Squares Polynomial\n"
             "\n"
             "The polynomial p(x) = c_0 + c_1 x + ... + c_d x^d of a fixed degree d that\n"
             "minimises the sum of squared residuals over the data points. It smooths\n"
             "rather than interpolates: it takes more points than coefficients, repeated\n"
             "x values and noisy data.\n"
             "\n"
             CURVANTA_DOC_CALL "\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "degree : int, default 2\n"
             "    The degree d, a non-negative integer (an int or an object with\n"
             "    ``__index__``)\n"
             CURVANTA_DOC_EXTRAPOLATE("'extend'")
             "\n"
             "Raises\n"
             "------\n"
             "TypeError\n"
             "    When degree is not an integer, for example\n"
             "    \"argument 'degree': 'float' object cannot be interpreted as an integer\".\n"
             "OverflowError\n"
             "    When degree is negative or 2**64 or more.\n"
             CURVANTA_DOC_CALL_RAISES("Call fit(x, y) first.") "\n"
             "\n"
             "Notes\n"
             "-----\n"
             "The coefficients are those of x itself (the power basis, constant term\n"
             "first), found from the normal equations, which square the condition number\n"
             "of the problem: on data far from 0, or for high degrees, most digits can be\n"
             "lost. Centre and scale x first, for example u = (x - x.mean()) / x.std(),\n"
             "and fit in u.\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> ls = LeastSquaresInterpolator(degree=1)\n"
             ">>> ls.fit([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 2.0, 3.0])\n"
             ">>> ls(1.5)\n"
             "1.5");
// The example continues EXAMPLES_FROM_A_FIT with three points on y = 1 + 2x, so the degree-1 fit
// is exact and p(1.5) = 1 + 2 * 1.5 = 4.0. The "Need at least 4 points for degree 3" message is
// the case of n not exceeding d, with d = 3.
PyDoc_STRVAR(least_squares_fit_doc,
             "fit($self, x, y)\n--\n\n"
             "Fit the polynomial to data points\n"
             "\n"
             "Forms the normal equations from power sums of x over the points in their\n"
             "given order and solves them by Gaussian elimination with partial pivoting:\n"
             "O(n d) for the sums and O(d^3) for the solve. The points are kept for\n"
             "``r_squared``.\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "x : sequence of float\n"
             "    x coordinates of the points; repeats are allowed\n"
             "y : sequence of float\n"
             "    y coordinates of the points\n"
             "\n"
             CURVANTA_DOC_FIT_RAISES_LENGTHS "\n"
             "    \"Need at least 4 points for degree 3 polynomial\" when there are no more\n"
             "    points than the degree; \"x values must not contain NaN\" or\n"
             "    \"x values must be finite\" for a NaN or infinite x;\n"
             "    \"Singular matrix near pivot 1\" when the system cannot be solved (fewer\n"
             "    than degree + 1 distinct x values).\n"
             CURVANTA_DOC_XY_TYPE_ERROR "\n"
             "\n"
             "Warns\n"
             "-----\n"
             "RuntimeWarning\n"
             "    When the normal equations are so ill-conditioned that most digits of\n"
             "    the coefficients are lost, as numpy.polyfit warns; centre and scale x\n"
             "    first.\n"
             "\n"
             EXAMPLES_FROM_A_FIT
             ">>> ls(1.5)\n"
             "4.0");
// On the example points the fit is exact, so every residual is zero, SS_res = 0 and R² = 1 - 0 /
// SS_tot = 1.0; SS_tot is positive here because the y values 1, 3 and 5 differ.
PyDoc_STRVAR(least_squares_r_squared_doc,
             "r_squared($self)\n--\n\n"
             "Get the coefficient of determination R\u00b2 of the fit\n"
             "\n"
             "R\u00b2 = 1 - SS_res / SS_tot over the stored points, computed afresh on each\n"
             "call and not clamped; constant y values (SS_tot exactly 0) give 1.0.\n"
             "\n"
             "Returns\n"
             "-------\n"
             "float\n"
             "    R\u00b2 of the fitted polynomial on the points given to fit\n"
             "\n"
             CURVANTA_DOC_RAISES_NOT_FITTED("Call fit(x, y) first.") "\n"
             "\n"
             EXAMPLES_FROM_A_FIT
             ">>> ls.r_squared()\n"
             "1.0");
// The example's 2 is the default degree, the same value least_squares_new starts from.
PyDoc_STRVAR(least_squares_get_degree_doc,
             "get_degree($self)\n--\n\n"
             "Get the polynomial degree\n"
             "\n"
             "Returns\n"
             "-------\n"
             "int\n"
             "    The degree given to the constructor; available before any fit\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> LeastSquaresInterpolator().get_degree()\n"
             "2");
// For y = 1 + 2x the list is [c_0, c_1] = [1.0, 2.0]; numpy.polyfit would give [2.0, 1.0] for the
// same data.
PyDoc_STRVAR(least_squares_get_coefficients_doc,
             "get_coefficients($self)\n--\n\n"
             "Get the polynomial's coefficients, constant term first\n"
             "\n"
             "Returns\n"
             "-------\n"
             "list of float\n"
             "    c_0, c_1, ..., c_d with p(x) = c_0 + c_1 x + ... + c_d x^d: the order\n"
             "    of numpy.polynomial, the reverse of numpy.polyfit\n"
             "\n"
             CURVANTA_DOC_RAISES_NOT_FITTED("Call fit(x, y) first.") "\n"
             "\n"
             EXAMPLES_FROM_A_FIT
             ">>> ls.get_coefficients()\n"
             "[1.0, 2.0]");
#undef EXAMPLES_FROM_A_FIT
// clang-format on

PyObject* least_squares_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    // The order of names fixes the slots of arg: arg[0] receives degree and arg[1] extrapolate.
    static constexpr const char* names[] = {"degree", "extrapolate"};
    static constexpr Signature sig{class_name<Core>, "__new__", names, 0, 1};
    PyObject* arg[2];
    // A null return passes the error back to Python; nothing has been allocated yet, so nothing
    // needs releasing.
    if (!bind(sig, args, kwargs, arg)) return nullptr;
    // Degree is held as a 64-bit unsigned value, so the accepted range is 0 to 2**64 - 1, the
    // bounds behind the OverflowError the docstring lists; 2 matches the documented default.
    std::uint64_t degree = 2;
    if (!arg_or_default(arg[0], "degree", arg_count, degree)) return nullptr;
    // The lambda captures degree by value, so the Core it builds does not depend on this stack
    // frame; arg[1], the extrapolate argument, goes to new_instance separately.
    return new_instance<Core>(type, arg[1], [degree] { return Core(degree); });
}

// Warned after the fit and outside the borrow: a warning filter or hook runs
// Python code, which may use this interpolator. Under an "error" filter the
// call raises, and the new fit stays in place.
PyObject* least_squares_fit(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr Signature sig{class_name<Core>, "fit", xy_names, 2};
    // done is a new reference owned here; every later exit either returns it or releases it.
    PyObject* done = fit_xy<Core>(sig, self, args, nargs, kwnames);
    // A failed fit returns before any estimate is read, so a failure never also warns.
    if (done == nullptr) return nullptr;
    // 0.0 is only a starting value: lost is read only after reading succeeds and has stored the
    // core's estimate.
    double lost = 0.0;
    // The lambda's None result only signals success; the estimate itself travels out through lost,
    // captured by reference.
    PyObject* read = reading<Core>(self, [&lost](Core& core) -> PyObject* {
        lost = core.value_error_estimate();
        Py_RETURN_NONE;
    });
    // If the read fails, the fit has still happened; done is released so its reference is not
    // leaked.
    if (read == nullptr) {
        Py_DECREF(done);
        return nullptr;
    }
    Py_DECREF(read);
    // The short-circuit calls PyErr_WarnEx only past the threshold; it returns a negative value
    // when a filter turns the warning into an exception, and stack level 1 attributes the warning
    // to the Python code that called fit.
    if (lost > Core::poorly_conditioned &&  // NaN (non-finite y) does not warn
        PyErr_WarnEx(PyExc_RuntimeWarning,
                     "LeastSquaresInterpolator.fit may be poorly conditioned: rounding in the normal "
                     "equations has cost the fitted values most of their digits. Centre and scale x "
                     "first: fit t = (x - m) / s and evaluate at (q - m) / s, with m the mean and s "
                     "the standard deviation of x.",
                     1) < 0) {
        Py_DECREF(done);
        return nullptr;
    }
    return done;
}

PyObject* least_squares_r_squared(PyObject* self, PyObject*) {
    // R² is recomputed from the stored points on every call; to_python converts the double result
    // into the Python return value.
    return reading<Core>(self, [](Core& core) { return to_python(core.r_squared()); });
}

PyObject* least_squares_get_degree(PyObject* self, PyObject*) {
    // The unsigned 64-bit conversion covers every degree the constructor can accept, so the degree
    // itself cannot overflow here.
    return reading<Core>(self, [](Core& core) { return PyLong_FromUnsignedLongLong(core.degree()); });
}

}  // namespace

PyObject* make_least_squares_type() {
    // Unlike the linear and Newton types, built through make_xy_class, this class lists its fit
    // and its other methods explicitly; get_coefficients reuses the generic list_method over
    // Core::coefficients instead of a hand-written wrapper.
    return make_pickled_class<Core>(
        least_squares_doc, least_squares_new,
        {method("fit", least_squares_fit, least_squares_fit_doc),
         method("r_squared", least_squares_r_squared, least_squares_r_squared_doc),
         method("get_degree", least_squares_get_degree, least_squares_get_degree_doc),
         method("get_coefficients", list_method<Core, &Core::coefficients>,
                least_squares_get_coefficients_doc)});
}

}  // namespace curvanta::py
