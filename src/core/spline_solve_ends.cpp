// The spline's systems for end conditions other than not-a-knot: natural,
// clamped and prescribed derivatives (one tridiagonal system over all n
// knots), periodic (a cyclic one over n-1). The rows are written out in
// cubic_spline_core.hpp.
#include <vector>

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

// Row i of the knots' continuity conditions, 1 <= i <= n-2 (and the
// periodic row of x_0, with h_prev = h_{n-2}, s_prev = s_{n-2}).
Row interior_row(double h_prev, double h, double s_prev, double s) {
    const double t = h_prev + h;
    return {h_prev, t + t, h, (s - s_prev) * 3.0};
}

// Thomas elimination of rows[0 .. m), no pivoting: every system here is
// strictly diagonally dominant. Leaves the solution in rhs, per row.
void thomas(std::vector<Row>& rows) {
    const std::size_t m = rows.size();
    std::vector<double> upper(m);
    upper[0] = rows[0].sup / rows[0].diag;
    rows[0].rhs = rows[0].rhs / rows[0].diag;
    for (std::size_t i = 1; i < m; ++i) {
        Row& r = rows[i];
        const double inv = 1.0 / (r.diag - upper[i - 1] * r.sub);
        upper[i] = r.sup * inv;
        r.rhs = (r.rhs - rows[i - 1].rhs * r.sub) * inv;
    }
    for (std::size_t i = m - 1; i-- > 0;) rows[i].rhs = rows[i].rhs - upper[i] * rows[i + 1].rhs;
}

void segments_from(const double* x, const double* y, std::size_t n, const std::vector<double>& s,
                   const std::vector<double>& c, CubicSegment* seg) {
    for (std::size_t i = 0; i + 1 < n; ++i) seg[i] = make_segment(x[i], x[i + 1], y[i], s[i], c[i], c[i + 1]);
}

// The cyclic system of the periodic ends, m = n-1 >= 3 rows with the corner
// coefficients A[0][m-1] = A[m-1][0] = h_{n-2}. Sherman-Morrison: with
// gamma = -diag_0, A = T + u v^T where u = (gamma, 0, ..., 0, h_{n-2}) and
// v = (1, 0, ..., 0, h_{n-2} / gamma), T tridiagonal; then
// c = y - z (v.y) / (1 + v.z) for T y = rhs, T z = u.
std::vector<double> cyclic(std::vector<Row> rows, double corner) {
    const std::size_t m = rows.size();
    const double gamma = -rows[0].diag;
    rows[0].diag = rows[0].diag - gamma;
    rows[m - 1].diag = rows[m - 1].diag - (corner * corner) / gamma;
    std::vector<Row> u_rows = rows;
    for (Row& r : u_rows) r.rhs = 0.0;
    u_rows[0].rhs = gamma;
    u_rows[m - 1].rhs = corner;
    thomas(rows);
    thomas(u_rows);
    const double vy = rows[0].rhs + (corner * rows[m - 1].rhs) / gamma;
    const double vz = u_rows[0].rhs + (corner * u_rows[m - 1].rhs) / gamma;
    const double fact = vy / (1.0 + vz);
    std::vector<double> c(m + 1);
    for (std::size_t i = 0; i < m; ++i) c[i] = rows[i].rhs - fact * u_rows[i].rhs;
    c[m] = c[0];
    return c;
}

}  // namespace

void solve_ends(const double* x, const double* y, std::size_t n, const SplineEnds& ends, CubicSegment* seg) {
    std::vector<double> h(n - 1), s(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        h[i] = x[i + 1] - x[i];
        s[i] = (y[i + 1] - y[i]) / h[i];
    }
    std::vector<double> c(n, 0.0);
    if (ends.kind() == SplineEnds::Kind::Periodic) {
        const std::size_t m = n - 1;
        if (m == 2) {
            // x_0 and x_1 are each other's neighbours on both sides: the
            // system is [[2H, H], [H, 2H]] with H = h_0 + h_1.
            const double big = h[0] + h[1];
            const double r0 = (s[0] - s[1]) * 3.0, r1 = (s[1] - s[0]) * 3.0;
            c[0] = c[2] = ((r0 + r0) - r1) / (big * 3.0);
            c[1] = ((r1 + r1) - r0) / (big * 3.0);
        } else if (m >= 3) {
            std::vector<Row> rows(m);
            rows[0] = interior_row(h[n - 2], h[0], s[n - 2], s[0]);
            for (std::size_t i = 1; i < m; ++i) rows[i] = interior_row(h[i - 1], h[i], s[i - 1], s[i]);
            c = cyclic(std::move(rows), h[n - 2]);
        }  // two knots: the line through them, all c zero
    } else {
        std::vector<Row> rows(n);
        rows[0] = end_row(ends.left(), h[0], s[0], true);
        for (std::size_t i = 1; i + 1 < n; ++i) rows[i] = interior_row(h[i - 1], h[i], s[i - 1], s[i]);
        rows[n - 1] = end_row(ends.right(), h[n - 2], s[n - 2], false);
        thomas(rows);
        for (std::size_t i = 0; i < n; ++i) c[i] = rows[i].rhs;
    }
    segments_from(x, y, n, s, c, seg);
}

}  // namespace curvanta::spline_solve
