#include "least_squares_core.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace curvanta {

namespace {
constexpr const char* hint = "Call fit(x, y) first.";

// degree + 1 as text; the largest degree's successor does not fit in 64 bits.
std::string successor_text(std::uint64_t degree) {
    if (degree == std::numeric_limits<std::uint64_t>::max()) return "18446744073709551616";
    return std::to_string(degree + 1);
}

// S_0..S_2d into `s` and T_0..T_d into `t`, accumulated point by point in the
// given order. The inner loop is split at k = d so that it carries no branch.
// Returns [min x, max x] (x finite, not empty), found on the way: the powers'
// chain of products bounds this loop, and a pass of its own cost a tenth of
// the fit.
std::pair<double, double> power_sums(const std::vector<double>& x, const std::vector<double>& y, std::size_t d,
                                     std::vector<double>& s, std::vector<double>& t) {
    double* const sp = s.data();
    double* const tp = t.data();
    double lo = x[0], hi = x[0];
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double xi = x[i];
        const double yi = y[i];
        lo = xi < lo ? xi : lo;
        hi = xi > hi ? xi : hi;
        double p = 1.0;
        for (std::size_t k = 0; k <= d; ++k) {
            sp[k] = sp[k] + p;
            tp[k] = tp[k] + (yi * p);
            p = p * xi;
        }
        for (std::size_t k = d + 1; k <= 2 * d; ++k) {
            sp[k] = sp[k] + p;
            p = p * xi;
        }
    }
    return {lo, hi};
}
// Cholesky factor of the SPD matrix a (m x m, row-major), in place in the lower
// triangle; false when a pivot is not positive (NaN included), which for a
// normal matrix means it is singular to working precision.
bool cholesky(std::vector<double>& a, std::size_t m) {
    for (std::size_t j = 0; j < m; ++j) {
        double d = a[j * m + j];
        for (std::size_t k = 0; k < j; ++k) d = d - a[j * m + k] * a[j * m + k];
        if (!(d > 0.0)) return false;
        const double l = std::sqrt(d);
        a[j * m + j] = l;
        for (std::size_t i = j + 1; i < m; ++i) {
            double v = a[i * m + j];
            for (std::size_t k = 0; k < j; ++k) v = v - a[i * m + k] * a[j * m + k];
            a[i * m + j] = v / l;
        }
    }
    return true;
}

