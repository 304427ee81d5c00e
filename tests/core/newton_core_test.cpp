/*
 * Tests NewtonCore, which fits one polynomial through all the points in Newton form. Fit stores
 * divided-difference coefficients with the nodes kept in their given order. The core then serves
 * eval, eval_many, derivative, derivative_many and integrate, and restore rebuilds a core from
 * nodes and coefficients. Every query reports the not-fitted error before any length check, and a
 * failed fit or restore leaves the previous state in place. The parameterised suite repeats the
 * batch checks at each level from every_level() and compares batch results bit for bit with single
 * calls.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "every_level.hpp"
#include "newton_core.hpp"

using namespace curvanta;

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The vectors are taken by value and moved into fit. On failure EXPECT_TRUE records it, but the
// unfitted core is still returned.
NewtonCore fitted(std::vector<double> x, std::vector<double> y) {
    NewtonCore core;
    EXPECT_TRUE(core.fit(std::move(x), std::move(y)));
    return core;
}

// On an error the helper returns NaN, so any EXPECT_EQ against a number then fails as well.
double at(const NewtonCore& core, double q) {
    Result<double> r = core.eval(q);
    EXPECT_TRUE(r);
    return r ? r.value() : kNaN;
}

std::vector<double> coefficients(const NewtonCore& core) {
    Result<std::vector<double>> r = core.get_coefficients();
    EXPECT_TRUE(r);
    return r ? r.value() : std::vector<double>{};
}

// Comparing bit patterns tells -0.0 from +0.0 and makes NaN comparable, which == does not.
std::uint64_t bits(double v) {
    return std::bit_cast<std::uint64_t>(v);
}

// Exact bits, but every NaN alike: which operand's NaN an instruction passes
// on depends on the operand order the compiler picks, in scalar and vector code alike.
std::uint64_t same(double v) {
    return std::isnan(v) ? 0x7ff8000000000000u : bits(v);
}
}  // namespace

TEST(NewtonCore, ParabolaInEitherOrder) {
    struct Case {
        const char* name;
        std::vector<double> x, y, c;
    };
    // In the mixed case the nodes 2, 0, 1 give 4 + 2(x-2) + 1(x-2)(x-0) = x^2. The coefficients
    // differ from the increasing case, but the polynomial is the same.
    const Case cases[] = {
        {"increasing", {0, 1, 2}, {0, 1, 4}, {0.0, 1.0, 1.0}},
        {"mixed", {2, 0, 1}, {4, 0, 1}, {4.0, 2.0, 1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NewtonCore core = fitted(c.x, c.y);
        EXPECT_EQ(coefficients(core), c.c);
        EXPECT_EQ(core.x_values(), c.x);
        // For example, in the mixed case 1.5 gives 4 + 2(-0.5) + (-0.5)(1.5) = 2.25. Every step is
        // exact in double, so EXPECT_EQ is sound.
        EXPECT_EQ(at(core, 1.5), 2.25);
        EXPECT_EQ(at(core, 0.5), 0.25);
        EXPECT_EQ(at(core, -1), 1.0);
        EXPECT_EQ(at(core, 3), 9.0);  // extrapolated by the same polynomial
    }
}

TEST(NewtonCore, CubicDividedDifferencesAreExact) {
    const NewtonCore core = fitted({0, 1, 2, 3}, {0, 1, 8, 27});
    // The coefficients read as x + 3x(x-1) + x(x-1)(x-2), which expands to x^3.
    EXPECT_EQ(coefficients(core), std::vector<double>({0, 1, 3, 1}));
    EXPECT_EQ(at(core, 4), 64.0);
    EXPECT_EQ(at(core, -2), -8.0);
}

TEST(NewtonCore, OnePointAnswersEverywhereWithoutArithmetic) {
    const NewtonCore core = fitted({3}, {7});
    EXPECT_EQ(coefficients(core), std::vector<double>({7}));
    // The result is 7 even for NaN and infinite queries, so it cannot come from any sum or product
    // involving q.
    for (double q : {3.0, -1e300, kInf, kNaN}) EXPECT_EQ(at(core, q), 7.0);
    const std::vector<double> xs{kNaN, 1, 2, 3, 4, 5, 6, 7, 8, kInf, -kInf};
    std::vector<double> out(xs.size());
    ASSERT_TRUE(core.eval_many(xs, out));
    EXPECT_EQ(out, std::vector<double>(xs.size(), 7.0));
}

TEST(NewtonCore, NonFiniteCases) {
    const NewtonCore core = fitted({0, 1, 2}, {0, 1, 4});
    EXPECT_TRUE(std::isnan(at(core, kNaN)));
}

TEST(NewtonCore, FitErrorsKeepThePreviousFit) {
    struct Case {
        std::vector<double> x, y;
        const char* message;
    };
    // The cases fix the order of the checks. Length is checked before emptiness ({} against {1}).
    // NaN comes before finiteness and distinctness ({0, 0, NaN, inf}), and finiteness comes before
    // distinctness. 0.0 and -0.0 count as equal.
    const Case cases[] = {
        {{}, {}, "x and y cannot be empty"},
        {{1, 2}, {1}, "x and y must have the same length (2 vs 1)"},
        {{}, {1}, "x and y must have the same length (0 vs 1)"},
        // Each of these made a coefficient inf or NaN in a fit that succeeded.
        {{0, 1, 1}, {0, 1, 2}, "x values must be distinct"},
        {{1, 0, 1}, {0, 1, 2}, "x values must be distinct"},
        {{0.0, -0.0}, {0, 1}, "x values must be distinct"},
        {{0, kInf}, {0, 1}, "x values must be finite"},
        {{-kInf, 0, -kInf}, {0, 1, 2}, "x values must be finite"},
        {{kNaN}, {1}, "x values must not contain NaN"},
        {{0, 0, kNaN, kInf}, {0, 1, 2, 3}, "x values must not contain NaN"},
    };
    // The core starts as y = x^2. After each rejected fit, its coefficients and its value at 1.5
    // must be unchanged.
    NewtonCore core = fitted({0, 1, 2}, {0, 1, 4});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Status s = core.fit(c.x, c.y);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().message(), c.message);
        EXPECT_EQ(coefficients(core), std::vector<double>({0, 1, 1}));
        EXPECT_EQ(at(core, 1.5), 2.25);
    }
}

TEST(NewtonCore, NotFittedComesFirst) {
    const NewtonCore core;
    const std::string text = "Interpolator not fitted. Call fit(x, y) first.";
    // The input has four entries and out has three, so the not-fitted message must win over the
    // length mismatch, and out stays at -1.
    const std::vector<double> four(4);
    std::vector<double> out(3, -1.0);
    EXPECT_EQ(core.eval(0).error().message(), text);
    EXPECT_EQ(core.eval_many(four, out).error().message(), text);
    EXPECT_EQ(core.get_coefficients().error().message(), text);
    EXPECT_EQ(out, std::vector<double>(3, -1.0));
    EXPECT_FALSE(core.is_fitted());
}

TEST(NewtonCore, BatchLengthMismatchWritesNothing) {
    const NewtonCore core = fitted({0, 1}, {0, 1});
    const std::vector<double> xs{0.1, 0.2, 0.3, 0.4};
    std::vector<double> out(3, -1.0);
    Status s = core.eval_many(xs, out);
    ASSERT_FALSE(s);
    // The message gives the input length first, then the output length.
    EXPECT_EQ(s.error().message(), "input and output must have the same length (4 vs 3)");
    EXPECT_EQ(out, std::vector<double>(3, -1.0));
}

class NewtonAtEveryLevel : public AtEveryLevel {};
// Each batch test below runs once per level from every_level(), named by level_label.
INSTANTIATE_TEST_SUITE_P(Simd, NewtonAtEveryLevel, every_level(), level_label);

// Every batch length up to 40 crosses the groups of sixteen (AVX), eight,
// four and one.
TEST_P(NewtonAtEveryLevel, BatchMatchesSingleEvaluationBitForBit) {
    // A fixed seed makes every run draw the same nodes and queries.
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    for (std::size_t n : {1u, 2u, 5u, 13u}) {
        std::vector<double> x(n), y(n);
        for (std::size_t k = 0; k < n; ++k) {
            x[k] = u(gen);
            y[k] = u(gen);
        }
        const NewtonCore core = fitted(x, y);
        for (std::size_t len = 0; len <= 40; ++len) {
            std::vector<double> xs(len);
            for (double& q : xs) q = u(gen);
            // A NaN at index 5 and an exact node at index 9 put both cases into batch positions,
            // but only when the batch is long enough to hold them.
            if (len > 5) xs[5] = kNaN;
            if (len > 9) xs[9] = x[0];
            // Out is prefilled with -1 so that any slot the batch fails to write shows up as a
            // mismatch.
            std::vector<double> out(len, -1.0);
            ASSERT_TRUE(core.eval_many(xs, out));
            for (std::size_t i = 0; i < len; ++i) {
                SCOPED_TRACE(testing::Message() << "n " << n << " len " << len << " i " << i);
                EXPECT_EQ(same(out[i]), same(at(core, xs[i])));
            }
        }
    }
}

TEST(NewtonRestore, TakesBackCoefficientsAndChecksSizes) {
    NewtonCore core;
    ASSERT_TRUE(core.fit({0.0, 1.0, 2.0, 4.0}, {1.0, 3.0, 7.0, 0.5}));
    NewtonCore back;
    // Nodes and coefficients taken from a fitted core must rebuild one that gives equal values,
    // extrapolation at -1 and 8 included.
    ASSERT_TRUE(back.restore(core.x_values(), core.coefficients()));
    for (double q : {-1.0, 0.3, 2.5, 8.0}) EXPECT_EQ(back.eval(q).value(), core.eval(q).value());
    // Mismatched lengths and empty input are both rejected. The final check shows that the earlier
    // successful restore survives both failures.
    const Status s = back.restore({0.0, 1.0}, {1.0});
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(), "x and coefficients must have the same length (2 vs 1)");
    EXPECT_FALSE(back.restore({}, {}));
    EXPECT_EQ(back.x_values(), core.x_values());
}

namespace {
// p(x) = 2x^3 - x^2 + 3x - 5, its derivatives and antiderivative.
double cubic(double x, std::uint64_t order) {
    switch (order) {
        case 0:
            return ((2 * x - 1) * x + 3) * x - 5;
        case 1:
            return (6 * x - 2) * x + 3;
        case 2:
            return 12 * x - 2;
        case 3:
            return 12;
        default:
            return 0;
    }
}
double cubic_integral(double a, double b) {
    // This is the antiderivative 0.5x^4 - x^3/3 + 1.5x^2 - 5x in Horner form, and it is zero at 0.
    auto f = [](double x) { return ((((0.5 * x - 1.0 / 3) * x) + 1.5) * x - 5) * x; };
    return f(b) - f(a);
}
}  // namespace

// Five nodes out of order: the interpolant is the cubic itself, so every
// derivative (order 4 computed, order 5 and beyond above the degree) and every
// integral is the cubic's, up to rounding; at the nodes too.
TEST(NewtonCalculus, ReproducesACubicsDerivativesAndIntegrals) {
    const std::vector<double> x{2, -1, 3, 0.5, 1.5};
    std::vector<double> y;
    for (double v : x) y.push_back(cubic(v, 0));
    const NewtonCore core = fitted(x, y);
    for (double q : {2.0, -1.0, 0.5, 0.25, -2.5, 7.0}) {
        SCOPED_TRACE(q);
        // With five nodes the fourth divided difference of a cubic is zero only up to rounding. So
        // order 4 is compared with 0 under a tolerance.
        for (std::uint64_t order = 1; order <= 4; ++order)
            EXPECT_NEAR(core.derivative(q, order).value(), cubic(q, order),
                        1e-11 * (1 + std::fabs(cubic(q, order))));
        // Order 5 lies above the degree of a five-node polynomial, so the result must be exactly
        // +0.0. The bit check rules out -0.0.
        EXPECT_EQ(bits(core.derivative(q, 5).value()), bits(0.0));
        EXPECT_EQ(bits(core.derivative(q, 0).value()), bits(at(core, q)));
    }
    for (auto [a, b] : {std::pair{-1.0, 2.0}, {0.0, 0.1}, {-4.0, 9.0}, {3.0, -2.0}}) {
        const double exact = cubic_integral(a, b);
        EXPECT_NEAR(core.integrate(a, b).value(), exact, 1e-12 * (1 + std::fabs(exact)));
        // Swapping the bounds must give the exact negation, checked here on the reversed pair (3,
        // -2) among others.
        EXPECT_EQ(core.integrate(a, b).value(), -core.integrate(b, a).value());
    }
}

TEST(NewtonCalculus, EdgeCasesAndErrors) {
    const NewtonCore one = fitted({1.0}, {4.0});
    // With one point, order 0 ignores a NaN query just as eval does. Order 1 returns +0.0 for
    // finite queries but NaN for a NaN query.
    EXPECT_EQ(one.derivative(kNaN, 0).value(), 4.0);  // order 0 is evaluation
    EXPECT_EQ(bits(one.derivative(3.0, 1).value()), bits(0.0));
    EXPECT_TRUE(std::isnan(one.derivative(kNaN, 1).value()));
    // For the constant 4, the integral over [1, 3.5] is 4 × 2.5 = 10.
    EXPECT_EQ(one.integrate(1.0, 3.5).value(), 10.0);
    EXPECT_EQ(bits(one.integrate(2.0, 2.0).value()), bits(0.0));
    // A NaN bound yields a NaN value, while an infinite bound is an error whose message prints the
    // bounds.
    EXPECT_TRUE(std::isnan(one.integrate(kNaN, 1.0).value()));
    EXPECT_EQ(one.integrate(0.0, kInf).error().message(),
              "integration bounds must be finite, got a = 0, b = inf");

    const NewtonCore line = fitted({0, 1}, {0, 1});
    EXPECT_TRUE(std::isnan(line.derivative(kNaN, 1).value()));

    const NewtonCore none;
    const std::string text = "Interpolator not fitted. Call fit(x, y) first.";
    std::vector<double> out(2, -1.0);
    EXPECT_EQ(none.derivative(0.0, 1).error().message(), text);
    // Input and out both have length 2, so only the not-fitted error can apply. In the next call,
    // line gives the mismatch message with input length 3 before output length 2.
    EXPECT_EQ(none.derivative_many(std::vector<double>(2), 1, out).error().message(), text);
    EXPECT_EQ(none.integrate(0.0, 1.0).error().message(), text);
    EXPECT_EQ(line.derivative_many(std::vector<double>(3), 1, out).error().message(),
              "input and output must have the same length (3 vs 2)");
    EXPECT_EQ(out, std::vector<double>(2, -1.0));
}

TEST_P(NewtonAtEveryLevel, DerivativeBatchMatchesSingleBitForBit) {
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    for (std::size_t n : {1u, 3u, 9u}) {
        std::vector<double> x(n), y(n);
        for (std::size_t k = 0; k < n; ++k) {
            x[k] = u(gen);
            y[k] = u(gen);
        }
        const NewtonCore core = fitted(x, y);
        // Orders 5 and 9 exceed the degree for n = 1 and 3, and order 9 also does so for n = 9.
        // Order 0 checks that derivative_many matches derivative at order 0.
        for (std::uint64_t order : {0u, 1u, 2u, 3u, 5u, 9u}) {
            for (std::size_t len : {0u, 1u, 7u, 16u, 37u}) {
                std::vector<double> xs(len);
                for (double& q : xs) q = u(gen);
                if (len > 5) xs[5] = kNaN;
                if (len > 6) xs[6] = x[0];
                std::vector<double> out(len, -1.0);
                ASSERT_TRUE(core.derivative_many(xs, order, out));
                for (std::size_t i = 0; i < len; ++i) {
                    SCOPED_TRACE(testing::Message() << "n " << n << " order " << order << " i " << i);
                    EXPECT_EQ(same(out[i]), same(core.derivative(xs[i], order).value()));
                }
            }
        }
    }
}
