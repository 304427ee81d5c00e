// Gaussian elimination with partial pivoting on one contiguous row-major block.
//
// The results must be the bits of solve_linear_system. That fixes, for every
// element, the sequence of operations it sees:
//     a[r][c] = a[r][c] - (a[k][c] * f[r][k])   for k = 0, 1, ... in order,
// with f[r][k] = a[r][k] / a[k][k] taken when column k is reached, and the same
// for b. It does not fix when each update happens, only that an element's
// updates come in increasing k and read final operands. So the elimination
// is blocked as in LAPACK's dgetrf (Anderson et al., LAPACK Users' Guide,
// 3rd ed., 1999, sec. 3.4.1; Golub & Van Loan, Matrix Computations, 4th ed.,
// alg. 3.4.2): a panel of `panel_width` columns is eliminated right-looking,
// the rows to its right are finished with the panel's multipliers, and the
// trailing block receives the panel's updates tile by tile, each tile kept in
// registers while it takes all of them in order. The trailing rows are
// independent, so large trailing blocks are split by rows over the pool. An update stays one multiply
// and one subtraction (never a fused multiply-add), in vector lanes that each
// hold one element, so blocking changes the memory traffic, not the bits.
//
// Storage as in dgetrf: a row exchange moves whole rows, multipliers
// included, and the multipliers replace the eliminated entries; b is
// exchanged with the rows and forward-substituted afterwards, which gives
// each b[r] the row solver's updates in the row solver's order.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "core_trait.hpp"
#include "simd.hpp"
#include "thread_pool.hpp"

