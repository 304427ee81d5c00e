// Piecewise cubic Hermite interpolation: on each interval [x_i, x_{i+1}] the
// cubic that takes the values y_i, y_{i+1} and the first derivatives (the
// slopes) d_i, d_{i+1} at its ends, so the interpolant is C1. The slopes are
// given by the caller (as SciPy's CubicHermiteSpline takes them) or chosen at
// fit by a rule that keeps the shape of the data:
//
// - pchip: Fritsch and Butland's rule, as SciPy's PchipInterpolator applies
//   it (F. N. Fritsch and J. Butland, A method for constructing local
//   monotone piecewise cubic interpolants, SIAM J. Sci. Stat. Comput. 5(2),
//   300-304, 1984). With h_k = x_{k+1} - x_k and the secants
//   s_k = (y_{k+1} - y_k) / h_k, an interior knot takes the weighted harmonic
//   mean of its two secants where they are both positive or both negative,
//       w_1 = 2 h_k + h_{k-1},  w_2 = h_k + 2 h_{k-1},
//       d_k = 1 / ((w_1 / s_{k-1} + w_2 / s_k) / (w_1 + w_2)),
//   and 0 where they differ in sign, either is 0 (or NaN). The ends take the
//   one-sided three-point formula
//       d_0 = ((2 h_0 + h_1) s_0 - h_0 s_1) / (h_0 + h_1),
//   0 when its sign is not that of s_0, and 3 s_0 when s_0 and s_1 differ in
//   sign and |d_0| > 3 |s_0| (C. Moler, Numerical Computing with MATLAB,
//   2004, sec. 3.6, pchiptx); the right end mirrored. Monotone data give a
//   monotone interpolant, and no value leaves the range of its interval's two
//   y values (0 <= d / s <= 3 on every interval, Fritsch and Carlson's region).
// - akima: H. Akima, A new method of interpolation and smooth curve fitting
//   based on local procedures, J. ACM 17(4), 589-602, 1970, with SciPy's
//   Akima1DInterpolator's details. The secants are continued by two on each
//   side, s_{-1} = 2 s_0 - s_1, s_{-2} = 2 s_{-1} - s_0 and mirrored at the
//   right, and
//       w_1 = |s_{k+1} - s_k|,  w_2 = |s_{k-1} - s_{k-2}|,
//       d_k = s_{k-1} + (w_2 / (w_1 + w_2)) (s_k - s_{k-1}),
//   except where w_1 + w_2 is not above 1e-9 times the largest w_1 + w_2 of
//   the fit (SciPy's cutoff; a NaN or infinite sum counts for no largest),
//   where it is (s_{k+1} + s_{k-2}) / 2. The cutoff makes a slope depend on
//   every weight of the fit: add_point recomputes all of them.
// - makima: the modified Akima weights of SciPy's method="makima" and
//   MATLAB's makima,
//       w_1 = |s_{k+1} - s_k| + |s_{k+1} + s_k| / 2,
//       w_2 = |s_{k-1} - s_{k-2}| + |s_{k-1} + s_{k-2}| / 2,
//   which keep flat stretches flat (no overshoot next to them) and give equal
//   weights where Akima's would both vanish.
// - steffen: M. Steffen, A simple method for monotonic interpolation in one
//   dimension, Astron. Astrophys. 239, 443-450, 1990, as GSL's steffen has
//   it: with p_k = (s_{k-1} h_k + s_k h_{k-1}) / (h_{k-1} + h_k) (eq. 8),
//       d_k = (sign s_{k-1} + sign s_k) min(|s_{k-1}|, |s_k|, |p_k| / 2)
//   (eq. 11, sign 0 counting as +1), and the ends d_0 = s_0,
//   d_{n-1} = s_{n-2} (sec. 2.2). Monotone between the knots, no overshoot.
//
// Two points give the straight line under every rule; given slopes give the
// cubic through both points with those slopes. A cubic sampled with its
// exact slopes is reproduced to rounding.
//
// Evaluation. With h = x_{i+1} - x_i, D = y_{i+1} - y_i, m_0 = h d_i,
// m_1 = h d_{i+1} and u = (q - x_i) / h, the cubic on interval i is
//     p(u) = y_i + u (m_0 + u (c_2 + u c_3)),
//     c_2 = 3 D - 2 m_0 - m_1,   c_3 = m_0 + m_1 - 2 D,
// evaluated as ((c_3 u + c_2) u + m_0) u + y_i, straight from the knots, the
// values and the slopes: the fit keeps no coefficients, so that it costs
// little more than the slopes, and one division per query is all evaluation
// adds. The interval comes from lookup.hpp (the same one for a query on
// every path), and a query equal to a knot gives that knot's y, also where a
// neighbouring y or slope is NaN or infinite (the formula alone would give
// 0 * inf): the interval's own comparisons test q == x_i, and the last knot,
// which lies in interval n-2, is tested by the end rule. Outside the knots
// the end cubics are continued ("extend"). A NaN query gives NaN; NaN y or
// slopes spoil only the pieces that read them.
//
// Calculus, on the interval that evaluation takes: p' = d_i + u (2 c_2 +
// 3 c_3 u) / h (at a knot its own slope, the last knot's included, as the
// value there is its y), p'' = (2 c_2 + 6 c_3 u) / h^2,
// p''' = 6 c_3 / h^3, 0.0 above; integrals t (y_i + u (m_0 / 2 + u (c_2 / 3 +
// u c_3 / 4))) from x_i to q = x_i + t, and h ((y_i + y_{i+1}) / 2 +
// (m_0 - m_1) / 12) over a whole interval, summed pairwise, the end cubics
// continued outside the knots.
//
// Cost: fit O(n) once x is sorted (O(n log n) for x out of order), the slopes
// in one pass (two for Akima's cutoff), the lookup's table beside them.
// update_y keeps the knots and their table; add_point inserts in O(n) and
// recomputes the slopes within two knots of the new one (all of them for
// Akima), the same bits as a fresh fit. NaN, infinite and repeated x are
// refused at fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core_trait.hpp"
#include "extrapolation.hpp"
#include "lookup.hpp"
#include "piecewise_calculus.hpp"
#include "simd.hpp"

