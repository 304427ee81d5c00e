// Suites derived from AtEveryLevel run each test once at every SIMD level
// this processor has, with that level pinned for every kernel meanwhile:
//
//     class NewtonAtEveryLevel : public AtEveryLevel {};
//     INSTANTIATE_TEST_SUITE_P(Simd, NewtonAtEveryLevel, every_level(), level_label);
//     TEST_P(NewtonAtEveryLevel, ...) { ... }
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "simd.hpp"

namespace curvanta {

namespace simd {
// Test names and failure messages show the level's name.
inline void PrintTo(Level level, std::ostream* os) {
    *os << level_name(level);
}
}  // namespace simd

class AtEveryLevel : public testing::TestWithParam<simd::Level> {
protected:
    void SetUp() override { ASSERT_TRUE(simd::pin(GetParam())); }
    void TearDown() override { simd::unpin(); }
};

inline auto every_level() {
    return testing::ValuesIn(simd::levels_here());
}

inline std::string level_label(const testing::TestParamInfo<simd::Level>& info) {
    return simd::level_name(info.param);
}

}  // namespace curvanta
