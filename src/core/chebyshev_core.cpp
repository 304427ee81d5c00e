#include "chebyshev_core.hpp"

#include <cmath>
#include <new>
#include <string>

#include "format.hpp"

namespace curvanta {

namespace {
constexpr const char* hint = "Call fit(y) first.";
constexpr double pi = 3.141592653589793;

// cos(((2i + 1) * pi) / (2N)). Construction and fit both form the angle this
// way, so a node and the t used for it in the transform are the same double.
double node_cosine(std::uint64_t i, double n) {
    const double odd = static_cast<double>(i + i) + 1.0;
    return std::cos(odd * pi / (n + n));
}

[[gnu::cold]] CoreError out_of_range(double x, double x_min, double x_max) {
    return CoreError::invalid("x value " + format_fixed(x, 4) + " is outside interpolation range [" +
                              format_fixed(x_min, 4) + ", " + format_fixed(x_max, 4) + "]");
}

// Two-lane vectors: every lane runs the scalar operations on its own input,
// in the same order (no FMA under -ffp-contract=off), so a lane's result is
// bit for bit the scalar recurrence.
using Lanes = double __attribute__((vector_size(16)));

inline Lanes splat(double v) { return Lanes{v, v}; }

// Clenshaw's recurrence for V two-lane vectors of u at once; each coefficient
// is loaded once for the whole block. The two carried terms swap roles
// instead of being moved: after a pair of steps `b1` again holds b_k.
template <std::size_t V>
void clenshaw_block(const double* c, std::size_t n, const Lanes (&u)[V], Lanes (&result)[V]) {
    Lanes u2[V];
    Lanes b1[V];  // b_{k+1}
    Lanes b2[V];  // b_{k+2}
    for (std::size_t j = 0; j < V; ++j) {
        u2[j] = u[j] + u[j];
        b1[j] = splat(0.0);
        b2[j] = splat(0.0);
    }
    std::size_t k = n;
#pragma GCC unroll 4
    for (; k >= 2; k -= 2) {
        const Lanes hi = splat(c[k - 1]);
        for (std::size_t j = 0; j < V; ++j) b2[j] = ((u2[j] * b1[j]) + hi) - b2[j];
        const Lanes lo = splat(c[k - 2]);
        for (std::size_t j = 0; j < V; ++j) b1[j] = ((u2[j] * b2[j]) + lo) - b1[j];
    }
    if (k == 1) {
        // Odd n: one step left; b1 holds b_1 and b2 holds b_2.
        const Lanes c0 = splat(c[0]);
        for (std::size_t j = 0; j < V; ++j) {
            const Lanes b0 = ((u2[j] * b1[j]) + c0) - b2[j];
            result[j] = b0 - u[j] * b1[j];
        }
    } else {
        // Even n: b1 holds b_0 and b2 holds b_1.
        for (std::size_t j = 0; j < V; ++j) result[j] = b1[j] - u[j] * b2[j];
    }
}

struct Window {
    double lo;
    double hi;
};

// Index within xs[0..width) of the first input outside [lo, hi], or width.
// A NaN input compares false both ways and passes.
std::size_t first_outside(const double* xs, std::size_t width, Window w) {
    bool bad = false;
    for (std::size_t j = 0; j < width; ++j) bad |= (xs[j] < w.lo) | (xs[j] > w.hi);
    if (!bad) return width;
    std::size_t j = 0;
    while (!(xs[j] < w.lo || xs[j] > w.hi)) ++j;
    return j;
}

// The same test on the reference interval, as |x| > 1.
std::size_t first_outside_unit(const double* xs, std::size_t width) {
    bool bad = false;
    for (std::size_t j = 0; j < width; ++j) bad |= std::fabs(xs[j]) > 1.0;
    if (!bad) return width;
    std::size_t j = 0;
    while (!(std::fabs(xs[j]) > 1.0)) ++j;
    return j;
}
}  // namespace

Result<ChebyshevCore> ChebyshevCore::create(std::uint64_t n_points, double x_min, double x_max,
                                            bool use_clenshaw) {
    if (n_points == 0) return CoreError::invalid("n_points must be positive");
    if (x_min >= x_max) return CoreError::invalid("x_min must be less than x_max");  // NaN passes
    std::vector<double> probe;
    if (n_points > probe.max_size()) throw std::bad_alloc();  // not length_error: a count too large to hold

    const std::uint64_t n = n_points;
    const std::uint64_t h = n / 2;
    const double big_n = static_cast<double>(n);
    const double mid = (x_min + x_max) * 0.5;
    const double half = (x_max - x_min) * 0.5;
    std::vector<double> nodes(n);
    for (std::uint64_t i = 0; i < h; ++i) {
        const double f = node_cosine(i, big_n) * half;
        nodes[i] = mid + f;
        nodes[n - 1 - i] = mid - f;
    }
    if (n % 2 == 1) nodes[h] = mid;  // exactly mid: cos(pi/2) is not 0 in doubles
    return ChebyshevCore(std::move(nodes), x_min, x_max, use_clenshaw);
}

Status ChebyshevCore::fit(std::span<const double> y) {
    const std::size_t n = nodes_.size();
    if (y.size() != n)
        return CoreError::invalid("Expected " + std::to_string(n) + " y values (one for each Chebyshev node), got " +
                                  std::to_string(y.size()));

    const std::size_t h = n / 2;
    const double big_n = static_cast<double>(n);
    std::vector<double> r(n, 0.0);  // the accumulators, scaled in place into c at the end

    // Pairs (j, n-1-j) at t and -t: even degrees take s = y_j + y_{n-1-j},
    // odd degrees d = y_j - y_{n-1-j}. T_k(t) runs as two recurrences in T_2,
    //     T_k = 2 T_2 T_{k-2} - T_{k-4},
    // one over the even and one over the odd degrees.
    for (std::size_t i = 0; i < h; ++i) {
        const double t = node_cosine(i, big_n);
        const double s = y[i] + y[n - 1 - i];
        const double d = y[i] - y[n - 1 - i];
        r[0] = r[0] + s;
        r[1] = r[1] + t * d;
        if (n <= 2) continue;
        const double p2 = t * (t + t) - 1.0;
        r[2] = r[2] + p2 * s;
        if (n <= 3) continue;
        double p3 = (t + t) * p2 - t;
        r[3] = r[3] + p3 * d;
        // Sliding window P_{k-4} .. P_{k-1}.
        double pa = 1.0, pb = t, pc = p2, pd = p3;
        for (std::size_t k = 4; k < n; ++k) {
            const double pk = (p2 + p2) * pc - pa;  // product first, then the subtraction
            r[k] = r[k] + pk * ((k % 2 == 0) ? s : d);
            pa = pb;
            pb = pc;
            pc = pd;
            pd = pk;
        }
    }

    // The middle node of odd n comes last in every accumulator. Its t is
    // cos(pi/2) in doubles, tiny but not zero; the ordinary three-term
    // recurrence carries it.
    if (n % 2 == 1) {
        const double v = y[h];
        r[0] = r[0] + v;
        if (n > 1) {
            const double t = node_cosine(h, big_n);
            r[1] = r[1] + t * v;
            double p_prev = t;
            double p = t * (t + t) - 1.0;
            r[2] = r[2] + p * v;
            for (std::size_t k = 3; k < n; ++k) {
                const double pk = (t + t) * p - p_prev;
                r[k] = r[k] + v * pk;
                p_prev = p;
                p = pk;
            }
        }
    }

    r[0] = r[0] / big_n;
    const double scale = 2.0 / big_n;
    for (std::size_t k = 1; k < n; ++k) r[k] = r[k] * scale;

    coefficients_ = std::move(r);
    fitted_ = true;
    return {};
}

double ChebyshevCore::clenshaw(double u) const noexcept {
    const double* c = coefficients_.data();
    const double u2 = u + u;
    double b1 = 0.0;  // b_{k+1}
    double b2 = 0.0;  // b_{k+2}
    for (std::size_t k = coefficients_.size(); k-- > 0;) {
        const double b0 = ((u2 * b1) + c[k]) - b2;
        b2 = b1;
        b1 = b0;
    }
    return b1 - u * b2;
}

double ChebyshevCore::direct(double u) const noexcept {
    const double* c = coefficients_.data();
    const std::size_t n = coefficients_.size();
    double sum = 0.0;
    double p_prev = 1.0;  // P_{k-2}
    double p = u;         // P_{k-1}
    sum = sum + 1.0 * c[0];
    if (n > 1) sum = sum + u * c[1];
    for (std::size_t k = 2; k < n; ++k) {
        const double pk = (u + u) * p - p_prev;
        sum = sum + pk * c[k];
        p_prev = p;
        p = pk;
    }
    return sum;
}

Result<double> ChebyshevCore::eval(double x) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    if (x < x_min_ || x > x_max_) return out_of_range(x, x_min_, x_max_);  // NaN passes
    const double u = ((x - x_min_) + (x - x_min_)) / (x_max_ - x_min_) - 1.0;
    return use_clenshaw_ ? clenshaw(u) : direct(u);
}

