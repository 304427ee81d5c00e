// Definite integrals of the global polynomial interpolants (Lagrange, Newton,
// Hermite) by Gauss-Legendre quadrature: the m-point rule is exact for
// polynomials of degree up to 2m - 1, so a polynomial of degree d takes
// m = ceil((d + 1) / 2) points and the only error is rounding. The rule
// evaluates the interpolant through its own stable evaluation (barycentric or
// nested Newton form) at points inside [a, b], which avoids the cancellation
// of an antiderivative taken at both ends and the conditioning of monomial
// coefficients.
//
// Nodes and weights come from Newton's iteration on the three-term Legendre
// recurrence, started at Tricomi's approximation cos(pi (i - 1/4) / (m + 1/2))
// (Abramowitz & Stegun 25.4.29; Press et al., Numerical Recipes, 3rd ed.,
// sec. 4.6.1): O(m^2) work, nodes accurate to a few ulps, weights
// w_i = 2 / ((1 - t_i^2) P_m'(t_i)^2).
#pragma once

#include <cstddef>
#include <vector>

#include "core_trait.hpp"

namespace curvanta {

// The m-point rule (m >= 1) moved to [lo, hi]: x_i = mid + half t_i and
// weights half w_i, nodes in increasing order.
struct Quadrature {
    std::vector<double> x;
    std::vector<double> w;
};
Quadrature gauss_legendre(std::size_t points, double lo, double hi);

// sum_i w_i f_i in increasing node order.
double weighted_sum(const std::vector<double>& w, const std::vector<double>& f) noexcept;

}  // namespace curvanta
