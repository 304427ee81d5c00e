#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "piecewise_calculus_checks.hpp"
#include "quadratic_core.hpp"

using namespace curvanta;

namespace {
const double not_a_number = std::numeric_limits<double>::quiet_NaN();

QuadraticCore fitted(std::vector<double> x, std::vector<double> y) {
    QuadraticCore core;
    Status s = core.fit(std::move(x), std::move(y));
    EXPECT_TRUE(s);
    return core;
}

double at(const QuadraticCore& core, double q) {
    Result<double> r = core.eval(q);
    EXPECT_TRUE(r);
    return r ? r.value() : not_a_number;
}

std::vector<double> batch(const QuadraticCore& core, const std::vector<double>& xs) {
    std::vector<double> out(xs.size(), -777.0);
    Status s = core.eval_many(xs, out);
    EXPECT_TRUE(s);
    return out;
}

std::string fit_error(QuadraticCore& core, std::vector<double> x, std::vector<double> y) {
    Status s = core.fit(std::move(x), std::move(y));
    EXPECT_FALSE(s);
    return s ? std::string() : s.error().message();
}

// Triplet t's parabola at q, straight from the stored coefficients, which
// are relative to the triplet's middle knot.
double on_triplet(const QuadraticCore& core, std::size_t t, double q) {
    const auto k = core.coefficients();
    const double u = q - core.x_values()[t + 1];
    return (k[3 * t + 2] * u + k[3 * t + 1]) * u + k[3 * t];
}

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
}  // namespace

// The divided differences written out once more, in the frame of the middle
// knot: ordinary triplets must give exactly these bits.
TEST(QuadraticCore, CoefficientsAreDividedDifferencesAtTheMiddleKnot) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> gap(0.05, 3.0), val(-50.0, 50.0);
    std::vector<double> x{val(rng)}, y;
    for (int i = 1; i < 60; ++i) x.push_back(x.back() + gap(rng));
    for (std::size_t i = 0; i < x.size(); ++i) y.push_back(val(rng));
    const QuadraticCore core = fitted(x, y);
    const auto k = core.coefficients();
    ASSERT_EQ(k.size(), 3 * (x.size() - 2));
    for (std::size_t t = 0; t + 2 < x.size(); ++t) {
        const double d0 = (y[t + 1] - y[t]) / (x[t + 1] - x[t]);
        const double d1 = (y[t + 2] - y[t + 1]) / (x[t + 2] - x[t + 1]);
        const double c = (d1 - d0) / (x[t + 2] - x[t]);
        EXPECT_TRUE(same_bits(k[3 * t], y[t + 1]));
        EXPECT_TRUE(same_bits(k[3 * t + 1], d0 + c * (x[t + 1] - x[t])));
        EXPECT_TRUE(same_bits(k[3 * t + 2], c));
    }
}

TEST(QuadraticCore, ThreePointsGiveOneParabolaEverywhere) {
    const QuadraticCore core = fitted({0, 1, 3}, {1, 2, 10});  // y = 1 + x^2
    // 2 + 2u + u^2 around x = 1; every operation of the fit is exact here.
    EXPECT_EQ(std::vector<double>(core.coefficients().begin(), core.coefficients().end()),
              std::vector<double>({2, 2, 1}));
    for (double q : {-100.0, -1.0, 0.0, 0.5, 1.0, 2.0, 3.0, 7.5})
        EXPECT_NEAR(at(core, q), 1 + q * q, 1e-12 * (1 + q * q));
}

TEST(QuadraticCore, ReproducesAParabola) {
    auto parabola = [](double v) { return (0.75 * v - 2.0) * v + 4.0; };
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> gap(0.1, 1.0);
    std::vector<double> x{-3.0}, y;
    for (int i = 0; i < 25; ++i) x.push_back(x.back() + gap(rng));
    for (double v : x) y.push_back(parabola(v));
    const QuadraticCore core = fitted(x, y);
    std::vector<double> qs;
    for (double q = -10; q < 30; q += 0.37) qs.push_back(q);
    const std::vector<double> swept = batch(core, qs);
    for (std::size_t i = 0; i < qs.size(); ++i) {
        const double want = parabola(qs[i]);
        EXPECT_NEAR(at(core, qs[i]), want, 1e-10 * (1 + std::fabs(want)));
        EXPECT_NEAR(swept[i], want, 1e-10 * (1 + std::fabs(want)));
    }
}

