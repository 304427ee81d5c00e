// CubicSplineInterpolator: the Python surface of CubicSplineCore.
#include "binding.hpp"
#include "pickling.hpp"
#include "cubic_spline_core.hpp"
#include "format.hpp"
#include "types.hpp"

namespace curvanta::py {
namespace {

using Core = CubicSplineCore;

PyDoc_STRVAR(cubic_spline_doc,
             "CubicSplineInterpolator()\n--\n\n"
             "Natural Cubic Spline Interpolator\n"
             "\n"
             "A stateful interpolator that pre-computes cubic spline segments for smooth\n"
             "C\xC2\xB2 continuous interpolation.\n"
             "\n"
             "# Attributes\n"
             "\n"
             "* `x_values` - Stored x coordinates of data points\n"
             "* `segments` - Pre-computed cubic polynomial segments\n"
             "* `fitted` - Whether the interpolator has been fitted");

// The end conditions are not-a-knot, and the text says so: a "natural" spline
// (zero curvature at the ends) would not reproduce cubics.
PyDoc_STRVAR(cubic_spline_fit_doc,
             "fit($self, x, y)\n--\n\n"
             "Fit the interpolator with data points\n"
             "\n"
             "Computes the cubic spline segments with not-a-knot end conditions: the\n"
             "third derivative is continuous across the second and the second-to-last\n"
             "knots, so samples of a cubic polynomial at four or more knots are\n"
             "reproduced. Three points give the parabola through them, two points the\n"
             "straight line. Outside the knots the end cubics are continued.\n"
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
             "    If x and y have different lengths, if fewer than 2 data points are\n"
             "    provided, if x contains NaN, or if x values are not strictly increasing\n"
             "\n"
             "Notes\n"
             "-----\n"
             "The segments come from solving the tridiagonal system for the second\n"
             "derivatives with the Thomas algorithm in O(n).");

PyDoc_STRVAR(cubic_spline_num_segments_doc,
             "num_segments($self)\n--\n\n"
             "Get the number of spline segments\n"
             "\n"
             "Returns\n"
             "-------\n"
             "int\n"
             "    Number of cubic polynomial segments (n_points - 1)\n"
             "\n"
             "Raises\n"
             "------\n"
             "ValueError\n"
             "    If the interpolator has not been fitted");

PyObject* cubic_spline_num_segments(PyObject* self, PyObject*) {
    return reading<Core>(self, [](Core& core) -> PyObject* {
        Result<std::uint64_t> r = core.num_segments();
        if (!r) return raise_failure(r);
        return PyLong_FromUnsignedLongLong(r.value());
    });
}

// The repr text.
Result<std::string> describe(const Core& core) {
    if (!core.is_fitted()) return std::string("CubicSplineInterpolator(not fitted)");
    const auto& x = core.x_values();
    const std::string text = "CubicSplineInterpolator(fitted with " + std::to_string(x.size()) + " points, " +
                             std::to_string(core.segments().size()) + " segments, x range: [" +
                             format_fixed(x.front(), 2) + ", " + format_fixed(x.back(), 2) + "])";
    return text;
}

// State: fitted, x, the segments as a, b, c, d, x_start each (the fit keeps
// no y values).
struct State : Unparameterised<Core> {
    static Sequences<2> sequences(const Core& c) {
        std::vector<double> flat;
        flat.reserve(5 * c.segments().size());
        for (const CubicSegment& s : c.segments()) flat.insert(flat.end(), {s.a, s.b, s.c, s.d, s.x_start});
        return {c.x_values(), std::move(flat)};
    }
    static Status restore(Core& c, Sequences<2>&& s) { return c.restore(std::move(s[0]), s[1]); }
};

}  // namespace

PyObject* make_cubic_spline_type() {
    return make_pickled_class<State>(
        cubic_spline_doc, plain_new<Core>, repr_method<Core, describe>,
        {method("fit", fit_xy_method<Core>, cubic_spline_fit_doc),
         method("num_segments", cubic_spline_num_segments, cubic_spline_num_segments_doc)});
}

}  // namespace curvanta::py
