// ChebyshevInterpolator: the Python surface of ChebyshevCore.
#include <string>
#include <vector>

#include "binding.hpp"
#include "docstrings.hpp"
#include "pickling.hpp"
#include "chebyshev_core.hpp"
#include "types.hpp"

namespace curvanta::py {
namespace {

using Core = ChebyshevCore;

// clang-format off
PyDoc_STRVAR(chebyshev_doc,
             "ChebyshevInterpolator(n_points=10, x_min=..., x_max=1.0, use_clenshaw=True, *, extrapolate=None)\n--\n\n"
             "Chebyshev Interpolator\n"
             "\n"
             "Polynomial interpolation at the n Chebyshev points (of the first kind) of\n"
             "the interval [x_min, x_max], kept as the Chebyshev series\n"
             "sum_k c_k T_k(u), u being x mapped to [-1, 1]. It is fitted from its values\n"
             "at the nodes (``fit``) or from a function (``fit_function``), converges\n"
             "fast for smooth functions and does not oscillate near the ends as\n"
             "interpolation at equally spaced points does. Only queries inside\n"
             "[x_min, x_max] are evaluated.\n"
             "\n"
             CURVANTA_DOC_CALL "\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "n_points : int, default 10\n"
             "    The number of nodes n, positive (the polynomial has degree n - 1)\n"
             "x_min : float, default -1.0\n"
             "    Lower end of the interval\n"
             "x_max : float, default 1.0\n"
             "    Upper end of the interval; x_min must be less than x_max, both finite\n"
             "use_clenshaw : bool, default True\n"
             "    Evaluate with Clenshaw's recurrence (True) or by the direct sum of the\n"
             "    c_k T_k(u) (False); ``set_method`` changes it later\n"
             CURVANTA_DOC_EXTRAPOLATE("'raise'")
             "\n"
             "Raises\n"
             "------\n"
             "ValueError\n"
             "    \"n_points must be positive\", \"x_min must be less than x_max\" or\n"
             "    \"x_min and x_max must be finite\" for parameters that define no nodes.\n"
             "    On a call outside the interval, for example\n"
             "    \"x value 2.0000 is outside interpolation range [-1.0000, 1.0000]\".\n"
             "TypeError\n"
             "    When n_points is not an integer, or use_clenshaw is not a bool (a Python\n"
             "    bool or a NumPy bool; an int is refused).\n"
             "OverflowError\n"
             "    When n_points is negative.\n"
             CURVANTA_DOC_CALL_RAISES("Call fit(y) first.") "\n"
             "\n"
             "Notes\n"
             "-----\n"
             "Batches evaluated with Clenshaw's recurrence map x to u in a form of their\n"
             "own, so their results may differ from single evaluations in the last bits.\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> ch = ChebyshevInterpolator(n_points=3)\n"
             ">>> ch.fit_function(lambda x: x * x)\n"
             ">>> round(ch(0.5), 12)\n"
             "0.25\n"
             ">>> ch(2.0)\n"
             "Traceback (most recent call last):\n"
             "    ...\n"
             "ValueError: x value 2.0000 is outside interpolation range [-1.0000, 1.0000]");
// The example fits 3x + 1 at four nodes on [0, 2]. A degree-3 interpolant reproduces a linear
// function, so ch(0.5) = 3 * 0.5 + 1 = 2.5. The values are built from get_nodes, which yields them
// in the largest-first order that fit expects.
PyDoc_STRVAR(chebyshev_fit_doc,
             "fit($self, y)\n--\n\n"
             "Fit the interpolant from its values at the nodes\n"
             "\n"
             "Computes the n Chebyshev coefficients by the discrete Chebyshev transform,\n"
             "in O(n^2). The values are not kept.\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "y : sequence of float\n"
             "    The function's values at the nodes, in the order of ``get_nodes``\n"
             "    (largest node first)\n"
             "\n"
             "Raises\n"
             "------\n"
             "ValueError\n"
             "    \"Expected 10 y values (one for each Chebyshev node), got 9\" when the\n"
             "    length of y is not n_points.\n"
             "TypeError\n"
             "    When y is not a sequence of numbers.\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> ch = ChebyshevInterpolator(n_points=4, x_min=0.0, x_max=2.0)\n"
             ">>> ch.fit([3.0 * x + 1.0 for x in ch.get_nodes()])\n"
             ">>> round(ch(0.5), 12)\n"
             "2.5");
// The borrow errors described here come from chebyshev_fit_function, which runs func under the
// exclusive borrow of writing_method. The call order and the keep-the-previous-fit rule stated
// here match its loop, so a change to one must be made in the other.
PyDoc_STRVAR(chebyshev_fit_function_doc,
             "fit_function($self, func)\n--\n\n"
             "Fit the interpolant by sampling a function at the nodes\n"
             "\n"
             "Calls func once per node, largest node first, with the node as a float, and\n"
             "fits only when every value is in: an exception raised by func propagates\n"
             "unchanged and leaves the previous fit in place. While it runs, func must not\n"
             "use this interpolator: a call into it raises RuntimeError\n"
             "\"Already borrowed\" (from a fit) or \"Already mutably borrowed\" (from an\n"
             "evaluation).\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "func : callable\n"
             "    A function of one float that returns a number\n"
             "\n"
             "Raises\n"
             "------\n"
             "TypeError\n"
             "    When a value returned by func is not a number.\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> import math\n"
             ">>> ch = ChebyshevInterpolator(n_points=16, x_min=0.0, x_max=1.0)\n"
             ">>> ch.fit_function(math.exp)\n"
             ">>> abs(ch(0.5) - math.exp(0.5)) < 1e-13\n"
             "True");
// The n = 3 example on the default [-1, 1] has mid 0 and half 1. cos(pi/6), cos(pi/2) and
// cos(5pi/6) give 0.866..., 0.0 and -0.866..., with the middle node exactly mid.
PyDoc_STRVAR(chebyshev_get_nodes_doc,
             "get_nodes($self)\n--\n\n"
             "Get the Chebyshev nodes\n"
             "\n"
             "Returns\n"
             "-------\n"
             "list of float\n"
             "    The n nodes, largest first: mid + half cos((2k + 1) pi / (2n)) for\n"
             "    k = 0 ... n-1, with mid and half the centre and half-width of\n"
             "    [x_min, x_max]; the middle node of an odd n is mid exactly. Available\n"
             "    before any fit.\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> [round(v, 12) for v in ChebyshevInterpolator(n_points=3).get_nodes()]\n"
             "[0.866025403784, 0.0, -0.866025403784]");
// In the example every node has the value 1, so the interpolant is the constant 1: c_0 = 1 after
// halving, and every higher coefficient is 0.
PyDoc_STRVAR(chebyshev_get_coefficients_doc,
             "get_coefficients($self)\n--\n\n"
             "Get the Chebyshev coefficients\n"
             "\n"
             "Returns\n"
             "-------\n"
             "list of float\n"
             "    c_0 ... c_n-1: the interpolant is sum_k c_k T_k(u) with\n"
             "    u = 2 (x - x_min) / (x_max - x_min) - 1 (c_0 already halved)\n"
             "\n"
             CURVANTA_DOC_RAISES_NOT_FITTED("Call fit(y) first.") "\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> ch = ChebyshevInterpolator(n_points=4)\n"
             ">>> ch.fit([1.0, 1.0, 1.0, 1.0])\n"
             ">>> ch.get_coefficients()\n"
             "[1.0, 0.0, 0.0, 0.0]");
// The example's repr shows method=Direct after set_method(False) on an unfitted instance, so the
// choice is kept even before any fit.
PyDoc_STRVAR(chebyshev_set_method_doc,
             "set_method($self, use_clenshaw)\n--\n\n"
             "Choose the evaluation method\n"
             "\n"
             "Clenshaw's recurrence (True, the default) or the direct sum of the\n"
             "c_k T_k(u) (False). Both use the same coefficients; the fit is kept.\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "use_clenshaw : bool\n"
             "    True for Clenshaw's recurrence, False for the direct sum\n"
             "\n"
             "Raises\n"
             "------\n"
             "TypeError\n"
             "    For anything but a bool or a NumPy bool, for example\n"
             "    \"argument 'use_clenshaw': 'int' object cannot be cast as 'bool'\".\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> ch = ChebyshevInterpolator()\n"
             ">>> ch.set_method(False)\n"
             ">>> ch\n"
             "ChebyshevInterpolator(n_points=10, x_range=[-1.00, 1.00], method=Direct, not fitted)");
// clang-format on

PyObject* chebyshev_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    // Keyword names in positional order; the docstring's signature puts extrapolate, the last one,
    // after the `*`.
    static constexpr const char* names[] = {"n_points", "x_min", "x_max", "use_clenshaw", "extrapolate"};
    static constexpr Signature sig{class_name<Core>, "__new__", names, 0, 1};
    // One slot for each name, filled by bind; arg_or_default keeps the default set below for an
    // argument that was not given.
    PyObject* arg[5];
    if (!bind(sig, args, kwargs, arg)) return nullptr;
    // The defaults match the docstring signature. n_points is an unsigned 64-bit count; the
    // docstring lists OverflowError for a negative one.
    std::uint64_t n_points = 10;
    double x_min = -1.0;
    double x_max = 1.0;
    bool use_clenshaw = true;
    // The conversions short-circuit in parameter order: the first bad argument leaves its Python
    // error set, and the later ones are not looked at.
    if (!arg_or_default(arg[0], "n_points", arg_count, n_points) ||
        !arg_or_default(arg[1], "x_min", arg_double, x_min) ||
        !arg_or_default(arg[2], "x_max", arg_double, x_max) ||
        !arg_or_default(arg[3], "use_clenshaw", arg_bool, use_clenshaw))
        return nullptr;
    // Only std::bad_alloc is turned into a Python error here; validation failures arrive as a
    // Result, not as exceptions.
    try {
        // create checks the parameters; the docstring lists a non-positive n_points, x_min not
        // below x_max, and non-finite ends. raise_failure turns a failed Result into the matching
        // Python exception.
        Result<Core> created = Core::create(n_points, x_min, x_max, use_clenshaw);
        if (!created) return raise_failure(created);
        // The lambda moves the core out of created, so created must not be used after it runs.
        // arg[4], the raw extrapolate argument, is handed to new_instance unconverted.
        return new_instance<Core>(type, arg[4], [&created] { return std::move(created).value(); });
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();  // a node count too large to hold
    }
}

// lists_method converts y into a vector of doubles and passes it to core.fit. This binding makes
// no length check against n_points; the error quoted in the fit docstring comes from further in.
PyObject* chebyshev_fit(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr const char* names[] = {"y"};
    return lists_method<Core, 1>({class_name<Core>, "fit", names, 1}, self, args, nargs, kwnames,
                                 [](Core& core, auto& v) { return core.fit(v[0]); });
}

// Samples func at every node, largest first, and fits only when all values
// are in: a failing call or conversion leaves the core as it was. func runs
// under the exclusive borrow, so a callback into this instance is refused.
PyObject* chebyshev_fit_function(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr const char* names[] = {"func"};
    static constexpr Signature sig{class_name<Core>, "fit_function", names, 1};
    return writing_method<Core, 1>(
        sig, self, args, nargs, kwnames, [](Core& core, PyObject** arg) -> PyObject* {
            // A reference into the core. It stays valid through the callbacks because the
            // exclusive borrow refuses any call back into this instance, and core.fit runs only
            // after the loop.
            const std::vector<double>& nodes = core.nodes();
            std::vector<double> y;
            y.reserve(nodes.size());  // the only allocation before the calls: nothing below throws
            // Holds a reference of its own to func while it is being called; it is released on
            // each of the three error returns and after the loop.
            PyObject* func = Py_NewRef(arg[0]);
            // Example: with n_points=3 on [0, 3] and func = lambda x: x * x, func sees the three
            // nodes largest first. y collects their squares in that same order, which is the order
            // fit expects.
            for (double node : nodes) {
                // Float creation fails only with a Python error already set. Returning nullptr
                // propagates it, with y discarded and the core untouched.
                PyObject* x = PyFloat_FromDouble(node);
                if (x == nullptr) {
                    Py_DECREF(func);
                    return nullptr;
                }
                // An exception from func propagates unchanged; nothing has been fitted yet, so the
                // previous fit stays in place.
                PyObject* value = PyObject_CallOneArg(func, x);
                Py_DECREF(x);
                if (value == nullptr) {
                    Py_DECREF(func);
                    return nullptr;
                }
                // A value that is not a number leaves to_double empty with its error set; this is
                // the TypeError the docstring lists.
                std::optional<double> v = to_double(value);
                Py_DECREF(value);
                if (!v) {
                    Py_DECREF(func);
                    return nullptr;
                }
                // Stays within the reserved capacity, so no reallocation happens between calls
                // into func.
                y.push_back(*v);
            }
            // The last reference taken above is dropped once every node has its value, before the
            // core is fitted.
            Py_DECREF(func);
            // func has been called at every node: only now may the lock go.
            return to_python(without_gil(y.size(), [&] { return core.fit(y); }));
        });
}

// Read access only. The nodes exist from construction, so this works before any fit;
// new_float_list builds a new Python list from them.
PyObject* chebyshev_get_nodes(PyObject* self, PyObject*) {
    return reading<Core>(self, [](Core& core) { return new_float_list(core.nodes()); });
}

PyObject* chebyshev_set_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr const char* names[] = {"use_clenshaw"};
    static constexpr Signature sig{class_name<Core>, "set_method", names, 1};
    return writing_method<Core, 1>(sig, self, args, nargs, kwnames,
                                   [](Core& core, PyObject** arg) -> PyObject* {
                                       // arg_bool refuses an int, giving the TypeError quoted in
                                       // the set_method docstring; on that failure the method
                                       // returns before the core is touched.
                                       auto flag = arg_bool(arg[0], "use_clenshaw");
                                       if (!flag) return nullptr;
                                       // Only the evaluation method changes; the coefficients
                                       // stay, so no refit is needed.
                                       core.set_method(*flag);
                                       Py_RETURN_NONE;
                                   });
}

}  // namespace

PyObject* make_chebyshev_type() {
    // A pickled class, unlike CubicHermiteSplineInterpolator. No CalculusDocs is passed, because
    // the ChebyshevInterpolator row of the table in calculus.cpp holds its derivative and
    // integrate docstrings. get_coefficients needs no wrapper of its own: list_method binds the
    // member function Core::coefficients directly.
    return make_pickled_class<Core>(
        chebyshev_doc, chebyshev_new,
        {method("fit", chebyshev_fit, chebyshev_fit_doc),
         method("fit_function", chebyshev_fit_function, chebyshev_fit_function_doc),
         method("get_nodes", chebyshev_get_nodes, chebyshev_get_nodes_doc),
         method("get_coefficients", list_method<Core, &Core::coefficients>, chebyshev_get_coefficients_doc),
         method("set_method", chebyshev_set_method, chebyshev_set_method_doc)});
}

}  // namespace curvanta::py
