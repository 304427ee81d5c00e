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

// One function per block width (`V` vectors of the level's lanes), each
// compiled for its level's target.
template <std::size_t V>
void generic(const double* c, std::size_t n, const double* u, double* out) {
    clenshaw<v2d, V>(c, n, u, out);
}

constexpr BlockKernels generic_set{generic<16>, generic<8>, generic<4>, generic<2>};

#if defined(__x86_64__) || defined(__i386__)
template <std::size_t V>
[[gnu::target("avx")]] void avx(const double* c, std::size_t n, const double* u, double* out) {
    clenshaw<v4d, V>(c, n, u, out);
}

template <std::size_t V>
[[gnu::target("avx512f")]] void avx512(const double* c, std::size_t n, const double* u, double* out) {
    clenshaw<v8d, V>(c, n, u, out);
}

constexpr BlockKernels avx_set{avx<8>, avx<4>, avx<2>, avx<1>};
constexpr BlockKernels avx512_set{avx512<4>, avx512<2>, avx512<1>, avx<1>};
constexpr simd::PerLevel<const BlockKernels*> sets{&generic_set, &avx_set, &avx512_set};
#else
constexpr simd::PerLevel<const BlockKernels*> sets{&generic_set};
#endif

}  // namespace

const BlockKernels& kernels_at(simd::Level level) noexcept {
    return *sets.at(level);
}

}  // namespace curvanta::chebyshev_lanes