// An estimate of the relative rounding error that forming and solving the
// normal equations leaves in the fitted values p(x_i), measured against
// ||y||. Rounding perturbs each power sum and moment by about
// gamma = sqrt(n) eps of its size; with H = V^T V the values then move by
// V H^-1 u, whose squared norm is u^T H^-1 u, where
//     u_i = gamma (sum_k |y_k| |x_k|^i + sum_j |S_i+j| |c_j|)
//        <= gamma (||y|| sqrt(S_2i) + sum_j |S_i+j| |c_j|).
// H^-1 is taken through the symmetrically scaled H' = D^-1 H D^-1, D_i =
// sqrt(S_2i) (van der Sluis: near-optimal scaling for an SPD matrix), and
// |H'^-1| stands in for the unknown signs. The estimate errs high by one or
// two orders; it is +inf where H' is not positive definite in doubles, NaN
// where y or the coefficients are not finite.
double estimate_value_error(const std::vector<double>& x, const std::vector<double>& y,
                            const std::vector<double>& s, const std::vector<double>& c) {
    const std::size_t m = c.size();
    const std::size_t n = x.size();
    // ||y||^2 in four interleaved sums, added at the end: a pass at the speed
    // of its loads, in a written order that every machine follows.
    double squares[4] = {0.0, 0.0, 0.0, 0.0};
    std::size_t at = 0;
    for (; at + 4 <= n; at += 4)
        for (std::size_t l = 0; l < 4; ++l) squares[l] = squares[l] + y[at + l] * y[at + l];
    for (; at < n; ++at) squares[0] = squares[0] + y[at] * y[at];
    const double y_norm2 = ((squares[0] + squares[1]) + squares[2]) + squares[3];
    const double y_norm = std::sqrt(y_norm2);
    std::vector<double> d(m);
    for (std::size_t i = 0; i < m; ++i) d[i] = std::sqrt(s[2 * i]);
    const double gamma = std::sqrt(static_cast<double>(n)) * std::numeric_limits<double>::epsilon();
    std::vector<double> w(m);  // D^-1 u
    for (std::size_t i = 0; i < m; ++i) {
        // sum_k |y_k| |x_k|^i <= ||y|| sqrt(S_2i) (Cauchy-Schwarz), which
        // spares a pass over the data for an estimate that errs high anyway.
        double u = y_norm * d[i];
        for (std::size_t j = 0; j < m; ++j) u = u + std::fabs(s[i + j]) * std::fabs(c[j]);
        w[i] = gamma * u / d[i];
    }
    std::vector<double> h(m * m);
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = 0; j < m; ++j) h[i * m + j] = s[i + j] / (d[i] * d[j]);
    if (!cholesky(h, m)) return std::numeric_limits<double>::infinity();
    // Column j of H'^-1 by two triangular solves; q accumulates w^T |H'^-1| w.
    double q = 0.0;
    std::vector<double> z(m);
    for (std::size_t j = 0; j < m; ++j) {
        for (std::size_t i = 0; i < m; ++i) {
            double v = i == j ? 1.0 : 0.0;
            for (std::size_t k = 0; k < i; ++k) v = v - h[i * m + k] * z[k];
            z[i] = v / h[i * m + i];
        }
        for (std::size_t i = m; i-- > 0;) {
            double v = z[i];
            for (std::size_t k = i + 1; k < m; ++k) v = v - h[k * m + i] * z[k];
            z[i] = v / h[i * m + i];
        }
        for (std::size_t i = 0; i < m; ++i) q = q + w[i] * std::fabs(z[i]) * w[j];
    }
    if (q == 0.0) return 0.0;  // y == 0 fits exactly
    return std::sqrt(q) / std::sqrt(y_norm2);
}
}  // namespace

Status LeastSquaresCore::fit(std::vector<double> x, std::vector<double> y) {
    const std::size_t n = x.size();
    if (n != y.size()) return CoreError::length_mismatch("x", "y", n, y.size());
    if (n == 0) return CoreError::empty_input("x and y");
    if (n <= degree_)
        return CoreError::invalid("Need at least " + successor_text(degree_) + " points for degree " +
                                  std::to_string(degree_) + " polynomial");
    // A NaN or infinite x would turn every power sum into NaN or inf and the
    // coefficients with them.
    if (Status s = check_finite_x(x); !s) return s;

    // n > degree, so the sizes below are bounded by the data already held.
    const std::size_t d = static_cast<std::size_t>(degree_);
    const std::size_t m = d + 1;
    std::vector<double> s(2 * d + 1, 0.0);
    std::vector<double> t(m, 0.0);
    const std::pair<double, double> range = power_sums(x, y, d, s, t);

    std::vector<std::vector<double>> a(m, std::vector<double>(m));
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = 0; j < m; ++j) a[i][j] = s[i + j];
    Result<std::vector<double>> solved = solve_linear_system(std::move(a), std::move(t));
    if (!solved) return solved.failure<std::monostate>();
    std::vector<double> c = std::move(solved).value();
    const double error_estimate = estimate_value_error(x, y, s, c);
    domain_ = range;

    x_values_ = std::move(x);
    y_values_ = std::move(y);
    coefficients_ = std::move(c);
    value_error_estimate_ = error_estimate;
    fitted_ = true;
    return {};
}

