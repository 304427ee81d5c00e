#include "lagrange_core.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "format.hpp"
#include "gauss_legendre.hpp"
#include "simd.hpp"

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

using PairsKernel = void (*)(const Nodes& nodes, const double* xs, double* out, std::size_t pairs) noexcept;

// Generic: the numerators of both queries in one register, the denominators
// in another, two divisions a node.
void pairs_generic(const Nodes& nodes, const double* xs, double* out, std::size_t pairs) noexcept {
    for (std::size_t p = 0; p < pairs; ++p) {
        const double a = xs[2 * p], b = xs[2 * p + 1];
        const simd::v2d q = {a, b};
        simd::v2d num = {0.0, 0.0};
        simd::v2d den = {0.0, 0.0};
        for (std::size_t j = 0; j < nodes.n; ++j) {
            const simd::v2d d = q - nodes.x[j];
            num = num + nodes.wy[j] / d;
            den = den + nodes.w[j] / d;
        }
        const simd::v2d r = num / den;
        out[2 * p] = r[0] == r[0] ? r[0] : barycentric_at(nodes, a);
        out[2 * p + 1] = r[1] == r[1] ? r[1] : barycentric_at(nodes, b);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// With AVX all four sums of a pair share one register, lanes (num_a, den_a,
// num_b, den_b), and each node costs one division instruction instead of two:
// division throughput is what bounds this loop.
__attribute__((target("avx"))) void pairs_avx(const Nodes& nodes, const double* xs, double* out,
                                              std::size_t pairs) noexcept {
    for (std::size_t p = 0; p < pairs; ++p) {
        const double a = xs[2 * p], b = xs[2 * p + 1];
        const simd::v4d q = {a, a, b, b};
        simd::v4d sums = {0.0, 0.0, 0.0, 0.0};
        for (std::size_t j = 0; j < nodes.n; ++j) {
            const simd::v4d d = q - nodes.x[j];
            const simd::v4d t = {nodes.wy[j], nodes.w[j], nodes.wy[j], nodes.w[j]};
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

constexpr simd::PerLevel<PairsKernel> pairs_kernels{pairs_generic, pairs_avx, pairs_avx512};
#else
constexpr simd::PerLevel<PairsKernel> pairs_kernels{pairs_generic};
#endif

std::vector<double> products(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> p(a.size());
    for (std::size_t j = 0; j < a.size(); ++j) p[j] = a[j] * b[j];
    return p;
}

bool same_bits(double a, double b) noexcept {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// A weight set and how it was formed: w_j = 2^shift / prod_{m != j} f(x_j, x_m)
// with f the plain difference, or the scaled one when `scaled`.
struct BarycentricWeights {
    std::vector<double> w;
    bool scaled = false;
    std::int64_t shift = 0;
};

bool normal(double v) noexcept {
    return std::fabs(v) >= std::numeric_limits<double>::min() &&
           std::fabs(v) <= std::numeric_limits<double>::max();
}

// Evaluation divides the weights by node distances and multiplies them by y
// values: 200 binary orders (1e60) of room on either side of a weight keep
// those terms normal for data of any sensible size. (Weights of 1e-306 are
// normal, but at distances of 1e12 their terms are not.)
constexpr double room = 0x1p-822;

bool roomy(double v) noexcept {
    return std::fabs(v) >= room && std::fabs(v) <= 1.0 / room;
}

// The plain weights 1 / prod_{m != j} (x_j - x_m). False when a partial
// product or a weight left that range: an underflow on the way loses digits
// even where the weight itself comes out finite (801 Chebyshev points on
// [-1, 1] do), an overflow loses the weight.
bool plain_weights(const std::vector<double>& x, std::vector<double>& w) {
    const std::size_t n = x.size();
    w.assign(n, 1.0);
    bool in_range = true;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = i + 1; k < n; ++k) {
            const double d = x[i] - x[k];
            w[i] = w[i] * d;
            w[k] = w[k] * -d;
            in_range &= roomy(w[i]) && roomy(w[k]);
        }
    for (double& p : w) {
        p = 1.0 / p;
        in_range &= roomy(p);
    }
    return in_range;
}

// m * 2^e. Products of hundreds of factors run through this form so that no
// partial product over- or underflows; scaling by a power of two is exact, so
// every step rounds as the plain product would where that one stays normal.
struct Wide {
    double m;
    std::int64_t e;
};

Wide wide(double v) noexcept {
    int k = 0;
    const double m = std::frexp(v, &k);
    return {m, k};
}

// m stays within 2^-256 .. 2^256 and factors within 2^-512 .. 2^512, so a
// product never leaves the normal range.
void times(Wide& p, const Wide& f) noexcept {
    p.m = p.m * f.m;
    p.e += f.e;
    if (!(std::fabs(p.m) >= 0x1p-256 && std::fabs(p.m) <= 0x1p256)) {
        const Wide r = wide(p.m);
        p.m = r.m;
        p.e += r.e;
    }
}

// The scaled difference c (x_i - x_k) with c = 4 / (max - min), the inverse
// of the interval's logarithmic capacity (SciPy's BarycentricInterpolator
// does the same): the products of scaled differences stay near 1 for nodes
// spread over the interval, and the common factor c^(n-1) cancels in the
// barycentric quotient. Where c, the difference or their product is not a
// normal double, the same value is formed as mantissa and exponent.
class ScaledDifference {
public:
    explicit ScaledDifference(const std::vector<double>& x) {
        double lo = x[0], hi = x[0];
        for (double v : x) {
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
        // A range beyond the largest double is taken in halves, exactly; c
        // doubles with it, so c (x_i - x_k) keeps its value.
        halve_ = !(std::fabs(hi - lo) <= std::numeric_limits<double>::max());
        const double range = halve_ ? hi * 0.5 - lo * 0.5 : hi - lo;
        c_ = 4.0 / range;
        const Wide r = wide(range);
        c_wide_ = {4.0 / r.m, -r.e};
    }

    Wide operator()(double a, double b) const noexcept {
        const double d = halve_ ? a * 0.5 - b * 0.5 : a - b;
        const double f = c_ * d;
        if (std::fabs(f) >= 0x1p-512 && std::fabs(f) <= 0x1p512) return {f, 0};
        const Wide w = wide(d);
        Wide p = wide(c_wide_.m * w.m);  // (4, 8] times [0.5, 1): neither over- nor underflows
        p.e += c_wide_.e + w.e;
        return p;
    }

private:
    bool halve_;
    double c_;
    Wide c_wide_;
};

// 1 / p * 2^shift, rounded once.
double reciprocal(const Wide& p, std::int64_t shift) noexcept {
    const Wide r = wide(p.m);
    const std::int64_t e = shift - p.e - r.e;
    // Beyond these bounds the result is 0 or infinite whatever the mantissa;
    // clamping keeps the exponent inside int.
    return std::ldexp(1.0 / r.m, static_cast<int>(std::clamp<std::int64_t>(e, -2200, 2200)));
}

// Exponent of the largest 1 / p.
std::int64_t reciprocal_exponent(const Wide& p) noexcept {
    const Wide r = wide(p.m);
    return std::ilogb(1.0 / r.m) - p.e - r.e;
}

// prod_{m != j} f(x_j, x_m) in the fit's order, as mantissa and exponent.
template <class Factor>
std::vector<Wide> wide_products(const std::vector<double>& x, Factor f) {
    const std::size_t n = x.size();
    std::vector<Wide> p(n, Wide{1.0, 0});
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = i + 1; k < n; ++k) {
            const Wide d = f(x[i], x[k]);
            times(p[i], d);
            times(p[k], {-d.m, d.e});
        }
    return p;
}

// The weights of scaled differences, products in storage order as in the
// plain form. Where even these leave the roomy range (thousands of
// equispaced nodes), all are moved by one power of two, a common factor
// again: centred in the range where the set fits, else with the largest at
// 1 .. 2, so that the smallest weights, not the largest, are the ones lost.
std::vector<double> scaled_weights(const std::vector<double>& x, std::int64_t& shift) {
    const std::size_t n = x.size();
    const std::vector<Wide> p = wide_products(x, ScaledDifference(x));
    std::int64_t top = std::numeric_limits<std::int64_t>::min();
    std::int64_t bottom = std::numeric_limits<std::int64_t>::max();
    for (const Wide& q : p) {
        top = std::max(top, reciprocal_exponent(q));
        bottom = std::min(bottom, reciprocal_exponent(q));
    }
    const std::int64_t limit = -std::ilogb(room);
    shift = 0;
    if (top > limit || bottom < -limit) shift = top - bottom <= 2 * limit ? -(top + bottom) / 2 : -top;
    std::vector<double> w(n);
    for (std::size_t j = 0; j < n; ++j) w[j] = reciprocal(p[j], shift);
    return w;
}

// The shift s with w_j = 2^s / p_j to 1e-6 relative for every weight that is
// a normal double (add_point divides old weights one factor at a time, a fit
// multiplies all factors first: they agree to a few ulps a node). A weight
// that is not normal must be one that 2^s / p_j rounds to outside that range.
std::optional<std::int64_t> common_shift(const std::vector<Wide>& p, const std::vector<double>& w) {
    std::optional<std::int64_t> shift;
    for (std::size_t j = 0; j < w.size(); ++j) {
        if (!normal(w[j])) continue;
        const Wide a = wide(w[j]);
        const Wide q = wide(p[j].m);
        double r = a.m * q.m;  // w_j p_j = r 2^e, |r| in [0.25, 1)
        std::int64_t e = a.e + p[j].e + q.e;
        // Bring r near 1: a power of two comes as r near 0.5 or, when both
        // mantissas are near 0.5 (integer nodes, say), near 0.25.
        while (std::fabs(r) < 0x1.6a09e667f3bcdp-1) {  // below 1/sqrt(2)
            r = r * 2.0;
            e -= 1;
        }
        if (!shift) shift = e;
        if (e != *shift || !(std::fabs(r - 1.0) <= 1e-6)) return std::nullopt;
    }
    if (!shift) return std::nullopt;
    for (std::size_t j = 0; j < w.size(); ++j)
        if (!normal(w[j]) && normal(reciprocal(p[j], *shift))) return std::nullopt;
    return shift;
}

// The fit's weights: the plain ones wherever they are sound, else the scaled ones.
BarycentricWeights barycentric_weights(const std::vector<double>& x) {
    BarycentricWeights bw;
    if (plain_weights(x, bw.w)) return bw;
    bw.scaled = true;
    bw.w = scaled_weights(x, bw.shift);
    return bw;
}

}  // namespace

Status LagrangeCore::fit(std::vector<double> x, std::vector<double> y) {
    // A repeated x makes its weights infinite, a NaN or infinite one every
    // evaluation NaN: a fit that could only answer so is refused.
    if (Status s = check_nodes(x, y.size(), "y", "x and y"); !s) return s;

    BarycentricWeights bw = barycentric_weights(x);
    std::vector<double> wy = products(bw.w, y);

    weights_ = std::move(bw.w);
    scaled_ = bw.scaled;
    shift_ = bw.shift;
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
    if (Status ready = check_batch(fitted_, hint, xs.size(), out.size()); !ready) return ready;
    const Nodes all = nodes_of(*this);
    pairs_kernels.get()(all, xs.data(), out.data(), xs.size() / 2);
    if (xs.size() % 2 != 0) out[xs.size() - 1] = barycentric_at(all, xs[xs.size() - 1]);
    return {};
}

namespace {
// Lane l of v, and the same for a plain double.
template <class V>
[[gnu::always_inline]] inline double lane(const V& v, std::size_t l) {
    if constexpr (std::is_same_v<V, double>) {
        return v;
    } else {
        return v[l];
    }
}
template <class V>
[[gnu::always_inline]] inline void set_lane(V& v, std::size_t l, double value) {
    if constexpr (std::is_same_v<V, double>) {
        v = value;
    } else {
        v[l] = value;
    }
}

// Pass 1 of the derivatives, one query a lane: p = sum_j (w_j y_j) / d_j / D,
// D, and k, the nearest node (the largest |1 / d_j|, the first in storage
// order on ties), with its weight and node. Where `inv` is given, it keeps
// each 1 / d_j and `r` each y_j, width<V> doubles a node.
template <class V>
struct FirstPass {
    V p, den, k, wk, xk;
};

template <class V>
[[gnu::always_inline]] inline FirstPass<V> first_pass(const Nodes& nodes, V q, double* inv = nullptr,
                                                      double* r = nullptr) {
    constexpr std::size_t width = simd::width<V>;
    V num = simd::splat<V>(0.0), den = simd::splat<V>(0.0), best = simd::splat<V>(-1.0),
      k = simd::splat<V>(0.0);
    for (std::size_t j = 0; j < nodes.n; ++j) {
        const V iv = 1.0 / (q - nodes.x[j]);
        if (inv != nullptr) {
            simd::store(inv + j * width, iv);
            simd::store(r + j * width, simd::splat<V>(nodes.y[j]));
        }
        num = num + nodes.wy[j] * iv;
        den = den + nodes.w[j] * iv;
        const V a = iv < 0.0 ? -iv : iv;
        const auto nearer = a > best;
        best = nearer ? a : best;
        k = nearer ? simd::splat<V>(static_cast<double>(j)) : k;
    }
    FirstPass<V> f{num / den, den, k, {}, {}};
    for (std::size_t l = 0; l < width; ++l) {
        const std::size_t kl = static_cast<std::size_t>(lane(k, l));
        set_lane(f.wk, l, nodes.w[kl]);
        set_lane(f.xk, l, nodes.x[kl]);
    }
    return f;
}

// p'(q) for width<V> queries, one per lane, none of them a node (a node, a
// NaN or an infinite query comes out NaN and is answered by the scalar
// path). With d_j = q - x_j, t_j = w_j / d_j and D = sum_j t_j:
//   pass 1: p = sum_j (w_j y_j) / d_j / D, and k, the nearest node (the
//           largest |1 / d_j|, the first in storage order on ties);
//   pass 2: r_j = (p - y_j) / d_j = p[q, x_j] for j != k, and for k the
//           identity sum_j w_j p[q, x_j] = 0 instead of the difference
//           quotient, r_k = -(sum_{j != k} w_j r_j) / w_k, which near x_k
//           does not cancel; p'(q) = (sum_{j != k} t_j r_j + t_k r_k) / D.
// Each lane does the scalar operations in the scalar order.
template <class V>
[[gnu::always_inline]] inline V first_derivative_lanes(const Nodes& nodes, V q) {
    const FirstPass<V> f = first_pass(nodes, q);
    V sum_w = simd::splat<V>(0.0), sum_t = simd::splat<V>(0.0);
    for (std::size_t j = 0; j < nodes.n; ++j) {
        const V inv = 1.0 / (q - nodes.x[j]);
        const V r = (f.p - nodes.y[j]) * inv;
        const auto at_k = f.k == static_cast<double>(j);
        sum_w = sum_w + (at_k ? simd::splat<V>(0.0) : nodes.w[j] * r);
        sum_t = sum_t + (at_k ? simd::splat<V>(0.0) : (nodes.w[j] * inv) * r);
    }
    const V inv_k = 1.0 / (q - f.xk);
    const V r_k = -(sum_w / f.wk);
    return (sum_t + (f.wk * inv_k) * r_k) / f.den;
}

double first_derivative_at(const Nodes& nodes, double q) {
    return first_derivative_lanes<double>(nodes, q);
}

// order! as the product 1 * 2 * ... * order.
double factorial(std::uint64_t order) noexcept {
    double f = 1.0;
    for (std::uint64_t k = 2; k <= order; ++k) f = f * static_cast<double>(k);
    return f;
}

// p^(order)(q) (order >= 1) for width<V> queries, one per lane, none of them
// a node (such a lane, a NaN or an infinite query comes out NaN and takes the
// scalar path, as in first_derivative_lanes); inv and r hold n vectors of
// width<V> doubles each.
// The divided differences r_j = p[q,..,q, x_j] (q taken m times) follow
//     r_j <- (P_{m-1} - r_j) / (q - x_j),   P_m = sum_j t_j r_j / D,
// with P_m = p^(m)(q) / m! and r_j = y_j, P_0 = p(q) to start (Schneider &
// Werner, Math. Comp. 47 (1986); the derivative formulas of Berrut &
// Trefethen, sec. 9), except at the nearest node k, where the identity
// sum_j w_j r_j = 0 gives r_k without the cancelling difference quotient;
// its term joins each sum last.
template <class V>
[[gnu::always_inline]] inline V higher_derivative_lanes(const Nodes& nodes, V q, std::uint64_t order,
                                                        double* inv, double* r) {
    constexpr std::size_t width = simd::width<V>;
    const V zero = simd::splat<V>(0.0);
    const FirstPass<V> f = first_pass(nodes, q, inv, r);
    V p = f.p;
    const V t_k = f.wk * (1.0 / (q - f.xk));
    for (std::uint64_t m = 1; m <= order; ++m) {
        V sum_w = zero, sum_t = zero;
        for (std::size_t j = 0; j < nodes.n; ++j) {
            // The lane whose nearest node is j ignores its rj.
            const V iv = simd::load<V>(inv + j * width);
            const V rj = (p - simd::load<V>(r + j * width)) * iv;
            simd::store(r + j * width, rj);
            const auto at_k = f.k == static_cast<double>(j);
            sum_w = sum_w + (at_k ? zero : nodes.w[j] * rj);
            sum_t = sum_t + (at_k ? zero : (nodes.w[j] * iv) * rj);
        }
        const V r_k = -(sum_w / f.wk);
        p = (sum_t + t_k * r_k) / f.den;
    }
    return p * factorial(order);
}

// The order-th derivative (1 <= order < n) at q, one query, any q. At a node
// (q == x_k) the identity sum_j w_j r_j = 0 of higher_derivative_lanes gives
// the limits, P_m = r_k (the differentiation matrix of Berrut & Trefethen,
// eq. 9.4, applied m times).
double derivative_at(const Nodes& nodes, double q, std::uint64_t order) {
    const std::size_t n = nodes.n;
    if (q != q) return q;
    std::size_t k = n;
    for (std::size_t j = 0; j < n && k == n; ++j)
        if (q - nodes.x[j] == 0.0) k = j;
    if (k == n) {
        if (order == 1) return first_derivative_at(nodes, q);
        std::vector<double> scratch(2 * n);
        return higher_derivative_lanes<double>(nodes, q, order, scratch.data(), scratch.data() + n);
    }
    std::vector<double> inv(n), r(nodes.y, nodes.y + n);
    for (std::size_t j = 0; j < n; ++j) inv[j] = j == k ? 0.0 : 1.0 / (q - nodes.x[j]);
    double p = nodes.y[k];
    for (std::uint64_t m = 1; m <= order; ++m) {
        double sum_w = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            if (j == k) continue;
            r[j] = (p - r[j]) * inv[j];
            sum_w = sum_w + nodes.w[j] * r[j];
        }
        r[k] = -(sum_w / nodes.w[k]);
        p = r[k];
    }
    return p * factorial(order);
}

// Batches of an order from 2, width<V> queries a pass, with the scratch of
// one pass taken once.
struct HigherDerivativeBatch {
    template <class V>
    [[gnu::always_inline]] static void run(const Nodes& nodes, std::uint64_t order, const double* xs,
                                           double* out, std::size_t count) {
        constexpr std::size_t w = simd::width<V>;
        std::size_t i = 0;
        if (count >= w) {
            std::vector<double> scratch(2 * nodes.n * w);
            for (; i + w <= count; i += w) {
                const V d = higher_derivative_lanes<V>(nodes, simd::load<V>(xs + i), order, scratch.data(),
                                                       scratch.data() + nodes.n * w);
                for (std::size_t l = 0; l < w; ++l) {
                    const double v = d[l];
                    out[i + l] = v == v ? v : derivative_at(nodes, xs[i + l], order);
                }
            }
        }
        for (; i < count; ++i) out[i] = derivative_at(nodes, xs[i], order);
    }
};

constexpr auto higher_derivative_kernels =
    simd::AtEveryLevel<HigherDerivativeBatch, const Nodes&, std::uint64_t, const double*, double*,
                       std::size_t>::kernels;

struct FirstDerivativeBatch {
    template <class V>
    [[gnu::always_inline]] static void run(const Nodes& nodes, const double* xs, double* out,
                                           std::size_t count) {
        constexpr std::size_t w = simd::width<V>;
        std::size_t i = 0;
        for (; i + w <= count; i += w) {
            const V r = first_derivative_lanes<V>(nodes, simd::load<V>(xs + i));
            for (std::size_t l = 0; l < w; ++l) {
                const double v = r[l];
                out[i + l] = v == v ? v : derivative_at(nodes, xs[i + l], 1);
            }
        }
        for (; i < count; ++i) out[i] = derivative_at(nodes, xs[i], 1);
    }
};

constexpr auto first_derivative_kernels =
    simd::AtEveryLevel<FirstDerivativeBatch, const Nodes&, const double*, double*, std::size_t>::kernels;
}  // namespace

Result<double> LagrangeCore::derivative(double x, std::uint64_t order) const {
    if (order == 0) return eval(x);
    if (!fitted_) return CoreError::not_fitted(hint);
    if (order >= x_values_.size()) return x != x ? x : 0.0;  // above the degree
    return derivative_at(nodes_of(*this), x, order);
}

Status LagrangeCore::derivative_many(std::span<const double> xs, std::uint64_t order,
                                     std::span<double> out) const {
    if (order == 0) return eval_many(xs, out);
    if (Status ready = check_batch(fitted_, hint, xs.size(), out.size()); !ready) return ready;
    const Nodes all = nodes_of(*this);
    if (order >= all.n) {
        for (std::size_t i = 0; i < xs.size(); ++i) out[i] = xs[i] != xs[i] ? xs[i] : 0.0;
    } else if (order == 1) {
        first_derivative_kernels.get()(all, xs.data(), out.data(), xs.size());
    } else {
        higher_derivative_kernels.get()(all, order, xs.data(), out.data(), xs.size());
    }
    return {};
}

Result<double> LagrangeCore::integrate(double a, double b) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return oriented_integral(a, b, [this](double lo, double hi) {
        const Quadrature q = gauss_legendre((x_values_.size() + 1) / 2, lo, hi);
        std::vector<double> f(q.x.size());
        static_cast<void>(eval_many(q.x, f));  // fitted, and the lengths agree
        return weighted_sum(q.w, f);
    });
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
    if (std::isnan(x_new)) return CoreError::invalid("x_new must not be NaN");
    if (std::isinf(x_new)) return CoreError::invalid("x_new must be finite");
    for (double xi : x_values_)
        // Absolute, not relative: below 1.0 in magnitude this also turns away
        // distinct doubles next to a node.
        if (std::fabs(xi - x_new) < duplicate_tolerance)
            return CoreError::invalid("x_new " + format_shortest(x_new) + " already exists");

    // The O(n) update (Berrut & Trefethen, sec. 3) in the form of the current
    // weights, into locals; where it leaves the normal range, or a scaled set
    // would outgrow the interval its scale was taken from, every weight is
    // formed afresh from all n + 1 nodes, as a fit would.
    const std::size_t n = x_values_.size();
    std::vector<double> xs(n + 1);
    std::copy(x_values_.begin(), x_values_.end(), xs.begin());
    xs[n] = x_new;
    std::vector<double> w(n + 1);
    bool sound = true;
    bool scaled = scaled_;
    std::int64_t shift = shift_;
    if (!scaled_) {
        double p = 1.0;
        for (std::size_t i = 0; i < n; ++i) {
            w[i] = weights_[i] / (x_values_[i] - x_new);
            sound &= roomy(w[i]);
        }
        for (std::size_t i = 0; i < n; ++i) {
            p = p * (x_new - x_values_[i]);
            sound &= roomy(p);
        }
        w[n] = 1.0 / p;
        sound &= roomy(w[n]);
    } else {
        bool below = false, above = false;
        for (double xi : x_values_) {
            below |= xi < x_new;
            above |= xi > x_new;
        }
        sound = below && above;
        if (sound) {
            const ScaledDifference scaled_difference(x_values_);  // the same interval as the weights'
            Wide p{1.0, 0};
            for (std::size_t i = 0; i < n; ++i) {
                const Wide d = scaled_difference(x_values_[i], x_new);
                w[i] = std::ldexp(weights_[i] / d.m, static_cast<int>(-d.e));
                sound &= roomy(w[i]);
            }
            for (std::size_t i = 0; i < n; ++i) times(p, scaled_difference(x_new, x_values_[i]));
            w[n] = reciprocal(p, shift_);
            sound &= roomy(w[n]);
        }
    }
    if (!sound) {
        BarycentricWeights bw = barycentric_weights(xs);
        w = std::move(bw.w);
        scaled = bw.scaled;
        shift = bw.shift;
    }
    std::vector<double> ys(n + 1);
    std::copy(y_values_.begin(), y_values_.end(), ys.begin());
    ys[n] = y_new;
    std::vector<double> wy = products(w, ys);

    x_values_ = std::move(xs);
    y_values_ = std::move(ys);
    weights_ = std::move(w);
    weighted_y_ = std::move(wy);
    scaled_ = scaled;
    shift_ = shift;
    return {};
}

Status LagrangeCore::restore(std::vector<double> x, std::vector<double> y, std::vector<double> weights,
                             std::vector<double> weighted_y) {
    if (Status s = check_nodes(x, y.size(), "y", "x and y"); !s) return s;
    const std::size_t n = x.size();
    if (weights.size() != n || weighted_y.size() != n)
        return CoreError::invalid("weights must hold one value per point");
    // Plain weights carry no shift; scaled ones may, and need two nodes.
    bool scaled = false;
    std::optional<std::int64_t> shift =
        common_shift(wide_products(x, [](double a, double b) { return wide(a - b); }), weights);
    if (shift != std::optional<std::int64_t>(0)) {
        shift = std::nullopt;
        if (n > 1) {
            const ScaledDifference scaled_difference(x);
            shift = common_shift(wide_products(x, scaled_difference), weights);
            scaled = true;
        }
    }
    if (!shift) return CoreError::invalid("weights do not belong to the x values");
    for (std::size_t j = 0; j < n; ++j) {
        const double p = weights[j] * y[j];
        if (!same_bits(weighted_y[j], p) && !(std::isnan(weighted_y[j]) && std::isnan(p)))
            return CoreError::invalid("weighted values do not match weights and y values");
    }
    x_values_ = std::move(x);
    y_values_ = std::move(y);
    weights_ = std::move(weights);
    weighted_y_ = std::move(weighted_y);
    scaled_ = scaled;
    shift_ = *shift;
    fitted_ = true;
    return {};
}

}  // namespace curvanta
