#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "cubic_spline_core.hpp"
#include "every_level.hpp"
#include "piecewise_calculus.hpp"
#include "piecewise_calculus_checks.hpp"
#include "spline_solve.hpp"

using namespace curvanta;

namespace {
const double not_a_number = std::numeric_limits<double>::quiet_NaN();

CubicSplineCore fitted(std::vector<double> x, std::vector<double> y) {
    CubicSplineCore core;
    Status s = core.fit(std::move(x), std::move(y));
    EXPECT_TRUE(s);
    return core;
}

double at(const CubicSplineCore& core, double q) {
    Result<double> r = core.eval(q);
    EXPECT_TRUE(r);
    return r ? r.value() : not_a_number;
}

std::vector<double> batch(const CubicSplineCore& core, const std::vector<double>& xs) {
    std::vector<double> out(xs.size(), -777.0);
    Status s = core.eval_many(xs, out);
    EXPECT_TRUE(s);
    return out;
}

std::string fit_error(CubicSplineCore& core, std::vector<double> x, std::vector<double> y) {
    Status s = core.fit(std::move(x), std::move(y));
    EXPECT_FALSE(s);
    return s ? std::string() : s.error().message();
}

double horner(const CubicSegment& s, double q) {
    const double t = q - s.x_start;
    return ((s.d * t + s.c) * t + s.b) * t + s.a;
}

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Strictly increasing knots with random gaps, and random values.
void random_knots(std::mt19937_64& rng, std::size_t n, std::vector<double>& x, std::vector<double>& y) {
    std::uniform_real_distribution<double> gap(0.01, 2.0), val(-10.0, 10.0);
    x.assign(n, 0.0);
    y.assign(n, 0.0);
    x[0] = val(rng);
    for (std::size_t i = 1; i < n; ++i) x[i] = x[i - 1] + gap(rng);
    for (double& v : y) v = val(rng);
}

// The fit written out step by step with whole work arrays, as a plain
// transcription of the algorithm: the core's fused passes must give its bits.
std::vector<CubicSegment> reference_segments(const std::vector<double>& x, const std::vector<double>& y) {
    const std::size_t n = x.size();
    std::vector<double> h(n - 1), s(n - 1), c(n, 0.0);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        h[i] = x[i + 1] - x[i];
        s[i] = (y[i + 1] - y[i]) / h[i];
    }
    if (n == 3) {
        c[0] = c[1] = c[2] = (s[1] - s[0]) / (h[0] + h[1]);
    } else if (n >= 4) {
        const std::size_t m = n - 2;
        std::vector<double> sub(m, 0.0), diag(m, 0.0), sup(m, 0.0), rhs(m, 0.0), cp(m, 0.0), dp(m, 0.0),
            sol(m, 0.0);
        for (std::size_t r = 1; r + 1 < m; ++r) {
            sub[r] = h[r];
            sup[r] = h[r + 1];
            const double t = h[r] + h[r + 1];
            diag[r] = t + t;
            rhs[r] = (s[r + 1] - s[r]) * 3.0;
        }
        diag[0] = (((h[1] + h[1]) * h[1] + (h[0] * 3.0) * h[1]) + h[0] * h[0]) / h[1];
        rhs[0] = (s[1] - s[0]) * 3.0;
        const double p = h[n - 3], q = h[n - 2];
        sub[m - 1] = (p * p - q * q) / p;
        diag[m - 1] = (((p + p) * p + (p * 3.0) * q) + q * q) / p;
        rhs[m - 1] = (s[n - 2] - s[n - 3]) * 3.0;
        cp[0] = ((h[1] * h[1] - h[0] * h[0]) / h[1]) / diag[0];
        dp[0] = rhs[0] / diag[0];
        for (std::size_t r = 1; r < m; ++r) {
            const double inv = 1.0 / (diag[r] - cp[r - 1] * sub[r]);
            if (r < m - 1) cp[r] = sup[r] * inv;
            dp[r] = inv * (rhs[r] - dp[r - 1] * sub[r]);
        }
        sol[m - 1] = dp[m - 1];
        for (std::size_t r = m - 1; r-- > 0;) sol[r] = dp[r] - sol[r + 1] * cp[r];
        for (std::size_t r = 0; r < m; ++r) c[r + 1] = sol[r];
        c[0] = ((h[1] + h[0]) * c[1] - h[0] * c[2]) / h[1];
        c[n - 1] = ((h[n - 2] + h[n - 3]) * c[n - 2] - h[n - 2] * c[n - 3]) / h[n - 3];
    }
    std::vector<CubicSegment> out;
    for (std::size_t i = 0; i + 1 < n; ++i)
        out.push_back({y[i], s[i] - (((c[i] + c[i]) + c[i + 1]) * h[i]) / 3.0, c[i],
                       (c[i + 1] - c[i]) / (h[i] * 3.0), x[i]});
    return out;
}
}  // namespace

