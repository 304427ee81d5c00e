// Cubic spline; not-a-knot end conditions unless others are chosen.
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
// Evaluation finds the segment through lookup.hpp (index arithmetic on
// uniform knots or a bucket table on others, both prepared at fit; a forward
// sweep for sorted batches), the same segment for a query on every path,
// then one Horner step. An interior knot x_k takes segment k (t = 0) and so
// gives y_k exactly. Outside the knots the end cubics are continued. NaN and
// infinite knots are refused at fit; a NaN query gives NaN.
//
// Other end conditions (SplineEnds, as SciPy's CubicSpline takes bc_type)
// keep the unknowns c_0 and c_{n-1} in the system instead of eliminating
// them; its first and last rows are then
//     natural, or a second derivative v:  c_0 = v / 2
//     clamped, or a first derivative v:   2 h_0 c_0 + h_0 c_1 = 3 (s_0 - v)
// and at the right end
//     second derivative v:  c_{n-1} = v / 2
//     first derivative v:   h_{n-2} c_{n-2} + 2 h_{n-2} c_{n-1} = 3 (v - s_{n-2}),
// all strictly diagonally dominant, so the Thomas algorithm serves n >= 2.
// Periodic ends (y_0 == y_{n-1}) join segment n-2 to segment 0 as if x_0
// were an interior knot: c_{n-1} = c_0 and the row of c_0 reads
//     h_{n-2} c_{n-2} + 2 (h_{n-2} + h_0) c_0 + h_0 c_1 = 3 (s_0 - s_{n-2}),
// a cyclic tridiagonal system of n-1 rows, solved by two Thomas sweeps
// sharing one factorisation and the Sherman-Morrison correction (Press et
// al., Numerical Recipes, 3rd ed., sec. 2.7.2). Two periodic points give the
// line through them (constant, as y_0 == y_1).
//
// Calculus takes the segment that evaluation takes: derivatives of orders 1
// to 3 from its coefficients (b, 2c and 6d at its left knot), 0.0 above;
// integrals in closed form per segment, summed pairwise, the end cubics
// continued outside the knots whatever the end conditions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bulk_array.hpp"
#include "core_trait.hpp"
#include "extrapolation.hpp"
#include "lookup.hpp"
#include "piecewise_calculus.hpp"

namespace curvanta {

struct CubicSegment {
    double a;        // y at the left knot
    double b;        // first derivative at the left knot
    double c;        // half the second derivative at the left knot
    double d;        // a sixth of the third derivative
    double x_start;  // the left knot
};

// One end's condition: the derivative of this order (1 or 2) takes this value.
struct SplineEnd {
    std::uint32_t order;
    double value;
    bool operator==(const SplineEnd&) const = default;
};

// The end conditions of a spline, in the numbering of the C interface.
class SplineEnds {
public:
    enum class Kind : std::uint32_t { NotAKnot = 0, Natural = 1, Clamped = 2, Periodic = 3, Derivatives = 4 };

    SplineEnds() = default;  // not-a-knot
    static SplineEnds natural() noexcept { return {Kind::Natural, {2, 0.0}, {2, 0.0}}; }
    static SplineEnds clamped() noexcept { return {Kind::Clamped, {1, 0.0}, {1, 0.0}}; }
    static SplineEnds periodic() noexcept { return {Kind::Periodic, {}, {}}; }
    // Orders 1 or 2 and finite values, else "left end condition: ..." or
    // "right end condition: ...".
    static Result<SplineEnds> derivatives(SplineEnd left, SplineEnd right);
    // Kinds 0 .. 4 as in Kind; the two ends count for kind 4 only.
    static Result<SplineEnds> make(std::uint32_t kind, SplineEnd left, SplineEnd right);

