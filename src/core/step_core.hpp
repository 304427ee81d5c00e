// Step interpolation: piecewise constant, each query given the y of one
// knot, chosen by the kind:
//
//   previous  the last knot not above q: y_i on [x_i, x_{i+1})
//   next      the first knot not below q: y_{i+1} on (x_i, x_{i+1}]
//   nearest   the nearest knot; a query exactly midway takes the left one
//             (the previous), as SciPy's interp1d(kind="nearest") does. The
//             midpoint is x_i / 2 + x_{i+1} / 2, SciPy's own expression,
//             which never overflows.
//
// A query equal to a knot gives that knot's y under every kind. Outside the
// knots the end values are held (y_0 below x_0, y_{n-1} above x_{n-1}): the
// end pieces continued, so "extend" and "hold" agree. One point gives its y
// everywhere. A NaN query gives NaN; NaN y values simply propagate.
//
// The interval comes from lookup.hpp, the same for a query on every path,
// and the kind picks the value on it (three pieces, chosen once per call).
//
// Calculus: the derivative of a constant piece, 0.0 for every order from 1
// (also at a jump, where the step has none: the piece that evaluation takes
// there is flat); integrals sum the rectangles of the pieces as evaluation
// takes them, the held values outside the knots included.
//
// Cost: fit O(n) once x is sorted (O(n log n) for x out of order); update_y
// O(n) without touching the knots; add_point O(n). NaN, infinite and
// repeated x are refused at fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core_trait.hpp"
#include "extrapolation.hpp"
#include "lookup.hpp"
#include "piecewise_calculus.hpp"
#include "simd.hpp"

namespace curvanta {

class StepCore : public lookup::Table, public Extrapolating {
public:
    enum class Kind : std::uint32_t { Previous = 0, Next = 1, Nearest = 2 };
    // "previous", "next" or "nearest".
    static const char* kind_name(Kind kind) noexcept;

    explicit StepCore(Kind kind = Kind::Previous) noexcept : kind_(kind) { rule_.mode = default_rule(); }
    // The end pieces continued are the end values held: both rules are the
    // core's own.
    static constexpr Extrapolate default_rule() noexcept { return Extrapolate::hold; }
    static constexpr bool applies_itself(Extrapolate mode) noexcept {
        return mode == Extrapolate::extend || mode == Extrapolate::hold;
    }
    Kind kind() const noexcept { return kind_; }

    bool is_fitted() const noexcept { return fitted_; }
    Status fit(std::vector<double> x, std::vector<double> y);
    CURVANTA_EVALUATION_MEMBERS
    Status update_y(std::vector<double> y);
    Status add_point(double x_new, double y_new);

    // [x_0, x_{n-1}] of a fit (NaN, NaN before one).
    std::pair<double, double> domain() const noexcept;
    const std::vector<double>& y_values() const noexcept { return y_values_; }

private:
    struct Tables {
        const double* x;
        const double* y;
        double first, last, y_first, y_last;
        double knot(std::size_t i) const noexcept { return x[i]; }
        void prefetch(std::size_t i) const noexcept {
            __builtin_prefetch(x + i);
            __builtin_prefetch(y + i);
        }
        // x_i / 2 + x_{i+1} / 2.
        double middle(std::size_t i) const noexcept { return x[i] * 0.5 + x[i + 1] * 0.5; }
    };
    // The value on interval i, one piece per kind. The lanes serve queries
    // inside an interior interval, where no end rule applies.
    template <Kind kind>
    struct Piece : Tables {
        double operator()(std::size_t i, double q) const noexcept {
            if constexpr (kind == Kind::Previous)
                return q >= this->last ? this->y_last : q == q ? this->y[i] : q;
            if constexpr (kind == Kind::Next)
                return q > this->x[i] ? this->y[i + 1] : q == q ? this->y[i] : q;
            if constexpr (kind == Kind::Nearest)
                return q >= this->last        ? this->y_last
                       : q <= this->middle(i) ? this->y[i]
                       : q == q               ? this->y[i + 1]
                                              : q;
        }
        template <class V>
        [[gnu::always_inline]] V lanes(std::size_t i, V q) const noexcept {
            const double left = this->y[i];
            if constexpr (kind == Kind::Previous) {
                static_cast<void>(q);
                return simd::splat<V>(left);
            } else {
                const double right = this->y[i + 1];
                if constexpr (sizeof(V) == sizeof(double)) {
                    if constexpr (kind == Kind::Next) return q > this->x[i] ? right : left;
                    return q <= this->middle(i) ? left : right;
                } else {
                    const V at = simd::splat<V>(kind == Kind::Next ? this->x[i] : this->middle(i));
                    if constexpr (kind == Kind::Next)
                        return q > at ? simd::splat<V>(right) : simd::splat<V>(left);
                    return q <= at ? simd::splat<V>(left) : simd::splat<V>(right);
                }
            }
        }
    };
    // The derivative of every order from 1: the piece is flat.
    struct Flat : Tables {
        double operator()(std::size_t, double q) const noexcept { return piecewise::constant_at(q, 0.0); }
        template <class V>
        V lanes(std::size_t i, V q) const noexcept = delete;
    };
    // What piecewise::integrate_rising asks of the pieces, per kind.
    template <Kind kind>
    struct Integrals : Tables {
        double primitive(std::size_t i, double q) const noexcept;
        double whole(std::size_t i) const noexcept;
    };
    Tables tables() const noexcept;
    // `run(piece)` with the piece of this kind.
    template <template <Kind> class Of, class Run>
    decltype(auto) with_kind(Run&& run) const {
        switch (kind_) {
            case Kind::Next:
                return run(Of<Kind::Next>{tables()});
            case Kind::Nearest:
                return run(Of<Kind::Nearest>{tables()});
            case Kind::Previous:
                break;
        }
        return run(Of<Kind::Previous>{tables()});
    }

    std::vector<double> y_values_;
    bool fitted_ = false;
    Kind kind_;
};

}  // namespace curvanta
