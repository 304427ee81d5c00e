// What an interpolator answers outside its data: one rule for every core.
//
// The range is the core's domain(): [first knot, last knot] for the
// piecewise cores, [min x, max x] of the nodes or points for the global
// ones, [min centre, max centre] for RBF, [x_min, x_max] for Chebyshev. The
// ends are inside. Outside, by the rule:
//   extend    the interpolant's own formula continued
//   hold      the interpolant's value at the nearer end
//   nan       NaN
//   raise     the range error "x value <x> is outside interpolation range
//             [<lo>, <hi>]" (four decimals each)
//   periodic  x wrapped into [lo, hi) with period hi - lo, then evaluated
//   fill      the constant `below` below the range and `above` above it
// A NaN query is inside no range and outside none: NaN under every rule.
//
// A core evaluates by itself under "extend" and under the rules it says it
// applies (linear holds, gives NaN and constants, Chebyshev raises); under
// any other rule it extends, and the functions below apply the rule over
// what it gives: inside the range
// a query always reaches the core untouched, so the bits there are the
// core's whatever the rule. A batch is taken in blocks that stay in the
// cache: the queries outside a block are found, the core evaluates the
// block, and their values are replaced, so the rule costs one pass over
// data already at hand.
//
// Calculus follows what evaluation returns: outside, the derivative is 0.0
// under hold and fill, NaN under nan, the wrapped point's under periodic
// and the range error under raise; an integral counts the held or filled
// constants over the stretches outside, whole periods plus a remainder under
// periodic, NaN under nan and the range error under raise once [a, b]
// leaves the range.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core_trait.hpp"

namespace curvanta {

// The codes are the C interface's CURVANTA_EXTRAPOLATE_* and a state's.
enum class Extrapolate : std::uint8_t { extend, hold, nan, raise, periodic, fill };

// The names of the rules that take no constant, in the order of Extrapolate.
inline constexpr const char* extrapolate_names[] = {"extend", "hold", "nan", "raise", "periodic"};

struct Extrapolation {
    Extrapolate mode = Extrapolate::extend;
    double below = 0.0;  // fill only; 0.0 otherwise
    double above = 0.0;

    static Extrapolation named(Extrapolate m) noexcept { return {m, 0.0, 0.0}; }
    static Extrapolation constant(double below, double above) noexcept {
        return {Extrapolate::fill, below, above};
    }
    // Bit for bit, so that a NaN constant equals itself and -0.0 is not 0.0.
    bool same_as(const Extrapolation& other) const noexcept;
};

// A state's fields for the rule: its code, below, above.
inline constexpr std::size_t rule_state_fields = 3;

// The rule a name gives ("extend", "hold", "nan", "raise", "periodic"),
// nothing for another name.
std::optional<Extrapolate> extrapolate_from_name(std::string_view name) noexcept;

// "Unknown extrapolate '<name>'. Available: 'extend', 'hold', 'nan', 'raise',
// 'periodic', a float, or a pair (below, above) of floats"
CoreError unknown_extrapolate(std::string_view name);

// The rule as the Python constructor takes it: 'nan', 0.5, (0.0, 1.0).
std::string extrapolate_text(const Extrapolation& rule);

// "x value <x> is outside interpolation range [<lo>, <hi>]".
CoreError outside_range(double x, double lo, double hi);

// The rule of a core, and the rule it starts with. A core whose default
// differs from "extend" declares `Extrapolate default_rule() const` and
// sets rule_ to it on construction; one that applies rules besides
// "extend" itself says which in `applies_itself`.
class Extrapolating {
public:
    const Extrapolation& extrapolation() const noexcept { return rule_; }
    void set_extrapolation(const Extrapolation& rule) noexcept { rule_ = rule; }
    static constexpr Extrapolate default_rule() noexcept { return Extrapolate::extend; }
    // Whether the core's own functions apply the rule (all do "extend").
    static constexpr bool applies_itself(Extrapolate mode) noexcept { return mode == Extrapolate::extend; }

protected:
    Extrapolation rule_;
};

template <class Core>
bool default_extrapolation(const Core& core) noexcept {
    return core.extrapolation().same_as(Extrapolation::named(core.default_rule()));
}

namespace extrapolation {

// [lo, hi] of a fitted core: its own domain() where it keeps one, the ends
// of its sorted knots, else the least and greatest of its x values.
template <class Core>
std::pair<double, double> domain(const Core& core) noexcept {
    if constexpr (requires { core.domain(); }) {
        return core.domain();
    } else {
        const auto& x = core.x_values();
        const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
        return {*lo, *hi};
    }
}

// Whether the core answers under this rule by itself.
template <class Core>
bool by_core(const Core& core, Extrapolate mode) noexcept {
    return core.applies_itself(mode);
}

// x wrapped into [lo, hi] with period hi - lo (x outside the range, finite
// or not: an infinite x gives NaN). A range of one point gives that point.
inline double wrap(double x, double lo, double hi) noexcept {
    const double period = hi - lo;
    if (!(period > 0.0)) return x - x + lo;  // NaN for an infinite x
    double r = std::fmod(x - lo, period);
    if (r < 0.0) r += period;
    const double w = lo + r;
    return w > hi ? hi : w;
}

// Values outside a range: the queries below and above it take a constant,
// or come from the core at the wrapped point (periodic).
struct Outside {
    double lo, hi;
    Extrapolate mode;
    double below, above;

