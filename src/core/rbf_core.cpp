#include "rbf_core.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "gauss_legendre.hpp"
#include "lane_exp.hpp"
#include "simd.hpp"
#include "thread_pool.hpp"

namespace curvanta {

namespace {
constexpr const char* hint = "Call fit(x, y) first.";
}  // namespace

Status check_epsilon(double epsilon) {
    if (!(epsilon > 0.0)) return CoreError::invalid("epsilon must be positive");  // NaN included
    return {};
}

const char* kernel_name(RbfKernel kernel) noexcept {
    switch (kernel) {
        case RbfKernel::Gaussian:
            return "gaussian";
        case RbfKernel::Multiquadric:
            return "multiquadric";
        case RbfKernel::InverseMultiquadric:
            return "inverse_multiquadric";
        case RbfKernel::ThinPlateSpline:
            return "thin_plate_spline";
        case RbfKernel::Linear:
            return "linear";
    }
    return "gaussian";
}

// phi of the signed difference d = v - c. Every exponential of this unit,
// in the fit's matrix, one evaluation, the batches at every SIMD level and the
// recurrence, is lane_exp's: one function, so one evaluation and a lane of a
// batch give the same bits.
double RbfCore::phi(double d) const noexcept {
    const double r = std::fabs(d);
    switch (kernel_) {
        case RbfKernel::Gaussian: {
            const double eps2 = epsilon_ * epsilon_;
            const double q = (eps2 * r) * r;
            return lane_exp::exp(-q);
        }
        case RbfKernel::Multiquadric: {
            const double a = epsilon_ * r;
            return std::sqrt(a * a + 1.0);
        }
        case RbfKernel::InverseMultiquadric: {
            const double a = epsilon_ * r;
            return 1.0 / std::sqrt(a * a + 1.0);
        }
        case RbfKernel::ThinPlateSpline:
            // `d == 0` rather than `r == 0`: a NaN difference takes the formula.
            if (d == 0.0) return 0.0;
            return std::log(r) * (d * d);
        case RbfKernel::Linear:
            return r;
    }
    return r;
}

double RbfCore::direct_sum(double v) const noexcept {
    double acc = 0.0;
    for (std::size_t i = 0; i < x_values_.size(); ++i) acc = acc + (weights_[i] * phi(v - x_values_[i]));
    return acc;
}

namespace {
// The Gaussian kernel matrix, rows [first, last) of its upper triangle, each
// value stored twice (symmetric) and computed as exp((-d) (eps2 d)) with
// d = x_i - x_j, in lanes: lane_exp gives every lane a single call's bits.
struct GaussianRows {
    template <class V>
    [[gnu::always_inline]] static void run(const double* x, std::size_t n, double eps2, double* a,
                                           std::size_t first, std::size_t last) {
        constexpr std::size_t w = simd::width<V>;
        for (std::size_t i = first; i < last; ++i) {
            double* row = a + i * n;
            row[i] = 1.0;
            V xi;
            simd::broadcast(xi, x[i]);
            std::size_t j = i + 1;
            for (; j + w <= n; j += w) {
                const V d = xi - simd::load<V>(x + j);
                const V value = lane_exp::exp((-d) * (eps2 * d));
                simd::store<V>(row + j, value);
                for (std::size_t l = 0; l < w; ++l) a[(j + l) * n + i] = value[l];
            }
            for (; j < n; ++j) {
                const double d = x[i] - x[j];
                const double value = lane_exp::exp((-d) * (eps2 * d));  // the bits of exp(-(eps2 r) r)
                row[j] = value;
                a[j * n + i] = value;
            }
        }
    }
};

constexpr auto gaussian_rows_kernels = simd::AtEveryLevel<GaussianRows, const double*, std::size_t, double,
                                                          double*, std::size_t, std::size_t>::kernels;

struct GaussianMatrix {
    void (*rows)(const double*, std::size_t, double, double*, std::size_t, std::size_t);
    const double* x;
    std::size_t n;
    double eps2;
    double* a;
};

// Rows per chunk of a matrix built on the pool (a multiple of 8, so that the
// columns a chunk stores twice are whole cache lines of other rows), and the
// size from which it is.
constexpr std::size_t matrix_rows_per_chunk = 32;
constexpr std::size_t parallel_matrix = 512;

void gaussian_matrix(const double* x, std::size_t n, double eps2, double* a) {
    const auto rows = gaussian_rows_kernels.get();
    if (n < parallel_matrix || num_threads() < 2) {
        rows(x, n, eps2, a, 0, n);
        return;
    }
    GaussianMatrix work{rows, x, n, eps2, a};
    run_chunks((n + matrix_rows_per_chunk - 1) / matrix_rows_per_chunk,
               [](void* context, std::size_t k) noexcept {
                   const GaussianMatrix& g = *static_cast<const GaussianMatrix*>(context);
                   const std::size_t first = k * matrix_rows_per_chunk;
                   g.rows(g.x, g.n, g.eps2, g.a, first, std::min(g.n, first + matrix_rows_per_chunk));
               },
               &work);
}
}  // namespace

Status RbfCore::fit(std::vector<double> x, std::vector<double> y) {
    if (Status s = check_nodes(x, y.size(), "y", "x and y"); !s) return s;
    const std::size_t n = x.size();

    // Symmetric: each off-diagonal value is computed once and stored twice.
    std::vector<double> a(n * n);
    double diagonal = 0.0;
    if (kernel_ == RbfKernel::Gaussian)
        diagonal = 1.0;
    else if (kernel_ == RbfKernel::Multiquadric || kernel_ == RbfKernel::InverseMultiquadric)
        diagonal = phi(0.0);  // 1 for a finite epsilon, NaN otherwise
    if (kernel_ == RbfKernel::Gaussian) {
        gaussian_matrix(x.data(), n, epsilon_ * epsilon_, a.data());
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            a[i * n + i] = diagonal;
            for (std::size_t j = i + 1; j < n; ++j) {
                const double value = phi(x[i] - x[j]);
                a[i * n + j] = value;
                a[j * n + i] = value;
            }
        }
    }
    // Every kernel's matrix takes the contiguous elimination: it gives the row
    // solver's bits and failures, in one allocation and a fraction of the time.
    Result<std::vector<double>> solved = solve_linear_system_contiguous(std::move(a), std::move(y));
    if (!solved) return solved.failure<std::monostate>();

