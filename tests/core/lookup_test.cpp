// The interval lookup's table, row by row, through each of its three ways
// (search, sorted sweep, checked uniform index) and through the batch
// drivers, which must all give the same interval for the same query.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core_trait.hpp"
#include "lookup.hpp"

using namespace curvanta;

namespace {
const double not_a_number = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// A piece that answers its interval, so the drivers' choice can be read off.
struct IndexPiece {
    const double* x;
    double operator()(std::size_t i, double) const noexcept { return static_cast<double>(i); }
    double knot(std::size_t i) const noexcept { return x[i]; }
    void prefetch(std::size_t) const noexcept {}
};

// The interval by the driver that batch `xs` (long enough for the grouped and
// blocked loops) reaches: sorted batches sweep, others take the uniform index
// or the search.
std::vector<double> intervals(std::span<const double> x, std::optional<double> inv, std::vector<double> xs) {
    std::vector<double> out(xs.size(), -1.0);
    lookup::eval_batch(x, inv, xs, out, IndexPiece{x.data()});
    return out;
}

struct Row {
    const char* name;
    double q;
    std::size_t interval;
};

void check_rows(const std::vector<double>& x, const std::vector<Row>& rows) {
    const std::optional<double> inv = detect_uniform_spacing(x);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(lookup::search(x.data(), x.size(), r.q), r.interval);
        EXPECT_EQ(lookup::interval(x, inv, r.q), r.interval);
        EXPECT_EQ(lookup::interval(x, std::nullopt, r.q), r.interval);
        std::size_t j = 0;  // a sweep that starts with this query, each loop shape
        EXPECT_EQ(lookup::sweep_step<true>(x.data(), x.size(), r.q, j), r.interval);
        j = 0;
        EXPECT_EQ(lookup::sweep_step<false>(x.data(), x.size(), r.q, j), r.interval);
        // Batches of 40 copies: sorted (the sweep), and broken by a query
        // that sorts before (uniform index or search).
        std::vector<double> same(40, r.q);
        const std::vector<double> swept = intervals(x, inv, same);
        same.back() = -inf;
        const std::vector<double> other = intervals(x, inv, same);
        for (std::size_t k = 0; k + 1 < same.size(); ++k) {
            EXPECT_EQ(swept[k], static_cast<double>(r.interval)) << k;
            EXPECT_EQ(other[k], static_cast<double>(r.interval)) << k;
        }
    }
}
}  // namespace

TEST(Lookup, TableOnUnevenKnots) {
    check_rows({0, 1, 2.5, 3, 4.25}, {
                                         {"outside left", -7.0, 0},
                                         {"x == x0", 0.0, 0},
                                         {"inside the first interval", 0.5, 0},
                                         {"interior knot takes the interval to its right", 2.5, 2},
                                         {"just below an interior knot", std::nextafter(2.5, 0.0), 1},
                                         {"x == x_last", 4.25, 3},
                                         {"outside right", 1e300, 3},
                                         {"+inf", inf, 3},
                                         {"-inf", -inf, 0},
                                         {"NaN", not_a_number, 0},
                                     });
}

TEST(Lookup, TableOnUniformKnots) {
    std::vector<double> x;
    for (int i = 0; i < 5; ++i) x.push_back(i * 0.7);
    const std::optional<double> inv = detect_uniform_spacing(x);
    ASSERT_TRUE(inv);
    // x_3 = 2.0999999999999996 and (x_3 - x_0) / h rounds below 3: the
    // arithmetic proposes interval 2, and the knots correct it.
    ASSERT_EQ(lookup::uniform_guess(x.data(), x.size(), *inv, x[3]), 2u);
    check_rows(x, {
                      {"outside left", -1.0, 0},
                      {"x == x0", 0.0, 0},
                      {"interior knot takes the interval to its right", x[3], 3},
                      {"just below an interior knot", std::nextafter(x[3], 0.0), 2},
                      {"x == x_last", x[4], 3},
                      {"outside right", 5.0, 3},
                      {"NaN", not_a_number, 0},
                  });
}

TEST(Lookup, TwoKnotsHaveOneInterval) {
    check_rows({1, 2}, {{"outside left", 0.0, 0},
                        {"x == x0", 1.0, 0},
                        {"inside", 1.5, 0},
                        {"x == x_last", 2.0, 0},
                        {"outside right", 3.0, 0},
                        {"NaN", not_a_number, 0}});
}

