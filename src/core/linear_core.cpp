#include "linear_core.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "format.hpp"

namespace curvanta {

namespace {
constexpr const char* hint = "Call fit(x, y) first.";

double slope(const std::vector<double>& x, const std::vector<double>& y, std::size_t i) {
    return segment_slope(x.data(), y.data(), i);
}

// Whether a query on a knot must be compared with it: the line gives the
// knot's y by itself unless the slope is NaN or infinite (0 * slope is NaN)
// or the y is -0.0 (0 * slope + -0.0 may be +0.0).
bool needs_check(const std::vector<double>& y, const std::vector<double>& s) {
    return std::any_of(s.begin(), s.end(), [](double v) { return !std::isfinite(v); }) ||
           std::any_of(y.begin(), y.end(), [](double v) { return v == 0.0 && std::signbit(v); });
}

std::vector<double> all_slopes(const std::vector<double>& x, const std::vector<double>& y) {
    std::vector<double> s(x.empty() ? 0 : x.size() - 1);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = slope(x, y, i);
    return s;
}

}  // namespace

Status LinearCore::fit(std::vector<double> x, std::vector<double> y) {
    const std::size_t n = x.size();
    if (n != y.size()) return CoreError::length_mismatch("x", "y", n, y.size());
    if (n == 0) return CoreError::empty_input("x and y");

    // A NaN knot has no place in the order: refused before sorting. An
    // infinite one gives its segment an infinite run: slope 0 or NaN.
    if (Status points = sort_points(x, {&y}); !points) return points;

    std::vector<double> s = all_slopes(x, y);
    set_knots(std::move(x));
    y_values_ = std::move(y);
    slopes_ = std::move(s);
    checked_ = needs_check(y_values_, slopes_);
    fitted_ = true;
    return {};
}

CoreError LinearCore::not_fitted() {
    return CoreError::not_fitted(hint);
}

Status LinearCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    if (Status ready = check_batch(fitted_, hint, xs.size(), out.size()); !ready) return ready;
    if (x_values_.size() == 1) {
        for (std::size_t k = 0; k < xs.size(); ++k) out[k] = single(xs[k]);
        return {};
    }
    with_value([&]<bool held, bool checked>(const Value<held, checked>& value) {
        lookup::eval_batch(x_values_, guide_, xs, out, value, SweepValue<held, checked>{value});
    });
    return {};
}

Status LinearCore::update_y(std::vector<double> y) {
    if (!fitted_) return CoreError::not_fitted(hint);
    if (y.size() != x_values_.size())
        return CoreError::invalid("y must have length " + std::to_string(x_values_.size()) +
                                  " (same as x), got " + std::to_string(y.size()));
    std::vector<double> s = all_slopes(x_values_, y);
    y_values_ = std::move(y);
    slopes_ = std::move(s);
    checked_ = needs_check(y_values_, slopes_);
    return {};
}

Status LinearCore::add_point(double x_new, double y_new) {
    if (!fitted_) return CoreError::not_fitted(hint);
    if (std::isnan(x_new)) return CoreError::invalid("x_new must not be NaN");
    if (std::isinf(x_new)) return CoreError::invalid("x_new must be finite");
    const std::size_t base = lookup::last_not_above(x_values_.data(), x_values_.size(), x_new);
    if (x_values_[base] == x_new)
        return CoreError::invalid("x_new = " + format_shortest(x_new) + " already exists in the data");
    const std::size_t idx = x_values_[base] < x_new ? base + 1 : base;

    // Everything that allocates comes first, the new knots' guide included
    // (set_knots builds it before it replaces anything), so that a failed
    // allocation leaves the fit as it was; the insertions below cannot fail.
    std::vector<double> x;
    x.reserve(x_values_.size() + 1);
    x.insert(x.end(), x_values_.begin(), x_values_.begin() + static_cast<std::ptrdiff_t>(idx));
    x.push_back(x_new);
    x.insert(x.end(), x_values_.begin() + static_cast<std::ptrdiff_t>(idx), x_values_.end());
    y_values_.reserve(y_values_.size() + 1);
    slopes_.reserve(slopes_.size() + 1);
    set_knots(std::move(x));
    y_values_.insert(y_values_.begin() + static_cast<std::ptrdiff_t>(idx), y_new);
    const std::size_t n = x_values_.size();
    if (idx == 0) {
        slopes_.insert(slopes_.begin(), slope(x_values_, y_values_, 0));
    } else if (idx == n - 1) {
        slopes_.push_back(slope(x_values_, y_values_, n - 2));
    } else {
        slopes_[idx - 1] = slope(x_values_, y_values_, idx - 1);
        slopes_.insert(slopes_.begin() + static_cast<std::ptrdiff_t>(idx), slope(x_values_, y_values_, idx));
    }
    checked_ = needs_check(y_values_, slopes_);
    return {};
}

Result<double> LinearCore::derivative(double x, std::uint64_t order) const {
    if (!fitted_) return not_fitted();
    if (x_values_.size() == 1) return order == 0 ? single(x) : single_slope(x);
    return with_value([&](const auto& value) {
        return piecewise::derivative_at(x_values_, guide_, x, order, value, Slope{piece()});
    });
}

Status LinearCore::derivative_many(std::span<const double> xs, std::uint64_t order,
                                   std::span<double> out) const {
    if (Status ready = check_batch(fitted_, hint, xs.size(), out.size()); !ready) return ready;
    if (x_values_.size() > 1) {
        with_value([&](const auto& value) {
            piecewise::derivative_batch(x_values_, guide_, xs, order, out, value, Slope{piece()});
        });
        return {};
    }
    // One knot: its value everywhere, NaN included (as eval), and no slope.
    for (std::size_t k = 0; k < xs.size(); ++k) out[k] = order == 0 ? single(xs[k]) : single_slope(xs[k]);
    return {};
}

// On segment i, u = q - x_i: the line integrates to u (y_i + (u s_i) / 2).
// Below x_0 the held y_0 counts from x_0 (negative for q < x_0); above
// x_{n-1} the held y_{n-1} adds to the last segment's whole integral.
double LinearCore::Integrals::primitive(std::size_t i, double q) const noexcept {
    if (q < first) return y_first * (q - first);          // only on interval 0
    if (q > last) return whole(i) + y_last * (q - last);  // only on the last
    const double u = q - x[i];
    return u * (y[i] + (u * s[i]) * 0.5);
}

// The trapezoid: exact for the line through both knots.
double LinearCore::Integrals::whole(std::size_t i) const noexcept {
    return (x[i + 1] - x[i]) * ((y[i] + y[i + 1]) * 0.5);
}

Result<double> LinearCore::integrate(double a, double b) const {
    return piecewise::integrate(fitted_, hint, a, b, [this](double lo, double hi) {
        if (x_values_.size() == 1) {
            const Piece p = piece();
            if (p.y_first == y_values_[0] && p.y_last == y_values_[0]) return y_values_[0] * (hi - lo);
            // NaN or constants outside: the stretches below, at and above the knot.
            return p.y_first * (std::min(hi, p.first) - std::min(lo, p.first)) +
                   p.y_last * (std::max(hi, p.last) - std::max(lo, p.last));
        }
        return piecewise::integrate_rising(x_values_, guide_, lo, hi, Integrals{piece()});
    });
}

}  // namespace curvanta
