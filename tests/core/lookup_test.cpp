// The interval lookup's table, row by row, through each of its four ways
// (search, sorted sweep, uniform index, buckets) and through the
// batch drivers, which must all give the same interval for the same query.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core_trait.hpp"
#include "cubic_spline_core.hpp"
#include "linear_core.hpp"
#include "lookup.hpp"
#include "quadratic_core.hpp"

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
// blocked loops) reaches: sorted batches sweep, others take the uniform index,
// the buckets (through a guide, when given) or the search.
std::vector<double> intervals(std::span<const double> x, std::optional<double> inv, std::vector<double> xs,
                              const lookup::Guide& guide = {}) {
    std::vector<double> out(xs.size(), -1.0);
    if (guide.uniform() || guide.bucketed())
        lookup::eval_batch(x, guide, xs, out, IndexPiece{x.data()});
    else
        lookup::eval_batch(x, inv, xs, out, IndexPiece{x.data()});
    return out;
}

// The interval of the table, from its definition: knots not above q, less one,
// clamped (NaN: 0).
std::size_t by_definition(const std::vector<double>& x, double q) {
    if (std::isnan(q)) return 0;
    const auto not_above = static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), q) - x.begin());
    return std::min(not_above == 0 ? 0 : not_above - 1, x.size() - 2);
}

struct Row {
    const char* name;
    double q;
    std::size_t interval;
};

