// Clenshaw's recurrence for a block of inputs side by side, used by the
// Chebyshev batch evaluation.
//
// Each kernel takes `width` reference inputs u (already validated and mapped)
// and writes, for every j,
//     u2 = u_j + u_j;  b_n = b_{n+1} = 0;
//     b_k = ((u2 * b_{k+1}) + c_k) - b_{k+2}  for k = n-1 .. 0;
//     out_j = b_0 - u_j * b_1,
// the very operations of the scalar recurrence, one lane per input. Lanes are
// plain IEEE multiplies, adds and subtracts with no fused multiply-add (the
// build has -ffp-contract=off), so the result of a lane never depends on the
// lane width: every kernel set gives the same bits, and they differ only in
// speed. Each coefficient is loaded once per block.
//
// The set follows the SIMD level (simd.hpp): two-lane vectors at the generic
// level, four lanes (AVX) at avx2, eight lanes (AVX-512) at avx512.
#pragma once

#include <cstddef>

#include "simd.hpp"

namespace curvanta::chebyshev_lanes {

// c: the n >= 1 coefficients; u: `width` inputs; out: `width` results. u and
// out may be the same array.
using BlockKernel = void (*)(const double* c, std::size_t n, const double* u, double* out);

struct BlockKernels {
    BlockKernel width32;
    BlockKernel width16;
    BlockKernel width8;
    BlockKernel width4;
};

// The set for `level`, which the processor must run.
const BlockKernels& kernels_at(simd::Level level) noexcept;

}  // namespace curvanta::chebyshev_lanes
