#include "lookup.hpp"

#include <bit>

namespace curvanta::lookup {

namespace {
// The largest double below v (v finite).
double below(double v) noexcept {
    if (v == 0.0) return -std::numeric_limits<double>::denorm_min();
    const auto bits = std::bit_cast<std::uint64_t>(v);
    return std::bit_cast<double>(v > 0.0 ? bits - 1 : bits + 1);
}
}  // namespace

std::size_t count_not_above(const double* x, std::size_t n, double v) noexcept {
    const std::size_t base = last_not_above(x, n, v);
    return x[base] <= v ? base + 1 : 0;
}

Guide::Guide(std::span<const double> knots, std::optional<double> inv) {
    const std::size_t n = knots.size();
    if (n < 3 || n - 2 > std::numeric_limits<std::uint32_t>::max()) return;
    if (!inv || !try_uniform(knots, *inv)) build_buckets(knots);
}

bool Guide::try_uniform(std::span<const double> knots, double inv) {
    const std::size_t n = knots.size();
    const std::size_t last = n - 2;
    factor_ = inv;
    top_ = static_cast<double>(last);
    // How far step() strays from the interval, lowest and highest, over the
    // knots and the doubles just below them: by monotony, over every query.
    const auto strays = [&](std::ptrdiff_t& low, std::ptrdiff_t& high) {
        low = high = static_cast<std::ptrdiff_t>(step(knots[0]));
        for (std::size_t k = 1; k < n; ++k) {
            const auto at =
                static_cast<std::ptrdiff_t>(step(knots[k])) - static_cast<std::ptrdiff_t>(std::min(k, last));
            const auto under =
                static_cast<std::ptrdiff_t>(step(below(knots[k]))) - static_cast<std::ptrdiff_t>(k - 1);
            low = std::min({low, at, under});
            high = std::max({high, at, under});
        }
    };
    // Knots land on multiples of h only to rounding, so floor((q - x_0) / h)
    // falls either side of k at and just below x_k. A thousandth of a step
    // further it falls below k only for queries that close to x_k, and the
    // comparison that corrects them is then a branch that is almost never
    // taken. Half a step further the knots sit mid-way between the floor's
    // steps (a correction for half the queries, but room for more uneven
    // knots); x_0 itself last.
    std::ptrdiff_t low = 0, high = 0;
    for (const double shift : {0x1p-10, 0.5, 0.0}) {
        origin_ = knots[0] + shift / inv;
        strays(low, high);
        if (low >= -1 && high <= 0) break;
    }
    uniform_ = low >= -1 && high <= 0;
    return uniform_;
}

void Guide::build_buckets(std::span<const double> knots) {
    const std::size_t n = knots.size();
    // Twice as many buckets as knots: on evenly spread knots most buckets
    // then allow one or two intervals, and one knot decides. A span that
    // overflows gives factor 0 (every query in bucket 0) and a tiny one an
    // infinite factor (x_0 in bucket 0, the rest in the last); both keep the
    // order the table rests on, only the time suffers.
    const std::size_t count = 2 * n;
    origin_ = knots[0];
    factor_ = static_cast<double>(count) / (knots[n - 1] - knots[0]);
    top_ = static_cast<double>(count - 1);
    BulkArray<std::uint32_t> lowest(count + 1);
    // lowest(b) = (number of knots in buckets below b) - 1, clamped to the
    // intervals; the knots' buckets never decrease.
    const auto interval_after = [n](std::size_t knots_below) {
        return static_cast<std::uint32_t>(knots_below == 0 ? 0 : std::min(knots_below - 1, n - 2));
    };
    std::size_t b = 0;
    for (std::size_t k = 0; k < n; ++k)
        for (const std::size_t bk = step(knots[k]); b <= bk; ++b) lowest[b] = interval_after(k);
    for (; b <= count; ++b) lowest[b] = interval_after(n);
    lowest_ = std::move(lowest);
}

}  // namespace curvanta::lookup
