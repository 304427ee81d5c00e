#include "hermite_core.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "gauss_legendre.hpp"
#include "newton_core.hpp"
#include "simd.hpp"

namespace curvanta {

namespace {
constexpr const char* hint = "Call fit(x, y, dy) first.";

using simd::load;
using simd::v2d;

// Column i of the divided-difference table from column i - 1, rows i .. N-1:
//     next[r] = (prev[r] - prev[r-1]) / (z[r] - z[r-i]).
// Rows are independent of each other, so two go side by side, each lane doing
// what the scalar line does.
void next_column(const double* prev, double* next, const double* z, std::size_t i,
                 std::size_t rows) noexcept {
    std::size_t r = i;
    for (; r + 2 <= rows; r += 2) {
        const v2d v =
            (load<v2d>(prev + r) - load<v2d>(prev + r - 1)) / (load<v2d>(z + r) - load<v2d>(z + r - i));
        simd::store(next + r, v);
    }
    for (; r < rows; ++r) next[r] = (prev[r] - prev[r - 1]) / (z[r] - z[r - i]);
}
}  // namespace

Status HermiteCore::fit(std::vector<double> x, std::vector<double> y, std::vector<double> dy) {
    const std::size_t n = x.size();
    // Name the sequence that differs, y first when both do.
    if (y.size() != n) return CoreError::length_mismatch("x", "y", n, y.size());
    if (dy.size() != n) return CoreError::length_mismatch("x", "dy", n, dy.size());
    if (n == 0) return CoreError::empty_input("x, y, and dy");
    if (Status s = check_distinct_x(x); !s) return s;

    const std::size_t rows = 2 * n;
    std::vector<double> z(rows);
    for (std::size_t j = 0; j < n; ++j) z[2 * j] = z[2 * j + 1] = x[j];

    // Column 1 straight from the data: the derivative on each doubled pair,
    // the difference quotient between neighbouring points. Row 0 is never read.
    std::vector<double> prev(rows, 0.0);
    std::vector<double> next(rows, 0.0);
    prev[1] = dy[0];
    for (std::size_t j = 0; j + 1 < n; ++j) {
        prev[2 * j + 3] = dy[j + 1];
        prev[2 * j + 2] = (y[j + 1] - y[j]) / (z[2 * j + 2] - z[2 * j + 1]);
    }

    std::vector<double> c(rows);
    c[0] = y[0];
    c[1] = dy[0];
    for (std::size_t i = 2; i < rows; ++i) {
        next_column(prev.data(), next.data(), z.data(), i, rows);
        c[i] = next[i];
        std::swap(prev, next);
    }

    x_values_ = std::move(x);
    y_values_ = std::move(y);
    dy_values_ = std::move(dy);
    doubled_nodes_ = std::move(z);
    coefficients_ = std::move(c);
    fitted_ = true;
    return {};
}

Result<double> HermiteCore::eval(double x) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return newton_form_at(doubled_nodes_, coefficients_, x);
}

Status HermiteCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    if (Status ready = check_batch(fitted_, hint, xs.size(), out.size()); !ready) return ready;
    newton_form_many(doubled_nodes_, coefficients_, xs, out);
    return {};
}

Result<double> HermiteCore::derivative(double x, std::uint64_t order) const {
    if (order == 0) return eval(x);
    if (!fitted_) return CoreError::not_fitted(hint);
    return newton_form_derivative_at(doubled_nodes_, coefficients_, x, order);
}

Status HermiteCore::derivative_many(std::span<const double> xs, std::uint64_t order,
                                    std::span<double> out) const {
    if (order == 0) return eval_many(xs, out);
    if (Status ready = check_batch(fitted_, hint, xs.size(), out.size()); !ready) return ready;
    newton_form_derivative_many(doubled_nodes_, coefficients_, xs, order, out);
    return {};
}

Result<double> HermiteCore::integrate(double a, double b) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return oriented_integral(a, b, [this](double lo, double hi) {
        return newton_form_integral(doubled_nodes_, coefficients_, lo, hi);
    });
}

Result<std::vector<double>> HermiteCore::get_coefficients() const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return coefficients_;
}

}  // namespace curvanta
