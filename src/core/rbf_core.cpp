#include "rbf_core.hpp"

#include <algorithm>
#include <cmath>

namespace curvanta {

namespace {
constexpr const char* hint = "Call fit(x, y) first.";

bool has_repeats(const std::vector<double>& x) {
    bool ascending = true;
    for (std::size_t k = 1; k < x.size() && ascending; ++k)
        if (!(x[k] >= x[k - 1])) ascending = false;
    if (ascending) {
        for (std::size_t k = 1; k < x.size(); ++k)
            if (x[k] == x[k - 1]) return true;
        return false;
    }
    std::vector<double> sorted(x);
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();  // -0.0 == 0.0
}
}  // namespace

const char* kernel_name(RbfKernel kernel) noexcept {
    switch (kernel) {
        case RbfKernel::Gaussian: return "gaussian";
        case RbfKernel::Multiquadric: return "multiquadric";
        case RbfKernel::InverseMultiquadric: return "inverse_multiquadric";
        case RbfKernel::ThinPlateSpline: return "thin_plate_spline";
        case RbfKernel::Linear: return "linear";
    }
    return "gaussian";
}

// phi of the signed difference d = v - c.
double RbfCore::phi(double d) const noexcept {
    const double r = std::fabs(d);
    switch (kernel_) {
        case RbfKernel::Gaussian: {
            const double eps2 = epsilon_ * epsilon_;
            const double q = (eps2 * r) * r;
            return std::exp(-q);
        }
        case RbfKernel::Multiquadric: {
            const double a = epsilon_ * r;
            return std::sqrt(a * a + 1.0);
        }
        case RbfKernel::InverseMultiquadric: {
            const double a = epsilon_ * r;
            return 1.0 / std::sqrt(a * a + 1.0);
        }
        case RbfKernel::ThinPlateSpline:
            // `d == 0` rather than `r == 0`: a NaN difference takes the formula.
            if (d == 0.0) return 0.0;
            return std::log(r) * (d * d);
        case RbfKernel::Linear:
            return r;
    }
    return r;
}

double RbfCore::direct_sum(double v) const noexcept {
    double acc = 0.0;
    for (std::size_t i = 0; i < x_values_.size(); ++i) acc = acc + (weights_[i] * phi(v - x_values_[i]));
    return acc;
}

Status RbfCore::fit(std::vector<double> x, std::vector<double> y) {
    const std::size_t n = x.size();
    if (n != y.size()) return CoreError::length_mismatch("x", "y", n, y.size());
    if (n == 0) return CoreError::empty_input("x and y");
    if (std::any_of(x.begin(), x.end(), [](double v) { return std::isnan(v); }))
        return CoreError::invalid("x values must not contain NaN");
    if (has_repeats(x)) return CoreError::not_distinct("x values");

    // Symmetric: each off-diagonal value is computed once and stored twice.
    std::vector<double> a(n * n);
    double diagonal = 0.0;
    if (kernel_ == RbfKernel::Gaussian)
        diagonal = 1.0;
    else if (kernel_ == RbfKernel::Multiquadric || kernel_ == RbfKernel::InverseMultiquadric)
        diagonal = phi(0.0);  // 1 for a finite epsilon, NaN otherwise
    if (kernel_ == RbfKernel::Gaussian) {
        const double eps2 = epsilon_ * epsilon_;
        for (std::size_t i = 0; i < n; ++i) {
            a[i * n + i] = diagonal;
            for (std::size_t j = i + 1; j < n; ++j) {
                const double d = x[i] - x[j];
                const double value = std::exp((-d) * (eps2 * d));  // the bits of exp(-(eps2 r) r)
                a[i * n + j] = value;
                a[j * n + i] = value;
            }
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            a[i * n + i] = diagonal;
            for (std::size_t j = i + 1; j < n; ++j) {
                const double value = phi(x[i] - x[j]);
                a[i * n + j] = value;
                a[j * n + i] = value;
            }
        }
    }
    Result<std::vector<double>> solved = solve_linear_system_contiguous(std::move(a), std::move(y));
    if (!solved) return solved.failure<std::monostate>();

    std::optional<double> spacing;
    if (detect_uniform_spacing(x)) spacing = x[1] - x[0];  // h itself, as the test computed it
    spacing_ = spacing;
    x_values_ = std::move(x);
    weights_ = std::move(solved).value();
    fitted_ = true;
    return {};
}

Result<double> RbfCore::eval(double v) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return direct_sum(v);
}

Status RbfCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    if (xs.size() != out.size()) return CoreError::length_mismatch("input", "output", xs.size(), out.size());
    if (!fitted_) return CoreError::not_fitted(hint);
    if (kernel_ == RbfKernel::Gaussian && spacing_) {
        gaussian_recurrence(xs, out, *spacing_);
        return {};
    }
    for (std::size_t i = 0; i < xs.size(); ++i) out[i] = direct_sum(xs[i]);
    return {};
}

void RbfCore::gaussian_recurrence(std::span<const double> xs, std::span<double> out, double h) const {
    const std::size_t n = x_values_.size();
    const double* const w = weights_.data();
    const double c0 = x_values_[0];
    const double eps2 = epsilon_ * epsilon_;
    const double e = (h * eps2) * h;
    const double rho = std::exp(-2.0 * e);
    const double g = 1.0 / h;
    const double two = (eps2 + eps2) * h;
    const double last = static_cast<double>(n - 1);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const double v = xs[i];
        const double k = std::round((v - c0) * g);  // halves away from zero
        std::size_t m = 0;
        if (k >= last)
            m = n - 1;
        else if (k > 0.0)
            m = static_cast<std::size_t>(k);
        const double t = v - x_values_[m];
        const double u0 = std::exp((-t) * (eps2 * t));
        double acc = w[m] * u0;
        if (m + 1 < n) {
            double r = std::exp((two * t) - e);
            double u = u0 * r;
            acc = acc + (w[m + 1] * u);
            for (std::size_t j = m + 2; j < n; ++j) {
                r = r * rho;
                u = u * r;
                acc = acc + (w[j] * u);
            }
        }
        if (m > 0) {
            double r = std::exp((t * (-two)) - e);
            double u = u0;
            for (std::size_t j = m; j-- > 0;) {
                u = u * r;
                acc = acc + (w[j] * u);
                r = r * rho;
            }
        }
        out[i] = acc;
    }
}

Result<std::vector<double>> RbfCore::weights() const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return weights_;
}

}  // namespace curvanta
