// The C interface: pointer checks, handles that own one core each, and the
// per-thread last error. It adds nothing numerical: every value comes from the
// same core operation that the Python module calls.
#include "curvanta.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "describe.hpp"
#include "format.hpp"
#include "methods.h"
#include "parallel_eval.hpp"
#include "state.hpp"
#include "thread_pool.hpp"

// A handle owns one core; its type tells the templates below which family
// they serve.
#define CURVANTA_HANDLE(family, Class, Core, null_handle, create, fit) \
    struct curvanta_##family {                                         \
        curvanta::Core core;                                           \
    };
CURVANTA_METHODS(CURVANTA_HANDLE)
#undef CURVANTA_HANDLE

namespace {

using curvanta::Result;
using curvanta::Status;

thread_local std::string last_error;  // one slot per thread, freed with the thread

// A broken invariant must not cross the interface as a status.
[[noreturn]] void terminate_with(const char* what) noexcept {
    std::fprintf(stderr, "curvanta: internal fault: %s\n", what);
    std::abort();
}

int32_t fail(const char* message) noexcept {
    try {
        last_error = message;
    } catch (const std::bad_alloc&) {
        // A thread's slot starts small: a longer message needs memory, and
        // when there is none the call still fails with a message, this one.
        // It fits the string's own buffer, so storing it cannot fail.
        last_error = "out of memory";
    } catch (...) {
        terminate_with("the last-error slot cannot be written");
    }
    return -1;
}

int32_t fail(const std::string& message) noexcept {
    return fail(message.c_str());
}

int32_t succeed() noexcept {
    last_error.clear();
    return 0;
}

template <class T>
int32_t report(const Result<T>& r) noexcept {
    if (r) return succeed();
    try {
        return fail(r.error().message());
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    }
}

// Runs one call; a huge count from the caller can exhaust memory, which is
// reported like any other failure rather than ending the caller's session.
// A count beyond what a vector can hold throws length_error rather than
// bad_alloc: to the caller both mean the same.
template <class Body>
int32_t guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    } catch (const std::length_error&) {
        return fail("out of memory");
    } catch (...) {
        terminate_with("unexpected exception");
    }
}

std::vector<double> copy_of(const double* p, size_t n) {
    // p + n must not be formed for a count no array can have: it would wrap
    // around, and the copy could come out short or throw length_error.
    if (n > std::vector<double>().max_size()) throw std::bad_alloc();
    return std::vector<double>(p, p + n);
}

// The family's message for a null handle, from its row.
template <class Handle>
constexpr const char* null_handle = nullptr;
#define CURVANTA_NULL_HANDLE(family, Class, Core, message, create, fit) \
    template <>                                                         \
    constexpr const char* null_handle<curvanta_##family> = message;
CURVANTA_METHODS(CURVANTA_NULL_HANDLE)
#undef CURVANTA_NULL_HANDLE

// The checks that eval and eval_many make before the core is called. Every
// family shares them but Chebyshev, which was published with its own order,
// texts and empty-batch rule.
struct EvalRules {
    bool out_value_before_handle = false;
    const char* null_arrays = "x_ptr and out_ptr must be non-null";
    bool empty_batch_succeeds = true;  // at once, fitted or not
};
template <class Handle>
constexpr EvalRules eval_rules{};
template <>
constexpr EvalRules eval_rules<curvanta_chebyshev>{true, "pointer must not be null", false};

// The checks that an x/y fit makes before the core is called. The defaults
// are those of linear, lagrange and newton; the cores check whatever is left.
struct FitRules {
    const char* null_arrays = "x_ptr and y_ptr must be non-null";
    bool checks_lengths = true;
    size_t min_points = 1;
    const char* too_few = "x and y cannot be empty";
};
template <class Handle>
constexpr FitRules fit_rules{};
template <>
constexpr FitRules fit_rules<curvanta_quadratic>{
    .min_points = 3, .too_few = "Quadratic interpolation requires at least 3 data points"};
template <>
constexpr FitRules fit_rules<curvanta_cubic_spline>{
    .min_points = 2, .too_few = "Cubic spline interpolation requires at least 2 data points"};
template <>
constexpr FitRules fit_rules<curvanta_least_squares>{.null_arrays = "pointer is null",
                                                     .checks_lengths = false};