Result<std::vector<double>> ChebyshevCore::coefficients() const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return coefficients_;
}

Status ChebyshevCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    if (xs.size() != out.size()) return CoreError::length_mismatch("input", "output", xs.size(), out.size());
    return use_clenshaw_ ? eval_many_clenshaw(xs, out) : eval_many_direct(xs, out);
}

Status ChebyshevCore::eval_many_direct(std::span<const double> xs, std::span<double> out) const {
    for (std::size_t i = 0; i < xs.size(); ++i) {
        Result<double> r = eval(xs[i]);
        if (!r) return r.failure<std::monostate>();
        out[i] = r.value();
    }
    return {};
}

namespace {
// Validates, maps, evaluates and writes one block of 2V inputs. Every input
// is read before any output is written, so xs and out may be the same array.
template <std::size_t V>
bool run_block(const double* c, std::size_t n, const double* xs, double* out, Window w, double s, double o,
               std::size_t& failed) {
    constexpr std::size_t width = 2 * V;
    failed = first_outside(xs, width, w);
    if (failed != width) return false;
    Lanes u[V];
    for (std::size_t j = 0; j < V; ++j) u[j] = Lanes{xs[2 * j], xs[2 * j + 1]} * splat(s) + splat(o);
    Lanes result[V];
    clenshaw_block<V>(c, n, u, result);
    for (std::size_t j = 0; j < V; ++j) {
        out[2 * j] = result[j][0];
        out[2 * j + 1] = result[j][1];
    }
    return true;
}

// On [-1, 1] the mapping is the identity except that it turns -0.0 into +0.0:
// the inputs go in as they are.
bool run_unit_block(const double* c, std::size_t n, const double* xs, double* out, std::size_t& failed) {
    constexpr std::size_t V = 16;
    failed = first_outside_unit(xs, 2 * V);
    if (failed != 2 * V) return false;
    Lanes u[V];
    for (std::size_t j = 0; j < V; ++j) u[j] = Lanes{xs[2 * j], xs[2 * j + 1]};
    Lanes result[V];
    clenshaw_block<V>(c, n, u, result);
    for (std::size_t j = 0; j < V; ++j) {
        out[2 * j] = result[j][0];
        out[2 * j + 1] = result[j][1];
    }
    return true;
}
}  // namespace

