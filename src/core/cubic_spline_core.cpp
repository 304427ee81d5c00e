#include "cubic_spline_core.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "spline_solve.hpp"

namespace curvanta {

namespace {
constexpr const char* hint = "Call fit(x, y) first.";
using spline_solve::make_segment;

// What a fit and a restore ask of x.
Status check_knots(const std::vector<double>& x) {
    if (x.size() < 2) return CoreError::invalid("Cubic spline interpolation requires at least 2 data points");
    return check_increasing_knots(x);
}
}  // namespace

void spline_solve::solve_plain(const double* x, const double* y, std::size_t n, CubicSegment* seg) {
    const std::size_t m = n - 2;
    Scratch k(n - 2);
    Sweep w = first_row(x, y, k);
    for (std::size_t r = 1; r + 1 < m; ++r) eliminate_row(x, y, k, r, w);
    const double c_lo = last_rows(x, y, n, k, w, seg);
    substitute_rows(x, y, k, seg, 0, m - 2, c_lo);
    first_segment(x, y, k.slope(0), seg);
}

Status CubicSplineCore::fit(std::vector<double> x, std::vector<double> y) {
    const std::size_t n = x.size();
    if (n != y.size()) return CoreError::length_mismatch("x", "y", n, y.size());
    if (Status knots = check_knots(x); !knots) return knots;

    BulkArray<CubicSegment> seg(n - 1);
    if (n == 2) {
        seg[0] = make_segment(x[0], x[1], y[0], (y[1] - y[0]) / (x[1] - x[0]), 0.0, 0.0);
    } else if (n == 3) {
        // The one parabola through three points: both segments share its c.
        const double h0 = x[1] - x[0];
        const double h1 = x[2] - x[1];
        const double s0 = (y[1] - y[0]) / h0;
        const double s1 = (y[2] - y[1]) / h1;
        const double c = (s1 - s0) / (h0 + h1);
        seg[0] = make_segment(x[0], x[1], y[0], s0, c, c);
        seg[1] = make_segment(x[1], x[2], y[1], s1, c, c);
    } else {
        if (n < spline_solve::blocked_min_knots ||
            !spline_solve::solve_blocked(x.data(), y.data(), n, seg.data()))
            spline_solve::solve_plain(x.data(), y.data(), n, seg.data());
    }

    inv_spacing_ = detect_uniform_spacing(x);
    guide_ = lookup::Guide(x, inv_spacing_);
    x_values_ = std::move(x);
    segments_ = std::move(seg);
    fitted_ = true;
    return {};
}

Result<double> CubicSplineCore::eval(double x) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return piece()(lookup::interval(x_values_, guide_, x), x);
}

Status CubicSplineCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    if (Status ready = check_batch(fitted_, hint, xs.size(), out.size()); !ready) return ready;
    lookup::eval_batch(x_values_, guide_, xs, out, piece());
    return {};
}

Result<std::uint64_t> CubicSplineCore::num_segments() const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return segments_.size();
}

Status CubicSplineCore::restore(std::vector<double> x, std::span<const double> segments) {
    const std::size_t n = x.size();
    if (Status knots = check_knots(x); !knots) return knots;
    if (segments.size() != 5 * (n - 1))
        return CoreError::invalid("Expected " + std::to_string(n - 1) + " segments of 5 values, got " +
                                  std::to_string(segments.size()) + " values");
    BulkArray<CubicSegment> seg(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double* v = &segments[5 * i];
        // The fit stores the knot itself: the same bits, -0 apart from 0.
        if (std::bit_cast<std::uint64_t>(v[4]) != std::bit_cast<std::uint64_t>(x[i]))
            return CoreError::invalid("segment " + std::to_string(i) + " does not start at its knot");
        seg[i] = CubicSegment{v[0], v[1], v[2], v[3], v[4]};
    }
    inv_spacing_ = detect_uniform_spacing(x);
    guide_ = lookup::Guide(x, inv_spacing_);
    x_values_ = std::move(x);
    segments_ = std::move(seg);
    fitted_ = true;
    return {};
}

}  // namespace curvanta
