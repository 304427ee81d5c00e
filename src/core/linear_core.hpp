// Piecewise linear interpolation.
//
// Fit: O(n) when x is already strictly increasing, O(n log n) otherwise (a
// stable index sort moves x and y together). Evaluation holds the end values
// outside [x_0, x_{n-1}]; inside, segment i gives
//     (q - x_i) * slope_i + y_i,   slope_i = (y_{i+1} - y_i) / (x_{i+1} - x_i),
// evaluated in exactly that order. Segments are found by index arithmetic on
// uniform knots (O(1)), by a forward sweep for sorted batches (one pass over
// the knots), or by binary search (O(log n)). The strategies agree except in
// the last bits at interior knots, where the sweep reaches the knot from the
// left segment.
//
// Degenerate cases: one knot evaluates to its value everywhere (NaN included);
// two knots are never "uniform". NaN knots are refused at fit (and a NaN
// x_new by add_point): no sort or search over them has a defined result. A
// NaN query gives NaN on every lookup path.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "core_trait.hpp"

namespace curvanta {

class LinearCore {
public:
    bool is_fitted() const noexcept { return fitted_; }
    Status fit(std::vector<double> x, std::vector<double> y);
    // Inline: a scalar call from Python is mostly overhead, and this saves a
    // call and the round trip of the result through memory.
    Result<double> eval(double x) const {
        if (!fitted_) return not_fitted();
        return eval_fitted(x);
    }
    Status eval_many(std::span<const double> xs, std::span<double> out) const;
    Status update_y(std::vector<double> y);
    Status add_point(double x_new, double y_new);

    const std::vector<double>& x_values() const noexcept { return x_values_; }
    const std::vector<double>& y_values() const noexcept { return y_values_; }
    const std::vector<double>& slopes() const noexcept { return slopes_; }
    std::optional<double> inv_spacing() const noexcept { return inv_spacing_; }

private:
    double segment_value(double q, std::size_t i) const {
        return (q - x_values_[i]) * slopes_[i] + y_values_[i];
    }
    static CoreError not_fitted();
    std::size_t search(double q) const noexcept;
    double eval_fitted(double q) const noexcept;
    double eval_uniform(double q, double inv) const;
    template <bool skip>
    void sweep(std::span<const double> xs, std::span<double> out, std::size_t begin, std::size_t end,
               std::size_t& cursor) const noexcept;
    void eval_uniform_batch(std::span<const double> xs, std::span<double> out) const noexcept;
    void eval_search_batch(std::span<const double> xs, std::span<double> out) const noexcept;
    template <bool ahead>
    void search_batch(std::span<const double> xs, std::span<double> out) const noexcept;

    std::optional<double> inv_spacing_;
    std::vector<double> x_values_;
    std::vector<double> y_values_;
    std::vector<double> slopes_;
    bool fitted_ = false;
};

}  // namespace curvanta
