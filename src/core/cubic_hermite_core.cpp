#include "cubic_hermite_core.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "format.hpp"

namespace curvanta {

namespace {

using simd::load;
using simd::splat;
using simd::store;

// The rules' formulas are written once, for a double and for vector lanes
// alike (V), so that a fit's lanes and the one slope that add_point forms
// again make the same operations: the same bits.

template <class V>
constexpr bool is_scalar = sizeof(V) == sizeof(double);

// `mask ? a : b`, lane by lane for vectors.
template <class V, class M>
[[gnu::always_inline]] inline V choose(M mask, V a, V b) noexcept {
    return mask ? a : b;
}

// |v| by its sign bit, as std::fabs: -0.0 gives +0.0 in every lane.
template <class V>
[[gnu::always_inline]] inline V magnitude(V v) noexcept {
    if constexpr (is_scalar<V>) {
        return std::fabs(v);
    } else {
        typedef std::int64_t Bits __attribute__((vector_size(sizeof(V))));
        return reinterpret_cast<V>(reinterpret_cast<Bits>(v) & std::numeric_limits<std::int64_t>::max());
    }
}

// The secant of interval k, and of intervals k .. k + w - 1 in lanes.
template <class V>
[[gnu::always_inline]] inline V secant(const double* x, const double* y, std::size_t k) noexcept {
    if constexpr (is_scalar<V>)
        return (y[k + 1] - y[k]) / (x[k + 1] - x[k]);
    else
        return (load<V>(y + k + 1) - load<V>(y + k)) / (load<V>(x + k + 1) - load<V>(x + k));
}
inline double secant(const double* x, const double* y, std::size_t k) noexcept {
    return secant<double>(x, y, k);
}

// numpy.sign: -1, 0 or 1, NaN for NaN (which then differs from every sign).
inline double sign_of(double v) noexcept {
    return v > 0.0 ? 1.0 : v < 0.0 ? -1.0 : v == 0.0 ? 0.0 : v;
}

// ------------------------------------------------------------------ pchip --

// An interior knot between secants s0 (width h0) and s1 (width h1). Both
// strictly of one sign, or the slope is 0: a zero, a NaN or a change of sign.
template <class V>
[[gnu::always_inline]] inline V pchip_interior(V h0, V h1, V s0, V s1) noexcept {
    const V w1 = (h1 + h1) + h0;
    const V w2 = h1 + (h0 + h0);
    const V d = 1.0 / ((w1 / s0 + w2 / s1) / (w1 + w2));
    const V zero = splat<V>(0.0);
    return choose(((s0 > zero) & (s1 > zero)) | ((s0 < zero) & (s1 < zero)), d, zero);
}

// An end knot: h0 and s0 the end interval, h1 and s1 its neighbour.
inline double pchip_end(double h0, double h1, double s0, double s1) noexcept {
    const double d = (((h0 + h0) + h1) * s0 - h0 * s1) / (h0 + h1);
    if (sign_of(d) != sign_of(s0)) return 0.0;
    if (sign_of(s0) != sign_of(s1) && std::fabs(d) > 3.0 * std::fabs(s0)) return 3.0 * s0;
    return d;
}

// -------------------------------------------------------------- steffen --

// (sign s0 + sign s1) min(|s0|, |s1|, |p| / 2), GSL's steffen_copysign(1.0,
// s) for the signs (-1 for a negative s, else +1) and its GSL_MIN(a,
// GSL_MIN(b, c)) for the smallest.
template <class V>
[[gnu::always_inline]] inline V steffen_interior(V h0, V h1, V s0, V s1) noexcept {
    const V p = (s0 * h1 + s1 * h0) / (h0 + h1);
    const V a = magnitude(s0), b = magnitude(s1), c = 0.5 * magnitude(p);
    const V smaller = choose(b < c, b, c);
    const V zero = splat<V>(0.0), one = splat<V>(1.0), minus_one = splat<V>(-1.0);
    return (choose(s0 < zero, minus_one, one) + choose(s1 < zero, minus_one, one)) *
           choose(a < smaller, a, smaller);
}

inline double steffen_end(double, double, double s0, double) noexcept {
    return s0;
}

// The interior slopes of a rule whose slope at k reads the secants k - 1 and
// k, for a whole fit, in lanes: d holds the secants s_0 .. s_{n-2} and takes
// the slopes of knots 1 .. n-2 in their place, from the last knot down, so
// that every secant is read before its place is written.
// (Functions, not lambdas: inlined into each level's kernel at every
// optimisation level, so a wide vector never crosses a call between code
// built for two targets.)
template <class V, SlopeRule rule>
[[gnu::always_inline]] inline V interior(V h0, V h1, V s0, V s1) noexcept {
    if constexpr (rule == SlopeRule::Pchip)
        return pchip_interior(h0, h1, s0, s1);
    else
        return steffen_interior(h0, h1, s0, s1);
}

template <class V, SlopeRule rule>
[[gnu::always_inline]] inline void interior_slopes(const double* x, double* d, std::size_t n) noexcept {
    constexpr std::size_t w = simd::width<V>;
    std::size_t k = n - 1;  // the knots from k on are done
    for (; k >= 1 + w; k -= w) {
        const std::size_t at = k - w;
        const V h0 = load<V>(x + at) - load<V>(x + at - 1);
        const V h1 = load<V>(x + at + 1) - load<V>(x + at);
        store(d + at, interior<V, rule>(h0, h1, load<V>(d + at - 1), load<V>(d + at)));
    }
    for (; k-- > 1;) d[k] = interior<double, rule>(x[k] - x[k - 1], x[k + 1] - x[k], d[k - 1], d[k]);
}

template <class V>
[[gnu::always_inline]] inline void secants(const double* x, const double* y, std::size_t n,
                                           double* d) noexcept {
    constexpr std::size_t w = simd::width<V>;
    std::size_t k = 0;
    for (; k + w < n; k += w) store(d + k, secant<V>(x, y, k));
    for (; k + 1 < n; ++k) d[k] = secant(x, y, k);
}

struct SecantsLanes {
    template <class V>
    [[gnu::always_inline]] static void run(const double* x, const double* y, std::size_t n, double* d) {
        secants<V>(x, y, n, d);
    }
};

// Every slope of a fit, n >= 3: the secants, the interior in lanes, then the
// ends from the secants kept aside.
struct LocalRuleLanes {
    template <class V>
    [[gnu::always_inline]] static void run(const double* x, const double* y, std::size_t n, double* d,
                                           SlopeRule rule) {
        secants<V>(x, y, n, d);
        const double s0 = d[0], s1 = d[1], last = d[n - 2], before = d[n - 3];
        const double h0 = x[1] - x[0], h1 = x[2] - x[1];
        const double hl = x[n - 1] - x[n - 2], hb = x[n - 2] - x[n - 3];
        if (rule == SlopeRule::Pchip) {
            interior_slopes<V, SlopeRule::Pchip>(x, d, n);
            d[0] = pchip_end(h0, h1, s0, s1);
            d[n - 1] = pchip_end(hl, hb, last, before);
        } else {
            interior_slopes<V, SlopeRule::Steffen>(x, d, n);
            d[0] = steffen_end(h0, h1, s0, s1);
            d[n - 1] = steffen_end(hl, hb, last, before);
        }
    }
};

// The knots from .. to - 1 alone (add_point), n >= 3: the formulas of the
// lanes one knot at a time, each secant formed once and carried.
template <class Interior, class End>
void local_slopes(const double* x, const double* y, std::size_t n, double* d, std::size_t from,
                  std::size_t to, Interior interior, End end) {
    std::size_t k = from;
    if (k == 0) {
        d[0] = end(x[1] - x[0], x[2] - x[1], secant(x, y, 0), secant(x, y, 1));
        k = 1;
    }
    const std::size_t inner_end = std::min(to, n - 1);
    if (k < inner_end) {
        double h0 = x[k] - x[k - 1];
        double s0 = secant(x, y, k - 1);
        for (; k < inner_end; ++k) {
            const double h1 = x[k + 1] - x[k];
            const double s1 = secant(x, y, k);
            d[k] = interior(h0, h1, s0, s1);
            h0 = h1;
            s0 = s1;
        }
    }
    if (to == n)
        d[n - 1] = end(x[n - 1] - x[n - 2], x[n - 2] - x[n - 3], secant(x, y, n - 2), secant(x, y, n - 3));
}

// ---------------------------------------------------------------- akima --

// The slope of a knot from its window of four secants m0 .. m3 (s_{k-2} ..
// s_{k+1}), and the sum of its weights, which the cutoff compares.
template <class V>
struct Akima {
    V f1, f2, f12;
    [[gnu::always_inline]] Akima(V m0, V m1, V m2, V m3, bool modified) noexcept {
        f1 = magnitude(m3 - m2);
        f2 = magnitude(m1 - m0);
        if (modified) {
            f1 = f1 + 0.5 * magnitude(m3 + m2);
            f2 = f2 + 0.5 * magnitude(m1 + m0);
        }
        f12 = f1 + f2;
    }
    [[gnu::always_inline]] V slope(V m0, V m1, V m2, V m3, V cutoff) const noexcept {
        return choose(f12 > cutoff, m1 + (f2 / f12) * (m2 - m1), 0.5 * (m3 + m0));
    }
};

// The largest finite weight sum over knots 0 .. n-1 of the continued
// secants m, and then every slope, in lanes. The largest of finite values
// is exact, so its lanes do not change it.
struct AkimaLanes {
    template <class V>
    [[gnu::always_inline]] static void run(const double* m, std::size_t n, double* d, bool modified) {
        constexpr std::size_t w = simd::width<V>;
        const double inf = std::numeric_limits<double>::infinity();
        V largest_lanes = splat<V>(-inf);
        std::size_t k = 0;
        for (; k + w <= n; k += w) {
            const Akima<V> a(load<V>(m + k), load<V>(m + k + 1), load<V>(m + k + 2), load<V>(m + k + 3),
                             modified);
            // f12 - f12 is 0 for a finite f12 and NaN otherwise.
            const V zero = splat<V>(0.0);
            largest_lanes = choose(((a.f12 - a.f12) == zero) & (a.f12 > largest_lanes), a.f12, largest_lanes);
        }
        double largest = -inf;
        for (std::size_t l = 0; l < w; ++l) largest = largest_lanes[l] > largest ? largest_lanes[l] : largest;
        for (; k < n; ++k) {
            const Akima<double> a(m[k], m[k + 1], m[k + 2], m[k + 3], modified);
            if (std::isfinite(a.f12) && a.f12 > largest) largest = a.f12;
        }
        const double cutoff = 1e-9 * largest;
        k = 0;
        for (; k + w <= n; k += w) {
            const V m0 = load<V>(m + k), m1 = load<V>(m + k + 1), m2 = load<V>(m + k + 2),
                    m3 = load<V>(m + k + 3);
            store(d + k, Akima<V>(m0, m1, m2, m3, modified).slope(m0, m1, m2, m3, splat<V>(cutoff)));
        }
        for (; k < n; ++k)
            d[k] = Akima<double>(m[k], m[k + 1], m[k + 2], m[k + 3], modified)
                       .slope(m[k], m[k + 1], m[k + 2], m[k + 3], cutoff);
    }
};

// Every slope of an Akima fit, n >= 3: the secants continued by two on each
// side as SciPy continues them, m[j + 2] = s_j, then the lanes.
void akima_slopes(const double* x, const double* y, std::size_t n, double* d, bool modified) {
    std::vector<double> m(n + 3);
    simd::UpToAvx2<SecantsLanes, const double*, const double*, std::size_t, double*>::kernels.get()(
        x, y, n, m.data() + 2);
    m[1] = 2.0 * m[2] - m[3];
    m[0] = 2.0 * m[1] - m[2];
    m[n + 1] = 2.0 * m[n] - m[n - 1];
    m[n + 2] = 2.0 * m[n + 1] - m[n];
    simd::UpToAvx2<AkimaLanes, const double*, std::size_t, double*, bool>::kernels.get()(m.data(), n, d,
                                                                                         modified);
}

}  // namespace

// ------------------------------------------------------------- the core --

const char* CubicHermiteCore::hint() const noexcept {
    return rule_ == SlopeRule::Given ? "Call fit(x, y, dy) first." : "Call fit(x, y) first.";
}

void CubicHermiteCore::choose_slopes(const double* x, const double* y, std::size_t n, double* d,
                                     std::size_t from, std::size_t to) const {
    if (rule_ == SlopeRule::Given) return;
    if (n == 2) {
        d[0] = d[1] = secant(x, y, 0);
        return;
    }
    switch (rule_) {
        case SlopeRule::Pchip:
        case SlopeRule::Steffen:
            if (from == 0 && to == n) {
                simd::UpToAvx2<LocalRuleLanes, const double*, const double*, std::size_t, double*,
                               SlopeRule>::kernels.get()(x, y, n, d, rule_);
            } else if (rule_ == SlopeRule::Pchip) {
                local_slopes(x, y, n, d, from, to, pchip_interior<double>, pchip_end);
            } else {
                local_slopes(x, y, n, d, from, to, steffen_interior<double>, steffen_end);
            }
            return;
        case SlopeRule::Akima:
        case SlopeRule::Makima:
            akima_slopes(x, y, n, d, rule_ == SlopeRule::Makima);
            return;
        case SlopeRule::Given:
            return;
    }
}

Status CubicHermiteCore::fit_points(std::vector<double> x, std::vector<double> y, std::vector<double> dy,
                                    const char* name, const char* empty) {
    const std::size_t n = x.size();
    const bool given = rule_ == SlopeRule::Given;
    if (y.size() != n) return CoreError::length_mismatch("x", "y", n, y.size());
    if (given && dy.size() != n) return CoreError::length_mismatch("x", "dy", n, dy.size());
    if (n == 0) return CoreError::empty_input(empty);
    if (n < 2)
        return CoreError::invalid(std::string(name) + " interpolation requires at least 2 data points");
    if (Status s = given ? sort_points(x, {&y, &dy}) : sort_points(x, {&y}); !s) return s;
    if (!given) {
        dy.resize(n);
        choose_slopes(x.data(), y.data(), n, dy.data(), 0, n);
    }
    set_knots(std::move(x));  // builds the table before it replaces anything
    y_values_ = std::move(y);
    slopes_ = std::move(dy);
    fitted_ = true;
    return {};
}

Status CubicHermiteCore::replace_values(std::vector<double> y, const std::vector<double>* dy) {
    if (!fitted_) return CoreError::not_fitted(hint());
    const std::size_t n = x_values_.size();
    if (y.size() != n)
        return CoreError::invalid("y must have length " + std::to_string(n) + " (same as x), got " +
                                  std::to_string(y.size()));
    if (dy != nullptr && dy->size() != n)
        return CoreError::invalid("dy must have length " + std::to_string(n) + " (same as x), got " +
                                  std::to_string(dy->size()));
    std::vector<double> d = dy != nullptr               ? *dy
                            : rule_ == SlopeRule::Given ? slopes_
                                                        : std::vector<double>(n);
    choose_slopes(x_values_.data(), y.data(), n, d.data(), 0, n);
    y_values_ = std::move(y);
    slopes_ = std::move(d);
    return {};
}

Status CubicHermiteCore::insert_point(double x_new, double y_new, double dy_new) {
    if (!fitted_) return CoreError::not_fitted(hint());
    if (std::isnan(x_new)) return CoreError::invalid("x_new must not be NaN");
    if (std::isinf(x_new)) return CoreError::invalid("x_new must be finite");
    const std::size_t n = x_values_.size();
    const std::size_t base = lookup::last_not_above(x_values_.data(), n, x_new);
    if (x_values_[base] == x_new)
        return CoreError::invalid("x_new = " + format_shortest(x_new) + " already exists in the data");
    const std::size_t at = x_values_[base] < x_new ? base + 1 : base;
    const auto offset = static_cast<std::ptrdiff_t>(at);

    // Copies first: nothing below may fail half-way through the fit.
    std::vector<double> x = x_values_, y = y_values_, d = slopes_;
    x.insert(x.begin() + offset, x_new);
    y.insert(y.begin() + offset, y_new);
    d.insert(d.begin() + offset, dy_new);
    // A slope reads the secants beside its knot: those within two knots of
    // the new one change (Akima's rules recompute every slope).
    choose_slopes(x.data(), y.data(), n + 1, d.data(), at < 2 ? 0 : at - 2, std::min(n + 1, at + 3));
    set_knots(std::move(x));
    y_values_ = std::move(y);
    slopes_ = std::move(d);
    return {};
}

std::pair<double, double> CubicHermiteCore::domain() const noexcept {
    if (!fitted_) return {std::nan(""), std::nan("")};
    return {x_values_.front(), x_values_.back()};
}

Result<std::vector<double>> CubicHermiteCore::get_slopes() const {
    if (!fitted_) return CoreError::not_fitted(hint());
    return slopes_;
}

CubicHermiteCore::Piece CubicHermiteCore::piece() const noexcept {
    return {tables(), x_values_.back(), y_values_.back()};
}

CubicHermiteCore::Slope CubicHermiteCore::slope() const noexcept {
    return {tables(), x_values_.back(), slopes_.back()};
}

Result<double> CubicHermiteCore::eval(double x) const {
    if (!fitted_) return CoreError::not_fitted(hint());
    return lookup::value(piece(), lookup::interval(x_values_, guide_, x), x);
}

Status CubicHermiteCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    if (Status ready = check_batch(fitted_, hint(), xs.size(), out.size()); !ready) return ready;
    lookup::eval_batch(x_values_, guide_, xs, out, piece());
    return {};
}

