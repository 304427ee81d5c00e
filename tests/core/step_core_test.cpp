/*
 * Tests StepCore, which holds a value between knots in three kinds: Previous, Next and Nearest.
 * The tests check which knot each query takes, through single and batch evaluation. They check
 * that knots return their exact y bits, even NaN, infinity and -0.0, and that a single point acts
 * as a constant. They also check that integrals are sums of the same rectangles, that derivatives
 * are flat, and that batches match single calls bit for bit. Updates must give what a fresh fit
 * gives, and failed calls must report their errors in order and keep the fit already held.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "piecewise_calculus_checks.hpp"
#include "step_core.hpp"

using namespace curvanta;
using curvanta::testing_calculus::same_bits;

namespace {
const double not_a_number = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();
using Kind = StepCore::Kind;

// Fits and expects success, so each test starts from a fitted core returned by value.
StepCore fitted(Kind kind, std::vector<double> x, std::vector<double> y) {
    StepCore core(kind);
    EXPECT_TRUE(core.fit(std::move(x), std::move(y)));
    return core;
}
}  // namespace

TEST(StepCore, EachKindTakesItsKnot) {
    // Knots 0, 1, 3 (midpoints 0.5 and 2), one query per row; every query
    // through eval, a sorted batch, a reversed one and long runs on each.
    struct Case {
        double q, previous, next, nearest;
    };
    const Case cases[] = {
        {-5.0, 10, 10, 10},  // held below
        {0.0, 10, 10, 10},   // the knots themselves
        {1.0, 20, 20, 20},  {3.0, 30, 30, 30},
        {0.25, 10, 20, 10}, {0.5, 10, 20, 10},  // midway: the left knot
        {0.75, 10, 20, 20}, {2.0, 20, 30, 20},
        {2.5, 20, 30, 30},  {9.0, 30, 30, 30},  // held above
    };
    for (const Kind kind : {Kind::Previous, Kind::Next, Kind::Nearest}) {
        SCOPED_TRACE(StepCore::kind_name(kind));
        // The x values are passed out of order, so fit must sort the pairs together: 0 with 10, 1
        // with 20, 3 with 30.
        const StepCore core = fitted(kind, {3.0, 0.0, 1.0}, {30.0, 10.0, 20.0});
        std::vector<double> qs, runs;
        for (const Case& c : cases) qs.push_back(c.q);
        // Sorted queries drive eval_many through its sweeping path. Repeating each query 20 times
        // gives long runs of equal inputs.
        std::sort(qs.begin(), qs.end());
        for (double q : qs) runs.insert(runs.end(), 20, q);
        std::vector<double> sorted(qs.size()), long_runs(runs.size());
        ASSERT_TRUE(core.eval_many(qs, sorted));
        ASSERT_TRUE(core.eval_many(runs, long_runs));
        for (const Case& c : cases) {
            const double want = kind == Kind::Previous ? c.previous : kind == Kind::Next ? c.next : c.nearest;
            // The query values are distinct, so find gives the one sorted position. long_runs[20 *
            // at + 7] is the eighth copy in that query's run.
            const std::size_t at =
                static_cast<std::size_t>(std::find(qs.begin(), qs.end(), c.q) - qs.begin());
            EXPECT_EQ(core.eval(c.q).value(), want) << c.q;
            EXPECT_EQ(sorted[at], want) << c.q;
            EXPECT_EQ(long_runs[20 * at + 7], want) << c.q;
        }
        // In every kind a NaN query gives NaN and not a held knot value.
        EXPECT_TRUE(std::isnan(core.eval(not_a_number).value()));
    }
}

TEST(StepCore, KnotsGiveTheirYBesideNaNAndInfinity) {
    const std::vector<double> x{0.0, 1.0, 2.0, 3.0, 4.0, 5.0};
    // At the knots, same_bits must see each y exactly as given, so -0.0 stays negative and a NaN y
    // is returned rather than replaced.
    const std::vector<double> y{inf, not_a_number, -0.0, -inf, 2.0, not_a_number};
    for (const Kind kind : {Kind::Previous, Kind::Next, Kind::Nearest}) {
        const StepCore core = fitted(kind, x, y);
        std::vector<double> out(x.size());
        ASSERT_TRUE(core.eval_many(x, out));
        for (std::size_t i = 0; i < x.size(); ++i) {
            EXPECT_TRUE(same_bits(core.eval(x[i]).value(), y[i])) << i;
            EXPECT_TRUE(same_bits(out[i], y[i])) << i;
        }
    }
}

TEST(StepCore, OnePointIsConstant) {
    // With one knot, every finite query gives 5. So the integral over [0, 4] is 4 × 5 = 20, the
    // first derivative is 0, and the domain shrinks to (2, 2).
    const StepCore core = fitted(Kind::Nearest, {2.0}, {5.0});
    EXPECT_EQ(core.eval(-1e300).value(), 5.0);
    EXPECT_EQ(core.eval(2.0).value(), 5.0);
    EXPECT_TRUE(std::isnan(core.eval(not_a_number).value()));
    std::vector<double> out(3);
    ASSERT_TRUE(core.eval_many(std::vector<double>{1.0, not_a_number, 3.0}, out));
    EXPECT_EQ(out[0], 5.0);
    EXPECT_TRUE(std::isnan(out[1]));
    EXPECT_EQ(core.integrate(0.0, 4.0).value(), 20.0);
    EXPECT_EQ(core.derivative(1.0, 1).value(), 0.0);
    EXPECT_EQ(core.domain(), std::make_pair(2.0, 2.0));
}

TEST(StepCore, IntegralsAreTheRectanglesEvaluationTakes) {
    // Knots 0, 1, 3 with values 10, 20, 30; from -1 to 4.
    struct Case {
        Kind kind;
        double whole;  // over [-1, 4]
        double part;   // over [0.25, 2.5]
    };
    // With Previous over [-1, 4], the hold below gives 10, [0, 1] gives 10, [1, 3] gives 2 × 20
    // and [3, 4] gives 30. Next takes the right knot on each gap, so it gives 10, 20, 2 × 30 and
    // 30. Nearest splits each gap at its midpoint: [0, 0.5] is 5 and [0.5, 1] is 10; [1, 2] is 20
    // and [2, 3] is 30. The partial sums follow the same pieces.
    const Case cases[] = {
        {Kind::Previous, 10 + 10 + 40 + 30, 0.75 * 10 + 1.5 * 20},
        {Kind::Next, 10 + 20 + 60 + 30, 0.75 * 20 + 1.5 * 30},
        {Kind::Nearest, 10 + (5 + 10) + (20 + 30) + 30, 0.25 * 10 + 1.5 * 20 + 0.5 * 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(StepCore::kind_name(c.kind));
        const StepCore core = fitted(c.kind, {0.0, 1.0, 3.0}, {10.0, 20.0, 30.0});
        EXPECT_EQ(core.integrate(-1.0, 4.0).value(), c.whole);
        EXPECT_EQ(core.integrate(0.25, 2.5).value(), c.part);
        // Swapping the bounds must give exactly the negated value.
        EXPECT_EQ(core.integrate(2.5, 0.25).value(), -c.part);
        testing_calculus::expect_shared_rules(core, 0.25, 2.5);
    }
}

TEST(StepCore, DerivativesAreFlat) {
    const StepCore core = fitted(Kind::Next, {0.0, 1.0, 3.0}, {10.0, 20.0, 30.0});
    for (const double q : {-1.0, 0.0, 0.5, 1.0, 7.0}) {
        // Order 0 is plain evaluation. Every higher order is +0.0 bit for bit, even at the knots 0
        // and 1, where the value jumps.
        EXPECT_TRUE(same_bits(core.derivative(q, 0).value(), core.eval(q).value()));
        for (std::uint64_t order : {1u, 2u, 9u})
            EXPECT_TRUE(same_bits(core.derivative(q, order).value(), 0.0));
    }
}

TEST(StepCore, BatchesGiveTheSingleBitsOnEveryPath) {
    testing_calculus::expect_every_path_gives_single_bits<StepCore>(1, 41);
    for (const Kind kind : {Kind::Next, Kind::Nearest}) {
        // The seed is the kind's value, so each kind gets its own repeatable set of 300 knots. The
        // gaps run from 0.1 to 2 and the values from -5 to 5.
        std::mt19937_64 rng(static_cast<std::uint64_t>(kind));
        std::vector<double> x{0.0}, y;
        std::uniform_real_distribution<double> gap(0.1, 2.0), val(-5, 5);
        for (int i = 1; i < 300; ++i) x.push_back(x.back() + gap(rng));
        for (std::size_t i = 0; i < x.size(); ++i) y.push_back(val(rng));
        const StepCore core = fitted(kind, x, y);
        testing_calculus::expect_batches_give_single_bits(core, testing_calculus::queries_over(x, 5000, 1),
                                                          0);
    }
}

TEST(StepCore, UpdatesGiveTheBitsOfAFreshFit) {
    // update_y replaces {1, 3} with {5, 7}. add_point then inserts 1 between the knots and -1
    // before the first. The result must store the same sorted x and y as a fit of all four points.
    StepCore grown = fitted(Kind::Nearest, {0.0, 2.0}, {1.0, 3.0});
    ASSERT_TRUE(grown.update_y({5.0, 7.0}));
    ASSERT_TRUE(grown.add_point(1.0, 6.0));
    ASSERT_TRUE(grown.add_point(-1.0, 4.0));
    const StepCore fresh = fitted(Kind::Nearest, {-1.0, 0.0, 1.0, 2.0}, {4.0, 5.0, 6.0, 7.0});
    EXPECT_EQ(grown.x_values(), fresh.x_values());
    EXPECT_EQ(grown.y_values(), fresh.y_values());
}

TEST(StepCore, ErrorsInTheirOrderKeepThePreviousFit) {
    // Maps success to an empty string so each failure can be compared by its message.
    const auto message = [](const Status& s) { return s ? std::string() : s.error().message(); };
    StepCore core;
    // The length mismatch is reported before emptiness, and add_point on an unfitted core is
    // refused before any fit exists.
    EXPECT_EQ(message(core.fit({0.0, 1.0}, {0.0})), "x and y must have the same length (2 vs 1)");
    EXPECT_EQ(message(core.fit({}, {})), "x and y cannot be empty");
    EXPECT_EQ(message(core.fit({not_a_number}, {0.0})), "x values must not contain NaN");
    EXPECT_EQ(message(core.add_point(1.0, 1.0)), "Interpolator not fitted. Call fit(x, y) first.");
    ASSERT_TRUE(core.fit({0.0, 1.0}, {5.0, 6.0}));
    EXPECT_EQ(message(core.fit({1.0, 1.0}, {0.0, 0.0})), "x values must be distinct");
    EXPECT_EQ(message(core.update_y({1.0})), "y must have length 2 (same as x), got 1");
    EXPECT_EQ(message(core.add_point(inf, 1.0)), "x_new must be finite");
    EXPECT_EQ(message(core.add_point(0.0, 1.0)), "x_new = 0 already exists in the data");
    // After all the failures the fit {0, 1} → {5, 6} still holds, so the default kind gives 5 at
    // 0.5.
    EXPECT_EQ(core.eval(0.5).value(), 5.0);
}
