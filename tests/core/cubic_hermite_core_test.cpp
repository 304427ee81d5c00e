/*
 * Tests the cubic Hermite cores: the spline with given slopes, and the shape rules that derive
 * slopes from the data (PCHIP, Akima, modified Akima and Steffen). The slopes are compared bit for
 * bit with SciPy's and GSL's slope routines, rewritten here array by array, at every SIMD level
 * and with special values mixed in. Values, derivatives and integrals are checked against exact
 * cubics, hand computations and Simpson's rule. Further tests cover monotone output, knot values
 * beside NaN and infinity on sorted, reversed and repeated batches, update_y and add_point
 * reproducing a fresh fit, and fit errors that arrive in a fixed order and leave the previous fit
 * in place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "cubic_hermite_core.hpp"
#include "every_level.hpp"
#include "piecewise_calculus_checks.hpp"

using namespace curvanta;
using curvanta::testing_calculus::same_bits;

namespace {
const double not_a_number = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Strictly increasing knots with random gaps, and random values.
void random_points(std::mt19937_64& rng, std::size_t n, std::vector<double>& x, std::vector<double>& y) {
    // Gaps of at least 0.01 keep x strictly increasing and finite, so every fit built on these
    // points passes the x checks.
    std::uniform_real_distribution<double> gap(0.01, 2.0), val(-10.0, 10.0);
    x.assign(n, 0.0);
    y.assign(n, 0.0);
    x[0] = val(rng);
    for (std::size_t i = 1; i < n; ++i) x[i] = x[i - 1] + gap(rng);
    for (double& v : y) v = val(rng);
}

std::vector<double> batch(const CubicHermiteCore& core, const std::vector<double>& xs) {
    // Every slot starts as -777, so a slot that eval_many fails to write shows up as a wrong
    // value. The Status is only checked as an expectation.
    std::vector<double> out(xs.size(), -777.0);
    EXPECT_TRUE(core.eval_many(xs, out));
    return out;
}

bool same(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_bits);
}

// The shape rules, each with a core of its class.
struct Rule {
    const char* name;
    ShapeCore (*make)();
};
// Each factory returns a fresh core as a ShapeCore, so the loops below can fit, copy and compare
// any rule the same way. The first letter of the name is used later to skip rules.
const Rule rules[] = {
    {"pchip", []() -> ShapeCore { return PchipCore(); }},
    {"akima", []() -> ShapeCore { return AkimaCore(); }},
    {"makima", []() -> ShapeCore { return AkimaCore(AkimaCore::Method::Makima); }},
    {"steffen", []() -> ShapeCore { return SteffenCore(); }},
};

// SciPy's Akima1DInterpolator (1.13 and later), array by array: the core's
// window over the secants must give its bits.
std::vector<double> akima_reference(const std::vector<double>& x, const std::vector<double>& y,
                                    bool modified) {
    const std::size_t n = x.size();
    // m holds the secants shifted by two, so m[k+2] is the secant starting at knot k, with two
    // extrapolated secants on each side. The extrapolation reads m[3] and m[n-1], so n must be at
    // least 3.
    std::vector<double> m(n + 3), t(n);
    for (std::size_t k = 0; k + 1 < n; ++k) m[k + 2] = (y[k + 1] - y[k]) / (x[k + 1] - x[k]);
    // Each extra secant continues its neighbours linearly. With secants 1 and 3, m[1] = 2*1 - 3 =
    // -1, and then m[0] = 2*(-1) - 1 = -3.
    m[1] = 2.0 * m[2] - m[3];
    m[0] = 2.0 * m[1] - m[2];
    m[n + 1] = 2.0 * m[n] - m[n - 1];
    m[n + 2] = 2.0 * m[n + 1] - m[n];
    std::vector<double> dm(n + 2), pm(n + 2), f1(n), f2(n), f12(n);
    // dm holds the absolute differences of neighbouring secants and pm their absolute sums. The
    // modified method adds half of pm to each weight.
    for (std::size_t j = 0; j + 1 < n + 3; ++j) {
        dm[j] = std::fabs(m[j + 1] - m[j]);
        pm[j] = std::fabs(m[j + 1] + m[j]);
    }
    double largest = -inf;
    for (std::size_t k = 0; k < n; ++k) {
        // t starts as the plain mean of the outer two secants. That mean is kept only where the
        // weight sum f12 is at most 1e-9 times the largest sum, as on flat runs.
        t[k] = 0.5 * (m[k + 3] + m[k]);
        f1[k] = modified ? dm[k + 2] + 0.5 * pm[k + 2] : dm[k + 2];
        f2[k] = modified ? dm[k] + 0.5 * pm[k] : dm[k];
        f12[k] = f1[k] + f2[k];
        largest = std::max(largest, f12[k]);
    }
    for (std::size_t k = 0; k < n; ++k)
        if (f12[k] > 1e-9 * largest) t[k] = m[k + 1] + (f2[k] / f12[k]) * (m[k + 2] - m[k + 1]);
    return t;
}

// numpy.sign, NaN for NaN.
double sign(double v) {
    // Every comparison fails for NaN, so the last branch returns v itself. -0.0 compares equal to
    // zero and gives +0.0.
    return v > 0 ? 1.0 : v < 0 ? -1.0 : v == 0 ? 0.0 : v;
}

// SciPy's PchipInterpolator._find_derivatives, array by array (n >= 3).
std::vector<double> pchip_reference(const std::vector<double>& x, const std::vector<double>& y) {
    const std::size_t n = x.size();
    // d starts at zero, and zero stays as the slope at any interior knot where the secants change
    // sign or one of them is flat.
    std::vector<double> h(n - 1), m(n - 1), d(n, 0.0);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        h[k] = x[k + 1] - x[k];
        m[k] = (y[k + 1] - y[k]) / h[k];
    }
    for (std::size_t k = 1; k + 1 < n; ++k) {
        // sign of NaN differs from every sign, because NaN != NaN, so a NaN secant sets condition
        // and that knot keeps slope 0.
        const bool condition = sign(m[k]) != sign(m[k - 1]) || m[k] == 0 || m[k - 1] == 0;
        const double w1 = 2 * h[k] + h[k - 1], w2 = h[k] + 2 * h[k - 1];
        // Weighted harmonic mean of the two secants, with weights w1 and w2 that favour the
        // shorter neighbouring interval's secant.
        if (!condition) d[k] = 1.0 / ((w1 / m[k - 1] + w2 / m[k]) / (w1 + w2));
    }
    // Three-point end estimate. It is zeroed when its sign differs from the end secant. When the
    // first two secants turn and the estimate exceeds three times the end secant in magnitude, it
    // is clamped to 3 * m0.
    const auto edge = [](double h0, double h1, double m0, double m1) {
        double e = ((2 * h0 + h1) * m0 - h0 * m1) / (h0 + h1);
        const bool mask = sign(e) != sign(m0);
        const bool mask2 = sign(m0) != sign(m1) && std::fabs(e) > 3. * std::fabs(m0);
        if (mask) e = 0.0;
        if (!mask && mask2) e = 3. * m0;
        return e;
    };
    d[0] = edge(h[0], h[1], m[0], m[1]);
    // The right end reuses the formula, with widths and secants read backwards from the last
    // interval.
    d[n - 1] = edge(h[n - 2], h[n - 3], m[n - 2], m[n - 3]);
    return d;
}

// GSL's steffen_init, statement by statement (n >= 3).
std::vector<double> steffen_reference(const std::vector<double>& x, const std::vector<double>& y) {
    const std::size_t n = x.size();
    // Flips the sign of a only when a and b have strictly opposite signs, so a zero or NaN b
    // leaves a unchanged.
    const auto copysign = [](double a, double b) { return (a < 0 && b > 0) || (a > 0 && b < 0) ? -a : a; };
    std::vector<double> d(n);
    d[0] = (y[1] - y[0]) / (x[1] - x[0]);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double hi = x[i + 1] - x[i], him1 = x[i] - x[i - 1];
        const double si = (y[i + 1] - y[i]) / hi, sim1 = (y[i] - y[i - 1]) / him1;
        // pi is the slope at knot i of the parabola through the three neighbouring points. The
        // slope becomes 2 * min(|sim1|, |si|, |pi|/2) with the shared sign, and 0 when the signs
        // differ, because the two copysign terms cancel.
        const double pi = (sim1 * hi + si * him1) / (him1 + hi);
        const double inner = std::fabs(si) < 0.5 * std::fabs(pi) ? std::fabs(si) : 0.5 * std::fabs(pi);
        d[i] =
            (copysign(1.0, sim1) + copysign(1.0, si)) * (std::fabs(sim1) < inner ? std::fabs(sim1) : inner);
    }
    // Both ends take their own secant unchanged; only interior knots are limited.
    d[n - 1] = (y[n - 1] - y[n - 2]) / (x[n - 1] - x[n - 2]);
    return d;
}

}  // namespace

// The slopes of a fit run in lanes: at every level they are the references'
// bits, special values, flat and turning secants included, over lengths that
// end anywhere within a block of lanes.
class CubicHermiteSlopesAtEveryLevel : public AtEveryLevel {};
INSTANTIATE_TEST_SUITE_P(Simd, CubicHermiteSlopesAtEveryLevel, every_level(), level_label);

TEST_P(CubicHermiteSlopesAtEveryLevel, LanesGiveTheReferencesBits) {
    std::mt19937_64 rng(29);
    // 1.0 is listed twice, so it is drawn more often than the other specials. Equal neighbouring
    // values make flat secants, alongside signed zeros, huge values and non-finite values.
    const double specials[] = {0.0, -0.0, 1.0, 1.0, -1.0, not_a_number, inf, -inf, 1e300, -1e-300};
    for (std::size_t n = 3; n < 40; ++n) {
        SCOPED_TRACE(n);
        std::vector<double> x, y;
        random_points(rng, n, x, y);
        for (double& v : y)
            if (rng() % 5 == 0) v = specials[rng() % std::size(specials)];
        PchipCore pchip;
        SteffenCore steffen;
        AkimaCore akima, makima(AkimaCore::Method::Makima);
        ASSERT_TRUE(pchip.fit(x, y) && steffen.fit(x, y) && akima.fit(x, y) && makima.fit(x, y));
        EXPECT_TRUE(same(pchip.slopes(), pchip_reference(x, y)));
        EXPECT_TRUE(same(steffen.slopes(), steffen_reference(x, y)));
        if (std::none_of(y.begin(), y.end(), [](double v) { return std::isnan(v) || std::isinf(v); })) {
            // With a NaN or an infinite weight SciPy's cutoff spoils every slope; ours ignores it.
            EXPECT_TRUE(same(akima.slopes(), akima_reference(x, y, false)));
            EXPECT_TRUE(same(makima.slopes(), akima_reference(x, y, true)));
        }
    }
}

TEST(CubicHermiteCore, ReproducesACubicWithItsExactSlopes) {
    std::mt19937_64 rng(7);
    std::vector<double> x, y;
    random_points(rng, 40, x, y);
    // f is 0.5 v^3 - v^2 + 2v - 3 in Horner form, and f1 is its derivative 1.5 v^2 - 2v + 2. The
    // second and third derivatives, 3v - 2 and 3, are checked inline.
    const auto f = [](double v) { return ((0.5 * v - 1.0) * v + 2.0) * v - 3.0; };
    const auto f1 = [](double v) { return (1.5 * v - 2.0) * v + 2.0; };
    std::vector<double> dy(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        y[i] = f(x[i]);
        dy[i] = f1(x[i]);
    }
    CubicHermiteSplineCore core;
    // With exact values and slopes at every knot, each Hermite piece equals f, so only rounding
    // separates them. That includes queries up to 3 beyond either end, which extend the end
    // pieces.
    ASSERT_TRUE(core.fit(x, y, dy));
    std::uniform_real_distribution<double> pick(x.front() - 3, x.back() + 3);
    for (int k = 0; k < 2000; ++k) {
        const double q = pick(rng);
        const double scale = 1.0 + std::fabs(f(q));
        // Tolerances widen from 1e-12 for values to 1e-7 for the third derivative. The fourth
        // derivative of a cubic piece must be exactly 0.
        EXPECT_NEAR(core.eval(q).value(), f(q), 1e-12 * scale) << q;
        EXPECT_NEAR(core.derivative(q, 1).value(), f1(q), 1e-11 * (1.0 + std::fabs(f1(q)))) << q;
        EXPECT_NEAR(core.derivative(q, 2).value(), 3.0 * q - 2.0, 1e-9 * (1.0 + std::fabs(q))) << q;
        EXPECT_NEAR(core.derivative(q, 3).value(), 3.0, 1e-7) << q;
        EXPECT_EQ(core.derivative(q, 4).value(), 0.0);
    }
    // Antiderivative of f with zero constant: 0.125 v^4 - v^3/3 + v^2 - 3v. The integral from a to
    // b, with a beyond the first knot, is a difference of two of its values.
    const auto antiderivative = [](double v) { return (((0.125 * v - 1.0 / 3.0) * v + 1.0) * v - 3.0) * v; };
    const double a = x.front() - 1.5, b = x.back() + 0.5;
    EXPECT_NEAR(core.integrate(a, b).value(), antiderivative(b) - antiderivative(a),
                1e-12 * std::fabs(antiderivative(b)));
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_TRUE(same_bits(core.derivative(x[i], 1).value(), dy[i]));
}

TEST(CubicHermiteCore, TwoPointsGiveTheLineOrTheirCubic) {
    for (const Rule& rule : rules) {
        SCOPED_TRACE(rule.name);
        ShapeCore core = rule.make();
        // Two points leave no room for a shape rule. Every rule must give the secant, 2 here, at
        // both knots, so the fit is the line y = 2x, with zero second derivative.
        ASSERT_TRUE(core.fit({1.0, 3.0}, {2.0, 6.0}));
        EXPECT_EQ(core.slopes(), (std::vector<double>{2.0, 2.0}));
        EXPECT_EQ(core.eval(2.0).value(), 4.0);
        EXPECT_EQ(core.eval(-1.0).value(), -2.0);  // the line continued
        EXPECT_EQ(core.derivative(2.0, 2).value(), 0.0);
    }
    CubicHermiteSplineCore given;
    // Slopes 0 and 3 at x = 0 and 1 make the Hermite cubic x^3 exactly, so 0.5 gives 0.125, and 2,
    // by extrapolation, gives 8.
    ASSERT_TRUE(given.fit({0.0, 1.0}, {0.0, 1.0}, {0.0, 3.0}));  // x**3
    EXPECT_EQ(given.eval(0.5).value(), 0.125);
    EXPECT_EQ(given.eval(2.0).value(), 8.0);
}

TEST(CubicHermiteCore, PchipSlopesByHand) {
    PchipCore core;
    // Secants 1, 0.5: the weighted harmonic mean with w1 = 2*2 + 1, w2 = 2 + 2*1
    // is 9 / (5/1 + 4/0.5) = 9/13; the ends by the three-point formula,
    // (4*1 - 0.5)/3 on the left and (5*0.5 - 2*1)/3 on the right.
    ASSERT_TRUE(core.fit({0.0, 1.0, 3.0}, {0.0, 1.0, 2.0}));
    EXPECT_EQ(core.slopes()[1], 1.0 / ((5.0 / 1.0 + 4.0 / 0.5) / 9.0));
    EXPECT_EQ(core.slopes()[0], 3.5 / 3.0);
    EXPECT_EQ(core.slopes()[2], 0.5 / 3.0);
    // A change of sign or a flat secant: 0 inside; an end whose estimate
    // takes the wrong sign: 0; one beyond 3 s0 where the secants turn: 3 s0.
    ASSERT_TRUE(core.fit({0.0, 1.0, 2.0, 3.0, 4.0}, {0.0, 1.0, 1.0, 0.0, 5.0}));
    // Secants 1, 0, -1, 5. The right end's estimate ((2+1)*5 - (-1))/2 = 8 keeps the sign of 5 and
    // stays below 15, so it is used as is. The left end gives (3*1 - 0)/2 = 1.5.
    EXPECT_EQ(core.slopes(), (std::vector<double>{1.5, 0.0, 0.0, 0.0, 8.0}));
    ASSERT_TRUE(core.fit({0.0, 1.0, 1.1}, {0.0, 1.0, -9.0}));
    // Secants 1 and -100 over widths 1 and 0.1. The estimate (2.1 + 100)/1.1, about 92.8, exceeds
    // 3 with turning secants, so it is clamped to 3.
    EXPECT_EQ(core.slopes()[0], 3.0);
    ASSERT_TRUE(core.fit({0.0, 1.0, 2.0}, {0.0, 1.0, 9.0}));
    // Secants 1 and 8: the estimate (3*1 - 8)/2 = -2.5 has the wrong sign, so it becomes 0.
    EXPECT_EQ(core.slopes()[0], 0.0);
}

TEST(CubicHermiteCore, SteffenSlopesByHand) {
    SteffenCore core;
    // Secants 1 and 3 over widths 1 and 1: the parabola's slope 2, so
    // 2 * min(1, 3, 1) = 2; the ends take their secants.
    ASSERT_TRUE(core.fit({0.0, 1.0, 2.0}, {0.0, 1.0, 4.0}));
    EXPECT_EQ(core.slopes(), (std::vector<double>{1.0, 2.0, 3.0}));
    // Secants of opposite signs, or a flat one: 0.
    ASSERT_TRUE(core.fit({0.0, 1.0, 2.0, 3.0}, {0.0, 1.0, 0.0, 0.0}));
    EXPECT_EQ(core.slopes(), (std::vector<double>{1.0, 0.0, 0.0, 0.0}));
}

TEST(CubicHermiteCore, AkimaSlopesAreSciPysBitForBit) {
    std::mt19937_64 rng(11);
    for (const bool modified : {false, true}) {
        for (std::size_t n : {3u, 4u, 5u, 9u, 200u}) {
            SCOPED_TRACE(std::string(modified ? "makima " : "akima ") + std::to_string(n));
            std::vector<double> x, y;
            random_points(rng, n, x, y);
            if (n == 9) y = {1, 1, 1, 1, 2, 3, 3, 3, 2};  // flat runs: the cutoff and its fill
            AkimaCore core(modified ? AkimaCore::Method::Makima : AkimaCore::Method::Akima);
            ASSERT_TRUE(core.fit(x, y));
            EXPECT_TRUE(same(core.slopes(), akima_reference(x, y, modified)));
        }
    }
}

TEST(CubicHermiteCore, ShapeRulesKeepMonotoneDataMonotoneWithoutOvershoot) {
    // Steep and flat stretches, unevenly spaced.
    std::vector<double> x{0.0, 0.3, 1.0, 1.1, 1.2, 2.5, 4.0, 4.05, 6.0, 7.0, 7.5};
    std::vector<double> y{0.0, 0.0, 0.1, 5.0, 5.2, 5.2, 5.3, 9.0, 9.0, 9.5, 20.0};
    std::vector<double> qs;
    // 20001 evenly spaced queries over [0, 7.5], the whole knot range. Results must never
    // decrease, and each must lie between the values at its interval's ends.
    for (int k = 0; k <= 20000; ++k) qs.push_back(7.5 * k / 20000.0);
    for (const Rule& rule : rules) {
        // Akima's weights overshoot beside flat runs, and the modified ones
        // too next to the secants continued beyond the ends.
        if (rule.name[0] != 'p' && rule.name[0] != 's') continue;
        SCOPED_TRACE(rule.name);
        ShapeCore core = rule.make();
        ASSERT_TRUE(core.fit(x, y));
        const std::vector<double> v = batch(core, qs);
        for (std::size_t k = 1; k < v.size(); ++k) ASSERT_LE(v[k - 1], v[k]) << qs[k];
        for (std::size_t k = 0; k < qs.size(); ++k) {
            // upper_bound minus one is the interval holding q. The clamp to size - 2 puts q = 7.5,
            // the last knot, into the last interval instead of past it.
            const std::size_t i = std::min<std::size_t>(
                std::upper_bound(x.begin(), x.end(), qs[k]) - x.begin() - 1, x.size() - 2);
            ASSERT_GE(v[k], std::min(y[i], y[i + 1])) << qs[k];
            ASSERT_LE(v[k], std::max(y[i], y[i + 1])) << qs[k];
        }
    }
}

TEST(CubicHermiteCore, KnotsGiveTheirYBesideNaNAndInfinity) {
    // Uneven knots (the bucket table) and uniform ones (index arithmetic),
    // values and slopes with NaN and infinities beside most knots.
    std::vector<double> uneven{0.0, 0.5, 1.25, 2.0, 3.0, 4.5, 5.0, 7.0};
    std::vector<double> uniform{0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0};
    const std::vector<double> y{1.0, not_a_number, -2.0, inf, 3.0, -inf, 0.5, 4.0};
    const std::vector<double> dy{inf, 1.0, not_a_number, 0.0, -inf, 2.0, not_a_number, inf};
    // Both spacings go through every core. The given-slope spline also takes specials in dy, and
    // the three shape rules derive their slopes from the same y.
    for (const std::vector<double>* x : {&uneven, &uniform}) {
        CubicHermiteSplineCore given;
        ASSERT_TRUE(given.fit(*x, y, dy));
        PchipCore pchip;
        ASSERT_TRUE(pchip.fit(*x, y));
        AkimaCore akima;
        ASSERT_TRUE(akima.fit(*x, y));
        SteffenCore steffen;
        ASSERT_TRUE(steffen.fit(*x, y));
        for (const CubicHermiteCore* core :
             {static_cast<const CubicHermiteCore*>(&given), static_cast<const CubicHermiteCore*>(&pchip),
              static_cast<const CubicHermiteCore*>(&akima), static_cast<const CubicHermiteCore*>(&steffen)}) {
            std::vector<double> sorted = *x, shuffled = *x;
            std::reverse(shuffled.begin(), shuffled.end());
            std::vector<double> many;  // long runs on each knot: the sweep's lanes
            // Each knot is repeated 40 times, and index 40 i + 17 reads a value from the middle of
            // knot i's run.
            for (double k : *x) many.insert(many.end(), 40, k);
            const std::vector<double> a = batch(*core, sorted), b = batch(*core, shuffled),
                                      c = batch(*core, many);
            for (std::size_t i = 0; i < x->size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_TRUE(same_bits(core->eval((*x)[i]).value(), y[i]));
                EXPECT_TRUE(same_bits(a[i], y[i]));
                // The reversed batch holds knot i at position size - 1 - i.
                EXPECT_TRUE(same_bits(b[x->size() - 1 - i], y[i]));
                EXPECT_TRUE(same_bits(c[40 * i + 17], y[i]));
                // A derivative of order 0 must give the value itself, and order 1 must give the
                // stored slope.
                EXPECT_TRUE(same_bits(core->derivative((*x)[i], 0).value(), y[i]));
                EXPECT_TRUE(same_bits(core->derivative((*x)[i], 1).value(), core->slopes()[i]));
            }
        }
    }
}

TEST(CubicHermiteCore, UnsortedXIsSortedWithItsValues) {
    CubicHermiteSplineCore a, b;
    // x is permuted and y and dy are carried with it, so after sorting both fits hold identical
    // arrays.
    ASSERT_TRUE(a.fit({2.0, 0.0, 1.0}, {4.0, 0.0, 1.0}, {4.0, 0.0, 2.0}));
    ASSERT_TRUE(b.fit({0.0, 1.0, 2.0}, {0.0, 1.0, 4.0}, {0.0, 2.0, 4.0}));
    EXPECT_EQ(a.x_values(), b.x_values());
    EXPECT_EQ(a.y_values(), b.y_values());
    EXPECT_EQ(a.slopes(), b.slopes());
    PchipCore p;
    ASSERT_TRUE(p.fit({3.0, 1.0, 2.0, 0.0}, {9.0, 1.0, 4.0, 0.0}));
    EXPECT_EQ(p.y_values(), (std::vector<double>{0.0, 1.0, 4.0, 9.0}));
}

TEST(CubicHermiteCore, UpdatesGiveTheBitsOfAFreshFit) {
    std::mt19937_64 rng(3);
    for (const Rule& rule : rules) {
        SCOPED_TRACE(rule.name);
        for (std::size_t n : {2u, 3u, 5u, 30u}) {
            std::vector<double> x, y, unused, y2;
            random_points(rng, n, x, y);
            // Only y2 from the second draw is used, as new values on the same x.
            random_points(rng, n, unused, y2);
            std::vector<double> qs = testing_calculus::queries_over(x, 200, n);
            ShapeCore updated = rule.make(), fresh = rule.make();
            ASSERT_TRUE(updated.fit(x, y));
            // update_y recomputes the slopes from new values on fixed x, and the result must match
            // a fresh fit's bits.
            ASSERT_TRUE(updated.update_y(y2));
            ASSERT_TRUE(fresh.fit(x, y2));
            EXPECT_TRUE(same(updated.slopes(), fresh.slopes()));
            // A new knot before, between and after the others.
            std::vector<double> news{x.front() - 0.7, x.back() + 0.3};
            // Gaps 0, n/2 - 1 and n - 2 are the first, a middle and the last interval. For n = 2
            // all three are 0.
            for (std::size_t gap : {std::size_t{0}, n / 2 - 1, n - 2})
                news.push_back(0.5 * (x[gap] + x[gap + 1]));
            for (const double at : news) {
                // Each insertion starts from a copy of the updated core, so the added points do
                // not accumulate.
                ShapeCore grown = updated;
                ASSERT_TRUE(grown.add_point(at, 0.25));
                std::vector<double> xs = x, ys = y2;
                xs.push_back(at);
                ys.push_back(0.25);
                // fresh is refitted with the new point appended last, so fit's sorting must place
                // it where add_point did.
                ASSERT_TRUE(fresh.fit(xs, ys));
                EXPECT_TRUE(same(grown.slopes(), fresh.slopes())) << at;
                EXPECT_TRUE(same(batch(grown, qs), batch(fresh, qs))) << at;
            }
        }
    }
    CubicHermiteSplineCore given, fresh;
    ASSERT_TRUE(given.fit({0.0, 1.0, 2.0}, {0.0, 1.0, 0.0}, {1.0, 0.0, -1.0}));
    // update_y with values only keeps the given slopes unchanged.
    ASSERT_TRUE(given.update_y({1.0, 2.0, 3.0}));
    EXPECT_EQ(given.slopes(), (std::vector<double>{1.0, 0.0, -1.0}));
    ASSERT_TRUE(given.update_y({1.0, 2.0, 3.0}, {0.5, 0.5, 0.5}));
    // For the given-slope spline, add_point takes the new knot's slope as its third argument.
    ASSERT_TRUE(given.add_point(1.5, 2.5, 0.5));
    ASSERT_TRUE(fresh.fit({0.0, 1.0, 1.5, 2.0}, {1.0, 2.0, 2.5, 3.0}, {0.5, 0.5, 0.5, 0.5}));
    EXPECT_EQ(given.slopes(), fresh.slopes());
    EXPECT_EQ(given.y_values(), fresh.y_values());
    EXPECT_EQ(given.eval(1.75).value(), fresh.eval(1.75).value());
}

TEST(CubicHermiteCore, ErrorsInTheirOrderKeepThePreviousFit) {
    const auto message = [](const Status& s) { return s ? std::string() : s.error().message(); };
    PchipCore pchip;
    // Each call stops at the first check it reaches: length, then emptiness, then the two-point
    // minimum, then NaN before infinity before repeats in x.
    EXPECT_EQ(message(pchip.fit({0.0, 1.0}, {0.0})), "x and y must have the same length (2 vs 1)");
    EXPECT_EQ(message(pchip.fit({}, {})), "x and y cannot be empty");
    EXPECT_EQ(message(pchip.fit({0.0}, {1.0})), "PCHIP interpolation requires at least 2 data points");
    EXPECT_EQ(message(pchip.fit({0.0, inf, not_a_number}, {1.0, 2.0, 3.0})), "x values must not contain NaN");
    EXPECT_EQ(message(pchip.fit({0.0, inf}, {1.0, 2.0})), "x values must be finite");
    // Sorting brings 0.0 and -0.0 together, and they compare equal, so they count as a repeat.
    EXPECT_EQ(message(pchip.fit({1.0, 0.0, -0.0}, {1.0, 2.0, 3.0})), "x values must be distinct");
    // Every fit above failed, so the core is still unfitted and update_y reports it.
    EXPECT_EQ(message(pchip.update_y({1.0})), "Interpolator not fitted. Call fit(x, y) first.");
    EXPECT_EQ(message(AkimaCore(AkimaCore::Method::Makima).fit({0.0}, {1.0})),
              "Makima interpolation requires at least 2 data points");
    EXPECT_EQ(message(SteffenCore().fit({0.0}, {1.0})),
              "Steffen interpolation requires at least 2 data points");

    CubicHermiteSplineCore given;
    EXPECT_EQ(message(given.fit({0.0, 1.0}, {0.0, 1.0}, {0.0})),
              "x and dy must have the same length (2 vs 1)");
    EXPECT_EQ(message(given.fit({}, {}, {})), "x, y, and dy cannot be empty");
    EXPECT_EQ(message(given.fit({0.0}, {0.0}, {0.0})),
              "Cubic Hermite interpolation requires at least 2 data points");
    EXPECT_EQ(given.eval(0.0).error().message(), "Interpolator not fitted. Call fit(x, y, dy) first.");
    EXPECT_EQ(message(given.add_point(0.0, 0.0, 0.0)), "Interpolator not fitted. Call fit(x, y, dy) first.");

    // A valid fit exists from here on. Each failing call below must leave it unchanged, and the
    // eval and domain checks at the end confirm that.
    ASSERT_TRUE(given.fit({0.0, 1.0}, {0.0, 1.0}, {1.0, 1.0}));
    EXPECT_EQ(message(given.fit({0.0, 0.0}, {0.0, 1.0}, {1.0, 1.0})), "x values must be distinct");
    EXPECT_EQ(message(given.update_y({1.0})), "y must have length 2 (same as x), got 1");
    EXPECT_EQ(message(given.update_y({1.0, 2.0}, {1.0})), "dy must have length 2 (same as x), got 1");
    EXPECT_EQ(message(given.add_point(not_a_number, 0.0, 0.0)), "x_new must not be NaN");
    EXPECT_EQ(message(given.add_point(-inf, 0.0, 0.0)), "x_new must be finite");
    // An existing x is refused even with a different value and slope, and the message prints it in
    // short form.
    EXPECT_EQ(message(given.add_point(1.0, 0.0, 0.0)), "x_new = 1 already exists in the data");
    EXPECT_EQ(given.eval(0.5).value(), 0.5);
    EXPECT_EQ(given.domain(), std::make_pair(0.0, 1.0));
}

TEST(CubicHermiteCalculus, BatchesGiveTheSingleBitsOnEveryPath) {
    // Each shape rule goes through the shared check that batch paths give the bits of single
    // calls.
    testing_calculus::expect_every_path_gives_single_bits<PchipCore>(3, 31);
    testing_calculus::expect_every_path_gives_single_bits<AkimaCore>(3, 32);
    testing_calculus::expect_every_path_gives_single_bits<SteffenCore>(3, 33);
}

TEST(CubicHermiteCalculus, SharedRules) {
    PchipCore core;
    ASSERT_TRUE(core.fit({0.0, 1.0, 2.5, 3.0}, {1.0, 2.0, -1.0, 0.5}));
    testing_calculus::expect_shared_rules(core, 0.25, 2.75);
    // Each interval's integral is Simpson's rule on its cubic, exact.
    const double a = -0.5, b = 3.4;
    // Cuts fall at every knot plus two ends beyond them, so each stretch, including the
    // extrapolated ends, is a single cubic and Simpson's rule is exact up to rounding.
    std::vector<double> cuts{a, 0.0, 1.0, 2.5, 3.0, b};
    double simpson = 0.0;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        const double l = cuts[k], r = cuts[k + 1];
        simpson += (r - l) / 6.0 *
                   (core.eval(l).value() + 4.0 * core.eval(0.5 * (l + r)).value() + core.eval(r).value());
    }
    // The tolerance is absolute, because the values here are of order one.
    EXPECT_NEAR(core.integrate(a, b).value(), simpson, 1e-13);
}