Status ChebyshevCore::eval_many_clenshaw(std::span<const double> xs, std::span<double> out) const {
    const double* c = coefficients_.data();
    const std::size_t n = coefficients_.size();
    const std::size_t len = xs.size();
    const Window w{x_min_, x_max_};
    const double s = 2.0 / (x_max_ - x_min_);
    const double o = -1.0 - (x_min_ * s);

    std::size_t i = 0;
    std::size_t failed = 0;
    if (x_min_ == -1.0 && x_max_ == 1.0 && len >= 32) {
        for (; len - i >= 32; i += 32)
            if (!run_unit_block(c, n, xs.data() + i, out.data() + i, failed))
                return out_of_range(xs[i + failed], x_min_, x_max_);
    } else {
        for (; len - i >= 32; i += 32)
            if (!run_block<16>(c, n, xs.data() + i, out.data() + i, w, s, o, failed))
                return out_of_range(xs[i + failed], x_min_, x_max_);
    }
    if (len - i >= 16) {
        if (!run_block<8>(c, n, xs.data() + i, out.data() + i, w, s, o, failed))
            return out_of_range(xs[i + failed], x_min_, x_max_);
        i += 16;
    }
    if (len - i >= 8) {
        if (!run_block<4>(c, n, xs.data() + i, out.data() + i, w, s, o, failed))
            return out_of_range(xs[i + failed], x_min_, x_max_);
        i += 8;
    }
    if (len - i >= 4) {
        if (!run_block<2>(c, n, xs.data() + i, out.data() + i, w, s, o, failed))
            return out_of_range(xs[i + failed], x_min_, x_max_);
        i += 4;
    }
    for (; i < len; ++i) {
        const double x = xs[i];
        if (x < x_min_ || x > x_max_) return out_of_range(x, x_min_, x_max_);
        out[i] = clenshaw(x * s + o);
    }
    return {};
}

}  // namespace curvanta