void check_rows(const std::vector<double>& x, const std::vector<Row>& rows) {
    const std::optional<double> inv = detect_uniform_spacing(x);
    const lookup::Guide guide(x, inv), buckets(x, std::nullopt);
    ASSERT_EQ(guide.uniform(), inv.has_value());
    ASSERT_EQ(buckets.bucketed(), x.size() > 2);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(lookup::search(x.data(), x.size(), r.q), r.interval);
        EXPECT_EQ(lookup::interval(x, inv, r.q), r.interval);
        EXPECT_EQ(lookup::interval(x, std::nullopt, r.q), r.interval);
        EXPECT_EQ(lookup::interval(x, guide, r.q), r.interval);
        EXPECT_EQ(lookup::interval(x, buckets, r.q), r.interval);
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
        const std::vector<double> guided = intervals(x, inv, same, guide);
        const std::vector<double> bucketed = intervals(x, std::nullopt, same, buckets);
        for (std::size_t k = 0; k + 1 < same.size(); ++k) {
            EXPECT_EQ(swept[k], static_cast<double>(r.interval)) << k;
            EXPECT_EQ(other[k], static_cast<double>(r.interval)) << k;
            EXPECT_EQ(guided[k], static_cast<double>(r.interval)) << k;
            EXPECT_EQ(bucketed[k], static_cast<double>(r.interval)) << k;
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
    ASSERT_LT((x[3] - x[0]) * *inv, 3.0);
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

// Knots 1e-12 apart whose spacing drifts by 1e-4 of h pass the spacing test
// through its absolute term; the index arithmetic then lands intervals away
// from the query. Every way must still find the interval that holds q (on
// more knots than lookup::cached_knots, so that the blocked loops run): the
// guide takes the buckets there.
TEST(Lookup, UniformProposalIsCheckedAgainstTheKnots) {
    std::mt19937_64 rng(13);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> x{5e-7};
    for (int i = 1; i < 30000; ++i) x.push_back(x.back() + 1e-12 * (i < 15000 ? 1.0 - 1e-4 : 1.0 + 1e-4));
    ASSERT_GT(x.size(), lookup::cached_knots);
    const std::optional<double> inv = detect_uniform_spacing(x);
    ASSERT_TRUE(inv);
    std::vector<double> qs;
    for (int k = 0; k < 3000; ++k) qs.push_back(x.front() + (x.back() - x.front()) * unit(rng));
    for (std::size_t k = 0; k < x.size(); k += 7) qs.push_back(x[k]);
    std::size_t wrong_proposals = 0;
    for (double q : qs) {
        const std::size_t want = by_definition(x, q);
        ASSERT_EQ(lookup::interval(x, inv, q), want) << q;
        const double proposal = std::clamp(std::floor((q - x[0]) * *inv), 0.0, x.size() - 2.0);
        wrong_proposals += proposal != static_cast<double>(want);
    }
    EXPECT_GT(wrong_proposals, 100u);  // the arithmetic alone would be wrong here
    const lookup::Guide guide(x, inv);
    ASSERT_FALSE(guide.uniform());
    ASSERT_TRUE(guide.bucketed());
    for (const std::vector<double>& got : {intervals(x, inv, qs), intervals(x, inv, qs, guide)})
        for (std::size_t k = 0; k < qs.size(); ++k)
            ASSERT_EQ(got[k], static_cast<double>(by_definition(x, qs[k]))) << k;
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

namespace {
// Knot sets that stress the buckets: spread, crowded, on bucket edges, at
// offsets and scales where the bucket arithmetic rounds.
struct KnotSet {
    const char* name;
    std::vector<double> x;
};

std::vector<KnotSet> bucket_knot_sets() {
    std::mt19937_64 rng(29);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<KnotSet> sets;
    const auto jittered = [&](std::size_t n, double origin, double step) {
        std::vector<double> x(n);
        for (std::size_t i = 0; i < n; ++i) x[i] = origin + (static_cast<double>(i) + 0.8 * unit(rng)) * step;
        return x;
    };
    sets.push_back({"jittered, beyond the caches", jittered(20000, 0.0, 1.0 / 20000)});
    sets.push_back({"timestamps one a minute", jittered(3000, 1.7e9, 60.0)});
    sets.push_back({"metres 1e-12 apart", jittered(3000, 5e-7, 1e-12)});
    sets.push_back({"straddling zero", jittered(501, -250.0, 1.0)});
    // Most knots in one bucket, a few far away: crowded buckets are halved.
    std::vector<double> crowd;
    for (int i = 0; i < 4000; ++i) crowd.push_back(1.0 + i * 1e-9);
    crowd.push_back(2.0);
    crowd.push_back(1e6);
    sets.push_back({"a crowd and two outliers", crowd});
    // Knots whose gaps double: every bucket but the last few is nearly empty.
    std::vector<double> geometric{0.0};
    for (int i = 0; i < 60; ++i) geometric.push_back(std::ldexp(1.0, i - 30));
    sets.push_back({"doubling gaps", geometric});
    // With 2n buckets over [0, n - 1] the half-integers fall on bucket edges;
    // one step of 1.5 keeps the knots from being uniform.
    std::vector<double> edges;
    for (int i = 0; i < 200; ++i) edges.push_back(i < 100 ? 0.5 * i : 0.5 * i + 1.0);
    sets.push_back({"knots on bucket edges", edges});
    sets.push_back({"zero as the first knot", {0.0, 0.25, 1.0, 1.5, 3.0}});
    sets.push_back({"a span that overflows", {-1.5e308, -1.0, 0.0, 2.0, 1.5e308}});
    sets.push_back({"subnormal knots", {0.0, 4.9406564584124654e-324, 1e-323, 5e-323, 1e-322}});
    sets.push_back({"three knots", {-1.0, 0.0, 10.0}});
    return sets;
}

std::vector<double> probing_queries(const std::vector<double>& x) {
    std::vector<double> qs{-inf,          inf, not_a_number, -0.0, 0.0, std::nextafter(x.front(), -inf),
                           x.back() * 2.0};
    for (double v : x) {
        qs.push_back(v);
        qs.push_back(std::nextafter(v, -inf));
        qs.push_back(std::nextafter(v, inf));
    }
    std::mt19937_64 rng(31);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (std::size_t k = 0; k < 2 * x.size() + 64; ++k)
        qs.push_back(x.front() + (x.back() - x.front()) * (1.2 * unit(rng) - 0.1));
    std::shuffle(qs.begin(), qs.end(), rng);
    return qs;
}
}  // namespace

// The buckets are only a faster way to the table's interval: every query,
// one by one and in unsorted batches, gets the interval the definition gives.
TEST(Lookup, BucketsGiveTheIntervalOfTheTable) {
    for (const KnotSet& set : bucket_knot_sets()) {
        SCOPED_TRACE(set.name);
        const std::vector<double>& x = set.x;
        ASSERT_TRUE(std::is_sorted(x.begin(), x.end()));
        ASSERT_TRUE(std::adjacent_find(x.begin(), x.end()) == x.end());
        const lookup::Guide buckets(x, std::nullopt);
        ASSERT_TRUE(buckets.bucketed());
        const std::vector<double> qs = probing_queries(x);
        for (double q : qs) ASSERT_EQ(lookup::interval(x, buckets, q), by_definition(x, q)) << q;
        const std::vector<double> got = intervals(x, std::nullopt, qs, buckets);
        for (std::size_t k = 0; k < qs.size(); ++k)
            ASSERT_EQ(got[k], static_cast<double>(by_definition(x, qs[k]))) << qs[k];
    }
}

TEST(Lookup, GuideTakesNoTableWhereIndexArithmeticOrOneIntervalServes) {
    EXPECT_TRUE(lookup::Guide(std::vector<double>{0, 1, 2, 3}, 1.0).uniform());
    EXPECT_FALSE(lookup::Guide(std::vector<double>{0, 1, 2, 3}, 1.0).bucketed());
    EXPECT_FALSE(lookup::Guide(std::vector<double>{0, 1}, std::nullopt).bucketed());
    EXPECT_TRUE(lookup::Guide(std::vector<double>{0, 1, 3}, std::nullopt).bucketed());
}

// The uniform rule rests on a proof made at fit over the knots and the
// doubles just below them. Evenly spaced knots as users make them (i * h,
// a + i * h, linspace's a + i * (b - a) / (n - 1)) at offsets and scales
// where the arithmetic rounds either way: every query, one by one and in
// batches beyond the caches, gets the interval of the table, and the rule
// (not the buckets) serves them.
TEST(Lookup, UniformRuleGivesTheIntervalOfTheTable) {
    struct Spacing {
        double a, b;
        std::size_t n;
    };
    const Spacing spacings[] = {
        {0.0, 1.0, 1000},          {0.0, 699.3, 1000},     {-3.0, 7.0, 9001}, {1.7e9, 1.7e9 + 6e4, 1001},
        {5e-7, 5e-7 + 1e-9, 1001}, {-1e-300, 1e-300, 777}, {0.1, 0.3, 3},     {1e15, 1e15 + 4096.0, 4097}};
    for (const Spacing& sp : spacings)
        for (int form = 0; form < 3; ++form) {
            const double h = (sp.b - sp.a) / static_cast<double>(sp.n - 1);
            std::vector<double> x(sp.n);
            for (std::size_t i = 0; i < sp.n; ++i) {
                const double fi = static_cast<double>(i);
                x[i] = form == 0   ? fi * h + (sp.a - sp.a)
                       : form == 1 ? sp.a + fi * h
                                   : sp.a + fi * (sp.b - sp.a) / static_cast<double>(sp.n - 1);
            }
            if (form == 0 && sp.a != 0.0) continue;
            SCOPED_TRACE(std::to_string(sp.a) + " .. " + std::to_string(sp.b) + " form " +
                         std::to_string(form));
            const std::optional<double> inv = detect_uniform_spacing(x);
            ASSERT_TRUE(inv);
            const lookup::Guide guide(x, inv);
            EXPECT_TRUE(guide.uniform());
            const std::vector<double> qs = probing_queries(x);
            for (double q : qs) ASSERT_EQ(lookup::interval(x, guide, q), by_definition(x, q)) << q;
            const std::vector<double> got = intervals(x, inv, qs, guide);
            for (std::size_t k = 0; k < qs.size(); ++k)
                ASSERT_EQ(got[k], static_cast<double>(by_definition(x, qs[k]))) << qs[k];
        }
}

// The cores keep their guide in step with their knots: after add_point and
// after a restore an unsorted batch (the guide) gives the bits of a sorted
// one (the sweep, which needs no table).
namespace {
template <class Core>
void expect_unsorted_matches_sorted(const Core& core, const std::vector<double>& x) {
    std::vector<double> sorted = probing_queries(x);
    sorted.erase(std::remove_if(sorted.begin(), sorted.end(), [](double q) { return std::isnan(q); }),
                 sorted.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> unsorted(sorted.rbegin(), sorted.rend());
    std::vector<double> a(sorted.size()), b(sorted.size());
    ASSERT_TRUE(core.eval_many(sorted, a));
    ASSERT_TRUE(core.eval_many(unsorted, b));
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    for (std::size_t k = 0; k < a.size(); ++k) {
        const std::uint64_t want = bits(a[a.size() - 1 - k]);
        ASSERT_EQ(bits(b[k]), want) << unsorted[k];
        ASSERT_EQ(bits(core.eval(unsorted[k]).value()), want) << unsorted[k];
    }
}
}  // namespace

TEST(Lookup, CoresRebuildTheirGuideWithTheirKnots) {
    std::vector<double> x{0.0, 1.0, 2.5, 3.0, 4.25, 6.0, 6.5, 9.0};
    std::vector<double> y{1.0, -2.0, 0.5, 3.0, 2.0, -1.0, 0.0, 4.0};
    LinearCore linear;
    ASSERT_TRUE(linear.fit(x, y));
    // Points beyond both ends and inside move x_0, x_{n-1} and the buckets'
    // width: a stale table would send queries to wrong intervals.
    for (double p : {-5.0, 20.0, 0.5, 7.75, 100.0}) ASSERT_TRUE(linear.add_point(p, p * 0.5));
    ASSERT_TRUE(linear.update_y(std::vector<double>(linear.x_values().size(), 2.0)));
    expect_unsorted_matches_sorted(linear, linear.x_values());

    QuadraticCore quadratic;
    ASSERT_TRUE(quadratic.fit(x, y));
    QuadraticCore quadratic_back;
    const std::vector<double> flat(quadratic.coefficients().begin(), quadratic.coefficients().end());
    ASSERT_TRUE(quadratic_back.restore(x, flat));
    expect_unsorted_matches_sorted(quadratic_back, x);

    CubicSplineCore cubic;
    ASSERT_TRUE(cubic.fit(x, y));
    std::vector<double> segments;
    for (const CubicSegment& s : cubic.segments())
        segments.insert(segments.end(), {s.a, s.b, s.c, s.d, s.x_start});
    CubicSplineCore cubic_back;
    ASSERT_TRUE(cubic_back.restore(x, segments));
    expect_unsorted_matches_sorted(cubic_back, x);
}
