// The not-a-knot system of the cubic spline (see cubic_spline_core.hpp), in
// the pieces that the plain and the blocked solve share. Both fill
// seg[0 .. n-2] for n >= 4 with the very same bits; the plain one is the
// reference and serves small systems, the blocked one long ones.
//
// Rows, with m = n - 2 (row r holds the equation of c_{r+1}):
//   interior  sub = h_r, sup = h_{r+1}, diag = 2 (h_r + h_{r+1}),
//             rhs = 3 (s_{r+1} - s_r)
//   first     diag = ((2 h_1 h_1 + 3 h_0 h_1) + h_0^2) / h_1,
//             sup = (h_1^2 - h_0^2) / h_1             (c_0 eliminated)
//   last      p = h_{n-3}, q = h_{n-2}: sub = (p^2 - q^2) / p,
//             diag = ((2 p p + 3 p q) + q^2) / p      (c_{n-1} eliminated)
// The Thomas step of row r is
//   inv = 1 / (diag - upper_{r-1} sub),  upper_r = sup inv,
//   rhs_r = inv (rhs - rhs_{r-1} sub),
// and the back substitution c_{r+1} = rhs_r - c_{r+2} upper_r.
// Every expression keeps the grouping written here: the results are part of
// the contract, bit for bit.
#pragma once

#include <algorithm>
#include <cstddef>
#include "bulk_array.hpp"
#include "cubic_spline_core.hpp"

