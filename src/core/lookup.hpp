// Interval lookup for the piecewise cores (linear, quadratic, cubic spline).
//
// The knots x_0 < x_1 < ... < x_{n-1} (n >= 2, finite, NaN-free) cut the line
// into the intervals [x_i, x_{i+1}), i = 0 .. n-2. Every lookup answers the
// same index for the same query, whichever way it is found:
//
//     query q                         interval i
//     q < x_0 (outside, left)         0
//     q == x_0                        0
//     x_k < q < x_{k+1}               k
//     q == x_k, 0 < k < n-1           k        (the interval to the knot's right)
//     q == x_{n-1}                    n-2
//     q > x_{n-1} (outside, right)    n-2
//     NaN                             0
//
// that is, i = (number of knots <= q) - 1, clamped to 0 .. n-2. A core then
// gives only "the value on interval i" (its own rule for the ends), so a
// float, a list, a sorted or an unsorted array and the C interface all reach
// the same formula with the same operands: the same bits. A piece kept in the
// frame of its left knot is evaluated at t = 0 on that knot, which is why the
// knot takes the interval to its right (GSL's gsl_interp_bsearch and
// numpy.interp pick the same one).
//
// Four ways to find i, chosen per batch (numpy's binary_search_with_guess
// plays some of the same roles):
// - search: halving over all n knots, O(log n); groups of queries run it in
//   lockstep so that their loads overlap.
// - sweep: for sorted batches, a count of knots not above the query that
//   only grows; long batches run several counts over consecutive stretches,
//   and where many queries share an interval the run's end is found once
//   and the run evaluated in vector lanes.
// - uniform: on knots that detect_uniform_spacing found evenly spaced,
//   k = floor((q - origin) / h) and one comparison with a stored knot, which
//   the fit has proved enough for every query (Guide). Knots that pass the
//   spacing test can still be too uneven for that (a drift of 1e-4 on
//   h = 1e-12 lands intervals away from the query): they take the buckets.
// - buckets: on other knots, a table built at fit cuts [x_0, x_{n-1}] into
//   equal buckets and keeps for each the lowest interval a query in it can
//   have (Guide). A query reads two neighbouring entries and mostly one
//   knot: about one cache miss where the search takes one per level.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "bulk_array.hpp"
#include "simd.hpp"

namespace curvanta::lookup {

// Index of the last knot not above q (0 when q lies below every knot or is
// NaN), by halving all n knots. The step is a masked add, not a branch: on
// random queries a branch would be mispredicted at half of the levels.
inline std::size_t last_not_above(const double* x, std::size_t n, double q) noexcept {
    std::size_t base = 0;
    for (std::size_t size = n; size > 1;) {
        const std::size_t half = size / 2;
        base += half & (std::size_t{0} - static_cast<std::size_t>(x[base + half] <= q));
        size -= half;
    }
    return base;
}

// The interval of q by the search.
inline std::size_t search(const double* x, std::size_t n, double q) noexcept {
    return std::min(last_not_above(x, n, q), n - 2);
}

// The interval of q among lo .. hi (lo <= hi <= n-2), the intervals the
// query's bucket allows. `k.knot(j)` gives x_j for 1 <= j <= n-2 (any value
// for j = 0, never used). Mostly a bucket allows one or two intervals and one
// knot decides; a crowded bucket is halved.
template <class Knots>
[[gnu::always_inline]] inline std::size_t within(std::size_t lo, std::size_t hi, double q,
                                                 const Knots& k) noexcept {
    // Arithmetic, not a select: the choice is a coin toss on uneven knots,
    // and compilers turned the select into a branch in some pieces' loops.
    if (hi - lo <= 1) [[likely]]
        return lo + (static_cast<std::size_t>(k.knot(hi) <= q) & (hi - lo));  // hi == lo: lo
    std::size_t base = lo;
    for (std::size_t size = hi - lo + 1; size > 1;) {
        const std::size_t half = size / 2;
        base = k.knot(base + half) <= q ? base + half : base;
        size -= half;
    }
    return base;
}

// Knots read from the sorted array itself.
struct PlainKnots {
    const double* x;
    double knot(std::size_t j) const noexcept { return x[j]; }
};

// The guide built at fit, one of:
// - uniform: on evenly spaced knots, g = floor((q - origin) * factor)
//   clamped to 0 .. n-2, then one comparison, g + (x_{g+1} <= q) clamped to
//   n-2. The fit proves that this is the interval of the table for every
//   query: g is monotone in q, so checking it at every knot and just below
//   every knot bounds it everywhere in between, and the fit accepts only an
//   origin for which g is never above the interval and at most one below
//   (see try_uniform). Knots that pass the
//   spacing test yet are too uneven for that (a spread of 1e-5 on
//   h = 1e-12) take the buckets instead.
// - buckets: on other knots, 2n equal buckets over [x_0, x_{n-1}],
//   g = floor((q - x_0) * factor) clamped to the buckets, and for each bucket
//   b the lowest interval a query in it can have, lowest(b); a query of
//   bucket b then lies in lowest(b) .. lowest(b+1). The table is built from
//   the knots' own buckets under the same arithmetic, so this holds whatever
//   the rounding (again because g is monotone). Clustered knots crowd a few
//   buckets, which are halved: never worse than the search.
// - none: two knots (one interval) or more than 2^32.
// Either way g maps NaN to 0 and stays in range for infinite queries.
// Memory: 4 bytes a bucket, 8 bytes a knot; the uniform rule none.
class Guide {
public:
    Guide() = default;
    // `inv` as detect_uniform_spacing found it.
    Guide(std::span<const double> knots, std::optional<double> inv);