namespace curvanta {

namespace {
constexpr double pivot_threshold = 1e-12;  // the row solver's absolute threshold
constexpr std::size_t panel_width = 64;
constexpr std::size_t column_block = 384;  // packed pivot rows: panel_width x column_block doubles

using simd::load;
using simd::store;
using simd::v2d;
using simd::v4d;
using simd::v8d;

// row[c] = row[c] - (pivot[c] * f) for c in [0, len).
template <class V>
[[gnu::always_inline]] inline void row_update(double* row, const double* pivot, double f, std::size_t len) {
    constexpr std::size_t w = simd::width<V>;
    std::size_t c = 0;
    for (; c + w <= len; c += w) store<V>(row + c, load<V>(row + c) - (load<V>(pivot + c) * f));
    for (; c < len; ++c) row[c] = row[c] - (pivot[c] * f);
}

// Trailing update of the tile rows [r0, r0 + MR) x packed columns
// [0, 2 * lanes): c = c - (u[k] * l[k]) for the panel's k in order.
template <class V, int MR>
[[gnu::always_inline]] inline void tile_update(double* a, std::size_t lda, const double* l, std::size_t ldl,
                                               const double* u, std::size_t kb) {
    constexpr std::size_t w = simd::width<V>;
    V c0[MR], c1[MR];
#pragma GCC unroll 16
    for (int i = 0; i < MR; ++i) {
        c0[i] = load<V>(a + i * lda);
        c1[i] = load<V>(a + i * lda + w);
    }
    for (std::size_t k = 0; k < kb; ++k) {
        const V u0 = load<V>(u + k * 2 * w);
        const V u1 = load<V>(u + k * 2 * w + w);
#pragma GCC unroll 16
        for (int i = 0; i < MR; ++i) {
            const double f = l[i * ldl + k];
            c0[i] = c0[i] - (u0 * f);
            c1[i] = c1[i] - (u1 * f);
        }
    }
#pragma GCC unroll 16
    for (int i = 0; i < MR; ++i) {
        store<V>(a + i * lda, c0[i]);
        store<V>(a + i * lda + w, c1[i]);
    }
}

// Packs the pivot rows [k0, k0 + kb) over columns [begin, n) for the
// trailing update: per column block, nr columns at a time, as tile_update
// reads them. Block jc starts at packed + (jc - begin) * kb.
template <class V>
[[gnu::always_inline]] inline void pack_pivot_rows(const double* m, std::size_t n, std::size_t k0,
                                                   std::size_t kb, std::size_t begin, double* packed) {
    constexpr std::size_t nr = 2 * simd::width<V>;
    for (std::size_t jc = begin; jc < n; jc += column_block) {
        const std::size_t full = (std::min(n, jc + column_block) - jc) / nr * nr;
        double* block = packed + (jc - begin) * kb;
        for (std::size_t j = 0; j < full; j += nr)
            for (std::size_t k = 0; k < kb; ++k)
                std::memcpy(block + j * kb + k * nr, m + (k0 + k) * n + jc + j, nr * sizeof(double));
    }
}

// Rows [row_begin, row_end) x columns [begin, n) take the updates of pivot
// rows [k0, k0 + kb), whose multipliers sit in columns [k0, k0 + kb) of each
// row. Rows are independent of one another: any split of the rows gives the
// same bits.
template <class V, int MR>
[[gnu::always_inline]] inline void trailing_update(double* m, std::size_t n, std::size_t k0, std::size_t kb,
                                                   std::size_t begin, std::size_t row_begin,
                                                   std::size_t row_end, const double* packed) {
    constexpr std::size_t nr = 2 * simd::width<V>;
    for (std::size_t jc = begin; jc < n; jc += column_block) {
        const std::size_t jend = std::min(n, jc + column_block);
        const std::size_t full = (jend - jc) / nr * nr;
        const double* block = packed + (jc - begin) * kb;
        std::size_t r = row_begin;
        for (; r + MR <= row_end; r += MR) {
            const double* l = m + r * n + k0;
            for (std::size_t j = 0; j < full; j += nr)
                tile_update<V, MR>(m + r * n + jc + j, n, l, n, block + j * kb, kb);
        }
        for (; r < row_end; ++r) {
            const double* l = m + r * n + k0;
            for (std::size_t j = 0; j < full; j += nr)
                tile_update<V, 1>(m + r * n + jc + j, n, l, n, block + j * kb, kb);
        }
        // Columns that do not fill a tile: element by element, k in order.
        if (full < jend - jc) {
            for (std::size_t rr = row_begin; rr < row_end; ++rr) {
                double* row = m + rr * n;
                for (std::size_t c = jc + full; c < jend; ++c) {
                    double v = row[c];
                    for (std::size_t k = 0; k < kb; ++k) v = v - (m[(k0 + k) * n + c] * row[k0 + k]);
                    row[c] = v;
                }
            }
        }
    }
}

// One trailing update, its rows cut into chunks that run on the pool.
using TrailingFn = void (*)(double* m, std::size_t n, std::size_t k0, std::size_t kb, std::size_t begin,
                            std::size_t row_begin, std::size_t row_end, const double* packed);

struct TrailingWork {
    TrailingFn rows;
    double* m;
    std::size_t n, k0, kb, begin, chunk;
    const double* packed;
};

// Below this many rows a trailing update runs on the calling thread alone.
constexpr std::size_t parallel_rows = 256;
constexpr std::size_t rows_per_chunk = 48;  // a multiple of every level's tile height

void run_trailing(TrailingFn rows, double* m, std::size_t n, std::size_t k0, std::size_t kb,
                  std::size_t begin, const double* packed) {
    const std::size_t count = n - begin;
    if (count < parallel_rows || num_threads() < 2) {
        rows(m, n, k0, kb, begin, begin, n, packed);
        return;
    }
    TrailingWork work{rows, m, n, k0, kb, begin, rows_per_chunk, packed};
    run_chunks((count + rows_per_chunk - 1) / rows_per_chunk,
               [](void* context, std::size_t k) noexcept {
                   const TrailingWork& w = *static_cast<const TrailingWork*>(context);
                   const std::size_t first = w.begin + k * w.chunk;
                   w.rows(w.m, w.n, w.k0, w.kb, w.begin, first, std::min(w.n, first + w.chunk), w.packed);
               },
               &work);
}

// Eliminates the panel of columns [k0, kend) over rows [k0, n), copied out
// into `panel` (row-major, kb columns) so that the column searches and row
// updates stay within a compact block; the columns outside the panel are not
// read meanwhile, so their row exchanges wait until it is done. Returns the
// failing pivot, or kend.
template <class V>
[[gnu::always_inline]] inline std::size_t factor_panel(double* m, double* b, std::size_t n, std::size_t k0,
                                                       std::size_t kend, double* panel) {
    const std::size_t kb = kend - k0;
    const std::size_t rows = n - k0;
    for (std::size_t r = 0; r < rows; ++r)
        std::memcpy(panel + r * kb, m + (k0 + r) * n + k0, kb * sizeof(double));
    std::size_t exchanged[panel_width];
    std::size_t failed = kend;
    for (std::size_t k = 0; k < kb; ++k) {
        exchanged[k] = k;
        if (k0 + k + 1 < n) {
            double best = std::fabs(panel[k * kb + k]);
            std::size_t p = k;
            for (std::size_t r = k + 1; r < rows; ++r) {
                // Strictly greater: ties keep the upper row, and a NaN never wins.
                if (std::fabs(panel[r * kb + k]) > best) {
                    best = std::fabs(panel[r * kb + k]);
                    p = r;
                }
            }
            if (p != k) {
                std::swap_ranges(panel + k * kb, panel + k * kb + kb, panel + p * kb);
                exchanged[k] = p;
            }
        }
        // `<` lets a NaN pivot through, as the row solver does.
        if (std::fabs(panel[k * kb + k]) < pivot_threshold) {
            failed = k0 + k;
            break;
        }
        const double* pivot = panel + k * kb;
        for (std::size_t r = k + 1; r < rows; ++r) {
            double* row = panel + r * kb;
            const double f = row[k] / pivot[k];
            row[k] = f;
            row_update<V>(row + k + 1, pivot + k + 1, f, kb - k - 1);
        }
    }
    if (failed < kend) return failed;
    for (std::size_t r = 0; r < rows; ++r)
        std::memcpy(m + (k0 + r) * n + k0, panel + r * kb, kb * sizeof(double));
    for (std::size_t k = 0; k < kb; ++k) {
        const std::size_t p = exchanged[k];
        if (p == k) continue;
        double* upper = m + (k0 + k) * n;
        double* lower = m + (k0 + p) * n;
        std::swap_ranges(upper, upper + k0, lower);
        std::swap_ranges(upper + kend, upper + n, lower + kend);
        std::swap(b[k0 + k], b[k0 + p]);
    }
    return kend;
}

// Eliminates m in place, exchanging b along, and leaves the multipliers below
// the diagonal. Returns the failing pivot, or n on success. Scratch: `panel`
// holds n * min(n, panel_width) doubles, `packed` panel_width * n
// (read only when n > panel_width).
template <class V, int MR>
[[gnu::always_inline]] inline std::size_t factor(double* m, double* b, std::size_t n, double* panel,
                                                 double* packed, TrailingFn trailing) {
    for (std::size_t k0 = 0; k0 < n; k0 += panel_width) {
        const std::size_t kend = std::min(n, k0 + panel_width);
        const std::size_t reached = factor_panel<V>(m, b, n, k0, kend, panel);
        if (reached < kend) return reached;
        if (kend == n) break;
        // Pivot rows right of the panel: row i takes rows k0 .. i-1 in order.
        for (std::size_t i = k0 + 1; i < kend; ++i)
            for (std::size_t k = k0; k < i; ++k)
                row_update<V>(m + i * n + kend, m + k * n + kend, m[i * n + k], n - kend);
        pack_pivot_rows<V>(m, n, k0, kend - k0, kend, packed);
        run_trailing(trailing, m, n, k0, kend - k0, kend, packed);
    }
    return n;
}

using FactorFn = std::size_t (*)(double* m, double* b, std::size_t n, double* panel, double* packed);

// The trailing updates of each level, called through a pointer from the pool.
#define CURVANTA_TRAILING(name, attr, V, MR)                                                    \
    attr void name(double* m, std::size_t n, std::size_t k0, std::size_t kb, std::size_t begin, \
                   std::size_t row_begin, std::size_t row_end, const double* packed) {          \
        trailing_update<V, MR>(m, n, k0, kb, begin, row_begin, row_end, packed);                \
    }
CURVANTA_TRAILING(trailing_generic, , v2d, 4)

std::size_t factor_generic(double* m, double* b, std::size_t n, double* panel, double* packed) {
    return factor<v2d, 4>(m, b, n, panel, packed, trailing_generic);
}

#if defined(__x86_64__) || defined(__i386__)
CURVANTA_TRAILING(trailing_avx512, [[gnu::target("avx512f")]], v8d, 8)
CURVANTA_TRAILING(trailing_avx2, [[gnu::target("avx2")]], v4d, 6)

[[gnu::target("avx512f")]] std::size_t factor_avx512(double* m, double* b, std::size_t n, double* panel,
                                                     double* packed) {
    return factor<v8d, 8>(m, b, n, panel, packed, trailing_avx512);
}
[[gnu::target("avx2")]] std::size_t factor_avx2(double* m, double* b, std::size_t n, double* panel,
                                                double* packed) {
    return factor<v4d, 6>(m, b, n, panel, packed, trailing_avx2);
}

constexpr simd::PerLevel<FactorFn> factor_kernels{factor_generic, factor_avx2, factor_avx512};
#else
constexpr simd::PerLevel<FactorFn> factor_kernels{factor_generic};
#endif
#undef CURVANTA_TRAILING
}  // namespace

Result<std::vector<double>> solve_linear_system_contiguous(std::vector<double> a, std::vector<double> b) {
    const std::size_t n = b.size();
    // The panel's compact copy, and the panel's pivot rows packed for the
    // trailing update (needed only when there is a trailing block), all
    // column blocks at once so that the pool's threads share them.
    std::vector<double> panel(n * std::min(n, panel_width));
    std::vector<double> packed(n > panel_width ? panel_width * n : 0);
    double* const m = a.data();
    const std::size_t failed = factor_kernels.get()(m, b.data(), n, panel.data(), packed.data());
    if (failed < n) return CoreError::invalid("Singular matrix near pivot " + std::to_string(failed));

    // Forward substitution with the stored multipliers, k in increasing order.
    for (std::size_t r = 1; r < n; ++r) {
        double acc = b[r];
        for (std::size_t k = 0; k < r; ++k) acc = acc - (m[r * n + k] * b[k]);
        b[r] = acc;
    }
    std::vector<double> s(n);
    for (std::size_t i = n; i-- > 0;) {
        double acc = b[i];
        for (std::size_t c = i + 1; c < n; ++c) acc = acc - (m[i * n + c] * s[c]);
        s[i] = acc / m[i * n + i];
    }
    return s;
}

}  // namespace curvanta
