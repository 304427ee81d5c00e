#include "chebyshev_core.hpp"

#include <cmath>
#include <new>
#include <string>

#include "chebyshev_lanes.hpp"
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
    return outside_range(x, x_min, x_max);
}

// Index within xs[0..width) of the first input outside [lo, hi], or width.
// A NaN input compares false both ways and passes.
std::size_t first_outside(const double* xs, std::size_t width, ChebyshevCore::Window w) {
    bool bad = false;
    for (std::size_t j = 0; j < width; ++j) bad |= (xs[j] < w.lo) | (xs[j] > w.hi);
    if (!bad) return width;
    std::size_t j = 0;
    while (!(xs[j] < w.lo || xs[j] > w.hi)) ++j;
    return j;
}

// The same test on the reference interval, as |x| > 1 (when `checked`).
std::size_t first_outside_unit(const double* xs, std::size_t width, bool checked) {
    if (!checked) return width;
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
    // NaN or infinite bounds would make every node and every answer NaN.
    if (!std::isfinite(x_min) || !std::isfinite(x_max))
        return CoreError::invalid("x_min and x_max must be finite");
    if (x_min >= x_max) return CoreError::invalid("x_min must be less than x_max");
    // So would a width beyond the largest double (half of it is taken for the nodes).
    if (!std::isfinite(x_max - x_min)) return CoreError::invalid("x_max - x_min must be finite");
    // A count that no vector can hold is an allocation failure like any
    // other, not the std::length_error the constructor would throw.
    if (n_points > std::vector<double>().max_size()) throw std::bad_alloc();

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
        return CoreError::invalid("Expected " + std::to_string(n) +
                                  " y values (one for each Chebyshev node), got " + std::to_string(y.size()));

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

namespace {
// sum_k c_k T_k(u) by Clenshaw's recurrence.
double clenshaw_sum(std::span<const double> coefficients, double u) noexcept {
    const double* c = coefficients.data();
    const double u2 = u + u;
    double b1 = 0.0;  // b_{k+1}
    double b2 = 0.0;  // b_{k+2}
    for (std::size_t k = coefficients.size(); k-- > 0;) {
        const double b0 = ((u2 * b1) + c[k]) - b2;
        b2 = b1;
        b1 = b0;
    }
    return b1 - u * b2;
}

// The same sum term by term, T_k(u) from the three-term recurrence.
double direct_sum(std::span<const double> coefficients, double u) noexcept {
    const double* c = coefficients.data();
    const std::size_t n = coefficients.size();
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

// numpy.polynomial.chebyshev.chebder(c, order, scl), the same operations in
// the same order: each differentiation scales the series by scl, then
//     d_{j-1} = (2j) c_j,  c_{j-2} += (j c_j) / (j - 2)   for j = n .. 3,
//     d_1 = 4 c_2,  d_0 = c_1
// with n + 1 the current length. Needs order < c.size().
std::vector<double> chebder(std::vector<double> c, std::uint64_t order, double scl) {
    for (std::uint64_t i = 0; i < order; ++i) {
        const std::size_t n = c.size() - 1;
        for (double& v : c) v = v * scl;
        std::vector<double> der(n);
        for (std::size_t j = n; j > 2; --j) {
            const double jd = static_cast<double>(j);
            der[j - 1] = (2.0 * jd) * c[j];
            c[j - 2] = c[j - 2] + (jd * c[j]) / (jd - 2.0);
        }
        if (n > 1) der[1] = 4.0 * c[2];
        der[0] = c[1];
        c = std::move(der);
    }
    return c;
}

// numpy's chebint(c, 1, scl=scl) up to its constant term, which is 0 here
// (the integral is a difference of two values): after scaling by scl,
//     t_1 = c_0,  t_2 = c_1 / 4,  then for j = 2 .. n-1
//     t_{j+1} = c_j / (2 (j + 1)),  t_{j-1} -= c_j / (2 (j - 1)).
std::vector<double> chebint(std::vector<double> c, double scl) {
    const std::size_t n = c.size();
    for (double& v : c) v = v * scl;
    std::vector<double> t(n + 1, 0.0);
    t[1] = c[0];
    if (n > 1) t[2] = c[1] / 4.0;
    for (std::size_t j = 2; j < n; ++j) {
        const double jd = static_cast<double>(j);
        t[j + 1] = c[j] / (2.0 * (jd + 1.0));
        t[j - 1] = t[j - 1] - c[j] / (2.0 * (jd - 1.0));
    }
    return t;
}
}  // namespace

double ChebyshevCore::clenshaw(double u) const noexcept {
    return clenshaw_sum(coefficients_, u);
}

double ChebyshevCore::direct(double u) const noexcept {
    return direct_sum(coefficients_, u);
}

double ChebyshevCore::to_reference(double x) const noexcept {
    return ((x - x_min_) + (x - x_min_)) / (x_max_ - x_min_) - 1.0;
}

double ChebyshevCore::series_at(std::span<const double> c, double u) const noexcept {
    return use_clenshaw_ ? clenshaw_sum(c, u) : direct_sum(c, u);
}

Result<double> ChebyshevCore::eval(double x) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    if (outside(x)) return out_of_range(x, x_min_, x_max_);  // NaN passes
    const double u = to_reference(x);
    return use_clenshaw_ ? clenshaw(u) : direct(u);
}

std::vector<double> ChebyshevCore::derivative_series(std::uint64_t order) const {
    if (order == 0) return coefficients_;
    if (order >= coefficients_.size()) return {};
    return chebder(coefficients_, order, 2.0 / (x_max_ - x_min_));
}

Result<double> ChebyshevCore::derivative(double x, std::uint64_t order) const {
    if (order == 0) return eval(x);
    if (!fitted_) return CoreError::not_fitted(hint);
    if (outside(x)) return out_of_range(x, x_min_, x_max_);
    if (order >= coefficients_.size()) return x != x ? x : 0.0;  // above the degree
    return series_at(derivative_series(order), to_reference(x));
}

Status ChebyshevCore::derivative_many(std::span<const double> xs, std::uint64_t order,
                                      std::span<double> out) const {
    if (Status ready = check_batch(fitted_, hint, xs.size(), out.size()); !ready) return ready;
    // All inputs are checked before the first is written.
    const std::size_t len = xs.size();
    const std::size_t bad = first_outside(xs.data(), len, window());
    if (bad != len) return out_of_range(xs[bad], x_min_, x_max_);
    if (order >= coefficients_.size() && order > 0) {
        for (std::size_t i = 0; i < len; ++i) out[i] = xs[i] != xs[i] ? xs[i] : 0.0;
        return {};
    }
    const std::vector<double> c = derivative_series(order);
    if (!use_clenshaw_) {
        for (std::size_t i = 0; i < len; ++i) out[i] = direct_sum(c, to_reference(xs[i]));
        return {};
    }
    // Blocks of lanes on u mapped as eval maps it, each lane Clenshaw's steps
    // in the scalar order: the bits of derivative(x, order), and for order 0
    // those of eval(x).
    const chebyshev_lanes::BlockKernels& kernels = chebyshev_lanes::kernels_at(simd::active());
    alignas(64) double u[32];
    const auto run = [&](std::size_t i, std::size_t width, chebyshev_lanes::BlockKernel kernel) {
        for (std::size_t j = 0; j < width; ++j) u[j] = to_reference(xs[i + j]);
        kernel(c.data(), c.size(), u, out.data() + i);
    };
    std::size_t i = 0;
    for (; len - i >= 32; i += 32) run(i, 32, kernels.width32);
    if (len - i >= 16) {
        run(i, 16, kernels.width16);
        i += 16;
    }
    if (len - i >= 8) {
        run(i, 8, kernels.width8);
        i += 8;
    }
    if (len - i >= 4) {
        run(i, 4, kernels.width4);
        i += 4;
    }
    for (; i < len; ++i) out[i] = clenshaw_sum(c, to_reference(xs[i]));
    return {};
}

Result<double> ChebyshevCore::integrate(double a, double b) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    // An infinite bound gets the bounds error every core gives, not the range error.
    if (Status s = check_integration_bounds(a, b); !s) return s.failure<double>();
    if (outside(a)) return out_of_range(a, x_min_, x_max_);  // NaN passes
    if (outside(b)) return out_of_range(b, x_min_, x_max_);
    // F(u_b) - F(u_a) with F the integral series.
    return oriented_integral(a, b, [this](double lo, double hi) {
        const std::vector<double> f = chebint(coefficients_, (x_max_ - x_min_) * 0.5);
        return series_at(f, to_reference(hi)) - series_at(f, to_reference(lo));
    });
}

