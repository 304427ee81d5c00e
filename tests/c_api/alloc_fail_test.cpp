// Every allocation of every operation failing in turn, through the C
// interface of the real library, as SQLite tests itself: for each family of
// the registry and each operation, the 1st, 2nd, ... allocation fails (and,
// in a second pass, every allocation from that one on) until a run meets no
// failure. Each failed call must return -1 or NULL with "out of memory",
// leave the handle answering exactly as before (values, derivatives, the
// integral, its description and its state, bit for bit), and keep no block:
// the hook's balance of live blocks must not move (LeakSanitizer, in the
// sanitizer build, sees the rest). A call that absorbs a failure (the pool
// starting fewer workers) must still give the reference result.
//
// Each operation runs on an unfitted handle, on one fitted to a few points
// and on one fitted to many (enough for the blocked spline solve, the long
// integrals on the pool and the huge-page tables). Batches run below the
// pool's threshold, and above it on two threads on the handles of few
// points.
//
// The last lines are the number of failure points and the summary
// "N passed, N failed".
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "alloc_hook.h"
#include "curvanta.h"
#include "methods.h"

namespace {

int passed = 0, failed = 0;
long failure_points = 0, absorbed = 0;

void check(bool ok, const std::string& what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::fprintf(stderr, "alloc_fail_test: %s\n", what.c_str());
    }
}

std::string last_error() {
    char buffer[512];
    curvanta_last_error(buffer, sizeof buffer);
    return buffer;
}

// Points on [0, 4.5], x strictly increasing and not uniform; `variant`
// changes the values (and, for a few points, the knots).
struct Data {
    std::size_t n;
    std::vector<double> x, y, dy;
};

Data make_data(std::size_t n, int variant) {
    Data d{n, std::vector<double>(n), std::vector<double>(n), std::vector<double>(n)};
    const double h = 4.5 / static_cast<double>(n - 1);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i);
        d.x[i] = i + 1 == n ? 4.5 : h * (t + (i % 3 == 1 ? 0.25 + 0.125 * variant : 0.0));
        d.y[i] = std::sin(3.0 * d.x[i]) + 0.125 * static_cast<double>((i + variant) % 7);
        d.dy[i] = std::cos(3.0 * d.x[i]) - 0.25 * variant;
    }
    return d;
}

const double probes[] = {0.0, 0.3, 1.0, 1.25, 2.2, 4.5, 0.75};
constexpr std::size_t n_probes = std::size(probes);

// A batch above the pool's threshold (32768 points), in no order.
std::vector<double> big_batch() {
    constexpr std::size_t n = 40009;
    std::vector<double> q(n);
    for (std::size_t i = 0; i < n; ++i)
        q[i] = 4.5 * static_cast<double>(i * 7919 % n) / static_cast<double>(n);
    return q;
}

// How each family is created and fitted, from its registry row.
curvanta_least_squares* create_least_squares(const Data&) {
    return curvanta_least_squares_create(3);
}
// The shape parameter follows the spacing, which keeps the system solvable.
curvanta_rbf* create_rbf(const Data& d) {
    return curvanta_rbf_create(CURVANTA_RBF_MULTIQUADRIC, 0.16 * static_cast<double>(d.n - 1));
}
curvanta_chebyshev* create_chebyshev(const Data& d) {
    return curvanta_chebyshev_create(d.n, 0.0, 4.5, false);
}
curvanta_akima* create_akima(const Data&) {
    return curvanta_akima_create(CURVANTA_AKIMA_MAKIMA);
}
curvanta_step* create_step(const Data&) {
    return curvanta_step_create(CURVANTA_STEP_NEAREST);
}
#define CREATE_plain(family, d) curvanta_##family##_create()
#define CREATE_own(family, d) create_##family(d)
#define FIT_xy(family, h, d) curvanta_##family##_fit(h, d.x.data(), d.n, d.y.data(), d.n)
#define FIT_xy_dy(family, h, d) curvanta_##family##_fit(h, d.x.data(), d.n, d.y.data(), d.n, d.dy.data(), d.n)
#define FIT_y(family, h, d) curvanta_##family##_fit(h, d.y.data(), d.n)

