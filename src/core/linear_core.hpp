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
    // What every piece reads: the tables, and the end values y_first below
    // `first` and y_last above `last` (the end knots, or -inf and +inf where
    // the lines continue), where the slope is `slope_outside`; x_end and
    // y_end are the last knot, which alone is the right end of its interval.
    struct Piece {
        const double* x;
        const double* s;
        const double* y;
        double first, last, y_first, y_last, slope_outside, x_end, y_end;
        double knot(std::size_t i) const noexcept { return x[i]; }
        void prefetch(std::size_t i) const noexcept {
            __builtin_prefetch(x + i);
            __builtin_prefetch(s + i);
            __builtin_prefetch(y + i);
        }
    };
    // The value on segment i: the end values outside the knots, a knot's
    // own y on it, else the segment's line. The line alone gives a knot its
    // own y (0 * slope + y) unless a slope is NaN or infinite or a y is -0.0;
    // only then (`checked`) is the query compared with the interval's left
    // knot, which keeps that comparison and its select out of every other
    // fit's loops. Under "hold" (`held`) the end knots give their y by the
    // held values, so that the default rule asks no more of a query than the
    // two comparisons with the ends. Every variant gives the same bits.
    template <bool held, bool checked>
    struct Value : Piece {
        double operator()(std::size_t i, double q) const noexcept {
            return held_or_line(i, q, s[i]);
        }
        double held_or_line(std::size_t i, double q, double slope) const noexcept {
            const double line = (q - x[i]) * slope + y[i];
            const double inside = checked && q == x[i] ? y[i] : line;
            if constexpr (held)
                return q <= first ? y_first : q >= last ? y_last : inside;
            else
                return q < first ? y_first : q > last ? y_last : q == x_end ? y_end : inside;
        }
        // Inside the knots, on an interval that is not the last.
        template <class V>
        [[gnu::always_inline]] V lanes(std::size_t i, V q) const noexcept {
            const V line = (q - x[i]) * s[i] + y[i];
            if constexpr (checked)
                return simd::where_equal(q, simd::splat<V>(x[i]), simd::splat<V>(y[i]), line);
            else
                return line;
        }
    };
    // The same values for the sorted sweep, whose queries mostly move on by
    // a knot or so: there the slope is formed from the two knots, the
    // stored slope's own expression, so that the sweep streams two tables
    // instead of three. Runs in lanes take the stored slope.
    template <bool held, bool checked>
    struct SweepValue : Value<held, checked> {
        double operator()(std::size_t i, double q) const noexcept {
            return this->held_or_line(i, q, segment_slope(this->x, this->y, i));
        }
    };
    // The end values as the rule gives them: held, NaN or the constants;
    // under any other rule the end lines continue (and extrapolation.hpp
    // applies the rule over them).
    Piece piece() const noexcept {
        const double* x = x_values_.data();
        const double* y = y_values_.data();
        const double* s = slopes_.data();
        const std::size_t n = x_values_.size();
        constexpr double inf = std::numeric_limits<double>::infinity();
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        const double x_end = x[n - 1], y_end = y[n - 1];
        switch (rule_.mode) {
            case Extrapolate::hold:
                return {x, s, y, x[0], x_end, y[0], y_end, 0.0, x_end, y_end};
            case Extrapolate::nan:
                return {x, s, y, x[0], x_end, nan, nan, nan, x_end, y_end};
            case Extrapolate::fill:
                return {x, s, y, x[0], x_end, rule_.below, rule_.above, 0.0, x_end, y_end};
            default:
                return {x, s, y, -inf, inf, y[0], y_end, 0.0, x_end, y_end};
        }
    }
    // f(value) with the variant of Value this fit and rule take.
    template <class F>
    decltype(auto) with_value(const F& f) const {
        const Piece p = piece();
        if (rule_.mode == Extrapolate::hold)
            return checked_ ? f(Value<true, true>{p}) : f(Value<true, false>{p});
        return checked_ ? f(Value<false, true>{p}) : f(Value<false, false>{p});
    }
    // The slope on segment i, found on interval i as the value is: that of
    // the end values outside [x_0, x_{n-1}] (0.0, NaN under "nan"; the last knot
    // belongs to the last segment, as every knot to the segment on its right).
    struct Slope : Piece {
        double operator()(std::size_t i, double q) const noexcept {
            const double v = q < first || q > last ? slope_outside : s[i];
            return piecewise::constant_at(q, v);
        }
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
        const std::size_t i = lookup::interval(x_values_, guide_, q);
        return with_value([i, q](const auto& value) { return value(i, q); });
    }

    std::vector<double> y_values_;
    std::vector<double> slopes_;
    // Some slope is NaN or infinite or some y is -0.0: a query on a knot
    // must be compared with it (see Value).
    bool checked_ = false;
    bool fitted_ = false;
};

}  // namespace curvanta
