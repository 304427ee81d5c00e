/*
 * Implements the step interpolator's fitting, editing, evaluation and calculus. fit checks the
 * input, sorts it with y carried along, then builds the lookup table through set_knots before it
 * stores y_values_ and sets fitted_. Evaluation, derivatives and integrals pick the kind's piece
 * once per call through with_kind and pass it to the shared lookup or piecewise helpers. A single
 * knot has no interval, so those paths handle it directly.
 */
#include "step_core.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "format.hpp"

namespace curvanta {

namespace {
// Passed with the not-fitted refusals in this file.
constexpr const char* hint = "Call fit(x, y) first.";
}  // namespace

// Previous drops out of the switch to the shared return, so any value outside the three cases also
// reads "previous".
const char* StepCore::kind_name(Kind kind) noexcept {
    switch (kind) {
        case Kind::Next:
            return "next";
        case Kind::Nearest:
            return "nearest";
        case Kind::Previous:
            break;
    }
    return "previous";
}

Status StepCore::fit(std::vector<double> x, std::vector<double> y) {
    const std::size_t n = x.size();
    if (n != y.size()) return CoreError::length_mismatch("x", "y", n, y.size());
    if (n == 0) return CoreError::empty_input("x and y");
    // A failed sort returns before anything is stored, so an earlier fit stays as it was.
    if (Status s = sort_points(x, {&y}); !s) return s;
    set_knots(std::move(x));  // builds the table before it replaces anything
    y_values_ = std::move(y);
    fitted_ = true;
    return {};
}

Status StepCore::update_y(std::vector<double> y) {
    if (!fitted_) return CoreError::not_fitted(hint);
    // Only the values change; the knots and their table are kept, so the length must match them
    // exactly.
    if (y.size() != x_values_.size())
        return CoreError::invalid("y must have length " + std::to_string(x_values_.size()) +
                                  " (same as x), got " + std::to_string(y.size()));
    y_values_ = std::move(y);
    return {};
}

Status StepCore::add_point(double x_new, double y_new) {
    if (!fitted_) return CoreError::not_fitted(hint);
    if (std::isnan(x_new)) return CoreError::invalid("x_new must not be NaN");
    if (std::isinf(x_new)) return CoreError::invalid("x_new must be finite");
    const std::size_t n = x_values_.size();
    // For knots {1, 3, 5} and x_new = 4, base is 1; since 3 < 4 the point goes in at 2, giving {1,
    // 3, 4, 5}.
    const std::size_t base = lookup::last_not_above(x_values_.data(), n, x_new);
    // An equal x would make a zero-width interval, so it is refused like a repeated x at fit.
    if (x_values_[base] == x_new)
        return CoreError::invalid("x_new = " + format_shortest(x_new) + " already exists in the data");
    // When x_values_[base] is above x_new, x_new lies below every knot and is inserted at base
    // instead of after it.
    const auto at = static_cast<std::ptrdiff_t>(x_values_[base] < x_new ? base + 1 : base);
    // Copies first: nothing below may fail half-way through the fit.
    std::vector<double> x = x_values_, y = y_values_;
    x.insert(x.begin() + at, x_new);
    y.insert(y.begin() + at, y_new);
    set_knots(std::move(x));
    y_values_ = std::move(y);
    return {};
}

std::pair<double, double> StepCore::domain() const noexcept {
    // Before a fit the vectors may be empty, so front and back are not read.
    if (!fitted_) return {std::nan(""), std::nan("")};
    return {x_values_.front(), x_values_.back()};
}

// The pointers alias the vectors, so a Tables value is good only until fit, update_y or add_point
// replaces them; callers must already be fitted.
StepCore::Tables StepCore::tables() const noexcept {
    return {x_values_.data(), y_values_.data(),  x_values_.front(),
            x_values_.back(), y_values_.front(), y_values_.back()};
}

Result<double> StepCore::eval(double x) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    // x == x is false only for NaN, which is returned as is.
    if (x_values_.size() == 1) return x == x ? y_values_[0] : x;
    return with_kind<Piece>(
        [&](const auto& piece) { return lookup::value(piece, lookup::interval(x_values_, guide_, x), x); });
}

Status StepCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    if (Status ready = check_batch(fitted_, hint, xs.size(), out.size()); !ready) return ready;
    if (x_values_.size() == 1) {
        for (std::size_t k = 0; k < xs.size(); ++k) out[k] = xs[k] == xs[k] ? y_values_[0] : xs[k];
        return {};
    }
    with_kind<Piece>([&](const auto& piece) { lookup::eval_batch(x_values_, guide_, xs, out, piece); });
    return {};
}

Result<double> StepCore::derivative(double x, std::uint64_t order) const {
    if (order == 0) return eval(x);
    if (!fitted_) return CoreError::not_fitted(hint);
    // Every order from 1 takes the flat piece's derivative, including at a jump.
    return piecewise::constant_at(x, 0.0);
}

Status StepCore::derivative_many(std::span<const double> xs, std::uint64_t order,
                                 std::span<double> out) const {
    if (order == 0) return eval_many(xs, out);
    if (Status ready = check_batch(fitted_, hint, xs.size(), out.size()); !ready) return ready;
    for (std::size_t k = 0; k < xs.size(); ++k) out[k] = piecewise::constant_at(xs[k], 0.0);
    return {};
}

// From x_i to q on interval i, the held values outside the knots included:
// below x_0 the held y_0 counts from x_0 (negative for q < x_0), above
// x_{n-1} the held y_{n-1} adds to the last interval's whole.
template <StepCore::Kind kind>
double StepCore::Integrals<kind>::primitive(std::size_t i, double q) const noexcept {
    // With x_0 = 1, y_0 = 2 and q = 0, this gives 2 * (0 - 1) = -2.
    if (q < this->first) return this->y_first * (q - this->first);          // interval 0 only
    if (q > this->last) return whole(i) + this->y_last * (q - this->last);  // the last only
    const double x0 = this->x[i];
    if constexpr (kind == Kind::Previous) return this->y[i] * (q - x0);
    if constexpr (kind == Kind::Next) return this->y[i + 1] * (q - x0);
    // With knots 0 and 2 and y values 1 and 3, the middle is 1, so q = 1.5 gives 1 * 1 + 3 * 0.5 =
    // 2.5.
    if constexpr (kind == Kind::Nearest) {
        const double middle = this->middle(i);
        if (q <= middle) return this->y[i] * (q - x0);
        return this->y[i] * (middle - x0) + this->y[i + 1] * (q - middle);
    }
}

template <StepCore::Kind kind>
double StepCore::Integrals<kind>::whole(std::size_t i) const noexcept {
    const double x0 = this->x[i], x1 = this->x[i + 1];
    if constexpr (kind == Kind::Previous) return this->y[i] * (x1 - x0);
    if constexpr (kind == Kind::Next) return this->y[i + 1] * (x1 - x0);
    if constexpr (kind == Kind::Nearest) {
        const double middle = this->middle(i);
        return this->y[i] * (middle - x0) + this->y[i + 1] * (x1 - middle);
    }
}

Result<double> StepCore::integrate(double a, double b) const {
    return piecewise::integrate(fitted_, hint, a, b, [this](double lo, double hi) {
        // One knot is a constant y_0 everywhere, so the integral is a single rectangle.
        if (x_values_.size() == 1) return y_values_[0] * (hi - lo);
        return with_kind<Integrals>([&](const auto& pieces) {
            return piecewise::integrate_rising(x_values_, guide_, lo, hi, pieces);
        });
    });
}

}  // namespace curvanta
