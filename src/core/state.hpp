// The state of an interpolator that pickling (Python) and the C interface's
// state/from_state keep: what each core needs to be made again bit for bit.
//
// A state is a flat list of fields: the core's constructor parameters, its
// fitted flag, then its fitted sequences. A front end writes and reads the
// fields in its own form (a tuple of Python objects, an array of doubles);
// save and load below walk the fields, and load makes the core through the
// same checks for every front end.
//
// Each core's state is described by StateOf<Core>:
//
//   struct StateOf<Core> {
//       using Core = ...;
//       // parameters: std::uint64_t, double, bool or std::string each
//       static std::tuple<...> params(const Core&);
//       // the fitted sequences, all empty when unfitted
//       static std::array<std::vector<double>, N> sequences(const Core&);
//       // a core from its parameters; an error is an invalid state
//       static Result<Core> make(std::tuple<...> params);
//       // fits the made core to the sequences, checking them
//       static Status restore(Core&, std::array<std::vector<double>, N>&&);
//   };
//
// and, optionally, `static std::optional<std::string> check(const params&,
// bool fitted, const sequences&)`, run before make for a state that must not
// make the core allocate more than its own sequences show. A string
// parameter takes one of a few names: `texts()` lists them, so that a front
// end without strings can write each as its index.
//
// A parameter added after a class's state format was published goes after
// the sequences, and only when it differs from its default, so that a state
// of the default stays the one earlier versions wrote and read:
//
//       using Trailing = std::tuple<...>;
//       // nothing: the fields are left out
//       static std::optional<Trailing> trailing(const Core&);
//       // the same fields at their defaults too
//       static Trailing all_trailing(const Core&);
//       // make then takes them too, nothing for a state without them
//       static Result<Core> make(std::tuple<...> params, std::optional<Trailing>);
//
// Every state ends, where the core's out-of-range rule is not its class's
// default, with the rule: its code (Extrapolate's, the C interface's
// CURVANTA_EXTRAPOLATE_*), below and above.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core_trait.hpp"
#include "describe.hpp"
#include "methods.h"

