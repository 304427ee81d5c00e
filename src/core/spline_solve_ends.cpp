// The spline's systems for end conditions other than not-a-knot: natural,
// clamped and prescribed derivatives (one tridiagonal system over all n
// knots), periodic (a cyclic one over n-1). The rows are written out in
// cubic_spline_core.hpp. Each row is formed as the elimination reaches it,
// and each segment as the back substitution leaves it.
#include "spline_solve.hpp"

namespace curvanta::spline_solve {

namespace {

// One row of a tridiagonal system: sub * c_{i-1} + diag * c_i + sup * c_{i+1} = rhs.
struct Row {
    double sub, diag, sup, rhs;
};

// The row at an end with derivative condition `end`; h and s of the end's
// interval; `left` for the first row.
Row end_row(SplineEnd end, double h, double s, bool left) {
    if (end.order == 2) return {0.0, 1.0, 0.0, end.value * 0.5};
    const double rhs = (left ? s - end.value : end.value - s) * 3.0;
    return left ? Row{0.0, h + h, h, rhs} : Row{h, h + h, 0.0, rhs};
}

// The continuity row of an interior knot between intervals (h_prev, s_prev)
// and (h, s); for periodic ends also the row of x_0, after the last interval.
Row interior_row(double h_prev, double h, double s_prev, double s) {
    const double t = h_prev + h;
    return {h_prev, t + t, h, (s - s_prev) * 3.0};
}

double slope(const double* x, const double* y, std::size_t i) {
    return (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
}

// Natural, clamped and prescribed derivatives: the Thomas algorithm over
// rows 0 .. n-1, no pivoting (every row is strictly diagonally dominant).
void solve_open(const double* x, const double* y, std::size_t n, const SplineEnds& ends, CubicSegment* seg) {
    BulkArray<double> upper(n), w(n), s(n - 1);
    s[0] = slope(x, y, 0);
    const Row first = end_row(ends.left(), x[1] - x[0], s[0], true);
    upper[0] = first.sup / first.diag;
    w[0] = first.rhs / first.diag;
    for (std::size_t i = 1; i < n; ++i) {
        Row r;
        if (i + 1 < n) {
            s[i] = slope(x, y, i);
            r = interior_row(x[i] - x[i - 1], x[i + 1] - x[i], s[i - 1], s[i]);
        } else {
            r = end_row(ends.right(), x[i] - x[i - 1], s[i - 1], false);
        }
        const double inv = 1.0 / (r.diag - upper[i - 1] * r.sub);
        upper[i] = r.sup * inv;
        w[i] = (r.rhs - w[i - 1] * r.sub) * inv;
    }
    double c_next = w[n - 1];
    for (std::size_t i = n - 1; i-- > 0;) {
        const double c = w[i] - upper[i] * c_next;
        seg[i] = make_segment(x[i], x[i + 1], y[i], s[i], c, c_next);
        c_next = c;
    }
}

// Periodic ends, m = n-1 >= 3 rows with the corner coefficients
// A[0][m-1] = A[m-1][0] = h_{n-2}. Sherman-Morrison: with gamma = -diag_0,
// A = T + u v^T where u = (gamma, 0, ..., 0, h_{n-2}) and
// v = (1, 0, ..., 0, h_{n-2} / gamma), T tridiagonal with diag_0 - gamma and
// diag_{m-1} - h_{n-2}^2 / gamma; then c = p - q (v.p) / (1 + v.q) for
// T p = rhs, T q = u, both eliminated in one sweep.
void solve_cyclic(const double* x, const double* y, std::size_t n, CubicSegment* seg) {
    const std::size_t m = n - 1;
    const double corner = x[n - 1] - x[n - 2];
    BulkArray<double> upper(m), p(m), q(m), s(m);
    s[0] = slope(x, y, 0);
    s[m - 1] = slope(x, y, n - 2);
    Row r = interior_row(corner, x[1] - x[0], s[m - 1], s[0]);
    const double gamma = -r.diag;
    r.diag = r.diag - gamma;
    upper[0] = r.sup / r.diag;
    p[0] = r.rhs / r.diag;
    q[0] = gamma / r.diag;
    for (std::size_t i = 1; i < m; ++i) {
        if (i + 1 < m) s[i] = slope(x, y, i);
        r = interior_row(x[i] - x[i - 1], x[i + 1] - x[i], s[i - 1], s[i]);
        double u = 0.0;
        if (i == m - 1) {
            r.diag = r.diag - (corner * corner) / gamma;
            u = corner;
        }
        const double inv = 1.0 / (r.diag - upper[i - 1] * r.sub);
        upper[i] = r.sup * inv;
        p[i] = (r.rhs - p[i - 1] * r.sub) * inv;
        q[i] = (u - q[i - 1] * r.sub) * inv;
    }
    for (std::size_t i = m - 1; i-- > 0;) {
        p[i] = p[i] - upper[i] * p[i + 1];
        q[i] = q[i] - upper[i] * q[i + 1];
    }
    const double vp = p[0] + (corner * p[m - 1]) / gamma;
    const double vq = q[0] + (corner * q[m - 1]) / gamma;
    const double fact = vp / (1.0 + vq);
    const double c0 = p[0] - fact * q[0];
    double c_next = c0;  // c_{n-1} = c_0
    for (std::size_t i = m; i-- > 0;) {
        const double c = i == 0 ? c0 : p[i] - fact * q[i];
        seg[i] = make_segment(x[i], x[i + 1], y[i], s[i], c, c_next);
        c_next = c;
    }
}

}  // namespace

void solve_ends(const double* x, const double* y, std::size_t n, const SplineEnds& ends, CubicSegment* seg) {
    if (ends.kind() != SplineEnds::Kind::Periodic) return solve_open(x, y, n, ends, seg);
    if (n >= 4) return solve_cyclic(x, y, n, seg);
    const double s0 = slope(x, y, 0);
    if (n == 2) {  // the line through both points (constant, as y_0 == y_1)
        seg[0] = make_segment(x[0], x[1], y[0], s0, 0.0, 0.0);
        return;
    }
    // Three knots: x_0 and x_1 are each other's neighbours on both sides,
    // and the system is [[2H, H], [H, 2H]] with H = h_0 + h_1.
    const double s1 = slope(x, y, 1);
    const double big = (x[1] - x[0]) + (x[2] - x[1]);
    const double r0 = (s0 - s1) * 3.0, r1 = (s1 - s0) * 3.0;
    const double c0 = ((r0 + r0) - r1) / (big * 3.0);
    const double c1 = ((r1 + r1) - r0) / (big * 3.0);
    seg[0] = make_segment(x[0], x[1], y[0], s0, c0, c1);
    seg[1] = make_segment(x[1], x[2], y[1], s1, c1, c0);
}

}  // namespace curvanta::spline_solve
