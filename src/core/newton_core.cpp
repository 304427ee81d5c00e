#include "newton_core.hpp"

#include <type_traits>
#include <utility>

#include "gauss_legendre.hpp"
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

namespace {
// order! as the product 1 * 2 * ... * order (exact up to 18!).
double factorial(std::uint64_t order) noexcept {
    double f = 1.0;
    for (std::uint64_t k = 2; k <= order; ++k) f = f * static_cast<double>(k);
    return f;
}

// C chains of V lanes side by side, C * width<V> inputs; each lane in the
// steps of newton_form_derivative_at, with the order's accumulators d[.][j].
template <class V, std::size_t Order, std::size_t... J>
[[gnu::always_inline]] inline void taylor_chains(const double* z, const double* c, std::size_t m,
                                                 const double* in, double* res, double fact,
                                                 std::index_sequence<J...>) noexcept {
    constexpr std::size_t w = simd::width<V>;
    constexpr std::size_t chains = sizeof...(J);
    const V x[] = {simd::load<V>(in + J * w)...};
    const V top = simd::splat<V>(c[m - 1]);
    const V zero = simd::splat<V>(0.0);
    V d[chains][Order + 1];
    for (std::size_t l = 0; l < chains; ++l) {
        d[l][0] = top;
        for (std::size_t j = 1; j <= Order; ++j) d[l][j] = zero;
    }
    for (std::size_t k = m - 1; k-- > 0;) {
        const double zk = z[k];
        const double ck = c[k];
        for (std::size_t l = 0; l < chains; ++l) {
            const V h = x[l] - zk;
            for (std::size_t j = Order; j > 0; --j) d[l][j] = d[l][j] * h + d[l][j - 1];
            d[l][0] = d[l][0] * h + ck;
        }
    }
    (simd::store<V>(res + J * w, d[J][Order] * fact), ...);
}

template <std::size_t Order>
double taylor_at(const double* z, const double* c, std::size_t m, double x, double fact) noexcept {
    double r;
    taylor_chains<double, Order>(z, c, m, &x, &r, fact, std::index_sequence<0>{});
    return r;
}

// Any order, one input at a time.
double taylor_any_order(const double* z, const double* c, std::size_t m, double x, std::uint64_t order,
                        double fact) {
    std::vector<double> d(order + 1, 0.0);
    d[0] = c[m - 1];
    for (std::size_t k = m - 1; k-- > 0;) {
        const double h = x - z[k];
        for (std::size_t j = order; j > 0; --j) d[j] = d[j] * h + d[j - 1];
        d[0] = d[0] * h + c[k];
    }
    return d[order] * fact;
}

double taylor_single(const double* z, const double* c, std::size_t m, double x, std::uint64_t order,
                     double fact) {
    switch (order) {
        case 1:
            return taylor_at<1>(z, c, m, x, fact);
        case 2:
            return taylor_at<2>(z, c, m, x, fact);
        case 3:
            return taylor_at<3>(z, c, m, x, fact);
        default:
            return taylor_any_order(z, c, m, x, order, fact);
    }
}

// Two chains of lanes per group: with the order's accumulators that keeps
// enough independent multiply-adds in flight to hide their latency.
struct TaylorBatch {
    template <class V, std::size_t Order>
    [[gnu::always_inline]] static void groups(const double* z, const double* c, std::size_t m,
                                              const double* in, double* res, std::size_t count, double fact) {
        constexpr std::size_t g = 2 * simd::width<V>;
        std::size_t i = 0;
        for (; i + g <= count; i += g)
            taylor_chains<V, Order>(z, c, m, in + i, res + i, fact, std::make_index_sequence<2>{});
        for (; i < count; ++i) res[i] = taylor_at<Order>(z, c, m, in[i], fact);
    }

    template <class V>
    [[gnu::always_inline]] static void run(const double* z, const double* c, std::size_t m, const double* in,
                                           double* res, std::size_t count, std::uint64_t order, double fact) {
        switch (order) {
            case 1:
                return groups<V, 1>(z, c, m, in, res, count, fact);
            case 2:
                return groups<V, 2>(z, c, m, in, res, count, fact);
            default:
                return groups<V, 3>(z, c, m, in, res, count, fact);
        }
    }
};

constexpr auto taylor_kernels =
    simd::AtEveryLevel<TaylorBatch, const double*, const double*, std::size_t, const double*, double*,
                       std::size_t, std::uint64_t, double>::kernels;
}  // namespace

double newton_form_derivative_at(std::span<const double> z, std::span<const double> c, double x,
                                 std::uint64_t order) {
    const std::size_t m = c.size();
    if (order >= m) return x != x ? x : 0.0;  // above the degree
    return taylor_single(z.data(), c.data(), m, x, order, factorial(order));
}

void newton_form_derivative_many(std::span<const double> z, std::span<const double> c,
                                 std::span<const double> xs, std::uint64_t order, std::span<double> out) {
    const std::size_t m = c.size();
    if (order >= m) {
        for (std::size_t i = 0; i < xs.size(); ++i) out[i] = xs[i] != xs[i] ? xs[i] : 0.0;
        return;
    }
    const double fact = factorial(order);
    if (order > 3) {
        for (std::size_t i = 0; i < xs.size(); ++i)
            out[i] = taylor_any_order(z.data(), c.data(), m, xs[i], order, fact);
        return;
    }
    taylor_kernels.get()(z.data(), c.data(), m, xs.data(), out.data(), xs.size(), order, fact);
}

double newton_form_integral(std::span<const double> z, std::span<const double> c, double lo, double hi) {
    const Quadrature q = gauss_legendre((c.size() + 1) / 2, lo, hi);
    std::vector<double> f(q.x.size());
    newton_form_many(z, c, q.x, f);
    return weighted_sum(q.w, f);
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

Result<double> NewtonCore::derivative(double x, std::uint64_t order) const {
    if (order == 0) return eval(x);
    if (!fitted_) return CoreError::not_fitted(hint);
    return newton_form_derivative_at(x_values_, coefficients_, x, order);
}

Status NewtonCore::derivative_many(std::span<const double> xs, std::uint64_t order,
                                   std::span<double> out) const {
    if (order == 0) return eval_many(xs, out);
    if (Status ready = check_batch(fitted_, hint, xs.size(), out.size()); !ready) return ready;
    newton_form_derivative_many(x_values_, coefficients_, xs, order, out);
    return {};
}

Result<double> NewtonCore::integrate(double a, double b) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return oriented_integral(a, b, [this](double lo, double hi) {
        return newton_form_integral(x_values_, coefficients_, lo, hi);
    });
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