namespace curvanta {

template <std::size_t N>
using Sequences = std::array<std::vector<double>, N>;

// The base of the states of cores whose constructor takes nothing.
template <class C>
struct Unparameterised {
    using Core = C;
    static std::tuple<> params(const C&) { return {}; }
    static Result<C> make(std::tuple<>) { return C(); }
};

template <class Core>
struct StateOf;

// State: fitted, x, y. A refit from the sorted points reproduces slopes and
// spacing bit for bit, whatever update_y and add_point did before.
template <>
struct StateOf<LinearCore> : Unparameterised<LinearCore> {
    static Sequences<2> sequences(const Core& c) { return {c.x_values(), c.y_values()}; }
    static Status restore(Core& c, Sequences<2>&& s) { return c.fit(std::move(s[0]), std::move(s[1])); }
};

// State: fitted, x, y, weights, weighted y. After add_point the weights are
// updated in place and differ in the last bits from a refit's, so they are
// restored as they were, after the core has checked them against x and y.
template <>
struct StateOf<LagrangeCore> : Unparameterised<LagrangeCore> {
    static Sequences<4> sequences(const Core& c) {
        return {c.x_values(), c.y_values(), c.weights(), c.weighted_y()};
    }
    static Status restore(Core& c, Sequences<4>&& s) {
        return c.restore(std::move(s[0]), std::move(s[1]), std::move(s[2]), std::move(s[3]));
    }
};

// State: fitted, x, coefficients (the fit keeps no y values).
template <>
struct StateOf<NewtonCore> : Unparameterised<NewtonCore> {
    static Sequences<2> sequences(const Core& c) { return {c.x_values(), c.coefficients()}; }
    static Status restore(Core& c, Sequences<2>&& s) { return c.restore(std::move(s[0]), std::move(s[1])); }
};

// State: fitted, x, coefficients (the fit keeps no y values).
template <>
struct StateOf<QuadraticCore> : Unparameterised<QuadraticCore> {
    static Sequences<2> sequences(const Core& c) {
        return {c.x_values(), {c.coefficients().begin(), c.coefficients().end()}};
    }
    static Status restore(Core& c, Sequences<2>&& s) { return c.restore(std::move(s[0]), s[1]); }
};

// The end conditions that the spline's bc_type names with a string, in the
// order of their kinds.
inline SplineEnds not_a_knot() noexcept {
    return {};
}
inline constexpr SplineEnds (*named_ends[])() = {not_a_knot, SplineEnds::natural, SplineEnds::clamped,
                                                 SplineEnds::periodic};

// State: fitted, x, the segments as a, b, c, d, x_start each (the fit keeps
// no y values); then, for end conditions other than not-a-knot, their name
// and both ends' order and value.
template <>
struct StateOf<CubicSplineCore> : Unparameterised<CubicSplineCore> {
    using Trailing = std::tuple<std::string, std::uint64_t, double, std::uint64_t, double>;
    // The names of the end conditions, in the order of SplineEnds::Kind.
    static std::vector<std::string> texts() {
        std::vector<std::string> names;
        for (SplineEnds (*named)() : named_ends) names.emplace_back(named().name());
        names.emplace_back("derivatives");
        return names;
    }
    static Sequences<2> sequences(const Core& c) {
        std::vector<double> flat;
        flat.reserve(5 * c.segments().size());
        for (const CubicSegment& s : c.segments()) flat.insert(flat.end(), {s.a, s.b, s.c, s.d, s.x_start});
        return {c.x_values(), std::move(flat)};
    }
    static Trailing all_trailing(const Core& c) {
        const SplineEnds& e = c.ends();
        return Trailing{e.name(), e.left().order, e.left().value, e.right().order, e.right().value};
    }
    static std::optional<Trailing> trailing(const Core& c) {
        if (c.ends() == SplineEnds()) return std::nullopt;
        return all_trailing(c);
    }
    static Result<Core> make(std::tuple<>, std::optional<Trailing> trailing) {
        if (!trailing) return Core();
        // Named, not a structured binding: the lambda below captures them.
        const std::string& name = std::get<0>(*trailing);
        const std::uint64_t left_order = std::get<1>(*trailing);
        const double left_value = std::get<2>(*trailing);
        const std::uint64_t right_order = std::get<3>(*trailing);
        const double right_value = std::get<4>(*trailing);
        // A named kind must carry the ends it writes, bit for bit.
        const auto carries = [&](const SplineEnds& e) {
            return left_order == e.left().order && right_order == e.right().order &&
                   std::bit_cast<std::uint64_t>(left_value) == std::bit_cast<std::uint64_t>(e.left().value) &&
                   std::bit_cast<std::uint64_t>(right_value) == std::bit_cast<std::uint64_t>(e.right().value);
        };
        for (SplineEnds (*named)() : named_ends) {
            if (name != named().name()) continue;
            if (!carries(named())) return CoreError::invalid("end conditions '" + name + "' with other ends");
            return Core(named());
        }
        if (name != "derivatives") return CoreError::invalid("unknown end conditions '" + name + "'");
        // An order beyond 32 bits must not wrap around into a valid one.
        const auto order = [](std::uint64_t o) {
            return static_cast<std::uint32_t>(std::min<std::uint64_t>(o, UINT32_MAX));
        };
        Result<SplineEnds> ends =
            SplineEnds::derivatives({order(left_order), left_value}, {order(right_order), right_value});
        if (!ends) return ends.error();
        return Core(ends.value());
    }
    static Status restore(Core& c, Sequences<2>&& s) { return c.restore(std::move(s[0]), s[1]); }
};

// State: fitted, x, y, dy. A refit reproduces the doubled nodes and the
// coefficients bit for bit.
template <>
struct StateOf<HermiteCore> : Unparameterised<HermiteCore> {
    static Sequences<3> sequences(const Core& c) { return {c.x_values(), c.y_values(), c.dy_values()}; }
    static Status restore(Core& c, Sequences<3>&& s) {
        return c.fit(std::move(s[0]), std::move(s[1]), std::move(s[2]));
    }
};

// State: degree, fitted, x, y. A refit reproduces the coefficients bit for bit.
template <>
struct StateOf<LeastSquaresCore> {
    using Core = LeastSquaresCore;
    static std::tuple<std::uint64_t> params(const Core& c) { return {c.degree()}; }
    static Sequences<2> sequences(const Core& c) { return {c.x_values(), c.y_values()}; }
    static Result<Core> make(std::tuple<std::uint64_t> p) { return Core(std::get<0>(p)); }
    static Status restore(Core& c, Sequences<2>&& s) { return c.fit(std::move(s[0]), std::move(s[1])); }
};

// State: kernel name, epsilon, fitted, x, weights (the fit keeps no y values).
template <>
struct StateOf<RbfCore> {
    using Core = RbfCore;
    using Params = std::tuple<std::string, double>;
    static constexpr RbfKernel kernels[] = {RbfKernel::Gaussian, RbfKernel::Multiquadric,
                                            RbfKernel::InverseMultiquadric, RbfKernel::ThinPlateSpline,
                                            RbfKernel::Linear};
    // The kernel names, in the order of the kernel ids.
    static std::vector<std::string> texts() {
        std::vector<std::string> names;
        for (RbfKernel k : kernels) names.emplace_back(kernel_name(k));
        return names;
    }
    static Params params(const Core& c) { return {kernel_name(c.kernel()), c.epsilon()}; }
    static Sequences<2> sequences(const Core& c) {
        return {c.x_values(), c.is_fitted() ? c.weights().value() : std::vector<double>()};
    }
    static Result<Core> make(const Params& p) {
        const auto& [name, epsilon] = p;
        std::optional<RbfKernel> kernel;
        for (RbfKernel k : kernels)
            if (name == kernel_name(k)) kernel = k;
        if (!kernel) return CoreError::invalid("unknown kernel '" + name + "'");
        if (Status s = check_epsilon(epsilon); !s) return s.error();  // as the constructor
        return Core(*kernel, epsilon);
    }
    static Status restore(Core& c, Sequences<2>&& s) { return c.restore(std::move(s[0]), std::move(s[1])); }
};

// State: the constructor's parameters (use_clenshaw as set_method left it),
// fitted, coefficients (the fit keeps no y values). The nodes are made again
// by the same factory as in the constructor.
template <>
struct StateOf<ChebyshevCore> {
    using Core = ChebyshevCore;
    using Params = std::tuple<std::uint64_t, double, double, bool>;
    static Params params(const Core& c) { return {c.n_points(), c.x_min(), c.x_max(), c.use_clenshaw()}; }
    static Sequences<1> sequences(const Core& c) {
        return {c.is_fitted() ? c.coefficients().value() : std::vector<double>()};
    }
    // Before the nodes are made: a state must not make this allocate more
    // than its own coefficients show.
    static std::optional<std::string> check(const Params& p, bool fitted, const Sequences<1>& s) {
        if (fitted ? s[0].size() != std::get<0>(p) : !s[0].empty())
            return "the coefficients do not match n_points and the fitted flag";
        return std::nullopt;
    }
    static Result<Core> make(Params p) {
        return Core::create(std::get<0>(p), std::get<1>(p), std::get<2>(p), std::get<3>(p));
    }
    static Status restore(Core& c, Sequences<1>&& s) { return c.restore(std::move(s[0])); }
};

// State: fitted, x, y, dy (the given slopes). A refit reproduces everything.
template <>
struct StateOf<CubicHermiteSplineCore> : Unparameterised<CubicHermiteSplineCore> {
    static Sequences<3> sequences(const Core& c) { return {c.x_values(), c.y_values(), c.slopes()}; }
    static Status restore(Core& c, Sequences<3>&& s) {
        return c.fit(std::move(s[0]), std::move(s[1]), std::move(s[2]));
    }
};

// The states of the cores whose rule chooses the slopes: fitted, x, y. A
// refit chooses the same slopes, bit for bit, whatever update_y and
// add_point did before.
template <class C>
struct ShapeState {
    static Sequences<2> sequences(const C& c) { return {c.x_values(), c.y_values()}; }
    static Status restore(C& c, Sequences<2>&& s) { return c.fit(std::move(s[0]), std::move(s[1])); }
};

template <>
struct StateOf<PchipCore> : Unparameterised<PchipCore>, ShapeState<PchipCore> {};

template <>
struct StateOf<SteffenCore> : Unparameterised<SteffenCore>, ShapeState<SteffenCore> {};

// A constructor parameter that names one of a few choices, their codes in the
// order of the enum: the text, and the choice back from its text.
template <class Choice, std::size_t N>
struct NamedChoices {
    const char* (*name)(Choice);
    Choice choices[N];
    std::vector<std::string> texts() const {
        std::vector<std::string> names;
        for (Choice c : choices) names.emplace_back(name(c));
        return names;
    }
    std::optional<Choice> parse(const std::string& text) const {
        for (Choice c : choices)
            if (text == name(c)) return c;
        return std::nullopt;
    }
};

inline constexpr NamedChoices<AkimaCore::Method, 2> akima_methods{
    AkimaCore::method_name, {AkimaCore::Method::Akima, AkimaCore::Method::Makima}};
inline constexpr NamedChoices<StepCore::Kind, 3> step_kinds{
    StepCore::kind_name, {StepCore::Kind::Previous, StepCore::Kind::Next, StepCore::Kind::Nearest}};

// State: method name, fitted, x, y.
template <>
struct StateOf<AkimaCore> : ShapeState<AkimaCore> {
    using Core = AkimaCore;
    static std::vector<std::string> texts() { return akima_methods.texts(); }
    static std::tuple<std::string> params(const Core& c) { return {AkimaCore::method_name(c.method())}; }
    static Result<Core> make(const std::tuple<std::string>& p) {
        const std::optional<AkimaCore::Method> method = akima_methods.parse(std::get<0>(p));
        if (!method) return CoreError::invalid("unknown method '" + std::get<0>(p) + "'");
        return Core(*method);
    }
};

// State: kind name, fitted, x, y.
template <>
struct StateOf<StepCore> {
    using Core = StepCore;
    static std::vector<std::string> texts() { return step_kinds.texts(); }
    static std::tuple<std::string> params(const Core& c) { return {StepCore::kind_name(c.kind())}; }
    static Sequences<2> sequences(const Core& c) { return {c.x_values(), c.y_values()}; }
    static Result<Core> make(const std::tuple<std::string>& p) {
        const std::optional<StepCore::Kind> kind = step_kinds.parse(std::get<0>(p));
        if (!kind) return CoreError::invalid("unknown kind '" + std::get<0>(p) + "'");
        return Core(*kind);
    }
    static Status restore(Core& c, Sequences<2>&& s) { return c.fit(std::move(s[0]), std::move(s[1])); }
};

template <class State>
using ParamsOf = decltype(State::params(std::declval<const typename State::Core&>()));
template <class State>
using SequencesOf = decltype(State::sequences(std::declval<const typename State::Core&>()));

// The number of fields of a state without trailing parameters.
template <class State>
constexpr std::size_t state_fields =
    std::tuple_size_v<ParamsOf<State>> + 1 + std::tuple_size_v<SequencesOf<State>>;

// The trailing parameters as read: none at all for a class without them.
template <class State>
struct TrailingSlot {
    using type = std::monostate;
    static constexpr std::size_t fields = 0;
};
template <class State>
requires requires {
    typename State::Trailing;
}
struct TrailingSlot<State> {
    using type = std::optional<typename State::Trailing>;
    static constexpr std::size_t fields = std::tuple_size_v<typename State::Trailing>;
};
template <class State>
constexpr std::size_t trailing_fields = TrailingSlot<State>::fields;

// The names a string parameter of the state can take, none for most.
// The names a string parameter of the state can take, none for most.
template <class State>
std::vector<std::string> state_texts() {
    if constexpr (requires { State::texts(); })
        return State::texts();
    else
        return {};
}

// Writes the fields through `out.field(value)` for a parameter, `out.flag`
// for the fitted flag and `out.doubles` for a sequence.
template <class State, class Writer>
void save(const typename State::Core& core, Writer& out) {
    std::apply([&out](const auto&... p) { (out.field(p), ...); }, State::params(core));
    out.flag(core.is_fitted());
    for (const std::vector<double>& s : State::sequences(core)) out.doubles(s);
    const bool rule = !default_extrapolation(core);
    if constexpr (trailing_fields < State >> 0) {
        // Before a rule the trailing parameters are written even at their
        // defaults, so that the rule's fields are found by their place.
        auto t = State::trailing(core);
        if (!t && rule) t = State::all_trailing(core);
        if (t) std::apply([&out](const auto&... p) { (out.field(p), ...); }, *t);
    }
    if (rule) {
        const Extrapolation& r = core.extrapolation();
        out.field(static_cast<std::uint64_t>(r.mode));
        out.field(r.below);
        out.field(r.above);
    }
}

// The rule read back from its fields, nothing with the reason kept.
template <class Reader>
std::optional<Extrapolation> load_rule(Reader& in) {
    std::uint64_t code = 0;
    double below = 0.0, above = 0.0;
    if (!in.field(code) || !in.field(below) || !in.field(above)) return std::nullopt;
    if (code > static_cast<std::uint64_t>(Extrapolate::fill))
        return in.invalid("unknown extrapolation mode " + std::to_string(code));
    const auto mode = static_cast<Extrapolate>(code);
    if (mode == Extrapolate::fill) return Extrapolation::constant(below, above);
    return Extrapolation::named(mode);
}

// Reads every field, then builds the core: nothing is made from a state
// whose fields do not all read. The reader gives `bool field(T&)` for each
// kind of field (false when it failed, with its reason kept), `bool more()`
// (fields are left), `std::size_t left()` (how many) and `std::nullopt_t invalid(const std::string&)`, which
// keeps the reason a state is invalid.
template <class State, class Reader>
std::optional<typename State::Core> load(Reader& in) {
    using Core = typename State::Core;
    ParamsOf<State> params;
    if (!std::apply([&in](auto&... p) { return (in.field(p) && ...); }, params)) return std::nullopt;
    bool fitted;
    if (!in.field(fitted)) return std::nullopt;
    SequencesOf<State> sequences;
    for (std::vector<double>& s : sequences)
        if (!in.field(s)) return std::nullopt;
    [[maybe_unused]] typename TrailingSlot<State>::type trailing;
    if constexpr (trailing_fields < State >> 0) {
        if (in.more()) {
            trailing.emplace();
            if (!std::apply([&in](auto&... p) { return (in.field(p) && ...); }, *trailing))
                return std::nullopt;
        }
    }
    // The rule's fields, where exactly they are left: anything else is left
    // over and refused as such.
    std::optional<Extrapolation> rule;
    if (in.left() == rule_state_fields) {
        rule = load_rule(in);
        if (!rule) return std::nullopt;
    }
    if constexpr (requires { State::check(params, fitted, sequences); })
        if (std::optional<std::string> bad = State::check(params, fitted, sequences)) return in.invalid(*bad);
    Result<Core> made = [&] {
        if constexpr (trailing_fields < State >> 0)
            return State::make(std::move(params), std::move(trailing));
        else
            return State::make(std::move(params));
    }();
    if (!made) return in.invalid(made.error().message());
    Core core = std::move(made).value();
    if (rule) core.set_extrapolation(*rule);
    if (!fitted) {
        for (const std::vector<double>& s : sequences)
            if (!s.empty()) return in.invalid("an unfitted state holds data");
        return core;
    }
    if (Status s = State::restore(core, std::move(sequences)); !s) return in.invalid(s.error().message());
    return core;
}

// ------------------------------------------------- the state as doubles --
// For callers that keep numbers only (MATLAB's .mat files): the same fields
// as one array of doubles,
//
//   [tag, parameters..., fitted, (length, values...) per sequence, trailing...]
//
// tag = 1000 * state_format_version + the family's place among the methods
// (1 linear ... 14 step, in the rows of methods.h); a count is a whole number, a flag 0 or 1, a
// string the index of its name in the state's texts().

inline constexpr std::uint64_t state_format_version = 1;

// The tag of each core's states.
template <class Core>
constexpr double state_tag() {
    double place = 0, found = 0;
#define CURVANTA_PLACE(family, Class, C, null_handle, create, fit) \
    place += 1;                                                    \
    if (std::is_same_v<Core, C>) found = place;
    CURVANTA_METHODS(CURVANTA_PLACE)
#undef CURVANTA_PLACE
    return static_cast<double>(1000 * state_format_version) + found;
}

// Writes the fields as doubles; a count above 2^53, which no double holds
// exactly, fails.
class DoublesWriter {
public:
    DoublesWriter(double tag, std::vector<std::string> texts) : texts_(std::move(texts)) {
        out_.push_back(tag);
    }
    void doubles(std::span<const double> values);
    void flag(bool value) { out_.push_back(value ? 1.0 : 0.0); }
    void field(std::uint64_t value);
    void field(double value) { out_.push_back(value); }
    void field(bool value) { flag(value); }
    void field(const std::string& value);
    Result<std::vector<double>> finish(const char* cls) &&;

private:
    std::vector<double> out_;
    std::vector<std::string> texts_;
    std::optional<std::string> error_;
};

// Reads the fields back, never beyond the array's end.
class DoublesReader {
public:
    DoublesReader(std::span<const double> state, double tag, std::vector<std::string> texts);
    explicit operator bool() const noexcept { return !error_; }
    bool more() const noexcept { return next_ < state_.size(); }
    std::size_t left() const noexcept { return more() ? state_.size() - next_ : 0; }
    bool field(std::uint64_t& out);
    bool field(double& out);
    bool field(bool& out);
    bool field(std::string& out);
    bool field(std::vector<double>& out);
    std::nullopt_t invalid(const std::string& message);
    // The error of a reader that failed, naming the class.
    CoreError error(const char* cls) const;
    // Whether every value was read; an invalid state if not.
    bool done();

private:
    std::optional<double> take();
    bool refuse(const std::string& message);
    std::span<const double> state_;
    std::size_t next_ = 1;
    std::vector<std::string> texts_;
    std::optional<std::string> error_;
};

// The state of `core` as doubles.
template <class Core>
Result<std::vector<double>> state_doubles(const Core& core) {
    using State = StateOf<Core>;
    DoublesWriter out(state_tag<Core>(), state_texts<State>());
    save<State>(core, out);
    return std::move(out).finish(class_name<Core>);
}

// A core from its state as doubles, made as unpickling makes it; an invalid
// state fails with "invalid state for <class>: <reason>".
template <class Core>
Result<Core> core_from_state(std::span<const double> state) {
    using State = StateOf<Core>;
    DoublesReader in(state, state_tag<Core>(), state_texts<State>());
    std::optional<Core> core;
    if (in) core = load<State>(in);
    if (core && in.done()) return std::move(*core);
    return in.error(class_name<Core>);
}

}  // namespace curvanta
