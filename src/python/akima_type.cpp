// AkimaInterpolator: the Python surface of AkimaCore.
#include "binding.hpp"
#include "cubic_hermite_core.hpp"
#include "docstrings.hpp"
#include "pickling.hpp"
#include "types.hpp"

namespace curvanta::py {
namespace {

using Core = AkimaCore;

// clang-format off
PyDoc_STRVAR(akima_doc,
             "AkimaInterpolator(method='akima', *, extrapolate=None)\n--\n\n"
             "Akima Piecewise Cubic Interpolator\n"
             "\n"
             "A piecewise cubic Hermite interpolant whose slope at each knot is a\n"
             "weighted mean of the neighbouring secants (H. Akima, J. ACM 17, 1970), as\n"
             "SciPy's Akima1DInterpolator chooses it: a local method that follows the\n"
             "data with little wiggle and a continuous first derivative. Two points give\n"
             "the straight line.\n"
             "\n"
             CURVANTA_DOC_HERMITE_VALUES "\n"
             "\n"
             CURVANTA_DOC_CALL "\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "method : str, default 'akima'\n"
             "    The weights of the secants:\n"
             "\n"
             "    - 'akima': Akima's own, ``|s[k+1] - s[k]|`` and\n"
             "      ``|s[k-1] - s[k-2]|``, as SciPy's Akima1DInterpolator by default.\n"
             "    - 'makima': the modified weights of SciPy's method=\"makima\" and\n"
             "      MATLAB's makima, which add half the magnitude of the secants' sum:\n"
             "      no overshoot next to a flat stretch, and equal weights where Akima's\n"
             "      would both vanish.\n"
             "\n"
             "    The repr names the method but for the default, as \", method='makima')\".\n"
             CURVANTA_DOC_EXTRAPOLATE("'extend'")
             "\n"
             "Raises\n"
             "------\n"
             "ValueError\n"
             "    \"Unknown method 'cubic'. Available: 'akima', 'makima'\" for any other\n"
             "    string.\n"
             "TypeError\n"
             "    When method is not a str.\n"
             CURVANTA_DOC_CALL_RAISES("Call fit(x, y) first.") "\n"
             "\n"
             "Notes\n"
             "-----\n"
             "As in SciPy, the secants are continued by two on each side, and a knot\n"
             "whose weights sum to no more than 1e-9 of the largest sum of the fit takes\n"
             "the mean of its outer secants. That cutoff ties every slope to the whole\n"
             "fit, so ``add_point`` chooses every slope again (still O(n)).\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> x = [0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0]\n"
             ">>> y = [0.0, 0.0, 0.0, 1.0, 2.0, 2.0, 2.0]\n"
             ">>> a = AkimaInterpolator()\n"
             ">>> a.fit(x, y)\n"
             ">>> a([1.5, 4.5])  # beside the flat stretches\n"
             "[-0.0625, 2.0625]\n"
             ">>> m = AkimaInterpolator(method=\"makima\")\n"
             ">>> m.fit(x, y)\n"
             ">>> m([1.5, 4.5])\n"
             "[0.0, 2.0]\n"
             ">>> m\n"
             "AkimaInterpolator(fitted with 7 points, x range: [0.00, 6.00], method='makima')");

// Text before "\n--\n\n" follows CPython's text-signature convention: it becomes
// __text_signature__, with $self marking the receiver, and the rest becomes __doc__. The same
// layout holds for each method docstring below.
PyDoc_STRVAR(akima_fit_doc,
             "fit($self, x, y)\n--\n\n"
             "Fit the interpolator with data points\n"
             "\n"
             "Sorts the points by x if they are not in increasing order (a stable sort\n"
             "that moves y along) and chooses the slope at every knot. A failed fit keeps\n"
             "the previous one.\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "x : sequence of float\n"
             "    x coordinates of the data points, in any order, pairwise distinct\n"
             "y : sequence of float\n"
             "    y coordinates of the data points, one for each x\n"
             "\n"
             CURVANTA_DOC_SORTED_FIT_RAISES("Akima interpolation requires at least 2 data points") "\n"
             "    (\"Makima interpolation ...\" with method='makima').\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> a = AkimaInterpolator()\n"
             ">>> a.fit([2.0, 0.0, 1.0], [4.0, 0.0, 1.0])\n"
             ">>> a(1.0)\n"
             "1.0\n"
             ">>> a.fit([0.0], [1.0])\n"
             "Traceback (most recent call last):\n"
             "    ...\n"
             "ValueError: Akima interpolation requires at least 2 data points");

// The bit-for-bit promise ties update_y to fit, so a change to how fit chooses slopes must keep
// both paths identical. Example: y reversed to 2, 1, 0 on knots 0, 1, 2 keeps every secant at -1,
// so a(0.5) is 1.5.
PyDoc_STRVAR(akima_update_y_doc,
             "update_y($self, y)\n--\n\n"
             "Replace the data values and choose the slopes again\n"
             "\n"
             "The knots and their lookup stay as they are; the result is the same, bit\n"
             "for bit, as a fresh fit with the sorted x and the new y.\n"
             "\n"
             CURVANTA_DOC_SORTED_UPDATE_Y_SECTIONS
             "\n"
             "Examples\n"
             "--------\n"
             ">>> a = AkimaInterpolator()\n"
             ">>> a.fit([0.0, 1.0, 2.0], [0.0, 1.0, 2.0])\n"
             ">>> a.update_y([2.0, 1.0, 0.0])\n"
             ">>> a(0.5)\n"
             "1.5");

// Example: inserting (1, 1) between (0, 0) and (2, 2) keeps every secant at 1, so every slope
// stays 1, which matches a fresh fit with the three points.
PyDoc_STRVAR(akima_add_point_doc,
             "add_point($self, x_new, y_new)\n--\n\n"
             "Add a new data point, inserting it at its sorted position\n"
             "\n"
             "Every slope is chosen again (the cutoff for a defined slope is relative to\n"
             "the whole fit), in O(n) without sorting: the result is the same, bit for\n"
             "bit, as a fresh fit with every point.\n"
             "\n"
             CURVANTA_DOC_SORTED_ADD_POINT_SECTIONS
             "\n"
             "Examples\n"
             "--------\n"
             ">>> a = AkimaInterpolator()\n"
             ">>> a.fit([0.0, 2.0], [0.0, 2.0])\n"
             ">>> a.add_point(1.0, 1.0)\n"
             ">>> a.get_slopes()\n"
             "[1.0, 1.0, 1.0]");

// Tracing the example: the secants are 0, 0, 1, 1, 0, 0. At x = 2, the Akima weights |1 - 1| and
// |0 - 0| are both zero, so the fallback mean gives 0.5. The same happens at x = 4. On [1, 2], the
// Hermite cubic with values 0, 0 and slopes 0, 0.5 gives -0.125 * 0.5 = -0.0625 at 1.5.
PyDoc_STRVAR(akima_get_slopes_doc,
             "get_slopes($self)\n--\n\n"
             "Get the slope chosen at each knot\n"
             "\n"
             "Returns\n"
             "-------\n"
             "list of float\n"
             "    The first derivative at each knot, in the order of the sorted x values\n"
             "\n"
             CURVANTA_DOC_RAISES_NOT_FITTED("Call fit(x, y) first.") "\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> a = AkimaInterpolator()\n"
             ">>> a.fit([0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0], [0.0, 0.0, 0.0, 1.0, 2.0, 2.0, 2.0])\n"
             ">>> a.get_slopes()\n"
             "[0.0, 0.0, 0.5, 1.0, 0.5, 0.0, 0.0]");

// The integrate example follows from symmetry: y - 1 is odd about x = 3 and the slopes are even
// about it, so the cubics cancel around 3 and the integral over [0, 6] is 6 * 1 = 6.0.
const CalculusDocs calculus{
    CURVANTA_DOC_DERIVATIVE(
        "AkimaInterpolator",
        "The derivative of the cubic that evaluation uses at x (the end cubics\n"
        "continue outside the knots); at a knot the first derivative is its slope.\n"
        "Orders from 4 on give 0.0.",
        "Call fit(x, y) first.", "",
        ">>> interp = AkimaInterpolator()\n"
        ">>> interp.fit([0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0], [0.0, 0.0, 0.0, 1.0, 2.0, 2.0, 2.0])\n"
        ">>> interp.derivative([2.0, 3.0, 4.0])\n"
        "[0.5, 1.0, 0.5]\n"
        ">>> interp.derivative(0.5, order=4)\n"
        "0.0"),
    CURVANTA_DOC_INTEGRATE(
        "AkimaInterpolator",
        "The integrals of the cubics, summed over the intervals, the end cubics\n"
        "continued outside the knots.",
        "Call fit(x, y) first.", "",
        ">>> interp = AkimaInterpolator()\n"
        ">>> interp.fit([0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0], [0.0, 0.0, 0.0, 1.0, 2.0, 2.0, 2.0])\n"
        ">>> interp.integrate(0.0, 6.0)\n"
        "6.0")};
// clang-format on

PyObject* akima_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    // Slot order for bind: method lands in arg[0] and extrapolate in arg[1], and a slot is nullptr
    // when its argument was not given.
    static constexpr const char* names[] = {"method", "extrapolate"};
    // Errors from bind name this call as class_name<Core>.__new__(). In the text signature,
    // extrapolate sits behind the bare star and nothing is required.
    static constexpr Signature sig{class_name<Core>, "__new__", names, 0, 1};
    // Borrowed references from args or kwargs, so nothing here is released.
    PyObject* arg[2];
    if (!bind(sig, args, kwargs, arg)) return nullptr;
    // Building the unknown-method message can throw std::bad_alloc. The catch turns it into
    // MemoryError instead of letting it escape into CPython.
    try {
        Core::Method method = Core::Method::Akima;
        if (arg[0] != nullptr) {
            // A method that is not a str fails here with a TypeError prefixed "argument 'method':
            // ".
            const std::optional<std::string> text = arg_text(arg[0], "method");
            if (!text) return nullptr;
            const std::optional<Core::Method> parsed = akima_methods.parse(*text);
            // Any text that parse rejects becomes the ValueError quoted in the Raises section.
            // raise_core_error sets that error and returns nullptr.
            if (!parsed)
                return raise_core_error(
                    CoreError::invalid("Unknown method '" + *text + "'. Available: 'akima', 'makima'"));
            method = *parsed;
        }
        // The lambda captures the parsed method by value. arg[1] is the extrapolate object, or
        // nullptr when it was omitted.
        return new_instance<Core>(type, arg[1], [method] { return Core(method); });
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
}

PyObject* get_slopes(PyObject* self, PyObject*) {
    // list_getter receives the receiver and a lambda that picks what to read, here the slopes in
    // sorted-x order.
    return list_getter<Core>(self, [](Core& core) { return core.get_slopes(); });
}

}  // namespace

PyObject* make_akima_type() {
    // fit, update_y and add_point reuse the generic method templates over Core; only get_slopes is
    // specific to this class. The calculus docs supply the texts for derivative and integrate.
    return make_pickled_class<Core>(akima_doc, akima_new,
                                    {method("fit", fit_xy_method<Core>, akima_fit_doc),
                                     method("update_y", update_y_method<Core>, akima_update_y_doc),
                                     method("add_point", add_point_method<Core>, akima_add_point_doc),
                                     method("get_slopes", get_slopes, akima_get_slopes_doc)},
                                    &calculus);
}

}  // namespace curvanta::py
