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
// The nested evaluation is shared with HermiteCore, whose Newton form runs over
// doubled nodes: the functions below take the nodes and coefficients as spans.
#pragma once

#include <span>
#include <vector>

#include "core_trait.hpp"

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

class NewtonCore {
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
