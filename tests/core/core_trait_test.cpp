/*
 * Tests the shared core helpers: error messages built from templates, three number formatters,
 * uniform spacing detection, the x checks run before a fit, a saturating float-to-index
 * conversion, and the row-wise dense linear solver. Most tests run a table of inputs through one
 * function and compare the exact text, optional value or result it returns, with SCOPED_TRACE
 * naming the failing row. The tests share no state and can run in any order. The two helpers in
 * the anonymous namespace wrap solve_linear_system: one returns the solution, the other the error
 * text, and each records a gtest expectation about which outcome occurred.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

#include "core_trait.hpp"
#include "format.hpp"

using namespace curvanta;

// Each factory puts its arguments into a fixed sentence. The length case with the largest 64-bit
// value shows that counts print in full decimal. invalid passes its text through unchanged, even
// when it is empty, and tags it InvalidInput.
TEST(CoreError, RendersEachTemplate) {
    EXPECT_EQ(CoreError::not_fitted("Call fit(x, y) first.").message(),
              "Interpolator not fitted. Call fit(x, y) first.");
    EXPECT_EQ(CoreError::not_fitted("Call fit(y) first.").message(),
              "Interpolator not fitted. Call fit(y) first.");
    EXPECT_EQ(CoreError::length_mismatch("x", "y", 3, 2).message(),
              "x and y must have the same length (3 vs 2)");
    EXPECT_EQ(CoreError::length_mismatch("input", "output", 18446744073709551615ull, 0).message(),
              "input and output must have the same length (18446744073709551615 vs 0)");
    EXPECT_EQ(CoreError::empty_input("x and y").message(), "x and y cannot be empty");
    EXPECT_EQ(CoreError::not_distinct("x values").message(), "x values must be distinct");
    EXPECT_EQ(CoreError::invalid("anything (as is)").message(), "anything (as is)");
    EXPECT_EQ(CoreError::invalid("").message(), "");
    EXPECT_EQ(CoreError::invalid("").kind(), ErrorKind::InvalidInput);
}

TEST(FormatShortest, Cases) {
    struct Case {
        double v;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The table pins the shortest text that reads back as the same double. It never uses an
    // exponent, so 1e21 prints as 22 digits and 1e-7 with seven decimal places. Signed zero keeps
    // its sign, and the special values print as NaN, inf and -inf.
    const Case cases[] = {
        {1.0, "1"},
        {0.5, "0.5"},
        {-0.0, "-0"},
        {0.0, "0"},
        {1e21, "1000000000000000000000"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {1e-7, "0.0000001"},
        {123456789.125, "123456789.125"},
        {std::nan(""), "NaN"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_shortest(c.v), c.text);
    }
    // Extremes must fit the buffer and read back exactly.
    for (double v : {std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                     -std::numeric_limits<double>::min()}) {
        // The largest double has 309 integer digits and denorm_min has hundreds of decimals, so
        // these cases probe the longest outputs. strtod must recover each value exactly from text
        // with no exponent.
        const std::string s = format_shortest(v);
        EXPECT_EQ(s.find('e'), std::string::npos);
        EXPECT_EQ(std::strtod(s.c_str(), nullptr), v);
    }
}

TEST(FormatFixed, RoundsTheExactValue) {
    struct Case {
        double v;
        int d;
        const char* text;
    };
    // Rounding works on the double's exact binary value. 2.675 is stored slightly below itself, so
    // it gives 2.67. 0.125 and 0.375 are exact ties and go to the even digit, giving 0.12 and
    // 0.38. 0.99999 carries into the integer part.
    const Case cases[] = {
        {3.0, 2, "3.00"},
        {2.675, 2, "2.67"},
        {0.125, 2, "0.12"},
        {0.375, 2, "0.38"},
        {1.0 / 3.0, 4, "0.3333"},
        {-1.5, 2, "-1.50"},
        {0.99999, 4, "1.0000"},
        {std::nan(""), 4, "NaN"},
        {-std::numeric_limits<double>::infinity(), 2, "-inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_fixed(c.v, c.d), c.text);
    }
    // The largest double has 309 integer digits, and four decimals plus the point add 5
    // characters, so the full text is expected with nothing cut.
    EXPECT_EQ(format_fixed(std::numeric_limits<double>::max(), 4).size(), 309u + 5u);
}

// Python's repr of a float: fixed from 1e-4 up to 1e16, an exponent beyond.
TEST(FormatRepr, WritesWhatPythonWrites) {
    // Expected texts with their thresholds. 1e-5 prints as 1e-05, with a two-digit exponent.
    // 9999999999999998, the largest double below 1e16, still prints fixed with a trailing .0,
    // while 1e16 itself switches to exponent form.
    const std::pair<double, const char*> cases[] = {
        {1.0, "1.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {1e-4, "0.0001"},
        {1e-5, "1e-05"},
        {1.5e-05, "1.5e-05"},
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {1.2345678901234568e+17, "1.2345678901234568e+17"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::nan(""), "nan"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& [v, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(format_repr(v), text);
    }
}

TEST(DetectUniformSpacing, Cases) {
    struct Case {
        const char* name;
        std::vector<double> knots;
        std::optional<double> inv;
    };
    const double big = std::numeric_limits<double>::max();
    // The optional holds the inverse of the common step, so half steps give 2.0. nullopt comes
    // from two knots or none, falling knots, a first difference that overflows or is NaN, and a
    // later step off by 1e-9. An error of 5e-11 is tolerated, and a NaN later difference is not
    // rejected.
    const Case cases[] = {
        {"unit steps", {0, 1, 2}, 1.0},
        {"half steps", {0, 0.5, 1, 1.5}, 2.0},
        {"two knots never count", {0, 1}, std::nullopt},
        {"none", {}, std::nullopt},
        {"1e-9 is beyond the tolerance", {0, 1, 2 + 1e-9}, std::nullopt},
        {"5e-11 is within it", {0, 1, 2 + 5e-11}, 1.0},
        {"falling", {2, 1, 0}, std::nullopt},
        {"first difference overflows", {-big, big, big}, std::nullopt},
        {"NaN first difference", {std::nan(""), 1, 2}, std::nullopt},
        {"NaN later difference does not count", {0, 1, std::nan("")}, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detect_uniform_spacing(c.knots), c.inv);
    }
}

// The x test shared by the fits that take x in any order: NaN first wherever it
// sits, then infinities, then repeats (found on a sorted copy when x is not
// ascending).
TEST(CheckDistinctX, Cases) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<double> x;
        const char* finite;    // check_finite_x
        const char* distinct;  // check_distinct_x
    };
    // finite is what check_finite_x reports and distinct is what check_distinct_x reports; nullptr
    // means success. NaN outranks infinity, which outranks repeats, so {1, 1, -inf} reports the
    // infinity and {inf, 0, nan} reports the NaN. 0.0 and -0.0 count as a repeat.
    const Case cases[] = {
        {"empty", {}, nullptr, nullptr},
        {"one point", {3}, nullptr, nullptr},
        {"ascending", {0, 1, 2}, nullptr, nullptr},
        {"any order", {2, 0, 1, -5}, nullptr, nullptr},
        {"largest doubles", {-1.7e308, 1.7e308}, nullptr, nullptr},
        {"ascending repeat", {0, 1, 1}, nullptr, "x values must be distinct"},
        {"repeat apart", {1, 0, 2, 1}, nullptr, "x values must be distinct"},
        {"signed zeros", {0.0, 1, -0.0}, nullptr, "x values must be distinct"},
        {"infinity", {0, inf}, "x values must be finite", "x values must be finite"},
        {"infinity before a repeat", {1, 1, -inf}, "x values must be finite", "x values must be finite"},
        {"NaN alone", {nan}, "x values must not contain NaN", "x values must not contain NaN"},
        {"NaN after an infinity",
         {inf, 0, nan},
         "x values must not contain NaN",
         "x values must not contain NaN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Status finite = check_finite_x(c.x);
        const Status distinct = check_distinct_x(c.x);
        // A passing Status maps to the text (none), so success and failure compare as strings in a
        // single EXPECT_EQ.
        EXPECT_EQ(finite ? std::string("(none)") : finite.error().message(), c.finite ? c.finite : "(none)");
        EXPECT_EQ(distinct ? std::string("(none)") : distinct.error().message(),
                  c.distinct ? c.distinct : "(none)");
    }
}

// Each fault at every position of a run long enough for whole blocks of the
// fast pass and a remainder, and the knots that pass only just.
TEST(CheckIncreasingKnots, EachFaultAtEveryPosition) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const auto message = [](const std::vector<double>& x) {
        const Status s = check_increasing_knots(x);
        return s ? std::string("(none)") : s.error().message();
    };
    // Runs of 1 to 11 knots 0, 1, 2 and so on. Each position gets a NaN, then an infinity. A
    // second NaN is then written at the mirrored position n-1-at, on top of that infinity, so the
    // NaN message must win whichever of the two comes first.
    for (std::size_t n = 1; n <= 11; ++n) {
        std::vector<double> run(n);
        for (std::size_t i = 0; i < n; ++i) run[i] = static_cast<double>(i);
        EXPECT_EQ(message(run), "(none)");
        for (std::size_t at = 0; at < n; ++at) {
            SCOPED_TRACE(testing::Message() << "n = " << n << ", at " << at);
            std::vector<double> x = run;
            x[at] = nan;
            EXPECT_EQ(message(x), "x values must not contain NaN");
            // At the front, -inf keeps the run increasing, so only finiteness can fail there.
            // Elsewhere inf also breaks the order, yet the finite message must still come first.
            x[at] = at == 0 ? -inf : inf;
            EXPECT_EQ(message(x), "x values must be finite");
            x[n - 1 - at] = nan;  // NaN first, wherever it sits
            EXPECT_EQ(message(x), "x values must not contain NaN");
            // Ordering faults need a predecessor, so position 0 is skipped. Both an equal value
            // and a smaller one must be reported as not strictly increasing.
            if (at == 0) continue;
            x = run;
            x[at] = x[at - 1];
            EXPECT_EQ(message(x), "x values must be strictly increasing");
            x[at] = x[at - 1] - 0.5;
            EXPECT_EQ(message(x), "x values must be strictly increasing");
        }
    }
    const double tiny = std::numeric_limits<double>::denorm_min();
    // Knots one denormal apart and knots near the top of the double range both pass. The last case
    // fails because -0.0 and 0.0 compare equal.
    EXPECT_EQ(message({0, tiny, 2 * tiny, 3 * tiny, 4 * tiny, 5 * tiny}), "(none)");
    EXPECT_EQ(message({-1.7e308, -1.0, 1.0, 1.7e308, 1.75e308, 1.79e308}), "(none)");
    EXPECT_EQ(message({-0.0, 0.0, 1, 2, 3, 4}), "x values must be strictly increasing");
}

TEST(SaturatingFloorIndex, Cases) {
    // Floors to a 64-bit index. Negatives and NaN clamp to 0, and values beyond the type's range,
    // infinity included, clamp to its maximum.
    EXPECT_EQ(saturating_floor_index(2.9), 2u);
    EXPECT_EQ(saturating_floor_index(-0.5), 0u);
    EXPECT_EQ(saturating_floor_index(std::nan("")), 0u);
    EXPECT_EQ(saturating_floor_index(1e30), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(saturating_floor_index(std::numeric_limits<double>::infinity()),
              std::numeric_limits<std::uint64_t>::max());
}

namespace {
// On a failure this records the message as a failed expectation and returns an empty vector, so
// the value checks that follow fail visibly too.
std::vector<double> solved(std::vector<std::vector<double>> a, std::vector<double> b) {
    auto r = solve_linear_system(std::move(a), std::move(b));
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    return r ? r.value() : std::vector<double>{};
}
// The mirror of solved: a success is recorded as a failed expectation and gives an empty string;
// otherwise the error text is returned.
std::string failure(std::vector<std::vector<double>> a, std::vector<double> b) {
    auto r = solve_linear_system(std::move(a), std::move(b));
    EXPECT_FALSE(r);
    return r ? std::string() : r.error().message();
}
}  // namespace

TEST(SolveLinearSystem, Solutions) {
    EXPECT_TRUE(solved({}, {}).empty());
    EXPECT_EQ(solved({{4}}, {2}), std::vector<double>({0.5}));
    // The zero diagonal forces a row exchange at pivot 0, so the answer 3, 2 shows that the
    // exchange carries b along with its rows.
    EXPECT_EQ(solved({{0, 1}, {1, 0}}, {2, 3}), std::vector<double>({3, 2}));
    // Equal magnitudes: no exchange, so row 1 is eliminated with f = -1.
    EXPECT_EQ(solved({{1, 1}, {-1, 1}}, {2, 0}), std::vector<double>({1, 1}));
    // A pivot of 1e-12 is accepted, while SingularPivots rejects 1e-13, so the acceptance limit
    // for this 1x1 case lies between the two.
    EXPECT_EQ(solved({{1e-12}}, {1}), std::vector<double>({1e12}));
    // Bits follow the documented order: checked against the same steps written out.
    const std::vector<double> s = solved({{2, 1, 1}, {4, -6, 0}, {-2, 7, 2}}, {5, -2, 9});
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0], 1.0);
    EXPECT_EQ(s[1], 1.0);
    EXPECT_EQ(s[2], 2.0);
}

TEST(SolveLinearSystem, SingularPivots) {
    EXPECT_EQ(failure({{1e-13}}, {1}), "Singular matrix near pivot 0");
    // Rank one: pivot 0 succeeds and leaves a zero in column 1, so the failure names pivot 1. In
    // the next case a diagonal of 1e-13 already fails at the first pivot.
    EXPECT_EQ(failure({{1, 2}, {2, 4}}, {3, 6}), "Singular matrix near pivot 1");
    EXPECT_EQ(failure({{1e-13, 0}, {0, 1e-13}}, {1, 1}), "Singular matrix near pivot 0");
}

TEST(SolveLinearSystem, NaNFlowsThrough) {
    // A NaN entry does not make the solve fail. It propagates into the solution, and the first
    // component comes out NaN.
    auto r = solve_linear_system({{std::nan(""), 1}, {1, 1}}, {1, 1});
    ASSERT_TRUE(r);
    EXPECT_TRUE(std::isnan(r.value()[0]));
}
