// Microbenchmarks of LinearCore: eval_many over one million queries and fit
// of one million points.
//
// The data come from splitmix64 with fixed seeds, turned into doubles with
// exact operations only, so that benchmarks/bench_linear.py can rebuild the
// very same knots and queries with NumPy and compare the Python call with
// eval_many alone on identical input. Keep the two generators in step.
//
// Workloads (eval_many): knots 1,000 or 1,000,000 on [0, 1], uniform
// (x_i = i * (1 / (n - 1))) or jittered (x_i = (i + 0.8 u_i) / (n - 1));
// 1,000,000 queries u_j in [0, 1), in generated order ("random") or sorted
// ascending ("sorted"). The output buffer is allocated once, outside the
// timing: this is the cost of the core alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "linear_core.hpp"

namespace {

using curvanta::LinearCore;

constexpr std::uint64_t knot_seed = 1;
constexpr std::uint64_t value_seed = 2;
constexpr std::uint64_t query_seed = 3;
constexpr std::uint64_t shuffle_seed = 4;
constexpr std::size_t query_count = 1'000'000;

// Element i of the stream `seed`: splitmix64 of seed * 2^32 + i + 1.
std::uint64_t splitmix(std::uint64_t seed, std::uint64_t i) {
    std::uint64_t z = (seed << 32) + (i + 1) * 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Uniform in [0, 1): the top 53 bits, scaled exactly.
double unit(std::uint64_t seed, std::uint64_t i) {
    return static_cast<double>(splitmix(seed, i) >> 11) * 0x1p-53;
}

std::vector<double> make_knots(std::size_t n, bool uniform) {
    std::vector<double> x(n);
    const double h = 1.0 / static_cast<double>(n - 1);
    for (std::size_t i = 0; i < n; ++i) {
        const double fi = static_cast<double>(i);
        x[i] = uniform ? fi * h : (fi + 0.8 * unit(knot_seed, i)) / static_cast<double>(n - 1);
    }
    return x;
}

std::vector<double> make_values(std::size_t n) {
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i) y[i] = unit(value_seed, i);
    return y;
}

std::vector<double> make_queries(bool sorted) {
    std::vector<double> q(query_count);
    for (std::size_t j = 0; j < query_count; ++j) q[j] = unit(query_seed, j);
    if (sorted) std::sort(q.begin(), q.end());
    return q;
}

// 32 bits that change with any value or order of the data, reported as the
// counter "data" so that the Python side can check it built the same.
std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::uint64_t fingerprint(const std::vector<double>& v, std::uint64_t salt) {
    std::uint64_t h = 0;
    for (std::size_t i = 0; i < v.size(); ++i)
        h ^= mix(std::bit_cast<std::uint64_t>(v[i]) + (salt * 0x100000000ULL + i) * 0x9E3779B97F4A7C15ULL);
    return h;
}

double fold32(std::uint64_t h) {
    return static_cast<double>((h ^ (h >> 32)) & 0xFFFFFFFFULL);
}

LinearCore fitted_core(std::size_t n, bool uniform) {
    LinearCore core;
    if (!core.fit(make_knots(n, uniform), make_values(n))) std::abort();
    return core;
}

// Args: knots, uniform (0/1), sorted queries (0/1).
void BM_EvalMany(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const bool uniform = state.range(1) != 0;
    const bool sorted = state.range(2) != 0;
    const LinearCore core = fitted_core(n, uniform);
    if (core.inv_spacing().has_value() != uniform) {
        state.SkipWithError("the knots did not come out as intended");
        return;
    }
    const std::vector<double> queries = make_queries(sorted);
    std::vector<double> out(queries.size());
    for (auto _ : state) {
        const bool ok = static_cast<bool>(core.eval_many(queries, out));
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(queries.size()));
    state.counters["data"] =
        fold32(fingerprint(core.x_values(), 1) ^ fingerprint(core.y_values(), 2) ^ fingerprint(queries, 3));
}
BENCHMARK(BM_EvalMany)
    ->ArgNames({"knots", "uniform", "sorted"})
    ->ArgsProduct({{1'000, 1'000'000}, {1, 0}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);

// Args: points, shuffled input (0/1). The copies that fit consumes are made
// outside the timing.
void BM_Fit(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const bool shuffled = state.range(1) != 0;
    std::vector<double> x = make_knots(n, false);
    std::vector<double> y = make_values(n);
    if (shuffled) {
        for (std::size_t i = n - 1; i > 0; --i) {  // Fisher-Yates
            const std::size_t k = splitmix(shuffle_seed, i) % (i + 1);
            std::swap(x[i], x[k]);
            std::swap(y[i], y[k]);
        }
    }
    LinearCore core;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<double> xc = x;
        std::vector<double> yc = y;
        state.ResumeTiming();
        const bool ok = static_cast<bool>(core.fit(std::move(xc), std::move(yc)));
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_Fit)
    ->ArgNames({"points", "shuffled"})
    ->ArgsProduct({{1'000'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
