/*
 * Tests ChebyshevCore: its ordered construction checks, where the nodes lie, how values at the
 * nodes become coefficients, scalar and batch evaluation in Clenshaw and direct mode, and the
 * derivative and integral calls. Each test follows the same order: create a core, fill it with fit
 * or restore, then evaluate it. The helpers build cores and unwrap results. reference_clenshaw and
 * batch_u restate the recurrence and the batch mapping separately from the core, so that bits can
 * compare results exactly. The parameterized suite repeats the batch and block-kernel checks at
 * each level that every_level yields.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "chebyshev_core.hpp"
#include "chebyshev_lanes.hpp"
#include "every_level.hpp"

using namespace curvanta;

namespace {
// Used both as an input, to check that NaN passes through, and as the fallback that at returns
// when eval fails.
const double qnan = std::numeric_limits<double>::quiet_NaN();
// The full message that every call on an unfitted core must return; tests compare it whole, not by
// prefix.
const std::string not_fitted = "Interpolator not fitted. Call fit(y) first.";
// Output buffers are prefilled with this value, so any slot still holding it afterwards was not
// written by the call under test.
constexpr double untouched = -777.0;

// The defaults give the interval [-1, 1] in Clenshaw mode. EXPECT_TRUE is used rather than
// ASSERT_TRUE because gtest's ASSERT macros only work in functions returning void.
ChebyshevCore make(std::uint64_t n, double lo = -1.0, double hi = 1.0, bool clenshaw = true) {
    Result<ChebyshevCore> r = ChebyshevCore::create(n, lo, hi, clenshaw);
    EXPECT_TRUE(r);
    return std::move(r).value();
}

// Samples f at the core's own nodes in node order, so y[i] belongs to nodes()[i], which is the
// pairing fit expects.
template <class F>
ChebyshevCore fitted_with(std::uint64_t n, double lo, double hi, F f, bool clenshaw = true) {
    ChebyshevCore core = make(n, lo, hi, clenshaw);
    std::vector<double> y;
    for (double x : core.nodes()) y.push_back(f(x));
    EXPECT_TRUE(core.fit(y));
    return core;
}

// The values come from a seeded mt19937_64 and are uniform in [-2, 2), so each seed gives the same
// coefficients on every run; they follow no function, so the checks that use them compare
// arithmetic, not accuracy.
ChebyshevCore random_fit(std::uint64_t n, double lo, double hi, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> dist(-2.0, 2.0);
    ChebyshevCore core = make(n, lo, hi);
    std::vector<double> y(n);
    for (double& v : y) v = dist(gen);
    EXPECT_TRUE(core.fit(y));
    return core;
}

// A failed eval is recorded as a test failure but returns NaN, so the calling test keeps running.
double at(const ChebyshevCore& core, double x) {
    Result<double> r = core.eval(x);
    EXPECT_TRUE(r);
    return r ? r.value() : qnan;
}

// Returns an empty string when eval unexpectedly succeeds, so the message comparison fails as
// well.
std::string eval_error(const ChebyshevCore& core, double x) {
    Result<double> r = core.eval(x);
    EXPECT_FALSE(r);
    return r ? std::string() : r.error().message();
}

// Exact comparison of the representation: it tells -0.0 from 0.0, and it makes asserting
// bit-identical results possible where EXPECT_EQ on doubles would treat signed zeros as equal.
std::uint64_t bits(double v) {
    return std::bit_cast<std::uint64_t>(v);
}

// The recurrence written out once more, independently of the core:
// b_k = ((2u * b_{k+1}) + c_k) - b_{k+2}, value b_0 - u * b_1.
double reference_clenshaw(const std::vector<double>& c, double u) {
    // Doubling is exact in binary floating point, so u + u has the same bits as 2u.
    const double u2 = u + u;
    // The two extra zero slots stand for b_n and b_{n+1}, so the loop needs no bounds checks; with
    // empty c the result is 0 - u * 0.
    std::vector<double> b(c.size() + 2, 0.0);
    // k-- > 0 walks k from size-1 down to 0 without unsigned wraparound. Example: c = {1, 2} and u
    // = 0.5 give b_1 = 2 and b_0 = (1*2 + 1) - 0 = 3, so the value is 3 - 0.5*2 = 2, which equals
    // 1 + 2 T_1(0.5).
    for (std::size_t k = c.size(); k-- > 0;) b[k] = ((u2 * b[k + 1]) + c[k]) - b[k + 2];
    return b[0] - u * b[1];
}

// The batch mapping u = ((x - x_min) * s) - 1, u = x on [-1, 1].
double batch_u(const ChebyshevCore& core, double x) {
    // On [-1, 1] the input is returned untouched, because (x + 1) * 1 - 1 would round small inputs
    // such as 0.1.
    if (core.x_min() == -1.0 && core.x_max() == 1.0) return x;
    // The scale is formed once and then multiplied in. On [0.1, 0.9] it is 2 / 0.8, and the test
    // below asserts that x = 0.26 then maps to exactly -0.6.
    const double s = 2.0 / (core.x_max() - core.x_min());
    return (x - core.x_min()) * s - 1.0;
}

// uniform_real_distribution draws from [lo, hi), so the upper bound never occurs; tests that need
// an endpoint place it by hand.
std::vector<double> spread(std::size_t len, double lo, double hi, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> dist(lo, hi);
    std::vector<double> xs(len);
    for (double& v : xs) v = dist(gen);
    return xs;
}
}  // namespace

TEST(ChebyshevCore, DefaultNodesAreSymmetricAndLargestFirst) {
    const ChebyshevCore core = make(10);
    const std::vector<double>& x = core.nodes();
    ASSERT_EQ(x.size(), 10u);
    // The first node is cos((2i+1)π/(2n)) at i = 0, which for n = 10 is cos(π/20). It is compared
    // exactly, so the core must round this expression the same way.
    EXPECT_EQ(x[0], std::cos(3.141592653589793 / 20.0));
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(x[9 - i], -x[i]);  // mirrored, not recomputed
        // With an even count no node falls on the centre, and the mirroring makes each pair exact
        // negatives.
        EXPECT_NE(x[i], 0.0);
        if (i > 0) {
            EXPECT_LT(x[i], x[i - 1]);
        }
    }
    // A fresh core reports itself unfitted, and make's default leaves Clenshaw mode on.
    EXPECT_FALSE(core.is_fitted());
    EXPECT_TRUE(core.use_clenshaw());
}

// On [0, 2] the three nodes are 1 + cos(π/6), 1 and 1 - cos(π/6); the centre must be exactly 1.0.
// A single node is the midpoint, here (2 + 5) / 2 = 3.5.
TEST(ChebyshevCore, OddCountHasTheExactMidpointAsMiddleNode) {
    const ChebyshevCore three = make(3, 0.0, 2.0);
    ASSERT_EQ(three.nodes().size(), 3u);
    EXPECT_NEAR(three.nodes()[0], 1.8660254037844386, 1e-15);
    EXPECT_EQ(three.nodes()[1], 1.0);
    EXPECT_NEAR(three.nodes()[2], 0.1339745962155614, 1e-15);

    const ChebyshevCore one = make(1, 2.0, 5.0);
    EXPECT_EQ(one.nodes(), std::vector<double>({3.5}));
}

// The cases fix the order of the checks: count first, then finiteness, then bound order, then
// width. For example, n = 0 with reversed or NaN bounds still reports the count, and equal
// infinite bounds report finiteness, not order.
TEST(ChebyshevCore, ConstructionErrorsInOrder) {
    struct Case {
        const char* name;
        std::uint64_t n;
        double lo, hi;
        const char* message;
    };
    const Case cases[] = {
        {"zero nodes before bad bounds", 0, 1.0, 0.0, "n_points must be positive"},
        {"zero nodes", 0, -1.0, 1.0, "n_points must be positive"},
        {"equal bounds", 5, 1.0, 1.0, "x_min must be less than x_max"},
        {"reversed bounds", 5, 2.0, 1.0, "x_min must be less than x_max"},
        {"infinite equal bounds", 5, INFINITY, INFINITY, "x_min and x_max must be finite"},
        {"zero nodes before NaN bounds", 0, qnan, 1.0, "n_points must be positive"},
        {"NaN x_min", 5, qnan, 1.0, "x_min and x_max must be finite"},
        {"NaN x_max", 5, -1.0, qnan, "x_min and x_max must be finite"},
        {"infinite x_max", 5, -1.0, INFINITY, "x_min and x_max must be finite"},
        {"reversed with an infinite bound", 5, INFINITY, 0.0, "x_min and x_max must be finite"},
        {"width beyond the largest double", 5, -1e308, 1e308, "x_max - x_min must be finite"},
    };
    // SCOPED_TRACE labels each failure with its case name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<ChebyshevCore> r = ChebyshevCore::create(c.n, c.lo, c.hi, true);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), c.message);
    }
}

// Validation does not reject the largest count; creation throws std::bad_alloc instead of
// returning an error result.
TEST(ChebyshevCore, ImpossibleNodeCountIsAnAllocationFailure) {
    EXPECT_THROW((void)ChebyshevCore::create(std::numeric_limits<std::uint64_t>::max(), -1.0, 1.0, true),
                 std::bad_alloc);
}

// With one node the coefficient is the value itself, and every x in the interval yields it in both
// modes, whether by eval or by eval_many.
TEST(ChebyshevCore, SingleNodeIsAConstant) {
    for (bool clenshaw : {true, false}) {
        SCOPED_TRACE(clenshaw);
        ChebyshevCore core = make(1, 0.0, 4.0, clenshaw);
        ASSERT_TRUE(core.fit(std::vector<double>{-2.5}));
        EXPECT_EQ(core.coefficients().value(), std::vector<double>({-2.5}));
        for (double x : {0.0, 1.0, 2.0, 3.7, 4.0}) EXPECT_EQ(at(core, x), -2.5);
        // The 37 inputs cover a block of 32, a block of 4 and a single input, in the block split
        // tested further down.
        std::vector<double> xs = spread(37, 0.0, 4.0, 1), out(37);
        ASSERT_TRUE(core.eval_many(xs, out));
        for (double v : out) EXPECT_EQ(v, -2.5);
    }
}

// x² = (T_0 + T_2)/2, so the coefficients are {0.5, 0, 0.5}. At 0.5: 0.5 + 0.5 * T_2(0.5) = 0.5 +
// 0.5 * (-0.5) = 0.25.
TEST(ChebyshevCore, SquareOnThreeNodes) {
    ChebyshevCore core = fitted_with(3, -1.0, 1.0, [](double x) { return x * x; });
    const std::vector<double> c = core.coefficients().value();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_NEAR(c[0], 0.5, 1e-15);
    EXPECT_NEAR(c[1], 0.0, 1e-15);
    EXPECT_NEAR(c[2], 0.5, 1e-15);
    EXPECT_NEAR(at(core, 0.5), 0.25, 1e-15);
    // Switching to direct mode keeps the fit, and both modes give the same value.
    core.set_method(false);
    EXPECT_TRUE(core.is_fitted());
    EXPECT_NEAR(at(core, 0.5), 0.25, 1e-15);
}

TEST(ChebyshevCore, ChebyshevPolynomialsGiveUnitCoefficients) {
    // T_k sampled at n > k nodes has the single coefficient c_k = 1.
    for (std::uint64_t n : {2u, 5u, 8u, 13u}) {
        // k < n keeps the degree below the node count, where discrete orthogonality makes c_k = 1
        // and every other coefficient 0 up to rounding; the lambda computes T_k(u) = cos(k acos
        // u).
        for (std::uint64_t k = 0; k < n; ++k) {
            SCOPED_TRACE(testing::Message() << "n=" << n << " k=" << k);
            ChebyshevCore core = fitted_with(
                n, -1.0, 1.0, [k](double u) { return std::cos(static_cast<double>(k) * std::acos(u)); });
            const std::vector<double> c = core.coefficients().value();
            for (std::uint64_t j = 0; j < n; ++j) EXPECT_NEAR(c[j], j == k ? 1.0 : 0.0, 1e-13);
        }
    }
}

// A cubic is reproduced to 1e-13 by 7 nodes on a shifted interval in both modes; the endpoints are
// checked separately because spread never yields hi.
TEST(ChebyshevCore, ReproducesPolynomialsBelowTheNodeCount) {
    const auto cubic = [](double x) { return ((2.0 * x - 3.0) * x + 0.5) * x - 1.25; };
    for (bool clenshaw : {true, false}) {
        SCOPED_TRACE(clenshaw);
        const ChebyshevCore core = fitted_with(7, 0.1, 0.9, cubic, clenshaw);
        for (double x : spread(50, 0.1, 0.9, 7)) EXPECT_NEAR(at(core, x), cubic(x), 1e-13);
        EXPECT_NEAR(at(core, 0.1), cubic(0.1), 1e-13);
        EXPECT_NEAR(at(core, 0.9), cubic(0.9), 1e-13);
    }
}

TEST(ChebyshevCore, FitAccumulatesInTheDocumentedOrder) {
    // An independent transcription of the transform: T_k(t) for each pair
    // from the two T_2 recurrences, pairs in increasing order, the middle
    // node last through the three-term recurrence.
    for (std::uint64_t n : {1u, 2u, 3u, 4u, 5u, 6u, 9u, 16u, 33u}) {
        SCOPED_TRACE(n);
        ChebyshevCore core = make(n, -3.0, 7.0);
        std::vector<double> y = spread(n, -5.0, 5.0, static_cast<unsigned>(n));
        ASSERT_TRUE(core.fit(y));
        // The checks below are compared bit for bit, so the transcription repeats the core's
        // grouping and order step by step.
        const double big_n = static_cast<double>(n);
        // h counts the mirrored pairs (i, n-1-i). For example, n = 5 gives h = 2 with pairs (0,4)
        // and (1,3), and index 2 left alone.
        const std::uint64_t h = n / 2;
        std::vector<double> r(n, 0.0);
        for (std::uint64_t i = 0; i < h; ++i) {
            // The mirror of node t is -t and T_k(-t) = (-1)^k T_k(t), so the sum s of a pair feeds
            // the even k and the difference d feeds the odd k.
            const double t =
                std::cos((static_cast<double>(i + i) + 1.0) * 3.141592653589793 / (big_n + big_n));
            std::vector<double> p(n, 0.0);
            p[0] = 1.0;
            if (n > 1) p[1] = t;
            // T_2 = 2t² - 1, written t*(t+t) - 1 with the same grouping as the core.
            if (n > 2) p[2] = t * (t + t) - 1.0;
            if (n > 3) p[3] = (t + t) * p[2] - t;
            // The recurrence moves in steps of two: T_2 T_{k-2} = (T_k + T_{k-4})/2, so T_k = 2
            // T_2 T_{k-2} - T_{k-4} for k ≥ 4.
            for (std::uint64_t k = 4; k < n; ++k) p[k] = (p[2] + p[2]) * p[k - 2] - p[k - 4];
            const double s = y[i] + y[n - 1 - i], d = y[i] - y[n - 1 - i];
            r[0] = r[0] + s;
            for (std::uint64_t k = 1; k < n; ++k) r[k] = r[k] + p[k] * (k % 2 == 0 ? s : d);
        }
        // With odd n the middle node has no mirror: its value is added once, after all pairs,
        // through the ordinary three-term recurrence.
        if (n % 2 == 1) {
            const double v = y[h];
            const double t =
                std::cos((static_cast<double>(h + h) + 1.0) * 3.141592653589793 / (big_n + big_n));
            std::vector<double> p(n, 0.0);
            p[0] = 1.0;
            if (n > 1) p[1] = t;
            if (n > 2) p[2] = t * (t + t) - 1.0;
            for (std::uint64_t k = 3; k < n; ++k) p[k] = (t + t) * p[k - 1] - p[k - 2];
            r[0] = r[0] + v;
            for (std::uint64_t k = 1; k < n; ++k) r[k] = r[k] + v * p[k];
        }
        std::vector<double> expected(n);
        // The normalisation is c_0 = sum / n and c_k = (2/n) * sum for k ≥ 1; with n = 1 this
        // gives c_0 = y_0, which matches the single-node test.
        expected[0] = r[0] / big_n;
        // 2/n is formed once and multiplied in, not divided per k, because the bits depend on it.
        const double scale = 2.0 / big_n;
        for (std::uint64_t k = 1; k < n; ++k) expected[k] = r[k] * scale;
        const std::vector<double> got = core.coefficients().value();
        // Any change in the core's summation order or grouping breaks this exact match.
        for (std::uint64_t k = 0; k < n; ++k) EXPECT_EQ(bits(got[k]), bits(expected[k])) << "k=" << k;
    }
}

// The length is checked before any state changes: a failed first fit leaves the core unfitted, and
// a failed refit with 11 or 0 values leaves the coefficients and results bit-identical.
TEST(ChebyshevCore, FitLengthErrorAndFailedRefitKeepsThePrevious) {
    ChebyshevCore core = make(10);
    Status s = core.fit(std::vector<double>(3, 1.0));
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(), "Expected 10 y values (one for each Chebyshev node), got 3");
    EXPECT_FALSE(core.is_fitted());

    ASSERT_TRUE(core.fit(spread(10, -1.0, 1.0, 2)));
    const std::vector<double> before = core.coefficients().value();
    const double value = at(core, 0.3);
    EXPECT_FALSE(core.fit(std::vector<double>(11, 5.0)));
    EXPECT_FALSE(core.fit({}));
    EXPECT_EQ(core.coefficients().value(), before);
    EXPECT_EQ(bits(at(core, 0.3)), bits(value));
}

// fit does not reject NaN or infinity: they spread into every coefficient, and eval then returns
// NaN rather than an error.
TEST(ChebyshevCore, NonFiniteValuesPropagate) {
    ChebyshevCore core = make(4);
    ASSERT_TRUE(core.fit(std::vector<double>{1.0, qnan, 2.0, INFINITY}));
    const std::vector<double> c = core.coefficients().value();
    for (double v : c) EXPECT_TRUE(std::isnan(v) || std::isinf(v));
    EXPECT_TRUE(std::isnan(at(core, 0.0)));
}

// The not-fitted check comes before the range check (5.0 is outside) and before the length checks
// (4 inputs against 3 outputs, and empty input); the output stays untouched.
TEST(ChebyshevCore, NotFittedComesFirst) {
    const ChebyshevCore core = make(4);
    std::vector<double> out(3, untouched);
    const std::vector<double> four(4, 0.0), none;
    std::vector<double> no_out;
    EXPECT_EQ(core.eval(0.0).error().message(), not_fitted);
    EXPECT_EQ(core.eval(5.0).error().message(), not_fitted);
    EXPECT_EQ(core.coefficients().error().message(), not_fitted);
    EXPECT_EQ(core.eval_many(four, out).error().message(), not_fitted);
    EXPECT_EQ(core.eval_many(none, no_out).error().message(), not_fitted);
    EXPECT_EQ(out, std::vector<double>(3, untouched));
}

// The mismatch message names the input length, then the output length, and nothing is written.
// Empty input with empty output succeeds in both modes.
TEST(ChebyshevCore, LengthMismatchWritesNothing) {
    for (bool clenshaw : {true, false}) {
        ChebyshevCore core = random_fit(6, -1.0, 1.0, 3);
        core.set_method(clenshaw);
        const std::vector<double> xs(40, 0.5);
        std::vector<double> out(39, untouched);
        Status s = core.eval_many(xs, out);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().message(), "input and output must have the same length (40 vs 39)");
        EXPECT_EQ(out, std::vector<double>(39, untouched));
        std::vector<double> empty;
        const std::vector<double> no_input;
        EXPECT_TRUE(core.eval_many(no_input, empty));
    }
}

// Bounds print with four decimals, and infinity prints as "inf". The next double above 1 is
// rejected even though it prints as 1.0000. Both endpoints are accepted, and NaN is not rejected
// but evaluates to NaN.
TEST(ChebyshevCore, RangeErrorsShowFourDecimalsAndTheBoundsAreInside) {
    for (bool clenshaw : {true, false}) {
        SCOPED_TRACE(clenshaw);
        ChebyshevCore core = random_fit(8, -1.0, 1.0, 4);
        core.set_method(clenshaw);
        EXPECT_EQ(eval_error(core, 1.5), "x value 1.5000 is outside interpolation range [-1.0000, 1.0000]");
        EXPECT_EQ(eval_error(core, 1.0000000000000002),
                  "x value 1.0000 is outside interpolation range [-1.0000, 1.0000]");
        EXPECT_EQ(eval_error(core, -INFINITY),
                  "x value -inf is outside interpolation range [-1.0000, 1.0000]");
        EXPECT_TRUE(core.eval(-1.0));
        EXPECT_TRUE(core.eval(1.0));
        EXPECT_TRUE(std::isnan(at(core, qnan)));

        const ChebyshevCore other = fitted_with(
            3, 0.12345, 2.5, [](double x) { return x; }, clenshaw);
        // The lower bound 0.12345 appears rounded to four decimals in the message.
        EXPECT_EQ(eval_error(other, 0.0), "x value 0.0000 is outside interpolation range [0.1235, 2.5000]");

        // Batch: the same message, the bounds inside, NaN through.
        for (std::size_t len : {1u, 5u, 40u}) {
            std::vector<double> xs(len, 0.25), out(len, untouched);
            xs[0] = -1.0;
            xs[len - 1] = 1.0;
            // NaN passes the batch range check as well and yields NaN in its slot.
            if (len > 2) xs[1] = qnan;
            ASSERT_TRUE(core.eval_many(xs, out));
            EXPECT_TRUE(std::isfinite(out[0]));
            EXPECT_TRUE(std::isfinite(out[len - 1]));
            if (len > 2) {
                EXPECT_TRUE(std::isnan(out[1]));
            }
            // Moving only the last input one step past the top makes the whole batch fail with the
            // scalar message.
            xs[len - 1] = 1.0000000000000002;
            Status s = core.eval_many(xs, out);
            ASSERT_FALSE(s);
            EXPECT_EQ(s.error().message(), "x value 1.0000 is outside interpolation range [-1.0000, 1.0000]");
        }
    }
}

// 24 nodes on [-2, 3]: both modes agree to 1e-13, and both follow sin(3x) + x to 1e-9, before and
// after set_method, with the coefficients unchanged.
TEST(ChebyshevCore, SetMethodKeepsTheFitAndBothMethodsAgree) {
    ChebyshevCore core = fitted_with(24, -2.0, 3.0, [](double x) { return std::sin(3.0 * x) + x; });
    const std::vector<double> c = core.coefficients().value();
    const std::vector<double> xs = spread(100, -2.0, 3.0, 9);
    std::vector<double> clenshaw, direct;
    for (double x : xs) clenshaw.push_back(at(core, x));
    core.set_method(false);
    EXPECT_FALSE(core.use_clenshaw());
    EXPECT_TRUE(core.is_fitted());
    EXPECT_EQ(core.coefficients().value(), c);
    for (double x : xs) direct.push_back(at(core, x));
    for (std::size_t i = 0; i < xs.size(); ++i) {
        EXPECT_NEAR(clenshaw[i], direct[i], 1e-13);
        EXPECT_NEAR(clenshaw[i], std::sin(3.0 * xs[i]) + xs[i], 1e-9);
    }
}

TEST(ChebyshevCore, EvalMappingsDiffer) {
    // On [0.1, 0.9], x = 0.26 maps to -0.6000000000000001 in eval and to -0.6
    // in the batch; each result is the recurrence on its own u.
    const ChebyshevCore core = random_fit(9, 0.1, 0.9, 5);
    const std::vector<double> c = core.coefficients().value();
    EXPECT_EQ(batch_u(core, 0.26), -0.6);
    // Matching the bits at the neighbouring double, not at -0.6, shows that eval maps x
    // differently from batch_u.
    EXPECT_EQ(bits(at(core, 0.26)), bits(reference_clenshaw(c, -0.6000000000000001)));
    std::vector<double> out(1);
    ASSERT_TRUE(core.eval_many(std::vector<double>{0.26}, out));
    EXPECT_EQ(bits(out[0]), bits(reference_clenshaw(c, -0.6)));
}

// GetParam gives the level from every_level that the kernel test below passes to kernels_at.
class ChebyshevAtEveryLevel : public AtEveryLevel {};
INSTANTIATE_TEST_SUITE_P(Simd, ChebyshevAtEveryLevel, every_level(), level_label);

TEST_P(ChebyshevAtEveryLevel, BatchIsTheScalarRecurrenceOnTheMappedInput) {
    struct Case {
        const char* name;
        std::uint64_t n;
        double lo, hi;
    };
    const Case cases[] = {
        {"odd n on [0.1, 0.9]", 17, 0.1, 0.9}, {"even n on [-3, 7]", 64, -3.0, 7.0},
        {"n = 2 on [-1, 1]", 2, -1.0, 1.0},    {"n = 1 on [-1, 1]", 1, -1.0, 1.0},
        {"odd n on [-1, 1]", 31, -1.0, 1.0},
    };
    for (const Case& c : cases) {
        const ChebyshevCore core = random_fit(c.n, c.lo, c.hi, static_cast<unsigned>(c.n));
        const std::vector<double> coef = core.coefficients().value();
        // Lengths 0 to 70 reach past two full blocks of 32, so every mix of block widths and
        // single inputs is exercised.
        for (std::size_t len = 0; len <= 70; ++len) {
            SCOPED_TRACE(testing::Message() << c.name << ", length " << len);
            std::vector<double> xs = spread(len, c.lo, c.hi, static_cast<unsigned>(len));
            // spread never returns the upper bound, so both endpoints are placed by hand; the
            // guards keep short lengths in bounds.
            if (len > 3) xs[3] = c.lo;
            if (len > 40) xs[40] = c.hi;
            std::vector<double> out(len, untouched);
            ASSERT_TRUE(core.eval_many(xs, out));
            for (std::size_t i = 0; i < len; ++i)
                ASSERT_EQ(bits(out[i]), bits(reference_clenshaw(coef, batch_u(core, xs[i])))) << "i=" << i;
        }
    }
}

TEST(ChebyshevCore, UnitIntervalFastPathAgreesWithTheMapping) {
    // 40 inputs: one block of 32 unmapped, one block of 8 through the
    // mapping, which on [-1, 1] is x itself: both give the recurrence on x.
    const ChebyshevCore core = random_fit(20, -1.0, 1.0, 6);
    const std::vector<double> coef = core.coefficients().value();
    std::vector<double> xs = spread(40, -1.0, 1.0, 11);
    xs[0] = -1.0;
    xs[31] = 1.0;
    xs[35] = 0.0;
    xs[36] = 0.1;  // (0.1 + 1) - 1 would not be 0.1
    std::vector<double> out(40);
    ASSERT_TRUE(core.eval_many(xs, out));
    for (std::size_t i = 0; i < 40; ++i) {
        // On [-1, 1] batch_u returns x itself, so the check asserts that the batch evaluates at x
        // directly.
        EXPECT_EQ(batch_u(core, xs[i]), xs[i]);
        EXPECT_EQ(bits(out[i]), bits(reference_clenshaw(coef, xs[i]))) << "i=" << i;
    }
    // -0.0 goes into the fast path as it is; the sign only reaches results
    // that are zero, so the value equals the one at +0.0.
    xs[5] = -0.0;
    ASSERT_TRUE(core.eval_many(xs, out));
    // EXPECT_EQ compares values, so a zero result of either sign counts as equal here, unlike the
    // bits comparisons.
    EXPECT_EQ(out[5], reference_clenshaw(coef, 0.0));
}

TEST(ChebyshevCore, FailingBlockIsLeftUnwritten) {
    // 20 inputs, only input 18 outside: the block of 16 is written, the block
    // of 4 that holds input 18 is not, although 16 and 17 are valid. Direct
    // mode writes everything before the failing input.
    for (bool clenshaw : {true, false}) {
        SCOPED_TRACE(clenshaw);
        ChebyshevCore core = random_fit(12, 0.1, 0.9, 8);
        core.set_method(clenshaw);
        std::vector<double> xs = spread(20, 0.1, 0.9, 12);
        xs[18] = 0.95;
        std::vector<double> out(20, untouched);
        Status s = core.eval_many(xs, out);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().message(), "x value 0.9500 is outside interpolation range [0.1000, 0.9000]");
        // In Clenshaw mode the block of 4 that holds input 18 covers 16 to 19, so 16 entries are
        // written; direct mode writes inputs 0 to 17.
        const std::size_t written = clenshaw ? 16 : 18;
        for (std::size_t i = 0; i < 20; ++i) {
            EXPECT_EQ(out[i] == untouched, i >= written) << i;
        }
    }
}

TEST(ChebyshevCore, SixtyThreeInputsCutInto32_16_8_4_1_1_1) {
    // A failing input at position p leaves unwritten everything from the start
    // of its block on; the first failing input is the one reported.
    auto start_of = [](std::size_t p) -> std::size_t {
        if (p < 32) return 0;
        if (p < 48) return 32;
        if (p < 56) return 48;
        if (p < 60) return 56;
        return p;
    };
    for (auto [lo, hi] : {std::pair{-1.0, 1.0}, std::pair{0.1, 0.9}}) {
        const ChebyshevCore core = random_fit(10, lo, hi, 9);
        const std::vector<double> good = spread(63, lo, hi, 13);
        for (std::size_t p = 0; p < 63; ++p) {
            SCOPED_TRACE(testing::Message() << "[" << lo << ", " << hi << "] p=" << p);
            std::vector<double> xs = good;
            // The bad input is lo - 0.5: -1.5 on [-1, 1] and -0.4 on [0.1, 0.9]. The expected
            // message prefix "x value " plus 6 characters is 14 characters long.
            xs[p] = lo - 0.5;
            if (p + 1 < 63) xs[p + 1] = hi + 0.5;  // later in the same block: not reported
            std::vector<double> out(63, untouched);
            Status s = core.eval_many(xs, out);
            ASSERT_FALSE(s);
            EXPECT_EQ(s.error().message().substr(0, 14),
                      "x value " + std::string(lo == -1.0 ? "-1.500" : "-0.400"));
            // ASSERT stops at the first wrong slot for each p, which keeps failure output short.
            for (std::size_t i = 0; i < 63; ++i)
                ASSERT_EQ(out[i] == untouched, i >= start_of(p)) << "i=" << i;
        }
    }
}

// In direct mode the batch must give eval's bits exactly, unlike Clenshaw mode, whose batch
// follows batch_u.
TEST(ChebyshevCore, DirectBatchEqualsEvalBitForBit) {
    ChebyshevCore core = random_fit(33, 0.1, 0.9, 10);
    core.set_method(false);
    const std::vector<double> xs = spread(70, 0.1, 0.9, 14);
    std::vector<double> out(70);
    ASSERT_TRUE(core.eval_many(xs, out));
    for (std::size_t i = 0; i < 70; ++i) EXPECT_EQ(bits(out[i]), bits(at(core, xs[i])));
}

// Input and output may be the same buffer: in both modes the 67 results match a separate output.
TEST(ChebyshevCore, BatchMayWorkInPlace) {
    for (bool clenshaw : {true, false}) {
        ChebyshevCore core = random_fit(16, -1.0, 1.0, 15);
        core.set_method(clenshaw);
        const std::vector<double> xs = spread(67, -1.0, 1.0, 16);
        std::vector<double> expected(67), inplace = xs;
        ASSERT_TRUE(core.eval_many(xs, expected));
        ASSERT_TRUE(core.eval_many(inplace, inplace));
        EXPECT_EQ(inplace, expected);
    }
}

TEST_P(ChebyshevAtEveryLevel, EveryBlockKernelIsTheScalarRecurrence) {
    // Whatever the lane width, each lane gives the scalar recurrence's bits,
    // also with signed zeros among the coefficients and inputs.
    const chebyshev_lanes::BlockKernels& set = chebyshev_lanes::kernels_at(GetParam());
    for (std::size_t n : {1u, 2u, 3u, 8u, 9u, 64u}) {
        std::vector<double> c = spread(n, -3.0, 3.0, static_cast<unsigned>(100 + n));
        // The signed zeros among the coefficients and inputs, the endpoints and NaN all have to
        // match the scalar bits, signs included.
        c[n - 1] = -0.0;
        if (n > 2) c[1] = 0.0;
        std::vector<double> u = spread(32, -1.0, 1.0, static_cast<unsigned>(200 + n));
        u[0] = -0.0;
        u[1] = 0.0;
        u[2] = -1.0;
        u[3] = 1.0;
        u[4] = qnan;
        const chebyshev_lanes::BlockKernel kernels[] = {set.width32, set.width16, set.width8, set.width4};
        std::size_t width = 32;
        for (chebyshev_lanes::BlockKernel kernel : kernels) {
            SCOPED_TRACE(testing::Message() << "n=" << n << " width=" << width);
            // The slot past width catches a kernel that writes more than its width.
            std::vector<double> out(width + 1, untouched);
            // Each kernel takes the coefficient pointer and count, reads width inputs and writes
            // width outputs.
            kernel(c.data(), n, u.data(), out.data());
            for (std::size_t j = 0; j < width; ++j)
                EXPECT_EQ(bits(out[j]), bits(reference_clenshaw(c, u[j]))) << "j=" << j;
            EXPECT_EQ(out[width], untouched);
            // Running in place on a copy of the first width inputs must reproduce out bit for bit.
            std::vector<double> inplace(u.begin(), u.begin() + static_cast<std::ptrdiff_t>(width));
            kernel(c.data(), n, inplace.data(), inplace.data());
            for (std::size_t j = 0; j < width; ++j) EXPECT_EQ(bits(inplace[j]), bits(out[j]));
            // Halving follows the order of the kernels array: 32, 16, 8, 4.
            width /= 2;
        }
    }
}

// restore turns an unfitted core with the same node count into one that evaluates identically to
// the source; any other count is rejected with both counts in the message.
TEST(ChebyshevRestore, TakesBackCoefficientsOfTheSameNodeCount) {
    Result<ChebyshevCore> made = ChebyshevCore::create(7, -1.0, 2.0, false);
    ASSERT_TRUE(made);
    ChebyshevCore core = made.value();
    ASSERT_TRUE(core.fit(std::vector<double>{1.0, 2.0, 0.5, -1.0, 3.0, 0.0, 2.5}));
    ChebyshevCore back = ChebyshevCore::create(7, -1.0, 2.0, false).value();
    EXPECT_FALSE(back.is_fitted());
    ASSERT_TRUE(back.restore(core.coefficients().value()));
    for (double q : {-1.0, 0.3, 2.0}) EXPECT_EQ(back.eval(q).value(), core.eval(q).value());
    const Status s = back.restore({1.0, 2.0});
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(), "Expected 7 coefficients, got 2");
}

namespace {
// The series 0.5 T_0 - T_1 + 0.25 T_2 + 2 T_3 on [1, 5] is
// p(u) = 0.25 - 7u + 0.5u^2 + 8u^3 with u = (x - 3) / 2: its x-derivatives
// take a factor 1/2 per order, its x-integral a factor 2.
ChebyshevCore known_series(bool clenshaw) {
    // The series is set with restore, not fit, so the coefficients are exact.
    ChebyshevCore core = make(4, 1.0, 5.0, clenshaw);
    EXPECT_TRUE(core.restore({0.5, -1.0, 0.25, 2.0}));
    return core;
}
double known_derivative(double x, int order) {
    const double u = (x - 3.0) / 2.0;
    // du holds p and its u-derivatives of orders 0 to 4; the fourth is zero for a cubic. For
    // example, at x = 3 (u = 0) the first x-derivative is -7 * 0.5 = -3.5.
    const double du[] = {0.25 - 7 * u + 0.5 * u * u + 8 * u * u * u, -7 + u + 24 * u * u, 1 + 48 * u, 48, 0};
    return du[order] * std::pow(0.5, order);
}
double known_integral(double a, double b) {
    const auto f = [](double x) {
        const double u = (x - 3.0) / 2.0;
        // The u-antiderivative of p times dx/du = 2; taking f(b) - f(a) makes reversed bounds
        // negative.
        return 2.0 * (0.25 * u - 3.5 * u * u + u * u * u / 6.0 + 2 * u * u * u * u);
    };
    return f(b) - f(a);
}
}  // namespace

// Order 0 must give eval's bits, any order above the degree exactly +0.0, swapped bounds an
// exactly negated integral, and equal bounds +0.0.
TEST(ChebyshevCalculus, DerivativeAndIntegralSeriesOfAKnownSeries) {
    for (bool clenshaw : {true, false}) {
        SCOPED_TRACE(clenshaw ? "Clenshaw" : "direct");
        const ChebyshevCore core = known_series(clenshaw);
        for (double x : {1.0, 1.7, 3.0, 4.25, 5.0}) {
            for (int order = 1; order <= 4; ++order)
                EXPECT_NEAR(core.derivative(x, order).value(), known_derivative(x, order), 1e-13 * 40);
            EXPECT_EQ(bits(core.derivative(x, 0).value()), bits(at(core, x)));
            EXPECT_EQ(bits(core.derivative(x, 7).value()), bits(0.0));
        }
        for (auto [a, b] : {std::pair{1.0, 5.0}, {2.5, 2.75}, {4.0, 1.5}}) {
            EXPECT_NEAR(core.integrate(a, b).value(), known_integral(a, b), 1e-12);
            EXPECT_EQ(core.integrate(a, b).value(), -core.integrate(b, a).value());
        }
        EXPECT_EQ(bits(core.integrate(3.5, 3.5).value()), bits(0.0));
    }
}

// Values at the nodes of sin: the derivative series follows cos and -sin,
// the integral series 1 - cos, to the accuracy of the interpolant.
TEST(ChebyshevCalculus, FollowsASmoothFunction) {
    // 24 nodes on [0, 3]; error grows with each derivative order, hence the looser tolerance for
    // the second.
    const ChebyshevCore core = fitted_with(24, 0.0, 3.0, [](double x) { return std::sin(x); });
    for (double x : {0.0, 0.4, 1.5, 2.9, 3.0}) {
        EXPECT_NEAR(core.derivative(x, 1).value(), std::cos(x), 1e-12);
        EXPECT_NEAR(core.derivative(x, 2).value(), -std::sin(x), 1e-10);
    }
    // The integral of sin over [0, 3] is 1 - cos 3.
    EXPECT_NEAR(core.integrate(0.0, 3.0).value(), 1.0 - std::cos(3.0), 1e-14);
}

TEST(ChebyshevCalculus, RangeAndStateErrors) {
    const ChebyshevCore core = known_series(true);
    const std::string outside = "x value 5.5000 is outside interpolation range [1.0000, 5.0000]";
    EXPECT_EQ(core.derivative(5.5, 1).error().message(), outside);
    // The range check still applies when the order is above the degree.
    EXPECT_EQ(core.derivative(5.5, 9).error().message(), outside);  // above the degree, still outside
    EXPECT_EQ(core.integrate(2.0, 5.5).error().message(), outside);
    // With both bounds outside, a is the one reported, so a is checked before b.
    EXPECT_EQ(core.integrate(0.5, 5.5).error().message(),
              "x value 0.5000 is outside interpolation range [1.0000, 5.0000]");
    // Non-finite bounds get their own message, with the bounds in default formatting rather than
    // four decimals; NaN bounds and inputs are not rejected and give NaN.
    EXPECT_EQ(core.integrate(2.0, -std::numeric_limits<double>::infinity()).error().message(),
              "integration bounds must be finite, got a = 2, b = -inf");
    EXPECT_TRUE(std::isnan(core.derivative(qnan, 2).value()));
    EXPECT_TRUE(std::isnan(core.integrate(qnan, 2.0).value()));

    // The batch checks every input before writing any.
    std::vector<double> xs(40, 2.0);
    xs[37] = 0.0;
    std::vector<double> out(40, untouched);
    // Unlike eval_many, derivative_many checks all 40 inputs first, so the bad input at 37 leaves
    // the whole output untouched.
    EXPECT_EQ(core.derivative_many(xs, 1, out).error().message(),
              "x value 0.0000 is outside interpolation range [1.0000, 5.0000]");
    EXPECT_EQ(out, std::vector<double>(40, untouched));

    const ChebyshevCore unfitted = make(4);
    // The not-fitted error comes first for derivatives and integrals too, before the range or
    // length checks.
    EXPECT_EQ(unfitted.derivative(0.0, 1).error().message(), not_fitted);
    EXPECT_EQ(unfitted.derivative_many(xs, 1, out).error().message(), not_fitted);
    EXPECT_EQ(unfitted.integrate(0.0, 1.0).error().message(), not_fitted);
    // Taking only three slots of the output triggers the length message, with the input length
    // first.
    EXPECT_EQ(core.derivative_many(xs, 1, std::span<double>(out).first(3)).error().message(),
              "input and output must have the same length (40 vs 3)");
}

TEST_P(ChebyshevAtEveryLevel, DerivativeBatchIsTheSingleCallBitForBit) {
    for (bool clenshaw : {true, false}) {
        ChebyshevCore core = random_fit(13, 0.1, 0.9, 5);
        core.set_method(clenshaw);
        std::mt19937_64 gen(3);
        std::uniform_real_distribution<double> u(0.1, 0.9);
        std::vector<double> xs(63);
        for (double& x : xs) x = u(gen);
        xs[2] = qnan;
        xs[40] = 0.1;
        // The orders include 12 (the degree for 13 nodes) and 13, one above it.
        for (std::uint64_t order : {0u, 1u, 2u, 5u, 12u, 13u}) {
            std::vector<double> out(xs.size());
            ASSERT_TRUE(core.derivative_many(xs, order, out));
            for (std::size_t i = 0; i < xs.size(); ++i) {
                const double single = core.derivative(xs[i], order).value();
                // NaN results are compared with isnan rather than by bits, so they need not have
                // the same bit pattern.
                EXPECT_TRUE(bits(out[i]) == bits(single) || (std::isnan(out[i]) && std::isnan(single)))
                    << "order " << order << " i " << i;
            }
        }
    }
}
