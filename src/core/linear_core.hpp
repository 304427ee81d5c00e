// Piecewise linear interpolation.
//
// Fit: O(n) when x is already strictly increasing, O(n log n) otherwise (a
// stable index sort moves x and y together). Evaluation holds the end values
// outside [x_0, x_{n-1}]; inside, segment i gives
//     (q - x_i) * slope_i + y_i,   slope_i = (y_{i+1} - y_i) / (x_{i+1} - x_i),
// evaluated in exactly that order. Segments are found through lookup.hpp:
// index arithmetic on uniform knots or a bucket table on others (O(1), both
// prepared at fit), a forward sweep for sorted batches, all giving
// the same segment for the same query, so every call form gives the same
// bits. A query on a knot returns that knot's y exactly, also beside a NaN
// or infinite neighbour, where the segment's formula would give 0 * slope =
// NaN: the value compares the query with the knots it already reads.
//
// Outside the knots the end values are held by default; under any other
// out-of-range rule (extrapolation.hpp) the end segments' lines continue,
// and the rule is applied over them.
//
// Degenerate cases: one knot evaluates to its value everywhere (NaN included);
// two knots are never "uniform". NaN and infinite knots are refused at fit
// (and by add_point): no sort or search over a NaN has a defined result, and
// an infinite spacing gives slopes of 0 or NaN. A NaN query gives NaN.
//
// Calculus: the first derivative is the slope of the segment that holds the
// query, found as evaluation finds it ([x_i, x_{i+1}), the last knot in the
// last segment), and 0.0 outside [x_0, x_{n-1}] where the ends are held;
// higher orders are 0.0. Integrals count the held end values outside the
// knots and each whole segment by the trapezoid, which is exact for a line.
#pragma once

#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "core_trait.hpp"
#include "extrapolation.hpp"
#include "lookup.hpp"
#include "piecewise_calculus.hpp"

