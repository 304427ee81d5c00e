// libFuzzer target for the method cores, called directly: the first byte
// picks a core from the method registry, the rest drives fits, refits,
// evaluations one by one and in batches, and the core's own mutators, with
// hostile data. Checks:
//  - a failed fit or mutator leaves the core answering exactly as before;
//  - eval_many succeeds exactly when every single eval does, writes every
//    element, and gives eval's bits wherever the core's header promises so.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fuzz_input.hpp"
#include "methods.h"

static const char* core_name = "";  // the core this input drives

namespace {

using namespace curvanta;
using fuzz::Reader;
using fuzz::same_bits;
using fuzz::same_value;

bool sorted_without_nan(std::span<const double> xs) {
    for (std::size_t i = 0; i < xs.size(); ++i) {
        if (std::isnan(xs[i])) return false;
        if (i > 0 && xs[i] < xs[i - 1]) return false;
    }
    return true;
}

template <class Core>
std::vector<double> knots_of(const Core& c) {
    return c.x_values();
}

// Fuzz<Core>: the core as the fuzzer drives it (Core), how to make and fit
// it, its mutators, where a batch promises eval's bits, and the batch size.
template <class Core>
struct Fuzz;

// What most cores share: built without parameters, an x/y fit of up to Limit
// points (now and then of mismatched lengths), no mutator, and a batch that
// gives eval's bits.
template <class C, std::size_t Limit>
struct XyCore {
    using Core = C;
    static Core make(Reader&) { return Core{}; }
    static Status fit(Core& c, Reader& r) {
        const std::size_t n = r.count(Limit);
        return c.fit(r.reals(n), r.reals(r.byte() % 8 ? n : r.count(Limit)));
    }
    static bool exact(const Core&, std::span<const double>) { return true; }
    static Status mutate(Core&, Reader&) { return {}; }
};

// The mutators of the cores that take add_point and update_y.
template <class C, std::size_t Limit>
struct GrowingCore : XyCore<C, Limit> {
    static Status mutate(C& c, Reader& r) {
        if (r.byte() % 2) return c.add_point(r.real(), r.real());
        return c.update_y(r.reals(r.byte() % 4 ? c.x_values().size() : r.count(Limit)));
    }
};

template <>
struct Fuzz<LinearCore> : GrowingCore<LinearCore, 400> {
    static bool exact(const Core& c, std::span<const double> xs) {
        // The sweep of a sorted batch reaches an interior knot from the left segment.
        return c.x_values().size() == 1 || !sorted_without_nan(xs);
    }
    static constexpr std::size_t batch_limit = 4200;
};

template <>
struct Fuzz<QuadraticCore> : XyCore<QuadraticCore, 400> {
    static bool exact(const Core& c, std::span<const double> xs) {
        // Uniform index arithmetic may round across a knot; the sweep and the search never differ.
        return !c.inv_spacing() && !sorted_without_nan(xs);
    }
    static constexpr std::size_t batch_limit = 600;
};

template <>
struct Fuzz<CubicSplineCore> : XyCore<CubicSplineCore, 400> {
    // Any end conditions, invalid ones falling back to the default.
    static Core make(Reader& r) {
        const std::uint32_t kind = r.byte() % 6;
        const SplineEnd left{static_cast<std::uint32_t>(r.byte() % 3), r.real()};
        const SplineEnd right{static_cast<std::uint32_t>(r.byte() % 3), r.real()};
        Result<SplineEnds> ends = SplineEnds::make(kind, left, right);
        return ends ? Core(ends.value()) : Core();
    }
    static bool exact(const Core&, std::span<const double> xs) { return !sorted_without_nan(xs); }
    static constexpr std::size_t batch_limit = 600;
};

template <>
struct Fuzz<HermiteCore> : XyCore<HermiteCore, 80> {
    static Status fit(Core& c, Reader& r) {
        const std::size_t n = r.count(80);
        const std::size_t m = r.byte() % 8 ? n : r.count(80);
        const std::size_t k = r.byte() % 8 ? n : r.count(80);
        std::vector<double> x = r.reals(n), y = r.reals(m), dy = r.reals(k);
        return c.fit(std::move(x), std::move(y), std::move(dy));
    }
    static constexpr std::size_t batch_limit = 300;
};

template <>
struct Fuzz<LagrangeCore> : GrowingCore<LagrangeCore, 120> {
    static constexpr std::size_t batch_limit = 300;
};

template <>
struct Fuzz<NewtonCore> : XyCore<NewtonCore, 120> {
    static constexpr std::size_t batch_limit = 300;
};

template <>
struct Fuzz<ChebyshevCore> {
    struct Core {
        ChebyshevCore core;
        Status fit(std::span<const double> y) { return core.fit(y); }
        Result<double> eval(double x) const { return core.eval(x); }
        Status eval_many(std::span<const double> xs, std::span<double> out) const {
            return core.eval_many(xs, out);
        }
        bool is_fitted() const { return core.is_fitted(); }
        std::vector<double> x_values() const { return core.nodes(); }
    };
    static ChebyshevCore must_create(Reader& r) {
        const std::size_t n = r.count(300);
        const double lo = r.real(), hi = r.real();
        Result<ChebyshevCore> made = ChebyshevCore::create(n, lo, hi, r.byte() % 2);
        if (made) return std::move(made).value();
        return std::move(ChebyshevCore::create(1 + n % 40, -1.0, 1.0, true)).value();
    }
    static Core make(Reader& r) { return Core{must_create(r)}; }
    static Status fit(Core& c, Reader& r) {
        std::vector<double> y = r.reals(r.byte() % 4 ? c.core.n_points() : r.count(300));
        return c.fit(y);
    }
    static bool exact(const Core& c, std::span<const double>) { return !c.core.use_clenshaw(); }
    static Status mutate(Core& c, Reader& r) {
        c.core.set_method(r.byte() % 2);  // switching the method keeps the fit
        return {};
    }
    static constexpr std::size_t batch_limit = 400;
};

template <>
struct Fuzz<LeastSquaresCore> : XyCore<LeastSquaresCore, 120> {
    static Core make(Reader& r) {
        const std::uint8_t b = r.byte();
        return Core(b < 240 ? b % 12 : b < 248 ? UINT64_MAX - (b % 4) : (std::uint64_t{1} << 63) + b);
    }
    static Status mutate(Core& c, Reader&) {
        // Reading R^2 and the coefficients must not disturb anything.
        Result<double> r2 = c.r_squared();
        Result<std::vector<double>> coef = c.coefficients();
        FUZZ_CHECK(bool(r2) == c.is_fitted() && bool(coef) == c.is_fitted(), core_name);
        return {};
    }
    static constexpr std::size_t batch_limit = 300;
};

template <>
struct Fuzz<RbfCore> : XyCore<RbfCore, 60> {
    static Core make(Reader& r) {
        const RbfKernel kernel = static_cast<RbfKernel>(r.byte() % 5);
        double eps = r.real();
        if (!(eps > 0) && !std::isnan(eps)) eps = 1.0;  // the front ends refuse eps <= 0 before the core
        return Core(kernel, eps);
    }
    static bool exact(const Core& c, std::span<const double>) {
        // The Gaussian batch on uniform centres uses a product recurrence.
        return c.kernel() != RbfKernel::Gaussian || !c.spacing();
    }
    static Status mutate(Core& c, Reader&) {
        Result<std::vector<double>> w = c.weights();
        FUZZ_CHECK(bool(w) == c.is_fitted(), core_name);
        if (w) FUZZ_CHECK(w.value().size() == c.count(), core_name);
        return {};
    }
    static constexpr std::size_t batch_limit = 300;
};

// The piecewise cubic Hermite and step cores give eval's bits on every path.
template <>
struct Fuzz<CubicHermiteSplineCore> : XyCore<CubicHermiteSplineCore, 400> {
    static Status fit(Core& c, Reader& r) {
        const std::size_t n = r.count(400);
        const std::size_t m = r.byte() % 8 ? n : r.count(400);
        const std::size_t k = r.byte() % 8 ? n : r.count(400);
        std::vector<double> x = r.reals(n), y = r.reals(m), dy = r.reals(k);
        return c.fit(std::move(x), std::move(y), std::move(dy));
    }
    static Status mutate(Core& c, Reader& r) {
        const std::size_t n = c.x_values().size();
        switch (r.byte() % 3) {
            case 0:
                return c.add_point(r.real(), r.real(), r.real());
            case 1:
                return c.update_y(r.reals(r.byte() % 4 ? n : r.count(400)));
            default:
                return c.update_y(r.reals(n), r.reals(r.byte() % 4 ? n : r.count(400)));
        }
    }
    static constexpr std::size_t batch_limit = 600;
};

template <>
struct Fuzz<PchipCore> : GrowingCore<PchipCore, 400> {
    static constexpr std::size_t batch_limit = 600;
};

template <>
struct Fuzz<AkimaCore> : GrowingCore<AkimaCore, 400> {
    static Core make(Reader& r) { return Core(r.byte() % 2 ? Core::Method::Makima : Core::Method::Akima); }
    static constexpr std::size_t batch_limit = 600;
};

template <>
struct Fuzz<SteffenCore> : GrowingCore<SteffenCore, 400> {
    static constexpr std::size_t batch_limit = 600;
};

template <>
struct Fuzz<StepCore> : GrowingCore<StepCore, 400> {
    static Core make(Reader& r) { return Core(static_cast<Core::Kind>(r.byte() % 3)); }
    static constexpr std::size_t batch_limit = 600;
};

struct Answers {
    std::vector<int> ok;
    std::vector<double> value;
    bool operator==(const Answers& o) const {
        return ok == o.ok &&
               std::equal(value.begin(), value.end(), o.value.begin(), o.value.end(), same_bits);
    }
};

template <class Core>
Answers answers(const Core& c) {
    static const double probes[] = {0.0, 1.0, -1.0, 0.5, 3.75, -2.5, 1e3, 1e-3, 1e300, -0.0};
    Answers a;
    std::vector<double> points(std::begin(probes), std::end(probes));
    std::vector<double> k = knots_of(c);
    if (!k.empty()) points.push_back(k.front());
    for (double p : points) {
        Result<double> v = c.eval(p);
        a.ok.push_back(bool(v));
        a.value.push_back(v ? v.value() : 0.0);
    }
    return a;
}

void check_failure(const Status& s) {
    if (!s) FUZZ_CHECK(!s.error().message().empty(), core_name);
}

template <class F>
void batch(const typename F::Core& c, Reader& r) {
    const std::size_t n = r.count(F::batch_limit);
    std::vector<double> xs;
    const std::uint8_t shape = r.byte();
    const std::vector<double> k = knots_of(c);
    if (shape % 3 == 1 && !k.empty()) {  // the knots themselves and their neighbours
        for (std::size_t i = 0; i < n; ++i) {
            const double knot = k[r.byte() % k.size()];
            const int step = static_cast<std::int8_t>(r.byte()) % 3;
            xs.push_back(step == 0 ? knot : std::nextafter(knot, step > 0 ? INFINITY : -INFINITY));
        }
    } else {
        xs = r.reals(n);
    }
    if (shape % 2 == 0) std::sort(xs.begin(), xs.end(), [](double a, double b) { return a < b; });
    std::vector<double> out(n, -1234.5), again(n, std::nan("0x5a5a"));
    const Status s = c.eval_many(xs, out);
    check_failure(s);
    bool every_single = true;
    for (double q : xs) {
        Result<double> v = c.eval(q);
        every_single &= bool(v);
    }
    if (!c.is_fitted()) every_single = false;
    FUZZ_CHECK(bool(s) == every_single, core_name);
    if (!s) return;
    FUZZ_CHECK(bool(c.eval_many(xs, again)), core_name);
    FUZZ_CHECK(std::equal(out.begin(), out.end(), again.begin(), same_value), core_name);
    if (!F::exact(c, xs)) return;
    for (std::size_t i = 0; i < n; ++i) FUZZ_CHECK(same_value(c.eval(xs[i]).value(), out[i]), core_name);
    // A shorter output is refused, never written past.
    if (n > 0) {
        std::vector<double> short_out(n - 1);
        FUZZ_CHECK(!c.eval_many(xs, short_out), core_name);
    }
}

template <class F>
void run(Reader& r) {
    typename F::Core c = F::make(r);
    int budget = 48;
    while (!r.empty() && budget-- > 0) {
        switch (r.byte() % 5) {
            case 0:
            case 1: {
                const Answers before = answers(c);
                const Status s = F::fit(c, r);
                check_failure(s);
                if (s)
                    FUZZ_CHECK(c.is_fitted(), core_name);
                else
                    FUZZ_CHECK(answers(c) == before, core_name);
                break;
            }
            case 2:
            case 3:
                batch<F>(c, r);
                break;
            default: {
                const Answers before = answers(c);
                const Status s = F::mutate(c, r);
                check_failure(s);
                if (!s) FUZZ_CHECK(answers(c) == before, core_name);
                break;
            }
        }
    }
}

struct Target {
    const char* name;
    void (*run)(Reader&);
};
#define CURVANTA_FUZZ_TARGET(family, Class, Core, null_handle, create, fit) {#family, run<Fuzz<Core>>},
constexpr Target targets[] = {CURVANTA_METHODS(CURVANTA_FUZZ_TARGET)};
#undef CURVANTA_FUZZ_TARGET

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader r(data, size);
    const Target& target = targets[r.byte() % std::size(targets)];
    core_name = target.name;
    target.run(r);
    return 0;
}