TEST(CubicSplineCore, SegmentsMatchTheStepByStepFitBitForBit) {
    std::mt19937_64 rng(7);
    for (std::size_t n : {2, 3, 4, 5, 6, 7, 40, 1001, 2053, 2054, 100003}) {
        SCOPED_TRACE(n);
        std::vector<double> x, y;
        random_knots(rng, n, x, y);
        const CubicSplineCore core = fitted(x, y);
        const std::vector<CubicSegment> want = reference_segments(x, y);
        const std::span<const CubicSegment> got = core.segments();
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(same_bits(got[i].a, want[i].a));
            EXPECT_TRUE(same_bits(got[i].b, want[i].b));
            EXPECT_TRUE(same_bits(got[i].c, want[i].c));
            EXPECT_TRUE(same_bits(got[i].d, want[i].d));
            EXPECT_TRUE(same_bits(got[i].x_start, want[i].x_start));
        }
        EXPECT_EQ(core.num_segments().value(), n - 1);
        EXPECT_EQ(core.x_values(), x);
    }
}

// Long systems are eliminated in blocks, and substituted back in chunks,
// from guessed starts that are repaired until they agree with the serial
// solve: wildly uneven gaps slow that agreement down, and an infinity or NaN
// (which the guessed chain never meets) forces the serial solve; the bits
// must be the serial ones either way.
TEST(CubicSplineCore, BlockedEliminationMatchesTheSerialOneOnHardData) {
    std::mt19937_64 rng(13);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const std::size_t n = 20011;
    std::vector<double> x(n), y(n);
    x[0] = -3.0;
    for (std::size_t i = 1; i < n; ++i) x[i] = x[i - 1] + std::pow(10.0, 12.0 * unit(rng) - 6.0);
    for (double& v : y) v = 1e3 * (unit(rng) - 0.5);
    for (const std::size_t bad : {std::size_t{5003}, std::size_t{12000}}) {
        std::vector<double> broken = y;
        broken[bad] = bad == 5003 ? std::numeric_limits<double>::infinity() : not_a_number;
        for (const std::vector<double>* values : {&y, &broken}) {
            const CubicSplineCore core = fitted(x, *values);
            const std::vector<CubicSegment> want = reference_segments(x, *values);
            const auto got = core.segments();
            for (std::size_t i = 0; i < want.size(); ++i) {
                ASSERT_TRUE(same_bits(got[i].b, want[i].b)) << i;
                ASSERT_TRUE(same_bits(got[i].c, want[i].c)) << i;
                ASSERT_TRUE(same_bits(got[i].d, want[i].d)) << i;
            }
        }
    }
}

// The blocked schedule against the plain row-by-row solve on long systems:
// uniform knots (the guessed starts agree at once), jittered ones, and a NaN
// value, which the guessed chains may never agree with. Whatever the blocked
// solve reports, the fit must hold the plain solve's bits.
TEST(CubicSplineCore, BlockedSolveGivesThePlainSolvesBits) {
    std::mt19937_64 rng(29);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const std::size_t n = 100000;
    struct Case {
        const char* name;
        double jitter;
        std::size_t nan_at;
    };
    for (const Case& c : {Case{"uniform", 0.0, 0}, Case{"jittered", 0.9, 0}, Case{"nan", 0.5, 61234}}) {
        SCOPED_TRACE(c.name);
        std::vector<double> x(n), y(n);
        for (std::size_t i = 0; i < n; ++i) x[i] = 0.5 * static_cast<double>(i) + c.jitter * 0.25 * unit(rng);
        for (double& v : y) v = 20.0 * unit(rng) - 10.0;
        if (c.nan_at != 0) y[c.nan_at] = not_a_number;
        std::vector<CubicSegment> plain(n - 1), blocked(n - 1);
        spline_solve::solve_plain(x.data(), y.data(), n, plain.data());
        const bool agreed = spline_solve::solve_blocked(x.data(), y.data(), n, blocked.data());
        if (c.nan_at == 0) {
            EXPECT_TRUE(agreed);
        }
        const CubicSplineCore core = fitted(x, y);
        const std::span<const CubicSegment> got = core.segments();
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const CubicSegment& want = plain[i];
            for (const CubicSegment* s : {&got[i], agreed ? &blocked[i] : &got[i]}) {
                ASSERT_TRUE(same_bits(s->a, want.a) && same_bits(s->b, want.b) && same_bits(s->c, want.c) &&
                            same_bits(s->d, want.d) && same_bits(s->x_start, want.x_start))
                    << i;
            }
        }
    }
}

TEST(CubicSplineCore, TwoPointsGiveTheLine) {
    const CubicSplineCore core = fitted({1, 3}, {2, 6});
    EXPECT_EQ(core.num_segments().value(), 1u);
    EXPECT_EQ(at(core, 2), 4.0);
    EXPECT_EQ(at(core, -1), -2.0);
    EXPECT_EQ(at(core, 10), 20.0);
    EXPECT_EQ(batch(core, {-1, 2, 10}), std::vector<double>({-2, 4, 20}));
    EXPECT_FALSE(core.inv_spacing());  // two knots are never uniform
}

