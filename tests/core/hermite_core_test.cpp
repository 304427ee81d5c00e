/*
 * Tests HermiteCore, which fits one polynomial through points with given values and first
 * derivatives; n points give 2n Newton coefficients over the nodes taken twice each. It checks the
 * coefficients bit for bit against a full divided-difference table built here, and that the fit
 * reproduces low-degree polynomials and keeps input order. It also checks the error messages and
 * the order in which fit reports them, and that a failed fit leaves the previous one answering.
 * The last tests check that eval_many and derivative_many match single calls bit for bit, and that
 * derivative and integrate reproduce a quintic. The helpers fitted and at record a test failure
 * when fit or eval errors, yet still return a value so the test can go on.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "hermite_core.hpp"

using namespace curvanta;

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

HermiteCore fitted(std::vector<double> x, std::vector<double> y, std::vector<double> dy) {
    HermiteCore core;
    EXPECT_TRUE(core.fit(std::move(x), std::move(y), std::move(dy)));
    return core;
}

// On an error the failure is already recorded, and NaN is returned so the comparison that follows
// still has a value to use.
double at(const HermiteCore& core, double q) {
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

// The textbook algorithm with the whole (2n) x (2n) table, kept here as the
// reference whose bits the two-column fit must reproduce.
std::vector<double> full_table_coefficients(const std::vector<double>& x, const std::vector<double>& y,
                                            const std::vector<double>& dy) {
    // Worked case with one point: rows = 2 and only q[1][1] = dy[0] is set past column 0, so the
    // coefficients are {y0, dy0}, the tangent line.
    const std::size_t n = x.size(), rows = 2 * n;
    std::vector<double> z(rows);
    std::vector<std::vector<double>> q(rows, std::vector<double>(rows, 0.0));
    for (std::size_t j = 0; j < n; ++j) {
        // Each node is listed twice; rows 2j and 2j+1 share x[j] and y[j].
        z[2 * j] = z[2 * j + 1] = x[j];
        q[2 * j][0] = q[2 * j + 1][0] = y[j];
    }
    q[1][1] = dy[0];
    // In column 1, rows with a repeated node (2j+3) take the given slope, since their divided
    // difference would be 0/0. Rows that join neighbouring nodes (2j+2) take the plain difference
    // quotient.
    for (std::size_t j = 0; j + 1 < n; ++j) {
        q[2 * j + 3][1] = dy[j + 1];
        q[2 * j + 2][1] = (q[2 * j + 2][0] - q[2 * j + 1][0]) / (z[2 * j + 2] - z[2 * j + 1]);
    }
    for (std::size_t i = 2; i < rows; ++i)
        for (std::size_t r = i; r < rows; ++r) q[r][i] = (q[r][i - 1] - q[r - 1][i - 1]) / (z[r] - z[r - i]);
    std::vector<double> c(rows);
    // The Newton coefficients are the diagonal entries q[i][i].
    for (std::size_t i = 0; i < rows; ++i) c[i] = q[i][i];
    return c;
}
}  // namespace

TEST(HermiteCore, OnePointGivesTheTangentLine) {
    const HermiteCore core = fitted({0}, {2}, {3});
    // Worked: p(t) = 2 + 3t, so p(1) = 5 and p(-2) = -4; the shifted line gives -1 + 0.5 * (3.5 -
    // 1.5) = 0.
    EXPECT_EQ(core.get_coefficients().value(), std::vector<double>({2.0, 3.0}));
    EXPECT_EQ(core.doubled_nodes(), std::vector<double>({0, 0}));
    EXPECT_EQ(at(core, 1.0), 5.0);
    EXPECT_EQ(at(core, -2.0), -4.0);
    const HermiteCore shifted = fitted({1.5}, {-1}, {0.5});
    EXPECT_EQ(at(shifted, 3.5), 0.0);
}

TEST(HermiteCore, TwoPointsReproduceACubic) {
    auto p = [](double t) { return ((2 * t - 3) * t + 0.5) * t - 1; };  // 2t^3 - 3t^2 + t/2 - 1
    auto dp = [](double t) { return (6 * t - 6) * t + 0.5; };
    const HermiteCore core = fitted({-1, 2}, {p(-1), p(2)}, {dp(-1), dp(2)});
    EXPECT_EQ(core.doubled_nodes(), std::vector<double>({-1, -1, 2, 2}));
    // The last Newton basis term is (t+1)^2 (t-2), with leading power t^3, so its coefficient
    // equals the cubic's leading coefficient 2.
    EXPECT_EQ(core.get_coefficients().value().back(), 2.0);  // the leading coefficient
    for (double t : {-3.0, -1.0, -0.25, 0.0, 0.7, 2.0, 5.0})
        EXPECT_NEAR(at(core, t), p(t), 1e-12 * (1 + std::fabs(p(t))));
}

TEST(HermiteCore, InputOrderDoesNotChangeThePolynomial) {
    auto f = [](double t) { return std::sin(t); };
    auto df = [](double t) { return std::cos(t); };
    const HermiteCore sorted = fitted({0, 1, 2}, {f(0), f(1), f(2)}, {df(0), df(1), df(2)});
    const HermiteCore mixed = fitted({2, 0, 1}, {f(2), f(0), f(1)}, {df(2), df(0), df(1)});
    // The nodes are stored in the order given, so the two fits sum in different orders and agree
    // only to rounding, hence EXPECT_NEAR.
    EXPECT_EQ(mixed.x_values(), std::vector<double>({2, 0, 1}));  // kept as given
    for (double t : {-0.5, 0.0, 0.3, 1.0, 1.7, 2.0, 2.5}) EXPECT_NEAR(at(mixed, t), at(sorted, t), 1e-13);
}

// Values and first derivatives at the nodes match the data.
TEST(HermiteCore, MatchesValuesAndDerivativesAtTheNodes) {
    const std::vector<double> x{-1, -0.3, 0.4, 1}, y{0.5, -1, 2, 0.25}, dy{1, 0, -3, 2};
    const HermiteCore core = fitted(x, y, dy);
    // A central difference with step h has error of order h^2 plus rounding near 1e-16 / h, which
    // is why the slope tolerance is 1e-6.
    const double h = 1e-6;
    for (std::size_t j = 0; j < x.size(); ++j) {
        EXPECT_NEAR(at(core, x[j]), y[j], 1e-13);
        const double slope = (at(core, x[j] + h) - at(core, x[j] - h)) / (2 * h);
        EXPECT_NEAR(slope, dy[j], 1e-6);
    }
}

TEST(HermiteCore, TwoColumnFitHasTheBitsOfTheFullTable) {
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    struct Case {
        const char* name;
        std::vector<double> x;
    };
    // The cases cover one node, descending nodes, unsorted nodes and forty random nodes. The y and
    // dy values come from the same generator after the x values.
    std::vector<Case> cases = {{"one", {0.5}}, {"two", {1, -1}}, {"unsorted", {0, 1, -0.5, 2}}};
    std::vector<double> random_x(40);
    for (double& v : random_x) v = u(gen);
    cases.push_back({"forty random", random_x});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> y(c.x.size()), dy(c.x.size());
        for (std::size_t j = 0; j < y.size(); ++j) {
            y[j] = u(gen);
            dy[j] = u(gen);
        }
        const std::vector<double> want = full_table_coefficients(c.x, y, dy);
        const std::vector<double> got = fitted(c.x, y, dy).get_coefficients().value();
        ASSERT_EQ(got.size(), want.size());
        // same() is used so that NaN coefficients from extreme random data count as equal whatever
        // their payload.
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(same(got[i]), same(want[i])) << "c[" << i << "]";
    }
}

TEST(HermiteCore, FitErrorsInOrderAndKeepThePreviousFit) {
    struct Case {
        std::vector<double> x, y, dy;
        const char* message;
    };
    // These cases fix the order of the checks: y length before dy length (x, y and dy all of
    // different lengths report y), lengths before emptiness, NaN before infinity, and infinity
    // before duplicates. -0.0 counts as equal to 0.
    const Case cases[] = {
        {{0, 1, 2}, {0, 1, 2}, {0, 1}, "x and dy must have the same length (3 vs 2)"},
        {{0, 1}, {0, 1, 2}, {0, 1}, "x and y must have the same length (2 vs 3)"},
        {{0, 1}, {0}, {0, 1, 2, 3}, "x and y must have the same length (2 vs 1)"},
        {{}, {1}, {1}, "x and y must have the same length (0 vs 1)"},
        {{}, {}, {}, "x, y, and dy cannot be empty"},
        {{0, 1, 1}, {0, 1, 2}, {1, 1, 1}, "x values must be distinct"},
        {{0, 1, -0.0, 2}, {0, 1, 2, 3}, {1, 1, 1, 1}, "x values must be distinct"},
        {{0, kInf, 1}, {0, 1, 2}, {1, 1, 1}, "x values must be finite"},
        {{0, kInf, 0}, {0, 1, 2}, {1, 1, 1}, "x values must be finite"},
        {{-kInf, kNaN, 0}, {0, 1, 2}, {1, 1, 1}, "x values must not contain NaN"},
    };
    HermiteCore core = fitted({0}, {2}, {3});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Status s = core.fit(c.x, c.y, c.dy);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().message(), c.message);
        EXPECT_EQ(core.get_coefficients().value(), std::vector<double>({2, 3}));
        EXPECT_EQ(core.x_values().size(), 1u);
        EXPECT_EQ(at(core, 1.0), 5.0);
    }
}

TEST(HermiteCore, NotFittedComesFirst) {
    const HermiteCore core;
    // The not-fitted error wins over the 4-vs-3 length mismatch in eval_many, and out is left
    // untouched.
    const std::string text = "Interpolator not fitted. Call fit(x, y, dy) first.";
    const std::vector<double> four(4);
    std::vector<double> out(3, -1.0);
    EXPECT_EQ(core.eval(0).error().message(), text);
    EXPECT_EQ(core.eval_many(four, out).error().message(), text);
    EXPECT_EQ(core.get_coefficients().error().message(), text);
    EXPECT_EQ(out, std::vector<double>(3, -1.0));
}

TEST(HermiteCore, BatchLengthMismatchWritesNothing) {
    const HermiteCore core = fitted({0}, {2}, {3});
    const std::vector<double> xs{0.1, 0.2, 0.3, 0.4};
    std::vector<double> out(3, -1.0);
    Status s = core.eval_many(xs, out);
    ASSERT_FALSE(s);
    // The length check runs before any output is written, so out keeps its -1.0 fill.
    EXPECT_EQ(s.error().message(), "input and output must have the same length (4 vs 3)");
    EXPECT_EQ(out, std::vector<double>(3, -1.0));
}

TEST(HermiteCore, BatchMatchesSingleEvaluationBitForBit) {
    const HermiteCore core = fitted({-1, 0, 0.5, 2}, {1, -2, 0.3, 4}, {0, 1, -1, 0.5});
    // Lengths 0 through 40 cover empty input and every remainder of any batch width; from length 7
    // on, index 6 is a NaN query.
    for (std::size_t len = 0; len <= 40; ++len) {
        std::vector<double> xs(len);
        for (std::size_t i = 0; i < len; ++i) xs[i] = -1.5 + 0.1 * static_cast<double>(i);
        if (len > 6) xs[6] = kNaN;
        std::vector<double> out(len, -1.0);
        ASSERT_TRUE(core.eval_many(xs, out));
        for (std::size_t i = 0; i < len; ++i)
            EXPECT_EQ(same(out[i]), same(at(core, xs[i]))) << len << " " << i;
    }
}

// Three points of a quintic with its slopes: the Hermite polynomial is the
// quintic, so its derivatives (at the nodes too) and integrals are the
// quintic's up to rounding; order 6 and beyond are above the degree.
TEST(HermiteCalculus, ReproducesAQuintic) {
    const double c[] = {1.0, -2.0, 0.5, 3.0, -1.0, 0.25};  // ascending powers
    // Horner form of the order-th derivative. Coefficient k is scaled by k(k-1)...(k-order+1); for
    // order 1 and k = 5 that factor is 5.
    auto p = [&](double x, int order) {
        double s = 0.0;
        for (int k = 5; k >= order; --k) {
            double f = 1.0;
            for (int j = 0; j < order; ++j) f *= k - j;
            s = s * x + f * c[k];
        }
        return s;
    };
    // Horner over c[k] / (k+1) with one more multiply by the bound gives the antiderivative, which
    // is 0 at 0.
    auto integral = [&](double a, double b) {
        double fa = 0.0, fb = 0.0;
        for (int k = 5; k >= 0; --k) {
            fa = (fa + c[k] / (k + 1)) * a;
            fb = (fb + c[k] / (k + 1)) * b;
        }
        return fb - fa;
    };
    // Three unsorted nodes with slopes give six coefficients, degree 5, so the quintic is
    // reproduced and order 6 is exactly zero.
    const std::vector<double> x{1.5, -1.0, 0.25};
    std::vector<double> y, dy;
    for (double v : x) {
        y.push_back(p(v, 0));
        dy.push_back(p(v, 1));
    }
    HermiteCore core;
    ASSERT_TRUE(core.fit(x, y, dy));
    for (double q : {1.5, -1.0, 0.25, 0.7, -2.0, 3.0}) {
        SCOPED_TRACE(q);
        for (int order = 1; order <= 5; ++order)
            EXPECT_NEAR(core.derivative(q, order).value(), p(q, order), 1e-11 * (1 + std::fabs(p(q, order))));
        EXPECT_EQ(core.derivative(q, 6).value(), 0.0);
        // Order 0 must give exactly eval's bits.
        EXPECT_EQ(bits(core.derivative(q, 0).value()), bits(core.eval(q).value()));
    }
    for (auto [a, b] : {std::pair{-1.0, 1.5}, {0.0, 0.01}, {-3.0, 4.0}}) {
        EXPECT_NEAR(core.integrate(a, b).value(), integral(a, b), 1e-12 * (1 + std::fabs(integral(a, b))));
        // Swapping the bounds must negate the result exactly, not just to rounding.
        EXPECT_EQ(core.integrate(b, a).value(), -core.integrate(a, b).value());
    }
}

TEST(HermiteCalculus, ErrorsAndBatches) {
    const HermiteCore none;
    const std::string text = "Interpolator not fitted. Call fit(x, y, dy) first.";
    std::vector<double> out(3, -1.0);
    EXPECT_EQ(none.derivative(0.0, 1).error().message(), text);
    EXPECT_EQ(none.derivative_many(std::vector<double>(3), 2, out).error().message(), text);
    EXPECT_EQ(none.integrate(0.0, 1.0).error().message(), text);

    HermiteCore core;
    ASSERT_TRUE(core.fit({0.0, 1.0, 2.5, -0.5}, {1.0, -1.0, 2.0, 0.5}, {0.0, 3.0, -1.0, 2.0}));
    // Infinite bounds are an error, and the message prints both bounds.
    EXPECT_EQ(core.integrate(-std::numeric_limits<double>::infinity(), 0.0).error().message(),
              "integration bounds must be finite, got a = -inf, b = 0");
    // Four nodes give degree 7, and a NaN query still yields NaN at order 9, above the degree.
    EXPECT_TRUE(std::isnan(core.derivative(std::nan(""), 9).value()));
    std::vector<double> xs(41);
    for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = -1.0 + 0.09 * static_cast<double>(i);
    xs[3] = std::nan("");
    // xs[4] is exactly the node 1.0, so the batch also hits a node.
    xs[4] = 1.0;
    // Order 8 is above degree 7, so both paths must give the same zero bits there.
    for (std::uint64_t order : {1u, 2u, 3u, 4u, 8u}) {
        std::vector<double> many(xs.size());
        ASSERT_TRUE(core.derivative_many(xs, order, many));
        for (std::size_t i = 0; i < xs.size(); ++i)
            EXPECT_EQ(same(many[i]), same(core.derivative(xs[i], order).value())) << order << " " << i;
    }
}
