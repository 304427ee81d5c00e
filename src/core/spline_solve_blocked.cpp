// The blocked schedule of the not-a-knot solve: the serial Thomas algorithm's
// bits, at the divider's throughput and a cache-sized chunk at a time.
#include <bit>
#include <cstdint>

#include "simd.hpp"
#include "spline_solve.hpp"

namespace curvanta::spline_solve {

namespace {

bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Two rows side by side (plain scalar code where the target has no SIMD).
// Each lane performs exactly the scalar operations of eliminate_row, so the
// bits are those of the serial sweep; a packed division costs the divider
// what a scalar one does.
using Pair = simd::v2d;

struct PairSweep {
    Pair h, s, upper, rhs;
};

[[gnu::always_inline]] inline void eliminate_rows(const double* x, const double* y, Scratch& k,
                                                  std::size_t ra, std::size_t rb, PairSweep& w) {
    const Pair h_next = Pair{x[ra + 2], x[rb + 2]} - Pair{x[ra + 1], x[rb + 1]};
    const Pair t = w.h + h_next;
    const Pair diag = t + t;
    const Pair s_next = (Pair{y[ra + 2], y[rb + 2]} - Pair{y[ra + 1], y[rb + 1]}) / h_next;
    const Pair inv = 1.0 / (diag - w.upper * w.h);
    const Pair rhs = (s_next - w.s) * 3.0;
    w.rhs = inv * (rhs - w.rhs * w.h);
    w.upper = h_next * inv;
    k.upper(ra) = w.upper[0];
    k.rhs(ra) = w.rhs[0];
    k.slope(ra + 1) = s_next[0];
    k.upper(rb) = w.upper[1];
    k.rhs(rb) = w.rhs[1];
    k.slope(rb + 1) = s_next[1];
    w.h = h_next;
    w.s = s_next;
}

// Interior rows [first, last), entering with the true state w; leaves w as
// it enters row `last`.
//
// One elimination chain is a string of dependent divisions, so a single
// sweep runs at the divider's latency, not its throughput. Long systems are
// therefore cut into `lanes` blocks swept side by side, two to a vector,
// every block but the first starting from guessed factors. The recurrences
// are contractions (each step shrinks a difference in upper or rhs by a
// factor well below one for increasing knots), so a guessed sweep soon
// produces the very bits of the true one. Each block is then repaired in
// order: its rows are recomputed from the true factors before it until a row
// comes out bit for bit as stored; from there on both computations are the
// same function of the same inputs. A block that never agrees (NaN or
// infinite data) is recomputed in full, so the result never depends on
// convergence: it is always exactly the serial sweep.
constexpr std::size_t lane_pairs = 2;
constexpr std::size_t lanes = 2 * lane_pairs;
constexpr std::size_t min_rows_per_lane = 512;
static_assert(blocked_min_knots == lanes * min_rows_per_lane + 4, "the interior rows fill every lane");

void eliminate_interior(const double* x, const double* y, Scratch& k, std::size_t first, std::size_t last,
                        Sweep& w) {
    const std::size_t rows = last - first;
    if (rows < lanes * min_rows_per_lane) {
        for (std::size_t r = first; r < last; ++r) eliminate_row(x, y, k, r, w);
        return;
    }
    const std::size_t len = rows / lanes;
    std::size_t begin[lanes];
    Sweep lane[lanes];
    for (std::size_t j = 0; j < lanes; ++j) {
        begin[j] = first + j * len;
        lane[j] = j == 0 ? w : entering(x, y, begin[j], 0.0, 0.0);
    }
    PairSweep pair[lane_pairs];
    for (std::size_t p = 0; p < lane_pairs; ++p) {
        const Sweep& a = lane[2 * p];
        const Sweep& b = lane[2 * p + 1];
        pair[p] = PairSweep{Pair{a.h, b.h}, Pair{a.s, b.s}, Pair{a.upper, b.upper}, Pair{a.rhs, b.rhs}};
    }
    // Unrolled, so that the pairs' states stay in registers.
    for (std::size_t i = 0; i < len; ++i) {
#pragma GCC unroll 4
        for (std::size_t p = 0; p < lane_pairs; ++p)
            eliminate_rows(x, y, k, begin[2 * p] + i, begin[2 * p + 1] + i, pair[p]);
    }
    // The last block also takes the rows that do not divide evenly.
    const PairSweep& end_pair = pair[lane_pairs - 1];
    Sweep tail{end_pair.h[1], end_pair.s[1], end_pair.upper[1], end_pair.rhs[1]};
    for (std::size_t r = begin[lanes - 1] + len; r < last; ++r) eliminate_row(x, y, k, r, tail);

    for (std::size_t j = 1; j < lanes; ++j) {
        const std::size_t end = j + 1 < lanes ? begin[j + 1] : last;
        const std::size_t b = begin[j];
        Sweep t = entering(x, y, b, k.upper(b - 1), k.rhs(b - 1));
        for (std::size_t r = b; r < end; ++r) {
            const double upper_guessed = k.upper(r);
            const double rhs_guessed = k.rhs(r);
            eliminate_row(x, y, k, r, t);
            if (same_bits(t.upper, upper_guessed) && same_bits(t.rhs, rhs_guessed)) break;
        }
    }
    w = entering(x, y, last, k.upper(last - 1), k.rhs(last - 1));
}

// Long systems are solved a chunk at a time, so that each stretch of the
// table and of the scratch window is eliminated and substituted back while
// it is still in cache: a million knots would otherwise stream them from
// memory three times. The back substitution of a chunk needs the c just
// above it, which only the chunks above can give; it starts from a guess
// instead, which the contraction of c_{r+1} = rhs_r - c_{r+2} upper_r
// (|upper_r| < 1) wipes out within a few dozen rows. The top
// `deferred_rows` rows of each chunk therefore only record their guessed c
// and keep their factors and slope (in `Deferred`, as the window moves on);
// once everything above is final, they are recomputed from the true c until
// a value agrees bit for bit with the guess (from there on, the same inputs
// give the same bits), and completed.
constexpr std::size_t chunk_rows = 8192;
constexpr std::size_t deferred_rows = 256;

// The deferred rows of every chunk but the last; row r of the chunk ending
// at row hi sits at (hi / chunk_rows - 1) * deferred_rows + r - (hi - deferred_rows).
struct Deferred {
    static constexpr std::size_t arrays = 4;
    Deferred(double* block, std::size_t chunks)
        : upper(block),
          rhs(upper + chunks * deferred_rows),
          slope(rhs + chunks * deferred_rows),
          guessed(slope + chunks * deferred_rows) {}
    static std::size_t at(std::size_t hi, std::size_t r) {
        return (hi / chunk_rows - 1) * deferred_rows + (r - (hi - deferred_rows));
    }
    double* upper;
    double* rhs;
    double* slope;  // s_{r+1}
    double* guessed;
};

// The window and the deferred rows share one block of at least a huge page:
// a million knots fault it in at once rather than a few hundred 4 KiB pages,
// which cost a tenth of the fit on virtual machines.
constexpr std::size_t min_block = (std::size_t{2} << 20) / sizeof(double);

void substitute_guessed(const double* x, const double* y, const Scratch& k, Deferred& kept, CubicSegment* seg,
                        std::size_t lo, std::size_t hi) {
    double c = 0.0;
    for (std::size_t r = hi; r-- > hi - deferred_rows;) {
        c = k.rhs(r) - c * k.upper(r);
        const std::size_t i = Deferred::at(hi, r);
        kept.upper[i] = k.upper(r);
        kept.rhs[i] = k.rhs(r);
        kept.slope[i] = k.slope(r + 1);
        kept.guessed[i] = c;
    }
    substitute_rows(x, y, k, seg, lo, hi - deferred_rows, c);
}

// False when the guess did not die out before the lowest deferred row,
// whose segment is complete already (a NaN or infinity from above, where the
// guessed chain stayed finite); the caller then starts over serially.
bool complete_deferred(const double* x, const double* y, const Deferred& kept, CubicSegment* seg,
                       std::size_t hi, double c_in) {
    double c_above = c_in;
    bool agreed = false;
    for (std::size_t r = hi; r-- > hi - deferred_rows;) {
        const std::size_t i = Deferred::at(hi, r);
        double c = kept.guessed[i];
        if (!agreed) {
            if (r == hi - deferred_rows) return false;
            c = kept.rhs[i] - c_above * kept.upper[i];
            agreed = same_bits(c, kept.guessed[i]);
        }
        seg[r + 1] = make_segment(x[r + 1], x[r + 2], y[r + 1], kept.slope[i], c, c_above);
        c_above = c;
    }
    return true;
}

}  // namespace

bool solve_blocked(const double* x, const double* y, std::size_t n, CubicSegment* seg) {
    const std::size_t m = n - 2;
    // Interior rows [1, m-1) in chunks [a, b), each followed by the
    // (guessed) back substitution of rows [a-1, b-1); the last chunk, of
    // fewer than 2 chunk_rows rows, waits for the true c from the last row.
    // The window holds rows [a-1, m) for the last chunk, and each chunk's
    // rows from a-1 before.
    const std::size_t chunks = (m - 2) / chunk_rows;
    const std::size_t deferred_chunks = chunks > 1 ? chunks - 1 : 0;
    Scratch k(chunks > 1 ? 2 * chunk_rows + 1 : m, Deferred::arrays * deferred_chunks * deferred_rows,
              chunks > 1 ? min_block : 0);
    Deferred kept(k.extra(), deferred_chunks);
    Sweep w = first_row(x, y, k);
    const double s0 = k.slope(0);
    std::size_t a = 1;
    for (std::size_t j = 0; j + 1 < chunks; ++j, a += chunk_rows) {
        k.move_to(a - 1);
        eliminate_interior(x, y, k, a, a + chunk_rows, w);
        substitute_guessed(x, y, k, kept, seg, a - 1, a + chunk_rows - 1);
    }
    k.move_to(a - 1);
    eliminate_interior(x, y, k, a, m - 1, w);

    const double c_lo = last_rows(x, y, n, k, w, seg);
    substitute_rows(x, y, k, seg, a - 1, m - 2, c_lo);
    // The guessed chunks, top down: each one's true entry is the c of the
    // lowest segment completed above it.
    for (std::size_t hi = a - 1; hi > 0; hi -= chunk_rows)
        if (!complete_deferred(x, y, kept, seg, hi, seg[hi + 1].c)) return false;

    first_segment(x, y, s0, seg);
    return true;
}

}  // namespace curvanta::spline_solve