namespace curvanta {

// How a fit chooses the slopes at the knots.
enum class SlopeRule : std::uint32_t { Given, Pchip, Akima, Makima, Steffen };

class CubicHermiteCore : public lookup::Table, public Extrapolating {
public:
    explicit CubicHermiteCore(SlopeRule rule) noexcept : rule_(rule) {}

    SlopeRule rule() const noexcept { return rule_; }
    bool is_fitted() const noexcept { return fitted_; }
    CURVANTA_EVALUATION_MEMBERS

    // [x_0, x_{n-1}] of a fit (NaN, NaN before one).
    std::pair<double, double> domain() const noexcept;
    // y and the slopes at the sorted knots.
    const std::vector<double>& y_values() const noexcept { return y_values_; }
    const std::vector<double>& slopes() const noexcept { return slopes_; }
    // The slopes, or the not-fitted error.
    Result<std::vector<double>> get_slopes() const;

protected:
    // The fit of every class: x in any order, sorted together with y (and dy
    // for given slopes; empty otherwise). `name` names the method in "<name>
    // interpolation requires at least 2 data points", `empty` the inputs in
    // "<empty> cannot be empty".
    Status fit_points(std::vector<double> x, std::vector<double> y, std::vector<double> dy, const char* name,
                      const char* empty);
    // New values (and slopes for given slopes; nullptr keeps them), in the
    // order of the sorted knots.
    Status replace_values(std::vector<double> y, const std::vector<double>* dy);
    // One more knot (dy_new counts for given slopes only).
    Status insert_point(double x_new, double y_new, double dy_new);
    // The not-fitted hint of the class: "Call fit(x, y) first." or with dy.
    const char* hint() const noexcept;

private:
    // The cubic on interval i as evaluation forms it.
    struct Cubic {
        double x0, h, y0, d0, m0, c2, c3;
        [[gnu::always_inline]] static Cubic on(const double* x, const double* y, const double* d,
                                               std::size_t i) noexcept {
            const double h = x[i + 1] - x[i];
            const double delta = y[i + 1] - y[i];
            const double m0 = h * d[i];
            const double m1 = h * d[i + 1];
            return {x[i], h, y[i], d[i], m0, ((delta * 3.0) - (m0 + m0)) - m1, (m0 + m1) - (delta + delta)};
        }
    };
    struct Tables {
        // One stretch of a sorted sweep at a time: three tables in each of
        // the lookup's eight stretches were more streams than the
        // prefetchers follow (twice the time here, at one a spline's).
        static constexpr std::size_t stretches = 1;
        const double* x;
        const double* y;
        const double* d;
        double knot(std::size_t i) const noexcept { return x[i]; }
        void prefetch(std::size_t i) const noexcept {
            __builtin_prefetch(x + i);
            __builtin_prefetch(y + i);
            __builtin_prefetch(d + i);
        }
        Cubic cubic(std::size_t i) const noexcept { return Cubic::on(x, y, d, i); }
    };
    // The value on interval i: the last knot's y at the last knot, which lies
    // in interval n-2, else the cubic, with each interval's own left knot
    // giving its y in the lanes.
    struct Piece : Tables {
        double last, y_last;
        double operator()(std::size_t i, double q) const noexcept { return q == last ? y_last : lanes(i, q); }
        template <class V>
        [[gnu::always_inline]] V lanes(std::size_t i, V q) const noexcept {
            const Cubic c = cubic(i);
            const V u = (q - c.x0) / c.h;
            const V p = ((c.c3 * u + c.c2) * u + c.m0) * u + c.y0;
            if constexpr (sizeof(V) == sizeof(double))
                return q == c.x0 ? c.y0 : p;
            else
                return q == simd::splat<V>(c.x0) ? simd::splat<V>(c.y0) : p;
        }
    };
    Piece piece() const noexcept;
    // The derivatives of the same cubic, with lanes for the sorted sweep's
    // runs (or without, so that the sweep takes them point by point). The
    // first derivative at a knot is the knot's slope, as the value there is
    // its y.
    struct Slope : Tables {
        double last, d_last;
        double operator()(std::size_t i, double q) const noexcept { return q == last ? d_last : lanes(i, q); }
        template <class V>
        [[gnu::always_inline]] V lanes(std::size_t i, V q) const noexcept {
            const Cubic c = cubic(i);
            const V u = (q - c.x0) / c.h;
            const V p = c.d0 + (u * ((c.c2 + c.c2) + (c.c3 * 3.0) * u)) / c.h;
            if constexpr (sizeof(V) == sizeof(double))
                return q == c.x0 ? c.d0 : p;
            else
                return q == simd::splat<V>(c.x0) ? simd::splat<V>(c.d0) : p;
        }
    };
    Slope slope() const noexcept;
    struct Curvature : Tables {
        template <class V>
        [[gnu::always_inline]] V lanes(std::size_t i, V q) const noexcept {
            const Cubic c = cubic(i);
            const V u = (q - c.x0) / c.h;
            return ((c.c2 + c.c2) + (c.c3 * 6.0) * u) / (c.h * c.h);
        }
    };
    struct Jerk : Tables {
        double operator()(std::size_t i, double q) const noexcept {
            const Cubic c = cubic(i);
            return piecewise::constant_at(q, (c.c3 * 6.0) / ((c.h * c.h) * c.h));
        }
        template <class V>
        V lanes(std::size_t i, V q) const noexcept = delete;
    };
    // What piecewise::integrate_rising asks of the pieces.
    struct Integrals : Tables {
        double primitive(std::size_t i, double q) const noexcept;
        double whole(std::size_t i) const noexcept;
    };
    Tables tables() const noexcept { return {x_values_.data(), y_values_.data(), slopes_.data()}; }
    // The slopes d of knots from .. to - 1 of n under the rule (all of them
    // for Akima's rules), n >= 2.
    void choose_slopes(const double* x, const double* y, std::size_t n, double* d, std::size_t from,
                       std::size_t to) const;