    bool uniform() const noexcept { return uniform_; }
    bool bucketed() const noexcept { return lowest_.size() != 0; }
    std::size_t step(double q) const noexcept {
        double t = (q - origin_) * factor_;
        t = t > 0.0 ? t : 0.0;
        t = t < top_ ? t : top_;
        return static_cast<std::size_t>(static_cast<std::int64_t>(t));
    }
    // The uniform rule's interval from g = step(q), with the knots `k` (any
    // of 0 .. n-2; last = n-2).
    // A branch, not a select: the fit chose the origin for which it is
    // rarely taken, and the value's loads need not wait for the knot's.
    template <class Knots>
    static std::size_t corrected(std::size_t g, std::size_t last, double q, const Knots& k) noexcept {
        if (k.knot(g + (g < last)) <= q) [[unlikely]]
            g = std::min(g + 1, last);
        return g;
    }
    std::size_t lowest(std::size_t b) const noexcept { return lowest_[b]; }
    void prefetch(std::size_t b) const noexcept { __builtin_prefetch(lowest_.data() + b); }
    // The interval of q (a guide that is uniform() or bucketed()).
    template <class Knots>
    std::size_t interval(double q, std::size_t last, const Knots& k) const noexcept {
        const std::size_t g = step(q);
        if (uniform_) return corrected(g, last, q, k);
        return within(lowest(g), lowest(g + 1), q, k);
    }

private:
    bool try_uniform(std::span<const double> knots, double inv);
    void build_buckets(std::span<const double> knots);

    double origin_ = 0.0;
    double factor_ = 0.0;
    double top_ = 0.0;  // the largest g
    bool uniform_ = false;
    BulkArray<std::uint32_t> lowest_;  // one entry past the last bucket
};

// The knots of a piecewise core with what its lookups prepare on them: the
// spacing detect_uniform_spacing finds and the guide. The cores derive from
// it, so that both always follow the knots.
class Table {
public:
    const std::vector<double>& x_values() const noexcept { return x_values_; }
    // [first knot, last knot], the range of a fitted table.
    std::pair<double, double> domain() const noexcept { return {x_values_.front(), x_values_.back()}; }
    std::optional<double> inv_spacing() const noexcept { return inv_spacing_; }

protected:
    // x sorted, distinct and finite.
    void set_knots(std::vector<double> x);