// y = x^3 at 0, 1, 2, 3: [0, 2) uses the parabola through 0, 1, 2 and [2, 3]
// the one through 1, 2, 3; at x = 2 they agree on the value only.
TEST(QuadraticCore, TripletChoice) {
    const QuadraticCore core = fitted({0, 1, 2, 3}, {0, 1, 8, 27});
    for (double q : {-1.0, 0.5, 1.0, 1.5, 1.99}) EXPECT_EQ(at(core, q), on_triplet(core, 0, q));
    for (double q : {2.0, 2.5, 3.0, 9.0}) EXPECT_EQ(at(core, q), on_triplet(core, 1, q));
    EXPECT_NEAR(on_triplet(core, 0, 2.0), 8.0, 1e-12);
    EXPECT_NEAR(on_triplet(core, 1, 2.0), 8.0, 1e-12);
    const auto k = core.coefficients();
    // Slopes at x = 2: triplet 0 is centred at 1, triplet 1 at 2.
    EXPECT_GT(std::fabs((k[1] + 2 * 1 * k[2]) - k[4]), 1.0);
}

// Sorted batches sweep, unsorted ones search or use the uniform index: all
// pick the triplet that eval picks on uneven knots, knots included.
TEST(QuadraticCore, LookupsAgree) {
    const std::vector<double> x{0, 1, 2.5, 3, 4.25, 6};
    const QuadraticCore uneven = fitted(x, {0.3, -1.1, 2.7, 0.1, 1.9, -0.4});
    ASSERT_FALSE(uneven.inv_spacing());
    std::vector<double> qs{-2, 0, 0.5, 1, 2, 2.5, 2.75, 3, 4, 4.25, 5, 6, 8};
    std::vector<double> got = batch(uneven, qs);
    for (std::size_t i = 0; i < qs.size(); ++i) EXPECT_TRUE(same_bits(got[i], at(uneven, qs[i])));
    std::reverse(qs.begin(), qs.end());
    got = batch(uneven, qs);
    for (std::size_t i = 0; i < qs.size(); ++i) EXPECT_TRUE(same_bits(got[i], at(uneven, qs[i])));
    EXPECT_EQ(at(uneven, 2.5), on_triplet(uneven, 1, 2.5));  // middle knot of triplet 1
    EXPECT_EQ(at(uneven, 4.25), on_triplet(uneven, 3, 4.25));
    EXPECT_EQ(at(uneven, 5.0), on_triplet(uneven, 3, 5.0));

    const QuadraticCore uniform = fitted({0, 1, 2, 3, 4}, {0.3, -1.1, 2.7, 0.1, 1.9});
    ASSERT_EQ(uniform.inv_spacing(), 1.0);
    const std::vector<double> mixed{3.5, -1, 1, 0.2, 2, 9, 1.5, 3, 0, 2.5};
    got = batch(uniform, mixed);
    for (std::size_t i = 0; i < mixed.size(); ++i) EXPECT_TRUE(same_bits(got[i], at(uniform, mixed[i])));
    EXPECT_EQ(at(uniform, 1.5), on_triplet(uniform, 0, 1.5));
    EXPECT_EQ(at(uniform, 2.0), on_triplet(uniform, 1, 2.0));
    EXPECT_EQ(at(uniform, 3.5), on_triplet(uniform, 2, 3.5));
    EXPECT_EQ(at(uniform, -7), on_triplet(uniform, 0, -7));
    EXPECT_EQ(at(uniform, 1e300), on_triplet(uniform, 2, 1e300));
}