namespace {
// sum_j c_j x^j by Horner's rule from the highest coefficient. Starting from
// 0.0 rather than c_d keeps 0 * inf = NaN for degree 0 (numpy.polyval starts
// the same way).
double horner_of(std::span<const double> c, double x) noexcept {
    double acc = 0.0;
    for (std::size_t j = c.size(); j-- > 0;) acc = acc * x + c[j];
    return acc;
}

// horner_of for every xs[i] into out[i]: several points per pass over the
// coefficients, each keeping its own chain, so its bits are those of
// horner_of.
void horner_many(std::span<const double> coefficients, std::span<const double> xs,
                 std::span<double> out) noexcept {
    const double* const c = coefficients.data();
    const std::size_t m = coefficients.size();
    constexpr std::size_t lanes = 8;
    std::size_t i = 0;
    for (; i + lanes <= xs.size(); i += lanes) {
        double acc[lanes] = {};
        double v[lanes];
        for (std::size_t l = 0; l < lanes; ++l) v[l] = xs[i + l];
        for (std::size_t j = m; j-- > 0;)
            for (std::size_t l = 0; l < lanes; ++l) acc[l] = acc[l] * v[l] + c[j];
        for (std::size_t l = 0; l < lanes; ++l) out[i + l] = acc[l];
    }
    for (; i < xs.size(); ++i) out[i] = horner_of(coefficients, xs[i]);
}

// The coefficients of the order-th derivative (order <= degree), one
// differentiation at a time as numpy.polyder forms them: c'_j = c_{j+1} * (j + 1).
std::vector<double> derivative_coefficients(std::vector<double> c, std::uint64_t order) {
    for (std::uint64_t k = 0; k < order; ++k) {
        for (std::size_t j = 0; j + 1 < c.size(); ++j) c[j] = c[j + 1] * static_cast<double>(j + 1);
        c.pop_back();
    }
    return c;
}

// The antiderivative that vanishes at 0, as numpy.polyint forms it:
// P_0 = 0, P_{j+1} = c_j / (j + 1).
std::vector<double> antiderivative_coefficients(const std::vector<double>& c) {
    std::vector<double> p(c.size() + 1);
    p[0] = 0.0;
    for (std::size_t j = 0; j < c.size(); ++j) p[j + 1] = c[j] / static_cast<double>(j + 1);
    return p;
}
}  // namespace

double LeastSquaresCore::horner(double x) const noexcept {
    return horner_of(coefficients_, x);
}

Result<double> LeastSquaresCore::eval(double x) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return horner(x);
}

Status LeastSquaresCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    if (Status ready = check_batch(fitted_, hint, xs.size(), out.size()); !ready) return ready;
    horner_many(coefficients_, xs, out);
    return {};
}

Result<double> LeastSquaresCore::derivative(double x, std::uint64_t order) const {
    if (order == 0) return eval(x);
    if (!fitted_) return CoreError::not_fitted(hint);
    if (order > degree_) return x != x ? x : 0.0;
    return horner_of(derivative_coefficients(coefficients_, order), x);
}

Status LeastSquaresCore::derivative_many(std::span<const double> xs, std::uint64_t order,
                                         std::span<double> out) const {
    if (order == 0) return eval_many(xs, out);
    if (Status ready = check_batch(fitted_, hint, xs.size(), out.size()); !ready) return ready;
    if (order > degree_) {
        for (std::size_t i = 0; i < xs.size(); ++i) out[i] = xs[i] != xs[i] ? xs[i] : 0.0;
        return {};
    }
    horner_many(derivative_coefficients(coefficients_, order), xs, out);
    return {};
}

Result<double> LeastSquaresCore::integrate(double a, double b) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    // P(b) - P(a); equal bounds give 0 even where P overflows.
    return oriented_integral(a, b, [this](double lo, double hi) {
        const std::vector<double> p = antiderivative_coefficients(coefficients_);
        return horner_of(p, hi) - horner_of(p, lo);
    });
}

Result<double> LeastSquaresCore::r_squared() const {
    if (!fitted_) return CoreError::not_fitted(hint);
    const std::size_t n = y_values_.size();
    double sum = 0.0;
    for (double v : y_values_) sum = sum + v;
    const double mean = sum / static_cast<double>(n);
    double ss_res = 0.0;
    double ss_tot = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double e = y_values_[i] - horner(x_values_[i]);
        const double t = y_values_[i] - mean;
        ss_res = ss_res + e * e;
        ss_tot = ss_tot + t * t;
    }
    if (ss_tot == 0.0) return 1.0;
    return 1.0 - ss_res / ss_tot;
}

Result<std::vector<double>> LeastSquaresCore::coefficients() const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return coefficients_;
}

}  // namespace curvanta
