#include "cubic_spline_core.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include "format.hpp"
#include "simd.hpp"
#include "spline_solve.hpp"

namespace curvanta {

namespace {
constexpr const char* hint = "Call fit(x, y) first.";
using spline_solve::make_segment;

// What a fit and a restore ask of x.
Status check_knots(const std::vector<double>& x) {
    if (x.size() < 2) return CoreError::invalid("Cubic spline interpolation requires at least 2 data points");
    return check_increasing_knots(x);
}

// Periodic ends join y_{n-1} to y_0. They must agree as closely as SciPy's
// CubicSpline asks (within 1e-15, absolute plus relative to y_{n-1}), which
// lets sampled periodic functions through (sin(2 pi) is -2.4e-16).
Status check_periodic(const std::vector<double>& y) {
    const double first = y.front(), last = y.back();
    if (!(std::fabs(first - last) <= 1e-15 + 1e-15 * std::fabs(last)))
        return CoreError::invalid("y[0] must equal y[-1] for periodic end conditions, got y[0] = " +
                                  format_shortest(first) + " and y[-1] = " + format_shortest(last));
    return {};
}

Status check_end(SplineEnd end, const char* side) {
    if (end.order != 1 && end.order != 2)
        return CoreError::invalid(std::string(side) +
                                  " end condition: the derivative order must be 1 or 2, got " +
                                  std::to_string(end.order));
    if (!std::isfinite(end.value))
        return CoreError::invalid(std::string(side) + " end condition: the value must be finite, got " +
                                  format_shortest(end.value));
    return {};
}
}  // namespace

Result<SplineEnds> SplineEnds::derivatives(SplineEnd left, SplineEnd right) {
    if (Status s = check_end(left, "left"); !s) return s.error();
    if (Status s = check_end(right, "right"); !s) return s.error();
    return SplineEnds(Kind::Derivatives, left, right);
}

Result<SplineEnds> SplineEnds::make(std::uint32_t kind, SplineEnd left, SplineEnd right) {
    switch (kind) {
        case 0:
            return SplineEnds();
        case 1:
            return natural();
        case 2:
            return clamped();
        case 3:
            return periodic();
        case 4:
            return derivatives(left, right);
        default:
            return CoreError::invalid("unknown end condition kind " + std::to_string(kind) +
                                      " (0 not-a-knot, 1 natural, 2 clamped, 3 periodic, 4 derivatives)");
    }
}

const char* SplineEnds::name() const noexcept {
    switch (kind_) {
        case Kind::Natural:
            return "natural";
        case Kind::Clamped:
            return "clamped";
        case Kind::Periodic:
            return "periodic";
        case Kind::Derivatives:
            return "derivatives";
        case Kind::NotAKnot:
            break;
    }
    return "not-a-knot";
}

void spline_solve::solve_plain(const double* x, const double* y, std::size_t n, CubicSegment* seg) {
    const std::size_t m = n - 2;
    Scratch k(n - 2);
    Sweep w = first_row(x, y, k);
    for (std::size_t r = 1; r + 1 < m; ++r) eliminate_row(x, y, k, r, w);
    const double c_lo = last_rows(x, y, n, k, w, seg);
    substitute_rows(x, y, k, seg, 0, m - 2, c_lo);
    first_segment(x, y, k.slope(0), seg);
}

Status CubicSplineCore::fit(std::vector<double> x, std::vector<double> y) {
    const std::size_t n = x.size();
    if (n != y.size()) return CoreError::length_mismatch("x", "y", n, y.size());
    if (Status knots = check_knots(x); !knots) return knots;

    if (ends_.kind() == SplineEnds::Kind::Periodic)
        if (Status joined = check_periodic(y); !joined) return joined;

    BulkArray<CubicSegment> seg(n - 1);
    if (ends_.kind() != SplineEnds::Kind::NotAKnot) {
        spline_solve::solve_ends(x.data(), y.data(), n, ends_, seg.data());
    } else if (n == 2) {
        seg[0] = make_segment(x[0], x[1], y[0], (y[1] - y[0]) / (x[1] - x[0]), 0.0, 0.0);
    } else if (n == 3) {
        // The one parabola through three points: both segments share its c.
        const double h0 = x[1] - x[0];
        const double h1 = x[2] - x[1];
        const double s0 = (y[1] - y[0]) / h0;
        const double s1 = (y[2] - y[1]) / h1;
        const double c = (s1 - s0) / (h0 + h1);
        seg[0] = make_segment(x[0], x[1], y[0], s0, c, c);
        seg[1] = make_segment(x[1], x[2], y[1], s1, c, c);
    } else {
        if (n < spline_solve::blocked_min_knots ||
            !spline_solve::solve_blocked(x.data(), y.data(), n, seg.data()))
            spline_solve::solve_plain(x.data(), y.data(), n, seg.data());
    }

    return keep(std::move(x), std::move(seg));
}

Result<double> CubicSplineCore::eval(double x) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return lookup::value(piece(), lookup::interval(x_values_, guide_, x), x);
}