template <>
constexpr FitRules fit_rules<curvanta_rbf>{.null_arrays = "pointer must not be null",
                                           .checks_lengths = false};

// One value, `op(core)`, into out_value: eval and integrate.
template <class Handle, class Op>
int32_t eval_one(Handle* handle, double* out_value, Op&& op) noexcept {
    constexpr EvalRules rules = eval_rules<Handle>;
    if (rules.out_value_before_handle && out_value == nullptr) return fail("out_value must be non-null");
    if (handle == nullptr) return fail(null_handle<Handle>);
    if (out_value == nullptr) return fail("out_value must be non-null");
    return guarded([&] {
        Result<double> r = op(handle->core);
        if (r) *out_value = r.value();  // written only on success
        return report(r);
    });
}

// A batch, `op(core, xs, out)` over the pool: eval_many and derivative_many.
template <class Handle, class Op>
int32_t eval_batch(Handle* handle, const double* x_ptr, size_t n, double* out_ptr, Op&& op) noexcept {
    constexpr EvalRules rules = eval_rules<Handle>;
    if (handle == nullptr) return fail(null_handle<Handle>);
    if (x_ptr == nullptr || out_ptr == nullptr) return fail(rules.null_arrays);
    if (n == 0 && rules.empty_batch_succeeds) return succeed();
    return guarded([&] {
        return report(op(handle->core, std::span<const double>(x_ptr, n), std::span<double>(out_ptr, n)));
    });
}

template <class Handle>
int32_t fit(Handle* handle, const double* x_ptr, size_t x_len, const double* y_ptr, size_t y_len) noexcept {
    constexpr FitRules rules = fit_rules<Handle>;
    if (handle == nullptr) return fail(null_handle<Handle>);
    if (x_ptr == nullptr || y_ptr == nullptr) return fail(rules.null_arrays);
    if (rules.checks_lengths) {
        if (x_len != y_len) return fail("x and y must have the same length");
        if (x_len < rules.min_points) return fail(rules.too_few);
    }
    return guarded([&] { return report(handle->core.fit(copy_of(x_ptr, x_len), copy_of(y_ptr, y_len))); });
}

template <class Handle>
int32_t fit(Handle* handle, const double* x_ptr, size_t x_len, const double* y_ptr, size_t y_len,
            const double* dy_ptr, size_t dy_len) noexcept {
    if (handle == nullptr) return fail(null_handle<Handle>);
    if (x_ptr == nullptr || y_ptr == nullptr || dy_ptr == nullptr)
        return fail("x_ptr, y_ptr, and dy_ptr must be non-null");
    if (x_len != y_len || x_len != dy_len) return fail("x, y, and dy must all have the same length");
    if (x_len == 0) return fail("x, y, and dy cannot be empty");
    return guarded([&] {
        return report(
            handle->core.fit(copy_of(x_ptr, x_len), copy_of(y_ptr, y_len), copy_of(dy_ptr, dy_len)));
    });
}

// The values at the core's own nodes: read in place, the core copies them.
template <class Handle>
int32_t fit(Handle* handle, const double* y_ptr, size_t n) noexcept {
    if (handle == nullptr) return fail(null_handle<Handle>);
    if (y_ptr == nullptr) return fail("pointer must not be null");
    return guarded([&] { return report(handle->core.fit({y_ptr, n})); });
}

// The out-of-range rule: a mode code, with its constants for fill (other
// modes keep 0.0 for both).
template <class Handle>
int32_t set_extrapolation(Handle* handle, int32_t mode, double below, double above) noexcept {
    if (handle == nullptr) return fail(null_handle<Handle>);
    if (mode < 0 || mode > static_cast<int32_t>(curvanta::Extrapolate::fill))
        return fail("unknown extrapolation mode " + std::to_string(mode) +
                    ", expected 0 to 5 (CURVANTA_EXTRAPOLATE_*)");
    const auto m = static_cast<curvanta::Extrapolate>(mode);
    handle->core.set_extrapolation(m == curvanta::Extrapolate::fill
                                       ? curvanta::Extrapolation::constant(below, above)
                                       : curvanta::Extrapolation::named(m));
    return succeed();
}