TEST(CubicSplineCore, ThreePointsGiveTheirParabola) {
    const CubicSplineCore core = fitted({0, 0.5, 2}, {1, 1.25, 5});  // y = 1 + x^2
    const auto seg = core.segments();
    ASSERT_EQ(seg.size(), 2u);
    EXPECT_EQ(seg[0].c, seg[1].c);
    EXPECT_EQ(seg[0].c, 1.0);
    EXPECT_EQ(seg[0].d, 0.0);
    EXPECT_EQ(seg[1].d, 0.0);
    for (double q : {-3.0, 0.25, 1.0, 1.7, 6.0}) EXPECT_NEAR(at(core, q), 1 + q * q, 1e-12 * (1 + q * q));
}

TEST(CubicSplineCore, ReproducesACubicInsideAndOutside) {
    auto cubic = [](double v) { return ((0.5 * v - 2.0) * v + 1.0) * v - 3.0; };
    for (const std::vector<double>& x :
         {std::vector<double>{0, 1, 2.5, 3}, std::vector<double>{-2, -1.5, 0, 0.1, 3, 4},
          std::vector<double>{0, 1, 2, 3, 4, 5, 6}}) {
        std::vector<double> y;
        for (double v : x) y.push_back(cubic(v));
        const CubicSplineCore core = fitted(x, y);
        for (double q : {-20.0, -2.0, -0.3, 0.7, 1.0, 2.2, 3.9, 5.5, 50.0})
            EXPECT_NEAR(at(core, q), cubic(q), 1e-10 * (1 + std::fabs(cubic(q))));
    }
}

TEST(CubicSplineCore, FitErrorsInTheirOrder) {
    CubicSplineCore core;
    EXPECT_EQ(fit_error(core, {}, {1}), "x and y must have the same length (0 vs 1)");
    EXPECT_EQ(fit_error(core, {0, 1}, {0}), "x and y must have the same length (2 vs 1)");
    EXPECT_EQ(fit_error(core, {1}, {1}), "Cubic spline interpolation requires at least 2 data points");
    EXPECT_EQ(fit_error(core, {}, {}), "Cubic spline interpolation requires at least 2 data points");
    EXPECT_EQ(fit_error(core, {0, 1, 1}, {0, 1, 2}), "x values must be strictly increasing");
    EXPECT_EQ(fit_error(core, {0, 2, 1}, {0, 1, 2}), "x values must be strictly increasing");
    // NaN knots are refused before the order test could let them through.
    EXPECT_EQ(fit_error(core, {0, not_a_number, 1}, {0, 1, 2}), "x values must not contain NaN");
    EXPECT_EQ(fit_error(core, {2, 1, not_a_number}, {0, 1, 2}), "x values must not contain NaN");
    EXPECT_EQ(fit_error(core, {not_a_number, not_a_number}, {0, 1}), "x values must not contain NaN");
    EXPECT_EQ(fit_error(core, {not_a_number}, {0}),
              "Cubic spline interpolation requires at least 2 data points");
    // Infinite knots after NaN and before the order test.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(fit_error(core, {0, inf}, {0, 1}), "x values must be finite");
    EXPECT_EQ(fit_error(core, {-inf, 0, 1}, {0, 1, 2}), "x values must be finite");
    EXPECT_EQ(fit_error(core, {inf, 0, 1}, {0, 1, 2}), "x values must be finite");
    EXPECT_EQ(fit_error(core, {inf, not_a_number}, {0, 1}), "x values must not contain NaN");
    EXPECT_EQ(fit_error(core, {inf}, {0}), "Cubic spline interpolation requires at least 2 data points");
    EXPECT_EQ(fit_error(core, {inf}, {0, 1}), "x and y must have the same length (1 vs 2)");
    EXPECT_FALSE(core.is_fitted());
    EXPECT_EQ(core.eval(0).error().message(), "Interpolator not fitted. Call fit(x, y) first.");
}

TEST(CubicSplineCore, FailedFitKeepsThePreviousFit) {
    CubicSplineCore core = fitted({0, 1, 2.5, 3}, {1, -1, 2, 0});
    const std::vector<double> qs{-1, 0.3, 1.7, 2.9, 4};
    const std::vector<double> before = batch(core, qs);
    EXPECT_FALSE(core.fit({0, 1, 1}, {1, 2, 3}));
    EXPECT_FALSE(core.fit({0, not_a_number, 2}, {1, 2, 3}));
    EXPECT_FALSE(core.fit({0, 1}, {1, 2, 3}));
    EXPECT_EQ(batch(core, qs), before);
    EXPECT_EQ(core.num_segments().value(), 3u);
}

TEST(CubicSplineCore, NotFittedComesFirst) {
    const CubicSplineCore core;
    const std::string text = "Interpolator not fitted. Call fit(x, y) first.";
    std::vector<double> out(3);
    const std::vector<double> four(4);
    EXPECT_EQ(core.eval(0).error().message(), text);
    EXPECT_EQ(core.eval_many(four, out).error().message(), text);
    EXPECT_EQ(core.eval_many({}, {}).error().message(), text);
    EXPECT_EQ(core.num_segments().error().message(), text);
}

TEST(CubicSplineCore, BatchLengthMismatchWritesNothing) {
    const CubicSplineCore core = fitted({0, 1, 2}, {0, 1, 0});
    const std::vector<double> xs{0.1, 0.2, 0.3, 0.4};
    std::vector<double> out(3, -1.0);
    Status s = core.eval_many(xs, out);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(), "input and output must have the same length (4 vs 3)");
    EXPECT_EQ(out, std::vector<double>(3, -1.0));
}

