#include "linear_core.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "format.hpp"

namespace curvanta {

namespace {
constexpr const char* hint = "Call fit(x, y) first.";

double slope(const std::vector<double>& x, const std::vector<double>& y, std::size_t i) {
    return (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
}

std::vector<double> all_slopes(const std::vector<double>& x, const std::vector<double>& y) {
    std::vector<double> s(x.empty() ? 0 : x.size() - 1);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = slope(x, y, i);
    return s;
}

bool is_sorted_batch(std::span<const double> xs) {
    for (std::size_t i = 1; i < xs.size(); ++i)
        if (!(xs[i] >= xs[i - 1])) return false;  // a NaN makes the batch unsorted
    return true;
}
}  // namespace

Status LinearCore::fit(std::vector<double> x, std::vector<double> y) {
    const std::size_t n = x.size();
    if (n != y.size()) return CoreError::length_mismatch("x", "y", n, y.size());
    if (n == 0) return CoreError::empty_input("x and y");

    // A NaN knot has no place in the order: refuse it before sorting.
    if (std::any_of(x.begin(), x.end(), [](double v) { return std::isnan(v); }))
        return CoreError::invalid("x values must not contain NaN");
    bool in_order = true;
    for (std::size_t k = 1; k < n && in_order; ++k)
        if (!(x[k - 1] < x[k])) in_order = false;
    if (!in_order) {
        std::vector<std::size_t> order(n);
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&x](std::size_t a, std::size_t b) { return x[a] < x[b]; });
        std::vector<double> xs(n), ys(n);
        for (std::size_t i = 0; i < n; ++i) {
            xs[i] = x[order[i]];
            ys[i] = y[order[i]];
        }
        x = std::move(xs);
        y = std::move(ys);
    }
    for (std::size_t k = 1; k < n; ++k)
        if (x[k - 1] == x[k]) return CoreError::not_distinct("x values");

    std::vector<double> s = all_slopes(x, y);
    inv_spacing_ = detect_uniform_spacing(x);
    x_values_ = std::move(x);
    y_values_ = std::move(y);
    slopes_ = std::move(s);
    fitted_ = true;
    return {};
}

double LinearCore::eval_uniform(double q, double inv) const {
    const std::size_t last_segment = x_values_.size() - 2;
    const std::uint64_t k = saturating_floor_index((q - x_values_[0]) * inv);
    return segment_value(q, std::min<std::uint64_t>(k, last_segment));
}

// Index of the last knot not above q (0 below the first knot), by halving
// the whole range; the knots are NaN-free and q is not NaN here.
std::size_t LinearCore::search(double q) const noexcept {
    std::size_t base = 0;
    std::size_t size = x_values_.size();
    while (size > 1) {
        const std::size_t half = size / 2;
        if (x_values_[base + half] <= q) base += half;
        size -= half;
    }
    return base;
}

// Steps shared by eval and the non-sweep batch paths.
double LinearCore::eval_fitted(double q) const noexcept {
    const std::size_t n = x_values_.size();
    if (n == 1) return y_values_[0];
    if (q <= x_values_[0]) return y_values_[0];
    if (q >= x_values_[n - 1]) return y_values_[n - 1];
    if (inv_spacing_) return eval_uniform(q, *inv_spacing_);
    if (std::isnan(q)) return q;  // no segment to search for; NaN in, NaN out
    const std::size_t base = search(q);
    return segment_value(q, base == n - 1 ? n - 2 : base);
}

Result<double> LinearCore::eval(double x) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return eval_fitted(x);
}

void LinearCore::eval_sweep(std::span<const double> xs, std::span<double> out) const {
    const std::size_t n = x_values_.size();
    if (n == 1) {
        std::fill(out.begin(), out.end(), y_values_[0]);
        return;
    }
    const double first = x_values_[0];
    const double last = x_values_[n - 1];
    std::size_t c = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const double q = xs[i];
        if (q <= first) {
            out[i] = y_values_[0];
        } else if (q >= last) {
            out[i] = y_values_[n - 1];
        } else {
            std::size_t j = c + 1;
            while (j <= n - 2 && q > x_values_[j]) ++j;
            c = j - 1;
            out[i] = segment_value(q, c);
        }
    }
}

Status LinearCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    if (xs.size() != out.size()) return CoreError::length_mismatch("input", "output", xs.size(), out.size());
    if (is_sorted_batch(xs)) {
        eval_sweep(xs, out);
        return {};
    }
    for (std::size_t i = 0; i < xs.size(); ++i) out[i] = eval_fitted(xs[i]);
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
    return {};
}

Status LinearCore::add_point(double x_new, double y_new) {
    if (!fitted_) return CoreError::not_fitted(hint);
    if (std::isnan(x_new)) return CoreError::invalid("x_new must not be NaN");
    const std::size_t base = search(x_new);
    if (x_values_[base] == x_new)
        return CoreError::invalid("x_new = " + format_shortest(x_new) + " already exists in the data");
    const std::size_t idx = x_values_[base] < x_new ? base + 1 : base;

    // Reserve first so that no insertion below can fail half-way.
    x_values_.reserve(x_values_.size() + 1);
    y_values_.reserve(y_values_.size() + 1);
    slopes_.reserve(slopes_.size() + 1);
    x_values_.insert(x_values_.begin() + static_cast<std::ptrdiff_t>(idx), x_new);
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
    inv_spacing_ = detect_uniform_spacing(x_values_);
    return {};
}

}  // namespace curvanta