template <class Handle>
int32_t get_extrapolation(const Handle* handle, int32_t* mode, double* below, double* above) noexcept {
    if (handle == nullptr) return fail(null_handle<Handle>);
    if (mode == nullptr || below == nullptr || above == nullptr)
        return fail("mode, below and above must be non-null");
    const curvanta::Extrapolation& rule = handle->core.extrapolation();
    *mode = static_cast<int32_t>(rule.mode);
    *below = rule.below;
    *above = rule.above;
    return succeed();
}

// Builds a core from its constructor's parameters, or from a factory that
// checks them and returns a Result.
template <class Handle, class Make>
Handle* create_with(Make&& make) noexcept {
    last_error.clear();
    try {
        auto made = make();
        if constexpr (std::is_same_v<decltype(made), decltype(Handle::core)>) {
            return new Handle{std::move(made)};
        } else {
            if (!made) {
                report(made);
                return nullptr;
            }
            return new Handle{std::move(made).value()};
        }
    } catch (const std::bad_alloc&) {
        fail("out of memory");
    } catch (const std::length_error&) {  // a count beyond any vector's size
        fail("out of memory");
    }
    return nullptr;
}

}  // namespace

// The parameters of each fit shape in the rows, and the arguments that pass
// them on.
#define CURVANTA_FIT_PARAMS_xy const double *x_ptr, size_t x_len, const double *y_ptr, size_t y_len
#define CURVANTA_FIT_ARGS_xy x_ptr, x_len, y_ptr, y_len
#define CURVANTA_FIT_PARAMS_xy_dy CURVANTA_FIT_PARAMS_xy, const double *dy_ptr, size_t dy_len
#define CURVANTA_FIT_ARGS_xy_dy CURVANTA_FIT_ARGS_xy, dy_ptr, dy_len
#define CURVANTA_FIT_PARAMS_y const double *y_ptr, size_t n
#define CURVANTA_FIT_ARGS_y y_ptr, n

#define CURVANTA_CREATE_plain(family)                                                              \
    curvanta_##family* curvanta_##family##_create(void) noexcept {                                 \
        return create_with<curvanta_##family>([] { return decltype(curvanta_##family::core)(); }); \
    }
#define CURVANTA_CREATE_own(family)  // written out below

// The exports every family has; every family's last_error is the same
// function, not a copy of it.
#define CURVANTA_EXPORTS(family, Class, Core, null_handle, create, fit_shape)                              \
    void curvanta_##family##_destroy(curvanta_##family* handle) noexcept {                                 \
        delete handle;                                                                                     \
    }                                                                                                      \
    int32_t curvanta_##family##_fit(curvanta_##family* handle, CURVANTA_FIT_PARAMS_##fit_shape) noexcept { \
        return fit(handle, CURVANTA_FIT_ARGS_##fit_shape);                                                 \
    }                                                                                                      \
    int32_t curvanta_##family##_eval(curvanta_##family* handle, double x, double* out_value) noexcept {    \
        return eval_one(handle, out_value, [x](const auto& core) { return evaluate(core, x); });           \
    }                                                                                                      \
    int32_t curvanta_##family##_eval_many(curvanta_##family* handle, const double* x_ptr, size_t n,        \
                                          double* out_ptr) noexcept {                                      \
        return eval_batch(handle, x_ptr, n, out_ptr, [](const auto& core, auto xs, auto out) {             \
            return curvanta::eval_many_parallel(core, xs, out);                                            \
        });                                                                                                \
    }                                                                                                      \
    int32_t curvanta_##family##_derivative_many(curvanta_##family* handle, const double* x_ptr, size_t n,  \
                                                uint32_t order, double* out_ptr) noexcept {                \
        return eval_batch(handle, x_ptr, n, out_ptr, [order](const auto& core, auto xs, auto out) {        \
            return curvanta::derivative_many_parallel(core, xs, order, out);                               \
        });                                                                                                \
    }                                                                                                      \
    int32_t curvanta_##family##_integrate(curvanta_##family* handle, double a, double b,                   \
                                          double* out_value) noexcept {                                    \
        return eval_one(handle, out_value, [a, b](const auto& core) { return integral(core, a, b); });     \
    }                                                                                                      \
    int32_t curvanta_##family##_set_extrapolation(curvanta_##family* handle, int32_t mode, double below,   \
                                                  double above) noexcept {                                 \
        return set_extrapolation(handle, mode, below, above);                                              \
    }                                                                                                      \
    int32_t curvanta_##family##_get_extrapolation(const curvanta_##family* handle, int32_t* mode,          \
                                                  double* below, double* above) noexcept {                 \
        return get_extrapolation(handle, mode, below, above);                                              \
    }                                                                                                      \
    size_t curvanta_##family##_last_error(char* buffer, size_t buffer_len) noexcept                        \
        __attribute__((alias("curvanta_last_error")));                                                     \
    CURVANTA_CREATE_##create(family)

