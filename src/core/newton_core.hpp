// Global polynomial interpolation in Newton form (divided differences).
//
// Fit: O(n^2) divisions, one allocation. The table of divided differences is
// built in place in one sequence c, order by order, walking k downwards so
// that c[k-1] still holds the previous order when c[k] is replaced:
//     c[k] = (c[k] - c[k-1]) / (x[k] - x[k-i]),   i = 1 .. n-1,  k = n-1 .. i,
// leaving c[k] = f[x_0, ..., x_k] (Burden & Faires, "Numerical Analysis",
// Algorithm 3.2, with the table's diagonal kept in one column). Evaluation is
// the nested scheme
//     r = c[n-1];  r = r * (x - x[k]) + c[k]  for k = n-2 .. 0,
// O(n) per point, two roundings per step (no fused multiply-add).
//
// The x values are used in the order given. The fit refuses NaN ("x values
// must not contain NaN"), infinite ("x values must be finite") and repeated
// ("x values must be distinct") x, in that order, after the length and empty
// checks: each would make the coefficients non-finite. Conditioning is that of the monomial-like Newton
// basis: fine for modest n on well-spread nodes, poor for many equispaced
// nodes (Runge). With one point every input, NaN included, gives c[0].
//
// Derivatives carry the nested scheme to the Taylor coefficients at x (exact
// at the nodes as anywhere, orders above n - 1 give 0.0); integrals use the
// Gauss-Legendre rule of ceil(n / 2) points over [a, b] on the nested
// evaluation, exact for this degree up to rounding.
//
// The nested evaluation is shared with HermiteCore, whose Newton form runs over
// doubled nodes: the functions below take the nodes and coefficients as spans.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core_trait.hpp"
#include "extrapolation.hpp"

namespace curvanta {

// c[0] + c[1](x - z[0]) + ... + c[m-1](x - z[0])...(x - z[m-2]), nested from
// the top coefficient down. z needs at least m - 1 entries; m must be >= 1.
double newton_form_at(std::span<const double> z, std::span<const double> c, double x) noexcept;

// The same for every xs[i] into out[i] (equal lengths). Groups of eight
// inputs share each loaded node and coefficient, then one group of four, then
// single inputs; every lane performs exactly the steps of newton_form_at, so
// the results are the same (NaN signs and payloads aside).
void newton_form_many(std::span<const double> z, std::span<const double> c, std::span<const double> xs,
                      std::span<double> out) noexcept;

// The order-th derivative (order >= 1) of the same form at x, by the nested
// scheme carried to the Taylor coefficients at x (Horner's scheme with
// derivatives; Knuth, TAOCP vol. 2, sec. 4.6.4, applied to the Newton basis):
//     d_0 = c[m-1], d_1 .. d_order = 0;
//     for k = m-2 .. 0, h = x - z[k]:
//         d_j = d_j * h + d_{j-1}   for j = order .. 1,   then d_0 = d_0 * h + c[k],
// after which d_j = p^(j)(x) / j!, and the result is d_order * order!. The
// same two roundings per step as evaluation, no division, so it is as stable
// as the evaluation itself, at the nodes too. An order of m or more (above
// the degree) gives 0.0, or NaN for a NaN x.
double newton_form_derivative_at(std::span<const double> z, std::span<const double> c, double x,
                                 std::uint64_t order);

// The same for every xs[i] into out[i] (equal lengths), several inputs side
// by side for orders 1 to 3, each lane in the steps of
// newton_form_derivative_at, so the results are the same bits.
void newton_form_derivative_many(std::span<const double> z, std::span<const double> c,
                                 std::span<const double> xs, std::uint64_t order, std::span<double> out);

// The integral over [lo, hi] (finite, lo < hi) of the same form, a
// polynomial of degree m - 1, by the Gauss-Legendre rule of ceil(m / 2)
// points (gauss_legendre.hpp): exact up to rounding.
double newton_form_integral(std::span<const double> z, std::span<const double> c, double lo, double hi);

class NewtonCore : public Extrapolating {
public:
    bool is_fitted() const noexcept { return fitted_; }
    Status fit(std::vector<double> x, std::vector<double> y);
    CURVANTA_EVALUATION_MEMBERS
    Result<std::vector<double>> get_coefficients() const;

    // Takes back a state that x_values() and coefficients() exported (the fit
    // keeps no y, so a refit cannot rebuild it). Any coefficients form a valid
    // Newton polynomial on these nodes; only the sizes are checked.
    Status restore(std::vector<double> x, std::vector<double> coefficients);

    const std::vector<double>& x_values() const noexcept { return x_values_; }
    const std::vector<double>& coefficients() const noexcept { return coefficients_; }

private:
    std::vector<double> x_values_;
    std::vector<double> coefficients_;
    bool fitted_ = false;
};

}  // namespace curvanta
