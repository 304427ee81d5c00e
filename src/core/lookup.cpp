#include "lookup.hpp"

namespace curvanta::lookup {

std::size_t count_not_above(const double* x, std::size_t n, double v) noexcept {
    const std::size_t base = last_not_above(x, n, v);
    return x[base] <= v ? base + 1 : 0;
}

}  // namespace curvanta::lookup
