// Fixed-width vectors of doubles for the kernels that process several
// independent values side by side (GCC/Clang vector extensions). Every lane
// sees exactly the operations of the scalar code: +, -, * and / are plain
// IEEE operations per lane, and -ffp-contract=off keeps a*b+c unfused. The
// wide types are used only inside functions that are compiled for a target
// that has them (or lowered piecewise on the baseline), never passed across
// units.
#pragma once

#include <cstddef>
#include <cstring>

// Always inlined within each unit: the note that wide vector arguments change
// the ABI between targets does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace curvanta::lanes {

typedef double v8d __attribute__((vector_size(64), aligned(8)));
typedef double v4d __attribute__((vector_size(32), aligned(8)));
typedef double v2d __attribute__((vector_size(16), aligned(8)));

template <class V>
constexpr std::size_t width = sizeof(V) / sizeof(double);

template <class V>
[[gnu::always_inline]] inline V load(const double* p) {
    V v;
    std::memcpy(&v, p, sizeof(V));
    return v;
}

template <class V>
[[gnu::always_inline]] inline void store(double* p, V v) {
    std::memcpy(p, &v, sizeof(V));
}

// Which code the running processor can take; the kernels come in one
// version per level.
enum class Level { Baseline, Avx2, Avx512 };

inline Level detect_level() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return Level::Avx512;
    if (__builtin_cpu_supports("avx2")) return Level::Avx2;
#endif
    return Level::Baseline;
}

}  // namespace curvanta::lanes
