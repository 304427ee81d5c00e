#include "chebyshev_lanes.hpp"

#include <cstring>

namespace curvanta::chebyshev_lanes {

namespace {

// Vector types by lane count. GCC and Clang give element-wise IEEE operations
// on them; the target attribute below only decides which registers they use.
using Lanes2 = double __attribute__((vector_size(16)));
using Lanes4 = double __attribute__((vector_size(32)));
using Lanes8 = double __attribute__((vector_size(64)));

// Not `L{} + v`: 0.0 + -0.0 is +0.0, and a coefficient must keep the sign of
// its zero exactly as in the scalar recurrence.
// (Filled through a reference: returning a wide vector from a function
// compiled without the wide target would change its ABI.)
template <class L>
[[gnu::always_inline]] inline void broadcast(L& r, double v) {
    for (std::size_t l = 0; l < sizeof(L) / sizeof(double); ++l) r[l] = v;
}

// V vectors of type L hold the block's lanes. The inner loops are unrolled
// completely so that the lanes can live in registers; the two carried terms
// swap roles instead of being copied, so after each pair of steps `b1` again
// holds b_{k+1}.
template <class L, std::size_t V>
[[gnu::always_inline]] inline void clenshaw(const double* c, std::size_t n, const double* in, double* out) {
    constexpr std::size_t lanes = sizeof(L) / sizeof(double);
    L u[V], u2[V], b1[V], b2[V];
#pragma GCC unroll 16
    for (std::size_t j = 0; j < V; ++j) {
        std::memcpy(&u[j], in + j * lanes, sizeof(L));
        u2[j] = u[j] + u[j];
        b1[j] = L{};
        b2[j] = L{};
    }
    std::size_t k = n;
#pragma GCC unroll 4
    for (; k >= 2; k -= 2) {
        L hi;
        broadcast(hi, c[k - 1]);
#pragma GCC unroll 16
        for (std::size_t j = 0; j < V; ++j) b2[j] = ((u2[j] * b1[j]) + hi) - b2[j];
        L lo;
        broadcast(lo, c[k - 2]);
#pragma GCC unroll 16
        for (std::size_t j = 0; j < V; ++j) b1[j] = ((u2[j] * b2[j]) + lo) - b1[j];
    }
    if (k == 1) {
        // Odd n: b1 holds b_1 and b2 holds b_2; one step to b_0 remains.
        L c0;
        broadcast(c0, c[0]);
#pragma GCC unroll 16
        for (std::size_t j = 0; j < V; ++j) {
            const L b0 = ((u2[j] * b1[j]) + c0) - b2[j];
            b2[j] = b1[j];
            b1[j] = b0;
        }
    }
    // Now b1 holds b_0 and b2 holds b_1.
#pragma GCC unroll 16
    for (std::size_t j = 0; j < V; ++j) {
        const L r = b1[j] - u[j] * b2[j];
        std::memcpy(out + j * lanes, &r, sizeof(L));
    }
}

void portable32(const double* c, std::size_t n, const double* u, double* out) {
    clenshaw<Lanes2, 16>(c, n, u, out);
}
void portable16(const double* c, std::size_t n, const double* u, double* out) {
    clenshaw<Lanes2, 8>(c, n, u, out);
}
void portable8(const double* c, std::size_t n, const double* u, double* out) {
    clenshaw<Lanes2, 4>(c, n, u, out);
}
void portable4(const double* c, std::size_t n, const double* u, double* out) {
    clenshaw<Lanes2, 2>(c, n, u, out);
}

constexpr BlockKernels portable{"2-lane", portable32, portable16, portable8, portable4};

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx")]] void avx32(const double* c, std::size_t n, const double* u, double* out) {
    clenshaw<Lanes4, 8>(c, n, u, out);
}
[[gnu::target("avx")]] void avx16(const double* c, std::size_t n, const double* u, double* out) {
    clenshaw<Lanes4, 4>(c, n, u, out);
}
[[gnu::target("avx")]] void avx8(const double* c, std::size_t n, const double* u, double* out) {
    clenshaw<Lanes4, 2>(c, n, u, out);
}
[[gnu::target("avx")]] void avx4(const double* c, std::size_t n, const double* u, double* out) {
    clenshaw<Lanes4, 1>(c, n, u, out);
}
[[gnu::target("avx512f")]] void avx512_32(const double* c, std::size_t n, const double* u, double* out) {
    clenshaw<Lanes8, 4>(c, n, u, out);
}
[[gnu::target("avx512f")]] void avx512_16(const double* c, std::size_t n, const double* u, double* out) {
    clenshaw<Lanes8, 2>(c, n, u, out);
}
[[gnu::target("avx512f")]] void avx512_8(const double* c, std::size_t n, const double* u, double* out) {
    clenshaw<Lanes8, 1>(c, n, u, out);
}

constexpr BlockKernels avx{"4-lane", avx32, avx16, avx8, avx4};
constexpr BlockKernels avx512{"8-lane", avx512_32, avx512_16, avx512_8, avx4};

struct Found {
    BlockKernels sets[3];
    std::size_t count = 0;
};

Found find_sets() {
    Found f;
    f.sets[f.count++] = portable;
    __builtin_cpu_init();
    // __builtin_cpu_supports also checks that the OS saves the wide registers.
    if (__builtin_cpu_supports("avx")) f.sets[f.count++] = avx;
    if (__builtin_cpu_supports("avx512f")) f.sets[f.count++] = avx512;
    return f;
}
#else
struct Found {
    BlockKernels sets[1];
    std::size_t count = 0;
};

Found find_sets() {
    Found f;
    f.sets[f.count++] = portable;
    return f;
}
#endif

const Found& found() {
    static const Found f = find_sets();  // thread-safe one-time initialisation
    return f;
}

}  // namespace

const BlockKernels& best() {
    const Found& f = found();
    return f.sets[f.count - 1];
}

const BlockKernels* available(std::size_t& count) {
    count = found().count;
    return found().sets;
}

}  // namespace curvanta::chebyshev_lanes
