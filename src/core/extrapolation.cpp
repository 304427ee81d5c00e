/*
 * Names, parses, prints and applies the rules for queries outside the knots. Rule names map to
 * Extrapolate values by their index in extrapolate_names, in both directions. Fill rules print
 * their values as Python floats. replace_outside overwrites the outputs of an already evaluated
 * batch wherever the query lies outside [lo, hi], using a vector kernel picked for the running
 * processor.
 */
#include "extrapolation.hpp"

#include <bit>

#include "format.hpp"
#include "simd.hpp"

namespace curvanta {

bool Extrapolation::same_as(const Extrapolation& other) const noexcept {
    // Fill values are compared by bits, not with ==, so a NaN value matches itself and -0.0
    // differs from 0.0.
    return mode == other.mode &&
           std::bit_cast<std::uint64_t>(below) == std::bit_cast<std::uint64_t>(other.below) &&
           std::bit_cast<std::uint64_t>(above) == std::bit_cast<std::uint64_t>(other.above);
}

std::optional<Extrapolate> extrapolate_from_name(std::string_view name) noexcept {
    // The loop index is the enum value, so the order of extrapolate_names must follow the
    // numbering of Extrapolate.
    for (std::size_t k = 0; k < std::size(extrapolate_names); ++k)
        if (name == extrapolate_names[k]) return static_cast<Extrapolate>(k);
    return std::nullopt;
}

CoreError unknown_extrapolate(std::string_view name) {
    return CoreError::invalid(
        "Unknown extrapolate '" + std::string(name) +
        "'. Available: 'extend', 'hold', 'nan', 'raise', 'periodic', a float, or a pair "
        "(below, above) of floats");
}

std::string extrapolate_text(const Extrapolation& rule) {
    if (rule.mode != Extrapolate::fill)
        return std::string("'") + extrapolate_names[static_cast<std::size_t>(rule.mode)] + "'";
    // Equal bits print as one float, e.g. 0.0 rather than (0.0, 0.0).
    if (std::bit_cast<std::uint64_t>(rule.below) == std::bit_cast<std::uint64_t>(rule.above))
        return format_repr(rule.below);
    return "(" + format_repr(rule.below) + ", " + format_repr(rule.above) + ")";
}

namespace {
struct ReplaceOutside {
    template <class V>
    [[gnu::always_inline]] static void run(const double* xs, double* out, std::size_t n, double lo, double hi,
                                           double below, double above) {
        constexpr std::size_t w = simd::width<V>;
        const V low = simd::splat<V>(lo), high = simd::splat<V>(hi);
        const V under = simd::splat<V>(below), over = simd::splat<V>(above);
        std::size_t k = 0;
        for (; k + w <= n; k += w) {
            const V q = simd::load<V>(xs + k);
            // A NaN query fails both comparisons and keeps its evaluated value; a query exactly at
            // lo or hi counts as inside.
            const V v = simd::where(q < low, under, simd::where(q > high, over, simd::load<V>(out + k)));
            simd::store(out + k, v);
        }
        // The scalar tail makes the same test for the last n mod w queries, e.g. 3 of them for n =
        // 7 and w = 4.
        for (; k < n; ++k) out[k] = xs[k] < lo ? below : xs[k] > hi ? above : out[k];
    }
};

constexpr auto replace_outside_kernels =
    simd::AtEveryLevel<ReplaceOutside, const double*, double*, std::size_t, double, double, double, double>::kernels;
}  // namespace

void extrapolation::replace_outside(std::span<const double> xs, std::span<double> out, double lo, double hi,
                                    double below, double above) noexcept {
    // The count comes from xs.size(), and out is written at the same indices.
    replace_outside_kernels.get()(xs.data(), out.data(), xs.size(), lo, hi, below, above);
}

CoreError outside_range(double x, double lo, double hi) {
    return CoreError::invalid("x value " + format_fixed(x, 4) + " is outside interpolation range [" +
                              format_fixed(lo, 4) + ", " + format_fixed(hi, 4) + "]");
}

}  // namespace curvanta
