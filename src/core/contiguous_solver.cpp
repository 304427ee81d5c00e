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
// registers while it takes all of them in order. The trailing columns are
// independent of one another, so a large trailing block is split by columns
// over the pool; and the next panel waits only for its own columns, not for
// the whole trailing update (LAPACK's look-ahead): one thread updates those
// columns and eliminates the panel while the others update the rest, so the
// panels, which run on one thread, no longer stand between two parallel
// updates. An update stays one multiply and one subtraction (never a fused
// multiply-add), in vector lanes that each hold one element, so blocking and
// threads change the memory traffic and the timing, not the bits.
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

// Pivot rows right of a panel, over columns [c0, c1): row i takes the
// updates of rows k0 .. i-1 in order, the rows above it being final by then.
template <class V>
[[gnu::always_inline]] inline void pivot_rows(double* m, std::size_t n, std::size_t k0, std::size_t kend,
                                              std::size_t c0, std::size_t c1) {
    for (std::size_t i = k0 + 1; i < kend; ++i)
        for (std::size_t k = k0; k < i; ++k)
            row_update<V>(m + i * n + c0, m + k * n + c0, m[i * n + k], c1 - c0);
}

// The trailing rows [kend, n) over columns [c0, c1) take the updates of pivot
// rows [k0, kend), whose multipliers sit in columns [k0, kend) of each row.
// The pivot rows are packed first, nr columns at a time as tile_update reads
// them, into `packed` (kb * (c1 - c0) doubles). Only columns [c0, c1) are
// written and only the panel's columns and rows are read besides them, so
// column ranges can run side by side.
template <class V, int MR>
[[gnu::always_inline]] inline void trailing_columns(double* m, std::size_t n, std::size_t k0,
                                                    std::size_t kend, std::size_t c0, std::size_t c1,
                                                    double* packed) {
    constexpr std::size_t nr = 2 * simd::width<V>;
    const std::size_t kb = kend - k0;
    const std::size_t full = (c1 - c0) / nr * nr;
    for (std::size_t j = 0; j < full; j += nr)
        for (std::size_t k = 0; k < kb; ++k)
            std::memcpy(packed + j * kb + k * nr, m + (k0 + k) * n + c0 + j, nr * sizeof(double));
    std::size_t r = kend;
    for (; r + MR <= n; r += MR) {
        const double* l = m + r * n + k0;
        for (std::size_t j = 0; j < full; j += nr)
            tile_update<V, MR>(m + r * n + c0 + j, n, l, n, packed + j * kb, kb);
    }
    for (; r < n; ++r) {
        const double* l = m + r * n + k0;
        for (std::size_t j = 0; j < full; j += nr)
            tile_update<V, 1>(m + r * n + c0 + j, n, l, n, packed + j * kb, kb);
    }
    // Columns that do not fill a tile: element by element, k in order.
    if (full < c1 - c0) {
        for (std::size_t rr = kend; rr < n; ++rr) {
            double* row = m + rr * n;
            for (std::size_t c = c0 + full; c < c1; ++c) {
                double v = row[c];
                for (std::size_t k = 0; k < kb; ++k) v = v - (m[(k0 + k) * n + c] * row[k0 + k]);
                row[c] = v;
            }
        }
    }
}

