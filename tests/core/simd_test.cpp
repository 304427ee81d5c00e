/*
 * Checks how SIMD levels are named and parsed, how a level is chosen from an environment value,
 * how pinning works and how a PerLevel table picks an entry. choose_level is tested directly as a
 * function of the text and the supported level. The last test then checks that active() applies
 * that same choice to CURVANTA_SIMD. The pinning test changes the process-wide active level and
 * ends with unpin, which must bring back the level seen before any pin.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "simd.hpp"

using namespace curvanta;
using simd::Level;

TEST(SimdLevel, NamesAreExactAndReadBack) {
    // Every level this machine offers must read back from its own name.
    for (Level level : simd::levels_here()) EXPECT_EQ(simd::parse_level(simd::level_name(level)), level);
    EXPECT_EQ(simd::parse_level("generic"), Level::Generic);
    EXPECT_EQ(simd::parse_level("avx2"), Level::Avx2);
    EXPECT_EQ(simd::parse_level("avx512"), Level::Avx512);
    // Parsing is exact: no case folding, no trimming, and no near names or aliases.
    for (const char* text : {"", "AVX2", " avx2", "avx2 ", "avx", "avx512f", "sse2", "native"})
        EXPECT_EQ(simd::parse_level(text), std::nullopt) << '"' << text << '"';
}

TEST(SimdLevel, EnvironmentValueChoosesAtMostWhatTheProcessorRuns) {
    struct Case {
        const char* text;
        Level supported;
        Level chosen;
    };
    // A null text means the variable is unset and gives the supported level. A known name is
    // capped at the supported level, so "avx512" on an Avx2 processor gives Avx2. Text that does
    // not parse, including "" and "AVX2", also gives the supported level.
    const Case cases[] = {
        {nullptr, Level::Avx512, Level::Avx512},
        {"generic", Level::Avx512, Level::Generic},
        {"avx2", Level::Avx512, Level::Avx2},
        {"avx512", Level::Avx512, Level::Avx512},
        {"avx512", Level::Avx2, Level::Avx2},
        {"avx2", Level::Generic, Level::Generic},
        {"", Level::Avx2, Level::Avx2},
        {"AVX2", Level::Avx512, Level::Avx512},
        {"fastest", Level::Generic, Level::Generic},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE cannot take a null text, so the unset case gets a label.
        SCOPED_TRACE(c.text == nullptr ? "unset" : c.text);
        EXPECT_EQ(simd::choose_level(c.text, c.supported), c.chosen);
    }
}

TEST(SimdLevel, PinningHoldsUntilUnpinnedAndRefusesWhatTheProcessorLacks) {
    // EXPECT_LE relies on the levels being ordered Generic, Avx2, Avx512.
    const Level unpinned = simd::active();
    EXPECT_LE(unpinned, simd::supported());
    for (Level level : simd::levels_here()) {
        ASSERT_TRUE(simd::pin(level));
        EXPECT_EQ(simd::active(), level);
    }
    // Only a processor without AVX-512 can show a refused pin, and a refused pin must leave the
    // earlier pin in place.
    if (simd::supported() != Level::Avx512) {
        ASSERT_TRUE(simd::pin(Level::Generic));
        EXPECT_FALSE(simd::pin(Level::Avx512));
        EXPECT_EQ(simd::active(), Level::Generic);
    }
    simd::unpin();
    EXPECT_EQ(simd::active(), unpinned);
}

namespace {
int generic() {
    return 0;
}
int avx2() {
    return 2;
}
int avx512() {
    return 5;
}
}  // namespace

TEST(SimdLevel, AnEmptySlotFallsBackToTheLevelBelow) {
    // Slots not given stay empty, and at() on an empty slot returns the nearest filled level below
    // it. So no512 at Avx512 calls avx2 and returns 2, and only_generic returns 0 at both upper
    // levels.
    const simd::PerLevel<int (*)()> full{generic, avx2, avx512};
    const simd::PerLevel<int (*)()> no512{generic, avx2};
    const simd::PerLevel<int (*)()> only_generic{generic};
    EXPECT_EQ(full.at(Level::Generic)(), 0);
    EXPECT_EQ(full.at(Level::Avx2)(), 2);
    EXPECT_EQ(full.at(Level::Avx512)(), 5);
    EXPECT_EQ(no512.at(Level::Avx512)(), 2);
    EXPECT_EQ(only_generic.at(Level::Avx512)(), 0);
    EXPECT_EQ(only_generic.at(Level::Avx2)(), 0);
}

// The variable is read once per process, so each value is tried in a fresh
// one: the threadsafe death-test style runs the statement in a new execution
// of this program.
TEST(SimdLevel, CurvantaSimdIsReadFromTheEnvironment) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* text : {"generic", "avx2", "avx512", "sideways"}) {
        SCOPED_TRACE(text);
        // The parent computes the expected level, and the child must reach the same one from the
        // variable, including "sideways", which does not parse and so falls back.
        const Level expected = simd::choose_level(text, simd::supported());
        EXPECT_EXIT(
            {
                setenv("CURVANTA_SIMD", text, 1);
                std::exit(simd::active() == expected ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}
