// libFuzzer target for one method core, called directly (built once per core
// with -DFUZZ_CORE=<name>): fits, refits, evaluations one by one and in
// batches, and the core's own mutators, with hostile data. Checks:
//  - no Fault: every NaN that would have to be ordered is refused at fit;
//  - a failed fit or mutator leaves the core answering exactly as before;
//  - eval_many succeeds exactly when every single eval does, writes every
//    element, and gives eval's bits wherever the core's header promises so.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "chebyshev_core.hpp"
#include "cubic_spline_core.hpp"
#include "fuzz_input.hpp"
#include "hermite_core.hpp"
#include "lagrange_core.hpp"
#include "least_squares_core.hpp"
#include "linear_core.hpp"
#include "newton_core.hpp"
#include "quadratic_core.hpp"
#include "rbf_core.hpp"

#define STR2(x) #x
#define STR(x) STR2(x)
static const char* const core_name = STR(FUZZ_CORE);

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

// Each core's construction, fit, mutators and batch promise.
#if defined(FUZZ_CORE_linear)
using Core = LinearCore;
Core make(Reader&) {
    return Core{};
}
Status fit(Core& c, Reader& r) {
    const std::size_t n = r.count(400);
    return c.fit(r.reals(n), r.reals(r.byte() % 8 ? n : r.count(400)));
}
bool exact(const Core& c, std::span<const double> xs) {
    // The sweep of a sorted batch reaches an interior knot from the left segment.
    return c.x_values().size() == 1 || !sorted_without_nan(xs);
}
Status mutate(Core& c, Reader& r) {
    if (r.byte() % 2) return c.add_point(r.real(), r.real());
    return c.update_y(r.reals(r.byte() % 4 ? c.x_values().size() : r.count(400)));
}
constexpr std::size_t batch_limit = 4200;
#elif defined(FUZZ_CORE_quadratic)
using Core = QuadraticCore;
Core make(Reader&) {
    return Core{};
}
Status fit(Core& c, Reader& r) {
    const std::size_t n = r.count(400);
    return c.fit(r.reals(n), r.reals(r.byte() % 8 ? n : r.count(400)));
}
bool exact(const Core& c, std::span<const double> xs) {
    // Uniform index arithmetic may round across a knot; the sweep and the search never differ.
    return !c.inv_spacing() && !sorted_without_nan(xs);
}
Status mutate(Core&, Reader&) {
    return {};
}
constexpr std::size_t batch_limit = 600;
#elif defined(FUZZ_CORE_cubic_spline)
using Core = CubicSplineCore;
Core make(Reader&) {
    return Core{};
}
Status fit(Core& c, Reader& r) {
    const std::size_t n = r.count(400);
    return c.fit(r.reals(n), r.reals(r.byte() % 8 ? n : r.count(400)));
}
bool exact(const Core&, std::span<const double> xs) {
    return !sorted_without_nan(xs);
}
Status mutate(Core&, Reader&) {
    return {};
}
constexpr std::size_t batch_limit = 600;
#elif defined(FUZZ_CORE_hermite)
using Core = HermiteCore;
Core make(Reader&) {
    return Core{};
}
Status fit(Core& c, Reader& r) {
    const std::size_t n = r.count(80);
    const std::size_t m = r.byte() % 8 ? n : r.count(80);
    const std::size_t k = r.byte() % 8 ? n : r.count(80);
    std::vector<double> x = r.reals(n), y = r.reals(m), dy = r.reals(k);
    return c.fit(std::move(x), std::move(y), std::move(dy));
}
bool exact(const Core&, std::span<const double>) {
    return true;
}
Status mutate(Core&, Reader&) {
    return {};
}
constexpr std::size_t batch_limit = 300;
#elif defined(FUZZ_CORE_lagrange)
using Core = LagrangeCore;
Core make(Reader&) {
    return Core{};
}
Status fit(Core& c, Reader& r) {
    const std::size_t n = r.count(120);
    return c.fit(r.reals(n), r.reals(r.byte() % 8 ? n : r.count(120)));
}
bool exact(const Core&, std::span<const double>) {
    return true;
}
Status mutate(Core& c, Reader& r) {
    if (r.byte() % 2) return c.add_point(r.real(), r.real());
    return c.update_y(r.reals(r.byte() % 4 ? c.x_values().size() : r.count(120)));
}
constexpr std::size_t batch_limit = 300;
#elif defined(FUZZ_CORE_newton)
using Core = NewtonCore;
Core make(Reader&) {
    return Core{};
}
Status fit(Core& c, Reader& r) {
    const std::size_t n = r.count(120);
    return c.fit(r.reals(n), r.reals(r.byte() % 8 ? n : r.count(120)));
}
bool exact(const Core&, std::span<const double>) {
    return true;
}
Status mutate(Core&, Reader&) {
    return {};
}
constexpr std::size_t batch_limit = 300;
#elif defined(FUZZ_CORE_chebyshev)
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
ChebyshevCore must_create(Reader& r) {
    const std::size_t n = r.count(300);
    const double lo = r.real(), hi = r.real();
    Result<ChebyshevCore> made = ChebyshevCore::create(n, lo, hi, r.byte() % 2);
    if (made) return std::move(made).value();
    FUZZ_CHECK(!made.is_fault(), core_name);
    return std::move(ChebyshevCore::create(1 + n % 40, -1.0, 1.0, true)).value();
}
Core make(Reader& r) {
    return Core{must_create(r)};
}
Status fit(Core& c, Reader& r) {
    std::vector<double> y = r.reals(r.byte() % 4 ? c.core.n_points() : r.count(300));
    return c.fit(y);
}
bool exact(const Core& c, std::span<const double>) {
    return !c.core.use_clenshaw();
}
Status mutate(Core& c, Reader& r) {
    c.core.set_method(r.byte() % 2);  // switching the method keeps the fit
    return {};
}
constexpr std::size_t batch_limit = 400;
#elif defined(FUZZ_CORE_least_squares)
using Core = LeastSquaresCore;
Core make(Reader& r) {
    const std::uint8_t b = r.byte();
    return Core(b < 240 ? b % 12 : b < 248 ? UINT64_MAX - (b % 4) : (std::uint64_t{1} << 63) + b);
}
Status fit(Core& c, Reader& r) {
    const std::size_t n = r.count(120);
    return c.fit(r.reals(n), r.reals(r.byte() % 8 ? n : r.count(120)));
}
bool exact(const Core&, std::span<const double>) {
    return true;
}
Status mutate(Core& c, Reader&) {
    // Reading R^2 and the coefficients must not disturb anything.
    Result<double> r2 = c.r_squared();
    Result<std::vector<double>> coef = c.coefficients();
    FUZZ_CHECK(!r2.is_fault() && !coef.is_fault(), core_name);
    FUZZ_CHECK(bool(r2) == c.is_fitted() && bool(coef) == c.is_fitted(), core_name);
    return {};
}
constexpr std::size_t batch_limit = 300;
#elif defined(FUZZ_CORE_rbf)
using Core = RbfCore;
Core make(Reader& r) {
    const RbfKernel kernel = static_cast<RbfKernel>(r.byte() % 5);
    double eps = r.real();
    if (!(eps > 0) && !std::isnan(eps)) eps = 1.0;  // the front ends refuse eps <= 0 before the core
    return Core(kernel, eps);
}
Status fit(Core& c, Reader& r) {
    const std::size_t n = r.count(60);
    return c.fit(r.reals(n), r.reals(r.byte() % 8 ? n : r.count(60)));
}
bool exact(const Core& c, std::span<const double>) {
    // The Gaussian batch on uniform centres uses a product recurrence.
    return c.kernel() != RbfKernel::Gaussian || !c.spacing();
}
Status mutate(Core& c, Reader&) {
    Result<std::vector<double>> w = c.weights();
    FUZZ_CHECK(!w.is_fault() && bool(w) == c.is_fitted(), core_name);
    if (w) FUZZ_CHECK(w.value().size() == c.count(), core_name);
    return {};
}
constexpr std::size_t batch_limit = 300;
#else
#error "FUZZ_CORE must name a core"
#endif