// Knots and their values: every lookup lands on segment k at an interior knot
// x_k and returns y_k exactly; the last knot is segment n-2 at t = h.
TEST(CubicSplineCore, KnotsOnEachLookup) {
    const std::vector<double> x{0, 1, 2.5, 3, 4.25}, y{0.3, -1.1, 2.7, 0.1, 1.9};
    const CubicSplineCore core = fitted(x, y);
    ASSERT_FALSE(core.inv_spacing());
    const auto seg = core.segments();
    for (std::size_t k = 0; k + 1 < x.size(); ++k) EXPECT_EQ(at(core, x[k]), y[k]);
    EXPECT_EQ(at(core, x[4]), horner(seg[3], x[4]));
    EXPECT_NEAR(at(core, x[4]), y[4], 1e-12);

    const std::vector<double> swept = batch(core, x);
    for (std::size_t k = 0; k + 1 < x.size(); ++k) EXPECT_EQ(swept[k], y[k]);
    EXPECT_EQ(swept[4], horner(seg[3], x[4]));
    // Unsorted batches search like eval.
    const std::vector<double> shuffled{2.5, 0, 4.25, 1, 3, 2.5, 1, 0, 3, 4.25, 1};
    const std::vector<double> got = batch(core, shuffled);
    for (std::size_t i = 0; i < shuffled.size(); ++i) EXPECT_EQ(got[i], at(core, shuffled[i]));
}

TEST(CubicSplineCore, UniformKnotsUseIndexArithmetic) {
    const CubicSplineCore uniform = fitted({0, 1, 2, 3}, {0.5, -1, 2, 0});
    ASSERT_EQ(uniform.inv_spacing(), 1.0);
    const auto seg = uniform.segments();
    EXPECT_EQ(at(uniform, 1.0), -1.0);  // floor(1) = 1: segment 1, t = 0
    EXPECT_EQ(at(uniform, 2.999), horner(seg[2], 2.999));
    EXPECT_EQ(batch(uniform, {1.0}), std::vector<double>({-1.0}));  // the sweep: segment 1 too
    EXPECT_EQ(batch(uniform, {1.0, 0.5}), std::vector<double>({-1.0, at(uniform, 0.5)}));
    EXPECT_FALSE(fitted({0, 1, 2.5, 3}, {0.5, -1, 2, 0}).inv_spacing());
}

TEST(CubicSplineCore, NaNQueryGivesNaNOnEveryPath) {
    const CubicSplineCore uniform = fitted({0, 1, 2, 3}, {0, 1, 0, 1});
    const CubicSplineCore uneven = fitted({0, 1, 3, 3.5}, {0, 1, 0, 1});
    for (const CubicSplineCore* core : {&uniform, &uneven}) {
        EXPECT_TRUE(std::isnan(at(*core, not_a_number)));
        EXPECT_TRUE(std::isnan(batch(*core, {not_a_number})[0]));  // one query: the sweep
        std::vector<double> many(20, 0.5);
        many[3] = not_a_number;
        many[17] = not_a_number;  // past the lockstep groups
        const std::vector<double> got = batch(*core, many);
        EXPECT_TRUE(std::isnan(got[3]));
        EXPECT_TRUE(std::isnan(got[17]));
        EXPECT_EQ(got[4], at(*core, 0.5));
    }
}

// On random data: every lookup agrees with eval where it must, the pieces join
// with continuous value, slope and curvature, and the third derivative does
// not jump at the second and second-to-last knots.
TEST(CubicSplineCore, RandomDataProperties) {
    std::mt19937_64 rng(11);
    for (std::size_t n : {4, 5, 9, 200}) {
        SCOPED_TRACE(n);
        std::vector<double> x, y;
        random_knots(rng, n, x, y);
        const CubicSplineCore core = fitted(x, y);
        const auto seg = core.segments();
        double scale = 1.0;
        for (const CubicSegment& s : seg)
            scale = std::max({scale, std::fabs(s.a), std::fabs(s.b), std::fabs(s.c), std::fabs(s.d)});
        for (std::size_t k = 1; k + 1 < n; ++k) {
            const double h = x[k] - x[k - 1];
            const CubicSegment& l = seg[k - 1];
            const CubicSegment& r = seg[k];
            const double tol = 1e-11 * scale * (1 + h * h * h);
            EXPECT_NEAR(horner(l, x[k]), y[k], tol);
            EXPECT_NEAR((3 * l.d * h + 2 * l.c) * h + l.b, r.b, tol);
            EXPECT_NEAR(3 * l.d * h + l.c, r.c, tol);
        }
        EXPECT_NEAR(seg[0].d, seg[1].d, 1e-10 * scale);
        EXPECT_NEAR(seg[n - 3].d, seg[n - 2].d, 1e-10 * scale);

        std::uniform_real_distribution<double> pick(x.front() - 1, x.back() + 1);
        std::vector<double> qs(37);
        for (double& q : qs) q = pick(rng);
        std::vector<double> got = batch(core, qs);  // unsorted: binary search
        for (std::size_t i = 0; i < qs.size(); ++i) EXPECT_TRUE(same_bits(got[i], at(core, qs[i])));
        std::sort(qs.begin(), qs.end());
        got = batch(core, qs);  // sorted: the sweep, same segments away from knots
        for (std::size_t i = 0; i < qs.size(); ++i) EXPECT_TRUE(same_bits(got[i], at(core, qs[i])));
    }
}

