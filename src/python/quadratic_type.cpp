// QuadraticInterpolator: the Python surface of QuadraticCore.
#include "binding.hpp"
#include "docstrings.hpp"
#include "pickling.hpp"
#include "quadratic_core.hpp"
#include "types.hpp"

namespace curvanta::py {
namespace {

using Core = QuadraticCore;

// clang-format off
PyDoc_STRVAR(quadratic_doc,
             "QuadraticInterpolator(*, extrapolate=None)\n--\n\n"
             "Piecewise Quadratic Interpolator\n"
             "\n"
             "A stateful interpolator that performs piecewise quadratic interpolation\n"
             "using overlapping triplets of data points.\n"
             "\n"
             "The coefficients are pre-computed at fit time and kept in one flat\n"
             "sequence for cache-friendly access during evaluation.\n"
             "\n"
             "A query in [x_j, x_j+1) takes the parabola through x_j-1, x_j and x_j+1;\n"
             "below x_1 the parabola of the first three knots, from x_n-2 on that of the\n"
             "last three, and both are continued outside the data. Neighbouring parabolas\n"
             "meet at the knots, but their slopes differ there.\n"
             "\n"
             CURVANTA_DOC_CALL_SECTIONS("Call fit(x, y) first.", "'extend'") "\n"
             "\n"
             "Notes\n"
             "-----\n"
             "A triplet whose knots lie so close together that its parabola cannot be\n"
             "told from a straight line (relative to the knots' own spacing) is taken as\n"
             "that line. Lookups are O(1) on uniformly spaced knots, one sweep for a\n"
             "sorted batch and a binary search otherwise.\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> q = QuadraticInterpolator()\n"
             ">>> q.fit([0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 4.0, 9.0])\n"
             ">>> q(1.5)\n"
             "2.25\n"
             ">>> q([0.5, 2.5])\n"
             "[0.25, 6.25]");

// This fit's Raises section comes from CURVANTA_DOC_INCREASING_FIT, whose argument is the message
// for fewer than three points. The example shows that x values out of order are refused with
// ValueError rather than sorted. In that example the parabola through (0, 1), (1, 0), (2, 1) is (x
// - 1)^2, so q(0.5) = 0.25.
PyDoc_STRVAR(quadratic_fit_doc,
             "fit($self, x, y)\n--\n\n"
             "Fit the interpolator with data points\n"
             "\n"
             "Pre-computes the quadratic coefficients of all segments at fit time,\n"
             "enabling O(log n) evaluation by binary search and direct lookup (O(1) on\n"
             "uniformly spaced knots). The y values are not kept.\n"
             "\n"
             CURVANTA_DOC_INCREASING_FIT("Quadratic interpolation requires at least 3 data points") "\n"
             "\n"
             "Examples\n"
             "--------\n"
             ">>> q = QuadraticInterpolator()\n"
             ">>> q.fit([0.0, 1.0, 2.0], [1.0, 0.0, 1.0])\n"
             ">>> q(0.5)\n"
             "0.25\n"
             ">>> q.fit([1.0, 0.0, 2.0], [0.0, 1.0, 4.0])\n"
             "Traceback (most recent call last):\n"
             "    ...\n"
             "ValueError: x values must be strictly increasing");
// clang-format on

}  // namespace

// No methods beyond fit are passed, and no CalculusDocs pointer, so the type has fit followed by
// __reduce__, __setstate__, __copy__ and __deepcopy__ from make_pickled_class. It is constructed
// through plain_new, and what it pickles and copies is whatever StateOf<QuadraticCore> defines.
PyObject* make_quadratic_type() {
    return make_xy_class<Core>(quadratic_doc, quadratic_fit_doc);
}

}  // namespace curvanta::py
