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
// The set is chosen once per process from what the processor offers: 8-lane
// (AVX-512) or 4-lane (AVX) vectors on x86-64 where available, two-lane
// vectors everywhere else.
#pragma once

#include <cstddef>

namespace curvanta::chebyshev_lanes {

// c: the n >= 1 coefficients; u: `width` inputs; out: `width` results. u and
// out may be the same array.
using BlockKernel = void (*)(const double* c, std::size_t n, const double* u, double* out);

struct BlockKernels {
    const char* name;
    BlockKernel width32;
    BlockKernel width16;
    BlockKernel width8;
    BlockKernel width4;
};

// The set for this processor, chosen on first use.
const BlockKernels& best();

// Every set this processor can run, portable first; `count` receives their
// number. For tests that hold the sets against each other.
const BlockKernels* available(std::size_t& count);

}  // namespace curvanta::chebyshev_lanes
