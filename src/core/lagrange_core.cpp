#include "lagrange_core.hpp"

#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

// With AVX-512 one division instruction serves two nodes: the terms of nodes j
// and j + 1 for both queries, added to the four sums node j first, so each sum
// still takes its terms in storage order. Intrinsics here: the compiler builds
// mixed-width vector-extension shuffles through the stack.
__attribute__((target("avx512f"))) void pairs_avx512(const Nodes& nodes, const double* xs, double* out,
                                                     std::size_t pairs) noexcept {
    const __m512i node_lanes = _mm512_setr_epi64(0, 0, 0, 0, 1, 1, 1, 1);  // x_j x4, x_j+1 x4
    const __m512i term_lanes = _mm512_setr_epi64(0, 8, 0, 8, 1, 9, 1, 9);  // (wy_j, w_j) x2, then j+1
    for (std::size_t p = 0; p < pairs; ++p) {
        const double a = xs[2 * p], b = xs[2 * p + 1];
        const __m512d q = _mm512_setr_pd(a, a, b, b, a, a, b, b);
        __m256d sums = _mm256_setzero_pd();
        std::size_t j = 0;
        for (; j + 2 <= nodes.n; j += 2) {
            const __m512d x2 = _mm512_zextpd128_pd512(_mm_loadu_pd(nodes.x + j));
            const __m512d wy2 = _mm512_zextpd128_pd512(_mm_loadu_pd(nodes.wy + j));
            const __m512d w2 = _mm512_zextpd128_pd512(_mm_loadu_pd(nodes.w + j));
            const __m512d d = _mm512_sub_pd(q, _mm512_maskz_permutexvar_pd(0xFF, node_lanes, x2));
            const __m512d t = _mm512_div_pd(_mm512_permutex2var_pd(wy2, term_lanes, w2), d);
            sums = _mm256_add_pd(sums, _mm512_maskz_extractf64x4_pd(0xF, t, 0));
            sums = _mm256_add_pd(sums, _mm512_maskz_extractf64x4_pd(0xF, t, 1));
        }
        if (j < nodes.n) {
            const __m256d d = _mm256_sub_pd(_mm256_setr_pd(a, a, b, b), _mm256_set1_pd(nodes.x[j]));
            const __m256d t = _mm256_setr_pd(nodes.wy[j], nodes.w[j], nodes.wy[j], nodes.w[j]);
            sums = _mm256_add_pd(sums, _mm256_div_pd(t, d));
        }
        alignas(32) double s[4];
        _mm256_store_pd(s, sums);
        const double ra = s[0] / s[1];
        const double rb = s[2] / s[3];
        out[2 * p] = ra == ra ? ra : barycentric_at(nodes, a);
        out[2 * p + 1] = rb == rb ? rb : barycentric_at(nodes, b);
    }
}
#endif

std::vector<double> products(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> p(a.size());
    for (std::size_t j = 0; j < a.size(); ++j) p[j] = a[j] * b[j];
    return p;
}

std::vector<double> barycentric_weights(const std::vector<double>& x) {
    const std::size_t n = x.size();
    std::vector<double> w(n, 1.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = i + 1; k < n; ++k) {
            const double d = x[i] - x[k];
            w[i] = w[i] * d;
            w[k] = w[k] * -d;
        }
    for (double& p : w) p = 1.0 / p;
    return w;
}

bool same_bits(double a, double b) noexcept {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// add_point divides the old weights one factor at a time, a fit multiplies all
// factors first: the two agree to a few ulps per point. Where the fit's
// product over- or underflowed there is nothing to compare with.
bool weight_agrees(double stored, double fresh) noexcept {
    if (same_bits(stored, fresh) || !std::isnormal(fresh)) return true;
    return std::isfinite(stored) && std::fabs(stored - fresh) <= 1e-6 * std::fabs(fresh);
}
}  // namespace

Status LagrangeCore::fit(std::vector<double> x, std::vector<double> y) {
    const std::size_t n = x.size();
    if (n != y.size()) return CoreError::length_mismatch("x", "y", n, y.size());
    if (n == 0) return CoreError::empty_input("x and y");

    std::vector<double> w = barycentric_weights(x);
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

bool LagrangeCore::runs_here(Kernel kernel) noexcept {
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx = __builtin_cpu_supports("avx");
    static const bool avx512 = __builtin_cpu_supports("avx512f");
    switch (kernel) {
        case Kernel::Portable:
            return true;
        case Kernel::Avx:
            return avx;
        case Kernel::Avx512:
            return avx512;
    }
    return false;
#else
    return kernel == Kernel::Portable;
#endif
}

Status LagrangeCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    for (Kernel k : {Kernel::Avx512, Kernel::Avx})
        if (runs_here(k)) return eval_many_with(k, xs, out);
    return eval_many_with(Kernel::Portable, xs, out);
}

Status LagrangeCore::eval_many_with(Kernel kernel, std::span<const double> xs, std::span<double> out) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    if (xs.size() != out.size()) return CoreError::length_mismatch("input", "output", xs.size(), out.size());
    const Nodes all = nodes_of(*this);
    const std::size_t pairs = xs.size() / 2;
    if (!runs_here(kernel)) kernel = Kernel::Portable;
    switch (kernel) {
#if defined(__x86_64__) || defined(__i386__)
        case Kernel::Avx512:
            pairs_avx512(all, xs.data(), out.data(), pairs);
            break;
        case Kernel::Avx:
            pairs_avx(all, xs.data(), out.data(), pairs);
            break;
#endif
        default:
            pairs_baseline(all, xs.data(), out.data(), pairs);
            break;
    }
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

Status LagrangeCore::restore(std::vector<double> x, std::vector<double> y, std::vector<double> weights,
                             std::vector<double> weighted_y) {
    const std::size_t n = x.size();
    if (n != y.size()) return CoreError::length_mismatch("x", "y", n, y.size());
    if (n == 0) return CoreError::empty_input("x and y");
    if (weights.size() != n || weighted_y.size() != n)
        return CoreError::invalid("weights must hold one value per point");
    const std::vector<double> fresh = barycentric_weights(x);
    for (std::size_t i = 0; i < n; ++i)
        if (!weight_agrees(weights[i], fresh[i]))
            return CoreError::invalid("weights do not belong to the x values");
    for (std::size_t j = 0; j < n; ++j) {
        const double p = weights[j] * y[j];
        if (!same_bits(weighted_y[j], p) && !(std::isnan(weighted_y[j]) && std::isnan(p)))
            return CoreError::invalid("weighted values do not match weights and y values");
    }
    x_values_ = std::move(x);
    y_values_ = std::move(y);
    weights_ = std::move(weights);
    weighted_y_ = std::move(weighted_y);
    fitted_ = true;
    return {};
}

}  // namespace curvanta
