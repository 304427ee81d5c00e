// Checks that the three piecewise cores' calculus shares: a batch of
// derivatives gives each query the bits of the single derivative, on every
// lookup path (the sweep for sorted batches, index arithmetic on uniform
// knots, the search otherwise).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core_trait.hpp"

namespace curvanta::testing_calculus {

inline bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The knots, the midpoints, points beyond both ends and `extra` random
// points over the range and a little past it, sorted.
inline std::vector<double> queries_over(const std::vector<double>& x, std::size_t extra, std::uint64_t seed) {
    std::vector<double> qs = x;
    for (std::size_t i = 0; i + 1 < x.size(); ++i) qs.push_back(0.5 * (x[i] + x[i + 1]));
    const double span = x.back() - x.front() + 1.0;
    qs.insert(qs.end(), {x.front() - span, x.front() - 1e-9, x.back() + 1e-9, x.back() + span});
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> pick(x.front() - 0.1 * span, x.back() + 0.1 * span);
    for (std::size_t k = 0; k < extra; ++k) qs.push_back(pick(rng));
    std::sort(qs.begin(), qs.end());
    return qs;
}

// derivative_many over the sorted queries, then over them shuffled with two
// NaN among them, against derivative one query at a time.
template <class Core>
void expect_batches_give_single_bits(const Core& core, std::vector<double> qs, std::uint64_t order) {
    for (const bool sorted : {true, false}) {
        SCOPED_TRACE(sorted ? "sorted" : "shuffled");
        if (!sorted) {
            std::mt19937_64 rng(order + 17);
            qs.push_back(std::numeric_limits<double>::quiet_NaN());
            qs.insert(qs.begin() + static_cast<std::ptrdiff_t>(qs.size() / 3),
                      std::numeric_limits<double>::quiet_NaN());
            std::shuffle(qs.begin(), qs.end(), rng);
        }
        std::vector<double> out(qs.size(), -777.0);
        ASSERT_TRUE(core.derivative_many(qs, order, out));
        for (std::size_t k = 0; k < qs.size(); ++k) {
            const Result<double> one = core.derivative(qs[k], order);
            ASSERT_TRUE(one);
            ASSERT_TRUE(same_bits(out[k], one.value())) << "query " << qs[k] << " order " << order;
        }
    }
}

// expect_batches_give_single_bits for orders 0 .. max_order + 1, on 300
// unevenly spaced knots (the sweep and the search) and on 300 uniform ones
// (the index arithmetic), with random values.
template <class Core>
void expect_every_path_gives_single_bits(std::uint64_t max_order, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> gap(0.1, 2.0), val(-5, 5);
    std::vector<double> uneven{0.0}, uniform;
    for (int i = 1; i < 300; ++i) uneven.push_back(uneven.back() + gap(rng));
    for (int i = 0; i < 300; ++i) uniform.push_back(0.25 * i - 3);
    for (const std::vector<double>* x : {&uneven, &uniform}) {
        SCOPED_TRACE(x == &uniform ? "uniform" : "uneven");
        std::vector<double> y(x->size());
        for (double& v : y) v = val(rng);
        Core core;
        ASSERT_TRUE(core.fit(*x, y));
        EXPECT_EQ(core.inv_spacing().has_value(), x == &uniform);
        for (std::uint64_t order = 0; order <= max_order + 1; ++order)
            expect_batches_give_single_bits(core, queries_over(*x, 5000, order), order);
    }
}

// The rules every core's calculus shares, on a fitted core (a < b inside
// its range) and on a fresh one.
template <class Core>
void expect_shared_rules(const Core& core, double a, double b) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::string not_fitted = "Interpolator not fitted. Call fit(x, y) first.";
    const Core fresh;
    std::vector<double> out(2, -1.0);
    const std::vector<double> two{a, b};
    EXPECT_EQ(fresh.derivative(a, 1).error().message(), not_fitted);
    EXPECT_EQ(fresh.derivative_many(two, 1, out).error().message(), not_fitted);
    EXPECT_EQ(fresh.integrate(a, inf).error().message(), not_fitted);  // before the bounds

    std::vector<double> three(3, -1.0);
    EXPECT_EQ(core.derivative_many(two, 1, three).error().message(),
              "input and output must have the same length (2 vs 3)");
    EXPECT_EQ(three, std::vector<double>(3, -1.0));
    EXPECT_EQ(core.integrate(0.5, inf).error().message(),
              "integration bounds must be finite, got a = 0.5, b = inf");
    EXPECT_EQ(core.integrate(-inf, nan).error().message(),
              "integration bounds must be finite, got a = -inf, b = NaN");
    EXPECT_TRUE(std::isnan(core.integrate(nan, b).value()));
    EXPECT_TRUE(std::isnan(core.integrate(a, nan).value()));
    EXPECT_TRUE(same_bits(core.integrate(a, a).value(), 0.0));
    EXPECT_TRUE(same_bits(core.integrate(b, a).value(), -core.integrate(a, b).value()));
    for (std::uint64_t order = 0; order < 6; ++order) {
        EXPECT_TRUE(std::isnan(core.derivative(nan, order).value())) << order;
        ASSERT_TRUE(core.derivative_many(std::vector<double>{nan, nan}, order, out));
        EXPECT_TRUE(std::isnan(out[0]) && std::isnan(out[1])) << order;
    }
    EXPECT_TRUE(same_bits(core.derivative(a, 0).value(), core.eval(a).value()));
}

}  // namespace curvanta::testing_calculus
