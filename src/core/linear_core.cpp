#include "linear_core.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "format.hpp"

namespace curvanta {

namespace {
constexpr const char* hint = "Call fit(x, y) first.";

double slope(const std::vector<double>& x, const std::vector<double>& y, std::size_t i) {
    return (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
}

std::vector<double> all_slopes(const std::vector<double>& x, const std::vector<double>& y) {
    std::vector<double> s(x.empty() ? 0 : x.size() - 1);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = slope(x, y, i);
    return s;
}

void prefetch(const double* p) noexcept {
    __builtin_prefetch(p);
}

// saturating_floor_index(t) without a call to floor() on the common path:
// for 1 <= t < 2^63 truncation is the floor; below 1, and for NaN, the index
// is 0.
std::uint64_t floor_index(double t) noexcept {
    if (t >= 1.0 && t < 0x1p63) return static_cast<std::uint64_t>(static_cast<std::int64_t>(t));
    if (!(t >= 1.0)) return 0;
    return saturating_floor_index(t);
}
}  // namespace

Status LinearCore::fit(std::vector<double> x, std::vector<double> y) {
    const std::size_t n = x.size();
    if (n != y.size()) return CoreError::length_mismatch("x", "y", n, y.size());
    if (n == 0) return CoreError::empty_input("x and y");

    // A NaN knot has no place in the order: refuse it before sorting.
    if (std::any_of(x.begin(), x.end(), [](double v) { return std::isnan(v); }))
        return CoreError::invalid("x values must not contain NaN");
    bool in_order = true;
    for (std::size_t k = 1; k < n && in_order; ++k)
        if (!(x[k - 1] < x[k])) in_order = false;
    if (!in_order) {
        // A stable sort by x: equal x keep their input order. Sorting the
        // keys next to their indices, ties broken by index, gives the same
        // permutation without chasing indices on every comparison.
        std::vector<std::pair<double, std::size_t>> order(n);
        for (std::size_t i = 0; i < n; ++i) order[i] = {x[i], i};
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
            return a.first < b.first || (a.first == b.first && a.second < b.second);
        });
        std::vector<double> xs(n), ys(n);
        for (std::size_t i = 0; i < n; ++i) {
            xs[i] = order[i].first;
            ys[i] = y[order[i].second];
        }
        x = std::move(xs);
        y = std::move(ys);
    }
    for (std::size_t k = 1; k < n; ++k)
        if (x[k - 1] == x[k]) return CoreError::not_distinct("x values");

    std::vector<double> s = all_slopes(x, y);
    inv_spacing_ = detect_uniform_spacing(x);
    x_values_ = std::move(x);
    y_values_ = std::move(y);
    slopes_ = std::move(s);
    fitted_ = true;
    return {};
}

double LinearCore::eval_uniform(double q, double inv) const {
    const std::size_t last_segment = x_values_.size() - 2;
    const std::uint64_t k = floor_index((q - x_values_[0]) * inv);
    return segment_value(q, std::min<std::uint64_t>(k, last_segment));
}

// Index of the last knot not above q (0 below the first knot), by halving
// the whole range; the knots are NaN-free and q is not NaN here. The step is
// a masked add rather than a branch: on random queries a branch would be
// mispredicted at half of the levels.
std::size_t LinearCore::search(double q) const noexcept {
    const double* x = x_values_.data();
    std::size_t base = 0;
    std::size_t size = x_values_.size();
    while (size > 1) {
        const std::size_t half = size / 2;
        base += half & (std::size_t{0} - static_cast<std::size_t>(x[base + half] <= q));
        size -= half;
    }
    return base;
}

// Steps shared by eval and the non-sweep batch paths.
double LinearCore::eval_fitted(double q) const noexcept {
    const std::size_t n = x_values_.size();
    if (n == 1) return y_values_[0];
    if (q <= x_values_[0]) return y_values_[0];
    if (q >= x_values_[n - 1]) return y_values_[n - 1];
    if (inv_spacing_) return eval_uniform(q, *inv_spacing_);
    if (std::isnan(q)) return q;  // no segment to search for; NaN in, NaN out
    const std::size_t base = search(q);
    return segment_value(q, base == n - 1 ? n - 2 : base);
}

CoreError LinearCore::not_fitted() {
    return CoreError::not_fitted(hint);
}

