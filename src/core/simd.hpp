// The one place that knows about vector lanes and processor levels.
//
// Vector types: fixed-width vectors of doubles (GCC/Clang vector extensions)
// for the kernels that process several independent values side by side.
// +, -, * and / act lane by lane as plain IEEE operations, and the build's
// -ffp-contract=off keeps a*b+c unfused, so a lane performs exactly the
// operations of the scalar code in the scalar order: the lane width changes
// the speed of a kernel, never its bits. A wide type is used only inside
// functions compiled for a target that has it (or lowered piecewise on the
// baseline) and never crosses a unit boundary.
//
// Levels: each kernel comes in one version per level, and `active()` says
// which one to run:
//     generic  two-lane vectors, any processor (SSE2 on x86-64, NEON on AArch64)
//     avx2     four-lane vectors; the processor and the OS support AVX2
//     avx512   eight-lane vectors; also AVX-512F
// `supported()` is the widest level the running processor offers. The
// environment variable CURVANTA_SIMD, read once on first use, may choose a
// lower one: "generic", "avx2" or "avx512", exactly so spelled. A level the
// processor lacks is clamped to `supported()`; an empty or unknown value is
// ignored. Tests pin a level for the whole process with `pin`.
#pragma once

#include <bit>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

// Kernels are always inlined within each unit: the note that wide vector
// arguments change the ABI between targets does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace curvanta::simd {

// aligned(8): loads and stores go through memcpy from any double, and locals
// of the wide types need no realigned stack frame on the baseline target.
typedef double v2d __attribute__((vector_size(16), aligned(8)));
typedef double v4d __attribute__((vector_size(32), aligned(8)));
typedef double v8d __attribute__((vector_size(64), aligned(8)));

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

// Every lane set to v. Not `V{} + v`: 0.0 + -0.0 is +0.0, and a broadcast
// value must keep the sign of its zero. Filled through a reference: returning
// a wide vector from a function compiled without the wide target would change
// its ABI.
template <class V>
[[gnu::always_inline]] inline void broadcast(V& r, double v) {
    for (std::size_t l = 0; l < width<V>; ++l) r[l] = v;
}

// broadcast as a value, for kernels written once for vectors and for a plain
// double (V = double gives v itself).
template <class V>
[[gnu::always_inline]] inline V splat(double v) {
    if constexpr (sizeof(V) == sizeof(double)) {
        return v;
    } else {
        V r;
        broadcast(r, v);
        return r;
    }
}

// `a` in the lanes where the comparison mask m is set, `b` in the others.
template <class V, class Mask>
[[gnu::always_inline]] inline V where(Mask m, V a, V b) {
    // The builtin, not std::bit_cast: unoptimised builds call std::bit_cast
    // as a function compiled for the baseline target, which takes a 64-byte
    // vector by another convention than the AVX-512 caller passes it (a
    // crash in debug and coverage builds).
    return __builtin_bit_cast(V, (m & __builtin_bit_cast(Mask, a)) | (~m & __builtin_bit_cast(Mask, b)));
}

// `a` in the lanes where q equals k, `b` in the others (also for one double).
template <class V>
[[gnu::always_inline]] inline V where_equal(V q, V k, V a, V b) {
    if constexpr (sizeof(V) == sizeof(double))
        return q == k ? a : b;
    else
        return where(q == k, a, b);
}

// Ordered: a processor that runs a level runs every level below it.
enum class Level { Generic, Avx2, Avx512 };

// "generic", "avx2", "avx512".
const char* level_name(Level level) noexcept;

// The level named exactly by `text`, if any.
std::optional<Level> parse_level(std::string_view text) noexcept;

// The level that a CURVANTA_SIMD value selects on a processor whose widest
// level is `supported` (`text` null when the variable is unset).
Level choose_level(const char* text, Level supported) noexcept;

// The widest level this processor and its OS run.
Level supported() noexcept;

// Every level up to supported(), generic first.
std::vector<Level> levels_here();

// The level the kernels run at: the pinned one, else the one chosen from
// CURVANTA_SIMD and supported() on first use.
Level active() noexcept;

// Pins the level of every kernel in the process until `unpin`; refuses (and
// changes nothing) for a level above supported(). For tests, which pin and
// unpin around single-threaded code: a kernel running meanwhile on another
// thread may take either level.
bool pin(Level level) noexcept;
void unpin() noexcept;

// A kernel's versions by level. An empty slot falls back to the level below
// (a kernel with nothing to gain from eight lanes leaves `avx512` empty), so
// that on processors without the wide targets only `generic` need be set.
template <class Fn>
struct PerLevel {
    Fn generic;
    Fn avx2 = nullptr;
    Fn avx512 = nullptr;

    Fn at(Level level) const noexcept {
        if (level == Level::Avx512 && avx512 != nullptr) return avx512;
        if (level != Level::Generic && avx2 != nullptr) return avx2;
        return generic;
    }
    Fn get() const noexcept { return at(active()); }
};

// A kernel at every level from one body: `Body::template run<V>` (always
// inline) is compiled into a function built for each level's instruction set
// with that level's vector width, so the lanes' operations are the same at
// every level and only their number differs.
template <class Body, class... A>
struct AtEveryLevel {
    static void generic(A... a) { Body::template run<v2d>(a...); }
#if defined(__x86_64__) || defined(__i386__)
    [[gnu::target("avx2")]] static void avx2(A... a) {
        Body::template run<v4d>(a...);
    }
    [[gnu::target("avx512f")]] static void avx512(A... a) {
        Body::template run<v8d>(a...);
    }
    static constexpr PerLevel<void (*)(A...)> kernels{generic, avx2, avx512};
#else
    static constexpr PerLevel<void (*)(A...)> kernels{generic};
#endif
};

// The same up to avx2: for kernels that eight lanes make no faster (a
// division per lane, or shuffles, bound them), the avx512 level runs the
// four-lane version.
template <class Body, class... A>
struct UpToAvx2 {
    static void generic(A... a) { Body::template run<v2d>(a...); }
#if defined(__x86_64__) || defined(__i386__)
    [[gnu::target("avx2")]] static void avx2(A... a) {
        Body::template run<v4d>(a...);
    }
    static constexpr PerLevel<void (*)(A...)> kernels{generic, avx2};
#else
    static constexpr PerLevel<void (*)(A...)> kernels{generic};
#endif
};

}  // namespace curvanta::simd