// Data far from zero and on tiny scales: in the middle knot's
// frame every triplet meets its three points to rounding, where the absolute
// power basis gave 14.17 at the first timestamp, missed the middle of
// 1, 1.00001, 1.00002 by 8e-4, and gave values near 8.6e5 at 5e-7 + k 1e-12.
TEST(QuadraticCore, HitsItsKnotsAtAnyOffsetAndScale) {
    struct Case {
        const char* name;
        double origin, step;
        std::vector<double> y;
    };
    const Case cases[] = {
        {"timestamps one a minute", 1.7e9, 60.0, {1, 2, 4, 3}},
        {"knots 1e-5 apart near 1", 1.0, 1e-5, {1, 2, 4}},
        {"metres on a 1e-12 grid", 5e-7, 1e-12, {1, 2, 4, 3, 0.5}},
        {"large and fine", 1e9, 1e-6, {3, -1, 2, 2, 7, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> x;
        for (std::size_t k = 0; k < c.y.size(); ++k) x.push_back(c.origin + static_cast<double>(k) * c.step);
        const QuadraticCore core = fitted(x, c.y);
        const std::vector<double> swept = batch(core, x);
        for (std::size_t k = 0; k < x.size(); ++k) {
            EXPECT_NEAR(at(core, x[k]), c.y[k], 1e-9) << k;
            EXPECT_TRUE(same_bits(swept[k], at(core, x[k]))) << k;
            // Each triplet through this knot meets it too.
            for (std::size_t t = k < 2 ? 0 : k - 2; t <= std::min(k, x.size() - 3); ++t)
                EXPECT_NEAR(on_triplet(core, t, x[k]), c.y[k], 1e-9) << k << " on " << t;
        }
        // Interior knots that are a triplet's middle give y exactly.
        for (std::size_t k = 1; k + 2 < x.size(); ++k) EXPECT_EQ(at(core, x[k]), c.y[k]) << k;
    }
    // The middle knot of 1, 1.00001, 1.00002 exactly, its parabola kept.
    const QuadraticCore fine = fitted({1.0, 1.00001, 1.00002}, {1, 2, 4});
    EXPECT_NE(fine.coefficients()[2], 0.0);
    EXPECT_EQ(at(fine, 1.00001), 2.0);
}

// Knots so close, against their steps in y, that the curvature overflows:
// the triplet falls back to the line through its first two points. At a
// spacing of 1e-110 the curvature (5e219) is still a number and the parabola
// is kept.
TEST(QuadraticCore, OverflowingCurvatureFallsBackToTheLine) {
    const QuadraticCore line = fitted({0, 1e-200, 2e-200}, {1, 2, 4});
    EXPECT_EQ(std::vector<double>(line.coefficients().begin(), line.coefficients().end()),
              std::vector<double>({2, 1e200, 0}));
    EXPECT_EQ(at(line, 1e-200), 2.0);
    EXPECT_EQ(at(line, 2e-200), 3.0);
    const QuadraticCore parabola = fitted({0, 1e-110, 2e-110}, {1, 2, 4});
    EXPECT_EQ(parabola.coefficients()[2], 5e219);
    EXPECT_EQ(at(parabola, 1e-110), 2.0);
    EXPECT_EQ(at(parabola, 2e-110), 4.0);
    EXPECT_EQ(at(parabola, 0.0), 1.0);
}

TEST(QuadraticCore, FitErrorsInTheirOrder) {
    QuadraticCore core;
    EXPECT_EQ(fit_error(core, {0, 1}, {0, 1, 2}), "x and y must have the same length (2 vs 3)");
    EXPECT_EQ(fit_error(core, {}, {1}), "x and y must have the same length (0 vs 1)");
    EXPECT_EQ(fit_error(core, {0, 1}, {0, 1}), "Quadratic interpolation requires at least 3 data points");
    EXPECT_EQ(fit_error(core, {0, 1, 1}, {0, 1, 2}), "x values must be strictly increasing");
    EXPECT_EQ(fit_error(core, {0, 2, 1, 3}, {0, 1, 2, 3}), "x values must be strictly increasing");
    EXPECT_EQ(fit_error(core, {0, 1, not_a_number}, {0, 1, 2}), "x values must not contain NaN");
    EXPECT_EQ(fit_error(core, {3, 2, 1, not_a_number}, {0, 1, 2, 3}), "x values must not contain NaN");
    EXPECT_EQ(fit_error(core, {not_a_number, 1}, {0, 1}),
              "Quadratic interpolation requires at least 3 data points");
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(fit_error(core, {0, 1, inf}, {0, 1, 2}), "x values must be finite");
    EXPECT_EQ(fit_error(core, {1, 0, -inf}, {0, 1, 2}), "x values must be finite");
    EXPECT_EQ(fit_error(core, {inf, 0, not_a_number}, {0, 1, 2}), "x values must not contain NaN");
    EXPECT_EQ(fit_error(core, {0, inf}, {0, 1}), "Quadratic interpolation requires at least 3 data points");
    EXPECT_FALSE(core.is_fitted());
}

TEST(QuadraticCore, FailedFitKeepsThePreviousFit) {
    QuadraticCore core = fitted({0, 1, 2.5, 3}, {1, -1, 2, 0});
    const std::vector<double> qs{-1, 0.3, 1.7, 2.9, 4};
    const std::vector<double> before = batch(core, qs);
    EXPECT_FALSE(core.fit({0, 1, 1}, {1, 2, 3}));
    EXPECT_FALSE(core.fit({0, not_a_number, 2}, {1, 2, 3}));
    EXPECT_FALSE(core.fit({0, 1}, {1, 2}));
    EXPECT_EQ(batch(core, qs), before);
    EXPECT_EQ(core.x_values().size(), 4u);
}

TEST(QuadraticCore, NotFittedAndLengthMismatch) {
    const QuadraticCore unfitted;
    const std::string text = "Interpolator not fitted. Call fit(x, y) first.";
    std::vector<double> out(3, -1.0);
    const std::vector<double> four{0.1, 0.2, 0.3, 0.4};
    EXPECT_EQ(unfitted.eval(0).error().message(), text);
    EXPECT_EQ(unfitted.eval_many(four, out).error().message(), text);
    EXPECT_EQ(unfitted.eval_many({}, {}).error().message(), text);

    const QuadraticCore core = fitted({0, 1, 2}, {0, 1, 4});
    Status s = core.eval_many(four, out);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(), "input and output must have the same length (4 vs 3)");
    EXPECT_EQ(out, std::vector<double>(3, -1.0));
}

TEST(QuadraticCore, NaNQueryGivesNaNOnEveryPath) {
    const QuadraticCore uniform = fitted({0, 1, 2, 3}, {0, 1, 0, 1});
    const QuadraticCore uneven = fitted({0, 1, 3, 3.5}, {0, 1, 0, 1});
    for (const QuadraticCore* core : {&uniform, &uneven}) {
        EXPECT_TRUE(std::isnan(at(*core, not_a_number)));
        EXPECT_TRUE(std::isnan(batch(*core, {not_a_number})[0]));
        std::vector<double> many(20, 0.5);
        many[2] = not_a_number;
        many[18] = not_a_number;
        const std::vector<double> got = batch(*core, many);
        EXPECT_TRUE(std::isnan(got[2]));
        EXPECT_TRUE(std::isnan(got[18]));
        EXPECT_EQ(got[3], at(*core, 0.5));
    }
}

// Long batches: the sorted sweep runs several counts side by side and checks
// the order as it goes; on uneven knots every path picks eval's triplet.
TEST(QuadraticCore, LongBatches) {
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> gap(0.01, 2.0), val(-10.0, 10.0);
    std::vector<double> x{0.0}, y;
    for (int i = 1; i < 3001; ++i) x.push_back(x.back() + gap(rng));
    for (std::size_t i = 0; i < x.size(); ++i) y.push_back(val(rng));
    const QuadraticCore core = fitted(x, y);
    std::uniform_real_distribution<double> pick(x.front() - 5, x.back() + 5);
    std::vector<double> qs = x;
    for (int i = 0; i < 9000; ++i) qs.push_back(pick(rng));
    std::sort(qs.begin(), qs.end());
    for (std::size_t swap_at : {std::size_t{0}, qs.size() / 4 - 1, qs.size() - 2}) {
        SCOPED_TRACE(swap_at);
        std::vector<double> batch_qs = qs;
        if (swap_at > 0) std::swap(batch_qs[swap_at], batch_qs[swap_at + 1]);
        const std::vector<double> got = batch(core, batch_qs);
        for (std::size_t i = 0; i < batch_qs.size(); ++i)
            ASSERT_TRUE(same_bits(got[i], at(core, batch_qs[i]))) << i;
    }
}

// Unsorted batches on uniform knots confirm each proposed interval from the
// knots kept beside the coefficients, the ends by their NaN guards: a table of
// the lookup's edge rows, on a small table, on one beyond the caches, and on
// knots uneven enough for the arithmetic to propose wrong intervals.
TEST(QuadraticCore, UniformBatchesAgreeWithEval) {
    const double inf = std::numeric_limits<double>::infinity();
    std::mt19937_64 rng(21);
    std::uniform_real_distribution<double> spread(-1e-5, 1e-5), unit(0.0, 1.0), val(-3.0, 3.0);
    std::vector<std::vector<double>> knot_sets(3);
    for (int i = 0; i < 5; ++i) knot_sets[0].push_back(i * 0.7);
    for (int i = 0; i < 20001; ++i) knot_sets[1].push_back(i * 0.25);
    knot_sets[2].push_back(5e-7);
    for (int i = 1; i < 5000; ++i) knot_sets[2].push_back(knot_sets[2].back() + 1e-12 * (1.0 + spread(rng)));
    for (const std::vector<double>& x : knot_sets) {
        SCOPED_TRACE(x.size());
        std::vector<double> y;
        for (std::size_t i = 0; i < x.size(); ++i) y.push_back(val(rng));
        const QuadraticCore core = fitted(x, y);
        ASSERT_TRUE(core.inv_spacing());
        const double lo = x.front(), hi = x.back(), width = hi - lo;
        std::vector<double> qs{lo,   hi,   lo - width, hi + width, std::nextafter(hi, lo),
                               x[1], x[2], -inf,       inf,        not_a_number};
        for (int k = 0; k < 500; ++k) qs.push_back(lo + width * unit(rng));
        for (std::size_t k = 0; k < x.size(); k += x.size() / 50 + 1) qs.push_back(x[k]);
        std::shuffle(qs.begin(), qs.end(), rng);
        const std::vector<double> got = batch(core, qs);
        for (std::size_t i = 0; i < qs.size(); ++i) ASSERT_TRUE(same_bits(got[i], at(core, qs[i]))) << qs[i];
    }
    EXPECT_EQ(QuadraticCore().coefficients().size(), 0u);  // nothing before a fit
}

TEST(QuadraticRestore, TakesBackCoefficientsWithTheFitsChecksOnX) {
    QuadraticCore core;
    ASSERT_TRUE(core.fit({0.0, 1.0, 2.5, 3.0, 4.5}, {1.0, 2.0, 0.0, 1.0, 3.0}));
    QuadraticCore back;
    const std::vector<double> c(core.coefficients().begin(), core.coefficients().end());
    ASSERT_TRUE(back.restore(core.x_values(), c));
    for (double q : {-1.0, 0.5, 2.7, 4.5, 6.0}) EXPECT_EQ(back.eval(q).value(), core.eval(q).value());
    EXPECT_EQ(back.restore({0.0, 2.0, 1.0}, std::vector<double>(3)).error().message(),
              "x values must be strictly increasing");
    EXPECT_EQ(back.restore({0.0, 1.0, 2.0}, std::vector<double>(4)).error().message(),
              "Expected 3 coefficients, got 4");
    EXPECT_FALSE(back.restore({0.0, 1.0}, {}));
}

// ------------------------------------------------------------- calculus --

// y = x^3 at 0, 1, 2, 3: [0, 2) and everything below use the parabola through
// 0, 1, 2, p = 3x^2 - 2x; from x = 2 on the one through 1, 2, 3,
// q = 6x^2 - 11x + 6. At x = 2 the slope jumps from 10 to 13.
TEST(QuadraticCalculus, DerivativesOfTheTripletThatEvaluates) {
    const QuadraticCore core = fitted({0, 1, 2, 3}, {0, 1, 8, 27});
    struct Case {
        double q, slope, curvature;
    };
    for (const Case c : {Case{-1, -8, 6}, Case{0, -2, 6}, Case{1, 4, 6}, Case{1.5, 7, 6}, Case{2, 13, 12},
                         Case{3, 25, 12}, Case{4, 37, 12}}) {
        SCOPED_TRACE(c.q);
        EXPECT_DOUBLE_EQ(core.derivative(c.q, 1).value(), c.slope);
        EXPECT_DOUBLE_EQ(core.derivative(c.q, 2).value(), c.curvature);
        EXPECT_TRUE(same_bits(core.derivative(c.q, 3).value(), 0.0));
        EXPECT_TRUE(same_bits(core.derivative(c.q, 0).value(), at(core, c.q)));
    }
    EXPECT_DOUBLE_EQ(core.derivative(std::nextafter(2.0, 0.0), 1).value(), 10.0);
    testing_calculus::expect_shared_rules(core, 0.5, 2.5);
}

TEST(QuadraticCalculus, BatchesGiveTheSingleBitsOnEveryPath) {
    testing_calculus::expect_every_path_gives_single_bits<QuadraticCore>(2, 4);
}

// Each stretch integrates on the parabola that evaluates it: with the cubic's
// samples above, [x^3 - x^2] up to 2 and [2x^3 - 5.5x^2 + 6x] from 2 on, the
// end parabolas continued outside.
TEST(QuadraticCalculus, IntegralsFollowTheTripletChoice) {
    const QuadraticCore core = fitted({0, 1, 2, 3}, {0, 1, 8, 27});
    struct Case {
        double a, b, integral;
    };
    for (const Case c : {Case{0, 3, 20.5}, Case{0, 2, 4}, Case{2, 3, 16.5}, Case{-1, 0, 2}, Case{3, 4, 41.5},
                         Case{0.5, 1.5, 1.25}, Case{1, 2.5, 9.875}}) {
        SCOPED_TRACE(c.a);
        EXPECT_NEAR(core.integrate(c.a, c.b).value(), c.integral, 1e-13 * 64);
    }
}

// Samples of one parabola: every triplet is that parabola, so every integral
// is its integral, far from the origin too.
TEST(QuadraticCalculus, IntegratesAParabolaItReproduces) {
    std::mt19937_64 rng(12);
    std::uniform_real_distribution<double> gap(0.05, 1.0);
    const auto f = [](double v) { return (2.0 * v - 3.0) * v + 1.0; };
    const auto antiderivative = [](double v) { return ((2.0 / 3.0 * v - 1.5) * v + 1.0) * v; };
    std::vector<double> x{-6.0}, y;
    while (x.back() < 6.0) x.push_back(x.back() + gap(rng));
    for (double v : x) y.push_back(f(v));
    const QuadraticCore core = fitted(x, y);
    std::uniform_real_distribution<double> pick(-8.0, 8.0);
    for (int k = 0; k < 50; ++k) {
        const double a = pick(rng), b = pick(rng);
        EXPECT_NEAR(core.integrate(a, b).value(), antiderivative(b) - antiderivative(a), 1e-11);
    }
}
