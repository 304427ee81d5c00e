// Cubic spline with not-a-knot end conditions.
//
// One cubic per interval, in local form relative to the segment's left knot:
//     S_i(x) = a_i + b_i t + c_i t^2 + d_i t^3,   t = x - x_i,
// evaluated as ((d t + c) t + b) t + a. With h_i = x_{i+1} - x_i and
// s_i = (y_{i+1} - y_i) / h_i, the unknowns c_i (half the second derivative)
// satisfy, for the interior knots 1 <= i <= n-2,
//     h_{i-1} c_{i-1} + 2 (h_{i-1} + h_i) c_i + h_i c_{i+1} = 3 (s_i - s_{i-1}),
// and then b_i = s_i - (2 c_i + c_{i+1}) h_i / 3, d_i = (c_{i+1} - c_i) / (3 h_i).
// Not-a-knot (d_0 = d_1, d_{n-3} = d_{n-2}) gives
//     c_0     = ((h_1 + h_0) c_1 - h_0 c_2) / h_1,
//     c_{n-1} = ((h_{n-2} + h_{n-3}) c_{n-2} - h_{n-2} c_{n-3}) / h_{n-3};
// substituting them into the first and last interior equations keeps the
// system tridiagonal in c_1 .. c_{n-2}, solved by the Thomas algorithm
// (de Boor, A Practical Guide to Splines, ch. IV; the same ends as SciPy's
// CubicSpline(bc_type="not-a-knot")). The modified rows stay strictly
// diagonally dominant for increasing knots, so no pivoting is needed.
//
// Small n: two knots give the line (all c = 0); three knots give the parabola
// through them (every c is the second divided difference, every d is 0).
// A cubic sampled at four or more knots is reproduced up to rounding.
//
// Cost: fit O(n) in one forward and one backward pass, with scratch for the
// elimination's factors (spline_solve.hpp): three arrays of n doubles for
// short systems, a cache-sized window for long ones. Long systems are swept
// in several blocks at once and a cache-sized chunk at a time, from guessed
// starts that are repaired until they agree bit for bit with the serial
// Thomas algorithm, so the coefficients never depend on the schedule.
// Evaluation finds the segment through lookup.hpp (checked index arithmetic
// on uniform knots, a forward sweep for sorted batches, binary search
// otherwise), the same segment for a query on every path, then one Horner
// step. An interior knot x_k takes segment k (t = 0) and so gives y_k
// exactly. Outside the knots the end cubics are continued. NaN and infinite
// knots are refused at fit; a NaN query gives NaN.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bulk_array.hpp"
#include "core_trait.hpp"
#include "lookup.hpp"

namespace curvanta {

struct CubicSegment {
    double a;        // y at the left knot
    double b;        // first derivative at the left knot
    double c;        // half the second derivative at the left knot
    double d;        // a sixth of the third derivative
    double x_start;  // the left knot
};

class CubicSplineCore {
public:
    bool is_fitted() const noexcept { return fitted_; }
    Status fit(std::vector<double> x, std::vector<double> y);
    CURVANTA_EVALUATION_MEMBERS
    Result<std::uint64_t> num_segments() const;

    const std::vector<double>& x_values() const noexcept { return x_values_; }
    std::span<const CubicSegment> segments() const noexcept { return segments_.view(); }
    std::optional<double> inv_spacing() const noexcept { return inv_spacing_; }

    // Takes back a state that x_values() and segments() exported (the fit
    // keeps no y values), the segments flattened to a, b, c, d, x_start each:
    // the fit's checks on x, one segment per interval starting at its knot,
    // the spacing found again as the fit finds it.
    Status restore(std::vector<double> x, std::span<const double> segments);

private:
    // The value on interval i: segment i's cubic.
    struct Piece {
        const CubicSegment* seg;
        double operator()(std::size_t i, double q) const noexcept {
            const CubicSegment& s = seg[i];
            const double t = q - s.x_start;
            return ((s.d * t + s.c) * t + s.b) * t + s.a;
        }
        // The segment's own copy of x_i: a check of interval i reads the
        // records the value reads anyway.
        double knot(std::size_t i) const noexcept { return seg[i].x_start; }
        void prefetch(std::size_t i) const noexcept { __builtin_prefetch(seg + i); }
    };
    Piece piece() const noexcept { return {segments_.data()}; }

    std::optional<double> inv_spacing_;
    std::vector<double> x_values_;
    BulkArray<CubicSegment> segments_;
    bool fitted_ = false;
};

}  // namespace curvanta
