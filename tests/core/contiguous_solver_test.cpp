#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core_trait.hpp"
#include "thread_pool.hpp"
#include "every_level.hpp"

using namespace curvanta;

namespace {
using Rows = std::vector<std::vector<double>>;

std::vector<double> flatten(const Rows& a) {
    std::vector<double> flat;
    for (const auto& row : a) flat.insert(flat.end(), row.begin(), row.end());
    return flat;
}

// Same bits, any NaN matching any NaN (payloads are not part of the contract).
bool same_bits(double u, double v) {
    if (std::isnan(u) || std::isnan(v)) return std::isnan(u) && std::isnan(v);
    return std::bit_cast<std::uint64_t>(u) == std::bit_cast<std::uint64_t>(v);
}

// "ok" for a solution that matches bit for bit, the row solver's message when
// both fail with the same message, and a description of the difference otherwise.
std::string compare_solvers(const Rows& a, const std::vector<double>& b) {
    auto rows = solve_linear_system(a, b);
    auto flat = solve_linear_system_contiguous(flatten(a), b);
    if (bool(rows) != bool(flat)) return "one solver failed, the other did not";
    if (!rows) {
        const std::string m = rows.error().message();
        return m == flat.error().message() ? m : m + " vs " + flat.error().message();
    }
    for (std::size_t i = 0; i < b.size(); ++i)
        if (!same_bits(rows.value()[i], flat.value()[i])) return "solutions differ at " + std::to_string(i);
    return "ok";
}

Rows random_rows(std::size_t n, std::mt19937_64& gen) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    Rows a(n, std::vector<double>(n));
    for (auto& row : a)
        for (double& v : row) v = u(gen);
    return a;
}

std::vector<double> random_vector(std::size_t n, std::mt19937_64& gen) {
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> b(n);
    for (double& v : b) v = u(gen);
    return b;
}
}  // namespace

class SolveLinearSystemContiguous : public AtEveryLevel {};
INSTANTIATE_TEST_SUITE_P(Simd, SolveLinearSystemContiguous, every_level(), level_label);

TEST_P(SolveLinearSystemContiguous, DocumentedCases) {
    const auto solved = [](const Rows& a, std::vector<double> b) {
        auto r = solve_linear_system_contiguous(flatten(a), std::move(b));
        EXPECT_TRUE(r);
        return r ? r.value() : std::vector<double>{};
    };
    const auto failure = [](const Rows& a, std::vector<double> b) {
        auto r = solve_linear_system_contiguous(flatten(a), std::move(b));
        EXPECT_FALSE(r);
        return r ? std::string() : r.error().message();
    };
    EXPECT_TRUE(solved({}, {}).empty());
    EXPECT_EQ(solved({{4}}, {2}), std::vector<double>({0.5}));
    EXPECT_EQ(solved({{0, 1}, {1, 0}}, {2, 3}), std::vector<double>({3, 2}));
    EXPECT_EQ(solved({{1, 1}, {-1, 1}}, {2, 0}), std::vector<double>({1, 1}));
    EXPECT_EQ(solved({{1e-12}}, {1}), std::vector<double>({1e12}));
    EXPECT_EQ(failure({{1e-13}}, {1}), "Singular matrix near pivot 0");
    EXPECT_EQ(failure({{1, 2}, {2, 4}}, {3, 6}), "Singular matrix near pivot 1");
    EXPECT_EQ(failure({{1e-13, 0}, {0, 1e-13}}, {1, 1}), "Singular matrix near pivot 0");
}

// Every size from 1 to 300 crosses each blocking boundary of the elimination.
TEST_P(SolveLinearSystemContiguous, SameBitsAsTheRowSolver) {
    std::mt19937_64 gen(20261217);
    for (std::size_t n = 1; n <= 300; ++n) {
        SCOPED_TRACE("n = " + std::to_string(n));
        EXPECT_EQ(compare_solvers(random_rows(n, gen), random_vector(n, gen)), "ok");
    }
}

