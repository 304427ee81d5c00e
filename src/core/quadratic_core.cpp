#include "quadratic_core.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace curvanta {

namespace {
constexpr const char* hint = "Call fit(x, y) first.";

// Writes a, b, c of the parabola through (x0, y0), (x1, y1), (x2, y2) in the
// frame of the middle knot, p(t) = a + b t + c t^2 with t = x - x1:
//     d0 = (y1 - y0) / (x1 - x0),  d1 = (y2 - y1) / (x2 - x1),
//     c = (d1 - d0) / (x2 - x0),   b = d0 + c (x1 - x0),   a = y1
// (Newton's divided differences; b is the slope at x1). Only differences of
// neighbouring knots enter, so the parabola meets its three points to
// rounding at any offset of x, where an absolute power basis loses every
// digit to cancellation (knots at 1.7e9 one minute apart). The grouping is
// part of the results: do not "simplify".
//
// When the knots are so close, relative to the steps in y, that c overflows,
// the triplet takes the line through its first two points instead (a = y1,
// b = d0, c = 0). Non-finite y take no fallback: they give what they give.
void triplet_coefficients(double x0, double x1, double x2, double y0, double y1, double y2, double* out) {
    const double h0 = x1 - x0;
    const double d0 = (y1 - y0) / h0;
    const double d1 = (y2 - y1) / (x2 - x1);
    const double c = (d1 - d0) / (x2 - x0);
    out[0] = y1;
    if (!std::isfinite(c) && std::isfinite(d0) && std::isfinite(d1)) {
        out[1] = d0;
        out[2] = 0.0;
        return;
    }
    out[1] = d0 + c * h0;
    out[2] = c;
}
// What a fit and a restore ask of x.
Status check_knots(const std::vector<double>& x) {
    if (x.size() < 3) return CoreError::invalid("Quadratic interpolation requires at least 3 data points");
    return check_increasing_knots(x);
}
}  // namespace

Status QuadraticCore::fit(std::vector<double> x, std::vector<double> y) {
    const std::size_t n = x.size();
    if (n != y.size()) return CoreError::length_mismatch("x", "y", n, y.size());
    if (Status knots = check_knots(x); !knots) return knots;

    BulkArray<double> records = end_records(n);
    for (std::size_t t = 0; t + 2 < n; ++t) {
        double* r = &records[record * (t + 1)];
        r[0] = x[t + 1];
        triplet_coefficients(x[t], x[t + 1], x[t + 2], y[t], y[t + 1], y[t + 2], r + 1);
    }
    keep(std::move(x), std::move(records));
    return {};
}

BulkArray<double> QuadraticCore::end_records(std::size_t n) {
    BulkArray<double> records(record * n);
    for (const std::size_t j : {std::size_t{0}, n - 1})
        std::fill_n(&records[record * j], record, std::numeric_limits<double>::quiet_NaN());
    return records;
}

void QuadraticCore::keep(std::vector<double> x, BulkArray<double> records) {
    set_knots(std::move(x));
    records_ = std::move(records);
    fitted_ = true;
}

Result<double> QuadraticCore::eval(double x) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return lookup::value(piece(), lookup::interval(x_values_, guide_, x), x);
}

Status QuadraticCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    if (Status ready = check_batch(fitted_, hint, xs.size(), out.size()); !ready) return ready;
    lookup::eval_batch(x_values_, guide_, xs, out, piece());
    return {};
}

Status QuadraticCore::restore(std::vector<double> x, std::span<const double> coefficients) {
    const std::size_t n = x.size();
    if (Status knots = check_knots(x); !knots) return knots;
    if (coefficients.size() != 3 * (n - 2))
        return CoreError::invalid("Expected " + std::to_string(3 * (n - 2)) + " coefficients, got " +
                                  std::to_string(coefficients.size()));
    BulkArray<double> records = end_records(n);
    for (std::size_t t = 0; t + 2 < n; ++t) {
        double* r = &records[record * (t + 1)];
        r[0] = x[t + 1];
        std::copy_n(&coefficients[3 * t], 3, r + 1);
    }
    keep(std::move(x), std::move(records));
    return {};
}

Result<double> QuadraticCore::derivative(double x, std::uint64_t order) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return piecewise::derivative_at(x_values_, guide_, x, order, piece(), Slope{piece()}, Curvature{piece()});
}

Status QuadraticCore::derivative_many(std::span<const double> xs, std::uint64_t order,
                                      std::span<double> out) const {
    if (Status ready = check_batch(fitted_, hint, xs.size(), out.size()); !ready) return ready;
    piecewise::derivative_batch(x_values_, guide_, xs, order, out, piece(), Slope{piece()},
                                Curvature{piece()});
    return {};
}

namespace {
// The antiderivative of a + b u + c u^2 that vanishes at u = 0.
double parabola_primitive(const double* abc, double u) {
    return (((abc[2] / 3.0) * u + abc[1] * 0.5) * u + abc[0]) * u;
}
}  // namespace

// Interval i >= 1 has the middle knot of its triplet at its left end x_i,
// where u = 0; interval 0 has it at its right end x_1, so its integral from
// x_0 is G(u) - G(x_0 - x_1).
double QuadraticCore::Integrals::primitive(std::size_t i, double q) const noexcept {
    const double* c = r + record * (i == 0 ? 1 : i);
    const double from_middle = parabola_primitive(c + 1, q - x[i == 0 ? 1 : i]);
    return i == 0 ? from_middle + whole(0) : from_middle;
}

// For 1 <= i < n-2 both knots come from the records, which a long sum then
// streams through alone (x_values() beside them would be a second stream,
// about twice as slow beyond the caches).
double QuadraticCore::Integrals::whole(std::size_t i) const noexcept {
    if (i == 0) return -parabola_primitive(r + record + 1, x[0] - x[1]);
    return parabola_primitive(r + record * i + 1, r[record * (i + 1)] - r[record * i]);
}

Result<double> QuadraticCore::integrate(double a, double b) const {
    return piecewise::integrate(fitted_, hint, a, b, [this](double lo, double hi) {
        return piecewise::integrate_rising(x_values_, guide_, lo, hi, Integrals{piece(), x_values_.data()});
    });
}

}  // namespace curvanta