Result<std::vector<double>> ChebyshevCore::coefficients() const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return coefficients_;
}

Status ChebyshevCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    if (Status ready = check_batch(fitted_, hint, xs.size(), out.size()); !ready) return ready;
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

Status ChebyshevCore::eval_many_clenshaw(std::span<const double> xs, std::span<double> out) const {
    const chebyshev_lanes::BlockKernels& kernels = chebyshev_lanes::kernels_at(simd::active());
    const double* c = coefficients_.data();
    const std::size_t n = coefficients_.size();
    const std::size_t len = xs.size();
    const ChebyshevCore::Window w = window();
    // u = (x - x_min) s - 1, not x s + o with o = -1 - x_min s: far from 0
    // for its width (x_min = 1e9, width 2e-3) x s and o are both near 1e12,
    // and their sum keeps only the last few bits of u. The difference keeps
    // them all. On [-1, 1] u is x itself, as in the unmapped blocks below.
    const double s = 2.0 / (x_max_ - x_min_);
    const bool unit = x_min_ == -1.0 && x_max_ == 1.0;
    const auto map = [&](double x) { return unit ? x : (x - x_min_) * s - 1.0; };

    // Validates a whole block, maps it into u and runs it; the inputs are all
    // read before the first result is written, so xs and out may coincide.
    alignas(64) double u[32];
    const auto run = [&](std::size_t i, std::size_t width, chebyshev_lanes::BlockKernel kernel) -> Status {
        const std::size_t bad = first_outside(xs.data() + i, width, w);
        if (bad != width) return out_of_range(xs[i + bad], x_min_, x_max_);
        for (std::size_t j = 0; j < width; ++j) u[j] = map(xs[i + j]);
        kernel(c, n, u, out.data() + i);
        return {};
    };

    std::size_t i = 0;
    if (unit && len >= 32) {
        // On [-1, 1] the blocks of 32 take the inputs as they are.
        for (; len - i >= 32; i += 32) {
            const std::size_t bad = first_outside_unit(xs.data() + i, 32, checks_range());
            if (bad != 32) return out_of_range(xs[i + bad], x_min_, x_max_);
            kernels.width32(c, n, xs.data() + i, out.data() + i);
        }
    } else {
        for (; len - i >= 32; i += 32)
            if (Status st = run(i, 32, kernels.width32); !st) return st;
    }
    if (len - i >= 16) {
        if (Status st = run(i, 16, kernels.width16); !st) return st;
        i += 16;
    }
    if (len - i >= 8) {
        if (Status st = run(i, 8, kernels.width8); !st) return st;
        i += 8;
    }
    if (len - i >= 4) {
        if (Status st = run(i, 4, kernels.width4); !st) return st;
        i += 4;
    }
    for (; i < len; ++i) {
        const double x = xs[i];
        if (outside(x)) return out_of_range(x, x_min_, x_max_);
        out[i] = clenshaw(map(x));
    }
    return {};
}

Status ChebyshevCore::restore(std::vector<double> coefficients) {
    if (coefficients.size() != nodes_.size())
        return CoreError::invalid("Expected " + std::to_string(nodes_.size()) + " coefficients, got " +
                                  std::to_string(coefficients.size()));
    coefficients_ = std::move(coefficients);
    fitted_ = true;
    return {};
}

}  // namespace curvanta
