// Piecewise quadratic interpolation through overlapping triplets.
//
// Triplet t is the parabola through knots t, t+1, t+2 (t = 0 .. n-3), kept in
// the frame of its middle knot: p_t(x) = a + b u + c u^2 with u = x - x_{t+1},
// evaluated as (c u + b) u + a. The coefficients are Newton's divided
// differences (see triplet_coefficients): a is y_{t+1} itself and only
// differences of neighbouring knots enter, so every triplet meets its three
// points to rounding whatever the offset and scale of x. A triplet whose
// curvature overflows (knots extremely close relative to their steps in y)
// falls back to the line through its first two points.
//
// A value in [x_j, x_{j+1}) with 1 <= j <= n-2 uses triplet j-1, whose middle
// knot is x_j (u = 0 there, so an interior knot x_j, j <= n-3, gives y_j
// exactly); below x_1 triplet 0, from x_{n-2} on triplet n-3; outside the
// knots the end parabolas are continued. Neighbouring parabolas share the
// value at a knot but not the slope.
//
// Cost: fit O(n), one closed-form solve per triplet. Lookup through
// lookup.hpp (checked index arithmetic on uniform knots, a forward sweep for
// sorted batches, binary search otherwise), the same interval for a query on
// every path. NaN and infinite knots are refused at fit; a NaN query takes
// triplet 0 and gives NaN.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "bulk_array.hpp"
#include "core_trait.hpp"
#include "lookup.hpp"

namespace curvanta {

class QuadraticCore {
public:
    bool is_fitted() const noexcept { return fitted_; }
    Status fit(std::vector<double> x, std::vector<double> y);
    Result<double> eval(double x) const;
    Status eval_many(std::span<const double> xs, std::span<double> out) const;

    const std::vector<double>& x_values() const noexcept { return x_values_; }
    // a, b, c of triplet 0, then of triplet 1, and so on; triplet t in the
    // frame of its middle knot x_{t+1}.
    std::span<const double> coefficients() const noexcept { return coefficients_.view(); }
    std::optional<double> inv_spacing() const noexcept { return inv_spacing_; }

    // Takes back a state that x_values() and coefficients() exported (the fit
    // keeps no y values): the fit's checks on x, three coefficients per
    // triplet, the spacing found again as the fit finds it.
    Status restore(std::vector<double> x, std::span<const double> coefficients);

private:
    // The value on interval i: triplet i - 1 (triplet 0 for interval 0), in
    // the frame of its middle knot.
    struct Piece {
        const double* x;
        const double* k;
        double operator()(std::size_t i, double q) const noexcept {
            const std::size_t t = i == 0 ? 0 : i - 1;
            const double u = q - x[t + 1];
            const double* c = k + 3 * t;
            return (c[2] * u + c[1]) * u + c[0];
        }
        double knot(std::size_t i) const noexcept { return x[i]; }
        void prefetch(std::size_t i) const noexcept {
            __builtin_prefetch(x + i);
            __builtin_prefetch(k + 3 * (i == 0 ? 0 : i - 1));
        }
    };
    Piece piece() const noexcept { return {x_values_.data(), coefficients_.data()}; }

    std::optional<double> inv_spacing_;
    std::vector<double> x_values_;
    BulkArray<double> coefficients_;
    bool fitted_ = false;
};

}  // namespace curvanta
