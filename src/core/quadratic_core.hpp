// Piecewise quadratic interpolation through overlapping triplets.
//
// Triplet t is the parabola through knots t, t+1, t+2 (t = 0 .. n-3), kept in
// absolute form y = a + b x + c x^2 and evaluated as (c x + b) x + a. Its
// coefficients come from Cramer's rule on the 3x3 Vandermonde system, with
// s_i = x_i^2 and m = s_2 x_1 - s_1 x_2:
//     det = s_0 (x_2 - x_1) + (m - (s_2 - s_1) x_0)
//     a   = ((m y_0 - (x_0 s_2 - s_0 x_2) y_1) + (x_0 s_1 - x_1 s_0) y_2) / det
//     b   = ((s_1 y_0 - s_0 y_1) + ((y_1 s_2 - y_2 s_1) - (s_2 y_0 - s_0 y_2))) / det
//     c   = ((x_2 - x_1) y_0 + ((x_1 y_2 - x_2 y_1) - (y_2 - y_1) x_0)) / det
// det equals (x_1 - x_0)(x_2 - x_0)(x_2 - x_1); a triplet whose expanded det is
// below 1e-12 of that product (cancellation has eaten its digits) falls back
// to the line through its first two points. The test is relative so that
// finely sampled data (knots 1e-5 apart) still get their parabolas.
//
// A value in [x_j, x_{j+1}) with 1 <= j <= n-2 uses triplet j-1, whose middle
// knot is x_j; below x_1 triplet 0, from x_{n-2} on triplet n-3; outside the
// knots the end parabolas are continued. Neighbouring parabolas share the
// value at a knot but not the slope.
//
// Cost: fit O(n), one closed-form solve per triplet. Lookup O(1) by index
// arithmetic on uniform knots, a forward sweep for sorted batches, binary
// search otherwise; all three pick the same triplet except where the uniform
// arithmetic rounds across a knot. NaN knots are refused at fit; a NaN query
// takes triplet 0 and gives NaN.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "bulk_array.hpp"
#include "core_trait.hpp"

namespace curvanta {

class QuadraticCore {
public:
    bool is_fitted() const noexcept { return fitted_; }
    Status fit(std::vector<double> x, std::vector<double> y);
    Result<double> eval(double x) const;
    Status eval_many(std::span<const double> xs, std::span<double> out) const;

    const std::vector<double>& x_values() const noexcept { return x_values_; }
    // a, b, c of triplet 0, then of triplet 1, and so on.
    std::span<const double> coefficients() const noexcept { return coefficients_.view(); }
    std::optional<double> inv_spacing() const noexcept { return inv_spacing_; }

    // Takes back a state that x_values() and coefficients() exported (the fit
    // keeps no y values): the fit's checks on x, three coefficients per
    // triplet, the spacing found again as the fit finds it.
    Status restore(std::vector<double> x, std::span<const double> coefficients);

private:
    std::size_t triplet_of(double q) const noexcept;
    double triplet_value(std::size_t t, double q) const noexcept {
        const double* k = &coefficients_[3 * t];
        return (k[2] * q + k[1]) * q + k[0];
    }
    bool eval_sweep(std::span<const double> xs, std::span<double> out) const noexcept;
    void eval_search(std::span<const double> xs, std::span<double> out) const noexcept;

    std::optional<double> inv_spacing_;
    std::vector<double> x_values_;
    BulkArray<double> coefficients_;
    bool fitted_ = false;
};

}  // namespace curvanta