    bool is_outside(double x) const noexcept { return x < lo || x > hi; }
};

// Blocks of this many queries (and their values, 512 KiB together) stay in
// the caches for the pass over them after the core's batch, and are long
// enough that what a core does once per batch (a sorted batch's searches
// for its ends, each a miss per level on a table beyond the caches) is lost
// in the block's own work: at 8192 those searches cost 2 % of a batch of
// random queries over 10^6 knots.
inline constexpr std::size_t block = 32768;

// The first query outside [lo, hi], or xs.size().
inline std::size_t first_outside(std::span<const double> xs, double lo, double hi) noexcept {
    std::size_t k = 0;
    while (k < xs.size() && !(xs[k] < lo || xs[k] > hi)) ++k;
    return k;
}

// out[k] = below where xs[k] < lo, above where xs[k] > hi, else as it is;
// in vector lanes, without a branch.
void replace_outside(std::span<const double> xs, std::span<double> out, double lo, double hi, double below,
                     double above) noexcept;

// `batch(xs, out)` over blocks, each block's queries outside [lo, hi]
// given `below` or `above` after the batch (wrap == false), or wrapped into
// the range before it (wrap == true). The scratch space is taken once, from
// the heap: the caller's thread may have a small stack.
template <class Batch>
Status blockwise(std::span<const double> xs, std::span<double> out, const Outside& o, bool wrap_queries,
                 const Batch& batch) {
    const std::size_t room = std::min(block, xs.size());
    const std::unique_ptr<double[]> wrapped(wrap_queries ? new double[room] : nullptr);
    for (std::size_t begin = 0; begin < xs.size(); begin += block) {
        const std::size_t len = std::min(block, xs.size() - begin);
        const std::span<const double> in = xs.subspan(begin, len);
        const std::span<double> to = out.subspan(begin, len);
        if (!wrap_queries) {
            // The values over the core's, while the block is in the cache.
            if (Status s = batch(in, to); !s) return s;
            replace_outside(in, to, o.lo, o.hi, o.below, o.above);
            continue;
        }
        bool outside = false;
        for (std::size_t k = 0; k < len; ++k) outside |= o.is_outside(in[k]);
        if (!outside) {
            if (Status s = batch(in, to); !s) return s;
            continue;
        }
        for (std::size_t k = 0; k < len; ++k) wrapped[k] = o.is_outside(in[k]) ? wrap(in[k], o.lo, o.hi) : in[k];
        if (Status s = batch(std::span<const double>(wrapped.get(), len), to); !s) return s;
    }
    return {};
}

// The constants below and above for evaluation (order 0) or a derivative.
template <class Core>
Result<std::pair<double, double>> constants(const Core& core, const Extrapolation& rule, double lo, double hi,
                                            std::uint64_t order) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    switch (rule.mode) {
        case Extrapolate::nan:
            return std::pair{nan, nan};
        case Extrapolate::fill:
            if (order > 0) return std::pair{0.0, 0.0};
            return std::pair{rule.below, rule.above};
        default: {  // hold
            if (order > 0) return std::pair{0.0, 0.0};
            Result<double> below = core.eval(lo);
            if (!below) return below.template failure<std::pair<double, double>>();
            Result<double> above = core.eval(hi);
            if (!above) return above.template failure<std::pair<double, double>>();
            return std::pair{below.value(), above.value()};
        }
    }
}

// One query: `at(x)` evaluates the core (the value or a derivative).
template <class Core, class At>
Result<double> one(const Core& core, double x, std::uint64_t order, const At& at) {
    const Extrapolation& rule = core.extrapolation();
    if (by_core(core, rule.mode) || !core.is_fitted()) return at(x);
    const auto [lo, hi] = domain(core);
    if (!(x < lo || x > hi)) return at(x);
    switch (rule.mode) {
        case Extrapolate::raise:
            return outside_range(x, lo, hi);
        case Extrapolate::periodic:
            return at(wrap(x, lo, hi));
        default: {
            Result<std::pair<double, double>> c = constants(core, rule, lo, hi, order);
            if (!c) return c.template failure<double>();
            return x < lo ? c.value().first : c.value().second;
        }
    }
}

// A batch: `batch(xs, out)` runs the core's own.
template <class Core, class Batch>
Status many(const Core& core, std::span<const double> xs, std::span<double> out, std::uint64_t order,
            const Batch& batch) {
    const Extrapolation& rule = core.extrapolation();
    if (by_core(core, rule.mode) || !core.is_fitted() || xs.size() != out.size()) return batch(xs, out);
    const auto [lo, hi] = domain(core);
    if (rule.mode == Extrapolate::raise) {
        // Every query is checked before the first value is written.
        const std::size_t bad = first_outside(xs, lo, hi);
        if (bad != xs.size()) return outside_range(xs[bad], lo, hi);
        return batch(xs, out);
    }
    if (rule.mode == Extrapolate::periodic)
        return blockwise(xs, out, {lo, hi, rule.mode, 0.0, 0.0}, true, batch);
    Result<std::pair<double, double>> c = constants(core, rule, lo, hi, order);
    if (!c) return c.template failure<std::monostate>();
    return blockwise(xs, out, {lo, hi, rule.mode, c.value().first, c.value().second}, false, batch);
}

// The integral over [a, b] of the core's interpolant on [lo, hi] (lo < hi)
// repeated with period hi - lo: G(b) - G(a), G(t) the integral from lo to t,
// which counts whole periods and the core's integral up to the wrapped t.
template <class Core>
Result<double> periodic_integral(const Core& core, double a, double b, double lo, double hi) {
    Result<double> full = core.integrate(lo, hi);
    if (!full) return full;
    const double period = hi - lo;
    const auto from_lo = [&](double t) -> Result<double> {
        if (!(t < lo || t > hi)) return core.integrate(lo, t);
        // fmod is exact, so d - r is a whole number of periods of d.
        const double d = t - lo;
        double r = std::fmod(d, period);
        double periods = std::nearbyint((d - r) / period);
        if (r < 0.0) {
            r += period;
            periods -= 1.0;
        }
        const double w = std::min(lo + r, hi);
        Result<double> rest = core.integrate(lo, w);
        if (!rest) return rest;
        return periods * full.value() + rest.value();
    };
    Result<double> upper = from_lo(b);
    if (!upper) return upper;
    Result<double> lower = from_lo(a);
    if (!lower) return lower;
    return upper.value() - lower.value();
}

}  // namespace extrapolation

