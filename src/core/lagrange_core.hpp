// Global polynomial interpolation in barycentric Lagrange form.
//
// Fit: the weights w_j = 1 / prod_{m != j} (x_j - x_m), O(n^2) products and n
// divisions. Each product receives its factors in increasing order of the
// other node's index; the factor for a pair i < k is formed once as
// d = x_i - x_k, multiplied into P_i, and negated into P_k.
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
// update_y keeps the weights; add_point updates them in O(n) (sec. 3 of the
// same paper) and appends the node, so the weights agree with a fresh fit
// only up to rounding. Nothing checks the fitted x for repeats: a repeated
// node makes its weights infinite and evaluations away from the nodes
// non-finite. With one node the result is (y_0/d)/(1/d), y_0 up to rounding.
#pragma once

#include <span>
#include <vector>

#include "core_trait.hpp"

namespace curvanta {

class LagrangeCore {
public:
    bool is_fitted() const noexcept { return fitted_; }
    Status fit(std::vector<double> x, std::vector<double> y);
    Result<double> eval(double x) const;
    Status eval_many(std::span<const double> xs, std::span<double> out) const;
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
    bool fitted_ = false;
};

}  // namespace curvanta
