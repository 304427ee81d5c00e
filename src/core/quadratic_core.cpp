#include "quadratic_core.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace curvanta {

namespace {
constexpr const char* hint = "Call fit(x, y) first.";

// Below this fraction of (x1 - x0)(x2 - x0)(x2 - x1) the expanded determinant
// is mostly rounding error, and Cramer's rule would amplify it.
constexpr double degenerate_ratio = 1e-12;

// Queries searched side by side, so that their cache misses overlap.
constexpr std::size_t search_group = 8;

// Knots compared at once by the sorted sweep, and the counts it runs side by
// side on long batches.
constexpr std::size_t sweep_window = 4;
constexpr std::size_t sweep_streams = 4;
constexpr std::size_t min_stream_length = 1024;

// One query of the sorted sweep: j, the number of knots not above the
// query, only grows. Counting a window of comparisons instead of branching on
// each keeps the usual short advances free of mispredictions; the knots
// increase, so the true ones come first.
[[gnu::always_inline]] inline std::size_t sweep_triplet(const double* x, std::size_t n, double v,
                                                        std::size_t& j) {
    if (j + sweep_window <= n) {
        const std::size_t c = static_cast<std::size_t>(v >= x[j]) + static_cast<std::size_t>(v >= x[j + 1]) +
                              static_cast<std::size_t>(v >= x[j + 2]) +
                              static_cast<std::size_t>(v >= x[j + 3]);
        j += c;
        if (c < sweep_window) return std::min(j < 2 ? 0 : j - 2, n - 3);
    }
    while (j < n && v >= x[j]) ++j;
    return std::min(j < 2 ? 0 : j - 2, n - 3);
}

// The sweep's count after query v, found without sweeping (the count only
// moves up to the knots not above the query in hand), so that a stretch of a
// sorted batch may start its own count there.
std::size_t sweep_start(const double* x, std::size_t n, double v) {
    std::size_t base = 0;
    for (std::size_t size = n; size > 1;) {
        const std::size_t half = size / 2;
        base = x[base + half] <= v ? base + half : base;
        size -= half;
    }
    return x[base] <= v ? base + 1 : 0;
}

// Writes a, b, c of the parabola through (x0, y0), (x1, y1), (x2, y2).
// The grouping is part of the results: do not "simplify".
void triplet_coefficients(double x0, double x1, double x2, double y0, double y1, double y2, double* out) {
    const double s0 = x0 * x0;
    const double s1 = x1 * x1;
    const double s2 = x2 * x2;
    const double m = s2 * x1 - s1 * x2;
    const double det = s0 * (x2 - x1) + (m - (s2 - s1) * x0);
    const double p = ((x1 - x0) * (x2 - x0)) * (x2 - x1);
    // `det == 0` also catches knots so close that p underflows to zero, where
    // the relative test can no longer fire and Cramer's rule would divide by 0.
    // A NaN det takes neither branch of the test.
    if (std::fabs(det) < degenerate_ratio * p || det == 0.0) {
        const double slope = (y1 - y0) / (x1 - x0);
        out[0] = y0 - x0 * slope;
        out[1] = slope;
        out[2] = 0.0;
        return;
    }
    out[0] = ((m * y0 - (x0 * s2 - s0 * x2) * y1) + (x0 * s1 - x1 * s0) * y2) / det;
    out[1] = ((s1 * y0 - s0 * y1) + ((y1 * s2 - y2 * s1) - (s2 * y0 - s0 * y2))) / det;
    out[2] = ((x2 - x1) * y0 + ((x1 * y2 - x2 * y1) - (y2 - y1) * x0)) / det;
}

// Triplet of the uniform rule: k = floor((q - x0) / h), then k - 1 clamped to
// 0 .. last. t < 1 covers k <= 0 and NaN; above, truncation is floor.
std::size_t uniform_triplet(double q, double first_knot, double inv, std::size_t last) {
    const double t = (q - first_knot) * inv;
    if (!(t >= 1.0)) return 0;
    if (!(t < 0x1p63)) return last;
    const auto k = static_cast<std::uint64_t>(static_cast<std::int64_t>(t));
    return std::min<std::uint64_t>(k - 1, last);
}
}  // namespace

Status QuadraticCore::fit(std::vector<double> x, std::vector<double> y) {
    const std::size_t n = x.size();
    if (n != y.size()) return CoreError::length_mismatch("x", "y", n, y.size());
    if (n < 3) return CoreError::invalid("Quadratic interpolation requires at least 3 data points");
    if (Status knots = check_increasing_knots(x); !knots) return knots;

    const std::size_t count = 3 * (n - 2);
    BulkArray<double> coeffs(count);
    for (std::size_t t = 0; t + 2 < n; ++t)
        triplet_coefficients(x[t], x[t + 1], x[t + 2], y[t], y[t + 1], y[t + 2], &coeffs[3 * t]);

    inv_spacing_ = detect_uniform_spacing(x);
    x_values_ = std::move(x);
    coefficients_ = std::move(coeffs);
    fitted_ = true;
    return {};
}