namespace curvanta::spline_solve {

// Segment i from c_i and c_{i+1}; `s` is the divided difference (y_{i+1} - y_i) / h_i:
//   b = s - ((2 c_i + c_{i+1}) h) / 3,   d = (c_{i+1} - c_i) / (3 h).
inline CubicSegment make_segment(double x_i, double x_next, double y_i, double s, double c_i, double c_next) {
    const double h = x_next - x_i;
    CubicSegment seg;
    seg.a = y_i;
    seg.b = s - (((c_i + c_i) + c_next) * h) / 3.0;
    seg.c = c_i;
    seg.d = (c_next - c_i) / (h * 3.0);
    seg.x_start = x_i;
    return seg;
}

// What the elimination keeps per row: slope(i) = s_i, upper(r) and rhs(r)
// the factors of row r once eliminated, for rows [base, base + rows) (and
// slopes up to base + rows). The plain solve holds every row; the blocked one
// a window of two chunks that stays in cache, moved along as it goes.
class Scratch {
public:
    // `extra` more doubles ride along in the same block (extra()); the block
    // holds at least `at_least` doubles.
    Scratch(std::size_t rows, std::size_t extra = 0, std::size_t at_least = 0)
        : block_(std::max(3 * (rows + pad) + 1 + extra, at_least)),
          slope_(block_.data()),
          upper_(slope_ + rows + pad + 1),
          rhs_(upper_ + rows + pad),
          extra_(rhs_ + rows + pad) {}
    double& slope(std::size_t i) noexcept { return slope_[i - base_]; }
    double& upper(std::size_t r) noexcept { return upper_[r - base_]; }
    double& rhs(std::size_t r) noexcept { return rhs_[r - base_]; }
    double slope(std::size_t i) const noexcept { return slope_[i - base_]; }
    double upper(std::size_t r) const noexcept { return upper_[r - base_]; }
    double rhs(std::size_t r) const noexcept { return rhs_[r - base_]; }
    double* extra() noexcept { return extra_; }
    // Keeps row `first` (its factors and the slopes s_first, s_{first+1})
    // at the window's start; the rows after it are to be written anew.
    void move_to(std::size_t first) noexcept {
        const double u = upper(first), v = rhs(first), s0 = slope(first), s1 = slope(first + 1);
        base_ = first;
        upper(first) = u;
        rhs(first) = v;
        slope(first) = s0;
        slope(first + 1) = s1;
    }

private:
    // Apart by a few cache lines, so that the streams written and read side
    // by side never sit a multiple of 4 KiB from each other, which stalls
    // loads behind unrelated stores.
    static constexpr std::size_t pad = 24;
    BulkArray<double> block_;
    double* slope_;
    double* upper_;
    double* rhs_;
    double* extra_;
    std::size_t base_ = 0;
};

// State of the forward elimination as it enters interior row r: h_r, s_r and
// the factors of row r-1.
struct Sweep {
    double h, s, upper, rhs;
};

inline Sweep entering(const double* x, const double* y, std::size_t r, double upper, double rhs) {
    const double h = x[r + 1] - x[r];
    return {h, (y[r + 1] - y[r]) / h, upper, rhs};
}

// Interior row r; records upper_r, rhs_r and s_{r+1}.
inline void eliminate_row(const double* x, const double* y, Scratch& k, std::size_t r, Sweep& w) {
    const double h_next = x[r + 2] - x[r + 1];
    const double t = w.h + h_next;
    const double diag = t + t;
    const double s_next = (y[r + 2] - y[r + 1]) / h_next;
    const double inv = 1.0 / (diag - w.upper * w.h);
    const double rhs = (s_next - w.s) * 3.0;
    w.rhs = inv * (rhs - w.rhs * w.h);
    w.upper = h_next * inv;
    k.upper(r) = w.upper;
    k.rhs(r) = w.rhs;
    k.slope(r + 1) = s_next;
    w.h = h_next;
    w.s = s_next;
}

// Row 0 (c_0 eliminated); returns the state entering row 1.
inline Sweep first_row(const double* x, const double* y, Scratch& k) {
    const double h0 = x[1] - x[0];
    const double h1 = x[2] - x[1];
    const double s0 = (y[1] - y[0]) / h0;
    const double s1 = (y[2] - y[1]) / h1;
    k.slope(0) = s0;
    k.slope(1) = s1;
    const double diag0 = (((h1 + h1) * h1 + (h0 * 3.0) * h1) + h0 * h0) / h1;
    const double sup0 = (h1 * h1 - h0 * h0) / h1;
    const double rhs0 = (s1 - s0) * 3.0;
    Sweep w{h1, s1, sup0 / diag0, rhs0 / diag0};
    k.upper(0) = w.upper;
    k.rhs(0) = w.rhs;
    return w;
}

// Row m-1 (c_{n-1} eliminated), entering with w.h = h_{n-3}, w.s = s_{n-3};
// completes the last two segments and returns c_{n-3}.
inline double last_rows(const double* x, const double* y, std::size_t n, Scratch& k, const Sweep& w,
                        CubicSegment* seg) {
    const std::size_t m = n - 2;
    const double p = w.h;
    const double q = x[n - 1] - x[n - 2];
    const double s_last = (y[n - 1] - y[n - 2]) / q;
    k.slope(n - 2) = s_last;
    const double sub_last = (p * p - q * q) / p;
    const double diag_last = (((p + p) * p + (p * 3.0) * q) + q * q) / p;
    const double rhs_last = (s_last - w.s) * 3.0;
    const double inv_last = 1.0 / (diag_last - w.upper * sub_last);
    const double c_hi = inv_last * (rhs_last - w.rhs * sub_last);  // c_{n-2}
    const double c_lo = k.rhs(m - 2) - c_hi * k.upper(m - 2);      // c_{n-3}
    const double c_end = ((q + p) * c_hi - q * c_lo) / p;
    seg[n - 2] = make_segment(x[n - 2], x[n - 1], y[n - 2], s_last, c_hi, c_end);
    seg[n - 3] = make_segment(x[n - 3], x[n - 2], y[n - 3], k.slope(n - 3), c_lo, c_hi);
    return c_lo;
}

// Back substitution over rows [lo, hi), top down, entering with c_{hi+1}:
// row r gives c_{r+1} and completes segment r+1.
inline void substitute_rows(const double* x, const double* y, const Scratch& k, CubicSegment* seg,
                            std::size_t lo, std::size_t hi, double c_in) {
    double c_hi = c_in;
    for (std::size_t r = hi; r-- > lo;) {
        const double c = k.rhs(r) - c_hi * k.upper(r);
        seg[r + 1] = make_segment(x[r + 1], x[r + 2], y[r + 1], k.slope(r + 1), c, c_hi);
        c_hi = c;
    }
}

// Segment 0, once every segment from 1 on is complete (seg[k].c = c_k);
// s0 = (y_1 - y_0) / h_0.
inline void first_segment(const double* x, const double* y, double s0, CubicSegment* seg) {
    const double h0 = x[1] - x[0];
    const double h1 = x[2] - x[1];
    const double c1 = seg[1].c;
    const double c2 = seg[2].c;
    const double c_start = ((h1 + h0) * c1 - h0 * c2) / h1;
    seg[0] = make_segment(x[0], x[1], y[0], s0, c_start, c1);
}

// From here on the blocked schedule has whole blocks to run side by side.
constexpr std::size_t blocked_min_knots = 2052;

// The serial Thomas algorithm, row by row.
void solve_plain(const double* x, const double* y, std::size_t n, CubicSegment* seg);

// Blocks swept side by side and chunks substituted back from guessed
// starts, repaired until they agree with the serial solve. False when it
// gave up (NaN or infinite data can prevent agreement), leaving seg
// unfinished: solve_plain then gives the result.
bool solve_blocked(const double* x, const double* y, std::size_t n, CubicSegment* seg);

// The segments for end conditions other than not-a-knot (see
// cubic_spline_core.hpp), n >= 2; periodic ends take y_0 and y_{n-1} as they
// are (the fit checks that they agree).
void solve_ends(const double* x, const double* y, std::size_t n, const SplineEnds& ends, CubicSegment* seg);

}  // namespace curvanta::spline_solve