// Knots 1e-12 apart whose spacing spreads by 1e-5 of h pass the spacing test
// through its absolute term; the index arithmetic then lands up to tens of
// intervals away. Every way must still find the interval that holds q (on
// more knots than lookup::cached_knots, so that the blocked loop runs).
TEST(Lookup, UniformProposalIsCheckedAgainstTheKnots) {
    std::mt19937_64 rng(13);
    std::uniform_real_distribution<double> spread(-1e-5, 1e-5), unit(0.0, 1.0);
    std::vector<double> x{5e-7};
    for (int i = 1; i < 10000; ++i) x.push_back(x.back() + 1e-12 * (1.0 + spread(rng)));
    ASSERT_GT(x.size(), lookup::cached_knots);
    const std::optional<double> inv = detect_uniform_spacing(x);
    ASSERT_TRUE(inv);
    std::vector<double> qs;
    for (int k = 0; k < 3000; ++k) qs.push_back(x.front() + (x.back() - x.front()) * unit(rng));
    for (std::size_t k = 0; k < x.size(); k += 7) qs.push_back(x[k]);
    std::size_t wrong_proposals = 0;
    for (double q : qs) {
        const auto expected =
            static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), q) - x.begin()) - 1;
        const std::size_t want = std::min(expected, x.size() - 2);
        ASSERT_EQ(lookup::interval(x, inv, q), want) << q;
        wrong_proposals += lookup::uniform_guess(x.data(), x.size(), *inv, q) != want;
    }
    EXPECT_GT(wrong_proposals, 100u);  // the arithmetic alone would be wrong here
    const std::vector<double> got = intervals(x, inv, qs);
    for (std::size_t k = 0; k < qs.size(); ++k) EXPECT_EQ(got[k], lookup::interval(x, inv, qs[k])) << k;
}

// The sweep's later stretches start their count with count_not_above: it
// must equal the count a sweep from the start reaches.
TEST(Lookup, SweepStreamsStartWhereOneSweepWouldBe) {
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> gap(0.01, 2.0);
    std::vector<double> x{0.0};
    for (int i = 1; i < 700; ++i) x.push_back(x.back() + gap(rng));
    std::uniform_real_distribution<double> pick(-5.0, x.back() + 5.0);
    std::vector<double> qs(x.begin(), x.end());
    for (int i = 0; i < 9000; ++i) qs.push_back(pick(rng));
    std::sort(qs.begin(), qs.end());
    std::size_t dense = 0, sparse = 0;
    for (double q : qs) {
        lookup::sweep_step<true>(x.data(), x.size(), q, dense);
        lookup::sweep_step<false>(x.data(), x.size(), q, sparse);
        ASSERT_EQ(lookup::count_not_above(x.data(), x.size(), q), sparse) << q;
        ASSERT_EQ(lookup::search(x.data(), x.size(), q), dense) << q;
    }
    const std::vector<double> got = intervals(x, std::nullopt, qs);
    for (std::size_t k = 0; k < qs.size(); ++k)
        ASSERT_EQ(got[k], static_cast<double>(lookup::search(x.data(), x.size(), qs[k]))) << k;
}

// A dense sweep ends each run of queries in one interval by galloping: it
// must stop where a plain search over the same stretch does, for every start,
// end and bound (ties included).
TEST(Lookup, RunEndIsTheFirstQueryNotBelowTheBound) {
    std::vector<double> xs;
    for (int k = 0; k < 40; ++k) xs.push_back(std::floor(k / 3.0));
    for (std::size_t from = 0; from <= xs.size(); ++from)
        for (std::size_t end = from; end <= xs.size(); ++end)
            for (double bound : {-1.0, 0.0, 0.5, 4.0, 7.5, 13.0, 20.0}) {
                const auto want = static_cast<std::size_t>(
                    std::lower_bound(xs.begin() + static_cast<std::ptrdiff_t>(from),
                                     xs.begin() + static_cast<std::ptrdiff_t>(end), bound) -
                    xs.begin());
                ASSERT_EQ(lookup::run_end(xs.data(), from, end, bound), want)
                    << from << " " << end << " " << bound;
            }
}