// Eliminates the panel of columns [k0, kend) over rows [k0, n), copied out
// into `panel` (row-major, kb columns) so that the column searches and row
// updates stay within a compact block, and writes it back; the columns outside
// the panel are neither read nor written, so other threads may update them
// meanwhile. The rows exchanged at step k are k0 + k and k0 + exchanged[k].
// Returns the failing pivot, or kend.
template <class V>
[[gnu::always_inline]] inline std::size_t factor_panel(double* m, std::size_t n, std::size_t k0,
                                                       std::size_t kend, double* panel,
                                                       std::size_t* exchanged) {
    const std::size_t kb = kend - k0;
    const std::size_t rows = n - k0;
    for (std::size_t r = 0; r < rows; ++r)
        std::memcpy(panel + r * kb, m + (k0 + r) * n + k0, kb * sizeof(double));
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
        if (std::fabs(panel[k * kb + k]) < pivot_threshold) return k0 + k;
        const double* pivot = panel + k * kb;
        for (std::size_t r = k + 1; r < rows; ++r) {
            double* row = panel + r * kb;
            const double f = row[k] / pivot[k];
            row[k] = f;
            row_update<V>(row + k + 1, pivot + k + 1, f, kb - k - 1);
        }
    }
    for (std::size_t r = 0; r < rows; ++r)
        std::memcpy(m + (k0 + r) * n + k0, panel + r * kb, kb * sizeof(double));
    return kend;
}

// The panel's row exchanges, in order, outside its columns [k0, kend) (which
// factor_panel exchanged), and in b.
inline void exchange_rows(double* m, double* b, std::size_t n, std::size_t k0, std::size_t kend,
                          const std::size_t* exchanged) {
    for (std::size_t k = 0; k < kend - k0; ++k) {
        const std::size_t p = exchanged[k];
        if (p == k) continue;
        double* upper = m + (k0 + k) * n;
        double* lower = m + (k0 + p) * n;
        std::swap_ranges(upper, upper + k0, lower);
        std::swap_ranges(upper + kend, upper + n, lower + kend);
        std::swap(b[k0 + k], b[k0 + p]);
    }
}

// What one step of the elimination hands to the pool: the panel [k0, kend),
// eliminated and its rows exchanged, is applied to the columns right of it,
// and the next panel [kend, next) is eliminated as soon as its own columns
// have taken that update (LAPACK's look-ahead): chunk 0 does the next panel's
// columns and then eliminates it, the other chunks the columns right of it,
// `width` at a time. The next panel's row exchanges wait until every chunk is
// done, since the other chunks read the rows that they exchange.
struct Step {
    void (*columns)(double* m, std::size_t n, std::size_t k0, std::size_t kend, std::size_t c0,
                    std::size_t c1, double* packed);
    std::size_t (*panel_factor)(double* m, std::size_t n, std::size_t k0, std::size_t kend, double* panel,
                                std::size_t* exchanged);
    double* m;
    std::size_t n, k0, kend, next, width;
    double* packed;  // kb doubles per column right of the panel, each chunk its own
    double* panel;
    std::size_t* exchanged;
    std::size_t reached;  // the next panel's failing pivot, or `next`
};

void run_step_chunk(void* context, std::size_t chunk) noexcept {
    Step& s = *static_cast<Step*>(context);
    const std::size_t kb = s.kend - s.k0;
    const std::size_t c0 = chunk == 0 ? s.kend : s.next + (chunk - 1) * s.width;
    const std::size_t c1 = chunk == 0 ? s.next : std::min(s.n, c0 + s.width);
    s.columns(s.m, s.n, s.k0, s.kend, c0, c1, s.packed + (c0 - s.kend) * kb);
    if (chunk == 0) s.reached = s.panel_factor(s.m, s.n, s.kend, s.next, s.panel, s.exchanged);
}

// Below this many trailing rows a step runs on the calling thread alone.
constexpr std::size_t parallel_rows = 192;

// Columns of a chunk right of the look-ahead panel, a multiple of every
// level's tile width. Each chunk reads the multipliers of every trailing row
// once, so on one thread a chunk is as wide as its packed pivot rows stay
// within a core's L2 (64 x 384 doubles); on the pool a few chunks per thread,
// so that the threads finish together.
constexpr std::size_t widest_chunk = 384;
constexpr std::size_t narrowest_chunk = 128;
constexpr std::size_t chunks_per_thread = 3;