// Long sorted batches run several cursors side by side and test the order
// as they go: every query, interior knots included, must answer as eval does,
// and a pair out of order anywhere (also where two cursors meet, or at the
// very end) must hand the whole batch to the binary search.
TEST(CubicSplineCore, LongBatches) {
    std::mt19937_64 rng(5);
    std::vector<double> x, y;
    random_knots(rng, 3001, x, y);
    const CubicSplineCore core = fitted(x, y);
    std::uniform_real_distribution<double> pick(x.front() - 5, x.back() + 5);
    std::vector<double> qs = x;
    for (int i = 0; i < 9000; ++i) qs.push_back(pick(rng));
    std::sort(qs.begin(), qs.end());

    const std::vector<double> swept = batch(core, qs);
    for (std::size_t i = 0; i < qs.size(); ++i) ASSERT_TRUE(same_bits(swept[i], at(core, qs[i]))) << i;
    for (std::size_t k = 0; k + 1 < x.size(); ++k) ASSERT_EQ(at(core, x[k]), y[k]) << k;

    for (std::size_t swap_at : {qs.size() / 4 - 1, qs.size() - 2}) {
        SCOPED_TRACE(swap_at);
        std::vector<double> unsorted = qs;
        std::swap(unsorted[swap_at], unsorted[swap_at + 1]);
        const std::vector<double> searched = batch(core, unsorted);
        for (std::size_t i = 0; i < unsorted.size(); ++i)
            ASSERT_TRUE(same_bits(searched[i], at(core, unsorted[i]))) << i;
    }
}

TEST(CubicSplineRestore, TakesBackSegmentsThatStartAtTheirKnots) {
    CubicSplineCore core;
    ASSERT_TRUE(core.fit({0.0, 1.0, 2.5, 3.0, 4.5}, {1.0, 2.0, 0.0, 1.0, 3.0}));
    std::vector<double> flat;
    for (const CubicSegment& s : core.segments()) flat.insert(flat.end(), {s.a, s.b, s.c, s.d, s.x_start});
    CubicSplineCore back;
    ASSERT_TRUE(back.restore(core.x_values(), flat));
    for (double q : {-1.0, 0.5, 2.7, 4.5, 6.0}) EXPECT_EQ(back.eval(q).value(), core.eval(q).value());
    flat[9] = -0.0 + 1.5;  // the second segment no longer starts at x = 1
    EXPECT_EQ(back.restore(core.x_values(), flat).error().message(), "segment 1 does not start at its knot");
    EXPECT_FALSE(back.restore(core.x_values(), std::vector<double>(5)));
    EXPECT_EQ(back.restore({0.0, std::nan("")}, std::vector<double>(5)).error().message(),
              "x values must not contain NaN");
}

// ------------------------------------------------------------- calculus --

namespace {
// A cubic and its derivatives, far enough from the origin that the segments'
// local frames matter.
double cubic(double v) {
    return ((0.5 * v - 2.0) * v + 0.25) * v + 1.0;
}
double cubic_slope(double v) {
    return (1.5 * v - 4.0) * v + 0.25;
}
double cubic_curvature(double v) {
    return 3.0 * v - 4.0;
}
double cubic_integral(double v) {
    return (((0.125 * v - 2.0 / 3.0) * v + 0.125) * v + 1.0) * v;
}

struct Samples {
    std::vector<double> x, y;
};
Samples cubic_samples(std::uint64_t seed, std::size_t n) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> gap(0.05, 0.6);
    Samples s{{-2.0}, {}};
    while (s.x.size() < n) s.x.push_back(s.x.back() + gap(rng));
    for (double v : s.x) s.y.push_back(cubic(v));
    return s;
}
}  // namespace

// Not-a-knot reproduces a cubic, so its derivatives and integrals are the
// cubic's, inside the knots and on the continued end segments alike.
TEST(CubicSplineCalculus, ReproducesACubicsDerivativesAndIntegrals) {
    const Samples s = cubic_samples(21, 30);
    const CubicSplineCore core = fitted(s.x, s.y);
    std::mt19937_64 rng(22);
    std::uniform_real_distribution<double> pick(s.x.front() - 3.0, s.x.back() + 3.0);
    for (int k = 0; k < 200; ++k) {
        const double q = pick(rng), r = pick(rng);
        SCOPED_TRACE(q);
        EXPECT_NEAR(core.derivative(q, 1).value(), cubic_slope(q), 1e-9);
        EXPECT_NEAR(core.derivative(q, 2).value(), cubic_curvature(q), 1e-9);
        EXPECT_NEAR(core.derivative(q, 3).value(), 3.0, 1e-9);
        EXPECT_TRUE(same_bits(core.derivative(q, 4).value(), 0.0));
        const double want = cubic_integral(r) - cubic_integral(q);
        EXPECT_NEAR(core.integrate(q, r).value(), want, 1e-11 * (1.0 + std::fabs(want)));
    }
    testing_calculus::expect_shared_rules(core, 0.5, 2.5);
}

