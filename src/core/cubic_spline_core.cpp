#include "cubic_spline_core.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "simd.hpp"

namespace curvanta {

namespace {
constexpr const char* hint = "Call fit(x, y) first.";

// Segment i from c_i and c_{i+1}; `s` is the divided difference (y_{i+1} - y_i) / h_i:
//   b = s - ((2 c_i + c_{i+1}) h) / 3,   d = (c_{i+1} - c_i) / (3 h).
CubicSegment make_segment(double x_i, double x_next, double y_i, double s, double c_i, double c_next) {
    const double h = x_next - x_i;
    CubicSegment seg;
    seg.a = y_i;
    seg.b = s - (((c_i + c_i) + c_next) * h) / 3.0;
    seg.c = c_i;
    seg.d = (c_next - c_i) / (h * 3.0);
    seg.x_start = x_i;
    return seg;
}

// State of the forward elimination as it enters interior row r: h_r, s_r and
// the factors cp, dp of row r-1.
struct Sweep {
    double h, s, cp, dp;
};

Sweep entering(const double* x, const double* y, std::size_t r, double cp, double dp) {
    const double h = x[r + 1] - x[r];
    return {h, (y[r + 1] - y[r]) / h, cp, dp};
}

// Interior row r: sub = h_r, sup = h_{r+1}, diag = 2 (h_r + h_{r+1}),
// rhs = 3 (s_{r+1} - s_r); then the Thomas step
//   inv = 1 / (diag - cp_{r-1} sub),  cp_r = sup inv,  dp_r = inv (rhs - dp_{r-1} sub).
// Parks cp_r, dp_r in seg[r].c, seg[r].d and s_{r+1} in seg[r+1].b.
inline void eliminate_row(const double* x, const double* y, CubicSegment* seg, std::size_t r, Sweep& w) {
    const double h_next = x[r + 2] - x[r + 1];
    const double t = w.h + h_next;
    const double diag = t + t;
    const double s_next = (y[r + 2] - y[r + 1]) / h_next;
    const double inv = 1.0 / (diag - w.cp * w.h);
    const double rhs = (s_next - w.s) * 3.0;
    w.dp = inv * (rhs - w.dp * w.h);
    w.cp = h_next * inv;
    seg[r].c = w.cp;
    seg[r].d = w.dp;
    seg[r + 1].b = s_next;
    w.h = h_next;
    w.s = s_next;
}

bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Two rows side by side (plain scalar code where the target has no SIMD).
// Each lane performs exactly the scalar operations of eliminate_row, so the
// bits are those of the serial sweep; a packed division costs the divider
// what a scalar one does.
using Pair = simd::v2d;

struct PairSweep {
    Pair h, s, cp, dp;
};

[[gnu::always_inline]] inline void eliminate_rows(const double* x, const double* y, CubicSegment* seg,
                                                  std::size_t ra, std::size_t rb, PairSweep& w) {
    const Pair h_next = Pair{x[ra + 2], x[rb + 2]} - Pair{x[ra + 1], x[rb + 1]};
    const Pair t = w.h + h_next;
    const Pair diag = t + t;
    const Pair s_next = (Pair{y[ra + 2], y[rb + 2]} - Pair{y[ra + 1], y[rb + 1]}) / h_next;
    const Pair inv = 1.0 / (diag - w.cp * w.h);
    const Pair rhs = (s_next - w.s) * 3.0;
    w.dp = inv * (rhs - w.dp * w.h);
    w.cp = h_next * inv;
    seg[ra].c = w.cp[0];
    seg[ra].d = w.dp[0];
    seg[ra + 1].b = s_next[0];
    seg[rb].c = w.cp[1];
    seg[rb].d = w.dp[1];
    seg[rb + 1].b = s_next[1];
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
// are contractions (each step shrinks a difference in cp or dp by a factor
// well below one for increasing knots), so a guessed sweep soon produces the
// very bits of the true one. Each block is then repaired in order: its rows
// are recomputed from the true factors before it until a row comes out bit
// for bit as stored; from there on both computations are the same function
// of the same inputs. A block that never agrees (NaN or infinite data) is
// recomputed in full, so the result never depends on convergence: it is
// always exactly the serial sweep.
constexpr std::size_t lane_pairs = 2;
constexpr std::size_t lanes = 2 * lane_pairs;
constexpr std::size_t min_rows_per_lane = 512;

void eliminate_interior(const double* x, const double* y, CubicSegment* seg, std::size_t first,
                        std::size_t last, Sweep& w) {
    const std::size_t rows = last - first;
    if (rows < lanes * min_rows_per_lane) {
        for (std::size_t r = first; r < last; ++r) eliminate_row(x, y, seg, r, w);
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
        pair[p] = PairSweep{Pair{a.h, b.h}, Pair{a.s, b.s}, Pair{a.cp, b.cp}, Pair{a.dp, b.dp}};
    }
    for (std::size_t i = 0; i < len; ++i)
        for (std::size_t p = 0; p < lane_pairs; ++p)
            eliminate_rows(x, y, seg, begin[2 * p] + i, begin[2 * p + 1] + i, pair[p]);
    // The last block also takes the rows that do not divide evenly.
    const PairSweep& end_pair = pair[lane_pairs - 1];
    Sweep tail{end_pair.h[1], end_pair.s[1], end_pair.cp[1], end_pair.dp[1]};
    for (std::size_t r = begin[lanes - 1] + len; r < last; ++r) eliminate_row(x, y, seg, r, tail);

    for (std::size_t j = 1; j < lanes; ++j) {
        const std::size_t end = j + 1 < lanes ? begin[j + 1] : last;
        const std::size_t b = begin[j];
        Sweep t = entering(x, y, b, seg[b - 1].c, seg[b - 1].d);
        for (std::size_t r = b; r < end; ++r) {
            const double cp_guessed = seg[r].c;
            const double dp_guessed = seg[r].d;
            eliminate_row(x, y, seg, r, t);
            if (same_bits(t.cp, cp_guessed) && same_bits(t.dp, dp_guessed)) break;
        }
    }
    w = entering(x, y, last, seg[last - 1].c, seg[last - 1].d);
}

// Back substitution over rows [lo, hi), top down, entering with c_{hi+1}:
// row r gives c_{r+1} = dp_r - c_{r+2} cp_r (cp_r, dp_r parked in seg[r])
// and completes segment r+1, whose c_{r+1} and c_{r+2} are then known.
void substitute_rows(const double* x, const double* y, CubicSegment* seg, std::size_t lo, std::size_t hi,
                     double c_in) {
    double c_hi = c_in;
    for (std::size_t r = hi; r-- > lo;) {
        const double c = seg[r].d - c_hi * seg[r].c;
        seg[r + 1] = make_segment(x[r + 1], x[r + 2], y[r + 1], seg[r + 1].b, c, c_hi);
        c_hi = c;
    }
}

// Long systems are solved a chunk at a time, so that each stretch of the
// table is eliminated and substituted back while it is still in cache: a
// million knots would otherwise stream the 40 MB table from memory three
// times. The back substitution of a chunk needs the c just above it, which
// only the chunks above can give; it starts from a guess instead, which the
// contraction of c_{r+1} = dp_r - c_{r+2} cp_r (|cp_r| < 1) wipes out within
// a few dozen rows. The top `deferred_rows` rows of each chunk therefore only
// record their guessed c (in the `a` field of the segment they will
// complete) and keep their factors; once everything above is final, they are
// recomputed from the true c until a value agrees bit for bit with the guess
// (from there on, the same inputs give the same bits), and completed.
constexpr std::size_t chunk_rows = 8192;
constexpr std::size_t deferred_rows = 256;

void substitute_guessed(const double* x, const double* y, CubicSegment* seg, std::size_t lo, std::size_t hi) {
    double c = 0.0;
    for (std::size_t r = hi; r-- > hi - deferred_rows;) {
        c = seg[r].d - c * seg[r].c;
        seg[r + 1].a = c;
    }
    substitute_rows(x, y, seg, lo, hi - deferred_rows, c);
}

// False when the guess did not die out before the lowest deferred row, whose
// factors are gone (a NaN or infinity from above, where the guessed chain
// stayed finite); the caller then starts over serially.
bool complete_deferred(const double* x, const double* y, CubicSegment* seg, std::size_t hi, double c_in) {
    double c_above = c_in;
    bool agreed = false;
    for (std::size_t r = hi; r-- > hi - deferred_rows;) {
        const double guessed = seg[r + 1].a;
        double c = guessed;
        if (!agreed) {
            // seg[hi - deferred_rows] is complete already: its row cannot be redone.
            if (r == hi - deferred_rows) return false;
            c = seg[r].d - c_above * seg[r].c;
            agreed = same_bits(c, guessed);
        }
        seg[r + 1] = make_segment(x[r + 1], x[r + 2], y[r + 1], seg[r + 1].b, c, c_above);
        c_above = c;
    }
    return true;
}

// Fills seg[0 .. n-2] for n >= 4. The forward pass parks s_i in seg[i].b and
// the Thomas factors cp_r, dp_r of row r (the equation of c_{r+1}) in
// seg[r].c and seg[r].d; the backward pass turns them into the final records
// as soon as both end values c_i, c_{i+1} of a segment are known. So the fit
// touches no memory besides x, y and its output.
//
// Rows, with m = n - 2 (row r holds the equation of c_{r+1}):
//   interior  see eliminate_row
//   first     diag = ((2 h_1 h_1 + 3 h_0 h_1) + h_0^2) / h_1,
//             sup = (h_1^2 - h_0^2) / h_1             (c_0 eliminated)
//   last      p = h_{n-3}, q = h_{n-2}: sub = (p^2 - q^2) / p,
//             diag = ((2 p p + 3 p q) + q^2) / p      (c_{n-1} eliminated)
// Every expression keeps the grouping written here: the results are part of
// the contract, bit for bit. `chunked` allows the chunked schedule; false
// when it gave up, after which a call without it recomputes everything.
bool not_a_knot_segments(const double* x, const double* y, std::size_t n, CubicSegment* seg, bool chunked) {
    const std::size_t m = n - 2;

    const double h0 = x[1] - x[0];
    const double h1 = x[2] - x[1];
    const double s0 = (y[1] - y[0]) / h0;
    const double s1 = (y[2] - y[1]) / h1;
    seg[0].b = s0;
    seg[1].b = s1;

    const double diag0 = (((h1 + h1) * h1 + (h0 * 3.0) * h1) + h0 * h0) / h1;
    const double sup0 = (h1 * h1 - h0 * h0) / h1;
    const double rhs0 = (s1 - s0) * 3.0;
    Sweep w{h1, s1, sup0 / diag0, rhs0 / diag0};
    seg[0].c = w.cp;
    seg[0].d = w.dp;

    // Interior rows [1, m-1) in chunks [a, b), each followed by the
    // (guessed) back substitution of rows [a-1, b-1); the last chunk waits
    // for the true c from the last row.
    const std::size_t chunks = chunked ? (m - 2) / chunk_rows : 0;
    std::size_t a = 1;
    for (std::size_t k = 0; k + 1 < chunks; ++k, a += chunk_rows) {
        eliminate_interior(x, y, seg, a, a + chunk_rows, w);
        substitute_guessed(x, y, seg, a - 1, a + chunk_rows - 1);
    }
    eliminate_interior(x, y, seg, a, m - 1, w);

    // Last row m-1: here w.h = h_{n-3}, w.s = s_{n-3}.
    const double p = w.h;
    const double q = x[n - 1] - x[n - 2];
    const double s_last = (y[n - 1] - y[n - 2]) / q;
    seg[n - 2].b = s_last;
    const double sub_last = (p * p - q * q) / p;
    const double diag_last = (((p + p) * p + (p * 3.0) * q) + q * q) / p;
    const double rhs_last = (s_last - w.s) * 3.0;
    const double inv_last = 1.0 / (diag_last - w.cp * sub_last);
    const double dp_last = inv_last * (rhs_last - w.dp * sub_last);

    // Back substitution: c_{m} = dp_{m-1}, c_{r+1} = dp_r - c_{r+2} cp_r.
    const double c_hi = dp_last;                             // c_{n-2}
    const double c_lo = seg[m - 2].d - c_hi * seg[m - 2].c;  // c_{n-3}
    const double c_end = ((q + p) * c_hi - q * c_lo) / p;
    seg[n - 2] = make_segment(x[n - 2], x[n - 1], y[n - 2], seg[n - 2].b, c_hi, c_end);
    seg[n - 3] = make_segment(x[n - 3], x[n - 2], y[n - 3], seg[n - 3].b, c_lo, c_hi);
    substitute_rows(x, y, seg, a - 1, m - 2, c_lo);
    // The guessed chunks, top down: each one's true entry is the c of the
    // lowest segment completed above it.
    for (std::size_t hi = a - 1; hi > 0; hi -= chunk_rows)
        if (!complete_deferred(x, y, seg, hi, seg[hi + 1].c)) return false;

    // Every segment from 1 on is complete: seg[k].c = c_k.
    const double c1 = seg[1].c;
    const double c2 = seg[2].c;
    const double c_start = ((h1 + h0) * c1 - h0 * c2) / h1;
    seg[0] = make_segment(x[0], x[1], y[0], seg[0].b, c_start, c1);
    return true;
}
// What a fit and a restore ask of x.
Status check_knots(const std::vector<double>& x) {
    if (x.size() < 2) return CoreError::invalid("Cubic spline interpolation requires at least 2 data points");
    return check_increasing_knots(x);
}
}  // namespace

Status CubicSplineCore::fit(std::vector<double> x, std::vector<double> y) {
    const std::size_t n = x.size();
    if (n != y.size()) return CoreError::length_mismatch("x", "y", n, y.size());
    if (Status knots = check_knots(x); !knots) return knots;

    BulkArray<CubicSegment> seg(n - 1);
    if (n == 2) {
        seg[0] = make_segment(x[0], x[1], y[0], (y[1] - y[0]) / (x[1] - x[0]), 0.0, 0.0);
    } else if (n == 3) {
        // The one parabola through three points: both segments share its c.
        const double h0 = x[1] - x[0];
        const double h1 = x[2] - x[1];
        const double s0 = (y[1] - y[0]) / h0;
        const double s1 = (y[2] - y[1]) / h1;
        const double c = (s1 - s0) / (h0 + h1);
        seg[0] = make_segment(x[0], x[1], y[0], s0, c, c);
        seg[1] = make_segment(x[1], x[2], y[1], s1, c, c);
    } else {
        if (!not_a_knot_segments(x.data(), y.data(), n, seg.data(), true))
            (void)not_a_knot_segments(x.data(), y.data(), n, seg.data(), false);
    }

    inv_spacing_ = detect_uniform_spacing(x);
    x_values_ = std::move(x);
    segments_ = std::move(seg);
    fitted_ = true;
    return {};
}

Result<double> CubicSplineCore::eval(double x) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return piece()(lookup::interval(x_values_, inv_spacing_, x), x);
}

Status CubicSplineCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    if (Status ready = check_batch(fitted_, hint, xs.size(), out.size()); !ready) return ready;
    lookup::eval_batch(x_values_, inv_spacing_, xs, out, piece());
    return {};
}

Result<std::uint64_t> CubicSplineCore::num_segments() const {
    if (!fitted_) return CoreError::not_fitted(hint);
    return segments_.size();
}

Status CubicSplineCore::restore(std::vector<double> x, std::span<const double> segments) {
    const std::size_t n = x.size();
    if (Status knots = check_knots(x); !knots) return knots;
    if (segments.size() != 5 * (n - 1))
        return CoreError::invalid("Expected " + std::to_string(n - 1) + " segments of 5 values, got " +
                                  std::to_string(segments.size()) + " values");
    BulkArray<CubicSegment> seg(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double* v = &segments[5 * i];
        // The fit stores the knot itself: the same bits, -0 apart from 0.
        if (std::bit_cast<std::uint64_t>(v[4]) != std::bit_cast<std::uint64_t>(x[i]))
            return CoreError::invalid("segment " + std::to_string(i) + " does not start at its knot");
        seg[i] = CubicSegment{v[0], v[1], v[2], v[3], v[4]};
    }
    inv_spacing_ = detect_uniform_spacing(x);
    x_values_ = std::move(x);
    segments_ = std::move(seg);
    fitted_ = true;
    return {};
}

}  // namespace curvanta
