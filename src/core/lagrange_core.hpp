// Global polynomial interpolation in barycentric Lagrange form.
//
// Fit: the weights w_j = 1 / prod_{m != j} (x_j - x_m), O(n^2) products and n
// divisions. Each product receives its factors in increasing order of the
// other node's index; the factor for a pair i < k is formed once as
// d = x_i - x_k, multiplied into P_i, and negated into P_k. The fit refuses
// NaN, infinite and repeated x ("x values must not contain NaN", "... must be
// finite", "... must be distinct", in that order, after the length and empty
// checks).
//
// The plain products over- or underflow for many nodes or wide ranges (801
// Chebyshev points on [-1, 1] underflow on the way, 131 points on [0, 1000]
// overflow). Where any partial product or weight leaves the normal range,
// every difference is scaled by c = 4 / (max - min), the inverse of the
// interval's logarithmic capacity, as SciPy's BarycentricInterpolator does:
// the common factor c^(n-1) cancels in the quotient below, and the products
// stay near 1. They are then kept as mantissa and exponent, so that even
// thousands of nodes overflow nowhere on the way; a set that still spans more
// than the double range is moved by one common power of two, and its smallest
// weights underflow. Weights that were sound in the plain form keep it, bit
// for bit.
//
// Evaluation uses the second (true) barycentric form (Berrut & Trefethen,
// "Barycentric Lagrange Interpolation", SIAM Review 46 (2004), eq. 4.2):
//     p(x) = sum_j (w_j y_j) / (x - x_j)  /  sum_j w_j / (x - x_j),
// summed from 0.0 in storage order, O(n) with two divisions per node. The
// products w_j y_j are kept (`weighted_y`) so that each term is one division.
// Division throughput bounds the cost, so batches take two queries per pass
// over the nodes and pack their divisions into SIMD lanes (two at the generic
// level, four at avx2, eight at avx512 with two nodes at a time; simd.hpp),
// each lane in the scalar order.
// A query equal to a node returns that node's y exactly (the first such node
// in storage order); no range check: outside the nodes the same formula
// extrapolates. An infinite query gives 0/0 = NaN.
//
// Derivatives: the order-th derivative by the recursive divided differences
// of Schneider and Werner (Math. Comp. 47 (1986); Berrut & Trefethen, sec.
// 9), r_j = p[x, .., x, x_j] = (P_{m-1} - r_j) / (x - x_j) and
// P_m = p^(m)(x) / m! = sum_j (w_j / (x - x_j)) r_j / sum_j w_j / (x - x_j),
// except at the node nearest to x, whose r_k comes from the identity
// sum_j w_j r_j = 0 instead of a difference quotient by a tiny x - x_k: that
// keeps the accuracy beside a node and gives, at a node, its limit (the
// differentiation matrix, Berrut & Trefethen eq. 9.4, applied m times).
// O(n) a point and order (two passes for order 1, whose batches run several
// points side by side); orders of n and above give 0.0. Integrals: the
// Gauss-Legendre rule of ceil(n / 2) points over [a, b] on the barycentric
// evaluation (gauss_legendre.hpp), exact for the degree n - 1 up to rounding.
//
// update_y keeps the weights; add_point updates them in O(n) (sec. 3 of the
// same paper) in the form they have and appends the node, so the weights agree
// with a fresh fit only up to rounding. Where the update would leave the
// normal range, or a new node lies outside the interval a scaled set was
// formed on, all weights are formed afresh as a fit forms them. With one node
// the result is (y_0/d)/(1/d), y_0 up to rounding.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core_trait.hpp"
#include "extrapolation.hpp"

namespace curvanta {

class LagrangeCore : public Extrapolating {
public:
    bool is_fitted() const noexcept { return fitted_; }
    Status fit(std::vector<double> x, std::vector<double> y);
    CURVANTA_EVALUATION_MEMBERS
    Status update_y(std::vector<double> y);
    Status add_point(double x_new, double y_new);

    // Takes back a state that x_values(), y_values(), weights() and
    // weighted_y() exported, bit for bit (after add_point the weights are no
    // longer those a fit of the same points computes). Checks the sizes, that
    // each weight agrees with the fit's weight for these x to 1e-6 relative
    // wherever that weight is a normal double, and that weighted_y is w * y.
    Status restore(std::vector<double> x, std::vector<double> y, std::vector<double> weights,
                   std::vector<double> weighted_y);

    const std::vector<double>& x_values() const noexcept { return x_values_; }
    const std::vector<double>& y_values() const noexcept { return y_values_; }
    const std::vector<double>& weights() const noexcept { return weights_; }
    const std::vector<double>& weighted_y() const noexcept { return weighted_y_; }

private:
    std::vector<double> x_values_;
    std::vector<double> y_values_;
    std::vector<double> weights_;
    std::vector<double> weighted_y_;
    // How the weights were formed: from plain node differences, or (where
    // those leave the normal range) from differences scaled by
    // 4 / (max - min) of x_values_, times 2^shift_ (0 unless even the scaled
    // weights spread beyond the double range).
    bool scaled_ = false;
    std::int64_t shift_ = 0;
    bool fitted_ = false;
};

}  // namespace curvanta