    std::optional<double> spacing;
    if (detect_relatively_uniform_spacing(x)) spacing = x[1] - x[0];  // h itself, as the test computed it
    spacing_ = spacing;
    x_values_ = std::move(x);
    weights_ = std::move(solved).value();
    fitted_ = true;
    return {};
}

Result<double> RbfCore::eval(double v) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return direct_sum(v);
}

Status RbfCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    if (xs.size() != out.size()) return CoreError::length_mismatch("input", "output", xs.size(), out.size());
    if (!fitted_) return CoreError::not_fitted(hint);
    if (kernel_ == RbfKernel::Gaussian && spacing_) {
        gaussian_recurrence(xs, out, *spacing_);
        return {};
    }
    direct_sums(xs, out);
    return {};
}

namespace {
// What the direct sums of a batch share.
struct Sums {
    const double* c;  // centres
    const double* w;  // weights
    std::size_t n;
    double eps, eps2;
};

// Square roots of every lane: the correctly rounded IEEE operation of
// std::sqrt, in one instruction where the lane width has one.
template <class V>
[[gnu::always_inline]] inline V sqrt_lanes(V v) {
#if defined(__x86_64__) && !defined(__clang__)
    // Builtins rather than the intrinsics: g++ expands these only where the
    // template is inlined, in the function compiled for the wide target.
    // clang checks the target where the template is defined, so a clang build
    // takes the lane-by-lane loop below: the same correctly rounded roots.
    typedef double v4 __attribute__((vector_size(32)));
    typedef double v8 __attribute__((vector_size(64)));
    if constexpr (simd::width<V> == 2)
        return __builtin_bit_cast(V, _mm_sqrt_pd(__builtin_bit_cast(__m128d, v)));
    if constexpr (simd::width<V> == 4)
        return __builtin_bit_cast(V, __builtin_ia32_sqrtpd256(__builtin_bit_cast(v4, v)));
    if constexpr (simd::width<V> == 8) {
        const v8 wide = __builtin_bit_cast(v8, v);
        return __builtin_bit_cast(
            V, __builtin_ia32_sqrtpd512_mask(wide, wide, static_cast<char>(-1), _MM_FROUND_CUR_DIRECTION));
    }
#endif
    for (std::size_t l = 0; l < simd::width<V>; ++l) v[l] = std::sqrt(v[l]);
    return v;
}

// phi of the signed differences d, one per lane, each lane in the steps of
// RbfCore::phi.
template <class V, RbfKernel kernel>
[[gnu::always_inline]] inline V phi_lanes(const Sums& p, V d) {
    constexpr std::size_t w = simd::width<V>;
    V r;
    for (std::size_t l = 0; l < w; ++l) r[l] = std::fabs(d[l]);
    if constexpr (kernel == RbfKernel::Gaussian) {
        const V q = (p.eps2 * r) * r;
        return lane_exp::exp(-q);
    } else if constexpr (kernel == RbfKernel::Multiquadric || kernel == RbfKernel::InverseMultiquadric) {
        const V a = p.eps * r;
        const V root = sqrt_lanes(a * a + 1.0);
        if constexpr (kernel == RbfKernel::Multiquadric) return root;
        return 1.0 / root;
    } else if constexpr (kernel == RbfKernel::ThinPlateSpline) {
        V value;
        for (std::size_t l = 0; l < w; ++l) value[l] = d[l] == 0.0 ? 0.0 : std::log(r[l]) * (d[l] * d[l]);
        return value;
    } else {
        return r;
    }
}

// out[i] = sum(the lanes holding xs[i]) for a batch, one point per lane;
// spare lanes of the last group repeat its last point and are dropped.
template <class V, class Sum>
[[gnu::always_inline]] inline void in_lanes(const double* xs, double* out, std::size_t count,
                                            const Sum& sum) {
    constexpr std::size_t w = simd::width<V>;
    for (std::size_t i = 0; i < count; i += w) {
        const std::size_t m = std::min(w, count - i);
        V v;
        for (std::size_t l = 0; l < w; ++l) v[l] = xs[i + std::min(l, m - 1)];
        const V acc = sum(v);
        for (std::size_t l = 0; l < m; ++l) out[i + l] = acc[l];
    }
}

// The sums of a batch, the centres in index order, so that each lane adds
// exactly the terms of RbfCore::direct_sum in its order.
template <class V, RbfKernel kernel>
[[gnu::always_inline]] inline void sums_of(const Sums& p, const double* xs, double* out, std::size_t count) {
    in_lanes<V>(
        xs, out, count, [&p](V v) __attribute__((always_inline)) {
            V acc;
            simd::broadcast(acc, 0.0);
            for (std::size_t j = 0; j < p.n; ++j) acc = acc + (p.w[j] * phi_lanes<V, kernel>(p, v - p.c[j]));
            return acc;
        });
}

struct SumsBatch {
    template <class V>
    [[gnu::always_inline]] static void run(RbfKernel kernel, const Sums& p, const double* xs, double* out,
                                           std::size_t count) {
        switch (kernel) {
            case RbfKernel::Gaussian:
                return sums_of<V, RbfKernel::Gaussian>(p, xs, out, count);
            case RbfKernel::Multiquadric:
                return sums_of<V, RbfKernel::Multiquadric>(p, xs, out, count);
            case RbfKernel::InverseMultiquadric:
                return sums_of<V, RbfKernel::InverseMultiquadric>(p, xs, out, count);
            case RbfKernel::ThinPlateSpline:
                // Its logarithms are libm calls lane by lane: two lanes do as well as more.
                return sums_of<simd::v2d, RbfKernel::ThinPlateSpline>(p, xs, out, count);
            case RbfKernel::Linear:
                return sums_of<V, RbfKernel::Linear>(p, xs, out, count);
        }
    }
};

constexpr auto sums_kernels =
    simd::AtEveryLevel<SumsBatch, RbfKernel, const Sums&, const double*, double*, std::size_t>::kernels;
}  // namespace

