// The batch paths of LinearCore (forward sweep, checked index arithmetic,
// halving search, each in blocks, lanes or streams) against the plain rule
// evaluated one query at a time, bit for bit. The sizes below straddle every
// block, lane and stream boundary, and the batches include those that turn
// out unsorted only late, after part of the output was already swept.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "linear_core.hpp"

using namespace curvanta;

namespace {

double segment(const LinearCore& c, double q, std::size_t i) {
    return (q - c.x_values()[i]) * c.slopes()[i] + c.y_values()[i];
}

// The plain rule, one query at a time: the end values outside the knots,
// else the segment [x_i, x_{i+1}) that holds q (std::upper_bound).
double reference_eval(const LinearCore& c, double q) {
    const auto& x = c.x_values();
    const auto& y = c.y_values();
    const std::size_t n = x.size();
    if (n == 1) return y[0];
    if (q <= x[0]) return y[0];
    if (q >= x[n - 1]) return y[n - 1];
    if (std::isnan(q)) return segment(c, q, 0);
    const auto i = static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), q) - x.begin()) - 1;
    return segment(c, q, i);
}

std::vector<double> reference_many(const LinearCore& c, const std::vector<double>& xs) {
    std::vector<double> out(xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) out[i] = reference_eval(c, xs[i]);
    return out;
}

// Index of the first difference in bits, or -1.
long first_difference(const std::vector<double>& a, const std::vector<double>& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i]))
            return static_cast<long>(i);
    return -1;
}

struct Knots {
    std::vector<double> x, y;
};

Knots make_knots(std::size_t n, bool uniform, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Knots k;
    const double origin = -3.0 + unit(rng);
    const double h = 0.25 + unit(rng);
    for (std::size_t i = 0; i < n; ++i) {
        const double fi = static_cast<double>(i);
        k.x.push_back(uniform ? origin + fi * h : origin + (fi + 0.9 * unit(rng)) * h);
        k.y.push_back(unit(rng) * 10.0 - 5.0);
    }
    return k;
}

// Batches of `m` queries of several kinds over the knots x.
std::vector<std::pair<std::string, std::vector<double>>> make_batches(const std::vector<double>& x,
                                                                      std::size_t m, std::mt19937_64& rng) {
    const double lo = x.front() - 1.0;
    const double hi = x.back() + 1.0;
    std::uniform_real_distribution<double> span(lo, hi);
    std::uniform_int_distribution<std::size_t> pick(0, x.size() - 1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    std::vector<std::pair<std::string, std::vector<double>>> batches;
    std::vector<double> random(m), knots(m), mixed(m);
    for (std::size_t i = 0; i < m; ++i) {
        random[i] = span(rng);
        knots[i] = x[pick(rng)];
        mixed[i] = i % 3 == 0 ? knots[i] : random[i];
    }
    batches.emplace_back("random", random);
    batches.emplace_back("knots", knots);
    std::sort(random.begin(), random.end());
    std::sort(mixed.begin(), mixed.end());
    batches.emplace_back("sorted", random);
    batches.emplace_back("sorted with knots", mixed);
    if (m >= 2) {
        std::vector<double> late = random;
        std::swap(late[m - 1], late[m - 2]);
        if (late[m - 1] != late[m - 2]) batches.emplace_back("unsorted at the end", late);
        std::vector<double> with_nan = random;
        with_nan[m / 2] = nan;
        batches.emplace_back("sorted but a NaN", with_nan);
        std::vector<double> ends = random;
        ends.front() = -inf;
        ends.back() = inf;
        batches.emplace_back("sorted from -inf to inf", ends);
    }
    if (m == 1) {
        batches.emplace_back("NaN alone", std::vector<double>{nan});
        batches.emplace_back("inf alone", std::vector<double>{inf});
    }
    return batches;
}

}  // namespace

TEST(LinearCorePaths, BatchesMatchThePlainLookupsBitForBit) {
    std::mt19937_64 rng(20240611);
    const std::size_t knot_counts[] = {1, 2, 3, 4, 5, 8, 9, 17, 100, 1000, 40000};
    const std::size_t batch_sizes[] = {0, 1, 2, 7, 8, 9, 16, 17, 2047, 2048, 2049, 4095, 4099, 5000};
    for (const std::size_t n : knot_counts) {
        for (const bool uniform : {true, false}) {
            const Knots k = make_knots(n, uniform, rng);
            LinearCore core;
            ASSERT_TRUE(core.fit(k.x, k.y));
            if (n >= 3) {
                ASSERT_EQ(core.inv_spacing().has_value(), uniform) << n;
            }
            for (const std::size_t m : batch_sizes) {
                for (const auto& [kind, xs] : make_batches(k.x, m, rng)) {
                    SCOPED_TRACE(std::to_string(n) + (uniform ? " uniform" : " uneven") + " knots, " +
                                 std::to_string(m) + " queries, " + kind);
                    std::vector<double> out(xs.size(), -777.0);
                    ASSERT_TRUE(core.eval_many(xs, out));
                    const std::vector<double> expected = reference_many(core, xs);
                    EXPECT_EQ(first_difference(out, expected), -1);
                    std::vector<double> single(xs.size());
                    for (std::size_t i = 0; i < xs.size(); ++i) single[i] = core.eval(xs[i]).value();
                    std::vector<double> expected_single(xs.size());
                    for (std::size_t i = 0; i < xs.size(); ++i)
                        expected_single[i] = reference_eval(core, xs[i]);
                    EXPECT_EQ(first_difference(single, expected_single), -1);
                }
            }
        }
    }
}

// Sorted queries that cross several knots each, then stay within one: the
// sweep changes its loop shape between blocks and must keep its cursor.
TEST(LinearCorePaths, SweepKeepsItsCursorAcrossBlocks) {
    std::mt19937_64 rng(7);
    const Knots k = make_knots(60000, false, rng);
    LinearCore core;
    ASSERT_TRUE(core.fit(k.x, k.y));
    std::vector<double> xs;
    for (std::size_t i = 0; i < 3000; ++i) xs.push_back(k.x[i * 10] + 0.01);     // ten knots a query
    for (std::size_t i = 0; i < 5000; ++i) xs.push_back(k.x[30000] + 1e-6 * i);  // one segment
    for (std::size_t i = 0; i < 3000; ++i) xs.push_back(k.x[30001 + i * 9]);     // exactly on knots
    ASSERT_TRUE(std::is_sorted(xs.begin(), xs.end()));
    std::vector<double> out(xs.size());
    ASSERT_TRUE(core.eval_many(xs, out));
    EXPECT_EQ(first_difference(out, reference_many(core, xs)), -1);
}
