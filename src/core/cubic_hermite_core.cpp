#include "cubic_hermite_core.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "format.hpp"

namespace curvanta {

namespace {

// The secant of interval k.
inline double secant(const double* x, const double* y, std::size_t k) noexcept {
    return (y[k + 1] - y[k]) / (x[k + 1] - x[k]);
}

// numpy.sign: -1, 0 or 1, NaN for NaN (which then differs from every sign).
inline double sign_of(double v) noexcept {
    return v > 0.0 ? 1.0 : v < 0.0 ? -1.0 : v == 0.0 ? 0.0 : v;
}

// ------------------------------------------------------------------ pchip --

// An interior knot between secants s0 (width h0) and s1 (width h1). Both
// strictly of one sign, or the slope is 0: a zero, a NaN or a change of sign.
inline double pchip_interior(double h0, double h1, double s0, double s1) noexcept {
    const bool same = (s0 > 0.0 && s1 > 0.0) || (s0 < 0.0 && s1 < 0.0);
    if (!same) return 0.0;
    const double w1 = (h1 + h1) + h0;
    const double w2 = h1 + (h0 + h0);
    return 1.0 / ((w1 / s0 + w2 / s1) / (w1 + w2));
}

// An end knot: h0 and s0 the end interval, h1 and s1 its neighbour.
inline double pchip_end(double h0, double h1, double s0, double s1) noexcept {
    const double d = (((h0 + h0) + h1) * s0 - h0 * s1) / (h0 + h1);
    if (sign_of(d) != sign_of(s0)) return 0.0;
    if (sign_of(s0) != sign_of(s1) && std::fabs(d) > 3.0 * std::fabs(s0)) return 3.0 * s0;
    return d;
}

// -------------------------------------------------------------- steffen --

// GSL's steffen_copysign(1.0, s): -1 for a negative s, else +1.
inline double steffen_sign(double s) noexcept {
    return s < 0.0 ? -1.0 : 1.0;
}

inline double steffen_interior(double h0, double h1, double s0, double s1) noexcept {
    const double p = (s0 * h1 + s1 * h0) / (h0 + h1);
    const double a = std::fabs(s0), b = std::fabs(s1), c = 0.5 * std::fabs(p);
    const double smaller = b < c ? b : c;  // GSL_MIN(a, GSL_MIN(b, c))
    return (steffen_sign(s0) + steffen_sign(s1)) * (a < smaller ? a : smaller);
}

// The knots from .. to - 1 of a rule whose slope at k reads the secants
// k - 1 and k (the ends their one neighbour), n >= 3. The secants are formed
// once each and carried, the same values that a slope formed alone reads.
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

// The secants continued by two on each side, as SciPy's Akima1DInterpolator
// continues them: m[j + 2] = s_j for j = 0 .. n-2.
struct ExtendedSecants {
    const double* s;  // s_0 .. s_{n-2}
    std::size_t count;
    double left[2], right[2];  // m[0], m[1]; m[n+1], m[n+2]
    ExtendedSecants(const double* secants, std::size_t n) noexcept : s(secants), count(n - 1) {
        left[1] = 2.0 * s[0] - s[1];
        left[0] = 2.0 * left[1] - s[0];
        right[0] = 2.0 * s[count - 1] - s[count - 2];
        right[1] = 2.0 * right[0] - s[count - 1];
    }
    double operator[](std::size_t j) const noexcept {
        return j < 2 ? left[j] : j - 2 < count ? s[j - 2] : right[j - 2 - count];
    }
};

// The weights of knot k from m[k] .. m[k + 3].
struct AkimaWeights {
    double f1, f2;
};
inline AkimaWeights akima_weights(double m0, double m1, double m2, double m3, bool modified) noexcept {
    if (!modified) return {std::fabs(m3 - m2), std::fabs(m1 - m0)};
    return {std::fabs(m3 - m2) + 0.5 * std::fabs(m3 + m2), std::fabs(m1 - m0) + 0.5 * std::fabs(m1 + m0)};
}

// Every slope, n >= 3: the secants first (into d, which the slopes then
// overwrite in place, each knot's window of four secants held aside), with
// the largest finite weight sum for SciPy's cutoff.
void akima_slopes(const double* x, const double* y, std::size_t n, double* d, bool modified) {
    for (std::size_t k = 0; k + 1 < n; ++k) d[k] = secant(x, y, k);
    const ExtendedSecants m(d, n);
    double largest = -std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < n; ++k) {
        const AkimaWeights w = akima_weights(m[k], m[k + 1], m[k + 2], m[k + 3], modified);
        const double f12 = w.f1 + w.f2;
        if (std::isfinite(f12) && f12 > largest) largest = f12;
    }
    const double cutoff = 1e-9 * largest;
    double window[4] = {m[0], m[1], m[2], m[3]};
    for (std::size_t k = 0; k < n; ++k) {
        // Read m[k + 4] before slope k overwrites secant k (which is m[k + 2]).
        const double next = k + 1 < n ? m[k + 4] : 0.0;
        const AkimaWeights w = akima_weights(window[0], window[1], window[2], window[3], modified);
        const double f12 = w.f1 + w.f2;
        d[k] =
            f12 > cutoff ? window[1] + (w.f2 / f12) * (window[2] - window[1]) : 0.5 * (window[3] + window[0]);
        window[0] = window[1];
        window[1] = window[2];
        window[2] = window[3];
        window[3] = next;
    }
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
            local_slopes(x, y, n, d, from, to, pchip_interior, pchip_end);
            return;
        case SlopeRule::Steffen:
            local_slopes(x, y, n, d, from, to, steffen_interior,
                         [](double, double, double s0, double) { return s0; });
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