namespace {
// The order-th derivative (1 or 2) of phi at the signed differences d, one
// per lane, d/dd of the kernel of |d|, with s = sqrt((eps d)^2 + 1):
//     Gaussian      -2 eps^2 d phi,            (4 eps^4 d^2 - 2 eps^2) phi
//     Multiquadric  eps^2 d / s,               eps^2 / s^3
//     Inverse MQ    -eps^2 d / s^3,            eps^2 (2 eps^2 d^2 - 1) / s^5
//     Thin plate    d (2 ln|d| + 1), 0 at 0,   2 ln|d| + 3, -inf at 0
//     Linear        sign(d), 0 at 0,           0
template <class V, RbfKernel kernel, int order>
[[gnu::always_inline]] inline V dphi_lanes(const Sums& p, V d) {
    constexpr std::size_t w = simd::width<V>;
    V r;
    for (std::size_t l = 0; l < w; ++l) r[l] = std::fabs(d[l]);
    if constexpr (kernel == RbfKernel::Gaussian) {
        const V e = lane_exp::exp(-((p.eps2 * r) * r));
        const double g = p.eps2 + p.eps2;
        if constexpr (order == 1) return ((-g) * d) * e;
        return ((g * (d * d)) * g - g) * e;
    } else if constexpr (kernel == RbfKernel::Multiquadric || kernel == RbfKernel::InverseMultiquadric) {
        const V a = p.eps * r;
        const V s = sqrt_lanes(a * a + 1.0);
        static_assert(kernel == RbfKernel::InverseMultiquadric, "the multiquadric sums its terms in pairs");
        const V s3 = (s * s) * s;
        if constexpr (order == 1) return -((p.eps2 * d) / s3);
        return (p.eps2 * (((p.eps2 + p.eps2) * (d * d)) - 1.0)) / (s3 * (s * s));
    } else if constexpr (kernel == RbfKernel::ThinPlateSpline) {
        V value;
        for (std::size_t l = 0; l < w; ++l) {
            const double lg = std::log(r[l]);  // -inf at a centre
            if constexpr (order == 1)
                value[l] = d[l] == 0.0 ? 0.0 : d[l] * ((lg + lg) + 1.0);
            else
                value[l] = (lg + lg) + 3.0;
        }
        return value;
    } else {
        V value;
        for (std::size_t l = 0; l < w; ++l) {
            if constexpr (order == 1)
                value[l] = d[l] > 0.0 ? 1.0 : d[l] < 0.0 ? -1.0 : d[l] == 0.0 ? 0.0 : d[l];
            else
                value[l] = std::isnan(d[l]) ? d[l] : 0.0;
        }
        return value;
    }
}

// The multiquadric's derivative terms divide by s (order 1) or s^3 (order 2),
// where its value needs only the root: mq_power gives that denominator and
// mq_term the term from its reciprocal.
template <class V, int order>
[[gnu::always_inline]] inline V mq_power(const Sums& p, V d) {
    V r;
    for (std::size_t l = 0; l < simd::width<V>; ++l) r[l] = std::fabs(d[l]);
    const V a = p.eps * r;
    const V s = sqrt_lanes(a * a + 1.0);
    if constexpr (order == 1) return s;
    return (s * s) * s;
}

template <class V, int order>
[[gnu::always_inline]] inline V mq_term(const Sums& p, V d, V reciprocal) {
    if constexpr (order == 1) return (p.eps2 * d) * reciprocal;
    return p.eps2 * reciprocal;
}

// The multiquadric terms of G = 2 or 4 neighbouring centres share one
// division, the divider being what the derivative pays beyond the value:
// with P = c1 c2, 1/c1 = c2 (1/P) and 1/c2 = c1 (1/P); four centres take the
// reciprocals of the two pairs' products from that of their product the same
// way. Each denominator is at least 1; a lane whose P is not below 2^1000
// (huge distances, or NaN), where 1/P would lose its digits, divides each
// term on its own. Only the lane's own values decide.
template <class V, int order, std::size_t G>
[[gnu::always_inline]] inline V mq_group_sum(const Sums& p, V v, std::size_t j, V acc) {
    static_assert(G == 2 || G == 4);
    constexpr std::size_t w = simd::width<V>;
    V d[G], c[G], r[G], all;
    for (std::size_t g = 0; g < G; ++g) {
        d[g] = v - p.c[j + g];
        c[g] = mq_power<V, order>(p, d[g]);
    }
    if constexpr (G == 2) {
        all = c[0] * c[1];
        const V q = 1.0 / all;
        r[0] = c[1] * q;
        r[1] = c[0] * q;
    } else {
        const V low = c[0] * c[1], high = c[2] * c[3];
        all = low * high;
        const V q = 1.0 / all;
        const V q_low = high * q, q_high = low * q;
        r[0] = c[1] * q_low;
        r[1] = c[0] * q_low;
        r[2] = c[3] * q_high;
        r[3] = c[2] * q_high;
    }
    bool safe = true;
    for (std::size_t l = 0; l < w; ++l) safe &= all[l] < 0x1p1000;
    if (!safe) [[unlikely]] {
        for (std::size_t l = 0; l < w; ++l) {
            if (all[l] < 0x1p1000) continue;
            for (std::size_t g = 0; g < G; ++g) r[g][l] = 1.0 / c[g][l];
        }
    }
    for (std::size_t g = 0; g < G; ++g) acc = acc + (p.w[j + g] * mq_term<V, order>(p, d[g], r[g]));
    return acc;
}

// sums_of for the derivative of the kernel sum: each lane adds
// w_j dphi(v - c_j) in centre order.
template <class V, RbfKernel kernel, int order>
[[gnu::always_inline]] inline void derivative_sums_of(const Sums& p, const double* xs, double* out,
                                                      std::size_t count) {
    in_lanes<V>(
        xs, out, count, [&p](V v) __attribute__((always_inline)) {
            V acc;
            simd::broadcast(acc, 0.0);
            if constexpr (kernel == RbfKernel::Multiquadric) {
                std::size_t j = 0;
                for (; j + 3 < p.n; j += 4) acc = mq_group_sum<V, order, 4>(p, v, j, acc);
                if (j + 1 < p.n) {
                    acc = mq_group_sum<V, order, 2>(p, v, j, acc);
                    j += 2;
                }
                if (j < p.n) {
                    const V d = v - p.c[j];
                    acc = acc + (p.w[j] * mq_term<V, order>(p, d, 1.0 / mq_power<V, order>(p, d)));
                }
            } else {
                for (std::size_t j = 0; j < p.n; ++j)
                    acc = acc + (p.w[j] * dphi_lanes<V, kernel, order>(p, v - p.c[j]));
            }
            return acc;
        });
}

struct DerivativeSumsBatch {
    template <class V, int order>
    [[gnu::always_inline]] static void of_order(RbfKernel kernel, const Sums& p, const double* xs,
                                                double* out, std::size_t count) {
        switch (kernel) {
            case RbfKernel::Gaussian:
                return derivative_sums_of<V, RbfKernel::Gaussian, order>(p, xs, out, count);
            case RbfKernel::Multiquadric:
                return derivative_sums_of<V, RbfKernel::Multiquadric, order>(p, xs, out, count);
            case RbfKernel::InverseMultiquadric:
                return derivative_sums_of<V, RbfKernel::InverseMultiquadric, order>(p, xs, out, count);
            case RbfKernel::ThinPlateSpline:
                return derivative_sums_of<simd::v2d, RbfKernel::ThinPlateSpline, order>(p, xs, out, count);
            case RbfKernel::Linear:
                return derivative_sums_of<V, RbfKernel::Linear, order>(p, xs, out, count);
        }
    }