extern "C" {

size_t curvanta_last_error(char* buffer, size_t buffer_len) noexcept {
    const size_t length = last_error.size();
    if (buffer != nullptr && buffer_len > 0) {
        const size_t n = length < buffer_len - 1 ? length : buffer_len - 1;
        std::memcpy(buffer, last_error.data(), n);
        buffer[n] = '\0';
    }
    return length + 1;
}

CURVANTA_METHODS(CURVANTA_EXPORTS)

// ------------------------------------------------------------- threads --

int32_t curvanta_set_num_threads(int n) noexcept {
    if (n < 1) return fail("the number of threads must be at least 1, got " + std::to_string(n));
    curvanta::set_num_threads(static_cast<size_t>(n));
    return succeed();
}

int curvanta_get_num_threads(void) noexcept {
    const size_t n = curvanta::num_threads();
    return n > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(n);
}

// ------------------------------------------------ creates with parameters --

curvanta_least_squares* curvanta_least_squares_create(size_t degree) noexcept {
    return create_with<curvanta_least_squares>(
        [degree] { return curvanta::LeastSquaresCore(static_cast<std::uint64_t>(degree)); });
}

curvanta_rbf* curvanta_rbf_create(uint32_t kernel_id, double epsilon) noexcept {
    return create_with<curvanta_rbf>([=]() -> Result<curvanta::RbfCore> {
        if (kernel_id > 4) return curvanta::CoreError::invalid("Unknown kernel id");
        // Refuses a NaN too: no kernel value is defined for it.
        if (curvanta::Status s = curvanta::check_epsilon(epsilon); !s) return s.error();
        return curvanta::RbfCore(static_cast<curvanta::RbfKernel>(kernel_id), epsilon);
    });
}

curvanta_cubic_spline* curvanta_cubic_spline_create_bc(uint32_t kind, uint32_t left_order, double left_value,
                                                       uint32_t right_order, double right_value) noexcept {
    return create_with<curvanta_cubic_spline>([=]() -> Result<curvanta::CubicSplineCore> {
        Result<curvanta::SplineEnds> ends =
            curvanta::SplineEnds::make(kind, {left_order, left_value}, {right_order, right_value});
        if (!ends) return ends.error();
        return curvanta::CubicSplineCore(ends.value());
    });
}

curvanta_chebyshev* curvanta_chebyshev_create(size_t n_points, double x_min, double x_max,
                                              bool use_clenshaw) noexcept {
    return create_with<curvanta_chebyshev>(
        [=] { return curvanta::ChebyshevCore::create(n_points, x_min, x_max, use_clenshaw); });
}

curvanta_akima* curvanta_akima_create(uint32_t method) noexcept {
    return create_with<curvanta_akima>([=]() -> Result<curvanta::AkimaCore> {
        if (method > 1)
            return curvanta::CoreError::invalid("unknown method id " + std::to_string(method) +
                                                " (0 akima, 1 makima)");
        return curvanta::AkimaCore(static_cast<curvanta::AkimaCore::Method>(method));
    });
}

curvanta_step* curvanta_step_create(uint32_t kind) noexcept {
    return create_with<curvanta_step>([=]() -> Result<curvanta::StepCore> {
        if (kind > 2)
            return curvanta::CoreError::invalid("unknown kind id " + std::to_string(kind) +
                                                " (0 previous, 1 next, 2 nearest)");
        return curvanta::StepCore(static_cast<curvanta::StepCore::Kind>(kind));
    });
}

// ----------------------------------------------------- extra operations --

size_t curvanta_rbf_count(const curvanta_rbf* handle) noexcept {
    if (handle == nullptr || !handle->core.is_fitted()) return 0;
    return handle->core.count();
}

int32_t curvanta_rbf_weights(curvanta_rbf* handle, double* out_ptr, size_t n) noexcept {
    if (handle == nullptr) return fail(null_handle<curvanta_rbf>);
    if (out_ptr == nullptr) return fail("out_ptr must be non-null");
    return guarded([&] {
        if (!handle->core.is_fitted())
            return fail(curvanta::CoreError::not_fitted("Call fit(x, y) first.").message());
        Result<std::vector<double>> w = handle->core.weights();
        if (!w) return report(w);
        if (w.value().size() != n)
            return fail(
                curvanta::CoreError::length_mismatch("weights", "output", w.value().size(), n).message());
        std::copy(w.value().begin(), w.value().end(), out_ptr);
        return succeed();
    });
}

}  // extern "C"