// The core's value at x under its rule.
template <class Core>
Result<double> evaluate(const Core& core, double x) {
    return extrapolation::one(core, x, 0, [&core](double q) { return core.eval(q); });
}

template <class Core>
Status evaluate_many(const Core& core, std::span<const double> xs, std::span<double> out) {
    return extrapolation::many(core, xs, out, 0, [&core](std::span<const double> in, std::span<double> to) {
        return core.eval_many(in, to);
    });
}

template <class Core>
Result<double> differentiate(const Core& core, double x, std::uint64_t order) {
    return extrapolation::one(core, x, order, [&core, order](double q) { return core.derivative(q, order); });
}

template <class Core>
Status differentiate_many(const Core& core, std::span<const double> xs, std::uint64_t order,
                          std::span<double> out) {
    return extrapolation::many(core, xs, out, order,
                               [&core, order](std::span<const double> in, std::span<double> to) {
                                   return core.derivative_many(in, order, to);
                               });
}

// The integral over [a, b] of what evaluation returns.
template <class Core>
Result<double> integral(const Core& core, double a, double b) {
    const Extrapolation& rule = core.extrapolation();
    if (extrapolation::by_core(core, rule.mode) || !core.is_fitted()) return core.integrate(a, b);
    // Plain names, not a structured binding: the lambda below captures them.
    const std::pair<double, double> range = extrapolation::domain(core);
    const double lo = range.first, hi = range.second;
    if (Status s = check_integration_bounds(a, b); !s) return s.failure<double>();
    if (a != a || b != b) return a + b;  // NaN
    // Inside, the core's own integral and bits.
    if (!(a < lo || a > hi || b < lo || b > hi) || a == b) return core.integrate(a, b);
    switch (rule.mode) {
        case Extrapolate::raise:
            return outside_range(a < lo || a > hi ? a : b, lo, hi);
        case Extrapolate::nan:
            return std::numeric_limits<double>::quiet_NaN();
        case Extrapolate::periodic:
            if (hi > lo) return extrapolation::periodic_integral(core, a, b, lo, hi);
            [[fallthrough]];  // a range of one point holds its value
        default:
            break;
    }
    Result<std::pair<double, double>> c = extrapolation::constants(core, rule, lo, hi, 0);
    if (!c) return c.template failure<double>();
    const double v_below = c.value().first, v_above = c.value().second;
    // The stretches below, inside and above [lo, hi], added in that order.
    const auto over = [&](double l, double h) -> Result<double> {
        double sum = 0.0;
        if (l < lo) sum += v_below * (std::min(h, lo) - l);
        const double in_lo = std::max(l, lo), in_hi = std::min(h, hi);
        if (in_lo < in_hi) {
            Result<double> inside = core.integrate(in_lo, in_hi);
            if (!inside) return inside;
            sum += inside.value();
        }
        if (h > hi) sum += v_above * (h - std::max(l, hi));
        return sum;
    };
    if (b < a) {
        Result<double> r = over(b, a);
        if (!r) return r;
        return -r.value();
    }
    return over(a, b);
}

}  // namespace curvanta
