/*
 * Tests for a polynomial least-squares fitter: fit takes x, y and a degree and stores coefficients
 * lowest power first, which eval, eval_many, r_squared, value_error_estimate, derivative and
 * integrate then read. The helpers below wrap fit so each test states only its data and its
 * expected values or error message. Several tests rebuild the fitter's arithmetic by hand: power
 * sums, the Hankel system, solve_linear_system, then Horner's rule. They compare bit patterns, so
 * any change in the order of operations shows up. Other tests check input validation, calls on an
 * unfitted core, and that a failed fit leaves the previous fit in place.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "least_squares_core.hpp"

using namespace curvanta;

namespace {
// Records a non-fatal failure when fit fails but still returns the core, so the test goes on. The
// error message is read only when the Status is false.
LeastSquaresCore fitted(std::uint64_t degree, std::vector<double> x, std::vector<double> y) {
    LeastSquaresCore core(degree);
    Status s = core.fit(std::move(x), std::move(y));
    EXPECT_TRUE(s) << (s ? "" : s.error().message());
    return core;
}

// Returns an empty string when fit unexpectedly succeeds, so the caller's comparison against the
// expected message fails too.
std::string fit_error(std::uint64_t degree, std::vector<double> x, std::vector<double> y) {
    LeastSquaresCore core(degree);
    Status s = core.fit(std::move(x), std::move(y));
    EXPECT_FALSE(s);
    return s ? std::string() : s.error().message();
}

// Bit comparison tells 0.0 from -0.0, which EXPECT_EQ on doubles treats as equal.
std::uint64_t bits(double v) {
    return std::bit_cast<std::uint64_t>(v);
}
}  // namespace

TEST(LeastSquaresCore, ExactLineAndRSquared) {
    // The points lie on y = 1 + 2x, so the fit is exact and eval(10) = 1 + 20 = 21.
    const LeastSquaresCore core = fitted(1, {0, 1, 2}, {1, 3, 5});
    EXPECT_EQ(core.coefficients().value(), std::vector<double>({1.0, 2.0}));
    EXPECT_EQ(core.r_squared().value(), 1.0);
    EXPECT_EQ(core.eval(10).value(), 21.0);  // plain extrapolation
    EXPECT_EQ(core.degree(), 1u);
}

TEST(LeastSquaresCore, DegreeZeroAndConstantData) {
    // Degree 0 fits the mean: (1 + 2 + 4 + 9) / 4 = 4.
    const LeastSquaresCore mean = fitted(0, {0, 1, 2, 3}, {1, 2, 4, 9});
    EXPECT_EQ(mean.coefficients().value(), std::vector<double>({4.0}));
    // Constant y leaves SS_tot at 0, and that case reports R^2 as 1.
    EXPECT_EQ(fitted(2, {0, 1, 2, 5}, {2, 2, 2, 2}).r_squared().value(), 1.0);  // SS_tot == 0

    // The mean and the coefficient are both 0.10000000000000002: SS_res equals
    // the tiny, non-zero SS_tot, and R^2 is 0, not 1.
    const LeastSquaresCore tenth = fitted(0, {0, 1, 2}, {0.1, 0.1, 0.1});
    EXPECT_EQ(tenth.coefficients().value()[0], 0.10000000000000002);
    EXPECT_EQ(tenth.r_squared().value(), 0.0);

    // With one coefficient, repeated x is not singular. The fit is the mean 2, and the residuals
    // equal the deviations, so R^2 is 0.
    const LeastSquaresCore repeated = fitted(0, {1, 1, 1}, {1, 2, 3});
    EXPECT_EQ(repeated.coefficients().value(), std::vector<double>({2.0}));
    EXPECT_EQ(repeated.r_squared().value(), 0.0);
}

TEST(LeastSquaresCore, FitErrors) {
    // The length check comes first. With degree 2, empty input gets the empty message rather than
    // the point-count one.
    EXPECT_EQ(fit_error(2, {0, 1, 2}, {0, 1}), "x and y must have the same length (3 vs 2)");
    EXPECT_EQ(fit_error(2, {}, {}), "x and y cannot be empty");
    // Degree d needs d + 1 points.
    EXPECT_EQ(fit_error(2, {0, 1}, {0, 1}), "Need at least 3 points for degree 2 polynomial");
    EXPECT_EQ(fit_error(0, {}, {}), "x and y cannot be empty");
    // degree + 1 does not fit in 64 bits and must not wrap to 0.
    EXPECT_EQ(fit_error(std::numeric_limits<std::uint64_t>::max(), {1}, {1}),
              "Need at least 18446744073709551616 points for degree 18446744073709551615 polynomial");
    // Fewer distinct x than coefficients: the normal equations are singular.
    EXPECT_EQ(fit_error(1, {1, 1, 1}, {1, 2, 3}), "Singular matrix near pivot 1");
    // Two distinct x values cannot fix three coefficients.
    EXPECT_EQ(fit_error(2, {0, 0, 1, 1}, {1, 2, 3, 4}), "Singular matrix near pivot 2");
    // The absolute threshold: x near 0 makes every power sum tiny.
    EXPECT_EQ(fit_error(1, {1e-7, 2e-7, 3e-7}, {1, 2, 3}), "Singular matrix near pivot 1");
    // NaN and infinite x gave NaN coefficients from a fit that succeeded.
    EXPECT_EQ(fit_error(1, {0, std::nan(""), 2}, {1, 2, 3}), "x values must not contain NaN");
    // The NaN message wins even though an infinity comes first, so the whole array is checked for
    // NaN before finiteness is checked.
    EXPECT_EQ(fit_error(1, {INFINITY, 1, std::nan("")}, {1, 2, 3}), "x values must not contain NaN");
    EXPECT_EQ(fit_error(1, {0, 1, -INFINITY}, {1, 2, 3}), "x values must be finite");
    // The point count is checked before finiteness.
    EXPECT_EQ(fit_error(2, {INFINITY, 1}, {1, 2}), "Need at least 3 points for degree 2 polynomial");
}

// The estimate errs high by one or two orders of the error the fit really
// leaves (measured against numpy.polyfit on centred and scaled x); the Python
// fit warns above poorly_conditioned.
TEST(LeastSquaresCore, ValueErrorEstimate) {
    // Rescales x to t in [0, 1], so y has the same shape for every case and only the x values
    // change the conditioning. The first and last x must differ.
    const auto smooth_on = [](std::vector<double> x) {
        std::vector<double> y(x.size());
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double t = (x[i] - x.front()) / (x.back() - x.front());
            y[i] = std::sin(3 * t) + t;
        }
        return y;
    };
    // Multiplies the step instead of adding it repeatedly, so rounding does not build up along the
    // grid.
    const auto range = [](double from, double step, std::size_t n) {
        std::vector<double> x(n);
        for (std::size_t i = 0; i < n; ++i) x[i] = from + step * static_cast<double>(i);
        return x;
    };
    struct Case {
        const char* name;
        std::uint64_t degree;
        std::vector<double> x;
        double low, high;
    };
    // A case with a positive low bound is expected to exceed poorly_conditioned. The timestamp
    // case has no upper bound.
    const Case cases[] = {
        {"degree 3 on the years 2000 to 2024 (0.002 off)", 3, range(2000, 1, 25), 1e-3, 10},
        {"degree 2 over one hour of timestamps (0.6 off)", 2, range(1.7e9, 1, 3600), 1e-1, INFINITY},
        {"degree 1 on the years", 1, range(2000, 1, 25), 0, 1e-9},
        {"degree 8 on [0, 10]", 8, range(0, 0.1, 101), 0, 1e-7},
        {"degree 8 on [-1, 1]", 8, range(-1, 0.02, 101), 0, 1e-10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LeastSquaresCore core = fitted(c.degree, c.x, smooth_on(c.x));
        EXPECT_GE(core.value_error_estimate(), c.low);
        EXPECT_LE(core.value_error_estimate(), c.high);
        EXPECT_EQ(core.value_error_estimate() > LeastSquaresCore::poorly_conditioned, c.low > 0);
    }
    // An unfitted core reports an estimate of 0 rather than an error.
    EXPECT_EQ(LeastSquaresCore(1).value_error_estimate(), 0.0);
    EXPECT_EQ(fitted(1, {0, 1, 2}, {0, 0, 0}).value_error_estimate(), 0.0);
    // fit validates only x, so a NaN in y is accepted and carries through to a NaN estimate.
    EXPECT_TRUE(std::isnan(fitted(1, {0, 1, 2}, {0, std::nan(""), 0}).value_error_estimate()));
}

TEST(LeastSquaresCore, NotFittedButDegreeWorks) {
    const LeastSquaresCore core(2);
    const std::string text = "Interpolator not fitted. Call fit(x, y) first.";
    EXPECT_EQ(core.degree(), 2u);
    EXPECT_EQ(core.eval(1).error().message(), text);
    EXPECT_EQ(core.r_squared().error().message(), text);
    EXPECT_EQ(core.coefficients().error().message(), text);
    std::vector<double> out(3, -1.0);
    const std::vector<double> four(4);
    // The lengths 4 and 3 differ, yet the not-fitted error is reported, and out is left untouched.
    EXPECT_EQ(core.eval_many(four, out).error().message(), text);  // NotFitted before lengths
    EXPECT_EQ(out, std::vector<double>(3, -1.0));
}

TEST(LeastSquaresCore, FailedRefitKeepsThePreviousFit) {
    LeastSquaresCore core = fitted(1, {0, 1, 2}, {1, 3, 5});
    // One fails on the length check, the other as singular. Coefficients, x values and R^2 all
    // stay from the first fit.
    EXPECT_FALSE(core.fit({0, 1}, {1}));
    EXPECT_FALSE(core.fit({2, 2, 2}, {1, 2, 3}));
    EXPECT_EQ(core.coefficients().value(), std::vector<double>({1.0, 2.0}));
    EXPECT_EQ(core.x_values(), std::vector<double>({0, 1, 2}));
    EXPECT_EQ(core.r_squared().value(), 1.0);
}

// The documented order written out: power sums by repeated multiplication,
// accumulated point by point, then the row solver on the Hankel matrix.
TEST(LeastSquaresCore, CoefficientsFollowTheDocumentedSums) {
    std::mt19937_64 gen(5);
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    for (std::uint64_t d : {0u, 1u, 3u, 5u}) {
        std::vector<double> x(57), y(57);
        for (std::size_t i = 0; i < x.size(); ++i) {
            x[i] = u(gen);
            y[i] = u(gen);
        }
        // s[k] holds the sum of x^k for k up to 2d, and t[k] the sum of y x^k for k up to d. p is
        // built by repeated multiplication point by point, matching the fitter's order so the bits
        // agree.
        std::vector<double> s(2 * d + 1, 0.0), t(d + 1, 0.0);
        for (std::size_t i = 0; i < x.size(); ++i) {
            double p = 1.0;
            for (std::size_t k = 0; k <= 2 * d; ++k) {
                s[k] = s[k] + p;
                if (k <= d) t[k] = t[k] + (y[i] * p);
                p = p * x[i];
            }
        }
        // Hankel matrix: a[i][j] = s[i + j], the normal equations of the fit.
        std::vector<std::vector<double>> a(d + 1, std::vector<double>(d + 1));
        for (std::size_t i = 0; i <= d; ++i)
            for (std::size_t j = 0; j <= d; ++j) a[i][j] = s[i + j];
        const std::vector<double> expected = solve_linear_system(a, t).value();
        const LeastSquaresCore core = fitted(d, x, y);
        const std::vector<double> c = core.coefficients().value();
        ASSERT_EQ(c.size(), expected.size());
        for (std::size_t j = 0; j <= d; ++j)
            EXPECT_EQ(bits(c[j]), bits(expected[j])) << "d " << d << " j " << j;

        // Horner from the top, and the batch keeps each point's bits.
        std::vector<double> qs{-5.5, -1, 0, 0.25, 2, 1e3, 7, 8, 9, 10, 11};
        std::vector<double> out(qs.size());
        ASSERT_TRUE(core.eval_many(qs, out));
        for (std::size_t i = 0; i < qs.size(); ++i) {
            double acc = 0.0;
            // Horner from the highest coefficient down to c[0], starting from 0.
            for (std::size_t j = d + 1; j-- > 0;) acc = acc * qs[i] + c[j];
            EXPECT_EQ(bits(core.eval(qs[i]).value()), bits(acc));
            // eval_many must give the same bits as eval for each query.
            EXPECT_EQ(bits(out[i]), bits(acc));
        }
    }
}

TEST(LeastSquaresCore, NonFiniteQueriesGiveNaNEvenForDegreeZero) {
    const LeastSquaresCore core = fitted(0, {0, 1}, {3, 3});
    // Starting Horner at 0 gives 0 * inf = NaN, and NaN + 3 stays NaN, so even a constant fit
    // answers NaN here.
    EXPECT_TRUE(std::isnan(core.eval(INFINITY).value()));
    EXPECT_TRUE(std::isnan(core.eval(std::nan("")).value()));
    const std::vector<double> qs{1, -INFINITY};
    std::vector<double> out(2);
    ASSERT_TRUE(core.eval_many(qs, out));
    EXPECT_EQ(out[0], 3.0);
    EXPECT_TRUE(std::isnan(out[1]));
    std::vector<double> short_out(1, -1.0);
    // A short output is rejected before any write, so short_out keeps -1.
    EXPECT_EQ(core.eval_many(qs, short_out).error().message(),
              "input and output must have the same length (2 vs 1)");
    EXPECT_EQ(short_out[0], -1.0);
}

// The derivative and the integral are those of numpy.polyder and
// numpy.polyint on the fitted coefficients, written out by hand here for a
// cubic: the same products, quotients and Horner steps, so the same bits.
TEST(LeastSquaresCalculus, PolyderAndPolyintOfTheCoefficients) {
    const LeastSquaresCore core =
        fitted(3, {-2.0, -1.1, 0.0, 0.4, 1.3, 2.2, 3.0}, {4.0, -1.0, 0.5, 2.0, -3.0, 1.0, 7.5});
    const std::vector<double> c = core.coefficients().value();
    // Each derivative multiplies coefficient k by k and drops the constant, applied once per order
    // as numpy.polyder does.
    const std::vector<double> d1{c[1] * 1.0, c[2] * 2.0, c[3] * 3.0};
    const std::vector<double> d2{d1[1] * 1.0, d1[2] * 2.0};
    const std::vector<double> d3{d2[1] * 1.0};
    // The antiderivative has constant term 0 and coefficients c[k] / (k + 1).
    const std::vector<double> p{0.0, c[0] / 1.0, c[1] / 2.0, c[2] / 3.0, c[3] / 4.0};
    auto horner = [](const std::vector<double>& k, double x) {
        double acc = 0.0;
        for (std::size_t j = k.size(); j-- > 0;) acc = acc * x + k[j];
        return acc;
    };
    const std::vector<double> xs{-2.5, -1.0, 0.0, 0.3, 1.75, 4.0, 1e3, -0.0, 2.2, 0.9};
    const std::vector<double>* derivatives[] = {&d1, &d2, &d3};
    // Orders 4 and 5 exceed the cubic's degree, so the expected value is 0.
    for (std::uint64_t order = 1; order <= 5; ++order) {
        std::vector<double> many(xs.size());
        ASSERT_TRUE(core.derivative_many(xs, order, many));
        for (std::size_t i = 0; i < xs.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "order " << order << " x " << xs[i]);
            const double expected = order <= 3 ? horner(*derivatives[order - 1], xs[i]) : 0.0;
            EXPECT_EQ(bits(core.derivative(xs[i], order).value()), bits(expected));
            EXPECT_EQ(bits(many[i]), bits(expected));
        }
    }
    for (auto [a, b] : {std::pair{-2.0, 3.0}, {0.5, 0.25}, {10.0, -7.0}}) {
        // The definite integral is P(b) - P(a), evaluated with Horner.
        EXPECT_EQ(bits(core.integrate(a, b).value()), bits(horner(p, b) - horner(p, a)));
        // Swapping the bounds only flips the sign of the subtraction, so the result is the exact
        // negation.
        EXPECT_EQ(core.integrate(a, b).value(), -core.integrate(b, a).value());
    }
    // Equal bounds give +0.0, not -0.0.
    EXPECT_EQ(bits(core.integrate(1.5, 1.5).value()), bits(0.0));
    // Order 0 is plain evaluation.
    EXPECT_EQ(bits(core.derivative(0.7, 0).value()), bits(core.eval(0.7).value()));
}

TEST(LeastSquaresCalculus, EdgeCasesAndErrors) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const LeastSquaresCore line = fitted(1, {0, 1, 2}, {1, 3, 5});
    EXPECT_EQ(line.derivative(7.0, 1).value(), 2.0);
    // The integral of 1 + 2x over [0, 2] is 2 + 4 = 6.
    EXPECT_EQ(line.integrate(0.0, 2.0).value(), 6.0);
    EXPECT_TRUE(std::isnan(line.derivative(nan, 1).value()));
    // Above the degree the derivative is 0 for finite x, but a NaN argument still gives NaN.
    EXPECT_TRUE(std::isnan(line.derivative(nan, 4).value()));  // above the degree, still NaN for NaN
    EXPECT_TRUE(std::isnan(line.integrate(nan, 1.0).value()));
    // A NaN bound yields a NaN value, while an infinite bound is rejected with an error.
    EXPECT_EQ(line.integrate(std::numeric_limits<double>::infinity(), 1.0).error().message(),
              "integration bounds must be finite, got a = inf, b = 1");

    const LeastSquaresCore none(2);
    const std::string text = "Interpolator not fitted. Call fit(x, y) first.";
    std::vector<double> out(2, -1.0);
    EXPECT_EQ(none.derivative(0.0, 1).error().message(), text);
    EXPECT_EQ(none.derivative_many(std::vector<double>(2), 1, out).error().message(), text);
    EXPECT_EQ(none.integrate(0.0, 1.0).error().message(), text);
    // Once fitted, a length mismatch is reported, and out is left unchanged.
    EXPECT_EQ(line.derivative_many(std::vector<double>(1), 1, out).error().message(),
              "input and output must have the same length (1 vs 2)");
    EXPECT_EQ(out, std::vector<double>(2, -1.0));
}
