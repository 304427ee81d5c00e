/*
 * Tests for the linear interpolator: fitting, its errors and their order, evaluation one query at
 * a time and in batches, editing through update_y and add_point, and the derivative and integral.
 * The helpers in the anonymous namespace fit or evaluate and report an unexpected status through
 * EXPECT rather than aborting, so each test compares plain values. A fit sorts x together with y,
 * and a failed fit leaves the earlier fit in place. A query on a knot takes the segment to its
 * right, and queries outside the knots get the end values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "linear_core.hpp"
#include "piecewise_calculus_checks.hpp"

using namespace curvanta;

namespace {
// EXPECT_TRUE, not ASSERT_TRUE, because gtest's fatal assertions only compile in functions
// returning void; the core is returned even when the fit failed.
LinearCore fitted(std::vector<double> x, std::vector<double> y) {
    LinearCore core;
    Status s = core.fit(std::move(x), std::move(y));
    EXPECT_TRUE(s);
    return core;
}

// On error the failure is recorded and NaN is returned, so the calling test keeps running and its
// comparison also fails.
double at(const LinearCore& core, double q) {
    Result<double> r = core.eval(q);
    EXPECT_TRUE(r);
    return r ? r.value() : std::nan("");
}

// The output is prefilled with -777 so that any slot eval_many leaves unwritten shows up in the
// comparison.
std::vector<double> batch(const LinearCore& core, std::vector<double> xs) {
    std::vector<double> out(xs.size(), -777.0);
    Status s = core.eval_many(xs, out);
    EXPECT_TRUE(s);
    return out;
}

// Returns an empty string if the fit unexpectedly succeeds, which fails the caller's EXPECT_EQ
// against the awaited message.
std::string fit_error(std::vector<double> x, std::vector<double> y) {
    LinearCore core;
    Status s = core.fit(std::move(x), std::move(y));
    EXPECT_FALSE(s);
    return s ? std::string() : s.error().message();
}
}  // namespace

TEST(LinearCore, EvaluatesInsideAndHoldsEndValues) {
    // Slopes are 1 and 3, so 1.5 gives 1 + 0.5 * 3 = 2.5.
    const LinearCore core = fitted({0, 1, 2}, {0, 1, 4});
    EXPECT_EQ(at(core, 0.5), 0.5);
    EXPECT_EQ(at(core, 1.5), 2.5);
    EXPECT_EQ(at(core, -1), 0.0);
    EXPECT_EQ(at(core, 5), 4.0);
    EXPECT_EQ(batch(core, {-5, 0.5, 1.5, 10}), std::vector<double>({0, 0.5, 2.5, 4}));
}

TEST(LinearCore, SortsUnorderedInputTogether) {
    // The pairs are sorted by x, and update_y then takes y in the sorted order: 10 lands at x = 0,
    // not at x = 2.
    LinearCore core = fitted({2, 0, 1}, {4, 0, 1});
    EXPECT_EQ(core.x_values(), std::vector<double>({0, 1, 2}));
    EXPECT_EQ(core.y_values(), std::vector<double>({0, 1, 4}));
    ASSERT_TRUE(core.update_y({10, 20, 30}));
    EXPECT_EQ(at(core, 0), 10.0);
    EXPECT_EQ(at(core, 1), 20.0);
    EXPECT_EQ(at(core, 2), 30.0);
}

TEST(LinearCore, FitErrors) {
    EXPECT_EQ(fit_error({0, 1, 1}, {0, 1, 2}), "x values must be distinct");
    // The duplicate is not adjacent in the input, so distinctness is checked after the sort.
    EXPECT_EQ(fit_error({1, 0, 1}, {5, 6, 7}), "x values must be distinct");
    EXPECT_EQ(fit_error({}, {}), "x and y cannot be empty");
    EXPECT_EQ(fit_error({0, 1}, {0}), "x and y must have the same length (2 vs 1)");
    EXPECT_EQ(fit_error({0, 1, 2}, {0, 1}), "x and y must have the same length (3 vs 2)");
    // NaN knots are refused after the length and emptiness checks, sorted or not.
    EXPECT_EQ(fit_error({0, std::nan(""), 2}, {0, 1, 2}), "x values must not contain NaN");
    EXPECT_EQ(fit_error({2, 1, std::nan("")}, {0, 1, 2}), "x values must not contain NaN");
    // The length check comes before the NaN check, so a NaN knot with mismatched lengths reports
    // the lengths.
    EXPECT_EQ(fit_error({std::nan("")}, {0, 1}), "x and y must have the same length (1 vs 2)");
    // Infinite knots next (they gave slope 0 everywhere), before the sort and
    // the distinctness test.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(fit_error({0, inf}, {0, 1}), "x values must be finite");
    EXPECT_EQ(fit_error({-inf, 1, 0}, {0, 1, 2}), "x values must be finite");
    EXPECT_EQ(fit_error({inf, inf}, {0, 1}), "x values must be finite");
    // NaN is checked before finiteness, so a NaN beside an infinity reports NaN.
    EXPECT_EQ(fit_error({inf, std::nan("")}, {0, 1}), "x values must not contain NaN");
    EXPECT_EQ(fit_error({inf}, {}), "x and y must have the same length (1 vs 0)");
}

TEST(LinearCore, FailedFitKeepsThePreviousFit) {
    LinearCore core = fitted({0, 1, 2}, {0, 1, 4});
    EXPECT_FALSE(core.fit({0, 0}, {1, 2}));
    // Both the duplicate and the NaN fit fail, and the earlier knots (0, 0), (1, 1), (2, 4) still
    // answer 2.5 at 1.5.
    EXPECT_FALSE(core.fit({2, 1, std::nan("")}, {1, 2, 3}));
    EXPECT_EQ(at(core, 1.5), 2.5);
    EXPECT_EQ(core.x_values().size(), 3u);
}

TEST(LinearCore, NotFittedIsReportedBeforeEverythingElse) {
    LinearCore core;
    const std::string text = "Interpolator not fitted. Call fit(x, y) first.";
    std::vector<double> out(3);
    const std::vector<double> four(4);
    EXPECT_EQ(core.eval(0).error().message(), text);
    // The not-fitted error wins over the length mismatch of four inputs against three outputs, and
    // over empty spans.
    EXPECT_EQ(core.eval_many(four, out).error().message(), text);
    EXPECT_EQ(core.eval_many({}, {}).error().message(), text);
    EXPECT_EQ(core.update_y({1}).error().message(), text);
    EXPECT_EQ(core.add_point(1, 1).error().message(), text);
}

TEST(LinearCore, BatchLengthMismatchWritesNothing) {
    const LinearCore core = fitted({0, 1}, {0, 1});
    const std::vector<double> xs{0.1, 0.2, 0.3, 0.4};
    std::vector<double> out(3, -1.0);
    Status s = core.eval_many(xs, out);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(), "input and output must have the same length (4 vs 3)");
    // A mismatched batch is refused before any slot is written.
    EXPECT_EQ(out, std::vector<double>(3, -1.0));
}

TEST(LinearCore, SingleKnotAnswersEverywhere) {
    const LinearCore core = fitted({3}, {7});
    EXPECT_EQ(at(core, -1e300), 7.0);
    // With one knot even a NaN query gets the knot's y, unlike the NaN result with two or more
    // knots.
    EXPECT_EQ(at(core, std::nan("")), 7.0);
    EXPECT_EQ(batch(core, {5, std::nan(""), 1}), std::vector<double>({7, 7, 7}));
}

// A query on a knot takes the segment to its right on every path (float,
// sorted and unsorted batches, short and long), so it returns that knot's y
// exactly, also beside an infinite or NaN y, where the segment to its left
// would give NaN.
TEST(LinearCore, KnotsGiveTheirOwnYOnEveryPath) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<double> x, y;
    };
    const Case cases[] = {
        {"uniform", {0, 1, 2, 3}, {0.1, 0.7, 0.3, 0.9}},
        {"uneven", {0, 0.1, 0.3, 0.7, 1.9}, {0.1, 0.7, 0.3, -0.2, 5}},
        {"infinite y on the left", {0, 1, 2, 3}, {inf, 2, 3, 4}},
        {"NaN y on the left", {0, 1, 2.5, 3}, {std::nan(""), 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LinearCore core = fitted(c.x, c.y);
        for (std::size_t k = 1; k < c.x.size(); ++k) {
            SCOPED_TRACE(k);
            const double q = c.x[k];
            const double want = c.y[k];
            EXPECT_EQ(at(core, q), want);
            EXPECT_EQ(batch(core, {q}), std::vector<double>({want}));  // sweep
            // The second query sorts before the first, so the batch is unsorted and leaves the
            // sweep.
            EXPECT_EQ(batch(core, {q, c.x[0] - 1})[0], want);          // uniform or search
            EXPECT_EQ(batch(core, std::vector<double>(5000, q)), std::vector<double>(5000, want));
            std::vector<double> unsorted(5000, q);
            // The last query breaks the order only at the end of a long batch, after earlier
            // queries were already evaluated in order.
            unsorted[4999] = -1e300;
            // Index 17 is any query before the break.
            EXPECT_EQ(batch(core, unsorted)[17], want);
        }
    }
    // Two knots never report a uniform spacing, while three evenly spaced knots do.
    EXPECT_FALSE(fitted({0, 1}, {0, 1}).inv_spacing());
}

TEST(LinearCore, NaNQueries) {
    const LinearCore uniform = fitted({0, 1, 2}, {0, 1, 4});
    EXPECT_TRUE(std::isnan(at(uniform, std::nan(""))));
    EXPECT_TRUE(std::isnan(batch(uniform, {std::nan("")})[0]));  // a batch of one takes the sweep
    const LinearCore uneven = fitted({0, 1, 3}, {0, 1, 4});
    EXPECT_TRUE(std::isnan(at(uneven, std::nan(""))));
    // The NaN makes the batch unsorted. 2.0 lies in [1, 3] with slope 1.5, giving 1 + 1 * 1.5 =
    // 2.5.
    const std::vector<double> mixed = batch(uneven, {0.5, std::nan(""), 2.0});  // unsorted: binary search
    EXPECT_EQ(mixed[0], 0.5);
    EXPECT_TRUE(std::isnan(mixed[1]));
    EXPECT_EQ(mixed[2], 2.5);
    EXPECT_TRUE(std::isnan(batch(uneven, {std::nan("")})[0]));
}

TEST(LinearCore, UpdateY) {
    LinearCore core = fitted({0, 1, 2}, {0, 1, 4});
    Status bad = core.update_y({1, 2});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "y must have length 3 (same as x), got 2");
    // The rejected update leaves the old y and slopes.
    EXPECT_EQ(at(core, 1.5), 2.5);
    ASSERT_TRUE(core.update_y({0, 2, 6}));
    // New slopes are 2 and 4, so 0.5 gives 1.0.
    EXPECT_EQ(at(core, 0.5), 1.0);
    const LinearCore fresh = fitted({0, 1, 2}, {0, 2, 6});
    EXPECT_EQ(core.slopes(), fresh.slopes());
}

TEST(LinearCore, AddPoint) {
    LinearCore core = fitted({0, 2, 4}, {0, 4, 8});
    ASSERT_TRUE(core.inv_spacing());
    // Inserting 1 between 0 and 2 makes the spacing 1, 1, 2, so the uniform spacing is dropped.
    // The new y 0, 1, 4, 8 give slopes 1, 3, 2.
    ASSERT_TRUE(core.add_point(1.0, 1.0));
    EXPECT_EQ(core.x_values(), std::vector<double>({0, 1, 2, 4}));
    EXPECT_EQ(core.slopes(), std::vector<double>({1, 3, 2}));
    EXPECT_FALSE(core.inv_spacing());
    EXPECT_EQ(at(core, 0.5), 0.5);

    ASSERT_TRUE(core.add_point(-1, 5));
    ASSERT_TRUE(core.add_point(10, 0));
    EXPECT_EQ(core.x_values(), std::vector<double>({-1, 0, 1, 2, 4, 10}));
    const LinearCore fresh = fitted({-1, 0, 1, 2, 4, 10}, {5, 0, 1, 4, 8, 0});
    // Points added at both ends must give the same slopes as a fresh fit of all six knots.
    EXPECT_EQ(core.slopes(), fresh.slopes());

    Status dup = core.add_point(2.0, 9);
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.error().message(), "x_new = 2 already exists in the data");
    ASSERT_TRUE(core.add_point(0.5, 9));
    // Knots added earlier count as existing, and the message prints x as 0.5.
    EXPECT_EQ(core.add_point(0.5, 1).error().message(), "x_new = 0.5 already exists in the data");
}

TEST(LinearCore, AddPointRefusesNaNAndInfinity) {
    LinearCore one = fitted({1}, {1});
    EXPECT_EQ(one.add_point(std::nan(""), 0).error().message(), "x_new must not be NaN");
    EXPECT_EQ(one.add_point(std::numeric_limits<double>::infinity(), 0).error().message(),
              "x_new must be finite");
    EXPECT_EQ(one.add_point(-std::numeric_limits<double>::infinity(), 0).error().message(),
              "x_new must be finite");
    // The refused points leave the single knot alone.
    EXPECT_EQ(one.x_values().size(), 1u);
    ASSERT_TRUE(one.add_point(0, 2));  // a single knot grows to a line
    // The line through (0, 2) and (1, 1) has slope -1, so 0.5 gives 1.5.
    EXPECT_EQ(at(one, 0.5), 1.5);
}

// ------------------------------------------------------------- calculus --

using testing_calculus::same_bits;

// Slopes 2 and 0.5: a knot takes the segment on its right, the last knot the
// last segment, and where the end values are held the slope is 0.
TEST(LinearCalculus, DerivativeIsTheSlopeOfTheSegmentThatHoldsX) {
    const LinearCore core = fitted({0, 1, 3}, {0, 2, 3});
    struct Case {
        double q, slope;
    };
    for (const Case c :
         {Case{-1, 0}, Case{0, 2}, Case{0.5, 2}, Case{1, 0.5}, Case{2, 0.5}, Case{3, 0.5}, Case{3.5, 0}}) {
        SCOPED_TRACE(c.q);
        EXPECT_EQ(core.derivative(c.q, 1).value(), c.slope);
        // Order 0 must equal eval bit for bit, and order 2 must be +0.0.
        EXPECT_TRUE(same_bits(core.derivative(c.q, 0).value(), at(core, c.q)));
        EXPECT_TRUE(same_bits(core.derivative(c.q, 2).value(), 0.0));
    }
    testing_calculus::expect_shared_rules(core, 0.5, 2.5);
}

TEST(LinearCalculus, OneKnotIsFlat) {
    const LinearCore core = fitted({2}, {7});
    EXPECT_EQ(core.derivative(2, 0).value(), 7.0);
    EXPECT_TRUE(same_bits(core.derivative(2, 1).value(), 0.0));
    // A NaN query gives a NaN derivative, although eval returns 7 there.
    EXPECT_TRUE(std::isnan(core.derivative(std::nan(""), 1).value()));
    std::vector<double> out(2);
    ASSERT_TRUE(core.derivative_many(std::vector<double>{1.0, 5.0}, 1, out));
    EXPECT_EQ(out, std::vector<double>({0.0, 0.0}));
    // The held value 7 over a width of 3 gives 21, and swapping the bounds negates it.
    EXPECT_EQ(core.integrate(-1, 2).value(), 21.0);
    EXPECT_EQ(core.integrate(2, -1).value(), -21.0);
}

TEST(LinearCalculus, BatchesGiveTheSingleBitsOnEveryPath) {
    testing_calculus::expect_every_path_gives_single_bits<LinearCore>(1, 3);
}

// The held end values count outside the data: y_0 below, y_{n-1} above.
TEST(LinearCalculus, IntegralsOfTheSegmentsAndTheHeldEnds) {
    const LinearCore core = fitted({0, 1, 3}, {0, 2, 3});
    struct Case {
        double a, b, integral;
    };
    // For [0, 3], 1 + 5 = 6. For [-1, 4], the held 0 adds nothing and the held 3 over one unit
    // adds 3, giving 9. For [0.5, 2], 0.75 + 2.25 = 3.
    for (const Case c : {Case{0, 3, 6}, Case{-1, 4, 9}, Case{0.5, 2, 3}, Case{1, 3, 5}, Case{-2, -1, 0},
                         Case{3.5, 5.5, 6}, Case{0.25, 0.75, 0.5}}) {
        SCOPED_TRACE(c.a);
        // EXPECT_DOUBLE_EQ allows a few ulps of rounding between the summed pieces.
        EXPECT_DOUBLE_EQ(core.integrate(c.a, c.b).value(), c.integral);
        EXPECT_DOUBLE_EQ(core.integrate(c.b, c.a).value(), -c.integral);
    }
}

// A line through unsorted, uneven knots integrates exactly (to rounding)
// between any two points of the data.
TEST(LinearCalculus, IntegratesALineItReproduces) {
    std::mt19937_64 rng(8);
    std::uniform_real_distribution<double> pick(-20, 20);
    // The 200 random x in [-20, 20] are unsorted and unevenly spaced.
    std::vector<double> x(200), y(200);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = pick(rng);
        y[i] = 2.5 * x[i] - 1.0;
    }
    const LinearCore core = fitted(x, y);
    // The bounds come from the sorted knots, so every a and b lies inside the data and no held end
    // value enters.
    const double lo = core.x_values().front(), hi = core.x_values().back();
    std::uniform_real_distribution<double> inside(lo, hi);
    for (int k = 0; k < 50; ++k) {
        const double a = inside(rng), b = inside(rng);
        // This is the antiderivative of 2.5x - 1, that is 1.25x² - x, taken between a and b.
        const double want = 1.25 * (b * b - a * a) - (b - a);
        EXPECT_NEAR(core.integrate(a, b).value(), want, 1e-11);  // of integrals up to 2000
    }
}