// --------------------------------------- what the Python classes offer --
// Every operation of a Python class has its C export: the in-place updates,
// the getters of what a fit computed, the evaluation switch, a fit from a
// function and the copy. A getter of a sequence takes the output and its
// length plus `needed`, where the length it would write goes; (NULL, 0) only
// asks for that length.

namespace {

template <class Handle>
int32_t update_y_of(Handle* handle, const double* y_ptr, size_t n) noexcept {
    if (handle == nullptr) return fail(null_handle<Handle>);
    if (y_ptr == nullptr) return fail("y_ptr must be non-null");
    if (n == 0) return fail("y cannot be empty");
    return guarded([&] { return report(handle->core.update_y(copy_of(y_ptr, n))); });
}

template <class Handle>
int32_t add_point_of(Handle* handle, double x_new, double y_new) noexcept {
    if (handle == nullptr) return fail(null_handle<Handle>);
    return guarded([&] { return report(handle->core.add_point(x_new, y_new)); });
}

// `get(core)` gives a Result of the values, named `what` in a length
// mismatch with the output.
template <class Handle, class Get>
int32_t copy_out(const Handle* handle, const char* what, Get get, double* out_ptr, size_t n,
                 size_t* needed) noexcept {
    if (handle == nullptr) return fail(null_handle<Handle>);
    return guarded([&] {
        const Result<std::vector<double>> values = get(handle->core);
        if (!values) return report(values);
        const std::vector<double>& v = values.value();
        if (needed != nullptr) *needed = v.size();
        if (out_ptr == nullptr) return n == 0 ? succeed() : fail("out_ptr must be non-null");
        if (v.size() != n)
            return fail(curvanta::CoreError::length_mismatch(what, "output", v.size(), n).message());
        std::copy(v.begin(), v.end(), out_ptr);
        return succeed();
    });
}

// Newton and Hermite keep their coefficients in a form of their own and
// give the caller's through get_coefficients.
template <class Handle>
int32_t coefficients_of(const Handle* handle, double* out_ptr, size_t n, size_t* needed) noexcept {
    auto get = [](const auto& core) -> Result<std::vector<double>> {
        if constexpr (requires { core.get_coefficients(); })
            return core.get_coefficients();
        else
            return core.coefficients();
    };
    return copy_out(handle, "coefficients", get, out_ptr, n, needed);
}

// `get(core)` gives a Result of one number.
template <class Handle, class T, class Get>
int32_t get_value(const Handle* handle, T* out_value, Get get) noexcept {
    if (handle == nullptr) return fail(null_handle<Handle>);
    if (out_value == nullptr) return fail("out_value must be non-null");
    return guarded([&] {
        const Result<T> r = get(handle->core);
        if (r) *out_value = r.value();
        return report(r);
    });
}

// A new handle with a core equal to the given one: its values are the
// original's, bit for bit.
template <class Handle>
Handle* copy_handle(const Handle* handle) noexcept {
    if (handle == nullptr) {
        fail(null_handle<Handle>);
        return nullptr;
    }
    return create_with<Handle>([handle] { return handle->core; });
}

// The text that Python's repr gives, with its terminating zero: `needed`
// counts the zero too, and any output of at least that many bytes takes it.
template <class Handle>
int32_t describe_of(const Handle* handle, char* out_ptr, size_t n, size_t* needed) noexcept {
    if (handle == nullptr) return fail(null_handle<Handle>);
    return guarded([&] {
        const Result<std::string> text = curvanta::description(handle->core);
        if (!text) return report(text);
        const size_t size = text.value().size() + 1;
        if (needed != nullptr) *needed = size;
        if (out_ptr == nullptr) return n == 0 ? succeed() : fail("out_ptr must be non-null");
        if (n < size)
            return fail("the description needs " + std::to_string(size) +
                        " bytes with its terminating zero, the output has " + std::to_string(n));
        std::memcpy(out_ptr, text.value().c_str(), size);
        return succeed();
    });
}

template <class Handle>
int32_t state_of(const Handle* handle, double* out_ptr, size_t n, size_t* needed) noexcept {
    return copy_out(
        handle, "state", [](const auto& core) { return curvanta::state_doubles(core); }, out_ptr, n, needed);
}

// A new handle made from a state as unpickling makes it.
template <class Handle>
Handle* from_state_of(const double* state, size_t n) noexcept {
    if (state == nullptr && n != 0) {
        fail("state must be non-null");
        return nullptr;
    }
    using Core = decltype(Handle::core);
    return create_with<Handle>(
        [=] { return curvanta::core_from_state<Core>(std::span<const double>(state, n)); });
}

}  // namespace