// At a knot the derivative is read from the segment to its right, whose
// coefficients are the derivatives there: exactly b, 2c and 6d.
TEST(CubicSplineCalculus, DerivativesAtAKnotAreTheSegmentsOwn) {
    const std::vector<double> x{0, 1, 2.5, 3, 4.25}, y{0.3, -1.1, 2.7, 0.1, 1.9};
    const CubicSplineCore core = fitted(x, y);
    const auto seg = core.segments();
    for (std::size_t k = 0; k + 1 < x.size(); ++k) {
        EXPECT_EQ(core.derivative(x[k], 1).value(), seg[k].b);
        EXPECT_EQ(core.derivative(x[k], 2).value(), seg[k].c + seg[k].c);
        EXPECT_EQ(core.derivative(x[k], 3).value(), seg[k].d * 6.0);
    }
    EXPECT_EQ(core.derivative(x[4], 3).value(), seg[3].d * 6.0);  // the last knot: the last segment
    EXPECT_EQ(core.derivative(-7.0, 3).value(), seg[0].d * 6.0);
}

TEST(CubicSplineCalculus, BatchesGiveTheSingleBitsOnEveryPath) {
    testing_calculus::expect_every_path_gives_single_bits<CubicSplineCore>(3, 6);
}

// The whole range of a long spline: each segment's closed form, summed in
// long double, is the reference; pairwise summation keeps within a few
// roundings of it.
TEST(CubicSplineCalculus, IntegralOverManySegmentsIsAccurate) {
    std::mt19937_64 rng(31);
    std::vector<double> x, y;
    random_knots(rng, 200001, x, y);
    for (double& v : y) v += 30.0;  // no cancellation in the reference either
    const CubicSplineCore core = fitted(x, y);
    long double want = 0.0L;
    const auto seg = core.segments();
    for (std::size_t i = 0; i < seg.size(); ++i) {
        const long double h = static_cast<long double>(x[i + 1]) - x[i];
        want += h * (seg[i].a + h * (seg[i].b / 2.0L + h * (seg[i].c / 3.0L + h * seg[i].d / 4.0L)));
    }
    const double got = core.integrate(x.front(), x.back()).value();
    EXPECT_NEAR(got, static_cast<double>(want), 1e-14 * std::fabs(got));
    // Additivity across a split point, which takes another path through the sum.
    const double split = x[123457] + 0.3 * (x[123458] - x[123457]);
    EXPECT_NEAR(core.integrate(x.front(), split).value() + core.integrate(split, x.back()).value(), got,
                1e-14 * std::fabs(got));
}

// The middle of a long integral is summed in vector lanes: at every level
// it must give the bits of the pieces summed one after another in the same
// tree, over spans that end anywhere within a block of eight and a block of
// 128, and past the sizes the pool splits.
class CubicSplineIntegralAtEveryLevel : public AtEveryLevel {};
INSTANTIATE_TEST_SUITE_P(Simd, CubicSplineIntegralAtEveryLevel, every_level(), level_label);

TEST_P(CubicSplineIntegralAtEveryLevel, LanesGiveTheBitsOfOneSegmentAfterAnother) {
    std::mt19937_64 rng(47);
    std::vector<double> x, y;
    random_knots(rng, 150003, x, y);
    const CubicSplineCore core = fitted(x, y);
    const auto seg = core.segments();
    const auto primitive = [&seg](std::size_t i, double q) {
        const double t = q - seg[i].x_start;
        return ((((seg[i].d * 0.25) * t + seg[i].c / 3.0) * t + seg[i].b * 0.5) * t + seg[i].a) * t;
    };
    const auto whole = [&](std::size_t k) { return primitive(k, x[k + 1]); };
    for (std::size_t span : {1, 7, 8, 9, 15, 16, 17, 127, 128, 129, 130, 1000, 65537, 131075, 150000}) {
        for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
            const std::size_t j = i + span + 1;
            if (j + 1 >= x.size()) continue;
            const double a = x[i] + 0.25 * (x[i + 1] - x[i]), b = x[j] + 0.5 * (x[j + 1] - x[j]);
            const double want =
                ((whole(i) - primitive(i, a)) + piecewise::pairwise_sum(i + 1, j, whole)) + primitive(j, b);
            EXPECT_EQ(core.integrate(a, b).value(), want) << "span " << span << " from " << i;
        }
    }
}

// ------------------------------------------------------- end conditions --

