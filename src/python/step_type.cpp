// StepInterpolator: the Python surface of StepCore.
#include "binding.hpp"
#include "docstrings.hpp"
#include "pickling.hpp"
#include "step_core.hpp"
#include "types.hpp"

namespace curvanta::py {
namespace {

using Core = StepCore;

// clang-format off
PyDoc_STRVAR(step_doc,
             "StepInterpolator(kind='previous', *, extrapolate=None)\n--\n\n"
             "Step (Piecewise Constant) Interpolator\n"
             "\n"
             "Each query takes the y of one knot: the previous one, the next one or the\n"
             "nearest one. A query equal to a knot gives that knot's y under every kind.\n"
             "Outside the data the end values are held. A NaN query gives NaN.\n"
             "\n"
             CURVANTA_DOC_CALL "\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "kind : str, default 'previous'\n"
             "    Which knot a query takes:\n"
             "\n"
             "    - 'previous': the last knot at or below it, y[i] on [x[i], x[i+1]).\n"
             "    - 'next': the first knot at or above it, y[i+1] on (x[i], x[i+1]].\n"
             "    - 'nearest': the nearest knot; a query exactly midway between two\n"
             "      knots takes the left one, as SciPy's interp1d(kind=\"nearest\") does.\n"
             "      The midpoint is x[i] / 2 + x[i+1] / 2.\n"
             "\n"
             "    The repr names the kind but for the default, as \", kind='nearest')\".\n"
             CURVANTA_DOC_EXTRAPOLATE("'hold'")
             "\n"
             "Raises\n"
             "------\n"
             "ValueError\n"
             "    \"Unknown kind 'linear'. Available: 'previous', 'next', 'nearest'\" for\n"
             "    any other string.\n"
             "TypeError\n"
             "    When kind is not a str.\n"
             CURVANTA_DOC_CALL_RAISES("Call fit(x, y) first.") "\n"
             "\n"
             "Notes\n"
             "-----\n"
             "One point gives its y everywhere. The derivative is 0.0 for every order from\n"
             "1, at the jumps too (the piece that evaluation takes there is flat); the\n"
             "integral sums the rectangles, the held end values included.\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> s = StepInterpolator()\n"
             ">>> s.fit([0.0, 1.0, 2.0], [10.0, 20.0, 30.0])\n"
             ">>> s([-1.0, 0.5, 1.0, 1.5, 3.0])\n"
             "[10.0, 10.0, 20.0, 20.0, 30.0]\n"
             ">>> n = StepInterpolator(kind=\"nearest\")\n"
             ">>> n.fit([0.0, 1.0, 2.0], [10.0, 20.0, 30.0])\n"
             ">>> n([0.5, 0.75, 1.5])\n"
             "[10.0, 20.0, 20.0]");

// Worked example of kind 'next': x [2, 0, 1] with y [30, 10, 20] sorts to x [0, 1, 2], y [10, 20,
// 30]. The query 0.5 takes the knot above it, 20. The query 1.0 equals a knot and takes that
// knot's own 20. The query 1.5 takes 30.
PyDoc_STRVAR(step_fit_doc,
             "fit($self, x, y)\n--\n\n"
             "Fit the interpolator with data points\n"
             "\n"
             "Sorts the points by x if they are not in increasing order (a stable sort\n"
             "that moves y along) and keeps them. A failed fit keeps the previous one.\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "x : sequence of float\n"
             "    x coordinates of the data points, in any order, pairwise distinct\n"
             "y : sequence of float\n"
             "    y coordinates of the data points, one for each x\n"
             "\n"
             CURVANTA_DOC_FIT_RAISES_LENGTHS "\n"
             CURVANTA_DOC_BAD_X "\n"
             CURVANTA_DOC_XY_TYPE_ERROR "\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> s = StepInterpolator(kind=\"next\")\n"
             ">>> s.fit([2.0, 0.0, 1.0], [30.0, 10.0, 20.0])\n"
             ">>> s([0.5, 1.0, 1.5])\n"
             "[20.0, 20.0, 30.0]");

// Example: after update_y([1, 2]) on the knots [0, 1], the default kind 'previous' gives 0.5 the
// new y of knot 0, which is 1.0.
PyDoc_STRVAR(step_update_y_doc,
             "update_y($self, y)\n--\n\n"
             "Replace the data values, keeping the knots\n"
             "\n"
             "The knots and their lookup stay as they are; the result is the same, bit\n"
             "for bit, as a fresh fit with the sorted x and the new y.\n"
             "\n"
             CURVANTA_DOC_SORTED_UPDATE_Y_SECTIONS
             "\n"
             "Examples\n"
             "--------\n"
             ">>> s = StepInterpolator()\n"
             ">>> s.fit([0.0, 1.0], [10.0, 20.0])\n"
             ">>> s.update_y([1.0, 2.0])\n"
             ">>> s(0.5)\n"
             "1.0");

// Example: with (1, 20) inserted between (0, 10) and (2, 30), the query 1.5 under 'previous' takes
// knot 1 and gives 20.0; before the insertion it took knot 0 and gave 10.0.
PyDoc_STRVAR(step_add_point_doc,
             "add_point($self, x_new, y_new)\n--\n\n"
             "Add a new data point, inserting it at its sorted position\n"
             "\n"
             "The result is the same, bit for bit, as a fresh fit with every point.\n"
             "\n"
             CURVANTA_DOC_SORTED_ADD_POINT_SECTIONS
             "\n"
             "Examples\n"
             "--------\n"
             ">>> s = StepInterpolator()\n"
             ">>> s.fit([0.0, 2.0], [10.0, 30.0])\n"
             ">>> s.add_point(1.0, 20.0)\n"
             ">>> s(1.5)\n"
             "20.0");

// Integral example with kind 'previous': on [0, 2] the pieces are 10 on [0, 1) and 20 on [1, 2),
// so 10 + 20 = 30. On [2, 3] the held end value 30 over a width of 1 gives 30 again.
const CalculusDocs calculus{
    CURVANTA_DOC_DERIVATIVE(
        "StepInterpolator",
        "0.0 for every order from 1, at the jumps too: the piece that evaluation\n"
        "takes at x is flat.",
        "Call fit(x, y) first.", "",
        ">>> interp = StepInterpolator()\n"
        ">>> interp.fit([0.0, 1.0, 2.0], [10.0, 20.0, 30.0])\n"
        ">>> interp.derivative([0.5, 1.0])\n"
        "[0.0, 0.0]\n"
        ">>> interp.derivative(0.5, order=0)\n"
        "10.0"),
    CURVANTA_DOC_INTEGRATE(
        "StepInterpolator",
        "The rectangles of the pieces as evaluation takes them; outside the data\n"
        "the held end values add theirs.",
        "Call fit(x, y) first.", "",
        ">>> interp = StepInterpolator()\n"
        ">>> interp.fit([0.0, 1.0, 2.0], [10.0, 20.0, 30.0])\n"
        ">>> interp.integrate(0.0, 2.0)\n"
        "30.0\n"
        ">>> interp.integrate(2.0, 3.0)\n"
        "30.0")};
// clang-format on

PyObject* step_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    // The parameter names in the order bind fills arg[]: arg[0] is kind and arg[1] is extrapolate.
    static constexpr const char* names[] = {"kind", "extrapolate"};
    static constexpr Signature sig{class_name<Core>, "__new__", names, 0, 1};
    PyObject* arg[2];
    // bind matches the positional and keyword arguments against sig; when it returns false, the
    // call ends with nullptr.
    if (!bind(sig, args, kwargs, arg)) return nullptr;
    try {
        // This is the default when kind is not passed (arg[0] stays nullptr), matching
        // kind='previous' in the signature line.
        Core::Kind kind = Core::Kind::Previous;
        if (arg[0] != nullptr) {
            // arg_text gives no value for a kind that is not a str, which the docstring reports as
            // a TypeError; the call returns nullptr at once.
            const std::optional<std::string> text = arg_text(arg[0], "kind");
            if (!text) return nullptr;
            // step_kinds maps the accepted strings to Core::Kind; any other string gives an empty
            // optional.
            const std::optional<Core::Kind> parsed = step_kinds.parse(*text);
            // Example: kind='linear' raises the ValueError "Unknown kind 'linear'. Available:
            // 'previous', 'next', 'nearest'".
            if (!parsed)
                return raise_core_error(CoreError::invalid("Unknown kind '" + *text +
                                                           "'. Available: 'previous', 'next', 'nearest'"));
            kind = *parsed;
        }
        // The lambda captures kind by value so that new_instance can build the core with it;
        // arg[1] (the extrapolate argument, or nullptr) is passed on without being read here.
        return new_instance<Core>(type, arg[1], [kind] { return Core(kind); });
    } catch (const std::bad_alloc&) {
        // Building the error message or the instance may throw std::bad_alloc; it becomes a Python
        // MemoryError, and PyErr_NoMemory returns nullptr.
        return PyErr_NoMemory();
    }
}

}  // namespace

// Builds the StepInterpolator class with step_new as its constructor, so kind is parsed and
// checked before any core is made.
PyObject* make_step_type() {
    // Unlike the make_xy_class call for Steffen, make_pickled_class takes the constructor, and fit
    // is listed here with step_fit_doc beside update_y and add_point.
    return make_pickled_class<Core>(step_doc, step_new,
                                    {method("fit", fit_xy_method<Core>, step_fit_doc),
                                     method("update_y", update_y_method<Core>, step_update_y_doc),
                                     method("add_point", add_point_method<Core>, step_add_point_doc)},
                                    &calculus);
}

}  // namespace curvanta::py