// Large trailing blocks are split by columns over the pool, and the next
// panel is eliminated while the rest of the trailing block is updated: any
// thread count gives the row solver's bits, and fails at its pivot. The sizes
// put the last panel and the last chunk of columns at every kind of edge (one
// column, a full tile, a full panel, ragged), and both sides of the
// trailing size from which a step is split; a failure falls in a panel that is
// eliminated alongside the others' updates.
TEST_P(SolveLinearSystemContiguous, SameBitsOnEveryThreadCount) {
    const std::size_t before = num_threads();
    std::mt19937_64 gen(7);
    for (std::size_t n : {257u, 320u, 391u, 451u}) {
        const Rows a = random_rows(n, gen);
        const std::vector<double> b = random_vector(n, gen);
        // Columns below 150 vanish from row 150 on, whose rows are tiny.
        Rows singular = random_rows(n, gen);
        for (std::size_t r = 150; r < n; ++r)
            for (std::size_t c = 0; c < n; ++c) singular[r][c] = c < 150 ? 0.0 : singular[r][c] * 1e-14;
        std::shuffle(singular.begin(), singular.end(), gen);
        for (std::size_t threads : {1u, 2u, 3u, 8u}) {
            SCOPED_TRACE("n = " + std::to_string(n) + ", threads = " + std::to_string(threads));
            set_num_threads(threads);
            EXPECT_EQ(compare_solvers(a, b), "ok");
            EXPECT_EQ(compare_solvers(singular, b), "Singular matrix near pivot 150");
        }
    }
    set_num_threads(before);
}

// Columns below `j` are zero in the rows from `j` on, and those rows are
// tiny, so column j has no acceptable pivot; the rows are shuffled so that
// exchanges are needed before that.
TEST_P(SolveLinearSystemContiguous, FailsAtTheSamePivot) {
    std::mt19937_64 gen(7);
    for (std::size_t n : {2u, 3u, 9u, 31u, 64u, 65u, 100u, 129u, 200u, 300u}) {
        for (std::size_t j : {std::size_t{0}, n / 3, n / 2, n - 1}) {
            SCOPED_TRACE("n = " + std::to_string(n) + ", j = " + std::to_string(j));
            Rows a = random_rows(n, gen);
            for (std::size_t r = j; r < n; ++r)
                for (std::size_t c = 0; c < n; ++c) a[r][c] = c < j ? 0.0 : a[r][c] * 1e-14;
            std::shuffle(a.begin(), a.end(), gen);
            EXPECT_EQ(compare_solvers(a, random_vector(n, gen)),
                      "Singular matrix near pivot " + std::to_string(j));
        }
    }
}

TEST_P(SolveLinearSystemContiguous, NonFiniteEntriesFlowTheSameWay) {
    std::mt19937_64 gen(11);
    for (std::size_t n : {1u, 5u, 70u, 150u}) {
        for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
            Rows a = random_rows(n, gen);
            a[n / 2][n / 3] = bad;
            std::vector<double> b = random_vector(n, gen);
            b[n - 1] = n > 1 ? b[n - 1] : bad;
            SCOPED_TRACE("n = " + std::to_string(n));
            const std::string verdict = compare_solvers(a, b);
            EXPECT_TRUE(verdict == "ok" || verdict.rfind("Singular matrix near pivot ", 0) == 0) << verdict;
        }
    }
}

// Exact ties between candidate pivots keep the upper row in both solvers.
TEST_P(SolveLinearSystemContiguous, TiesAndIntegerMatrices) {
    std::mt19937_64 gen(3);
    std::uniform_int_distribution<int> small(-2, 2);
    for (std::size_t n = 1; n <= 80; ++n) {
        Rows a(n, std::vector<double>(n));
        for (auto& row : a)
            for (double& v : row) v = small(gen);
        std::vector<double> b(n);
        for (double& v : b) v = small(gen);
        SCOPED_TRACE("n = " + std::to_string(n));
        const std::string verdict = compare_solvers(a, b);
        EXPECT_TRUE(verdict == "ok" || verdict.rfind("Singular matrix near pivot ", 0) == 0) << verdict;
    }
}