namespace {
CubicSplineCore fitted_with(SplineEnds ends, std::vector<double> x, std::vector<double> y) {
    CubicSplineCore core(ends);
    Status s = core.fit(std::move(x), std::move(y));
    EXPECT_TRUE(s) << (s ? "" : s.error().message());
    return core;
}

SplineEnds derivative_ends(std::uint32_t left_order, double left, std::uint32_t right_order, double right) {
    Result<SplineEnds> ends = SplineEnds::derivatives({left_order, left}, {right_order, right});
    EXPECT_TRUE(ends);
    return ends.value();
}

// The first and second derivative at x_0 from segment 0, and at x_{n-1}
// from the last segment's far end.
struct EndDerivatives {
    double slope_left, curvature_left, slope_right, curvature_right;
};
EndDerivatives end_derivatives(const CubicSplineCore& core) {
    const auto seg = core.segments();
    const CubicSegment& l = seg.front();
    const CubicSegment& r = seg.back();
    const double h = core.x_values().back() - r.x_start;
    return {l.b, 2.0 * l.c, (3.0 * r.d * h + 2.0 * r.c) * h + r.b, 6.0 * r.d * h + 2.0 * r.c};
}

// Value, slope and curvature continuous at every interior knot.
void expect_twice_continuously_differentiable(const CubicSplineCore& core, double tol) {
    const auto seg = core.segments();
    for (std::size_t k = 1; k < seg.size(); ++k) {
        const CubicSegment& l = seg[k - 1];
        const CubicSegment& r = seg[k];
        const double h = r.x_start - l.x_start;
        EXPECT_NEAR(horner(l, r.x_start), r.a, tol) << k;
        EXPECT_NEAR((3 * l.d * h + 2 * l.c) * h + l.b, r.b, tol) << k;
        EXPECT_NEAR(3 * l.d * h + l.c, r.c, tol) << k;
    }
}
}  // namespace

// Each end condition's defining equations, for every count of knots from two
// on: the curvature or slope it prescribes at both ends, or for periodic
// ends the same slope and curvature at both.
TEST(CubicSplineEnds, EachConditionHoldsAtBothEnds) {
    std::mt19937_64 rng(41);
    for (std::size_t n : {2, 3, 4, 5, 9, 60}) {
        SCOPED_TRACE(n);
        std::vector<double> x, y;
        random_knots(rng, n, x, y);
        const double tol = 1e-9;
        {
            const EndDerivatives e = end_derivatives(fitted_with(SplineEnds::natural(), x, y));
            EXPECT_EQ(e.curvature_left, 0.0);
            EXPECT_NEAR(e.curvature_right, 0.0, tol);
        }
        {
            const EndDerivatives e = end_derivatives(fitted_with(SplineEnds::clamped(), x, y));
            EXPECT_NEAR(e.slope_left, 0.0, tol);
            EXPECT_NEAR(e.slope_right, 0.0, tol);
        }
        {
            const EndDerivatives e = end_derivatives(fitted_with(derivative_ends(1, 2.5, 2, -3.0), x, y));
            EXPECT_NEAR(e.slope_left, 2.5, tol);
            EXPECT_NEAR(e.curvature_right, -3.0, tol);
        }
        {
            const EndDerivatives e = end_derivatives(fitted_with(derivative_ends(2, 4.0, 1, -1.5), x, y));
            EXPECT_EQ(e.curvature_left, 4.0);
            EXPECT_NEAR(e.slope_right, -1.5, tol);
        }
        {
            y.back() = y.front();
            const CubicSplineCore periodic = fitted_with(SplineEnds::periodic(), x, y);
            const EndDerivatives e = end_derivatives(periodic);
            EXPECT_NEAR(e.slope_left, e.slope_right, tol);
            EXPECT_NEAR(e.curvature_left, e.curvature_right, tol);
            expect_twice_continuously_differentiable(periodic, tol);
        }
        expect_twice_continuously_differentiable(fitted_with(SplineEnds::natural(), x, y), tol);
        expect_twice_continuously_differentiable(fitted_with(derivative_ends(1, 2.5, 2, -3.0), x, y), tol);
    }
}

// Prescribing a cubic's own end derivatives reproduces it: the strongest
// check that the end rows are right, for both orders on both sides.
TEST(CubicSplineEnds, ACubicsOwnEndDerivativesReproduceIt) {
    const Samples s = cubic_samples(43, 12);
    const double lo = s.x.front(), hi = s.x.back();
    for (const SplineEnds& ends : {derivative_ends(1, cubic_slope(lo), 1, cubic_slope(hi)),
                                   derivative_ends(2, cubic_curvature(lo), 2, cubic_curvature(hi)),
                                   derivative_ends(1, cubic_slope(lo), 2, cubic_curvature(hi))}) {
        const CubicSplineCore core = fitted_with(ends, s.x, s.y);
        for (double q : {lo - 1.0, lo + 0.01, 0.3, hi - 0.2, hi + 2.0}) {
            EXPECT_NEAR(at(core, q), cubic(q), 1e-10);
            EXPECT_NEAR(core.derivative(q, 1).value(), cubic_slope(q), 1e-9);
        }
    }
}