    std::optional<double> inv_spacing_;
    Guide guide_;
    std::vector<double> x_values_;
};

// The interval of one query through the guide, else by the search.
inline std::size_t interval(std::span<const double> knots, const Guide& guide, double q) noexcept {
    const double* x = knots.data();
    const std::size_t n = knots.size();
    if (guide.uniform() || guide.bucketed()) return guide.interval(q, n - 2, PlainKnots{x});
    return search(x, n, q);
}

// The interval of one query without a guide: checked index arithmetic when
// the knots are uniform (the proposal confirmed by the knots, else searched),
// the search otherwise.
inline std::size_t interval(std::span<const double> knots, std::optional<double> inv, double q) noexcept {
    const double* x = knots.data();
    const std::size_t n = knots.size();
    if (inv) {
        double t = (q - x[0]) * *inv;
        t = t > 0.0 ? t : 0.0;
        t = std::min(t, static_cast<double>(n - 2));
        const auto i = static_cast<std::size_t>(static_cast<std::int64_t>(t));
        if (((i == 0) | (x[i] <= q)) & ((i == n - 2) | !(q >= x[i + 1]))) return i;
    }
    return search(x, n, q);
}

// The sweep's count of knots not above v, found without sweeping, so that a
// stretch of a sorted batch can start its own count there.
std::size_t count_not_above(const double* x, std::size_t n, double v) noexcept;

// One query of the sorted sweep. Two loop shapes, each keeping its own state
// `j`, which only grows:
// - dense (many queries per interval): j is the interval itself; mostly it
//   stays, and the plain loop with its well-predicted exit is fastest;
// - sparse: j is the number of knots not above the query, and a window of
//   comparisons is counted instead of branching on each, which keeps the
//   usual short advances free of mispredictions; the knots increase, so the
//   true ones come first.
// Both return the interval of the table.
template <bool dense>
[[gnu::always_inline]] inline std::size_t sweep_step(const double* x, std::size_t n, double v,
                                                     std::size_t& j) noexcept {
    if constexpr (dense) {
        if (v >= x[n - 1]) return j = n - 2;
        while (v >= x[j + 1]) ++j;  // stops below x_{n-1}
        return j;
    } else {
        constexpr std::size_t window = 4;
        if (j + window <= n) {
            const std::size_t c =
                static_cast<std::size_t>(v >= x[j]) + static_cast<std::size_t>(v >= x[j + 1]) +
                static_cast<std::size_t>(v >= x[j + 2]) + static_cast<std::size_t>(v >= x[j + 3]);
            j += c;
            if (c < window) return std::min(j == 0 ? 0 : j - 1, n - 2);
        }
        while (j < n && v >= x[j]) ++j;
        return std::min(j == 0 ? 0 : j - 1, n - 2);
    }
}

// Batch drivers. `Piece` gives the value on an interval,
//     double operator()(std::size_t i, double q) const,
// the left knot of interval i from wherever the piece keeps it, so that
// finding an interval touches little memory the value does not (any value
// for i = 0, which is never read),
//     double knot(std::size_t i) const,   0 <= i <= n-2
// and may fetch ahead what those will read,
//     void prefetch(std::size_t i) const,
// and may give the value of several queries at once, lane by lane in the
// operations of operator(), for queries inside an interior interval
// (x_i <= q < x_{i+1}, 0 < i < n-2, where no end rule applies),
//     template <class V> V lanes(std::size_t i, V q) const.
// A piece without end rules may leave out operator(): its lanes at one query
// are then its value (see value below).
// Each driver writes out[k] = value(piece, interval of xs[k], xs[k]) for
// every k.

// The value of `piece` on interval i at q.
template <class Piece>
[[gnu::always_inline]] inline double value(const Piece& piece, std::size_t i, double q) noexcept {
    if constexpr (requires { piece(i, q); })
        return piece(i, q);
    else
        return piece.lanes(i, q);
}

// The sorted sweep's loops over many queries run in lanes at every SIMD
// level (simd.hpp): the order check of each block and the runs of queries
// that share an interval.

// Whether v[from .. end) is non-decreasing, v[from - 1] included (from >= 1);
// a NaN fails it. Lanes at a time, without early exit.
struct OrderLanes {
    template <class V>
    [[gnu::always_inline]] static void run(const double* v, std::size_t from, std::size_t end, bool* sorted) {
        constexpr std::size_t w = simd::width<V>;
        bool all_lanes = true;
        std::size_t k = from;
        if (k + w <= end) {
            auto all = simd::load<V>(v + k) >= simd::load<V>(v + k - 1);
            for (k += w; k + w <= end; k += w) all &= simd::load<V>(v + k) >= simd::load<V>(v + k - 1);
            for (std::size_t l = 0; l < w; ++l) all_lanes &= all[l] != 0;
        }
        for (; k < end; ++k) all_lanes &= v[k] >= v[k - 1];
        *sorted = all_lanes;
    }
};

inline bool non_decreasing(const double* v, std::size_t from, std::size_t end) noexcept {
    bool sorted = true;
    simd::AtEveryLevel<OrderLanes, const double*, std::size_t, std::size_t, bool*>::kernels.get()(
        v, from, end, &sorted);
    return sorted;
}

// out[p] = piece.lanes(i, xs[p]) for p < count.
template <class Piece>
struct RunLanes {
    template <class V>
    [[gnu::always_inline]] static void run(const Piece* piece, std::size_t i, const double* xs, double* out,
                                           std::size_t count) {
        constexpr std::size_t w = simd::width<V>;
        std::size_t p = 0;
        for (; p + w <= count; p += w) simd::store(out + p, piece->lanes(i, simd::load<V>(xs + p)));
        for (; p < count; ++p) out[p] = piece->lanes(i, xs[p]);
    }
};

// out[p] = value(piece, i, xs[p]) for p in from .. to, all of them in
// interval i:
// in lanes where the piece has them, no end rule applies and the run is long
// enough to repay the call.
template <class Piece>
[[gnu::always_inline]] inline void run(const Piece& piece, std::size_t i, std::size_t n, const double* xs,
                                       double* out, std::size_t from, std::size_t to) noexcept {
    if constexpr (requires { piece.lanes(i, 0.0); }) {
        if (i > 0 && i < n - 2 && to - from >= 16) {
            simd::AtEveryLevel<RunLanes<Piece>, const Piece*, std::size_t, const double*, double*,
                               std::size_t>::kernels.get()(&piece, i, xs + from, out + from, to - from);
            return;
        }
    }
    for (std::size_t p = from; p < to; ++p) out[p] = value(piece, i, xs[p]);
}

// The first of the sorted xs[from .. end) not below `bound` (end if none), by
// galloping then halving: a dense sweep finds where the run of queries in one
// interval ends once, and evaluates the run without a check per query.
inline std::size_t run_end(const double* xs, std::size_t from, std::size_t end, double bound) noexcept {
    std::size_t step = 1;
    while (from + step <= end && xs[from + step - 1] < bound) {
        from += step;
        step *= 2;
    }
    const double* last = xs + std::min(end, from + step - 1);
    return static_cast<std::size_t>(std::lower_bound(xs + from, last, bound) - xs);
}

// Sweeps `streams` consecutive stretches of `len` queries each, side by
// side, each with its own count. Each count's next value hangs on its last
// one, so several stretches let those chains overlap. The order is checked a
// block ahead of the sweep, while the block is in the cache, in a loop
// without early exit; false at the first block out of order.
template <std::size_t streams, bool dense, class Piece>
bool sweep_stretches(const double* x, std::size_t n, const double* xs, std::size_t len, double* out,
                     std::size_t* counts, const Piece& shared) noexcept {
    constexpr std::size_t block = 2048;
    const Piece piece = shared;  // a local copy stays in registers across the stores to out
    std::size_t local[streams];
    for (std::size_t g = 0; g < streams; ++g) local[g] = counts[g];
    for (std::size_t begin = 0; begin < len; begin += block) {
        const std::size_t end = std::min(len, begin + block);
        bool sorted = true;
        for (std::size_t g = 0; g < streams; ++g)
            sorted &= non_decreasing(xs + g * len, begin == 0 ? 1 : begin, end);
        if (!sorted) return false;
        if constexpr (dense && streams == 1) {
            for (std::size_t k = begin; k < end;) {
                const std::size_t i = sweep_step<true>(x, n, xs[k], local[0]);
                const std::size_t m = i == n - 2 ? end : run_end(xs, k + 1, end, x[i + 1]);
                run(piece, i, n, xs, out, k, m);
                k = m;
            }
        } else {
            for (std::size_t k = begin; k < end; ++k)
                for (std::size_t g = 0; g < streams; ++g) {
                    const std::size_t at = g * len + k;
                    out[at] = value(piece, sweep_step<dense>(x, n, xs[at], local[g]), xs[at]);
                }
        }
    }
    for (std::size_t g = 0; g < streams; ++g) counts[g] = local[g];
    return true;
}

// The stretches a sorted sweep runs side by side: eight, or what the piece
// asks for (`static constexpr std::size_t stretches`). Each stretch streams
// its own part of every table the piece reads, and past some sixteen streams
// a core's prefetchers lose track: a piece that reads three tables asks for
// one.
template <class Piece>
constexpr std::size_t sweep_stretches_of() {
    if constexpr (requires { Piece::stretches; })
        return Piece::stretches;
    else
        return 8;
}

template <bool dense, class Piece>
bool sweep_with(const double* x, std::size_t n, std::span<const double> xs, std::span<double> out,
                const Piece& piece) noexcept {
    // Eight by default: on a table beyond the caches each stretch streams its
    // own stretch of knots, and four left the memory system waiting on counts.
    constexpr std::size_t streams = sweep_stretches_of<Piece>();
    constexpr std::size_t min_stream_length = 512;
    const std::size_t count = xs.size();
    // Dense queries hardly move the count: nothing to overlap.
    if (dense || count < streams * min_stream_length) {
        std::size_t j = 0;
        return sweep_stretches<1, dense>(x, n, xs.data(), count, out.data(), &j, piece);
    }
    const std::size_t len = count / streams;
    std::size_t counts[streams];
    for (std::size_t g = 0; g < streams; ++g) {
        if (g > 0 && !(xs[g * len] >= xs[g * len - 1])) return false;
        counts[g] = count_not_above(x, n, xs[g * len]);
    }
    if (!sweep_stretches<streams, dense>(x, n, xs.data(), len, out.data(), counts, piece)) return false;
    const std::size_t done = streams * len;
    if (done == count) return true;
    // The rest continues the last stretch's count.
    if (!(xs[done] >= xs[done - 1])) return false;
    return sweep_stretches<1, dense>(x, n, xs.data() + done, count - done, out.data() + done,
                                     &counts[streams - 1], piece);
}

// The sorted sweep; also tests that xs is non-decreasing (a NaN among two or
// more queries fails it) and returns false at the first pair out of order,
// the caller then overwriting `out` by another driver. The loop shape follows
// from how many queries share an interval on average over the knots the batch
// spans (two searches); either shape gives the same intervals.
template <class Piece>
bool sweep(std::span<const double> knots, std::span<const double> xs, std::span<double> out,
           const Piece& piece) noexcept {
    const double* x = knots.data();
    const std::size_t n = knots.size();
    const std::size_t count = xs.size();
    if (count == 0) return true;
    const std::size_t lo = count_not_above(x, n, xs.front());
    const std::size_t hi = count_not_above(x, n, xs.back());
    const std::size_t spanned = hi > lo ? hi - lo : 0;
    if (count >= 4 * spanned) return sweep_with<true>(x, n, xs, out, piece);
    return sweep_with<false>(x, n, xs, out, piece);
}

// Up to this many knots a table stays in the caches (a few hundred KiB).
inline constexpr std::size_t cached_knots = 8192;

// Runs group(k) for each whole group of `size` queries, k = 0, size, ...,
// then one(k) for each query left over.
template <std::size_t size, class Group, class One>
[[gnu::always_inline]] inline void in_groups(std::size_t count, const Group& group, const One& one) {
    std::size_t k = 0;
    for (; k + size <= count; k += size) group(k);
    for (; k < count; ++k) one(k);
}

// The guide for every query. While the table stays in the caches a plain
// loop is fastest: the queries overlap by themselves. Beyond the caches a
// block at a time, in passes that each fetch what the next reads (bucket
// entries, then the data of the lowest interval each query may have, where
// the deciding knot mostly sits too; the uniform rule needs no table): the
// misses of a whole block are then in flight together, which is what counts
// there.
template <class Piece>
void guided_batch(std::span<const double> knots, const Guide& guide, std::span<const double> xs,
                  std::span<double> out, const Piece& piece) noexcept {
    const std::size_t last = knots.size() - 2;
    if (knots.size() <= cached_knots) {
        const PlainKnots x{knots.data()};
        if (guide.uniform())
            for (std::size_t k = 0; k < xs.size(); ++k)
                out[k] = value(piece, Guide::corrected(guide.step(xs[k]), last, xs[k], x), xs[k]);
        else
            for (std::size_t k = 0; k < xs.size(); ++k)
                out[k] = value(piece, guide.interval(xs[k], last, x), xs[k]);
        return;
    }
    constexpr std::size_t block = 32;
    const auto one = [&](std::size_t k) { out[k] = value(piece, guide.interval(xs[k], last, piece), xs[k]); };
    if (guide.uniform()) {
        in_groups<block>(
            xs.size(),
            [&](std::size_t k) {
                std::size_t g[block];
                for (std::size_t l = 0; l < block; ++l) {
                    g[l] = guide.step(xs[k + l]);
                    piece.prefetch(g[l]);
                }
                for (std::size_t l = 0; l < block; ++l) {
                    const double q = xs[k + l];
                    out[k + l] = value(piece, Guide::corrected(g[l], last, q, piece), q);
                }
            },
            one);
        return;
    }
    in_groups<block>(
        xs.size(),
        [&](std::size_t k) {
            std::size_t lo[block], hi[block];
            for (std::size_t l = 0; l < block; ++l) {
                lo[l] = guide.step(xs[k + l]);
                guide.prefetch(lo[l]);
            }
            for (std::size_t l = 0; l < block; ++l) {
                hi[l] = guide.lowest(lo[l] + 1);
                lo[l] = guide.lowest(lo[l]);
                piece.prefetch(lo[l]);
            }
            for (std::size_t l = 0; l < block; ++l) {
                const double q = xs[k + l];
                out[k + l] = value(piece, within(lo[l], hi[l], q, piece), q);
            }
        },
        one);
}

// The search for every query, several queries in lockstep: the steps depend on
// n alone, so a level costs about one load latency for the whole group instead
// of one for each query. `ahead` also fetches both candidates of the next
// level while this one is compared, which pays once the knots are beyond the
// caches and costs more than it saves before.
template <bool ahead, class Piece>
void search_lanes(std::span<const double> knots, std::span<const double> xs, std::span<double> out,
                  const Piece& piece) noexcept {
    const double* x = knots.data();
    const std::size_t n = knots.size();
    constexpr std::size_t lanes = 8;
    in_groups<lanes>(
        xs.size(),
        [&](std::size_t k) {
            double q[lanes];
            const double* base[lanes];
#pragma GCC unroll 8
            for (std::size_t l = 0; l < lanes; ++l) {
                q[l] = xs[k + l];
                base[l] = x;
            }
            for (std::size_t size = n; size > 1;) {
                const std::size_t half = size / 2;
                const std::size_t next = (size - half) / 2;
#pragma GCC unroll 8
                for (std::size_t l = 0; l < lanes; ++l) {
                    if constexpr (ahead) {
                        __builtin_prefetch(base[l] + next);
                        __builtin_prefetch(base[l] + half + next);
                    }
                    base[l] = base[l][half] <= q[l] ? base[l] + half : base[l];
                }
                size -= half;
            }
#pragma GCC unroll 8
            for (std::size_t l = 0; l < lanes; ++l)
                out[k + l] = value(piece, std::min(static_cast<std::size_t>(base[l] - x), n - 2), q[l]);
        },
        [&](std::size_t k) { out[k] = value(piece, search(x, n, xs[k]), xs[k]); });
}

template <class Piece>
void search_batch(std::span<const double> knots, std::span<const double> xs, std::span<double> out,
                  const Piece& piece) noexcept {
    if (knots.size() > 32768)
        search_lanes<true>(knots, xs, out, piece);
    else
        search_lanes<false>(knots, xs, out, piece);
}

// The whole batch: the sweep while the queries are sorted, else the guide,
// else the search. The sweep may take a piece of its own that gives the same
// values from other reads (one that streams fewer tables).
template <class Piece, class SweepPiece>
void eval_batch(std::span<const double> knots, const Guide& guide, std::span<const double> xs,
                std::span<double> out, const Piece& piece, const SweepPiece& sweep_piece) noexcept {
    if (sweep(knots, xs, out, sweep_piece)) return;
    if (guide.uniform() || guide.bucketed())
        guided_batch(knots, guide, xs, out, piece);
    else
        search_batch(knots, xs, out, piece);
}

template <class Piece>
void eval_batch(std::span<const double> knots, const Guide& guide, std::span<const double> xs,
                std::span<double> out, const Piece& piece) noexcept {
    eval_batch(knots, guide, xs, out, piece, piece);
}

// The same without a guide: the sweep, else one query at a time.
template <class Piece>
void eval_batch(std::span<const double> knots, std::optional<double> inv, std::span<const double> xs,
                std::span<double> out, const Piece& piece) noexcept {
    if (sweep(knots, xs, out, piece)) return;
    for (std::size_t k = 0; k < xs.size(); ++k) out[k] = value(piece, interval(knots, inv, xs[k]), xs[k]);
}

}  // namespace curvanta::lookup
