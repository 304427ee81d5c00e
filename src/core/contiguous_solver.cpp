// Gaussian elimination with partial pivoting on one contiguous row-major block.
//
// The results must be the bits of solve_linear_system. That fixes, for every
// element, the sequence of operations it sees:
//     a[r][c] = a[r][c] - (a[k][c] * f[r][k])   for k = 0, 1, ... in order,
// with f[r][k] = a[r][k] / a[k][k] taken when column k is reached. It does not
// fix when each update happens, only that an element's updates come in
// increasing k and read final operands.
#include <cmath>
#include <string>
#include <utility>

#include "core_trait.hpp"

namespace curvanta {

namespace {
constexpr double pivot_threshold = 1e-12;  // the row solver's absolute threshold
}

Result<std::vector<double>> solve_linear_system_contiguous(std::vector<double> a, std::vector<double> b) {
    const std::size_t n = b.size();
    double* const m = a.data();
    for (std::size_t k = 0; k < n; ++k) {
        if (k + 1 < n) {
            double best = std::fabs(m[k * n + k]);
            std::size_t p = k;
            for (std::size_t r = k + 1; r < n; ++r) {
                if (std::fabs(m[r * n + k]) > best) {
                    best = std::fabs(m[r * n + k]);
                    p = r;
                }
            }
            if (p != k) {
                for (std::size_t c = k; c < n; ++c) std::swap(m[k * n + c], m[p * n + c]);
                std::swap(b[k], b[p]);
            }
        }
        if (std::fabs(m[k * n + k]) < pivot_threshold)
            return CoreError::invalid("Singular matrix near pivot " + std::to_string(k));
        const double* const pivot_row = m + k * n;
        for (std::size_t r = k + 1; r < n; ++r) {
            double* const row = m + r * n;
            const double f = row[k] / pivot_row[k];
            row[k] = 0.0;
            for (std::size_t c = k + 1; c < n; ++c) row[c] = row[c] - (pivot_row[c] * f);
            b[r] = b[r] - (f * b[k]);
        }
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