extern "C" {

int32_t curvanta_lagrange_add_point(curvanta_lagrange* handle, double x_new, double y_new) noexcept {
    return add_point_of(handle, x_new, y_new);
}

int32_t curvanta_lagrange_update_y(curvanta_lagrange* handle, const double* y_ptr, size_t n) noexcept {
    return update_y_of(handle, y_ptr, n);
}

int32_t curvanta_linear_add_point(curvanta_linear* handle, double x_new, double y_new) noexcept {
    return add_point_of(handle, x_new, y_new);
}

int32_t curvanta_linear_update_y(curvanta_linear* handle, const double* y_ptr, size_t n) noexcept {
    return update_y_of(handle, y_ptr, n);
}

int32_t curvanta_newton_coefficients(const curvanta_newton* handle, double* out_ptr, size_t n,
                                     size_t* needed) noexcept {
    return coefficients_of(handle, out_ptr, n, needed);
}

int32_t curvanta_hermite_coefficients(const curvanta_hermite* handle, double* out_ptr, size_t n,
                                      size_t* needed) noexcept {
    return coefficients_of(handle, out_ptr, n, needed);
}

int32_t curvanta_least_squares_coefficients(const curvanta_least_squares* handle, double* out_ptr, size_t n,
                                            size_t* needed) noexcept {
    return coefficients_of(handle, out_ptr, n, needed);
}

int32_t curvanta_least_squares_r_squared(const curvanta_least_squares* handle, double* out_value) noexcept {
    return get_value(handle, out_value, [](const auto& core) { return core.r_squared(); });
}

int32_t curvanta_least_squares_degree(const curvanta_least_squares* handle, size_t* out_value) noexcept {
    return get_value(handle, out_value, [](const auto& core) { return Result<size_t>(core.degree()); });
}

int32_t curvanta_cubic_spline_num_segments(const curvanta_cubic_spline* handle, size_t* out_value) noexcept {
    static_assert(std::is_same_v<size_t, std::uint64_t>);  // the core counts in uint64_t
    return get_value(handle, out_value, [](const auto& core) { return core.num_segments(); });
}

int32_t curvanta_chebyshev_coefficients(const curvanta_chebyshev* handle, double* out_ptr, size_t n,
                                        size_t* needed) noexcept {
    return coefficients_of(handle, out_ptr, n, needed);
}

int32_t curvanta_chebyshev_nodes(const curvanta_chebyshev* handle, double* out_ptr, size_t n,
                                 size_t* needed) noexcept {
    return copy_out(
        handle, "nodes", [](const auto& core) { return Result<std::vector<double>>(core.nodes()); }, out_ptr,
        n, needed);
}

int32_t curvanta_chebyshev_set_method(curvanta_chebyshev* handle, bool use_clenshaw) noexcept {
    if (handle == nullptr) return fail(null_handle<curvanta_chebyshev>);
    handle->core.set_method(use_clenshaw);
    return succeed();
}

// func is called once per node, largest node first; the fit happens only
// when every call has succeeded, so a failing func keeps the previous fit.
int32_t curvanta_chebyshev_fit_function(curvanta_chebyshev* handle, curvanta_function func,
                                        void* context) noexcept {
    if (handle == nullptr) return fail(null_handle<curvanta_chebyshev>);
    if (func == nullptr) return fail("func must be non-null");
    return guarded([&] {
        const std::vector<double>& nodes = handle->core.nodes();
        std::vector<double> y(nodes.size());
        for (size_t k = 0; k < nodes.size(); ++k)
            if (func(nodes[k], &y[k], context) != 0)
                return fail("func failed at node " + std::to_string(k) +
                            " (x = " + curvanta::format_shortest(nodes[k]) + ")");
        return report(handle->core.fit(y));
    });
}

// The piecewise cubic Hermite families and the steps change their fits in
// place, as linear does; the Hermite families give their slopes.
#define CURVANTA_IN_PLACE(family)                                                                           \
    int32_t curvanta_##family##_update_y(curvanta_##family* handle, const double* y_ptr,                    \
                                         size_t n) noexcept {                                               \
        return update_y_of(handle, y_ptr, n);                                                               \
    }                                                                                                       \
    int32_t curvanta_##family##_add_point(curvanta_##family* handle, double x_new, double y_new) noexcept { \
        return add_point_of(handle, x_new, y_new);                                                          \
    }
