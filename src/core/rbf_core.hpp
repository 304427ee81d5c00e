// Radial basis function interpolation in one dimension:
//
//     s(v) = sum_i w_i * phi(|v - c_i|),
//
// the centres c_i being the fitted x values in their given order, and the
// weights the solution of the n x n kernel system
//
//     [ phi(0)          phi(|c_0-c_1|)  ...  phi(|c_0-c_n-1|) ] [w_0]   [y_0]
//     [ phi(|c_1-c_0|)  phi(0)          ...                   ] [w_1] = [y_1]
//     [ ...                                                   ] [...]   [...]
//
// (Buhmann, Radial Basis Functions, 2003, ch. 2; Fasshauer, Meshfree
// Approximation Methods with MATLAB, 2007, ch. 2-4). Kernels, eps the shape
// parameter:
//     Gaussian               exp(-(eps r)^2)
//     Multiquadric           sqrt((eps r)^2 + 1)
//     InverseMultiquadric    1 / sqrt((eps r)^2 + 1)
//     ThinPlateSpline        r^2 ln r  (0 at r = 0)
//     Linear                 r
// Gaussian and inverse multiquadric matrices are positive definite for
// distinct centres, the multiquadric one is nonsingular; thin plate spline and
// linear matrices have a zero diagonal and may be singular (one centre always
// is; two centres at distance 1 make the thin plate spline matrix zero).
// Small eps or close centres make every matrix numerically singular: the
// solver's absolute pivot threshold (1e-12) reports that as a failed fit.
//
// Fit: O(n^2) kernel values and an O(n^3) elimination, the matrix held as one
// contiguous block. Evaluation: O(n) kernel values per point, summed in centre
// order. For the Gaussian kernel on uniform centres c_j = c_0 + j h a batch
// uses the product recurrence
//     exp(-eps^2 (t - s h)^2) = exp(-eps^2 (t - (s-1) h)^2)
//                               * exp(2 eps^2 h t - eps^2 h^2) * exp(-2 eps^2 h^2)^(s-1)
// from the nearest centre outward: three exponentials per point instead of n,
// with results equal to the direct sum up to rounding.
//
// Calculus: derivatives of orders 1 and 2 differentiate each kernel term in
// closed form (the formulas beside dphi_lanes in rbf_core.cpp), summed in
// centre order with lane_exp's exponential on every path, so a batch gives
// the single call's bits; order 0 is eval's direct sum (also in a batch over
// uniform Gaussian centres, where eval_many takes the recurrence). Orders
// above 2 are refused ("derivative order 3 is not supported by the gaussian
// kernel (orders 0, 1 and 2 are)"), except for the linear kernel, whose sum is
// piecewise linear: every order from 2 gives 0.0. At a centre the linear
// kernel's own term counts 0 in the slope (the mean of its one-sided slopes
// +-w_j); the thin plate spline's slope is exact there (its term's limit is
// 0), and its second derivative diverges: -inf times the sign of that
// centre's weight. Integrals are closed forms per kernel: Gaussian
// sqrt(pi)/(2 eps) erf(eps d) (erfc where both bounds lie on one side of a
// centre), multiquadric (t sqrt(t^2 + 1) + asinh t) / (2 eps), inverse
// multiquadric asinh(t) / eps (t = eps d; differences of asinh taken in one
// asinh on one side of a centre), thin plate spline d^3 (3 ln|d| - 1) / 9,
// linear d |d| / 2.
//
// NaN centres are refused at fit: they cannot be ordered for the
// distinctness test.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core_trait.hpp"
#include "extrapolation.hpp"

namespace curvanta {

// The ids are those of the C interface.
enum class RbfKernel {
    Gaussian = 0,
    Multiquadric = 1,
    InverseMultiquadric = 2,
    ThinPlateSpline = 3,
    Linear = 4
};

// "gaussian", "multiquadric", "inverse_multiquadric", "thin_plate_spline", "linear".
const char* kernel_name(RbfKernel kernel) noexcept;

// The shape parameter both front ends accept: greater than 0 (+inf included).
// A NaN epsilon would turn every kernel value into NaN, so it is refused with
// the same "epsilon must be positive".
Status check_epsilon(double epsilon);

class RbfCore : public Extrapolating {
public:
    RbfCore(RbfKernel kernel, double epsilon) noexcept : epsilon_(epsilon), kernel_(kernel) {}

    bool is_fitted() const noexcept { return fitted_; }
    RbfKernel kernel() const noexcept { return kernel_; }
    double epsilon() const noexcept { return epsilon_; }
    Status fit(std::vector<double> x, std::vector<double> y);
    CURVANTA_EVALUATION_MEMBERS
    Result<std::vector<double>> weights() const;

    // Takes back a state that x_values() and weights() exported (the fit
    // keeps no y values). The x values get the fit's checks (no NaN, no
    // infinity, no repeats); the spacing is found again as the fit finds it.
    Status restore(std::vector<double> x, std::vector<double> weights);
    std::size_t count() const noexcept { return x_values_.size(); }

    const std::vector<double>& x_values() const noexcept { return x_values_; }
    std::optional<double> spacing() const noexcept { return spacing_; }

private:
    double phi(double d) const noexcept;
    double direct_sum(double v) const noexcept;
    void direct_sums(std::span<const double> xs, std::span<double> out) const;
    void gaussian_recurrence(std::span<const double> xs, std::span<double> out, double h) const;

    std::optional<double> spacing_;
    std::vector<double> x_values_;
    std::vector<double> weights_;
    double epsilon_;
    RbfKernel kernel_;
    bool fitted_ = false;
};

}  // namespace curvanta
