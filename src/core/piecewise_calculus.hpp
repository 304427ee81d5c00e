// Calculus shared by the piecewise cores (linear, quadratic, cubic spline):
// the integral over a range of intervals, and a summation whose error does
// not grow with the number of intervals.
//
// A core describes its interpolant on the intervals of lookup.hpp, the
// intervals a query is evaluated on, through
//     double primitive(std::size_t i, double q) const,
// the integral of interval i's piece from the interval's left knot x_i to q
// (q anywhere: on the end intervals beyond the knots, the piece as
// evaluation continues it there), and
//     double whole(std::size_t i) const,
// the integral over [x_i, x_{i+1}] in closed form, asked for i < n-2 only
// (the last interval reaches beyond the knots). Then for a < b, with a in
// interval i and b in interval j,
//     integral = primitive(j, b) - primitive(i, a)                  (i == j)
//              = (whole(i) - primitive(i, a)) + sum_{i<k<j} whole(k)
//                + primitive(j, b)                                  (i < j),
// so every stretch of the range is integrated on the piece that evaluates
// it there. A core may also give
//     double whole_block(std::size_t lo, std::size_t hi) const,
// whole(lo) + ... + whole(hi - 1) for a block of 8 to 128 intervals, added
// as block_sum below adds them (lanes side by side): the same bits, faster.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core_trait.hpp"
#include "lookup.hpp"
#include "thread_pool.hpp"

