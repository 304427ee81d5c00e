#include "gauss_legendre.hpp"

#include <cmath>

namespace curvanta {

namespace {
constexpr double pi = 3.141592653589793;

// P_m(t) and P_m'(t) by the recurrence k P_k = (2k - 1) t P_{k-1} - (k - 1) P_{k-2}.
void legendre(std::size_t m, double t, double& p, double& dp) noexcept {
    double p0 = 1.0;
    double p1 = t;
    for (std::size_t k = 2; k <= m; ++k) {
        const double kd = static_cast<double>(k);
        const double p2 = ((2.0 * kd - 1.0) * t * p1 - (kd - 1.0) * p0) / kd;
        p0 = p1;
        p1 = p2;
    }
    p = m == 0 ? 1.0 : p1;
    dp = static_cast<double>(m) * (t * p1 - p0) / (t * t - 1.0);
}
}  // namespace

Quadrature gauss_legendre(std::size_t points, double lo, double hi) {
    const std::size_t m = points;
    std::vector<double> t(m), w(m);
    const double md = static_cast<double>(m);
    // Roots in pairs +-t_i, found for the positive one; the middle root of an
    // odd rule is 0 exactly.
    for (std::size_t i = 0; i < (m + 1) / 2; ++i) {
        double x = std::cos(pi * (static_cast<double>(i) + 0.75) / (md + 0.5));
        double p = 0.0, dp = 1.0;
        if (m % 2 == 1 && i == m / 2) {
            x = 0.0;
            legendre(m, x, p, dp);
        } else {
            for (int iteration = 0; iteration < 100; ++iteration) {
                legendre(m, x, p, dp);
                const double step = p / dp;
                x = x - step;
                if (std::fabs(step) <= 1e-16) break;
            }
            legendre(m, x, p, dp);
        }
        const double weight = 2.0 / ((1.0 - x * x) * dp * dp);
        t[i] = -x;
        t[m - 1 - i] = x;
        w[i] = weight;
        w[m - 1 - i] = weight;
    }
    const double mid = lo * 0.5 + hi * 0.5;  // no overflow for bounds near the largest double
    const double half = hi * 0.5 - lo * 0.5;
    Quadrature q{std::vector<double>(m), std::vector<double>(m)};
    for (std::size_t i = 0; i < m; ++i) {
        q.x[i] = mid + half * t[i];
        q.w[i] = half * w[i];
    }
    return q;
}

double weighted_sum(const std::vector<double>& w, const std::vector<double>& f) noexcept {
    double s = 0.0;
    for (std::size_t i = 0; i < w.size(); ++i) s = s + w[i] * f[i];
    return s;
}

}  // namespace curvanta