Result<double> CubicHermiteCore::derivative(double x, std::uint64_t order) const {
    if (!fitted_) return CoreError::not_fitted(hint());
    return piecewise::derivative_at(x_values_, guide_, x, order, piece(), slope(), Curvature{tables()},
                                    Jerk{tables()});
}

Status CubicHermiteCore::derivative_many(std::span<const double> xs, std::uint64_t order,
                                         std::span<double> out) const {
    if (Status ready = check_batch(fitted_, hint(), xs.size(), out.size()); !ready) return ready;
    piecewise::derivative_batch(x_values_, guide_, xs, order, out, piece(), slope(), Curvature{tables()},
                                Jerk{tables()});
    return {};
}

// From x_i to q = x_i + t on interval i: t (y_i + u (m_0 / 2 + u (c_2 / 3 +
// u c_3 / 4))), the end cubics continued outside the knots.
double CubicHermiteCore::Integrals::primitive(std::size_t i, double q) const noexcept {
    const Cubic c = cubic(i);
    const double t = q - c.x0;
    const double u = t / c.h;
    return ((((c.c3 * 0.25) * u + c.c2 / 3.0) * u + c.m0 * 0.5) * u + c.y0) * t;
}

// The whole interval: the trapezoid and the slopes' correction,
// h ((y_i + y_{i+1}) / 2 + (m_0 - m_1) / 12).
double CubicHermiteCore::Integrals::whole(std::size_t i) const noexcept {
    const double h = x[i + 1] - x[i];
    return h * ((y[i] + y[i + 1]) * 0.5 + (h * d[i] - h * d[i + 1]) / 12.0);
}