    Kind kind() const noexcept { return kind_; }
    // What each end prescribes: natural and clamped as their derivative
    // conditions, nothing (order 0) for not-a-knot and periodic.
    SplineEnd left() const noexcept { return left_; }
    SplineEnd right() const noexcept { return right_; }
    // "not-a-knot", "natural", "clamped", "periodic" or "derivatives".
    const char* name() const noexcept;
    bool operator==(const SplineEnds&) const = default;

private:
    SplineEnds(Kind kind, SplineEnd left, SplineEnd right) noexcept
        : kind_(kind), left_(left), right_(right) {}
    Kind kind_ = Kind::NotAKnot;
    SplineEnd left_{0, 0.0};
    SplineEnd right_{0, 0.0};
};

class CubicSplineCore : public lookup::Table, public Extrapolating {
public:
    CubicSplineCore() = default;  // not-a-knot
    explicit CubicSplineCore(SplineEnds ends) noexcept : ends_(ends) { rule_.mode = default_rule(); }
    // Periodic end conditions repeat the spline outside the knots, as
    // SciPy's periodic CubicSpline does; the others continue the end cubics.
    Extrapolate default_rule() const noexcept {
        return ends_.kind() == SplineEnds::Kind::Periodic ? Extrapolate::periodic : Extrapolate::extend;
    }
    const SplineEnds& ends() const noexcept { return ends_; }

    bool is_fitted() const noexcept { return fitted_; }
    Status fit(std::vector<double> x, std::vector<double> y);
    CURVANTA_EVALUATION_MEMBERS
    Result<std::uint64_t> num_segments() const;

    std::span<const CubicSegment> segments() const noexcept { return segments_.view(); }

    // Takes back a state that x_values() and segments() exported (the fit
    // keeps no y values), the segments flattened to a, b, c, d, x_start each:
    // the fit's checks on x, one segment per interval starting at its knot,
    // the spacing found again as the fit finds it.
    Status restore(std::vector<double> x, std::span<const double> segments);

private:
    // The value on interval i: segment i's cubic.
    struct Piece {
        const CubicSegment* seg;
        template <class V>
        [[gnu::always_inline]] V lanes(std::size_t i, V q) const noexcept {
            const CubicSegment& s = seg[i];
            const V t = q - s.x_start;
            return ((s.d * t + s.c) * t + s.b) * t + s.a;
        }
        // The segment's own copy of x_i: a check of interval i reads the
        // records the value reads anyway.
        double knot(std::size_t i) const noexcept { return seg[i].x_start; }
        void prefetch(std::size_t i) const noexcept { __builtin_prefetch(seg + i); }
    };
    Piece piece() const noexcept { return {segments_.data()}; }

    // The derivatives of segment i's cubic, found on interval i as its value
    // is: S' = (3 d t + 2 c) t + b, S'' = 6 d t + 2 c, S''' = 6 d. Each
    // brings its own lanes for the sorted sweep's runs (or hides the
    // value's, so that the sweep takes it point by point).
    struct Slope : Piece {
        template <class V>
        [[gnu::always_inline]] V lanes(std::size_t i, V q) const noexcept {
            const CubicSegment& s = seg[i];
            const V t = q - s.x_start;
            return ((s.d * 3.0) * t + (s.c + s.c)) * t + s.b;
        }
    };
    struct Curvature : Piece {
        template <class V>
        [[gnu::always_inline]] V lanes(std::size_t i, V q) const noexcept {
            const CubicSegment& s = seg[i];
            return (s.d * 6.0) * (q - s.x_start) + (s.c + s.c);
        }
    };
    struct Jerk : Piece {
        double operator()(std::size_t i, double q) const noexcept {
            return piecewise::constant_at(q, seg[i].d * 6.0);
        }
        template <class V>
        V lanes(std::size_t i, V q) const noexcept = delete;
    };
    // What piecewise::integrate_rising asks of the pieces: the integral of
    // segment i's cubic from its left knot to q, and over all of interval i
    // (i < n-2), whose right knot is the next segment's own copy, so that
    // one interval at a time reads the segments alone.
    struct Integrals {
        const CubicSegment* seg;
        std::size_t count;  // of segments, and
        const double* x;    // the knots, for whole_block
        double primitive(std::size_t i, double q) const noexcept;
        double whole(std::size_t i) const noexcept { return primitive(i, seg[i + 1].x_start); }
        // Blocks of whole segments in vector lanes, the widths from the knots
        // (two loads, where the segments' own copies would cost shuffles):
        // from the caches about half the time of one interval at a time.
        double whole_block(std::size_t lo, std::size_t hi) const noexcept;
    };

    Status keep(std::vector<double> x, BulkArray<CubicSegment> seg);

    BulkArray<CubicSegment> segments_;
    bool fitted_ = false;
    SplineEnds ends_;
};

}  // namespace curvanta