namespace curvanta {

// The slope of segment i from its two knots: what the fit stores, and what
// the sorted sweep forms again instead of reading the stored one.
inline double segment_slope(const double* x, const double* y, std::size_t i) noexcept {
    return (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
}

class LinearCore : public lookup::Table, public Extrapolating {
public:
    LinearCore() noexcept { rule_.mode = default_rule(); }
    static constexpr Extrapolate default_rule() noexcept { return Extrapolate::hold; }
    // Held values, NaN and constants are all end values of the pieces.
    static constexpr bool applies_itself(Extrapolate mode) noexcept {
        return mode != Extrapolate::raise && mode != Extrapolate::periodic;
    }
    bool is_fitted() const noexcept { return fitted_; }
    Status fit(std::vector<double> x, std::vector<double> y);
    // Inline: a scalar call from Python is mostly overhead, and this saves a
    // call and the round trip of the result through memory.
    Result<double> eval(double x) const {
        if (!fitted_) return not_fitted();
        return eval_fitted(x);
    }
    Status eval_many(std::span<const double> xs, std::span<double> out) const;
    CURVANTA_CALCULUS_MEMBERS
    Status update_y(std::vector<double> y);
    Status add_point(double x_new, double y_new);

    const std::vector<double>& y_values() const noexcept { return y_values_; }
    const std::vector<double>& slopes() const noexcept { return slopes_; }

private:
    // The value on segment i: the end values outside the knots, else the
    // segment's line.
    struct Piece {
        const double* x;
        const double* s;
        const double* y;
        // The end values y_first below `first` and y_last above `last` (the
        // end knots, or -inf and +inf where the lines continue), where the
        // slope is `slope_outside`.
        double first, last, y_first, y_last, slope_outside;
        double operator()(std::size_t i, double q) const noexcept {
            return held_or_line(i, q, [this](std::size_t k) { return s[k]; });
        }
        // The end values outside the knots, a knot's own y on it (only the
        // last knot is the right end of its interval), else segment i's
        // line with the slope `slope(i)`.
        template <class Slope>
        double held_or_line(std::size_t i, double q, const Slope& slope) const noexcept {
            const double line = (q - x[i]) * slope(i) + y[i];
            return q < first       ? y_first
                   : q > last      ? y_last
                   : q == x[i]     ? y[i]
                   : q == x[i + 1] ? y[i + 1]
                                   : line;
        }
        // Inside the knots, on an interval that is not the last.
        template <class V>
        [[gnu::always_inline]] V lanes(std::size_t i, V q) const noexcept {
            const V knot = simd::splat<V>(x[i]);
            return simd::where_equal(q, knot, simd::splat<V>(y[i]), (q - x[i]) * s[i] + y[i]);
        }
        double knot(std::size_t i) const noexcept { return x[i]; }
        void prefetch(std::size_t i) const noexcept {
            __builtin_prefetch(x + i);
            __builtin_prefetch(s + i);
            __builtin_prefetch(y + i);
        }
    };
    // The same values for the sorted sweep, whose queries mostly move on by
    // a knot or so: there the slope is formed from the two knots, the
    // stored slope's own expression, so that the sweep streams two tables
    // instead of three. Runs in lanes take the stored slope.
    struct SweepPiece : Piece {
        double operator()(std::size_t i, double q) const noexcept {
            return held_or_line(i, q, [this](std::size_t k) { return segment_slope(x, y, k); });
        }
    };
    // The end values as the rule gives them: held, NaN or the constants;
    // under any other rule the end lines continue (and extrapolation.hpp
    // applies the rule over them).
    Piece piece() const noexcept {
        const double* x = x_values_.data();
        const double* y = y_values_.data();
        const std::size_t n = x_values_.size();
        constexpr double inf = std::numeric_limits<double>::infinity();
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        switch (rule_.mode) {
            case Extrapolate::hold:
                return {x, slopes_.data(), y, x[0], x[n - 1], y[0], y[n - 1], 0.0};
            case Extrapolate::nan:
                return {x, slopes_.data(), y, x[0], x[n - 1], nan, nan, nan};
            case Extrapolate::fill:
                return {x, slopes_.data(), y, x[0], x[n - 1], rule_.below, rule_.above, 0.0};
            default:
                return {x, slopes_.data(), y, -inf, inf, y[0], y[n - 1], 0.0};
        }
    }
    // The slope on segment i, found on interval i as the value is: that of
    // the end values outside [x_0, x_{n-1}] (0.0, NaN under "nan"; the last knot
    // belongs to the last segment, as every knot to the segment on its right).
    struct Slope : Piece {
        double operator()(std::size_t i, double q) const noexcept {
            const double v = q < first || q > last ? slope_outside : s[i];
            return piecewise::constant_at(q, v);
        }
        // Hides the value's lanes: the sorted sweep takes it point by point.
        template <class V>
        V lanes(std::size_t i, V q) const noexcept = delete;
    };
    // What piecewise::integrate_rising asks of the pieces: the integral from
    // x_i to q on interval i, held end values included, and over all of it.
    struct Integrals : Piece {
        double primitive(std::size_t i, double q) const noexcept;
        double whole(std::size_t i) const noexcept;
    };
    static CoreError not_fitted();
    // One knot: its value on it and, held or extended, everywhere (a NaN
    // query included); NaN or the constants outside under those rules.
    double single(double q) const noexcept {
        const Piece p = piece();
        return q < p.first ? p.y_first : q > p.last ? p.y_last : y_values_[0];
    }
    double single_slope(double q) const noexcept {
        const Piece p = piece();
        return piecewise::constant_at(q, q < p.first || q > p.last ? p.slope_outside : 0.0);
    }
    double eval_fitted(double q) const noexcept {
        if (x_values_.size() == 1) return single(q);
        return piece()(lookup::interval(x_values_, guide_, q), q);
    }

    std::vector<double> y_values_;
    std::vector<double> slopes_;
    bool fitted_ = false;
};

}  // namespace curvanta