std::size_t QuadraticCore::triplet_of(double q) const noexcept {
    const double* x = x_values_.data();
    const std::size_t n = x_values_.size();
    if (inv_spacing_) return uniform_triplet(q, x[0], *inv_spacing_, n - 3);
    // Last knot not above q; a q below x_0 or NaN stays at 0.
    std::size_t base = 0;
    for (std::size_t size = n; size > 1;) {
        const std::size_t half = size / 2;
        base = x[base + half] <= q ? base + half : base;
        size -= half;
    }
    return std::min(base == 0 ? 0 : base - 1, n - 3);
}

Result<double> QuadraticCore::eval(double x) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return triplet_value(triplet_of(x), x);
}

// Also tests that the batch is sorted, as the spline's sweep does: false at
// the first pair out of order, and the caller overwrites `out`.
bool QuadraticCore::eval_sweep(std::span<const double> xs, std::span<double> out) const noexcept {
    const double* x = x_values_.data();
    const std::size_t n = x_values_.size();
    const std::size_t count = xs.size();
    if (count < sweep_streams * min_stream_length) {
        std::size_t j = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const double v = xs[k];
            if (k > 0 && !(v >= xs[k - 1])) return false;
            out[k] = triplet_value(sweep_triplet(x, n, v, j), v);
        }
        return true;
    }
    // Several counts over consecutive stretches let their chains overlap.
    const std::size_t len = count / sweep_streams;
    std::size_t counts[sweep_streams];
    for (std::size_t g = 0; g < sweep_streams; ++g) {
        if (g > 0 && !(xs[g * len] >= xs[g * len - 1])) return false;
        counts[g] = sweep_start(x, n, xs[g * len]);
    }
    for (std::size_t k = 0; k < len; ++k)
        for (std::size_t g = 0; g < sweep_streams; ++g) {
            const std::size_t at = g * len + k;
            const double v = xs[at];
            if (k > 0 && !(v >= xs[at - 1])) return false;
            out[at] = triplet_value(sweep_triplet(x, n, v, counts[g]), v);
        }
    std::size_t& j = counts[sweep_streams - 1];
    for (std::size_t k = sweep_streams * len; k < count; ++k) {
        const double v = xs[k];
        if (!(v >= xs[k - 1])) return false;
        out[k] = triplet_value(sweep_triplet(x, n, v, j), v);
    }
    return true;
}

// The halving search of triplet_of for groups of queries in lockstep: the
// steps depend on n alone.
void QuadraticCore::eval_search(std::span<const double> xs, std::span<double> out) const noexcept {
    const double* x = x_values_.data();
    const std::size_t n = x_values_.size();
    const std::size_t count = xs.size();
    std::size_t k = 0;
    for (; k + search_group <= count; k += search_group) {
        const double* q = xs.data() + k;
        std::size_t base[search_group];
        lockstep_search<search_group>(x, n, q, base);
        for (std::size_t g = 0; g < search_group; ++g)
            out[k + g] = triplet_value(std::min(base[g] == 0 ? 0 : base[g] - 1, n - 3), q[g]);
    }
    for (; k < count; ++k) out[k] = triplet_value(triplet_of(xs[k]), xs[k]);
}

Status QuadraticCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    if (xs.size() != out.size()) return CoreError::length_mismatch("input", "output", xs.size(), out.size());
    if (eval_sweep(xs, out)) return {};
    if (inv_spacing_) {
        const double first_knot = x_values_[0];
        const double inv = *inv_spacing_;
        const std::size_t last = x_values_.size() - 3;
        for (std::size_t k = 0; k < xs.size(); ++k)
            out[k] = triplet_value(uniform_triplet(xs[k], first_knot, inv, last), xs[k]);
    } else {
        eval_search(xs, out);
    }
    return {};
}

Status QuadraticCore::restore(std::vector<double> x, std::span<const double> coefficients) {
    const std::size_t n = x.size();
    if (n < 3) return CoreError::invalid("Quadratic interpolation requires at least 3 data points");
    if (Status knots = check_increasing_knots(x); !knots) return knots;
    if (coefficients.size() != 3 * (n - 2))
        return CoreError::invalid("Expected " + std::to_string(3 * (n - 2)) + " coefficients, got " +
                                  std::to_string(coefficients.size()));
    BulkArray<double> coeffs(coefficients.size());
    std::copy(coefficients.begin(), coefficients.end(), coeffs.data());
    inv_spacing_ = detect_uniform_spacing(x);
    x_values_ = std::move(x);
    coefficients_ = std::move(coeffs);
    fitted_ = true;
    return {};
}

}  // namespace curvanta
