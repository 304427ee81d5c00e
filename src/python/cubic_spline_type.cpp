// CubicSplineInterpolator: the Python surface of CubicSplineCore.
#include "binding.hpp"
#include "docstrings.hpp"
#include "pickling.hpp"
#include "cubic_spline_core.hpp"
#include "format.hpp"
#include "types.hpp"

namespace curvanta::py {
namespace {

using Core = CubicSplineCore;

// clang-format off
PyDoc_STRVAR(cubic_spline_doc,
             "CubicSplineInterpolator()\n--\n\n"
             "Not-a-Knot Cubic Spline Interpolator\n"
             "\n"
             "A stateful interpolator that pre-computes cubic spline segments for smooth\n"
             "C\u00b2 continuous interpolation.\n"
             "\n"
             "The end conditions are not-a-knot: the third derivative is also continuous\n"
             "across the second and the second-to-last knots (as in SciPy's CubicSpline\n"
             "with bc_type=\"not-a-knot\"), so samples of a cubic polynomial at four or\n"
             "more knots are reproduced. Three points give the parabola through them, two\n"
             "the straight line. Outside the knots the end cubics are continued.\n"
             "\n"
             CURVANTA_DOC_CALL_SECTIONS("Call fit(x, y) first.") "\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> s = CubicSplineInterpolator()\n"
             ">>> s.fit([0.0, 1.0, 2.0, 3.0, 4.0], [0.0, 1.0, 8.0, 27.0, 64.0])\n"
             ">>> s(2.5)\n"
             "15.625\n"
             ">>> s([0.5, 5.0])\n"
             "[0.125, 125.0]");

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
             "straight line. The y values are not kept.\n"
             "\n"
             CURVANTA_DOC_INCREASING_FIT("Cubic spline interpolation requires at least 2 data points") "\n"
             "\n"
             "Notes\n"
             "-----\n"
             "The segments come from solving the tridiagonal system for the second\n"
             "derivatives with the Thomas algorithm in O(n).\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> s = CubicSplineInterpolator()\n"
             ">>> s.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])\n"
             ">>> s(1.5)\n"
             "2.25");

PyDoc_STRVAR(cubic_spline_num_segments_doc,
             "num_segments($self)\n--\n\n"
             "Get the number of spline segments\n"
             "\n"
             "Returns\n"
             "-------\n"
             "int\n"
             "    Number of cubic polynomial segments (n_points - 1)\n"
             "\n"
             CURVANTA_DOC_RAISES_NOT_FITTED("Call fit(x, y) first.") "\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> s = CubicSplineInterpolator()\n"
             ">>> s.fit([0.0, 1.0, 3.0], [1.0, 2.0, 0.0])\n"
             ">>> s.num_segments()\n"
             "2");
// clang-format on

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
    return make_xy_class<State, describe>(
        cubic_spline_doc, cubic_spline_fit_doc,
        {method("num_segments", cubic_spline_num_segments, cubic_spline_num_segments_doc)});
}

}  // namespace curvanta::py