    std::vector<double> y_values_;
    std::vector<double> slopes_;
    bool fitted_ = false;
    SlopeRule rule_;
};

// The classes' cores: one type each, so that the method registry tells them
// apart; the rule is theirs from construction.

// Slopes given with the values.
class CubicHermiteSplineCore : public CubicHermiteCore {
public:
    CubicHermiteSplineCore() noexcept : CubicHermiteCore(SlopeRule::Given) {}
    Status fit(std::vector<double> x, std::vector<double> y, std::vector<double> dy);
    // New values, the slopes kept; or new values and slopes.
    Status update_y(std::vector<double> y);
    Status update_y(std::vector<double> y, const std::vector<double>& dy);
    Status add_point(double x_new, double y_new, double dy_new);
};

// The fits whose rule chooses the slopes from x and y.
class ShapeCore : public CubicHermiteCore {
public:
    Status fit(std::vector<double> x, std::vector<double> y);
    Status update_y(std::vector<double> y);
    Status add_point(double x_new, double y_new);

protected:
    using CubicHermiteCore::CubicHermiteCore;
    // "PCHIP", "Akima", "Makima" or "Steffen".
    const char* name() const noexcept;
};

class PchipCore : public ShapeCore {
public:
    PchipCore() noexcept : ShapeCore(SlopeRule::Pchip) {}
};

// Akima's weights or the modified ones (makima).
class AkimaCore : public ShapeCore {
public:
    enum class Method : std::uint32_t { Akima = 0, Makima = 1 };
    explicit AkimaCore(Method method = Method::Akima) noexcept
        : ShapeCore(method == Method::Makima ? SlopeRule::Makima : SlopeRule::Akima) {}
    Method method() const noexcept { return rule() == SlopeRule::Makima ? Method::Makima : Method::Akima; }
    // "akima" or "makima".
    static const char* method_name(Method method) noexcept;
};

class SteffenCore : public ShapeCore {
public:
    SteffenCore() noexcept : ShapeCore(SlopeRule::Steffen) {}
};

}  // namespace curvanta
