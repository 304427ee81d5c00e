#include "lagrange_core.hpp"

#include <cmath>
#include <cstring>

#include "format.hpp"

namespace curvanta {

namespace {
constexpr const char* hint = "Call fit(x, y) first.";

// Closer than this (absolutely) to a stored node, a new node is a duplicate.
constexpr double duplicate_tolerance = 0x1p-52;

// The fitted arrays as the evaluation loops read them.
struct Nodes {
    const double* x;
    const double* y;
    const double* w;
    const double* wy;
    std::size_t n;
};

Nodes nodes_of(const LagrangeCore& core) noexcept {
    return {core.x_values().data(), core.y_values().data(), core.weights().data(), core.weighted_y().data(),
            core.x_values().size()};
}

double barycentric_at(const Nodes& nodes, double q) noexcept {
    double num = 0.0;
    double den = 0.0;
    for (std::size_t j = 0; j < nodes.n; ++j) {
        const double d = q - nodes.x[j];
        if (d == 0.0) return nodes.y[j];  // a NaN difference is not a hit
        num = num + nodes.wy[j] / d;
        den = den + nodes.w[j] / d;
    }
    return num / den;
}

// Batches take two queries per pass over the nodes; every lane does the
// scalar loop's operations in the scalar order. A query that meets a node
// exactly must answer that node's y, which the pass does not test for: it
// divides by the zero difference instead. Once a sum has taken such a term it
// stays infinite or NaN, whatever follows (inf + finite = inf, inf - inf and
// 0/0 give NaN), so the quotient of the two sums is NaN. A NaN quotient is
// therefore redone by the scalar loop, which also answers every NaN query;
// any other quotient saw no zero difference and is the scalar loop's own.

// Baseline: the numerators of both queries in one register, the denominators
// in another, two divisions a node.
typedef double Pair __attribute__((vector_size(16)));

void pairs_baseline(const Nodes& nodes, const double* xs, double* out, std::size_t pairs) noexcept {
    for (std::size_t p = 0; p < pairs; ++p) {
        const double a = xs[2 * p], b = xs[2 * p + 1];
        const Pair q = {a, b};
        Pair num = {0.0, 0.0};
        Pair den = {0.0, 0.0};
        for (std::size_t j = 0; j < nodes.n; ++j) {
            const Pair d = q - nodes.x[j];
            num = num + nodes.wy[j] / d;
            den = den + nodes.w[j] / d;
        }
        const Pair r = num / den;
        out[2 * p] = r[0] == r[0] ? r[0] : barycentric_at(nodes, a);
        out[2 * p + 1] = r[1] == r[1] ? r[1] : barycentric_at(nodes, b);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// With AVX all four sums of a pair share one register, lanes (num_a, den_a,
// num_b, den_b), and each node costs one division instruction instead of two:
// division throughput is what bounds this loop.
typedef double Quad __attribute__((vector_size(32)));

__attribute__((target("avx"))) void pairs_avx(const Nodes& nodes, const double* xs, double* out,
                                               std::size_t pairs) noexcept {
    for (std::size_t p = 0; p < pairs; ++p) {
        const double a = xs[2 * p], b = xs[2 * p + 1];
        const Quad q = {a, a, b, b};
        Quad sums = {0.0, 0.0, 0.0, 0.0};
        for (std::size_t j = 0; j < nodes.n; ++j) {
            const Quad d = q - nodes.x[j];
            const Quad t = {nodes.wy[j], nodes.w[j], nodes.wy[j], nodes.w[j]};
            sums = sums + t / d;
        }
        const double ra = sums[0] / sums[1];
        const double rb = sums[2] / sums[3];
        out[2 * p] = ra == ra ? ra : barycentric_at(nodes, a);
        out[2 * p + 1] = rb == rb ? rb : barycentric_at(nodes, b);
    }
}

bool have_avx() noexcept {
    static const bool yes = __builtin_cpu_supports("avx");
    return yes;
}
#endif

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

Result<double> LagrangeCore::eval(double x) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return barycentric_at(nodes_of(*this), x);
}

Status LagrangeCore::eval_many(std::span<const double> xs, std::span<double> out) const {
#if defined(__x86_64__) || defined(__i386__)
    return eval_batch(xs, out, have_avx());
#else
    return eval_batch(xs, out, false);
#endif
}

Status LagrangeCore::eval_many_portable(std::span<const double> xs, std::span<double> out) const {
    return eval_batch(xs, out, false);
}

Status LagrangeCore::eval_batch(std::span<const double> xs, std::span<double> out, bool use_avx) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    if (xs.size() != out.size()) return CoreError::length_mismatch("input", "output", xs.size(), out.size());
    const Nodes all = nodes_of(*this);
    const std::size_t pairs = xs.size() / 2;
#if defined(__x86_64__) || defined(__i386__)
    if (use_avx)
        pairs_avx(all, xs.data(), out.data(), pairs);
    else
        pairs_baseline(all, xs.data(), out.data(), pairs);
#else
    (void)use_avx;
    pairs_baseline(all, xs.data(), out.data(), pairs);
#endif
    if (xs.size() % 2 != 0) out[xs.size() - 1] = barycentric_at(all, xs[xs.size() - 1]);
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
