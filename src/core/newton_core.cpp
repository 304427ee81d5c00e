#include "newton_core.hpp"

#include <utility>

#include "simd.hpp"

namespace curvanta {

namespace {
constexpr const char* hint = "Call fit(x, y) first.";
}  // namespace

double newton_form_at(std::span<const double> z, std::span<const double> c, double x) noexcept {
    const std::size_t m = c.size();
    double g = c[m - 1];
    for (std::size_t k = m - 1; k-- > 0;) g = g * (x - z[k]) + c[k];
    return g;
}

namespace {
// C chains of V lanes, C * width<V> queries from `in` into `res`, sharing
// every loaded node and coefficient. The nested step is bound by the latency
// of its multiply and add: independent chains in flight hide part of it. The
// chains are spelled out by pack expansion, not by a loop over an array, so
// that each lives in a register.
template <class V, std::size_t... J>
[[gnu::always_inline]] inline void chains(const double* z, const double* c, std::size_t m, const double* in,
                                          double* res, std::index_sequence<J...>) noexcept {
    constexpr std::size_t w = simd::width<V>;
    const V x[] = {simd::load<V>(in + J * w)...};
    V top;
    simd::broadcast(top, c[m - 1]);
    V g[] = {(static_cast<void>(J), top)...};
    for (std::size_t k = m - 1; k-- > 0;) {
        const double zk = z[k];
        const double ck = c[k];
        ((g[J] = g[J] * (x[J] - zk) + ck), ...);
    }
    (simd::store<V>(res + J * w, g[J]), ...);
}

template <class V, std::size_t C>
[[gnu::always_inline]] inline void chains(const double* z, const double* c, std::size_t m, const double* in,
                                          double* res) noexcept {
    chains<V>(z, c, m, in, res, std::make_index_sequence<C>{});
}

// Groups of eight queries: at the generic level four chains of two lanes.
using EightsKernel = void (*)(const double* z, const double* c, std::size_t m, const double* in, double* res,
                              std::size_t groups) noexcept;

void eights_generic(const double* z, const double* c, std::size_t m, const double* in, double* res,
                    std::size_t groups) noexcept {
    for (std::size_t g = 0; g < groups; ++g) chains<simd::v2d, 4>(z, c, m, in + 8 * g, res + 8 * g);
}

#if defined(__x86_64__) || defined(__i386__)
// With AVX a group is two chains of four lanes, so two groups share each pass
// over the coefficients: four chains in flight, as at the generic level. Eight
// lanes gain nothing on this latency-bound step, so avx512 runs this kernel.
[[gnu::target("avx")]] void eights_avx(const double* z, const double* c, std::size_t m, const double* in,
                                       double* res, std::size_t groups) noexcept {
    std::size_t g = 0;
    for (; g + 2 <= groups; g += 2) chains<simd::v4d, 4>(z, c, m, in + 8 * g, res + 8 * g);
    if (g < groups) chains<simd::v4d, 2>(z, c, m, in + 8 * g, res + 8 * g);
}

constexpr simd::PerLevel<EightsKernel> eights_kernels{eights_generic, eights_avx};
#else
constexpr simd::PerLevel<EightsKernel> eights_kernels{eights_generic};
#endif
}  // namespace

void newton_form_many(std::span<const double> z, std::span<const double> c, std::span<const double> xs,
                      std::span<double> out) noexcept {
    const std::size_t m = c.size();
    const std::size_t count = xs.size();
    const double* in = xs.data();
    double* res = out.data();
    const std::size_t groups = count / 8;
    eights_kernels.get()(z.data(), c.data(), m, in, res, groups);
    std::size_t i = groups * 8;
    if (i + 4 <= count) {
        chains<simd::v2d, 2>(z.data(), c.data(), m, in + i, res + i);
        i += 4;
    }
    for (; i < count; ++i) res[i] = newton_form_at(z, c, in[i]);
}

Status NewtonCore::fit(std::vector<double> x, std::vector<double> y) {
    // A repeated x would divide by zero and a NaN or infinite one poison every
    // coefficient: a fit that could only answer inf or NaN is refused.
    if (Status s = check_nodes(x, y.size(), "y", "x and y"); !s) return s;
    const std::size_t n = x.size();

    // The y sequence becomes the coefficients: the only copy the fit needs.
    std::vector<double> c = std::move(y);
    for (std::size_t i = 1; i < n; ++i)
        for (std::size_t k = n - 1; k >= i; --k) c[k] = (c[k] - c[k - 1]) / (x[k] - x[k - i]);

    x_values_ = std::move(x);
    coefficients_ = std::move(c);
    fitted_ = true;
    return {};
}

Result<double> NewtonCore::eval(double x) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return newton_form_at(x_values_, coefficients_, x);
}

Status NewtonCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    if (Status ready = check_batch(fitted_, hint, xs.size(), out.size()); !ready) return ready;
    newton_form_many(x_values_, coefficients_, xs, out);
    return {};
}

Result<std::vector<double>> NewtonCore::get_coefficients() const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return coefficients_;
}

Status NewtonCore::restore(std::vector<double> x, std::vector<double> coefficients) {
    if (Status s = check_nodes(x, coefficients.size(), "coefficients", "x and coefficients"); !s) return s;
    x_values_ = std::move(x);
    coefficients_ = std::move(coefficients);
    fitted_ = true;
    return {};
}

}  // namespace curvanta
