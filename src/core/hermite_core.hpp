// Hermite interpolation: the polynomial H of degree at most 2n - 1 with
// H(x_j) = y_j and H'(x_j) = dy_j at n points.
//
// Fit: Newton form over the doubled nodes z[2j] = z[2j+1] = x_j (Burden &
// Faires, "Numerical Analysis", Algorithm 3.3). With N = 2n the divided
// differences Q[r][i] are
//     Q[2j][0] = Q[2j+1][0] = y_j,
//     Q[2j+1][1] = dy_j,   Q[2j+2][1] = (Q[2j+2][0] - Q[2j+1][0]) / (z[2j+2] - z[2j+1]),
//     Q[r][i] = (Q[r][i-1] - Q[r-1][i-1]) / (z[r] - z[r-i]),   2 <= i <= r < N,
// and the coefficients are the diagonal c[i] = Q[i][i]. Column i needs only
// column i - 1, so the fit keeps two columns, not the N x N table: O(n^2)
// time, O(n) memory, and every entry is the same subtraction and division as
// in the full table, hence the same bits.
//
// Evaluation: g = c[N-1]; g = g * (x - z[k]) + c[k] for k = N-2 .. 0, which
// is 2n - 1 steps per point; z[N-1] takes no part.
//
// Calculus as for NewtonCore, on the form over the doubled nodes: the nested
// scheme carried to the Taylor coefficients for derivatives (orders above
// 2n - 1 give 0.0; H'(x_j) reproduces dy_j up to rounding), and the
// Gauss-Legendre rule of n points over [a, b] for integrals, exact for the
// degree 2n - 1 up to rounding.
//
// The x values are used in the order given. The fit refuses NaN, infinite and
// repeated x (coincident x would make denominators zero and the coefficients
// infinite or NaN), with the messages and order of NewtonCore. The Newton form over many nodes is badly
// conditioned, as for plain Newton interpolation; n = 1 gives the tangent
// line y_0 + dy_0 (x - x_0).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core_trait.hpp"
#include "extrapolation.hpp"

namespace curvanta {

class HermiteCore : public Extrapolating {
public:
    bool is_fitted() const noexcept { return fitted_; }
    Status fit(std::vector<double> x, std::vector<double> y, std::vector<double> dy);
    CURVANTA_EVALUATION_MEMBERS
    Result<std::vector<double>> get_coefficients() const;

    const std::vector<double>& x_values() const noexcept { return x_values_; }
    const std::vector<double>& y_values() const noexcept { return y_values_; }
    const std::vector<double>& dy_values() const noexcept { return dy_values_; }
    const std::vector<double>& doubled_nodes() const noexcept { return doubled_nodes_; }
    const std::vector<double>& coefficients() const noexcept { return coefficients_; }

private:
    std::vector<double> x_values_;
    std::vector<double> y_values_;
    std::vector<double> dy_values_;
    std::vector<double> doubled_nodes_;
    std::vector<double> coefficients_;
    bool fitted_ = false;
};

}  // namespace curvanta