    template <class V>
    [[gnu::always_inline]] static void run(RbfKernel kernel, int order, const Sums& p, const double* xs,
                                           double* out, std::size_t count) {
        if (order == 1) return of_order<V, 1>(kernel, p, xs, out, count);
        return of_order<V, 2>(kernel, p, xs, out, count);
    }
};

constexpr auto derivative_sums_kernels = simd::AtEveryLevel<DerivativeSumsBatch, RbfKernel, int, const Sums&,
                                                            const double*, double*, std::size_t>::kernels;

// erf(x2) - erf(x1) without the cancellation of two values near +-1: where
// both arguments lie on one side of 0, the difference of the complementary
// functions of the tail.
double erf_difference(double x1, double x2) {
    if (x1 > 0.0 && x2 > 0.0) return std::erfc(x1) - std::erfc(x2);
    if (x1 < 0.0 && x2 < 0.0) return std::erfc(-x2) - std::erfc(-x1);
    return std::erf(x2) - std::erf(x1);
}

// asinh(t2) - asinh(t1); on one side of 0 as the single
// asinh(t2 sqrt(1 + t1^2) - t1 sqrt(1 + t2^2)), its argument written as
// (t2 - t1)(t2 + t1) / (t2 sqrt(1 + t1^2) + t1 sqrt(1 + t2^2)), which does
// not cancel.
double asinh_difference(double t1, double t2) {
    if ((t1 > 0.0 && t2 > 0.0) || (t1 < 0.0 && t2 < 0.0)) {
        const double s1 = std::sqrt(t1 * t1 + 1.0), s2 = std::sqrt(t2 * t2 + 1.0);
        return std::asinh(((t2 - t1) * (t2 + t1)) / (t2 * s1 + t1 * s2));
    }
    return std::asinh(t2) - std::asinh(t1);
}
}  // namespace