#define FAMILY(family, Class, Core, null_handle, create, fit)                                      \
    struct family##_family {                                                                       \
        using Handle = curvanta_##family;                                                          \
        static constexpr const char* name = #family;                                               \
        static Handle* make([[maybe_unused]] const Data& d) { return CREATE_##create(family, d); } \
        static int32_t fit_to(Handle* h, const Data& d) { return FIT_##fit(family, h, d); }        \
        static constexpr auto destroy = &curvanta_##family##_destroy;                              \
        static constexpr auto copy = &curvanta_##family##_copy;                                    \
        static constexpr auto eval = &curvanta_##family##_eval;                                    \
        static constexpr auto eval_many = &curvanta_##family##_eval_many;                          \
        static constexpr auto derivative_many = &curvanta_##family##_derivative_many;              \
        static constexpr auto integrate = &curvanta_##family##_integrate;                          \
        static constexpr auto describe = &curvanta_##family##_describe;                            \
        static constexpr auto state = &curvanta_##family##_state;                                  \
        static constexpr auto from_state = &curvanta_##family##_from_state;                        \
    };
CURVANTA_METHODS(FAMILY)
#undef FAMILY

// The many points of the large fit: enough for every path of the piecewise
// methods and least squares, few enough for the methods whose fit costs
// n^2 or more.
template <class Handle>
constexpr std::size_t many_points = 300;
template <>
constexpr std::size_t many_points<curvanta_linear> = 70000;
template <>
constexpr std::size_t many_points<curvanta_quadratic> = 70000;
template <>
constexpr std::size_t many_points<curvanta_cubic_spline> = 70000;
template <>
constexpr std::size_t many_points<curvanta_least_squares> = 70000;
template <>
constexpr std::size_t many_points<curvanta_cubic_hermite> = 70000;
template <>
constexpr std::size_t many_points<curvanta_pchip> = 70000;
template <>
constexpr std::size_t many_points<curvanta_akima> = 70000;
template <>
constexpr std::size_t many_points<curvanta_steffen> = 70000;
template <>
constexpr std::size_t many_points<curvanta_step> = 70000;

// Everything a handle answers, as bytes: statuses with their messages,
// values bit for bit, the description and the state.
template <class F>
std::string answers(typename F::Handle* h) {
    std::string out;
    auto status = [&out](int32_t s) {
        out += s == 0 ? "ok\n" : "failed: " + last_error() + "\n";
        return s == 0;
    };
    auto values = [&out](const double* v, std::size_t n) {
        out.append(reinterpret_cast<const char*>(v), n * sizeof(double));
    };
    double v[n_probes];
    if (status(F::eval_many(h, probes, n_probes, v))) values(v, n_probes);
    for (uint32_t order : {1u, 2u})
        if (status(F::derivative_many(h, probes, n_probes, order, v))) values(v, n_probes);
    if (status(F::integrate(h, 0.2, 4.1, v))) values(v, 1);
    std::size_t needed = 0;
    if (status(F::describe(h, nullptr, 0, &needed))) {
        std::string text(needed, '\0');
        if (status(F::describe(h, text.data(), needed, nullptr))) out += text;
    }
    if (status(F::state(h, nullptr, 0, &needed))) {
        std::vector<double> s(needed);
        if (status(F::state(h, s.data(), needed, nullptr))) values(s.data(), needed);
    }
    return out;
}

// One operation. `run` makes the call on the handle while allocations fail
// (it must allocate nothing itself: its buffers are made beforehand);
// `gave` reads what a successful call produced, and destroys a handle it
// made. An operation with `own_handle` makes its handle itself (a create)
// and runs once per family, not once per subject.
template <class Handle>
struct Op {
    std::string name;
    std::function<int32_t(Handle*)> run;
    std::function<std::string(Handle*)> gave = [](Handle*) { return std::string(); };
    bool own_handle = false;
};

// The new handle that a create, copy or from_state left in `made`, as its
// answers; it is destroyed.
template <class F>
std::string take(typename F::Handle*& made) {
    std::string a = made == nullptr ? "no handle" : answers<F>(made);
    F::destroy(made);
    made = nullptr;
    return a;
}

// One call of an operation with the k-th allocation failing (and every
// later one when persistent): its status and last error, how many
// allocations failed and how many more blocks are live after it. The call
// runs on a thread of its own, whose last-error slot is new: a message that
// does not fit the slot's own buffer then needs memory too.
struct Attempt {
    int32_t status = -1;
    long failures = 0, more_live = 0;
    std::string error;
};

template <class Handle>
Attempt attempt(const Op<Handle>& op, Handle* h, long k, bool persistent) {
    Attempt a;
    std::thread caller([&] {
        const long live = alloc_hook_live();
        alloc_hook_arm(k, persistent);
        a.status = op.run(h);
        a.failures = alloc_hook_disarm();
        a.more_live = alloc_hook_live() - live;
        a.error = last_error();
    });
    caller.join();
    return a;
}

// Runs `op` on fresh handles from `subject`, its k-th allocation failing,
// for k = 1, 2, ... until a call meets no failure; then the same with every
// allocation failing from the k-th on.
template <class F>
void fail_each_allocation(const std::string& where, const std::function<typename F::Handle*()>& subject,
                          const Op<typename F::Handle>& op) {
    using Handle = typename F::Handle;
    const std::string what = where + ", " + op.name;
    Handle* h = subject();
    const Attempt ref = attempt(op, h, 0, false);
    const std::string ref_gave = ref.status == 0 ? op.gave(h) : "";
    const std::string ref_after = answers<F>(h);
    F::destroy(h);
    h = subject();  // every subject is the same
    const std::string before = answers<F>(h);
    F::destroy(h);
    for (int persistent = 0; persistent < 2; ++persistent) {
        const std::string mode = persistent ? " and every later one" : "";
        for (long k = 1;; ++k) {
            h = subject();
            const Attempt a = attempt(op, h, k, persistent);
            const std::string at = what + ", allocation " + std::to_string(k) + mode + " failing: ";
            if (a.failures == 0) {
                check(a.status == ref.status && a.error == ref.error,
                      at + "ran as it did before, but gave \"" + a.error + "\" where it gave \"" + ref.error +
                          "\"");
                if (a.status == 0) check(op.gave(h) == ref_gave, at + "its result changed");
                check(answers<F>(h) == ref_after, at + "the handle answers otherwise than before");
                F::destroy(h);
                break;
            }
            ++failure_points;
            if (a.status == 0) {
                ++absorbed;
                check(ref.status == 0 && op.gave(h) == ref_gave && answers<F>(h) == ref_after,
                      at + "succeeded with another result");
            } else {
                check(a.error == "out of memory", at + "gave \"" + a.error + "\"");
                check(answers<F>(h) == before, at + "the handle changed");
                check(a.more_live == 0, at + std::to_string(a.more_live) + " blocks more are live");
            }
            F::destroy(h);
        }
    }
}

// ------------------------------------------------------------- the extras --
// One function per kind of extra C function in the registry adds its
// operations; a kind added to the registry without one fails to compile.

template <class H>
using Ops = std::vector<Op<H>>;

// What the operations of one subject share: the handle that a create, copy
// or from_state makes (and `take` reads and destroys), the data that fits
// and updates take, the subject itself while the operations are made (to
// size their buffers), and the buffers.
template <class H>
struct Context {
    H*& made;
    std::string (*take)(H*&);
    const Data& other;
    const H* subject;
    std::deque<std::vector<double>> buffers;
    std::deque<std::string> texts;

    std::vector<double>& buffer(std::size_t n) { return buffers.emplace_back(n); }
    std::string& text(std::size_t n) { return texts.emplace_back(n, '\0'); }
};

std::string bytes_of(const std::vector<double>& v) {
    return {reinterpret_cast<const char*>(v.data()), v.size() * sizeof(double)};
}

template <class H>
void exercise_copy(Ops<H>& ops, Context<H>& c, H* (*copy)(const H*)) {
    ops.push_back({"copy", [copy, &c](H* h) { return (c.made = copy(h)) != nullptr ? 0 : -1; },
                   [&c](H*) { return c.take(c.made); }});
}

template <class H>
void exercise_create_bc(Ops<H>& ops, Context<H>& c,
                        H* (*create_bc)(uint32_t, uint32_t, double, uint32_t, double)) {
    ops.push_back({"create_bc",
                   [create_bc, &c](H*) {
                       c.made = create_bc(CURVANTA_SPLINE_DERIVATIVES, 1, 0.5, 2, -3.0);
                       return c.made != nullptr ? 0 : -1;
                   },
                   [&c](H*) { return c.take(c.made); }, true});
}

template <class H>
void exercise_add_point(Ops<H>& ops, Context<H>&, int32_t (*add_point)(H*, double, double)) {
    ops.push_back({"add_point inside", [add_point](H* h) { return add_point(h, 2.0625, 0.5); }});
    ops.push_back({"add_point beyond the last x", [add_point](H* h) { return add_point(h, 6.0, -1.0); }});
}

template <class H>
void exercise_update_y(Ops<H>& ops, Context<H>& c, int32_t (*update_y)(H*, const double*, std::size_t)) {
    ops.push_back({"update_y", [update_y, &c](H* h) { return update_y(h, c.other.dy.data(), c.other.n); }});
}

// With slopes: new ones, or none (the class chooses them again).
template <class H>
void exercise_add_point(Ops<H>& ops, Context<H>&, int32_t (*add_point)(H*, double, double, double)) {
    ops.push_back({"add_point inside", [add_point](H* h) { return add_point(h, 2.0625, 0.5, -1.0); }});
    ops.push_back({"add_point beyond the last x", [add_point](H* h) { return add_point(h, 6.0, -1.0, 2.0); }});
}

template <class H>
void exercise_update_y(Ops<H>& ops, Context<H>& c,
                       int32_t (*update_y)(H*, const double*, std::size_t, const double*)) {
    ops.push_back({"update_y with slopes",
                   [update_y, &c](H* h) { return update_y(h, c.other.y.data(), c.other.n, c.other.dy.data()); }});
    ops.push_back({"update_y without slopes",
                   [update_y, &c](H* h) { return update_y(h, c.other.y.data(), c.other.n, nullptr); }});
}

template <class H>
void exercise_count(Ops<H>& ops, Context<H>& c, std::size_t (*count)(const H*)) {
    std::vector<double>& n = c.buffer(1);
    ops.push_back({"count",
                   [count, &n](H* h) {
                       n[0] = static_cast<double>(count(h));
                       return 0;
                   },
                   [&n](H*) { return bytes_of(n); }});
}

// The weights have no length query of their own: the RBF count gives it.
template <class H>
void exercise_weights(Ops<H>& ops, Context<H>& c, int32_t (*weights)(H*, double*, std::size_t)) {
    std::vector<double>& w = c.buffer(curvanta_rbf_count(c.subject));
    ops.push_back({"weights", [weights, &w](H* h) { return weights(h, w.data(), w.size()); },
                   [&w](H*) { return bytes_of(w); }});
}

// A getter of a sequence: asked for its length, then for the values.
template <class H>
void exercise_sequence(Ops<H>& ops, Context<H>& c, const char* name,
                       int32_t (*get)(const H*, double*, std::size_t, std::size_t*)) {
    std::size_t n = 0;
    if (get(c.subject, nullptr, 0, &n) != 0) n = 0;
    std::vector<double>& v = c.buffer(n);
    ops.push_back({name,
                   [get, &v](H* h) {
                       std::size_t needed = 0;
                       const int32_t s = get(h, nullptr, 0, &needed);
                       return s != 0 ? s : get(h, v.data(), v.size(), nullptr);
                   },
                   [&v](H*) { return bytes_of(v); }});
}

template <class H>
void exercise_coefficients(Ops<H>& ops, Context<H>& c,
                           int32_t (*get)(const H*, double*, std::size_t, std::size_t*)) {
    exercise_sequence(ops, c, "coefficients", get);
}

template <class H>
void exercise_slopes(Ops<H>& ops, Context<H>& c,
                     int32_t (*get)(const H*, double*, std::size_t, std::size_t*)) {
    exercise_sequence(ops, c, "slopes", get);
}

template <class H>
void exercise_nodes(Ops<H>& ops, Context<H>& c,
                    int32_t (*get)(const H*, double*, std::size_t, std::size_t*)) {
    exercise_sequence(ops, c, "nodes", get);
}

// A getter of one number, kept as a double.
template <class H, class T>
void exercise_number(Ops<H>& ops, Context<H>& c, const char* name, int32_t (*get)(const H*, T*)) {
    std::vector<double>& v = c.buffer(1);
    ops.push_back({name,
                   [get, &v](H* h) {
                       T value{};
                       const int32_t s = get(h, &value);
                       v[0] = static_cast<double>(value);
                       return s;
                   },
                   [&v](H*) { return bytes_of(v); }});
}

template <class H>
void exercise_r_squared(Ops<H>& ops, Context<H>& c, int32_t (*get)(const H*, double*)) {
    exercise_number(ops, c, "r_squared", get);
}

template <class H>
void exercise_degree(Ops<H>& ops, Context<H>& c, int32_t (*get)(const H*, std::size_t*)) {
    exercise_number(ops, c, "degree", get);
}

template <class H>
void exercise_num_segments(Ops<H>& ops, Context<H>& c, int32_t (*get)(const H*, std::size_t*)) {
    exercise_number(ops, c, "num_segments", get);
}

template <class H>
void exercise_set_method(Ops<H>& ops, Context<H>&, int32_t (*set_method)(H*, bool)) {
    ops.push_back({"set_method", [set_method](H* h) { return set_method(h, true); }});
}

int32_t cosine(double x, double* out, void*) {
    *out = std::cos(x);
    return 0;
}

template <class H>
void exercise_fit_function(Ops<H>& ops, Context<H>&, int32_t (*fit_function)(H*, curvanta_function, void*)) {
    ops.push_back({"fit_function", [fit_function](H* h) { return fit_function(h, cosine, nullptr); }});
}

// ------------------------------------------------------------ the families --

// Every operation of family F on handles made by `subject`: fit and the
// updates take `other`. Creates, which make their own handle, run with
// `creates` only; batches for the pool with `pool` (on many knots they
// would take long, and their allocations do not depend on the fit).
template <class F>
void exercise(const std::string& where, const std::function<typename F::Handle*()>& subject,
              const Data& other, bool creates, bool pool) {
    using H = typename F::Handle;
    H* made = nullptr;
    H* const probe = subject();
    Context<H> c{made, take<F>, other, probe, {}, {}};
    Ops<H> ops;

    ops.push_back({"create", [&c](H*) { return (c.made = F::make(c.other)) != nullptr ? 0 : -1; },
                   [&c](H*) { return c.take(c.made); }, true});
    ops.push_back({"fit", [&c](H* h) { return F::fit_to(h, c.other); }});
    std::vector<double>& one = c.buffer(1);
    ops.push_back(
        {"eval", [&one](H* h) { return F::eval(h, 1.1, one.data()); }, [&one](H*) { return bytes_of(one); }});
    ops.push_back({"integrate", [&one](H* h) { return F::integrate(h, 0.2, 4.1, one.data()); },
                   [&one](H*) { return bytes_of(one); }});
    // Batches below the pool's threshold, on the calling thread, and above it.
    std::vector<double>& few = c.buffer(0);
    few.assign(probes, probes + n_probes);
    std::vector<double>& big = c.buffer(0);
    big = big_batch();
    for (const std::vector<double>* xs : {&few, &big}) {
        if (xs == &big && !pool) continue;
        const std::string on = xs == &big ? " on the pool" : "";
        std::vector<double>& out = c.buffer(xs->size());
        ops.push_back({"eval_many" + on,
                       [xs, &out](H* h) { return F::eval_many(h, xs->data(), xs->size(), out.data()); },
                       [&out](H*) { return bytes_of(out); }});
        for (uint32_t order : {1u, 2u})
            ops.push_back({"derivative_many of order " + std::to_string(order) + on,
                           [xs, &out, order](H* h) {
                               return F::derivative_many(h, xs->data(), xs->size(), order, out.data());
                           },
                           [&out](H*) { return bytes_of(out); }});
    }

    std::size_t text_size = 0, state_size = 0;
    check(F::describe(probe, nullptr, 0, &text_size) == 0 && F::state(probe, nullptr, 0, &state_size) == 0,
          where + ": describe and state must give their sizes");
    std::string& text = c.text(text_size);
    ops.push_back({"describe",
                   [&text](H* h) {
                       std::size_t needed = 0;
                       const int32_t s = F::describe(h, nullptr, 0, &needed);
                       return s != 0 ? s : F::describe(h, text.data(), text.size(), nullptr);
                   },
                   [&text](H*) { return text; }});
    auto& state = c.buffer(state_size);
    ops.push_back({"state",
                   [&state](H* h) {
                       std::size_t needed = 0;
                       const int32_t s = F::state(h, nullptr, 0, &needed);
                       return s != 0 ? s : F::state(h, state.data(), state.size(), nullptr);
                   },
                   [&state](H*) { return bytes_of(state); }});
    auto& saved = c.buffer(state_size);
    check(F::state(probe, saved.data(), saved.size(), nullptr) == 0, where + ": state must succeed");
    ops.push_back({"from_state",
                   [&c, &saved](H*) {
                       return (c.made = F::from_state(saved.data(), saved.size())) != nullptr ? 0 : -1;
                   },
                   [&c](H*) { return c.take(c.made); }});

#define EXTRA(family, op) \
    if constexpr (std::is_same_v<H, curvanta_##family>) exercise_##op(ops, c, &curvanta_##family##_##op);
    CURVANTA_EXTRA_FUNCTIONS(EXTRA)
#undef EXTRA
    F::destroy(probe);

    for (const Op<H>& op : ops) {
        if (op.own_handle && !creates) continue;
        const std::function<H*()> none = [] { return static_cast<H*>(nullptr); };
        fail_each_allocation<F>(where, op.own_handle ? none : subject, op);
    }
}

template <class F>
void exercise_family() {
    using H = typename F::Handle;
    const Data few = make_data(6, 0), few_other = make_data(6, 1);
    const Data many = make_data(many_points<H>, 0), many_other = make_data(many_points<H>, 1);
    H* unfitted = F::make(few);
    H* fitted_few = F::make(few);
    H* fitted_many = F::make(many);
    const bool made =
        unfitted != nullptr && F::fit_to(fitted_few, few) == 0 && F::fit_to(fitted_many, many) == 0;
    check(made, std::string(F::name) + ": the subjects must fit: " + last_error());
    const long before = failure_points;
    exercise<F>(
        std::string(F::name) + " unfitted", [unfitted] { return F::copy(unfitted); }, few, true, true);
    exercise<F>(
        std::string(F::name) + " fitted to 6 points", [fitted_few] { return F::copy(fitted_few); }, few_other,
        false, true);
    exercise<F>(
        std::string(F::name) + " fitted to " + std::to_string(many.n) + " points",
        [fitted_many] { return F::copy(fitted_many); }, many_other, false, false);
    F::destroy(unfitted);
    F::destroy(fitted_few);
    F::destroy(fitted_many);
    std::printf("%s: %ld failure points\n", F::name, failure_points - before);
}

}  // namespace

int main() {
    // The library's own code calls the C allocator for its large tables:
    // those calls count with operator new.
    if (alloc_hook_watch(reinterpret_cast<const void*>(&curvanta_last_error)) == 0) {
        std::fprintf(stderr, "alloc_fail_test: the library's code is not found\n");
        return 2;
    }
    check(curvanta_set_num_threads(2) == 0, "two threads for the pool");
#define EXERCISE(family, Class, Core, null_handle, create, fit) exercise_family<family##_family>();
    CURVANTA_METHODS(EXERCISE)
#undef EXERCISE
    std::printf("%ld failure points exercised (%ld absorbed by the library)\n", failure_points, absorbed);
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed != 0;
}
