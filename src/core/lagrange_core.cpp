#include "lagrange_core.hpp"

#include <cmath>
#include <cstring>

#include "format.hpp"

namespace curvanta {

namespace {
constexpr const char* hint = "Call fit(x, y) first.";

// Closer than this (absolutely) to a stored node, a new node is a duplicate.
constexpr double duplicate_tolerance = 0x1p-52;

// Two lanes of plain IEEE doubles; each lane does what the scalar line does.
typedef double Pair __attribute__((vector_size(16)));
typedef long long Mask __attribute__((vector_size(16)));

std::vector<double> products(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> p(a.size());
    for (std::size_t j = 0; j < a.size(); ++j) p[j] = a[j] * b[j];
    return p;
}
}  // namespace

Status LagrangeCore::fit(std::vector<double> x, std::vector<double> y) {
    const std::size_t n = x.size();
    if (n != y.size()) return CoreError::length_mismatch("x", "y", n, y.size());
    if (n == 0) return CoreError::empty_input("x and y");

    std::vector<double> w(n, 1.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = i + 1; k < n; ++k) {
            const double d = x[i] - x[k];
            w[i] = w[i] * d;
            w[k] = w[k] * -d;
        }
    for (double& p : w) p = 1.0 / p;
    std::vector<double> wy = products(w, y);

    weights_ = std::move(w);
    weighted_y_ = std::move(wy);
    x_values_ = std::move(x);
    y_values_ = std::move(y);
    fitted_ = true;
    return {};
}

double LagrangeCore::eval_fitted(double x) const noexcept {
    const std::size_t n = x_values_.size();
    double num = 0.0;
    double den = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        const double d = x - x_values_[j];
        if (d == 0.0) return y_values_[j];  // a NaN difference is not a hit
        num = num + weighted_y_[j] / d;
        den = den + weights_[j] / d;
    }
    return num / den;
}

Result<double> LagrangeCore::eval(double x) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return eval_fitted(x);
}

Status LagrangeCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    if (xs.size() != out.size()) return CoreError::length_mismatch("input", "output", xs.size(), out.size());

    const std::size_t n = x_values_.size();
    const double* node = x_values_.data();
    const double* w = weights_.data();
    const double* wy = weighted_y_.data();
    const Pair zero = {0.0, 0.0};
    std::size_t i = 0;
    // Two queries per pass over the nodes. A pair that meets a node exactly is
    // redone one query at a time, so its results are those of eval: the sums
    // of the pass, polluted by the division by zero, are discarded.
    for (; i + 2 <= xs.size(); i += 2) {
        const Pair q = {xs[i], xs[i + 1]};
        Pair num = zero;
        Pair den = zero;
        Mask hit = {0, 0};
        for (std::size_t j = 0; j < n; ++j) {
            const Pair d = q - node[j];
            hit |= (d == zero);
            num = num + wy[j] / d;
            den = den + w[j] / d;
        }
        if ((hit[0] | hit[1]) != 0) {
            out[i] = eval_fitted(xs[i]);
            out[i + 1] = eval_fitted(xs[i + 1]);
        } else {
            const Pair r = num / den;
            out[i] = r[0];
            out[i + 1] = r[1];
        }
    }
    if (i < xs.size()) out[i] = eval_fitted(xs[i]);
    return {};
}

Status LagrangeCore::update_y(std::vector<double> y) {
    if (!fitted_) return CoreError::not_fitted(hint);
    if (y.size() != x_values_.size()) return CoreError::invalid("New y must have the same length as x");
    std::vector<double> wy = products(y, weights_);  // y_j * w_j: the operands' order is part of the result
    weighted_y_ = std::move(wy);
    y_values_ = std::move(y);
    return {};
}

Status LagrangeCore::add_point(double x_new, double y_new) {
    if (!fitted_) return CoreError::not_fitted(hint);
    for (double xi : x_values_)
        // Absolute, not relative: below 1.0 in magnitude this also turns away
        // distinct doubles next to a node.
        if (std::fabs(xi - x_new) < duplicate_tolerance)
            return CoreError::invalid("x_new " + format_shortest(x_new) + " already exists");

    // Everything that can allocate happens before the first change.
    const std::size_t n = x_values_.size();
    x_values_.reserve(n + 1);
    y_values_.reserve(n + 1);
    weights_.reserve(n + 1);
    std::vector<double> wy(n + 1);

    double p = 1.0;
    for (std::size_t i = 0; i < n; ++i) weights_[i] = weights_[i] / (x_values_[i] - x_new);
    for (std::size_t i = 0; i < n; ++i) p = p * (x_new - x_values_[i]);
    x_values_.push_back(x_new);
    y_values_.push_back(y_new);
    weights_.push_back(1.0 / p);
    for (std::size_t j = 0; j <= n; ++j) wy[j] = weights_[j] * y_values_[j];
    weighted_y_ = std::move(wy);
    return {};
}

}  // namespace curvanta