Status CubicSplineCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    if (Status ready = check_batch(fitted_, hint, xs.size(), out.size()); !ready) return ready;
    lookup::eval_batch(x_values_, guide_, xs, out, piece());
    return {};
}

Result<std::uint64_t> CubicSplineCore::num_segments() const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return segments_.size();
}

// The fitted state, from fit and restore alike: the knots with what the
// lookups prepare on them, and the segments.
Status CubicSplineCore::keep(std::vector<double> x, BulkArray<CubicSegment> seg) {
    set_knots(std::move(x));
    segments_ = std::move(seg);
    fitted_ = true;
    return {};
}

Status CubicSplineCore::restore(std::vector<double> x, std::span<const double> segments) {
    const std::size_t n = x.size();
    if (Status knots = check_knots(x); !knots) return knots;
    if (segments.size() != 5 * (n - 1))
        return CoreError::invalid("Expected " + std::to_string(n - 1) + " segments of 5 values, got " +
                                  std::to_string(segments.size()) + " values");
    BulkArray<CubicSegment> seg(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double* v = &segments[5 * i];
        // The fit stores the knot itself: the same bits, -0 apart from 0.
        if (std::bit_cast<std::uint64_t>(v[4]) != std::bit_cast<std::uint64_t>(x[i]))
            return CoreError::invalid("segment " + std::to_string(i) + " does not start at its knot");
        seg[i] = CubicSegment{v[0], v[1], v[2], v[3], v[4]};
    }
    return keep(std::move(x), std::move(seg));
}

Result<double> CubicSplineCore::derivative(double x, std::uint64_t order) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return piecewise::derivative_at(x_values_, guide_, x, order, piece(), Slope{piece()}, Curvature{piece()},
                                    Jerk{piece()});
}

Status CubicSplineCore::derivative_many(std::span<const double> xs, std::uint64_t order,
                                        std::span<double> out) const {
    if (Status ready = check_batch(fitted_, hint, xs.size(), out.size()); !ready) return ready;
    piecewise::derivative_batch(x_values_, guide_, xs, order, out, piece(), Slope{piece()},
                                Curvature{piece()}, Jerk{piece()});
    return {};
}

// The antiderivative of segment i's cubic from its left knot,
//     G(t) = a t + b t^2 / 2 + c t^3 / 3 + d t^4 / 4,   t = q - x_i,
// in Horner form. Outside the knots the end segments are continued, as
// evaluation continues them.
double CubicSplineCore::Integrals::primitive(std::size_t i, double q) const noexcept {
    const CubicSegment& s = seg[i];
    const double t = q - s.x_start;
    return ((((s.d * 0.25) * t + s.c / 3.0) * t + s.b * 0.5) * t + s.a) * t;
}