Result<double> RbfCore::derivative(double x, std::uint64_t order) const {
    if (order == 0) return eval(x);
    double out = 0.0;
    if (Status s = derivative_many(std::span<const double>(&x, 1), order, std::span<double>(&out, 1)); !s)
        return s.failure<double>();
    return out;
}

Status RbfCore::derivative_many(std::span<const double> xs, std::uint64_t order,
                                std::span<double> out) const {
    if (xs.size() != out.size()) return CoreError::length_mismatch("input", "output", xs.size(), out.size());
    if (!fitted_) return CoreError::not_fitted(hint);
    if (order == 0) {
        direct_sums(xs, out);  // eval's bits, point by point (not the recurrence of eval_many)
        return {};
    }
    if (kernel_ == RbfKernel::Linear && order >= 2) {
        // A sum of |x - c_j| is piecewise linear.
        for (std::size_t i = 0; i < xs.size(); ++i) out[i] = xs[i] != xs[i] ? xs[i] : 0.0;
        return {};
    }
    if (order > 2)
        return CoreError::invalid("derivative order " + std::to_string(order) + " is not supported by the " +
                                  kernel_name(kernel_) + " kernel (orders 0, 1 and 2 are)");
    const Sums p{x_values_.data(), weights_.data(), x_values_.size(), epsilon_, epsilon_ * epsilon_};
    derivative_sums_kernels.get()(kernel_, static_cast<int>(order), p, xs.data(), out.data(), xs.size());
    return {};
}

