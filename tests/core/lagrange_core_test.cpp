/*
 * Tests LagrangeCore, which stores nodes, values, barycentric weights and weights times values,
 * and evaluates as the quotient of two sums over the nodes, answering a node with its stored
 * value. It covers fit, add_point, update_y, restore, eval and eval_many, derivative and
 * derivative_many, and integrate. It pins exact weights and result bits for small cases, and the
 * duplicate and non-finite rules with the order of their messages. It also checks that every
 * failed call leaves the prior state, and that batches match single calls bit for bit at each SIMD
 * level the processor offers. Further tests check accuracy with many nodes or extreme ranges,
 * where weights come from scaled differences, and reproduction of a quartic by derivatives and
 * integrals.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "every_level.hpp"
#include "lagrange_core.hpp"

using namespace curvanta;

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// Shared text of the not-fitted error that every entry point must return before it checks anything
// else.
const std::string not_fitted = "Interpolator not fitted. Call fit(x, y) first.";

LagrangeCore fitted(std::vector<double> x, std::vector<double> y) {
    LagrangeCore core;
    EXPECT_TRUE(core.fit(std::move(x), std::move(y)));
    return core;
}

double at(const LagrangeCore& core, double q) {
    Result<double> r = core.eval(q);
    EXPECT_TRUE(r);
    return r ? r.value() : kNaN;
}

std::uint64_t bits(double v) {
    return std::bit_cast<std::uint64_t>(v);
}

// Exact bits, but every NaN alike: which operand's NaN an instruction passes
// on depends on the operand order the compiler picks, in scalar and vector code alike.
std::uint64_t same(double v) {
    return std::isnan(v) ? 0x7ff8000000000000u : bits(v);
}

// Bitwise comparison of whole vectors, so a -0.0 entry does not pass for 0.0.
std::vector<std::uint64_t> all_bits(const std::vector<double>& v) {
    std::vector<std::uint64_t> b;
    for (double d : v) b.push_back(bits(d));
    return b;
}

// Turns success into a fixed string, so comparing with an expected message fails readably when the
// call succeeds.
std::string error_of(const Status& s) {
    return s ? std::string("(success)") : s.error().message();
}
}  // namespace

TEST(LagrangeCore, ParabolaFollowsStorageOrder) {
    const LagrangeCore core = fitted({0, 1, 2}, {0, 1, 4});
    // Worked: w_j = 1 / prod(x_j - x_k), giving 1/((0-1)(0-2)) = 0.5, 1/((1)(-1)) = -1, 1/((2)(1))
    // = 0.5; weighted_y is w times y = {0, -1, 2}.
    EXPECT_EQ(core.weights(), std::vector<double>({0.5, -1.0, 0.5}));
    EXPECT_EQ(core.weighted_y(), std::vector<double>({0.0, -1.0, 2.0}));
    // These expected values carry the rounding of the sums taken in storage order; 2.25 comes out
    // one bit low.
    EXPECT_EQ(at(core, 1.5), 2.2499999999999996);
    EXPECT_EQ(at(core, 0.5), 0.25000000000000006);
    EXPECT_EQ(at(core, 3), 9.000000000000002);

    // The same parabola with nodes stored as 2, 0, 1 sums in another order and gives exactly 0.25
    // at 0.5, where the first fit gives 0.25000000000000006.
    const LagrangeCore reordered = fitted({2, 0, 1}, {4, 0, 1});
    EXPECT_EQ(reordered.x_values(), std::vector<double>({2, 0, 1}));
    EXPECT_EQ(at(reordered, 0.5), 0.25);
}

TEST(LagrangeCore, NodesAnswerWithTheirStoredValue) {
    const LagrangeCore core = fitted({0.1, 0.7, 1.3}, {0.3, -0.2, 0.9});
    for (std::size_t j = 0; j < 3; ++j) {
        const double xj = core.x_values()[j];
        EXPECT_EQ(bits(at(core, xj)), bits(core.y_values()[j]));
        // One ulp away the barycentric sums answer.
        const double beside = std::nextafter(xj, kInf);
        // The reference rebuilds both sums by hand in storage order and divides them, so the
        // quotient path must match it bit for bit.
        double num = 0.0, den = 0.0;
        for (std::size_t k = 0; k < 3; ++k) {
            num = num + core.weighted_y()[k] / (beside - core.x_values()[k]);
            den = den + core.weights()[k] / (beside - core.x_values()[k]);
        }
        EXPECT_EQ(bits(at(core, beside)), bits(num / den));
    }
}

TEST(LagrangeCore, OnePoint) {
    const LagrangeCore core = fitted({2}, {3});
    EXPECT_EQ(core.weights(), std::vector<double>({1.0}));
    EXPECT_EQ(at(core, 2), 3.0);
    const double d = 0.7 - 2.0;
    // One node has weight 1, and with d = 0.7 - 2 = -1.3 the answer is the quotient (3/d)/(1/d),
    // not the stored 3.
    EXPECT_EQ(at(core, 0.7), (3.0 / d) / (1.0 / d));
}

TEST(LagrangeCore, NonFiniteInputs) {
    const LagrangeCore core = fitted({0, 1, 2}, {0, 1, 4});
    // NaN queries give NaN.
    EXPECT_TRUE(std::isnan(at(core, kNaN)));
    EXPECT_TRUE(std::isnan(at(core, kInf)));  // 0/0 of the two sums
    EXPECT_TRUE(std::isnan(at(core, -kInf)));
}

TEST(LagrangeCore, AddPoint) {
    LagrangeCore core = fitted({0, 1, 2}, {0, 1, 4});
    ASSERT_TRUE(core.add_point(3, 9));
    EXPECT_EQ(core.x_values(), std::vector<double>({0, 1, 2, 3}));
    EXPECT_EQ(core.y_values(), std::vector<double>({0, 1, 4, 9}));
    // Worked: w0 = 1/((-1)(-2)(-3)) = -1/6, w1 = 1/((1)(-1)(-2)) = 1/2, w2 = 1/((2)(1)(-1)) =
    // -1/2, w3 = 1/(3*2*1) = 1/6.
    EXPECT_EQ(core.weights(), std::vector<double>({-0.16666666666666666, 0.5, -0.5, 0.16666666666666666}));
    // -1/6 times the value 0 gives -0.0, and the sign bit must match a fresh fit.
    EXPECT_EQ(all_bits(core.weighted_y()), all_bits({-0.0, 0.5, -2.0, 1.5}));
    EXPECT_EQ(all_bits(core.weighted_y()), all_bits(fitted({0, 1, 2, 3}, {0, 1, 4, 9}).weighted_y()));
    EXPECT_EQ(at(core, 1.5), 2.25);
}

// The duplicate test is absolute: 2^-52 around each stored node, strict.
TEST(LagrangeCore, AddPointDuplicateRule) {
    struct Case {
        const char* name;
        double x_new;
        const char* message;
    };
    // 2^-52 is about 2.2e-16. The next double above 0.5 is 2^-53 away and counts as a duplicate,
    // while 1e-15 is far enough to count as new. 2^-52 from node 0 is not strictly inside the
    // band, so it is new too. NaN is refused before infinity, and the messages print 2 and -0 in
    // short form.
    const Case cases[] = {
        {"the node itself", 0.5, "x_new 0.5 already exists"},
        {"the next double above 0.5", 0.5000000000000001, "x_new 0.5000000000000001 already exists"},
        {"an integral node prints without .0", 2.0, "x_new 2 already exists"},
        {"negative zero against 0", -0.0, "x_new -0 already exists"},
        {"1e-15 away is a new node", 0.5 + 1e-15, nullptr},
        {"exactly 2^-52 away is a new node", 0x1p-52, nullptr},
        {"NaN is refused first", kNaN, "x_new must not be NaN"},
        {"infinity next", kInf, "x_new must be finite"},
        {"minus infinity", -kInf, "x_new must be finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh core per case keeps an accepted point from affecting the next case.
        LagrangeCore core = fitted({0.0, 0.5, 2.0}, {1, 2, 3});
        const std::vector<double> w = core.weights();
        Status s = core.add_point(c.x_new, 7);
        if (c.message == nullptr) {
            EXPECT_TRUE(s);
            EXPECT_EQ(core.x_values().size(), 4u);
        } else {
            EXPECT_EQ(error_of(s), c.message);
            // A refused point must leave the nodes, weights and weighted_y exactly as they were.
            EXPECT_EQ(core.x_values(), std::vector<double>({0.0, 0.5, 2.0}));
            EXPECT_EQ(core.weights(), w);
            EXPECT_EQ(core.weighted_y().size(), 3u);
        }
    }
}

TEST(LagrangeCore, UpdateY) {
    LagrangeCore core = fitted({0, 1, 2}, {0, 1, 4});
    // Both a shorter and a longer y are refused with the same message, and the values and
    // weighted_y stay unchanged.
    for (std::vector<double> bad : {std::vector<double>{1, 2}, std::vector<double>{1, 2, 3, 4}}) {
        EXPECT_EQ(error_of(core.update_y(bad)), "New y must have the same length as x");
        EXPECT_EQ(core.y_values(), std::vector<double>({0, 1, 4}));
        EXPECT_EQ(core.weighted_y(), std::vector<double>({0, -1, 2}));
    }
    ASSERT_TRUE(core.update_y({1, 3, 2}));
    const LagrangeCore fresh = fitted({0, 1, 2}, {1, 3, 2});
    // After update_y the weights stay those of the nodes and weighted_y is recomputed, matching a
    // fresh fit.
    EXPECT_EQ(core.weights(), fresh.weights());
    EXPECT_EQ(core.weighted_y(), fresh.weighted_y());
    EXPECT_EQ(core.y_values(), std::vector<double>({1, 3, 2}));
    EXPECT_EQ(bits(at(core, 0.3)), bits(at(fresh, 0.3)));
}

TEST(LagrangeCore, FitErrorsKeepThePreviousFit) {
    LagrangeCore core = fitted({0, 1, 2}, {0, 1, 4});
    EXPECT_EQ(error_of(core.fit({}, {})), "x and y cannot be empty");
    EXPECT_EQ(error_of(core.fit({1, 2}, {1})), "x and y must have the same length (2 vs 1)");
    EXPECT_EQ(error_of(core.fit({}, {1})), "x and y must have the same length (0 vs 1)");
    // Each of these gave infinite weights or NaN answers from a fit that succeeded.
    EXPECT_EQ(error_of(core.fit({0, 1, 1, 2}, {0, 5, 6, 4})), "x values must be distinct");
    EXPECT_EQ(error_of(core.fit({2, 0.0, 1, -0.0}, {0, 5, 6, 4})), "x values must be distinct");
    EXPECT_EQ(error_of(core.fit({0, kInf}, {0, 1})), "x values must be finite");
    EXPECT_EQ(error_of(core.fit({1, -kInf, 1}, {0, 1, 2})), "x values must be finite");
    EXPECT_EQ(error_of(core.fit({kInf, 1, kNaN}, {0, 1, 2})), "x values must not contain NaN");
    EXPECT_EQ(core.x_values().size(), 3u);
    // The original parabola still answers with its exact rounding after all the refused fits.
    EXPECT_EQ(at(core, 1.5), 2.2499999999999996);
}

TEST(LagrangeCore, NotFittedComesFirst) {
    LagrangeCore core;
    const std::vector<double> four(4);
    std::vector<double> out(3, -1.0);
    // Not fitted is reported even where update_y's empty y or eval_many's 4-vs-3 lengths would
    // fail too, and out is left untouched.
    EXPECT_EQ(core.eval(0).error().message(), not_fitted);
    EXPECT_EQ(error_of(core.eval_many(four, out)), not_fitted);
    EXPECT_EQ(error_of(core.update_y({})), not_fitted);
    EXPECT_EQ(error_of(core.add_point(1, 1)), not_fitted);
    EXPECT_EQ(out, std::vector<double>(3, -1.0));
    EXPECT_FALSE(core.is_fitted());
}

TEST(LagrangeCore, BatchLengthMismatchWritesNothing) {
    const LagrangeCore core = fitted({0, 1}, {0, 1});
    const std::vector<double> xs{0.1, 0.2, 0.3, 0.4};
    std::vector<double> out(3, -1.0);
    EXPECT_EQ(error_of(core.eval_many(xs, out)), "input and output must have the same length (4 vs 3)");
    EXPECT_EQ(out, std::vector<double>(3, -1.0));
}

class LagrangeAtEveryLevel : public AtEveryLevel {};
// Each TEST_P of this suite runs once per level returned by levels_here, named by that level;
// SetUp fails the test if the level cannot be pinned.
INSTANTIATE_TEST_SUITE_P(Simd, LagrangeAtEveryLevel, every_level(), level_label);

// Lengths 0 to 40 cross the pairs and the odd last query; nodes, NaN and
// infinities land in either lane of a pair. Odd and even node counts cross
// the two-node steps of the AVX-512 kernel.
TEST_P(LagrangeAtEveryLevel, BatchMatchesSingleEvaluationBitForBit) {
    std::mt19937_64 gen(3);
    std::uniform_real_distribution<double> u(-1.5, 1.5);
    // One and two nodes are the smallest cases; 8 and 9 give even and odd node counts.
    for (std::size_t n : {1u, 2u, 8u, 9u}) {
        std::vector<double> x(n), y(n);
        for (std::size_t k = 0; k < n; ++k) {
            // Cosines of k*pi/n for k below n are distinct nodes running from 1 down, so the fit
            // succeeds.
            x[k] = std::cos(3.14159 * static_cast<double>(k) / static_cast<double>(n));
            y[k] = u(gen);
        }
        const LagrangeCore core = fitted(x, y);
        // The specials are the middle, first and last nodes, NaN, both infinities and 1e300.
        const double specials[] = {x[n / 2], kNaN, x[0], kInf, -kInf, x[n - 1], 1e300};
        for (std::size_t len = 0; len <= 40; ++len) {
            std::vector<double> xs(len);
            // Every third index from 1 takes a special in turn. Worked: i = 1 takes specials[0]
            // (odd index), i = 4 takes NaN (even), i = 7 takes x[0] (odd), so specials fall in
            // both lanes of a pair.
            for (std::size_t i = 0; i < len; ++i) xs[i] = i % 3 == 1 ? specials[(i / 3) % 7] : u(gen);
            std::vector<double> out(len, -1.0);
            ASSERT_TRUE(core.eval_many(xs, out));
            for (std::size_t i = 0; i < len; ++i)
                EXPECT_EQ(same(out[i]), same(at(core, xs[i]))) << n << " " << len << " " << i;
        }
    }
}

// Restore takes back what the getters exported after add_point (weights updated
// in place, not those of a refit) and checks it against the points.
TEST(LagrangeRestore, TakesBackGrownStateAndRefusesForeignWeights) {
    LagrangeCore core;
    ASSERT_TRUE(core.fit({0.0, 0.5, 1.25, 2.0}, {1.0, -0.5, 2.0, 0.25}));
    ASSERT_TRUE(core.add_point(3.5, -1.0));
    ASSERT_TRUE(core.add_point(-0.75, 0.3));
    LagrangeCore back;
    // After two add_point calls the exported weights are the in-place updated ones; restore must
    // take them and answer with the same bits.
    ASSERT_TRUE(back.restore(core.x_values(), core.y_values(), core.weights(), core.weighted_y()));
    for (double q : {-1.0, 0.1, 0.5, 1.7, 3.5, 9.0})
        EXPECT_EQ(std::bit_cast<std::uint64_t>(back.eval(q).value()),
                  std::bit_cast<std::uint64_t>(core.eval(q).value()));

    std::vector<double> w = core.weights();
    // Only w[1] is off, by 0.1 percent, and weighted_y is rebuilt from it, so the pair is
    // consistent and only the weights do not match the nodes.
    w[1] = w[1] * 1.001;
    std::vector<double> wy = core.y_values();
    for (std::size_t j = 0; j < wy.size(); ++j) wy[j] = w[j] * wy[j];
    const Status bad_weights = back.restore(core.x_values(), core.y_values(), w, wy);
    ASSERT_FALSE(bad_weights);
    EXPECT_EQ(bad_weights.error().message(), "weights do not belong to the x values");
    std::vector<double> wy2 = core.weighted_y();
    // Here the weights are right but one weighted_y entry no longer equals weight times value, and
    // restore refuses that too.
    wy2[0] = wy2[0] + 1.0;
    EXPECT_FALSE(back.restore(core.x_values(), core.y_values(), core.weights(), wy2));
    // Sizes that differ from the nodes are refused, as is an empty state.
    EXPECT_FALSE(back.restore(core.x_values(), core.y_values(), {1.0}, {1.0}));
    EXPECT_FALSE(back.restore({}, {}, {}, {}));
    // The failures above left the restored state as it was.
    EXPECT_EQ(back.weights(), core.weights());
}

namespace {
// Chebyshev points of the first kind mapped to [a, b], running from near b down to near a.
std::vector<double> chebyshev_points(std::size_t n, double a, double b) {
    std::vector<double> x(n);
    for (std::size_t k = 0; k < n; ++k)
        x[k] = (a + b) / 2 + (b - a) / 2 * std::cos((2.0 * static_cast<double>(k) + 1) * M_PI / (2.0 * n));
    return x;
}

// n must be at least 2, since the step divides by n - 1.
std::vector<double> equispaced(std::size_t n, double a, double b) {
    std::vector<double> x(n);
    for (std::size_t k = 0; k < n; ++k)
        x[k] = a + (b - a) * static_cast<double>(k) / static_cast<double>(n - 1);
    return x;
}

// A smooth function of the position in [a, b], so that every case has data
// of unit size whatever the interval.
double smooth(double x, double a, double b) {
    // Values stay between cos 3 and 1 for x in [a, b], whatever the width of the interval.
    return std::cos(3.0 * (x - a) / (b - a));
}
}  // namespace

// Plain products of node differences over- or underflow for many nodes or
// wide ranges; the weights then come from differences scaled by 4 / (max -
// min). Queries span the middle fifth for equispaced nodes, whose Lebesgue
// function is huge near the ends whatever the weights.
TEST(LagrangeCore, ManyNodesAndWideRangesStayAccurate) {
    struct Case {
        const char* name;
        std::vector<double> x;
        double a, b, from, to, tol;
    };
    // Each case gives the nodes, the data interval [a, b], the query span as fractions of it, and
    // the tolerance.
    const Case cases[] = {
        {"801 Chebyshev points on [-1, 1]", chebyshev_points(801, -1, 1), -1, 1, 0, 1, 1e-13},
        {"1201 Chebyshev points", chebyshev_points(1201, -1, 1), -1, 1, 0, 1, 1e-13},
        {"3001 Chebyshev points: scaled partial products too need care", chebyshev_points(3001, -1, 1), -1, 1,
         0, 1, 1e-13},
        {"131 points on [0, 1000]", equispaced(131, 0, 1000), 0, 1000, 0.4, 0.6, 1e-13},
        {"60 points on [0, 1e-6]", equispaced(60, 0, 1e-6), 0, 1e-6, 0.4, 0.6, 1e-13},
        {"60 points on [-1e6, 1e6]", equispaced(60, -1e6, 1e6), -1e6, 1e6, 0.4, 0.6, 1e-13},
        {"60 Chebyshev points near 1e9, 1e-4 wide", chebyshev_points(60, 1e9, 1e9 + 1e-4), 1e9, 1e9 + 1e-4, 0,
         1, 1e-9},
        {"2000 equispaced points: even scaled weights span more than doubles do", equispaced(2000, 0, 1), 0,
         1, 0.45, 0.55, 1e-9},
        {"27 points 1e12 wide: normal weights, but their terms underflow", chebyshev_points(27, -1e12, 1e12),
         -1e12, 1e12, 0, 1, 1e-13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> y(c.x.size());
        for (std::size_t j = 0; j < y.size(); ++j) y[j] = smooth(c.x[j], c.a, c.b);
        const LagrangeCore core = fitted(c.x, y);
        // Finite weights show that the scaled form kept every weight inside double range.
        for (double w : core.weights()) ASSERT_TRUE(std::isfinite(w));
        std::vector<double> xs(201), out(201);
        // Worked: for 131 points on [0, 1000] with fractions 0.4 to 0.6, the 201 queries run from
        // 400 to 600 in steps of 1.
        for (std::size_t i = 0; i < xs.size(); ++i)
            xs[i] = c.a + (c.b - c.a) * (c.from + (c.to - c.from) * static_cast<double>(i) / 200.0);
        ASSERT_TRUE(core.eval_many(xs, out));
        for (std::size_t i = 0; i < xs.size(); ++i) {
            EXPECT_NEAR(out[i], smooth(xs[i], c.a, c.b), c.tol) << xs[i];
            // The batch must also give exactly the single-call bits in these extreme cases.
            EXPECT_EQ(same(out[i]), same(at(core, xs[i])));
        }
    }
}

// add_point leaves plain weights as they are while they stay sound and forms
// all of them afresh, as a fit would, once they would not.
TEST(LagrangeCore, AddPointRescalesTheWholeSet) {
    // Five nodes spaced 1e50 apart, grown one add_point at a time.
    LagrangeCore grown = fitted({0, 1e50}, {1, 2});
    for (double v : {2e50, 3e50, 4e50}) ASSERT_TRUE(grown.add_point(v, 1));
    // With 0 as the node, w0 = 1 / prod(0 - x_k), about 4.2e-202, still formed from plain
    // differences.
    EXPECT_EQ(grown.weights()[0], 1.0 / -1e50 / -2e50 / -3e50 / -4e50);  // still the plain form
    // A weight of 8e-253 would leave the evaluation no room.
    ASSERT_TRUE(grown.add_point(5e50, 5));
    const LagrangeCore fresh = fitted({0, 1e50, 2e50, 3e50, 4e50, 5e50}, {1, 2, 1, 1, 1, 5});
    // Once the plain form is dropped, every weight and weighted value must have the bits of a
    // fresh fit to all six nodes.
    EXPECT_EQ(all_bits(grown.weights()), all_bits(fresh.weights()));
    EXPECT_EQ(all_bits(grown.weighted_y()), all_bits(fresh.weighted_y()));
    EXPECT_NEAR(at(grown, 2.5e50), at(fresh, 2.5e50), 1e-12);

    // Scaled weights take further points inside the interval in O(n) and agree
    // with a fit to rounding; outside it the whole set is formed afresh.
    const std::vector<double> x = chebyshev_points(801, -1, 1);
    std::vector<double> y(x.size());
    for (std::size_t j = 0; j < x.size(); ++j) y[j] = smooth(x[j], -1, 1);
    // The fit starts from the two end nodes, the 799 inner nodes are added inside that interval,
    // then 1.5 is added outside it.
    LagrangeCore stepwise = fitted({x[0], x[800]}, {y[0], y[800]});
    for (std::size_t j = 1; j < 800; ++j) ASSERT_TRUE(stepwise.add_point(x[j], y[j]));
    ASSERT_TRUE(stepwise.add_point(1.5, smooth(1.5, -1, 1)));
    // (Between 1 and 1.5 a polynomial of degree 801 through these nodes is
    // conditioned beyond any use; the queries stay in [-1, 1].)
    for (double q : {-0.999, -0.3, 0.0, 0.5, 0.9999})
        EXPECT_NEAR(at(stepwise, q), smooth(q, -1, 1), 1e-12) << q;
    // A y of 802 equal values makes the interpolant constant, so queries must give 2.5 to
    // rounding.
    ASSERT_TRUE(stepwise.update_y(std::vector<double>(801 + 1, 2.5)));
    for (double q : {-0.999, 0.1, 0.7}) EXPECT_NEAR(at(stepwise, q), 2.5, 1e-12) << q;
}

// Weights that are powers of two (integer nodes, one node) come back too.
TEST(LagrangeRestore, TakesBackPowerOfTwoWeights) {
    // With nodes {1, 2} the weights are -1 and 1, and with {0, 1, 2} they are 0.5, -1 and 0.5; all
    // of these must come back with the same bits.
    for (const std::vector<double>& x :
         std::vector<std::vector<double>>{{1.0}, {1.0, 2.0}, {0.0, 1.0, 2.0}, {-2.0, 0.0, 2.0, 4.0}}) {
        SCOPED_TRACE(x.size());
        LagrangeCore core = fitted(x, std::vector<double>(x.size(), 2.0));
        LagrangeCore back;
        ASSERT_TRUE(back.restore(core.x_values(), core.y_values(), core.weights(), core.weighted_y()));
        EXPECT_EQ(all_bits(back.weights()), all_bits(core.weights()));
    }
}

// A scaled state comes back with its form, so that add_point acts on it as on
// the original, bit for bit.
TEST(LagrangeRestore, ScaledStateComesBackWithItsForm) {
    // Sixty equispaced nodes on [0, 1e-6] need the scaled form, as in the accuracy test; 2000
    // nodes are tried as well.
    const std::vector<double> x = equispaced(60, 0, 1e-6);
    std::vector<double> y(x.size());
    for (std::size_t j = 0; j < x.size(); ++j) y[j] = smooth(x[j], 0, 1e-6);
    for (std::size_t n : {60u, 2000u}) {
        SCOPED_TRACE(n);
        const std::vector<double> xn = n == 60 ? x : equispaced(n, 0, 1e-6);
        std::vector<double> yn(xn.size(), 1.0);
        LagrangeCore core = fitted(xn, yn);
        LagrangeCore back;
        ASSERT_TRUE(back.restore(core.x_values(), core.y_values(), core.weights(), core.weighted_y()));
        // A point inside the interval added to both the original and the restored core must give
        // identical weights, so restore kept the scaled form.
        ASSERT_TRUE(core.add_point(0.33e-6, 2.0));
        ASSERT_TRUE(back.add_point(0.33e-6, 2.0));
        EXPECT_EQ(all_bits(back.weights()), all_bits(core.weights()));
        std::vector<double> w = core.weights();
        // Scaling the middle weight by 1.001 and rebuilding weighted_y from it must be refused for
        // scaled states too.
        w[n / 2] = w[n / 2] * 1.001;
        std::vector<double> wy(w.size());
        for (std::size_t j = 0; j < w.size(); ++j) wy[j] = w[j] * core.y_values()[j];
        EXPECT_EQ(error_of(back.restore(core.x_values(), core.y_values(), w, wy)),
                  "weights do not belong to the x values");
    }
    LagrangeCore back;
    // restore applies the same duplicate and finiteness checks as fit.
    EXPECT_EQ(error_of(back.restore({0, 1, 1}, {1, 2, 3}, {1, 1, 1}, {1, 2, 3})),
              "x values must be distinct");
    EXPECT_EQ(error_of(back.restore({0, kInf}, {1, 2}, {1, 1}, {1, 2})), "x values must be finite");
}

namespace {
// p(x) = x^4 - 2x^3 + 0.5x - 3 and its derivatives.
double quartic(double x, int order) {
    // Order 5 and above of a quartic is 0.
    const double table[] = {(((x - 2) * x) * x + 0.5) * x - 3,
                            ((4 * x - 6) * x) * x + 0.5,
                            (12 * x - 12) * x,
                            24 * x - 12,
                            24,
                            0};
    return table[order];
}
double quartic_integral(double a, double b) {
    // Horner form of x^5/5 - x^4/2 + x^2/4 - 3x, which is 0 at 0.
    const auto f = [](double x) { return ((((0.2 * x - 0.5) * x) * x) * x + 0.25 * x - 3) * x; };
    return f(b) - f(a);
}
}  // namespace

// Seven nodes out of order reproduce the quartic: its derivatives at the
// nodes (the node limits), beside them, between and outside them, and its
// integrals, up to rounding.
TEST(LagrangeCalculus, ReproducesAQuartic) {
    // Seven unsorted nodes give degree 6, so the quartic is reproduced to rounding.
    const std::vector<double> x{0.5, -1.0, 2.0, 0.0, 1.25, -0.5, 3.0};
    std::vector<double> y;
    for (double v : x) y.push_back(quartic(v, 0));
    const LagrangeCore core = fitted(x, y);
    // The queries are three nodes, points 1e-9 and 1e-12 beside nodes, one point between nodes and
    // two outside the nodes.
    for (double q : {0.5, -1.0, 3.0, 0.5 + 1e-9, 2.0 - 1e-12, 0.8, -2.0, 4.5}) {
        SCOPED_TRACE(q);
        for (int order = 1; order <= 4; ++order)  // each order loses about a digit
            EXPECT_NEAR(core.derivative(q, order).value(), quartic(q, order),
                        1e-13 * std::pow(10.0, order) * (1 + std::fabs(quartic(q, order))));
        // Orders 5 and 6 are within the degree 6 of seven nodes: zero up to rounding.
        EXPECT_NEAR(core.derivative(q, 5).value(), 0.0, 1e-8);
        EXPECT_NEAR(core.derivative(q, 6).value(), 0.0, 1e-8);
        // Order 7 exceeds degree 6 and must give exactly +0.0.
        EXPECT_EQ(bits(core.derivative(q, 7).value()), bits(0.0));
        EXPECT_EQ(bits(core.derivative(q, 0).value()), bits(at(core, q)));
    }
    for (auto [a, b] : {std::pair{-1.0, 3.0}, {0.1, 0.2}, {5.0, -4.0}}) {
        EXPECT_NEAR(core.integrate(a, b).value(), quartic_integral(a, b),
                    1e-12 * (1 + std::fabs(quartic_integral(a, b))));
        // Reversed bounds must negate the integral exactly.
        EXPECT_EQ(core.integrate(b, a).value(), -core.integrate(a, b).value());
    }
}

// A difference quotient by q - x_k alone loses about |log10(q - x_k)| digits
// beside a node; the derivative there must instead meet the node's limit.
TEST(LagrangeCalculus, BesideANodeMeetsTheNodeLimit) {
    std::vector<double> x, y;
    // Twenty Chebyshev points on [-1, 1] with y = sin 3x.
    for (int i = 0; i < 20; ++i) {
        x.push_back(std::cos((2 * i + 1) * 3.141592653589793 / 40));
        y.push_back(std::sin(3 * x.back()));
    }
    const LagrangeCore core = fitted(x, y);
    for (int j : {0, 7, 19}) {
        for (int order = 1; order <= 3; ++order) {
            const double limit = core.derivative(x[j], order).value();
            // Offsets of 1e-10, 1e-12 and 1e-14 on either side; the derivative there must stay
            // within 1e-7 relative of the derivative at the node itself.
            for (double offset : {-1e-10, 1e-12, 1e-14})
                EXPECT_NEAR(core.derivative(x[j] + offset, order).value(), limit,
                            1e-7 * (1 + std::fabs(limit)))
                    << j << " " << order << " " << offset;
        }
        // At the node, the first derivative must match the true slope 3 cos 3x to 1e-9.
        EXPECT_NEAR(core.derivative(x[j], 1).value(), 3 * std::cos(3 * x[j]), 1e-9);
    }
}

TEST(LagrangeCalculus, EdgeCasesAndErrors) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const LagrangeCore one = fitted({2.0}, {5.0});
    // One node gives a constant: slope +0.0, and the integral over [0, 2] is 5 * 2 = 10.
    EXPECT_EQ(bits(one.derivative(1.0, 1).value()), bits(0.0));
    EXPECT_EQ(one.integrate(0.0, 2.0).value(), 10.0);
    const LagrangeCore line = fitted({0.0, 1.0}, {1.0, 3.0});
    EXPECT_EQ(line.derivative(0.0, 1).value(), 2.0);
    // A NaN query gives NaN, even at order 5, above degree 1.
    EXPECT_TRUE(std::isnan(line.derivative(nan, 1).value()));
    EXPECT_TRUE(std::isnan(line.derivative(nan, 5).value()));
    // A NaN bound yields a NaN value, not an error; an infinite bound is an error.
    EXPECT_TRUE(std::isnan(line.integrate(1.0, nan).value()));
    // Equal bounds give exactly +0.0.
    EXPECT_EQ(bits(line.integrate(1.0, 1.0).value()), bits(0.0));
    EXPECT_EQ(line.integrate(1.0, std::numeric_limits<double>::infinity()).error().message(),
              "integration bounds must be finite, got a = 1, b = inf");

    const LagrangeCore none;
    std::vector<double> out(2, -1.0);
    EXPECT_EQ(none.derivative(0.0, 1).error().message(), not_fitted);
    EXPECT_EQ(none.derivative_many(std::vector<double>(2), 1, out).error().message(), not_fitted);
    EXPECT_EQ(none.integrate(0.0, 1.0).error().message(), not_fitted);
    // Once fitted, a 4-vs-2 length mismatch is reported and out keeps its -1.0 fill.
    EXPECT_EQ(line.derivative_many(std::vector<double>(4), 2, out).error().message(),
              "input and output must have the same length (4 vs 2)");
    EXPECT_EQ(out, std::vector<double>(2, -1.0));
}

TEST_P(LagrangeAtEveryLevel, DerivativeBatchMatchesSingleBitForBit) {
    std::mt19937_64 gen(21);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    // Random nodes with n = 1, 2, 6 and 17.
    for (std::size_t n : {1u, 2u, 6u, 17u}) {
        std::vector<double> x(n), y(n);
        for (std::size_t k = 0; k < n; ++k) {
            x[k] = u(gen);
            y[k] = u(gen);
        }
        const LagrangeCore core = fitted(x, y);
        std::vector<double> xs(37);
        for (double& q : xs) q = u(gen);
        // The batch includes NaN, the first and last nodes, and +infinity at fixed places.
        xs[1] = std::numeric_limits<double>::quiet_NaN();
        xs[3] = x[0];
        xs[4] = x[n - 1];
        xs[9] = std::numeric_limits<double>::infinity();
        // Order 0 must match eval's path, and 16 is the highest order tried, up to the degree of
        // the 17-node fit.
        for (std::uint64_t order : {0u, 1u, 2u, 3u, 16u}) {
            std::vector<double> out(xs.size());
            ASSERT_TRUE(core.derivative_many(xs, order, out));
            for (std::size_t i = 0; i < xs.size(); ++i)
                EXPECT_EQ(same(out[i]), same(core.derivative(xs[i], order).value()))
                    << "n " << n << " order " << order << " i " << i;
        }
    }
}
