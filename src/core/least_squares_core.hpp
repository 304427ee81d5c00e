// Least-squares polynomial of fixed degree d.
//
// Fit: the normal equations of the Vandermonde system, written with power
// sums S_k = sum_i x_i^k (k = 0..2d) and moments T_k = sum_i y_i x_i^k
// (k = 0..d):
//
//     [ S_0   S_1   ...  S_d    ] [c_0]   [T_0]
//     [ S_1   S_2   ...  S_d+1  ] [c_1] = [T_1]
//     [ ...                     ] [...]   [...]
//     [ S_d   S_d+1 ...  S_2d   ] [c_d]   [T_d]
//
// a Hankel matrix solved by Gaussian elimination with partial pivoting. Each
// x^k is built by repeated multiplication from 1.0 and every sum runs over the
// points in their given order, so a fit is reproducible bit for bit. Cost
// O(n d) for the sums plus O(d^3) for the solve.
//
// Stability: the normal equations square the condition number of the
// Vandermonde matrix (Bjorck, Numerical Methods for Least Squares Problems,
// 1996, sec. 2.2). x is neither centred nor scaled, so high degrees or data
// far from 0 lose accuracy quickly; the solver's absolute pivot threshold
// (1e-12) catches only the clearly degenerate cases (fewer than d + 1
// distinct x values), and a nearly singular system with large entries can
// pass and give large, meaningless coefficients.
//
// Evaluation is Horner's rule from the highest coefficient, starting with
// 0.0 * x + c_d, so a non-finite x gives NaN even for degree 0.
//
// Calculus works on the coefficients as numpy.polyder and numpy.polyint do,
// with the same bits: the order-th derivative differentiates the coefficients
// order times (c'_j = c_{j+1} (j + 1)) and evaluates them by the same Horner
// rule (orders above d give 0.0); the integral is P(b) - P(a) for the
// antiderivative P with P_0 = 0, P_{j+1} = c_j / (j + 1), so it loses digits
// to cancellation where [a, b] is short against its distance from 0.
//
// R^2 = 1 - SS_res / SS_tot over the stored points, unclamped; SS_tot == 0
// exactly (constant y) gives 1.
#pragma once

#include <cstdint>
#include <utility>
#include <span>
#include <vector>

#include "core_trait.hpp"
#include "extrapolation.hpp"

namespace curvanta {

class LeastSquaresCore : public Extrapolating {
public:
    explicit LeastSquaresCore(std::uint64_t degree) noexcept : degree_(degree) {}

    bool is_fitted() const noexcept { return fitted_; }
    std::uint64_t degree() const noexcept { return degree_; }
    Status fit(std::vector<double> x, std::vector<double> y);
    CURVANTA_EVALUATION_MEMBERS
    Result<double> r_squared() const;
    Result<std::vector<double>> coefficients() const;

    const std::vector<double>& x_values() const noexcept { return x_values_; }
    const std::vector<double>& y_values() const noexcept { return y_values_; }
    // [min x, max x], kept at fit: the points may be many and in any order.
    std::pair<double, double> domain() const noexcept { return domain_; }

    // How many digits the last fit lost: an estimate (from above, by one or
    // two orders) of the relative rounding error in the fitted values at the
    // data points, against the norm of y. Data far from 0 for its spread, or
    // a high degree, lose digits in the power sums: degree 3 on the years
    // 2000 to 2024 gives about 0.1, degree 2 on one hour of Unix timestamps
    // more than 1, degree 8 on [0, 10] about 1e-9. +inf where the normal
    // matrix is singular in doubles, NaN where y is not finite; 0 unfitted.
    double value_error_estimate() const noexcept { return value_error_estimate_; }
    // Above this estimate fewer than about half the digits of a double are
    // left in the fitted values; the Python fit warns (as numpy.polyfit warns
    // "Polyfit may be poorly conditioned").
    static constexpr double poorly_conditioned = 1e-6;

private:
    double horner(double x) const noexcept;

    std::vector<double> x_values_;
    std::vector<double> y_values_;
    std::vector<double> coefficients_;
    std::pair<double, double> domain_{0.0, 0.0};
    double value_error_estimate_ = 0.0;
    std::uint64_t degree_;
    bool fitted_ = false;
};

}  // namespace curvanta
