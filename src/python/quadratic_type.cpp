// QuadraticInterpolator: the Python surface of QuadraticCore.
#include "binding.hpp"
#include "pickling.hpp"
#include "quadratic_core.hpp"
#include "types.hpp"

namespace curvanta::py {
namespace {

using Core = QuadraticCore;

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
             "# Attributes\n"
             "\n"
             "* `x_values` - Stored x coordinates of data points\n"
             "* `coefficients` - Pre-computed (a, b, c) per segment in the flat layout\n"
             "  a0, b0, c0, a1, b1, c1, ...\n"
             "* `fitted` - Whether the interpolator has been fitted");

PyDoc_STRVAR(quadratic_fit_doc,
             "fit($self, x, y)\n--\n\n"
             "Fit the interpolator with data points\n"
             "\n"
             "Pre-computes the quadratic coefficients of all segments at fit time,\n"
             "enabling O(log n) evaluation by binary search and direct lookup.\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "x : list of float\n"
             "    X coordinates, must be strictly increasing\n"
             "y : list of float\n"
             "    Y coordinates\n"
             "\n"
             "Raises\n"
             "------\n"
             "ValueError\n"
             "    If x and y have different lengths, if fewer than 3 data points are\n"
             "    provided, if x contains NaN, or if x values are not strictly increasing");

// The repr text.
Result<std::string> describe(const Core& core) {
    if (!core.is_fitted()) return std::string("QuadraticInterpolator(not fitted)");
    return points_and_range("QuadraticInterpolator", core.x_values());
}

// State: fitted, x, coefficients (the fit keeps no y values).
struct State : Unparameterised<Core> {
    static Sequences<2> sequences(const Core& c) {
        return {c.x_values(), {c.coefficients().begin(), c.coefficients().end()}};
    }
    static Status restore(Core& c, Sequences<2>&& s) { return c.restore(std::move(s[0]), s[1]); }
};

}  // namespace

PyObject* make_quadratic_type() {
    return make_pickled_class<State>(quadratic_doc, plain_new<Core>, repr_method<Core, describe>,
                                     {method("fit", fit_xy_method<Core>, quadratic_fit_doc)});
}

}  // namespace curvanta::py