std::size_t chunk_width(std::size_t columns, std::size_t threads) {
    if (threads < 2) return widest_chunk;
    const std::size_t even = (columns + chunks_per_thread * threads - 1) / (chunks_per_thread * threads);
    return std::clamp((even + 15) / 16 * 16, narrowest_chunk, widest_chunk);
}

// Eliminates m in place, exchanging b along, and leaves the multipliers below
// the diagonal. Returns the failing pivot, or n on success. Scratch: `panel`
// holds n * min(n, panel_width) doubles, `packed` panel_width * n
// (read only when n > panel_width).
template <class V>
[[gnu::always_inline]] inline std::size_t factor(double* m, double* b, std::size_t n, double* panel,
                                                 double* packed, decltype(Step::columns) columns,
                                                 decltype(Step::panel_factor) panel_factor) {
    std::size_t exchanged[panel_width];
    const std::size_t first = std::min(n, panel_width);
    const std::size_t reached = factor_panel<V>(m, n, 0, first, panel, exchanged);
    if (reached < first) return reached;
    exchange_rows(m, b, n, 0, first, exchanged);
    for (std::size_t k0 = 0, kend = first; kend < n; k0 = kend, kend = std::min(n, kend + panel_width)) {
        const std::size_t next = std::min(n, kend + panel_width);
        const std::size_t threads = n - kend < parallel_rows ? 1 : num_threads();
        const std::size_t width = chunk_width(n - next, threads);
        Step step{columns, panel_factor, m, n, k0, kend, next, width, packed, panel, exchanged, 0};
        const std::size_t chunks = 1 + (n - next + width - 1) / width;
        if (threads < 2) {
            for (std::size_t c = 0; c < chunks; ++c) run_step_chunk(&step, c);
        } else {
            run_chunks(chunks, run_step_chunk, &step);
        }
        if (step.reached < step.next) return step.reached;
        exchange_rows(m, b, n, kend, step.next, exchanged);
    }
    return n;
}

using FactorFn = std::size_t (*)(double* m, double* b, std::size_t n, double* panel, double* packed);

// Each level's column update and panel elimination, called through pointers
// from the pool.
#define CURVANTA_STEP(suffix, attr, V, MR)                                                                 \
    attr void columns_##suffix(double* m, std::size_t n, std::size_t k0, std::size_t kend, std::size_t c0, \
                               std::size_t c1, double* packed) {                                           \
        pivot_rows<V>(m, n, k0, kend, c0, c1);                                                             \
        trailing_columns<V, MR>(m, n, k0, kend, c0, c1, packed);                                           \
    }                                                                                                      \
    attr std::size_t panel_##suffix(double* m, std::size_t n, std::size_t k0, std::size_t kend,            \
                                    double* panel, std::size_t* exchanged) {                               \
        return factor_panel<V>(m, n, k0, kend, panel, exchanged);                                          \
    }                                                                                                      \
    attr std::size_t factor_##suffix(double* m, double* b, std::size_t n, double* panel, double* packed) { \
        return factor<V>(m, b, n, panel, packed, columns_##suffix, panel_##suffix);                        \
    }
CURVANTA_STEP(generic, , v2d, 4)

#if defined(__x86_64__) || defined(__i386__)
CURVANTA_STEP(avx512, [[gnu::target("avx512f")]], v8d, 8)
CURVANTA_STEP(avx2, [[gnu::target("avx2")]], v4d, 6)

constexpr simd::PerLevel<FactorFn> factor_kernels{factor_generic, factor_avx2, factor_avx512};
#else
constexpr simd::PerLevel<FactorFn> factor_kernels{factor_generic};
#endif
#undef CURVANTA_STEP
}  // namespace

Result<std::vector<double>> solve_linear_system_contiguous(std::vector<double> a, std::vector<double> b) {
    const std::size_t n = b.size();
    // The panel's compact copy, and the panel's pivot rows packed for the
    // trailing update (needed only when there is a trailing block), each
    // chunk of columns in its own part.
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
