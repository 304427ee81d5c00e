/*
 * Tests what fitted cores return outside their knot range under each extrapolation rule. It checks
 * the periodic wrap arithmetic, and that evaluate_many and differentiate_many give each point the
 * bits of a single evaluate or differentiate call across block boundaries. It also checks that the
 * raise rule rejects a whole batch before writing any output, and how a one-knot linear core
 * answers under its default rule, a constant pair and the nan rule. The spline helper fits the
 * same five-knot cubic spline on [0, 3] every time and only then sets the rule, so every rule is
 * tried on one curve.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "cubic_spline_core.hpp"
#include "extrapolation.hpp"
#include "linear_core.hpp"

using namespace curvanta;

namespace {
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// Compares raw 64-bit patterns, so 0.0 and -0.0 differ and two NaNs match only when their bits
// match.
bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// EXPECT rather than ASSERT lets a failed fit be recorded while the helper still returns the core.
CubicSplineCore spline(Extrapolation rule) {
    CubicSplineCore core;
    EXPECT_TRUE(core.fit({0.0, 0.5, 1.25, 2.0, 3.0}, {1.0, -0.5, 2.0, 0.25, 3.0}));
    core.set_extrapolation(rule);
    return core;
}
}  // namespace

TEST(Extrapolation, WrapLandsInsideTheRange) {
    struct Case {
        double x, lo, hi, want;
    };
    // Worked cases with period 2: 5.5 - 2*2 = 1.5 and -0.5 + 2 = 1.5; 6 and -4 land on 0, the low
    // end; a zero-width range [3, 3] answers its single point 3.
    const Case cases[] = {
        {5.5, 0.0, 2.0, 1.5},  {-0.5, 0.0, 2.0, 1.5}, {6.0, 0.0, 2.0, 0.0},
        {-4.0, 0.0, 2.0, 0.0}, {7.0, 3.0, 3.0, 3.0},
    };
    for (const Case& c : cases) EXPECT_EQ(extrapolation::wrap(c.x, c.lo, c.hi), c.want) << c.x;
    // Just below the range the remainder rounds up to the period: the end, not beyond it.
    const double w = extrapolation::wrap(-1e-300, 0.1, 0.7);
    EXPECT_TRUE(w >= 0.1 && w <= 0.7);
    EXPECT_TRUE(std::isnan(extrapolation::wrap(inf, 0.0, 2.0)));
    EXPECT_TRUE(std::isnan(extrapolation::wrap(-inf, 0.0, 2.0)));
}

// Batches over several of the rule's blocks, crossing both ends, give each
// point the bits of a single call.
TEST(Extrapolation, BlocksGiveTheBitsOfSingleCalls) {
    const Extrapolation rules[] = {
        Extrapolation::named(Extrapolate::hold), Extrapolation::named(Extrapolate::nan),
        Extrapolation::named(Extrapolate::periodic), Extrapolation::constant(-1.0, 9.0)};
    // A sorted block and more, then unsorted ones ending part-way into a
    // block and a vector, with NaN queries among them.
    const int each = static_cast<int>(extrapolation::block) + 37;
    std::vector<double> xs;
    for (int k = 0; k < each; ++k) xs.push_back(-4.0 + 10.0 * k / each);
    // k = 0 always gives a NaN query, and so does every later multiple of 1000 the loop reaches.
    for (int k = 0; k < each; ++k) xs.push_back(k % 1000 == 0 ? NAN : std::sin(k * 0.7) * 6.0);  // unsorted
    for (const Extrapolation& rule : rules) {
        const CubicSplineCore core = spline(rule);
        std::vector<double> out(xs.size());
        ASSERT_TRUE(evaluate_many(core, xs, out));
        std::vector<double> slopes(xs.size());
        ASSERT_TRUE(differentiate_many(core, xs, 1, slopes));
        for (std::size_t k = 0; k < xs.size(); ++k) {
            const Result<double> one = evaluate(core, xs[k]);
            ASSERT_TRUE(one && same_bits(one.value(), out[k])) << k;
            const Result<double> slope = differentiate(core, xs[k], 1);
            ASSERT_TRUE(slope && same_bits(slope.value(), slopes[k])) << k;
        }
    }
}

TEST(Extrapolation, RaiseChecksTheWholeBatchBeforeWriting) {
    const CubicSplineCore core = spline(Extrapolation::named(Extrapolate::raise));
    const std::vector<double> xs = {0.5, 1.0, 3.5, 2.0};
    std::vector<double> out(xs.size(), -7.0);
    // 3.5 lies past the end 3.0, so the whole call fails even though the points before it are
    // inside.
    const Status s = evaluate_many(core, xs, out);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(), "x value 3.5000 is outside interpolation range [0.0000, 3.0000]");
    // Every slot still holds the -7.0 fill, so no partial results were written before the check.
    for (double v : out) EXPECT_EQ(v, -7.0);
    // Under raise a NaN query is not reported as outside the range; it returns NaN.
    EXPECT_TRUE(std::isnan(evaluate(core, not_a_number).value()));
}

TEST(Extrapolation, OneLinearKnotAnswersByTheRule) {
    LinearCore core;
    ASSERT_TRUE(core.fit({2.0}, {5.0}));
    EXPECT_EQ(evaluate(core, -1.0).value(), 5.0);
    core.set_extrapolation(Extrapolation::constant(1.0, 3.0));
    EXPECT_EQ(evaluate(core, -1.0).value(), 1.0);
    EXPECT_EQ(evaluate(core, 2.0).value(), 5.0);
    EXPECT_EQ(evaluate(core, 4.0).value(), 3.0);
    // The left constant 1 covers [0, 2] and the right constant 3 covers [2, 3]: 1*2 + 3*1 = 5.
    EXPECT_EQ(integral(core, 0.0, 3.0).value(), 1.0 * 2.0 + 3.0 * 1.0);
    core.set_extrapolation(Extrapolation::named(Extrapolate::nan));
    EXPECT_TRUE(std::isnan(evaluate(core, 4.0).value()));
    EXPECT_TRUE(std::isnan(differentiate(core, 4.0, 1).value()));
    // At the knot itself the nan rule does not apply, and the single-knot slope is 0.
    EXPECT_EQ(differentiate(core, 2.0, 1).value(), 0.0);
}
