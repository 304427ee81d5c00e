#include "simd.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace curvanta::simd {

namespace {
constexpr Level all_levels[] = {Level::Generic, Level::Avx2, Level::Avx512};

Level detect() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    // __builtin_cpu_supports also checks that the OS saves the wide registers.
    // An avx512 kernel may leave its slot empty or finish short remainders in
    // four lanes: the level includes the one below it.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2")) return Level::Avx512;
    if (__builtin_cpu_supports("avx2")) return Level::Avx2;
#endif
    return Level::Generic;
}

// -1: nothing pinned; otherwise the pinned Level.
std::atomic<int> pinned{-1};
}  // namespace

const char* level_name(Level level) noexcept {
    constexpr const char* names[] = {"generic", "avx2", "avx512"};
    return names[static_cast<int>(level)];
}

std::optional<Level> parse_level(std::string_view text) noexcept {
    for (Level level : all_levels)
        if (text == level_name(level)) return level;
    return std::nullopt;
}

Level choose_level(const char* text, Level supported) noexcept {
    if (text == nullptr) return supported;
    const std::optional<Level> wanted = parse_level(text);
    if (!wanted) return supported;
    return std::min(*wanted, supported);
}

Level supported() noexcept {
    static const Level level = detect();  // thread-safe one-time initialisation
    return level;
}

std::vector<Level> levels_here() {
    std::vector<Level> levels;
    for (Level level : all_levels)
        if (level <= supported()) levels.push_back(level);
    return levels;
}

Level active() noexcept {
    const int p = pinned.load(std::memory_order_relaxed);
    if (p >= 0) return static_cast<Level>(p);
    static const Level chosen = choose_level(std::getenv("CURVANTA_SIMD"), supported());
    return chosen;
}

bool pin(Level level) noexcept {
    if (level > supported()) return false;
    pinned.store(static_cast<int>(level), std::memory_order_relaxed);
    return true;
}

void unpin() noexcept {
    pinned.store(-1, std::memory_order_relaxed);
}

}  // namespace curvanta::simd