// Natural and clamped are the derivative conditions they name: the same
// system, the same bits. The default stays not-a-knot.
TEST(CubicSplineEnds, NamedConditionsAreTheirDerivativeConditions) {
    std::mt19937_64 rng(44);
    std::vector<double> x, y;
    random_knots(rng, 40, x, y);
    const auto same_segments = [&](SplineEnds a, SplineEnds b) {
        const CubicSplineCore p = fitted_with(a, x, y), q = fitted_with(b, x, y);
        for (std::size_t i = 0; i + 1 < x.size(); ++i) {
            const CubicSegment &u = p.segments()[i], &v = q.segments()[i];
            if (!(same_bits(u.b, v.b) && same_bits(u.c, v.c) && same_bits(u.d, v.d))) return false;
        }
        return true;
    };
    EXPECT_TRUE(same_segments(SplineEnds::natural(), derivative_ends(2, 0.0, 2, 0.0)));
    EXPECT_TRUE(same_segments(SplineEnds::clamped(), derivative_ends(1, 0.0, 1, 0.0)));
    EXPECT_TRUE(same_segments(SplineEnds(), SplineEnds::make(0, {7, 1.0}, {9, 2.0}).value()));
    EXPECT_FALSE(same_segments(SplineEnds(), SplineEnds::natural()));
    EXPECT_EQ(CubicSplineCore().ends(), SplineEnds());
    EXPECT_STREQ(CubicSplineCore().ends().name(), "not-a-knot");
}

// Two periodic points give the constant; three give the one cyclic 2 x 2
// system; more take the Sherman-Morrison path. Sampled sine: close to it,
// and y_{n-1} may differ from y_0 within SciPy's tolerance.
TEST(CubicSplineEnds, PeriodicSmallCountsAndSampledSine) {
    const CubicSplineCore two = fitted_with(SplineEnds::periodic(), {0, 1}, {3, 3});
    EXPECT_EQ(at(two, 0.4), 3.0);
    EXPECT_EQ(two.derivative(5.0, 1).value(), 0.0);
    const CubicSplineCore three = fitted_with(SplineEnds::periodic(), {0, 1, 3}, {1, 2, 1});
    const EndDerivatives e = end_derivatives(three);
    EXPECT_NEAR(e.slope_left, e.slope_right, 1e-12);
    EXPECT_NEAR(e.curvature_left, e.curvature_right, 1e-12);
    expect_twice_continuously_differentiable(three, 1e-12);

    const double two_pi = 6.283185307179586;
    std::vector<double> x, y;
    for (int i = 0; i <= 64; ++i) {
        x.push_back(two_pi * i / 64);
        y.push_back(std::sin(x.back()));
    }
    ASSERT_NE(y.front(), y.back());  // -2.4e-16
    const CubicSplineCore sine = fitted_with(SplineEnds::periodic(), x, y);
    for (double q : {0.0, 0.1, 1.0, 3.0, 6.2}) {
        EXPECT_NEAR(at(sine, q), std::sin(q), 1e-6);
        EXPECT_NEAR(sine.derivative(q, 1).value(), std::cos(q), 1e-4);
    }
    EXPECT_NEAR(sine.integrate(0.0, two_pi).value(), 0.0, 1e-12);
}

TEST(CubicSplineEnds, Errors) {
    CubicSplineCore periodic(SplineEnds::periodic());
    EXPECT_EQ(fit_error(periodic, {0, 1, 2}, {1, 2, 1.5}),
              "y[0] must equal y[-1] for periodic end conditions, got y[0] = 1 and y[-1] = 1.5");
    EXPECT_EQ(fit_error(periodic, {0, 1, 2}, {1, 2, 1 + 1e-14}),
              "y[0] must equal y[-1] for periodic end conditions, got y[0] = 1 and y[-1] = 1.00000000000001");
    EXPECT_EQ(fit_error(periodic, {0, 1, 2}, {not_a_number, 2, not_a_number}),
              "y[0] must equal y[-1] for periodic end conditions, got y[0] = NaN and y[-1] = NaN");
    // The shared checks come first, and a failed fit keeps the previous one.
    EXPECT_EQ(fit_error(periodic, {0, 1}, {1}), "x and y must have the same length (2 vs 1)");
    EXPECT_EQ(fit_error(periodic, {0}, {1}), "Cubic spline interpolation requires at least 2 data points");
    ASSERT_TRUE(periodic.fit({0, 1, 2}, {1, 2, 1}));
    EXPECT_FALSE(periodic.fit({0, 1, 2}, {1, 2, 3}));
    EXPECT_EQ(at(periodic, 1.0), 2.0);

    struct Case {
        std::uint32_t kind, left_order;
        double left_value;
        std::uint32_t right_order;
        double right_value;
        const char* message;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c : {
             Case{5, 1, 0, 1, 0,
                  "unknown end condition kind 5 (0 not-a-knot, 1 natural, 2 clamped, 3 periodic, "
                  "4 derivatives)"},
             Case{4, 3, 0, 1, 0, "left end condition: the derivative order must be 1 or 2, got 3"},
             Case{4, 1, 0, 0, 0, "right end condition: the derivative order must be 1 or 2, got 0"},
             Case{4, 2, not_a_number, 1, 0, "left end condition: the value must be finite, got NaN"},
             Case{4, 2, 0, 1, -inf, "right end condition: the value must be finite, got -inf"},
         }) {
        SCOPED_TRACE(c.message);
        Result<SplineEnds> ends =
            SplineEnds::make(c.kind, {c.left_order, c.left_value}, {c.right_order, c.right_value});
        ASSERT_FALSE(ends);
        EXPECT_EQ(ends.error().message(), c.message);
    }
    EXPECT_EQ(SplineEnds::make(2, {9, not_a_number}, {0, inf}).value(),
              SplineEnds::clamped());  // pairs ignored
}