Result<double> RbfCore::integrate(double a, double b) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return oriented_integral(a, b, [this](double lo, double hi) {
        const double eps = epsilon_;
        double acc = 0.0;
        for (std::size_t j = 0; j < x_values_.size(); ++j) {
            const double d1 = lo - x_values_[j], d2 = hi - x_values_[j];
            double term = 0.0;
            switch (kernel_) {
                case RbfKernel::Gaussian:
                    // int exp(-(eps d)^2) dd = sqrt(pi) / (2 eps) erf(eps d)
                    term = (0.886226925452758 / eps) * erf_difference(eps * d1, eps * d2);
                    break;
                case RbfKernel::Multiquadric: {
                    // int sqrt((eps d)^2 + 1) dd = (t sqrt(t^2 + 1) + asinh t) / (2 eps), t = eps d
                    const double t1 = eps * d1, t2 = eps * d2;
                    const double algebraic = t2 * std::sqrt(t2 * t2 + 1.0) - t1 * std::sqrt(t1 * t1 + 1.0);
                    term = (algebraic + asinh_difference(t1, t2)) / (eps + eps);
                    break;
                }
                case RbfKernel::InverseMultiquadric:
                    // int 1 / sqrt((eps d)^2 + 1) dd = asinh(eps d) / eps
                    term = asinh_difference(eps * d1, eps * d2) / eps;
                    break;
                case RbfKernel::ThinPlateSpline: {
                    // int d^2 ln|d| dd = d^3 (3 ln|d| - 1) / 9, 0 at d = 0
                    const auto f = [](double d) {
                        return d == 0.0 ? 0.0 : ((d * d) * d) * (3.0 * std::log(std::fabs(d)) - 1.0) / 9.0;
                    };
                    term = f(d2) - f(d1);
                    break;
                }
                case RbfKernel::Linear:
                    // int |d| dd = d |d| / 2
                    term = (d2 * std::fabs(d2) - d1 * std::fabs(d1)) * 0.5;
                    break;
            }
            acc = acc + weights_[j] * term;
        }
        return acc;
    });
}