// Sweeps xs[begin, end) on from the segment cursor c (n >= 2 knots, the
// queries sorted). For a query inside the range the cursor stops at the
// first knot j > c with q <= x_j: j <= n - 1 always, since q < x_{n-1}.
// When queries are dense among the knots the cursor mostly stays and a plain
// loop with its well-predicted branch is fastest. When the cursor moves by a
// few knots per query, `skip` counts four knots at a time instead: the knots
// strictly increase, so among x_j .. x_j+3 those below q come first and their
// count is how far to move. Either way j is the same.
template <bool skip>
void LinearCore::sweep(std::span<const double> xs, std::span<double> out, std::size_t begin, std::size_t end,
                       std::size_t& cursor) const noexcept {
    const std::size_t n = x_values_.size();
    const double* x = x_values_.data();
    const double first = x[0];
    const double last = x[n - 1];
    std::size_t c = cursor;
    for (std::size_t i = begin; i < end; ++i) {
        const double q = xs[i];
        if (q <= first) {
            out[i] = y_values_[0];
        } else if (q >= last) {
            out[i] = y_values_[n - 1];
        } else {
            std::size_t j = c + 1;
            if constexpr (skip) {
                while (j + 4 <= n) {
                    const std::size_t below =
                        static_cast<std::size_t>(q > x[j]) + static_cast<std::size_t>(q > x[j + 1]) +
                        static_cast<std::size_t>(q > x[j + 2]) + static_cast<std::size_t>(q > x[j + 3]);
                    j += below;
                    if (below < 4) break;
                }
            }
            while (q > x[j]) ++j;
            c = j - 1;
            out[i] = segment_value(q, c);
        }
    }
    cursor = c;
}

// Index arithmetic for every query of the batch.
void LinearCore::eval_uniform_batch(std::span<const double> xs, std::span<double> out) const noexcept {
    const std::size_t n = x_values_.size();
    const double* x = x_values_.data();
    const double* s = slopes_.data();
    const double* y = y_values_.data();
    const double first = x[0];
    const double last = x[n - 1];
    const double y_first = y[0];
    const double y_last = y[n - 1];
    const double inv = *inv_spacing_;
    const std::uint64_t last_segment = n - 2;
    const std::size_t m = xs.size();
    // Indices of a block first, values after: the loads of the knot data of
    // a whole block are then in flight together, which is what counts when
    // the knots do not fit in the caches.
    constexpr std::size_t block = 16;
    std::size_t i = 0;
    for (; i + block <= m; i += block) {
        std::size_t idx[block];
        for (std::size_t l = 0; l < block; ++l) {
            const double q = xs[i + l];
            idx[l] = std::min<std::uint64_t>(floor_index((q - first) * inv), last_segment);
            prefetch(x + idx[l]);
            prefetch(s + idx[l]);
            prefetch(y + idx[l]);
        }
        for (std::size_t l = 0; l < block; ++l) {
            const double q = xs[i + l];
            const std::size_t k = idx[l];
            out[i + l] = q <= first ? y_first : q >= last ? y_last : (q - x[k]) * s[k] + y[k];
        }
    }
    for (; i < m; ++i) out[i] = eval_fitted(xs[i]);
}

// The binary search for every query of the batch, several queries in lock
// step: their loads are independent, so a level costs about one load latency
// for the whole group instead of one for each query.
void LinearCore::eval_search_batch(std::span<const double> xs, std::span<double> out) const noexcept {
    // Knots beyond the caches: fetch both candidates of the next level while
    // this one is compared. On cached knots that costs more than it saves.
    if (x_values_.size() > 32768)
        search_batch<true>(xs, out);
    else
        search_batch<false>(xs, out);
}

