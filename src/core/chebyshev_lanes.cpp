#include "chebyshev_lanes.hpp"

namespace curvanta::chebyshev_lanes {

namespace {

using simd::broadcast;
using simd::v2d;
using simd::v4d;
using simd::v8d;

// V vectors of type L hold the block's lanes. The inner loops are unrolled
// completely so that the lanes can live in registers; the two carried terms
// swap roles instead of being copied, so after each pair of steps `b1` again
// holds b_{k+1}.
template <class L, std::size_t V>
[[gnu::always_inline]] inline void clenshaw(const double* c, std::size_t n, const double* in, double* out) {
    constexpr std::size_t lanes = simd::width<L>;
    L u[V], u2[V], b1[V], b2[V];
#pragma GCC unroll 16
    for (std::size_t j = 0; j < V; ++j) {
        u[j] = simd::load<L>(in + j * lanes);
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
    for (std::size_t j = 0; j < V; ++j) simd::store<L>(out + j * lanes, b1[j] - u[j] * b2[j]);
}

void portable32(const double* c, std::size_t n, const double* u, double* out) {
    clenshaw<v2d, 16>(c, n, u, out);
}
void portable16(const double* c, std::size_t n, const double* u, double* out) {
    clenshaw<v2d, 8>(c, n, u, out);
}
void portable8(const double* c, std::size_t n, const double* u, double* out) {
    clenshaw<v2d, 4>(c, n, u, out);
}
void portable4(const double* c, std::size_t n, const double* u, double* out) {
    clenshaw<v2d, 2>(c, n, u, out);
}

constexpr BlockKernels portable{portable32, portable16, portable8, portable4};

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx")]] void avx32(const double* c, std::size_t n, const double* u, double* out) {
    clenshaw<v4d, 8>(c, n, u, out);
}
[[gnu::target("avx")]] void avx16(const double* c, std::size_t n, const double* u, double* out) {
    clenshaw<v4d, 4>(c, n, u, out);
}
[[gnu::target("avx")]] void avx8(const double* c, std::size_t n, const double* u, double* out) {
    clenshaw<v4d, 2>(c, n, u, out);
}
[[gnu::target("avx")]] void avx4(const double* c, std::size_t n, const double* u, double* out) {
    clenshaw<v4d, 1>(c, n, u, out);
}
[[gnu::target("avx512f")]] void avx512_32(const double* c, std::size_t n, const double* u, double* out) {
    clenshaw<v8d, 4>(c, n, u, out);
}
[[gnu::target("avx512f")]] void avx512_16(const double* c, std::size_t n, const double* u, double* out) {
    clenshaw<v8d, 2>(c, n, u, out);
}
[[gnu::target("avx512f")]] void avx512_8(const double* c, std::size_t n, const double* u, double* out) {
    clenshaw<v8d, 1>(c, n, u, out);
}

constexpr BlockKernels avx{avx32, avx16, avx8, avx4};
constexpr BlockKernels avx512{avx512_32, avx512_16, avx512_8, avx4};
constexpr simd::PerLevel<const BlockKernels*> sets{&portable, &avx, &avx512};
#else
constexpr simd::PerLevel<const BlockKernels*> sets{&portable};
#endif

}  // namespace

const BlockKernels& kernels_at(simd::Level level) noexcept {
    return *sets.at(level);
}

}  // namespace curvanta::chebyshev_lanes