#define CURVANTA_SLOPES(family)                                                                        \
    int32_t curvanta_##family##_slopes(const curvanta_##family* handle, double* out_ptr, size_t n,     \
                                       size_t* needed) noexcept {                                      \
        return copy_out(                                                                               \
            handle, "slopes", [](const auto& core) { return core.get_slopes(); }, out_ptr, n, needed); \
    }
CURVANTA_IN_PLACE(pchip)
CURVANTA_IN_PLACE(akima)
CURVANTA_IN_PLACE(steffen)
CURVANTA_IN_PLACE(step)
CURVANTA_SLOPES(cubic_hermite)
CURVANTA_SLOPES(pchip)
CURVANTA_SLOPES(akima)
CURVANTA_SLOPES(steffen)
#undef CURVANTA_IN_PLACE
#undef CURVANTA_SLOPES

// New values, and new slopes unless dy_ptr is NULL.
int32_t curvanta_cubic_hermite_update_y(curvanta_cubic_hermite* handle, const double* y_ptr, size_t n,
                                        const double* dy_ptr) noexcept {
    if (handle == nullptr) return fail(null_handle<curvanta_cubic_hermite>);
    if (y_ptr == nullptr) return fail("y_ptr must be non-null");
    if (n == 0) return fail("y cannot be empty");
    return guarded([&] {
        if (dy_ptr == nullptr) return report(handle->core.update_y(copy_of(y_ptr, n)));
        return report(handle->core.update_y(copy_of(y_ptr, n), copy_of(dy_ptr, n)));
    });
}

int32_t curvanta_cubic_hermite_add_point(curvanta_cubic_hermite* handle, double x_new, double y_new,
                                         double dy_new) noexcept {
    if (handle == nullptr) return fail(null_handle<curvanta_cubic_hermite>);
    return guarded([&] { return report(handle->core.add_point(x_new, y_new, dy_new)); });
}

// The copy, the description and the state of every family.
#define CURVANTA_COPY_AND_STATE(family, Class, Core, null_handle, create, fit)                     \
    curvanta_##family* curvanta_##family##_copy(const curvanta_##family* handle) noexcept {        \
        return copy_handle(handle);                                                                \
    }                                                                                              \
    int32_t curvanta_##family##_describe(const curvanta_##family* handle, char* out_ptr, size_t n, \
                                         size_t* needed) noexcept {                                \
        return describe_of(handle, out_ptr, n, needed);                                            \
    }                                                                                              \
    int32_t curvanta_##family##_state(const curvanta_##family* handle, double* out_ptr, size_t n,  \
                                      size_t* needed) noexcept {                                   \
        return state_of(handle, out_ptr, n, needed);                                               \
    }                                                                                              \
    curvanta_##family* curvanta_##family##_from_state(const double* state, size_t n) noexcept {    \
        return from_state_of<curvanta_##family>(state, n);                                         \
    }
CURVANTA_METHODS(CURVANTA_COPY_AND_STATE)
#undef CURVANTA_COPY_AND_STATE

}  // extern "C"