void RbfCore::direct_sums(std::span<const double> xs, std::span<double> out) const {
    const Sums p{x_values_.data(), weights_.data(), x_values_.size(), epsilon_, epsilon_ * epsilon_};
    sums_kernels.get()(kernel_, p, xs.data(), out.data(), xs.size());
}

namespace {
// Constants of the recurrence, shared by all points of a batch.
struct Recurrence {
    const double* c;  // centres c_0 + j h
    const double* w;  // weights
    std::size_t n;
    double eps2, e, rho, g, two;

    // Index of the nearest centre: round((v - c_0) / h) clamped to [0, n - 1],
    // NaN to 0.
    std::size_t nearest(double v) const {
        const double k = std::round((v - c[0]) * g);  // halves away from zero
        if (k >= static_cast<double>(n - 1)) return n - 1;
        if (k > 0.0) return static_cast<std::size_t>(k);
        return 0;
    }
};

// The recurrence for up to width<V> points that share the nearest centre m,
// one point per lane; spare lanes repeat the last point and are dropped.
// Each lane performs exactly the steps of the scalar recurrence:
//     t = v - c_m,  u0 = exp((-t) (eps2 t)),  acc = w_m u0,
//     rightwards: r = exp((two t) - e); u = u0 r; acc += w_(m+1) u;
//                 then r = r rho; u = u r; acc += w_j u   for j = m+2 .. n-1,
//     leftwards:  r = exp((t (-two)) - e); u = u0;
//                 u = u r; acc += w_j u; r = r rho         for j = m-1 .. 0.
template <class V>
[[gnu::always_inline]] inline void recurrence_group(const Recurrence& p, std::size_t m,
                                                    const std::size_t* idx, std::size_t count,
                                                    const double* xs, double* out) {
    constexpr std::size_t w = simd::width<V>;
    const std::size_t n = p.n;
    double lanes[w], acc_out[w];
    for (std::size_t l = 0; l < w; ++l) lanes[l] = xs[idx[std::min(l, count - 1)]] - p.c[m];
    const V t = simd::load<V>(lanes);
    const double* const wt = p.w;
    const double rho = p.rho;
    const V start = lane_exp::exp((-t) * (p.eps2 * t));
    V acc = wt[m] * start;
    if (m + 1 < n) {
        V r = lane_exp::exp((p.two * t) - p.e);
        V u = start * r;
        acc = acc + (wt[m + 1] * u);
        for (std::size_t j = m + 2; j < n; ++j) {
            r = r * rho;
            u = u * r;
            acc = acc + (wt[j] * u);
        }
    }
    if (m > 0) {
        V r = lane_exp::exp((t * (-p.two)) - p.e);
        V u = start;
        for (std::size_t j = m; j-- > 0;) {
            u = u * r;
            acc = acc + (wt[j] * u);
            r = r * rho;
        }
    }
    simd::store<V>(acc_out, acc);
    for (std::size_t l = 0; l < count; ++l) out[idx[l]] = acc_out[l];
}

// Points grouped by nearest centre (a counting sort of their indices), each
// bucket in groups of width<V>.
struct RecurrenceBatch {
    template <class V>
    [[gnu::always_inline]] static void run(const Recurrence& p, const double* xs, double* out,
                                           const std::size_t* order, const std::size_t* bucket_end) {
        constexpr std::size_t w = simd::width<V>;
        std::size_t begin = 0;
        for (std::size_t m = 0; m < p.n; ++m) {
            const std::size_t end = bucket_end[m];
            for (std::size_t i = begin; i < end; i += w)
                recurrence_group<V>(p, m, order + i, std::min(w, end - i), xs, out);
            begin = end;
        }
    }
};

constexpr auto batch_kernels = simd::AtEveryLevel<RecurrenceBatch, const Recurrence&, const double*, double*,
                                                  const std::size_t*, const std::size_t*>::kernels;
}  // namespace

