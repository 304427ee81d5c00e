#include "lookup.hpp"

#include <bit>
#include <utility>

#include "core_trait.hpp"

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

// The guide is built before anything changes: a failed allocation leaves
// the table as it was.
void Table::set_knots(std::vector<double> x) {
    const std::optional<double> inv = detect_uniform_spacing(x);
    Guide guide(x, inv);
    inv_spacing_ = inv;
    guide_ = std::move(guide);
    x_values_ = std::move(x);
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
    // Whether step() is the interval or the one below it (never above) at
    // every knot and at the double just below every knot: by monotony, for
    // every query. One pass without early exit.
    const auto proved = [&] {
        bool holds = step(knots[0]) == 0;
        for (std::size_t k = 1; k < n; ++k) {
            const std::size_t at = step(knots[k]) + 1 - std::min(k, last);  // 0 or 1
            const std::size_t under = step(below(knots[k])) + 1 - (k - 1);
            holds &= (at <= 1) & (under <= 1);
        }
        return holds;
    };
    // Knots land on multiples of h only to rounding, so floor((q - x_0) / h)
    // falls either side of k at and just below x_k. A thousandth of a step
    // further it falls below k only for queries that close to x_k, and the
    // comparison that corrects them is then a branch that is almost never
    // taken. Half a step further the knots sit mid-way between the floor's
    // steps (a correction for half the queries, but room for more uneven
    // knots); x_0 itself last.
    for (const double shift : {0x1p-10, 0.5, 0.0}) {
        origin_ = knots[0] + shift / inv;
        if (proved()) return uniform_ = true;
    }
    return false;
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
    // lowest(b) = (number of knots in buckets below b) - 1, clamped to the
    // intervals. The knots' buckets never decrease, so knot k (k >= 1) gives
    // k - 1 to the buckets after the previous knot's up to its own. It
    // writes the next `ahead` entries whatever its bucket (the next knot
    // overwrites those beyond its own), and loops only over a longer gap:
    // a fit of a million knots is not held up by a branch per knot.
    constexpr std::size_t ahead = 4;
    BulkArray<std::uint32_t> lowest(count + 1 + ahead);
    lowest[0] = 0;
    std::size_t previous = 0;  // the bucket of x_0
    for (std::size_t k = 1; k < n; ++k) {
        const auto value = static_cast<std::uint32_t>(k - 1);
        for (std::size_t l = 1; l <= ahead; ++l) lowest[previous + l] = value;
        const std::size_t own = step(knots[k]);
        for (std::size_t b = previous + ahead + 1; b <= own; ++b) lowest[b] = value;
        previous = own;
    }
    std::fill(&lowest[previous + 1], &lowest[count] + 1, static_cast<std::uint32_t>(n - 2));
    lowest_ = std::move(lowest);
}

}  // namespace curvanta::lookup