template <bool ahead>
void LinearCore::search_batch(std::span<const double> xs, std::span<double> out) const noexcept {
    const std::size_t n = x_values_.size();
    const double* x = x_values_.data();
    const double first = x[0];
    const double last = x[n - 1];
    const std::size_t m = xs.size();
    constexpr std::size_t lanes = 8;
    std::size_t i = 0;
    for (; i + lanes <= m; i += lanes) {
        double q[lanes];
        const double* base[lanes];
#pragma GCC unroll 8
        for (std::size_t l = 0; l < lanes; ++l) {
            q[l] = xs[i + l];
            base[l] = x;
        }
        // The same halving as search(), lane by lane. A NaN compares false
        // everywhere and leaves its lane at 0; its value is set below.
        for (std::size_t size = n; size > 1;) {
            const std::size_t half = size / 2;
            const std::size_t next = (size - half) / 2;
#pragma GCC unroll 8
            for (std::size_t l = 0; l < lanes; ++l) {
                if constexpr (ahead) {
                    prefetch(base[l] + next);
                    prefetch(base[l] + half + next);
                }
                base[l] = base[l][half] <= q[l] ? base[l] + half : base[l];
            }
            size -= half;
        }
#pragma GCC unroll 8
        for (std::size_t l = 0; l < lanes; ++l) {
            const double v = q[l];
            const auto k = static_cast<std::size_t>(base[l] - x);
            double r;
            if (v <= first) {
                r = y_values_[0];
            } else if (v >= last) {
                r = y_values_[n - 1];
            } else if (std::isnan(v)) {
                r = v;
            } else {
                r = segment_value(v, k == n - 1 ? n - 2 : k);
            }
            out[i + l] = r;
        }
    }
    for (; i < m; ++i) out[i] = eval_fitted(xs[i]);
}

Status LinearCore::eval_many(std::span<const double> xs, std::span<double> out) const {
    if (!fitted_) return CoreError::not_fitted(hint);
    if (xs.size() != out.size()) return CoreError::length_mismatch("input", "output", xs.size(), out.size());
    const std::size_t m = xs.size();
    if (x_values_.size() == 1) {  // every strategy gives the one value, NaN queries included
        std::fill(out.begin(), out.end(), y_values_[0]);
        return {};
    }
    // The sortedness test runs block by block just ahead of the sweep, while
    // the block is still in the cache. An unsorted block drops what the sweep
    // wrote so far: the whole batch then takes the other strategy.
    constexpr std::size_t block = 2048;
    std::size_t cursor = 0;
    bool sorted = true;
    bool far = false;  // did the cursor move by more than a knot per four queries last block?
    for (std::size_t begin = 0; begin < m && sorted; begin += block) {
        const std::size_t end = std::min(m, begin + block);
        for (std::size_t i = begin == 0 ? 1 : begin; i < end; ++i)
            sorted &= xs[i] >= xs[i - 1];  // a NaN makes the batch unsorted
        if (!sorted) break;
        const std::size_t before = cursor;
        if (far)
            sweep<true>(xs, out, begin, end, cursor);
        else
            sweep<false>(xs, out, begin, end, cursor);
        far = cursor - before > (end - begin) / 4;
    }
    if (sorted) return {};
    if (inv_spacing_)
        eval_uniform_batch(xs, out);
    else
        eval_search_batch(xs, out);
    return {};
}

Status LinearCore::update_y(std::vector<double> y) {
    if (!fitted_) return CoreError::not_fitted(hint);
    if (y.size() != x_values_.size())
        return CoreError::invalid("y must have length " + std::to_string(x_values_.size()) +
                                  " (same as x), got " + std::to_string(y.size()));
    std::vector<double> s = all_slopes(x_values_, y);
    y_values_ = std::move(y);
    slopes_ = std::move(s);
    return {};
}

Status LinearCore::add_point(double x_new, double y_new) {
    if (!fitted_) return CoreError::not_fitted(hint);
    if (std::isnan(x_new)) return CoreError::invalid("x_new must not be NaN");
    const std::size_t base = search(x_new);
    if (x_values_[base] == x_new)
        return CoreError::invalid("x_new = " + format_shortest(x_new) + " already exists in the data");
    const std::size_t idx = x_values_[base] < x_new ? base + 1 : base;

    // Reserve first so that no insertion below can fail half-way.
    x_values_.reserve(x_values_.size() + 1);
    y_values_.reserve(y_values_.size() + 1);
    slopes_.reserve(slopes_.size() + 1);
    x_values_.insert(x_values_.begin() + static_cast<std::ptrdiff_t>(idx), x_new);
    y_values_.insert(y_values_.begin() + static_cast<std::ptrdiff_t>(idx), y_new);
    const std::size_t n = x_values_.size();
    if (idx == 0) {
        slopes_.insert(slopes_.begin(), slope(x_values_, y_values_, 0));
    } else if (idx == n - 1) {
        slopes_.push_back(slope(x_values_, y_values_, n - 2));
    } else {
        slopes_[idx - 1] = slope(x_values_, y_values_, idx - 1);
        slopes_.insert(slopes_.begin() + static_cast<std::ptrdiff_t>(idx), slope(x_values_, y_values_, idx));
    }
    inv_spacing_ = detect_uniform_spacing(x_values_);
    return {};
}

}  // namespace curvanta