namespace curvanta::piecewise {

// term(lo) + ... + term(hi - 1) for 8 <= hi - lo <= 128, in eight running
// sums: r[l] holds terms lo + l, lo + l + 8, ..., joined as a tree, then the
// last hi - lo mod 8 terms one by one. A Term that sums such a block in
// vector lanes (`block(lo, hi)`, each lane one of the r[l] in this order)
// gives the same bits.
template <class Term>
double block_sum(std::size_t lo, std::size_t hi, const Term& term) noexcept {
    if constexpr (requires { term.block(lo, hi); }) {
        return term.block(lo, hi);
    } else {
        double r[8];
        for (std::size_t l = 0; l < 8; ++l) r[l] = term(lo + l);
        std::size_t k = lo + 8;
        for (; k + 8 <= hi; k += 8)
            for (std::size_t l = 0; l < 8; ++l) r[l] += term(k + l);
        double s = ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
        for (; k < hi; ++k) s += term(k);
        return s;
    }
}

// term(lo) + ... + term(hi - 1), pairwise as NumPy's add.reduce sums: eight
// running sums over blocks of up to 128 terms, halves above that. The
// rounding error grows as log(n), not n, and the order is fixed, so the
// bits are too.
template <class Term>
double pairwise_sum(std::size_t lo, std::size_t hi, const Term& term) noexcept {
    const std::size_t n = hi - lo;
    if (n < 8) {
        double s = 0.0;
        for (std::size_t k = lo; k < hi; ++k) s += term(k);
        return s;
    }
    if (n <= 128) return block_sum(lo, hi, term);
    std::size_t half = n / 2;
    half -= half % 8;
    return pairwise_sum(lo, lo + half, term) + pairwise_sum(lo + half, hi, term);
}

// Below this many terms a sum stays on the calling thread.
inline constexpr std::size_t parallel_sum_leaf = std::size_t{1} << 16;

// pairwise_sum over the pool: the tree of halves is cut where its ranges
// reach parallel_sum_leaf terms, the leaves are summed on any thread, and
// the leaves' sums are joined along the same tree. Every addition is the one
// the serial sum makes, so the bits do not depend on the number of threads.
// A long sum reads tens of bytes a term and is bound by memory, which two
// cores read faster than one.
template <class Term>
double pairwise_sum_parallel(std::size_t lo, std::size_t hi, const Term& term) {
    if (hi - lo <= parallel_sum_leaf || num_threads() < 2) return pairwise_sum(lo, hi, term);
    struct Work {
        const Term& term;
        std::vector<std::size_t> bounds;  // leaf k is [bounds[k], bounds[k + 1])
        std::vector<double> sums;
    } work{term, {lo}, {}};
    const auto split = [](std::size_t from, std::size_t to) {
        std::size_t half = (to - from) / 2;
        return from + (half - half % 8);
    };
    const auto leaves = [&](auto& self, std::size_t from, std::size_t to) -> void {
        if (to - from <= parallel_sum_leaf) return work.bounds.push_back(to);
        self(self, from, split(from, to));
        self(self, split(from, to), to);
    };
    leaves(leaves, lo, hi);
    work.sums.resize(work.bounds.size() - 1);
    run_chunks(
        work.sums.size(),
        [](void* context, std::size_t k) noexcept {
            Work& w = *static_cast<Work*>(context);
            w.sums[k] = pairwise_sum(w.bounds[k], w.bounds[k + 1], w.term);
        },
        &work);
    std::size_t next = 0;
    const auto join = [&](auto& self, std::size_t from, std::size_t to) -> double {
        if (to - from <= parallel_sum_leaf) return work.sums[next++];
        const double left = self(self, from, split(from, to));
        return left + self(self, split(from, to), to);
    };
    return join(join, lo, hi);
}

// The terms of the middle sum: whole intervals, and whole blocks of them
// where the pieces sum those in lanes (`whole_block(lo, hi)`, block_sum's
// contract).
template <class Pieces>
struct Wholes {
    const Pieces& pieces;
    double operator()(std::size_t k) const noexcept { return pieces.whole(k); }
    double block(std::size_t lo, std::size_t hi) const noexcept requires requires {
        pieces.whole_block(lo, hi);
    }
    { return pieces.whole_block(lo, hi); }
};

// The integral from a to b, a < b both finite, over n >= 2 knots.
template <class Pieces>
double integrate_rising(std::span<const double> knots, const lookup::Guide& guide, double a, double b,
                        const Pieces& pieces) {
    const std::size_t i = lookup::interval(knots, guide, a);
    const std::size_t j = lookup::interval(knots, guide, b);
    if (i == j) return pieces.primitive(j, b) - pieces.primitive(i, a);
    const double middle = pairwise_sum_parallel(i + 1, j, Wholes<Pieces>{pieces});
    return ((pieces.whole(i) - pieces.primitive(i, a)) + middle) + pieces.primitive(j, b);
}

// A piecewise core's integrate: not fitted first, then the bounds rule of
// oriented_integral (core_trait.hpp) around `rising(a, b)` for a < b.
template <class Rising>
Result<double> integrate(bool fitted, const char* hint, double a, double b, const Rising& rising) {
    if (!fitted) return CoreError::not_fitted(hint);
    return oriented_integral(a, b, rising);
}

// A derivative of a piece that no longer depends on where in the piece q
// lies; a NaN query still gives NaN.
inline double constant_at(double q, double value) noexcept {
    return q == q ? value : q;
}

// The derivative of order `order` at x on the interval that evaluation uses,
// given the pieces' derivatives of orders 0, 1, ... as piece functors (see
// lookup.hpp); 0.0 above the last of them. n >= 2 knots.
template <class... ByOrder>
double derivative_at(std::span<const double> knots, const lookup::Guide& guide, double x, std::uint64_t order,
                     const ByOrder&... by_order) noexcept {
    if (order >= sizeof...(ByOrder)) return constant_at(x, 0.0);
    const std::size_t i = lookup::interval(knots, guide, x);
    double result = 0.0;
    std::uint64_t k = 0;
    static_cast<void>(((k++ == order ? (result = lookup::value(by_order, i, x), true) : false) || ...));
    return result;
}

// The same for a batch, through the lookup that evaluation's batches take.
template <class... ByOrder>
void derivative_batch(std::span<const double> knots, const lookup::Guide& guide, std::span<const double> xs,
                      std::uint64_t order, std::span<double> out, const ByOrder&... by_order) noexcept {
    if (order >= sizeof...(ByOrder)) {
        for (std::size_t k = 0; k < xs.size(); ++k) out[k] = constant_at(xs[k], 0.0);
        return;
    }
    std::uint64_t k = 0;
    static_cast<void>(
        ((k++ == order ? (lookup::eval_batch(knots, guide, xs, out, by_order), true) : false) || ...));
}

}  // namespace curvanta::piecewise