struct Answers {
    std::vector<int> ok;
    std::vector<double> value;
    bool operator==(const Answers& o) const {
        return ok == o.ok &&
               std::equal(value.begin(), value.end(), o.value.begin(), o.value.end(), same_bits);
    }
};

Answers answers(const Core& c) {
    static const double probes[] = {0.0, 1.0, -1.0, 0.5, 3.75, -2.5, 1e3, 1e-3, 1e300, -0.0};
    Answers a;
    std::vector<double> points(std::begin(probes), std::end(probes));
    std::vector<double> k = knots_of(c);
    if (!k.empty()) points.push_back(k.front());
    for (double p : points) {
        Result<double> v = c.eval(p);
        FUZZ_CHECK(!v.is_fault(), core_name);
        a.ok.push_back(bool(v));
        a.value.push_back(v ? v.value() : 0.0);
    }
    return a;
}

void check_failure(const Status& s) {
    FUZZ_CHECK(!s.is_fault(), core_name);
    if (!s) FUZZ_CHECK(!s.error().message().empty(), core_name);
}

void batch(const Core& c, Reader& r) {
    const std::size_t n = r.count(batch_limit);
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
        FUZZ_CHECK(!v.is_fault(), core_name);
        every_single &= bool(v);
    }
    if (!c.is_fitted()) every_single = false;
    FUZZ_CHECK(bool(s) == every_single, core_name);
    if (!s) return;
    FUZZ_CHECK(bool(c.eval_many(xs, again)), core_name);
    FUZZ_CHECK(std::equal(out.begin(), out.end(), again.begin(), same_value), core_name);
    if (!exact(c, xs)) return;
    for (std::size_t i = 0; i < n; ++i) FUZZ_CHECK(same_value(c.eval(xs[i]).value(), out[i]), core_name);
    // A shorter output is refused, never written past.
    if (n > 0) {
        std::vector<double> short_out(n - 1);
        FUZZ_CHECK(!c.eval_many(xs, short_out), core_name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader r(data, size);
    Core c = make(r);
    int budget = 48;
    while (!r.empty() && budget-- > 0) {
        switch (r.byte() % 5) {
            case 0:
            case 1: {
                const Answers before = answers(c);
                const Status s = fit(c, r);
                check_failure(s);
                if (s)
                    FUZZ_CHECK(c.is_fitted(), core_name);
                else
                    FUZZ_CHECK(answers(c) == before, core_name);
                break;
            }
            case 2:
            case 3:
                batch(c, r);
                break;
            default: {
                const Answers before = answers(c);
                const Status s = mutate(c, r);
                check_failure(s);
                if (!s) FUZZ_CHECK(answers(c) == before, core_name);
                break;
            }
        }
    }
    return 0;
}
