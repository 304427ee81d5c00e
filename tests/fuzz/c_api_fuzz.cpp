// libFuzzer target for the C interface: the byte stream becomes a sequence of
// create / fit / eval / eval_many / derivative_many / integrate / update_y /
// add_point / weights / count / state / from_state / describe / destroy calls
// over every family, two handles per family, with
// arbitrary lengths, hostile doubles and null pointers. Besides the
// sanitizers, the target checks what the interface promises a caller:
//  - a failed call returns -1 (or NULL) with a non-empty last error, writes
//    no out-value, and a failed fit/update_y/add_point leaves the handle
//    answering exactly as before;
//  - a successful call clears the last error;
//  - a successful eval_many writes every element (two runs over outputs
//    prefilled with different patterns agree), and equals eval where the
//    family promises the same bits;
//  - a successful derivative_many gives each point the bits of its own
//    one-point call, and eval's at order 0; integrate(b, a) is
//    -integrate(a, b), a NaN bound gives NaN and an infinite one fails.
//  - a state taken from a handle makes a handle that answers and describes
//    itself as the original; a changed or arbitrary state makes a handle or
//    fails cleanly.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core_trait.hpp"
#include "curvanta.h"
#include "fuzz_input.hpp"
#include "methods.h"

namespace {

using fuzz::Reader;
using fuzz::same_bits;
using fuzz::same_value;

// Asked with no buffer, curvanta_last_error returns the size the message needs with its
// terminator, as the default case checks. Subtracting one gives the message length, and 0 means
// the last call left no error.
std::size_t error_length() {
    return curvanta_last_error(nullptr, 0) - 1;
}

// The fitted data as this harness last gave it, where the batch promise depends on it.
struct Shadow {
    // The x values of the last successful fit, in the order the caller gave them, with added
    // points appended at the end. It is empty before any fit and for chebyshev, whose fit takes no
    // x. snapshot uses it for one probe, and eval_many_once uses it for knot and neighbour
    // queries.
    std::vector<double> x;
    // Set when chebyshev is created. When true, its batches are not promised to match single
    // evaluation.
    bool clenshaw = false;
    // The RBF kernel code, 0 to 6, chosen at create. The Gaussian kernel's batches are not
    // promised to match single evaluation.
    std::uint32_t kernel = 0;
};

// These values decide when eval_many must equal eval point by point. Exact means always.
// UnsortedExact holds when the queries are not sorted without NaN, or when there is a single knot.
// UnsortedNonUniformExact holds when the queries are unsorted and the knots are not uniformly
// spaced. DirectOnly holds when clenshaw is off, and NotGaussian when the kernel is not Gaussian.
enum class Batch { Exact, UnsortedExact, UnsortedNonUniformExact, DirectOnly, NotGaussian };

// A table of calls with the handle's type erased: every entry takes void* and casts it to its own
// family's handle. Only captureless lambdas turn into these function pointers.
struct Family {
    const char* name;
    void* (*create)(Reader&, Shadow&);
    void (*destroy)(void*);
    // Returns the status; `x_used` receives the x array on success.
    int32_t (*fit)(void*, Reader&, std::vector<double>& x_used);
    int32_t (*eval)(void*, double, double*);
    int32_t (*eval_many)(void*, const double*, std::size_t, double*);
    // The most values fit reads into each array. The hermite and cubic_hermite entries use their
    // own counts, which equal this value.
    std::size_t fit_limit;
    // The largest query count for eval_many and derivative_many.
    std::size_t batch_limit;
    Batch batch;
};

// A pointer the call should see: usually the data, sometimes null.
template <class T>
T* maybe_null(Reader& r, T* p) {
    // One byte decides: values 0, 16, …, 240 give null, which is 1 in 16. Each call takes one
    // byte, whatever the result.
    return (r.byte() % 16) == 0 ? nullptr : p;
}

// x and y (and dy) of a fit: usually equal lengths, sometimes not.
int32_t fit_xy(Reader& r, std::size_t limit, std::vector<double>& x_used,
               int32_t (*call)(void*, const double*, std::size_t, const double*, std::size_t), void* h) {
    const std::size_t n = r.count(limit);
    std::size_t m = n;
    // One time in eight, y gets its own length, so mismatched lengths reach the interface.
    if (r.byte() % 8 == 0) m = r.count(limit);
    std::vector<double> x = r.reals(n), y = r.reals(m);
    const std::vector<double> x_before = x, y_before = y;
    // A null pointer can come with a nonzero length, and fit must reject this without reading.
    const int32_t status = call(h, maybe_null(r, x.data()), n, maybe_null(r, y.data()), m);
    // The caller's arrays are read, never changed (the core sorts its own copy).
    FUZZ_CHECK(std::equal(x.begin(), x.end(), x_before.begin(), same_bits), "fit");
    FUZZ_CHECK(std::equal(y.begin(), y.end(), y_before.begin(), same_bits), "fit");
    // The x recorded is the caller's array, unsorted. Only a successful fit replaces it.
    if (status == 0) x_used = x;
    return status;
}

// Builds a Family for any family whose create takes no arguments and whose fit takes x and y.
// Token pasting forms each curvanta_<fam>_ name, and #fam gives the label. The inner lambda passes
// the real fit to fit_xy as a plain function pointer, because the outer lambda cannot capture
// anything.
#define XY_FAMILY(fam, flimit, blimit, promise)                                                        \
    Family {                                                                                           \
#fam, [](Reader&, Shadow&) -> void* { return curvanta_##fam##_create(); },                           \
            [](void* h) { curvanta_##fam##_destroy(static_cast<curvanta_##fam*>(h)); },                     \
            [](void* h, Reader& r, std::vector<double>& x) {                                                 \
                return fit_xy(                                                                               \
                    r, flimit, x,                                                                            \
                    [](void* g, const double* xp, std::size_t xl, const double* yp, std::size_t yl) {       \
                        return curvanta_##fam##_fit(static_cast<curvanta_##fam*>(g), xp, xl, yp, yl);       \
                    },                                                                                       \
                    h);                                                                                      \
            },                                                                                               \
            [](void* h, double x, double* out) { return curvanta_##fam##_eval(static_cast<curvanta_##fam*>(h), x, out); }, \
            [](void* h, const double* xs, std::size_t n, double* out) {                                      \
                return curvanta_##fam##_eval_many(static_cast<curvanta_##fam*>(h), xs, n, out);              \
            },                                                                                               \
            flimit, blimit, promise \
    }

// The order of this table sets each family's index. calculus, kept, in_place and rules, and the
// three index constants below, must follow the same order.
const Family families[] = {
    XY_FAMILY(linear, 300, 4200, Batch::UnsortedExact),
    XY_FAMILY(quadratic, 300, 600, Batch::UnsortedNonUniformExact),
    XY_FAMILY(cubic_spline, 300, 600, Batch::UnsortedExact),
    Family{"hermite", [](Reader&, Shadow&) -> void* { return curvanta_hermite_create(); },
           [](void* h) { curvanta_hermite_destroy(static_cast<curvanta_hermite*>(h)); },
           [](void* h, Reader& r, std::vector<double>& x_used) -> int32_t {
               // Hermite reads x, y and slopes dy, each at most 80 long. y and dy can each get a
               // different length one time in eight.
               const std::size_t n = r.count(80);
               std::size_t m = n, k = n;
               if (r.byte() % 8 == 0) m = r.count(80);
               if (r.byte() % 8 == 0) k = r.count(80);
               std::vector<double> x = r.reals(n), y = r.reals(m), dy = r.reals(k);
               const int32_t status =
                   curvanta_hermite_fit(static_cast<curvanta_hermite*>(h), maybe_null(r, x.data()), n,
                                        maybe_null(r, y.data()), m, maybe_null(r, dy.data()), k);
               if (status == 0) x_used = x;
               return status;
           },
           [](void* h, double x, double* out) {
               return curvanta_hermite_eval(static_cast<curvanta_hermite*>(h), x, out);
           },
           [](void* h, const double* xs, std::size_t n, double* out) {
               return curvanta_hermite_eval_many(static_cast<curvanta_hermite*>(h), xs, n, out);
           },
           80, 300, Batch::Exact},
    XY_FAMILY(lagrange, 100, 300, Batch::Exact),
    XY_FAMILY(newton, 100, 300, Batch::Exact),
    Family{"chebyshev",
           [](Reader& r, Shadow& s) -> void* {
               const std::size_t n = r.count(300);
               const double lo = r.real(), hi = r.real();
               // The flag is recorded in a local Shadow, and the loop keeps it only if create
               // succeeds.
               s.clenshaw = r.byte() % 2;
               return curvanta_chebyshev_create(n, lo, hi, s.clenshaw);
           },
           [](void* h) { curvanta_chebyshev_destroy(static_cast<curvanta_chebyshev*>(h)); },
           [](void* h, Reader& r, std::vector<double>& x_used) -> int32_t {
               const std::size_t n = r.count(300);
               std::vector<double> y = r.reals(n);
               const int32_t status =
                   curvanta_chebyshev_fit(static_cast<curvanta_chebyshev*>(h), maybe_null(r, y.data()), n);
               // Chebyshev is fitted by y alone, so no knots are left for snapshot or the knot
               // queries to use.
               if (status == 0) x_used.clear();
               return status;
           },
           [](void* h, double x, double* out) {
               return curvanta_chebyshev_eval(static_cast<curvanta_chebyshev*>(h), x, out);
           },
           [](void* h, const double* xs, std::size_t n, double* out) {
               return curvanta_chebyshev_eval_many(static_cast<curvanta_chebyshev*>(h), xs, n, out);
           },
           300, 300, Batch::DirectOnly},
    Family{"least_squares",
           [](Reader& r, Shadow&) -> void* {
               // Bytes 0–239 give degrees 0–11. Bytes 240–247 give SIZE_MAX down to SIZE_MAX − 3.
               // Bytes 248–255 give 2^63 plus the byte, so 250 gives 2^63 + 250.
               const std::uint8_t b = r.byte();
               // Mostly modest degrees; now and then the extremes of size_t.
               const std::size_t degree = b < 240   ? b % 12
                                          : b < 248 ? SIZE_MAX - (b % 4)
                                                    : (std::size_t{1} << 63) + b;
               return curvanta_least_squares_create(degree);
           },
           [](void* h) { curvanta_least_squares_destroy(static_cast<curvanta_least_squares*>(h)); },
           [](void* h, Reader& r, std::vector<double>& x) {
               return fit_xy(
                   r, 100, x,
                   [](void* g, const double* xp, std::size_t xl, const double* yp, std::size_t yl) {
                       return curvanta_least_squares_fit(static_cast<curvanta_least_squares*>(g), xp, xl, yp,
                                                         yl);
                   },
                   h);
           },
           [](void* h, double x, double* out) {
               return curvanta_least_squares_eval(static_cast<curvanta_least_squares*>(h), x, out);
           },
           [](void* h, const double* xs, std::size_t n, double* out) {
               return curvanta_least_squares_eval_many(static_cast<curvanta_least_squares*>(h), xs, n, out);
           },
           100, 300, Batch::Exact},
    Family{"rbf",
           [](Reader& r, Shadow& s) -> void* {
               // Any kernel code from 0 to 6 and any double for the shape parameter, including
               // NaN, infinity and zero.
               s.kernel = r.byte() % 7;
               const double eps = r.real();
               return curvanta_rbf_create(s.kernel, eps);
           },
           [](void* h) { curvanta_rbf_destroy(static_cast<curvanta_rbf*>(h)); },
           [](void* h, Reader& r, std::vector<double>& x) {
               return fit_xy(
                   r, 48, x,
                   [](void* g, const double* xp, std::size_t xl, const double* yp, std::size_t yl) {
                       return curvanta_rbf_fit(static_cast<curvanta_rbf*>(g), xp, xl, yp, yl);
                   },
                   h);
           },
           [](void* h, double x, double* out) {
               return curvanta_rbf_eval(static_cast<curvanta_rbf*>(h), x, out);
           },
           [](void* h, const double* xs, std::size_t n, double* out) {
               return curvanta_rbf_eval_many(static_cast<curvanta_rbf*>(h), xs, n, out);
           },
           48, 300, Batch::NotGaussian},
    Family{"cubic_hermite", [](Reader&, Shadow&) -> void* { return curvanta_cubic_hermite_create(); },
           [](void* h) { curvanta_cubic_hermite_destroy(static_cast<curvanta_cubic_hermite*>(h)); },
           [](void* h, Reader& r, std::vector<double>& x_used) -> int32_t {
               const std::size_t n = r.count(300);
               std::size_t m = n, k = n;
               if (r.byte() % 8 == 0) m = r.count(300);
               if (r.byte() % 8 == 0) k = r.count(300);
               std::vector<double> x = r.reals(n), y = r.reals(m), dy = r.reals(k);
               const int32_t status = curvanta_cubic_hermite_fit(
                   static_cast<curvanta_cubic_hermite*>(h), maybe_null(r, x.data()), n,
                   maybe_null(r, y.data()), m, maybe_null(r, dy.data()), k);
               if (status == 0) x_used = x;
               return status;
           },
           [](void* h, double x, double* out) {
               return curvanta_cubic_hermite_eval(static_cast<curvanta_cubic_hermite*>(h), x, out);
           },
           [](void* h, const double* xs, std::size_t n, double* out) {
               return curvanta_cubic_hermite_eval_many(static_cast<curvanta_cubic_hermite*>(h), xs, n, out);
           },
           300, 600, Batch::Exact},
    XY_FAMILY(pchip, 300, 600, Batch::Exact),
    Family{"akima",
           [](Reader& r, Shadow&) -> void* { return curvanta_akima_create(r.byte() % 3); },  // 2: refused
           [](void* h) { curvanta_akima_destroy(static_cast<curvanta_akima*>(h)); },
           [](void* h, Reader& r, std::vector<double>& x) {
               return fit_xy(
                   r, 300, x,
                   [](void* g, const double* xp, std::size_t xl, const double* yp, std::size_t yl) {
                       return curvanta_akima_fit(static_cast<curvanta_akima*>(g), xp, xl, yp, yl);
                   },
                   h);
           },
           [](void* h, double x, double* out) {
               return curvanta_akima_eval(static_cast<curvanta_akima*>(h), x, out);
           },
           [](void* h, const double* xs, std::size_t n, double* out) {
               return curvanta_akima_eval_many(static_cast<curvanta_akima*>(h), xs, n, out);
           },
           300, 600, Batch::Exact},
    XY_FAMILY(steffen, 300, 600, Batch::Exact),
    Family{"step",
           [](Reader& r, Shadow&) -> void* { return curvanta_step_create(r.byte() % 4); },  // 3: refused
           [](void* h) { curvanta_step_destroy(static_cast<curvanta_step*>(h)); },
           [](void* h, Reader& r, std::vector<double>& x) {
               return fit_xy(
                   r, 300, x,
                   [](void* g, const double* xp, std::size_t xl, const double* yp, std::size_t yl) {
                       return curvanta_step_fit(static_cast<curvanta_step*>(g), xp, xl, yp, yl);
                   },
                   h);
           },
           [](void* h, double x, double* out) {
               return curvanta_step_eval(static_cast<curvanta_step*>(h), x, out);
           },
           [](void* h, const double* xs, std::size_t n, double* out) {
               return curvanta_step_eval_many(static_cast<curvanta_step*>(h), xs, n, out);
           },
           300, 600, Batch::Exact},
};

// The number of families comes from the table itself, so the checks below compare against the
// table's real size.
constexpr std::size_t family_count = sizeof families / sizeof families[0];
// Turns each row of the CURVANTA_METHODS list into "+1", so "0 CURVANTA_METHODS(...)" adds up to
// the row count. A new family in that list then fails the build until this table has an entry for
// it.
#define CURVANTA_ONE_ROW(family, Class, Core, null_handle, create, fit) +1
static_assert(family_count == 0 CURVANTA_METHODS(CURVANTA_ONE_ROW), "a family for every method row");
#undef CURVANTA_ONE_ROW
// The calculus exports, in the order of `families`.
struct Calculus {
    // Returns the order-th derivative at each of n points, order 0 included.
    int32_t (*derivative_many)(void*, const double*, std::size_t, std::uint32_t, double*);
    // The definite integral from the first bound to the second.
    int32_t (*integrate)(void*, double, double, double*);
};
#define CALCULUS(fam)                                                                                    \
    Calculus {                                                                                           \
        [](void* h, const double* xs, std::size_t n, std::uint32_t order, double* out) {                 \
            return curvanta_##fam##_derivative_many(static_cast<curvanta_##fam*>(h), xs, n, order, out); \
        },                                                                                               \
            [](void* h, double a, double b, double* out) {                                               \
                return curvanta_##fam##_integrate(static_cast<curvanta_##fam*>(h), a, b, out);           \
            }                                                                                            \
    }
const Calculus calculus[] = {CALCULUS(linear),        CALCULUS(quadratic),     CALCULUS(cubic_spline),
                             CALCULUS(hermite),       CALCULUS(lagrange),      CALCULUS(newton),
                             CALCULUS(chebyshev),     CALCULUS(least_squares), CALCULUS(rbf),
                             CALCULUS(cubic_hermite), CALCULUS(pchip),         CALCULUS(akima),
                             CALCULUS(steffen),       CALCULUS(step)};
#undef CALCULUS
static_assert(sizeof calculus / sizeof calculus[0] == family_count, "calculus for every family");

// The description and the state of each family, in the order of `families`.
struct Kept {
    // describe writes text and reports the size it needs. state writes the handle's doubles.
    // from_state builds a new handle from such doubles, which its caller must destroy.
    int32_t (*describe)(const void*, char*, std::size_t, std::size_t*);
    int32_t (*state)(const void*, double*, std::size_t, std::size_t*);
    void* (*from_state)(const double*, std::size_t);
};
#define KEPT(fam)                                                                                     \
    Kept {                                                                                            \
        [](const void* h, char* out, std::size_t n, std::size_t* needed) {                            \
            return curvanta_##fam##_describe(static_cast<const curvanta_##fam*>(h), out, n, needed);  \
        },                                                                                            \
            [](const void* h, double* out, std::size_t n, std::size_t* needed) {                      \
                return curvanta_##fam##_state(static_cast<const curvanta_##fam*>(h), out, n, needed); \
            },                                                                                        \
            [](const double* state, std::size_t n) -> void* {                                         \
                return curvanta_##fam##_from_state(state, n);                                         \
            }                                                                                         \
    }
const Kept kept[] = {KEPT(linear), KEPT(quadratic), KEPT(cubic_spline),  KEPT(hermite), KEPT(lagrange),
                     KEPT(newton), KEPT(chebyshev), KEPT(least_squares), KEPT(rbf),     KEPT(cubic_hermite),
                     KEPT(pchip),  KEPT(akima),     KEPT(steffen),       KEPT(step)};
#undef KEPT
static_assert(sizeof kept / sizeof kept[0] == family_count, "a state for every family");

// update_y and add_point through the C interface, in the order of
// `families`: lagrange's and the piecewise Hermite and step families'
// (cubic_hermite's take slopes too); null for the others (linear's are
// fuzzed through its core).
struct InPlace {
    int32_t (*update_y)(void*, const double*, std::size_t);
    int32_t (*add_point)(void*, double, double);
};
#define IN_PLACE(fam)                                                                     \
    InPlace {                                                                             \
        [](void* h, const double* y, std::size_t n) {                                     \
            return curvanta_##fam##_update_y(static_cast<curvanta_##fam*>(h), y, n);      \
        },                                                                                \
            [](void* h, double x, double y) {                                             \
                return curvanta_##fam##_add_point(static_cast<curvanta_##fam*>(h), x, y); \
            }                                                                             \
    }
// Indices 0–3 and 5–8 stay empty: linear, quadratic, cubic_spline, hermite, newton, chebyshev,
// least_squares and rbf. For these, case 7 takes the rbf or chebyshev branch or does nothing.
const InPlace in_place[] = {{},
                            {},
                            {},
                            {},
                            IN_PLACE(lagrange),
                            {},
                            {},
                            {},
                            {},
                            InPlace{[](void* h, const double* y, std::size_t n) {
                                        // dy as long as y, or no new slopes
                                        return curvanta_cubic_hermite_update_y(
                                            static_cast<curvanta_cubic_hermite*>(h), y, n,
                                            n % 2 ? y : nullptr);
                                    },
                                    [](void* h, double x, double y) {
                                        // The new point's slope is half its y, so no extra input
                                        // byte is needed.
                                        return curvanta_cubic_hermite_add_point(
                                            static_cast<curvanta_cubic_hermite*>(h), x, y, 0.5 * y);
                                    }},
                            IN_PLACE(pchip),
                            IN_PLACE(akima),
                            IN_PLACE(steffen),
                            IN_PLACE(step)};
#undef IN_PLACE
static_assert(sizeof in_place / sizeof in_place[0] == family_count, "an entry for every family");

// The out-of-range rule of each family, in the order of `families`.
struct Rule {
    int32_t (*set)(void*, int32_t, double, double);
    int32_t (*get)(const void*, int32_t*, double*, double*);
};
#define RULE(fam)                                                                                           \
    Rule {                                                                                                  \
        [](void* h, int32_t mode, double below, double above) {                                             \
            return curvanta_##fam##_set_extrapolation(static_cast<curvanta_##fam*>(h), mode, below, above); \
        },                                                                                                  \
            [](const void* h, int32_t* mode, double* below, double* above) {                                \
                return curvanta_##fam##_get_extrapolation(static_cast<const curvanta_##fam*>(h), mode,      \
                                                          below, above);                                    \
            }                                                                                               \
    }
const Rule rules[] = {RULE(linear), RULE(quadratic), RULE(cubic_spline),  RULE(hermite), RULE(lagrange),
                      RULE(newton), RULE(chebyshev), RULE(least_squares), RULE(rbf),
                      RULE(cubic_hermite), RULE(pchip), RULE(akima), RULE(steffen), RULE(step)};
#undef RULE
static_assert(sizeof rules / sizeof rules[0] == family_count, "a rule for every family");

// Positions in families. They must move with the table if its order changes.
constexpr std::size_t lagrange_index = 4;
constexpr std::size_t chebyshev_index = 6;
constexpr std::size_t rbf_index = 8;

// How a handle answers: status and bits at fixed probes, and for RBF its
// count and weights. Equal snapshots before and after a failed call mean
// the call changed nothing a caller can see.
struct Snapshot {
    // The eval status at each probe, in probe order.
    std::vector<int32_t> status;
    // What each probe's eval left in its out value. This is 0.0 when eval failed and wrote
    // nothing, so a call that changes a failure into a success also changes the snapshot.
    std::vector<double> value;
    std::size_t count = 0;
    std::vector<double> weights;
    // Values and weights are compared with same_bits, so a NaN must keep its exact bits and -0.0
    // must stay apart from 0.0. Vectors of different lengths differ.
    bool operator==(const Snapshot& o) const {
        return status == o.status && count == o.count &&
               std::equal(value.begin(), value.end(), o.value.begin(), o.value.end(), same_bits) &&
               std::equal(weights.begin(), weights.end(), o.weights.begin(), o.weights.end(), same_bits);
    }
};

Snapshot snapshot(const Family& f, std::size_t index, void* h, const Shadow& s) {
    // The probes cover zero, both signs, fractions and a far 1e300, so extrapolation is exercised
    // along with the interior.
    static const double probes[] = {0.0, 1.0, -1.0, 0.5, 3.75, -2.5, 1e3, 1e-3, 1e300};
    Snapshot snap;
    std::vector<double> points(std::begin(probes), std::end(probes));
    // Adding the first recorded knot means at least one probe lands exactly on a fitted x.
    if (!s.x.empty()) points.push_back(s.x.front());
    for (double p : points) {
        double v = 0.0;
        snap.status.push_back(f.eval(h, p, &v));
        snap.value.push_back(v);
    }
    if (index == rbf_index) {
        auto* rbf = static_cast<curvanta_rbf*>(h);
        snap.count = curvanta_rbf_count(rbf);
        snap.weights.assign(snap.count, 0.0);
        // Weights are read only for a nonempty fit. Reading them must then succeed, or the run
        // fails.
        if (snap.count > 0)
            FUZZ_CHECK(curvanta_rbf_weights(rbf, snap.weights.data(), snap.count) == 0, "rbf");
    }
    return snap;
}

// Every call returns only 0 or -1. A 0 must leave the last error empty, and a -1 must leave a
// message.
void check_status(int32_t status, const char* family) {
    FUZZ_CHECK(status == 0 || status == -1, family);
    if (status == 0)
        FUZZ_CHECK(error_length() == 0, family);
    else
        FUZZ_CHECK(error_length() > 0, family);
}

// Ties count as sorted, and so do empty and one-element arrays. So {1, 1, 2} passes, while {2, 1}
// and {NaN} do not.
bool sorted_without_nan(const std::vector<double>& xs) {
    for (std::size_t i = 0; i < xs.size(); ++i) {
        if (std::isnan(xs[i])) return false;
        if (i > 0 && xs[i] < xs[i - 1]) return false;
    }
    return true;
}

// Takes a copy, so the shadow keeps the caller's order, and sorts it before the spacing test.
bool uniform_knots(std::vector<double> x) {
    std::sort(x.begin(), x.end());
    return curvanta::detect_uniform_spacing(x).has_value();
}

// Example: a linear fit on knots {0, 1, 2}. With queries {0.5, 1.5}, the queries are sorted and
// more than one knot exists, so no match is required. With {1.5, 0.5}, every point must match.
bool batch_is_exact(const Family& f, const Shadow& s, const std::vector<double>& xs) {
    switch (f.batch) {
        case Batch::Exact:
            return true;
        case Batch::UnsortedExact:
            return s.x.size() == 1 || !sorted_without_nan(xs);
        case Batch::UnsortedNonUniformExact:
            return !sorted_without_nan(xs) && !uniform_knots(s.x);
        case Batch::DirectOnly:
            return !s.clenshaw;
        case Batch::NotGaussian:
            return s.kernel != CURVANTA_RBF_GAUSSIAN;
    }
    return false;
}

void eval_many_once(const Family& f, void* h, const Shadow& s, Reader& r) {
    // The shape byte chooses the queries. Values that are 0 mod 4 give random values sorted.
    // Values that are 1 mod 4, when knots exist, give knots and their neighbours. The rest give
    // unsorted random values.
    const std::size_t n = r.count(f.batch_limit);
    std::vector<double> xs;
    const std::uint8_t shape = r.byte();
    if (shape % 4 == 0) {  // sorted runs take the sweeping paths
        xs = r.reals(n);
        std::sort(xs.begin(), xs.end(), [](double a, double b) { return a < b; });
    } else if (shape % 4 == 1 && !s.x.empty()) {  // the knots themselves and their neighbours
        for (std::size_t i = 0; i < n; ++i) {
            const double k = s.x[r.byte() % s.x.size()];
            // The byte read as int8_t lies in −128…127, and C++ % keeps the sign, so step is one
            // of −2…2. Zero keeps the knot, a positive step takes the next double up and a
            // negative step the next one down. For example, 0xFE is −2 and gives the neighbour
            // below.
            const int step = static_cast<std::int8_t>(r.byte()) % 3;
            xs.push_back(step == 0 ? k : std::nextafter(k, step > 0 ? INFINITY : -INFINITY));
        }
        // Half the time the knot queries are sorted, so they also reach the sweeping path.
        if (r.byte() % 2) std::sort(xs.begin(), xs.end());
    } else {
        xs = r.reals(n);
    }
    std::vector<double> out(n, 0.0);
    double* out_ptr = maybe_null(r, out.data());
    const double* x_ptr = maybe_null(r, xs.data());
    // With n == 0, data() may be null. Pointing at the vector object instead makes the zero-length
    // call with a non-null pointer, a case apart from the null that maybe_null may give.
    if (n == 0 && out_ptr != nullptr) out_ptr = reinterpret_cast<double*>(&out);  // a valid, non-null pointer
    if (n == 0 && x_ptr != nullptr) x_ptr = reinterpret_cast<const double*>(&xs);
    // The first run's output starts as -1234.5 and the second's as a NaN. An element a run left
    // unwritten would therefore differ between the runs.
    const double pattern_a = -1234.5, pattern_b = std::nan("0x5a5a");
    std::fill(out.begin(), out.end(), pattern_a);
    const int32_t status = f.eval_many(h, x_ptr, n, out_ptr);
    check_status(status, f.name);
    // Comparisons need a successful call with real arrays. Null pointers only test the status
    // contract.
    if (status != 0 || x_ptr == nullptr || out_ptr == nullptr) return;
    std::vector<double> again(n, pattern_b);
    // The second run always passes the real xs.data(). For n == 0 it reuses the same non-null out
    // pointer.
    FUZZ_CHECK(f.eval_many(h, xs.data(), n, n ? again.data() : out_ptr) == 0, f.name);
    FUZZ_CHECK(std::equal(out.begin(), out.end(), again.begin(), same_value), f.name);
    // Every point is evaluated alone and must succeed, but its bits are compared only where
    // batch_is_exact says the family promises them.
    const bool exact = batch_is_exact(f, s, xs);
    for (std::size_t i = 0; i < n; ++i) {
        double v = 0.0;
        const int32_t single = f.eval(h, xs[i], &v);
        FUZZ_CHECK(single == 0, f.name);  // the batch accepted every input
        if (exact) FUZZ_CHECK(same_value(v, out[i]), f.name);
    }
}

void derivative_many_once(const Family& f, const Calculus& c, void* h, Reader& r) {
    const std::size_t n = r.count(f.batch_limit);
    std::vector<double> xs = r.reals(n);
    const std::uint8_t b = r.byte();
    // Bytes 0–239 give orders 0–5. Bytes 240–255 give UINT32_MAX minus 0–3.
    const std::uint32_t order =
        b < 240 ? b % 6 : UINT32_MAX - (b % 4);  // low orders, now and then the largest
    std::vector<double> out(n, -1234.5);
    double* out_ptr = maybe_null(r, out.data());
    const double* x_ptr = maybe_null(r, xs.data());
    if (n == 0 && out_ptr != nullptr) out_ptr = reinterpret_cast<double*>(&out);  // a valid, non-null pointer
    if (n == 0 && x_ptr != nullptr) x_ptr = reinterpret_cast<const double*>(&xs);
    const int32_t status = c.derivative_many(h, x_ptr, n, order, out_ptr);
    check_status(status, f.name);
    if (status != 0 || x_ptr == nullptr || out_ptr == nullptr) return;
    for (std::size_t i = 0; i < n; ++i) {
        double v = -1234.5;
        // The same point in a batch of one must give the bits the full batch gave it.
        FUZZ_CHECK(c.derivative_many(h, &xs[i], 1, order, &v) == 0,
                   f.name);  // the batch accepted every input
        FUZZ_CHECK(same_value(v, out[i]), f.name);
        if (order == 0) FUZZ_CHECK(f.eval(h, xs[i], &v) == 0 && same_value(v, out[i]), f.name);
    }
}

void integrate_once(const Family& f, const Calculus& c, void* h, Reader& r) {
    // The bounds come straight from the reader, so they can be NaN, infinite or equal.
    const double a = r.real(), b = r.real();
    const double sentinel = -987.25;
    double v = sentinel;
    const bool null_out = r.byte() % 16 == 0;
    const int32_t status = c.integrate(h, a, b, null_out ? nullptr : &v);
    check_status(status, f.name);
    // A null out, or an infinite bound, must fail.
    if (null_out || std::isinf(a) || std::isinf(b)) FUZZ_CHECK(status == -1, f.name);
    if (status != 0) {
        FUZZ_CHECK(same_bits(v, sentinel), f.name);  // nothing written on failure
        return;
    }
    // A NaN bound gives NaN and not a failure.
    if (std::isnan(a) || std::isnan(b)) FUZZ_CHECK(std::isnan(v), f.name);
    // Equal bounds must give zero. == also accepts -0.0.
    if (a == b) FUZZ_CHECK(v == 0.0, f.name);
    double w = sentinel;
    FUZZ_CHECK(c.integrate(h, b, a, &w) == 0, f.name);
    // Equal bounds are skipped here, where 0.0 and -0.0 would be compared.
    if (a != b) FUZZ_CHECK(same_value(w, -v), f.name);
}

// One handle with the shadow of how it was created and fitted. It starts null, and the null handle
// is passed to calls like any other.
struct Slot {
    void* handle = nullptr;
    Shadow shadow;
};

std::string description(const Kept& k, const void* h) {
    std::size_t n = 0;
    // A failed describe, as on a null handle, yields "". Both handles are compared this way in
    // state_once.
    if (k.describe(h, nullptr, 0, &n) != 0) return "";
    std::string text(n, 'x');
    // The size reported counts the terminator, so the text must end in '\0' and the string keeps
    // that '\0'.
    FUZZ_CHECK(k.describe(h, text.data(), n, nullptr) == 0 && text.back() == '\0', "describe");
    return text;
}

// A state taken and made again gives a handle that answers as the original,
// one changed value or arbitrary values give a handle or fail cleanly.
void state_once(const Family& f, std::size_t index, Slot& slot, Reader& r) {
    const Kept& k = kept[index];
    std::vector<double> state;
    bool intact = true;
    // Half the time, up to 64 arbitrary doubles replace a real state. Such a state is not expected
    // to rebuild the original.
    if (r.byte() % 2) {
        state = r.reals(r.count(64));
        intact = false;
    } else {
        std::size_t n = 0;
        // The state is taken in two steps. A null buffer returns the size needed, and a second
        // call fills a buffer of exactly that size.
        const int32_t status = k.state(slot.handle, nullptr, 0, &n);
        check_status(status, f.name);
        if (status != 0) return;
        state.assign(n, -1.5);
        FUZZ_CHECK(k.state(slot.handle, state.data(), n, nullptr) == 0, f.name);
        if (r.byte() % 2) {
            // One entry is replaced by an arbitrary double, so the result need only be built or
            // refused with an error.
            state[r.count(n - 1)] = r.real();
            intact = false;
        }
    }
    const double* p = maybe_null(r, state.data());
    if (p == nullptr) intact = false;  // fails with "state must be non-null", or as empty
    // Every state, arbitrary ones included, is passed with its real length.
    void* made = k.from_state(p, state.size());
    if (made == nullptr) {
        // A refusal is allowed only for an altered, arbitrary or null state, and it must leave an
        // error message.
        FUZZ_CHECK(!intact && error_length() > 0, f.name);
        return;
    }
    // Any handle built must clear the last error, whether or not the state was intact.
    FUZZ_CHECK(error_length() == 0, f.name);
    if (intact) {
        // Both snapshots use the original slot's shadow, so both handles are probed at the same
        // points.
        FUZZ_CHECK(snapshot(f, index, made, slot.shadow) == snapshot(f, index, slot.handle, slot.shadow),
                   f.name);
        FUZZ_CHECK(description(k, made) == description(k, slot.handle), f.name);
    }
    // The rebuilt handle lives only inside this call.
    f.destroy(made);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader r(data, size);
    // Two handles per family, all null at first. Each input starts from nothing and cannot leak
    // handles between runs.
    Slot slots[family_count][2];
    // Each loop reads at least two bytes, so no input runs more than 64 actions.
    int budget = 64;  // calls per input: keeps each run short
    while (!r.empty() && budget-- > 0) {
        // One byte picks the family. The next byte picks the slot by its top bit and the action by
        // its value mod 14. For example, 0x85 = 133 picks slot 1 and 133 % 14 = 7, the extra
        // operations.
        const std::size_t index = r.byte() % family_count;
        const std::uint8_t action = r.byte();
        const Family& f = families[index];
        Slot& slot = slots[index][action >> 7];
        void* h = slot.handle;
        switch (action % 14) {
            case 0: {  // create, replacing (and destroying) what the slot held
                Shadow s;
                // The new handle is built into a local Shadow first. A failed create then leaves
                // the slot, and its shadow, as they were.
                void* created = f.create(r, s);
                if (created == nullptr) {
                    FUZZ_CHECK(error_length() > 0, f.name);
                } else {
                    FUZZ_CHECK(error_length() == 0, f.name);
                    // Destroying a null old handle is allowed; case 8 checks it.
                    f.destroy(slot.handle);
                    slot.handle = created;
                    slot.shadow = s;
                }
                break;
            }
            case 1:
            case 2: {  // fit
                // Snapshots are taken only when there is a handle. On a null handle the fit must
                // simply fail.
                const Snapshot before = h ? snapshot(f, index, h, slot.shadow) : Snapshot{};
                std::vector<double> x_used;
                const int32_t status = f.fit(h, r, x_used);
                check_status(status, f.name);
                if (status == 0) {
                    // A successful fit replaces only the recorded x. clenshaw and kernel stay as
                    // they were set at create.
                    slot.shadow.x = x_used;
                } else if (h) {
                    FUZZ_CHECK(snapshot(f, index, h, slot.shadow) == before, f.name);
                }
                break;
            }
            case 3:
            case 4: {  // eval: nothing written on failure
                const double x = r.real();
                const double sentinel = -987.25;
                double v = sentinel;
                const bool null_out = r.byte() % 16 == 0;
                // One time in 16 the out pointer is null, which must fail.
                const int32_t status = f.eval(h, x, null_out ? nullptr : &v);
                check_status(status, f.name);
                // A failed eval must leave the caller's double untouched.
                if (status != 0) FUZZ_CHECK(same_bits(v, sentinel), f.name);
                if (null_out) FUZZ_CHECK(status == -1, f.name);
                break;
            }
            case 5:
                eval_many_once(f, h, slot.shadow, r);
                break;
            case 6:  // calculus
                // One byte chooses between a derivative batch and an integral.
                if (r.byte() % 2)
                    derivative_many_once(f, calculus[index], h, r);
                else
                    integrate_once(f, calculus[index], h, r);
                break;
            case 7: {  // the family's own extra operations
                if (in_place[index].update_y != nullptr) {
                    const Snapshot before = h ? snapshot(f, index, h, slot.shadow) : Snapshot{};
                    int32_t status;
                    double x_new = 0.0;
                    if (r.byte() % 2) {
                        x_new = r.real();
                        status = in_place[index].add_point(h, x_new, r.real());
                        // The shadow records the added x only on success and appends it unsorted.
                        // snapshot and the knot queries need only its values.
                        if (status == 0) slot.shadow.x.push_back(x_new);
                    } else {
                        // Lagrange gets at most 120 new y values and the others at most 300,
                        // against fits of at most 100 and 300 points.
                        const std::size_t n = r.count(index == lagrange_index ? 120 : 300);
                        std::vector<double> y = r.reals(n);
                        status = in_place[index].update_y(h, maybe_null(r, y.data()), n);
                    }
                    check_status(status, f.name);
                    // A failed update must leave every probe answering as before.
                    if (status != 0 && h) FUZZ_CHECK(snapshot(f, index, h, slot.shadow) == before, f.name);
                } else if (index == rbf_index) {
                    auto* rh = static_cast<curvanta_rbf*>(h);
                    // The error length is read before counting, to show that count neither sets
                    // nor clears it.
                    const std::size_t slot_before = error_length();
                    const std::size_t count = curvanta_rbf_count(rh);
                    FUZZ_CHECK(error_length() == slot_before, f.name);  // count leaves the last error alone
                    // Usually the buffer matches the count. One time in four its length is
                    // arbitrary, so a mismatch must fail.
                    std::size_t n = r.byte() % 4 == 0 ? r.count(64) : count;
                    std::vector<double> w(n, -5.5), w2(n, 7.25);
                    double* p = maybe_null(r, w.data());
                    // A zero length passed with a non-null pointer is the vector object's address,
                    // as in eval_many_once.
                    if (n == 0 && p != nullptr) p = reinterpret_cast<double*>(&w);
                    const int32_t status = curvanta_rbf_weights(rh, p, n);
                    check_status(status, f.name);
                    if (status == 0) {
                        // Success needs the exact count and at least one weight. A second read
                        // must then give the same bits.
                        FUZZ_CHECK(n == count && count > 0, f.name);
                        FUZZ_CHECK(curvanta_rbf_weights(rh, n ? w2.data() : p, n) == 0, f.name);
                        FUZZ_CHECK(std::equal(w.begin(), w.end(), w2.begin(), same_bits), f.name);
                    } else {
                        // On failure the buffer must still hold only its fill value.
                        FUZZ_CHECK(std::all_of(w.begin(), w.end(), [](double d) { return d == -5.5; }),
                                   f.name);
                    }
                } else if (index == chebyshev_index) {
                    // A handle of a given size refuses every other length.
                    const double y[2] = {1.0, 2.0};
                    // Only the status contract is checked, for lengths 0, 1 and 2, since the
                    // handle's own size is not recorded here.
                    check_status(curvanta_chebyshev_fit(static_cast<curvanta_chebyshev*>(h), y, r.byte() % 3),
                                 f.name);
                }
                break;
            }
            case 8: {  // a call on a null handle always fails cleanly
                double v = 0.0, xs[1] = {0.0};
                check_status(f.eval(nullptr, 0.0, &v), f.name);
                // check_status already saw -1 or 0 with a matching error. This repeat insists on
                // -1.
                FUZZ_CHECK(f.eval(nullptr, 0.0, &v) == -1, f.name);
                FUZZ_CHECK(f.eval_many(nullptr, xs, 1, &v) == -1, f.name);
                FUZZ_CHECK(calculus[index].derivative_many(nullptr, xs, 1, 1, &v) == -1, f.name);
                FUZZ_CHECK(calculus[index].integrate(nullptr, 0.0, 1.0, &v) == -1, f.name);
                FUZZ_CHECK(error_length() > 0, f.name);
                // Destroying a null handle must do nothing.
                f.destroy(nullptr);
                break;
            }
            case 10:
                state_once(f, index, slot, r);
                break;
            case 11: {  // a rule out of range, any code: what is set is what is read back
                // The byte mod 8 gives 0–7, minus one gives −1–6. So −1 and 6 are out-of-range
                // codes and 0–5 are accepted.
                const int32_t mode = static_cast<int32_t>(r.byte() % 8) - 1;
                const double below = r.real(), above = r.real();
                const int32_t status = rules[index].set(h, mode, below, above);
                check_status(status, f.name);
                // Success must match exactly a non-null handle with a mode from 0 to 5.
                FUZZ_CHECK((status == 0) == (h != nullptr && mode >= 0 && mode <= 5), f.name);
                if (status == 0) {
                    int32_t got = -1;
                    double b = 0.0, a = 0.0;
                    FUZZ_CHECK(rules[index].get(h, &got, &b, &a) == 0 && got == mode, f.name);
                    // Only mode 5 must read back the two values given, bit for bit. Other modes
                    // need only read back their code.
                    FUZZ_CHECK(mode != 5 || (same_bits(b, below) && same_bits(a, above)), f.name);
                }
                break;
            }
            case 9:  // destroy
                // The shadow is reset with the handle, so later probes use no stale knots.
                f.destroy(h);
                slot.handle = nullptr;
                slot.shadow = Shadow{};
                break;
            default: {  // the last error is copied like snprintf
                char buffer[8];
                std::memset(buffer, 'x', sizeof buffer);
                // The capacity runs from 0 to 8. 0 passes a null buffer and asks only for the size
                // needed.
                const std::size_t cap = r.byte() % 9;
                const std::size_t full = curvanta_last_error(cap ? buffer : nullptr, cap);
                FUZZ_CHECK(full == error_length() + 1, f.name);
                // A message of 30 characters with cap 5 copies 4 characters and a terminator and
                // returns 31. So the copied length is the smaller of the message length and cap −
                // 1.
                if (cap) FUZZ_CHECK(std::strlen(buffer) == std::min(full - 1, cap - 1), f.name);
                break;
            }
        }
    }
    // &family_slots − slots recovers each row's family index, so both slots of every family are
    // destroyed, null ones included.
    for (auto& family_slots : slots)
        for (std::size_t k = 0; k < 2; ++k) families[&family_slots - slots].destroy(family_slots[k].handle);
    return 0;
}
