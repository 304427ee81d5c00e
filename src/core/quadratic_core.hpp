// Piecewise quadratic interpolation through overlapping triplets.
//
// Triplet t is the parabola through knots t, t+1, t+2 (t = 0 .. n-3), kept in
// the frame of its middle knot: p_t(x) = a + b u + c u^2 with u = x - x_{t+1},
// evaluated as (c u + b) u + a. The coefficients are Newton's divided
// differences (see triplet_coefficients): a is y_{t+1} itself and only
// differences of neighbouring knots enter, so every triplet meets its three
// points to rounding whatever the offset and scale of x. A triplet whose
// curvature overflows (knots extremely close relative to their steps in y)
// falls back to the line through its first two points.
//
// A value in [x_j, x_{j+1}) with 1 <= j <= n-2 uses triplet j-1, whose middle
// knot is x_j (u = 0 there, so an interior knot x_j, j <= n-3, gives y_j
// exactly); below x_1 triplet 0, from x_{n-2} on triplet n-3; outside the
// knots the end parabolas are continued. Neighbouring parabolas share the
// value at a knot but not the slope.
//
// Cost: fit O(n), one closed-form solve per triplet. Lookup through
// lookup.hpp (index arithmetic on uniform knots or a bucket table on
// others, both prepared at fit; a forward sweep for sorted batches), the same
// interval for a query on every path. NaN and infinite knots are refused at
// fit; a NaN query takes triplet 0 and gives NaN.
//
// Calculus differentiates and integrates each stretch on the triplet that
// evaluates it: p' = 2 c u + b, p'' = 2 c, higher orders 0.0 (so the slope
// jumps at the knots where the triplet changes); integrals sum the stretches,
// the end parabolas continued beyond the knots.
#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

#include "bulk_array.hpp"
#include "core_trait.hpp"
#include "extrapolation.hpp"
#include "lookup.hpp"
#include "piecewise_calculus.hpp"

namespace curvanta {

class QuadraticCore : public lookup::Table, public Extrapolating {
public:
    bool is_fitted() const noexcept { return fitted_; }
    Status fit(std::vector<double> x, std::vector<double> y);
    CURVANTA_EVALUATION_MEMBERS

    // a, b, c of triplet 0, then of triplet 1, and so on; triplet t in the
    // frame of its middle knot x_{t+1}.
    class Coefficients;
    Coefficients coefficients() const noexcept;

    // Takes back a state that x_values() and coefficients() exported (the fit
    // keeps no y values): the fit's checks on x, three coefficients per
    // triplet, the spacing found again as the fit finds it.
    Status restore(std::vector<double> x, std::span<const double> coefficients);

    // Record j (j = 0 .. n-1) holds x_j, then a, b, c of triplet j - 1,
    // whose middle knot x_j is. The knot a value needs and the knots that
    // decide an interval then sit beside the coefficients (32 bytes a
    // record, the next one adjacent) instead of in a second table: a random
    // query on a large table costs one miss, not two. The end records carry
    // a NaN for their knot and no triplet; the lookup never reads their knot.
    static constexpr std::size_t record = 4;

private:
    // The value on interval i: triplet i - 1 (triplet 0 for interval 0), in
    // the frame of its middle knot.
    struct Piece {
        const double* r;
        template <class V>
        [[gnu::always_inline]] V lanes(std::size_t i, V q) const noexcept {
            const double* c = r + record * (i == 0 ? 1 : i);
            const V u = q - c[0];
            return (c[3] * u + c[2]) * u + c[1];
        }
        // x_i for 1 <= i <= n-2 (NaN for i = 0).
        double knot(std::size_t i) const noexcept { return r[record * i]; }
        void prefetch(std::size_t i) const noexcept { __builtin_prefetch(r + record * i); }
    };
    Piece piece() const noexcept { return {records_.data()}; }
    // The derivatives of the same triplet: p' = 2 c u + b, p'' = 2 c.
    // Each brings its own lanes for the sorted sweep's runs (or hides the
    // value's, so that the sweep takes it point by point).
    struct Slope : Piece {
        template <class V>
        [[gnu::always_inline]] V lanes(std::size_t i, V q) const noexcept {
            const double* c = r + record * (i == 0 ? 1 : i);
            return (c[3] + c[3]) * (q - c[0]) + c[2];
        }
    };
    struct Curvature : Piece {
        double operator()(std::size_t i, double q) const noexcept {
            const double* c = r + record * (i == 0 ? 1 : i);
            return piecewise::constant_at(q, c[3] + c[3]);
        }
        template <class V>
        V lanes(std::size_t i, V q) const noexcept = delete;
    };
    // What piecewise::integrate_rising asks of the pieces: the integral of
    // interval i's parabola from x_i to q, and over all of interval i.
    struct Integrals : Piece {
        const double* x;  // the end knots are not in the records
        double primitive(std::size_t i, double q) const noexcept;
        double whole(std::size_t i) const noexcept;
    };
    // n records, the two at the ends filled.
    static BulkArray<double> end_records(std::size_t n);
    void keep(std::vector<double> x, BulkArray<double> records);

    BulkArray<double> records_;
    bool fitted_ = false;
};

// The flat a, b, c view of the records: what coefficients() promises.
class QuadraticCore::Coefficients {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = double;
        using difference_type = std::ptrdiff_t;
        using pointer = const double*;
        using reference = const double&;
        iterator() = default;
        iterator(const double* r, std::size_t j) noexcept : r_(r), j_(j) {}
        reference operator*() const noexcept { return r_[record * (j_ / 3 + 1) + 1 + j_ % 3]; }
        iterator& operator++() noexcept {
            ++j_;
            return *this;
        }
        iterator operator++(int) noexcept { return {r_, j_++}; }
        bool operator==(const iterator& o) const noexcept { return j_ == o.j_; }

    private:
        const double* r_ = nullptr;
        std::size_t j_ = 0;
    };
    Coefficients(const double* r, std::size_t size) noexcept : r_(r), size_(size) {}
    std::size_t size() const noexcept { return size_; }
    double operator[](std::size_t j) const noexcept { return *iterator(r_, j); }
    iterator begin() const noexcept { return {r_, 0}; }
    iterator end() const noexcept { return {r_, size_}; }

private:
    const double* r_;
    std::size_t size_;
};

inline QuadraticCore::Coefficients QuadraticCore::coefficients() const noexcept {
    const std::size_t n = records_.size() / record;  // 0 before a fit
    return {records_.data(), n < 2 ? 0 : 3 * (n - 2)};
}

}  // namespace curvanta