namespace {
// w doubles of segment s from its field at `offset` on. A function, not a
// lambda: inlined into each level's kernel at every optimisation level, so
// a wide vector never crosses a call between code built for two targets.
template <class V>
[[gnu::always_inline]] inline V segment_row(const CubicSegment* s, std::size_t offset) noexcept {
    V r;
    std::memcpy(&r, reinterpret_cast<const char*>(s) + offset, sizeof(V));
    return r;
}

// The a, b, c, d of segments k .. k + w - 1 as four vectors of w lanes: each
// segment's four loaded at once, then transposed, which costs fewer
// shuffles than gathering the lanes one by one.
template <class V>
[[gnu::always_inline]] inline void segment_lanes(const CubicSegment* s, std::size_t k, V (&f)[4]) noexcept {
    constexpr std::size_t a = offsetof(CubicSegment, a), c = offsetof(CubicSegment, c);
    if constexpr (simd::width<V> == 2) {
        const V ab0 = segment_row<V>(s + k, a), ab1 = segment_row<V>(s + k + 1, a);
        const V cd0 = segment_row<V>(s + k, c), cd1 = segment_row<V>(s + k + 1, c);
        f[0] = __builtin_shufflevector(ab0, ab1, 0, 2);
        f[1] = __builtin_shufflevector(ab0, ab1, 1, 3);
        f[2] = __builtin_shufflevector(cd0, cd1, 0, 2);
        f[3] = __builtin_shufflevector(cd0, cd1, 1, 3);
    } else {
        static_assert(simd::width<V> == 4);
        const V r0 = segment_row<V>(s + k, a), r1 = segment_row<V>(s + k + 1, a);
        const V r2 = segment_row<V>(s + k + 2, a), r3 = segment_row<V>(s + k + 3, a);
        const V ac01 = __builtin_shufflevector(r0, r1, 0, 4, 2, 6),
                bd01 = __builtin_shufflevector(r0, r1, 1, 5, 3, 7);
        const V ac23 = __builtin_shufflevector(r2, r3, 0, 4, 2, 6),
                bd23 = __builtin_shufflevector(r2, r3, 1, 5, 3, 7);
        f[0] = __builtin_shufflevector(ac01, ac23, 0, 1, 4, 5);
        f[1] = __builtin_shufflevector(bd01, bd23, 0, 1, 4, 5);
        f[2] = __builtin_shufflevector(ac01, ac23, 2, 3, 6, 7);
        f[3] = __builtin_shufflevector(bd01, bd23, 2, 3, 6, 7);
    }
}

// Intervals k .. k + w - 1 whole, in the lanes of V, each lane in the steps
// of primitive(k + l, x_{k+l+1}). Segment k starts at knot k, bit for bit
// (the fit copies it, a restore checks it), so the widths come from the
// knots, two plain loads.
template <class V>
[[gnu::always_inline]] inline V whole_lanes(const CubicSegment* s, const double* x, std::size_t k) noexcept {
    V f[4];
    segment_lanes<V>(s, k, f);
    const V t = simd::load<V>(x + k + 1) - simd::load<V>(x + k);
    return ((((f[3] * 0.25) * t + f[2] / 3.0) * t + f[1] * 0.5) * t + f[0]) * t;
}

// piecewise::block_sum's eight running sums as 8 / w vectors of w lanes,
// over the whole eights of [lo, hi), joined as block_sum joins them.
struct WholeBlock {
    template <class V, std::size_t... J>
    [[gnu::always_inline]] static void sums(const CubicSegment* seg, std::size_t count, const double* x,
                                            std::size_t lo, std::size_t hi, double* sum,
                                            std::index_sequence<J...>) {
        constexpr std::size_t w = simd::width<V>;
        V r[] = {whole_lanes<V>(seg, x, lo + J * w)...};
        for (std::size_t k = lo + 8; k + 8 <= hi; k += 8) {
            // The eight segments a dozen steps ahead (at most the table's
            // last), five cache lines. Left to the processor's prefetchers,
            // one thread over a million segments took 1.9 to 3.4 ms from one
            // process to the next here; with these, 1.6 to 2.2 ms in most.
            const char* ahead = reinterpret_cast<const char*>(seg + std::min(k + 96, count - 1));
            for (std::size_t line = 0; line < 8 * sizeof(CubicSegment); line += 64)
                __builtin_prefetch(ahead + line);
            ((r[J] += whole_lanes<V>(seg, x, k + J * w)), ...);
        }
        double lane[8];
        (simd::store<V>(lane + J * w, r[J]), ...);
        *sum = ((lane[0] + lane[1]) + (lane[2] + lane[3])) + ((lane[4] + lane[5]) + (lane[6] + lane[7]));
    }

    template <class V>
    [[gnu::always_inline]] static void run(const CubicSegment* seg, std::size_t count, const double* x,
                                           std::size_t lo, std::size_t hi, double* sum) {
        sums<V>(seg, count, x, lo, hi, sum, std::make_index_sequence<8 / simd::width<V>>{});
    }
};

// Four lanes at most, the avx512 level included: the transposes bound this
// loop, and eight lanes would take more shuffles per segment.
using WholeBlockKernel = void (*)(const CubicSegment*, std::size_t, const double*, std::size_t, std::size_t,
                                  double*);
void whole_block_generic(const CubicSegment* seg, std::size_t count, const double* x, std::size_t lo,
                         std::size_t hi, double* sum) {
    WholeBlock::run<simd::v2d>(seg, count, x, lo, hi, sum);
}
#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] void whole_block_avx2(const CubicSegment* seg, std::size_t count, const double* x,
                                              std::size_t lo, std::size_t hi, double* sum) {
    WholeBlock::run<simd::v4d>(seg, count, x, lo, hi, sum);
}
constexpr simd::PerLevel<WholeBlockKernel> whole_block_kernels{whole_block_generic, whole_block_avx2};
#else
constexpr simd::PerLevel<WholeBlockKernel> whole_block_kernels{whole_block_generic};
#endif
}  // namespace

double CubicSplineCore::Integrals::whole_block(std::size_t lo, std::size_t hi) const noexcept {
    double sum;
    whole_block_kernels.get()(seg, count, x, lo, hi, &sum);
    for (std::size_t k = hi - (hi - lo) % 8; k < hi; ++k) sum += whole(k);
    return sum;
}

Result<double> CubicSplineCore::integrate(double a, double b) const {
    return piecewise::integrate(fitted_, hint, a, b, [this](double lo, double hi) {
        return piecewise::integrate_rising(x_values_, guide_, lo, hi,
                                           Integrals{segments_.data(), segments_.size(), x_values_.data()});
    });
}

}  // namespace curvanta
