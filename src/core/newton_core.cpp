#include "newton_core.hpp"

#include <cstring>

namespace curvanta {

namespace {
constexpr const char* hint = "Call fit(x, y) first.";

// Two lanes of plain IEEE doubles. Each lane sees exactly the operations that
// the scalar code would perform on it, in the same order; the compiler lowers
// these to SSE2 on x86-64 and to NEON on AArch64.
typedef double Pair __attribute__((vector_size(16)));

Pair load_pair(const double* p) noexcept {
    Pair v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store_pair(double* p, Pair v) noexcept {
    std::memcpy(p, &v, sizeof v);
}
}  // namespace

double newton_form_at(std::span<const double> z, std::span<const double> c, double x) noexcept {
    const std::size_t m = c.size();
    double g = c[m - 1];
    for (std::size_t k = m - 1; k-- > 0;) g = g * (x - z[k]) + c[k];
    return g;
}

namespace {
// Each group of eight queries is four pairs, two lanes each, sharing every
// loaded node and coefficient: four independent chains hide part of the
// latency of each step's multiply and add.
void eights_baseline(const double* z, const double* c, std::size_t m, const double* in, double* res,
                     std::size_t groups) noexcept {
    const double top = c[m - 1];
    for (std::size_t g = 0; g < groups; ++g, in += 8, res += 8) {
        const Pair x0 = load_pair(in), x1 = load_pair(in + 2), x2 = load_pair(in + 4), x3 = load_pair(in + 6);
        Pair g0 = {top, top}, g1 = g0, g2 = g0, g3 = g0;
        for (std::size_t k = m - 1; k-- > 0;) {
            const double zk = z[k];
            const double ck = c[k];
            g0 = g0 * (x0 - zk) + ck;
            g1 = g1 * (x1 - zk) + ck;
            g2 = g2 * (x2 - zk) + ck;
            g3 = g3 * (x3 - zk) + ck;
        }
        store_pair(res, g0);
        store_pair(res + 2, g1);
        store_pair(res + 4, g2);
        store_pair(res + 6, g3);
    }
}

#if defined(__x86_64__) || defined(__i386__)
typedef double Quad __attribute__((vector_size(32)));

__attribute__((target("avx"))) Quad load_quad(const double* p) noexcept {
    Quad v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

__attribute__((target("avx"))) void store_quad(double* p, Quad v) noexcept {
    std::memcpy(p, &v, sizeof v);
}

// With AVX a group of eight is two registers of four lanes. The nested step is
// bound by the latency of its multiply and add, so two groups share each pass
// over the coefficients: four chains in flight, as in the baseline.
__attribute__((target("avx"))) void eights_avx(const double* z, const double* c, std::size_t m,
                                               const double* in, double* res, std::size_t groups) noexcept {
    const double top = c[m - 1];
    std::size_t g = 0;
    for (; g + 2 <= groups; g += 2, in += 16, res += 16) {
        const Quad x0 = load_quad(in), x1 = load_quad(in + 4), x2 = load_quad(in + 8),
                   x3 = load_quad(in + 12);
        Quad g0 = {top, top, top, top}, g1 = g0, g2 = g0, g3 = g0;
        for (std::size_t k = m - 1; k-- > 0;) {
            const double zk = z[k];
            const double ck = c[k];
            g0 = g0 * (x0 - zk) + ck;
            g1 = g1 * (x1 - zk) + ck;
            g2 = g2 * (x2 - zk) + ck;
            g3 = g3 * (x3 - zk) + ck;
        }
        store_quad(res, g0);
        store_quad(res + 4, g1);
        store_quad(res + 8, g2);
        store_quad(res + 12, g3);
    }
    if (g < groups) {
        const Quad x0 = load_quad(in), x1 = load_quad(in + 4);
        Quad g0 = {top, top, top, top}, g1 = g0;
        for (std::size_t k = m - 1; k-- > 0;) {
            const double zk = z[k];
            const double ck = c[k];
            g0 = g0 * (x0 - zk) + ck;
            g1 = g1 * (x1 - zk) + ck;
        }
        store_quad(res, g0);
        store_quad(res + 4, g1);
    }
}

bool have_avx() noexcept {
    static const bool yes = __builtin_cpu_supports("avx");
    return yes;
}
#endif

void newton_form_batch(std::span<const double> z, std::span<const double> c, std::span<const double> xs,
                       std::span<double> out, bool use_avx) noexcept {
    const std::size_t m = c.size();
    const std::size_t count = xs.size();
    const double* in = xs.data();
    double* res = out.data();
    const std::size_t groups = count / 8;
#if defined(__x86_64__) || defined(__i386__)
    if (use_avx)
        eights_avx(z.data(), c.data(), m, in, res, groups);
    else
        eights_baseline(z.data(), c.data(), m, in, res, groups);
#else
    (void)use_avx;
    eights_baseline(z.data(), c.data(), m, in, res, groups);
#endif
    std::size_t i = groups * 8;
    if (i + 4 <= count) {
        const double top = c[m - 1];
        const Pair x0 = load_pair(in + i), x1 = load_pair(in + i + 2);
        Pair g0 = {top, top}, g1 = g0;
        for (std::size_t k = m - 1; k-- > 0;) {
            const double zk = z[k];
            const double ck = c[k];
            g0 = g0 * (x0 - zk) + ck;
            g1 = g1 * (x1 - zk) + ck;
        }
        store_pair(res + i, g0);
        store_pair(res + i + 2, g1);
        i += 4;
    }
    for (; i < count; ++i) res[i] = newton_form_at(z, c, in[i]);
}
}  // namespace

void newton_form_many(std::span<const double> z, std::span<const double> c, std::span<const double> xs,
                      std::span<double> out) noexcept {
#if defined(__x86_64__) || defined(__i386__)
    newton_form_batch(z, c, xs, out, have_avx());
#else
    newton_form_batch(z, c, xs, out, false);
#endif
}

void newton_form_many_portable(std::span<const double> z, std::span<const double> c,
                               std::span<const double> xs, std::span<double> out) noexcept {
    newton_form_batch(z, c, xs, out, false);
}

Status NewtonCore::fit(std::vector<double> x, std::vector<double> y) {
    const std::size_t n = x.size();
    if (n != y.size()) return CoreError::length_mismatch("x", "y", n, y.size());
    if (n == 0) return CoreError::empty_input("x and y");
    // A repeated x would divide by zero and a NaN or infinite one poison every
    // coefficient: a fit that could only answer inf or NaN is refused.
    if (Status s = check_distinct_x(x); !s) return s;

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
    if (!fitted_) return CoreError::not_fitted(hint);
    if (xs.size() != out.size()) return CoreError::length_mismatch("input", "output", xs.size(), out.size());
    newton_form_many(x_values_, coefficients_, xs, out);
    return {};
}

Result<std::vector<double>> NewtonCore::get_coefficients() const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return coefficients_;
}

Status NewtonCore::restore(std::vector<double> x, std::vector<double> coefficients) {
    const std::size_t n = x.size();
    if (n != coefficients.size())
        return CoreError::length_mismatch("x", "coefficients", n, coefficients.size());
    if (n == 0) return CoreError::empty_input("x and coefficients");
    if (Status s = check_distinct_x(x); !s) return s;
    x_values_ = std::move(x);
    coefficients_ = std::move(coefficients);
    fitted_ = true;
    return {};
}

}  // namespace curvanta
