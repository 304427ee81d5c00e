#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "lane_exp.hpp"

using namespace curvanta;

namespace {
// Whether y is one of the two doubles around the exact value, taken from
// long double's exp (64-bit significand: 11 bits to spare).
bool faithful(double x, double y) {
    const long double exact = std::exp(static_cast<long double>(x));
    const double nearest = static_cast<double>(exact);
    if (y == nearest) return true;
    const double other = static_cast<long double>(nearest) <= exact
                             ? std::nextafter(nearest, std::numeric_limits<double>::infinity())
                             : std::nextafter(nearest, -std::numeric_limits<double>::infinity());
    return y == other;
}
}  // namespace

// The Gaussian kernel takes exp of -(eps^2 r) r: every argument from 0 down to
// where the results become subnormal and then 0, spread evenly and, for the
// small ones, in every binade.
TEST(LaneExp, FaithfulOverTheKernelsArguments) {
    std::mt19937_64 gen(5);
    std::uniform_real_distribution<double> even(-746.0, 0.0);
    std::uniform_real_distribution<double> subnormal(-745.2, -708.3);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    std::int64_t failures = 0;
    for (int i = 0; i < 10'000'000; ++i) {
        double x;
        switch (i % 4) {
            case 0:
            case 1:
                x = even(gen);
                break;
            case 2:
                x = subnormal(gen);
                break;
            default:
                x = -std::ldexp(mantissa(gen), -(i / 4) % 1080 + 9);  // every binade from 2^9 down to 2^-1070
        }
        const double y = lane_exp::exp(x);
        if (!faithful(x, y) && ++failures <= 5)
            ADD_FAILURE() << std::hexfloat << "exp(" << x << ") gave " << y;
    }
    EXPECT_EQ(failures, 0);
}

TEST(LaneExp, EndsOfTheRange) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(lane_exp::exp(0.0), 1.0);
    EXPECT_EQ(lane_exp::exp(-0.0), 1.0);
    EXPECT_EQ(lane_exp::exp(-inf), 0.0);
    EXPECT_EQ(lane_exp::exp(inf), inf);
    EXPECT_TRUE(std::isnan(lane_exp::exp(std::nan(""))));
    EXPECT_EQ(lane_exp::exp(-1e300), 0.0);
    EXPECT_EQ(lane_exp::exp(1e300), inf);
    EXPECT_EQ(lane_exp::exp(709.78), std::exp(709.78));  // just below overflow
    EXPECT_EQ(lane_exp::exp(709.79), inf);
    EXPECT_EQ(lane_exp::exp(-745.1332191019411), std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(lane_exp::exp(-745.14), 0.0);
    for (double x : {1.0, -1.0, 0.5, 700.0, 1e-10, -1e-10, -708.5, -740.0})
        EXPECT_TRUE(faithful(x, lane_exp::exp(x))) << x;
}

// A lane's bits do not depend on the vector's width or on its neighbours.
TEST(LaneExp, EveryWidthGivesTheScalarBits) {
    std::mt19937_64 gen(8);
    std::uniform_real_distribution<double> u(-800.0, 720.0);
    for (int round = 0; round < 1000; ++round) {
        double in[8], out2[8], out4[8], out8[8];
        for (double& v : in) v = u(gen);
        in[round % 8] = std::nan("");
        for (int i = 0; i < 8; i += 2) simd::store(out2 + i, lane_exp::exp(simd::load<simd::v2d>(in + i)));
        for (int i = 0; i < 8; i += 4) simd::store(out4 + i, lane_exp::exp(simd::load<simd::v4d>(in + i)));
        simd::store(out8, lane_exp::exp(simd::load<simd::v8d>(in)));
        for (int l = 0; l < 8; ++l) {
            const double one = lane_exp::exp(in[l]);
            ASSERT_EQ(std::bit_cast<std::uint64_t>(out2[l]), std::bit_cast<std::uint64_t>(one)) << in[l];
            ASSERT_EQ(std::bit_cast<std::uint64_t>(out4[l]), std::bit_cast<std::uint64_t>(one)) << in[l];
            ASSERT_EQ(std::bit_cast<std::uint64_t>(out8[l]), std::bit_cast<std::uint64_t>(one)) << in[l];
        }
    }
}
