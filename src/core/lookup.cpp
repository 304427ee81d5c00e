#include "lookup.hpp"

namespace curvanta::lookup {

std::size_t count_not_above(const double* x, std::size_t n, double v) noexcept {
    const std::size_t base = last_not_above(x, n, v);
    return x[base] <= v ? base + 1 : 0;
}

Buckets::Buckets(std::span<const double> knots, bool uniform) {
    const std::size_t n = knots.size();
    if (uniform || n < 3 || n - 2 > std::numeric_limits<std::uint32_t>::max()) return;
    // Twice as many buckets as knots: on evenly spread knots most buckets
    // then allow one or two intervals, and one knot decides. A span that
    // overflows gives scale 0 (every query in bucket 0) and a tiny one an
    // infinite scale (x_0 in bucket 0, the rest in the last); both keep the
    // order the table rests on, the time only suffers.
    const std::size_t count = 2 * n;
    origin_ = knots[0];
    scale_ = static_cast<double>(count) / (knots[n - 1] - knots[0]);
    top_ = static_cast<double>(count - 1);
    BulkArray<std::uint32_t> lowest(count + 1);
    // lowest(b) = (number of knots in buckets below b) - 1, clamped to the
    // intervals; the knots' buckets never decrease.
    const auto interval_after = [n](std::size_t knots_below) {
        return static_cast<std::uint32_t>(knots_below == 0 ? 0 : std::min(knots_below - 1, n - 2));
    };
    std::size_t b = 0;
    for (std::size_t k = 0; k < n; ++k)
        for (const std::size_t bk = bucket(knots[k]); b <= bk; ++b) lowest[b] = interval_after(k);
    for (; b <= count; ++b) lowest[b] = interval_after(n);
    lowest_ = std::move(lowest);
}

}  // namespace curvanta::lookup