void RbfCore::gaussian_recurrence(std::span<const double> xs, std::span<double> out, double h) const {
    Recurrence p{};
    p.c = x_values_.data();
    p.w = weights_.data();
    p.n = x_values_.size();
    p.eps2 = epsilon_ * epsilon_;
    p.e = (h * p.eps2) * h;
    p.rho = lane_exp::exp(-2.0 * p.e);
    p.g = 1.0 / h;
    p.two = (p.eps2 + p.eps2) * h;

    // Counting sort of the points by nearest centre: then a group of lanes
    // walks the same centres, and each lane only its own point's sum.
    const std::size_t count = xs.size();
    std::vector<std::size_t> nearest(count);
    std::vector<std::size_t> bucket_end(p.n, 0);
    for (std::size_t i = 0; i < count; ++i) {
        nearest[i] = p.nearest(xs[i]);
        ++bucket_end[nearest[i]];
    }
    std::size_t total = 0;
    for (std::size_t& b : bucket_end) {
        total += b;
        b = total - b;  // the bucket's start for now
    }
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[bucket_end[nearest[i]]++] = i;

    batch_kernels.get()(p, xs.data(), out.data(), order.data(), bucket_end.data());
}

Result<std::vector<double>> RbfCore::weights() const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return weights_;
}

Status RbfCore::restore(std::vector<double> x, std::vector<double> weights) {
    if (Status s = check_nodes(x, weights.size(), "weights", "x and weights"); !s) return s;
    std::optional<double> spacing;
    if (detect_relatively_uniform_spacing(x)) spacing = x[1] - x[0];
    spacing_ = spacing;
    x_values_ = std::move(x);
    weights_ = std::move(weights);
    fitted_ = true;
    return {};
}

}  // namespace curvanta