Result<double> CubicHermiteCore::integrate(double a, double b) const {
    return piecewise::integrate(fitted_, hint(), a, b, [this](double lo, double hi) {
        return piecewise::integrate_rising(x_values_, guide_, lo, hi, Integrals{tables()});
    });
}

// ---------------------------------------------------------- the classes --

Status CubicHermiteSplineCore::fit(std::vector<double> x, std::vector<double> y, std::vector<double> dy) {
    return fit_points(std::move(x), std::move(y), std::move(dy), "Cubic Hermite", "x, y, and dy");
}

Status CubicHermiteSplineCore::update_y(std::vector<double> y) {
    return replace_values(std::move(y), nullptr);
}

Status CubicHermiteSplineCore::update_y(std::vector<double> y, const std::vector<double>& dy) {
    return replace_values(std::move(y), &dy);
}

Status CubicHermiteSplineCore::add_point(double x_new, double y_new, double dy_new) {
    return insert_point(x_new, y_new, dy_new);
}

const char* ShapeCore::name() const noexcept {
    switch (rule()) {
        case SlopeRule::Pchip:
            return "PCHIP";
        case SlopeRule::Akima:
            return "Akima";
        case SlopeRule::Makima:
            return "Makima";
        case SlopeRule::Steffen:
            return "Steffen";
        case SlopeRule::Given:
            break;
    }
    return "Cubic Hermite";
}

Status ShapeCore::fit(std::vector<double> x, std::vector<double> y) {
    return fit_points(std::move(x), std::move(y), {}, name(), "x and y");
}

Status ShapeCore::update_y(std::vector<double> y) {
    return replace_values(std::move(y), nullptr);
}

Status ShapeCore::add_point(double x_new, double y_new) {
    return insert_point(x_new, y_new, 0.0);
}

const char* AkimaCore::method_name(Method method) noexcept {
    return method == Method::Makima ? "makima" : "akima";
}

}  // namespace curvanta
