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
#include <stdexcept>
#include <string>
#include <vector>

#include "chebyshev_core.hpp"
#include "cubic_spline_core.hpp"
#include "hermite_core.hpp"
#include "lagrange_core.hpp"
#include "least_squares_core.hpp"
#include "linear_core.hpp"
#include "newton_core.hpp"
#include "quadratic_core.hpp"
#include "rbf_core.hpp"

struct curvanta_linear {
    curvanta::LinearCore core;
};
struct curvanta_quadratic {
    curvanta::QuadraticCore core;
};
struct curvanta_cubic_spline {
    curvanta::CubicSplineCore core;
};
struct curvanta_hermite {
    curvanta::HermiteCore core;
};
struct curvanta_lagrange {
    curvanta::LagrangeCore core;
};
struct curvanta_newton {
    curvanta::NewtonCore core;
};
struct curvanta_chebyshev {
    curvanta::ChebyshevCore core;
};
struct curvanta_least_squares {
    curvanta::LeastSquaresCore core;
};
struct curvanta_rbf {
    curvanta::RbfCore core;
};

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
    if (r.is_fault()) terminate_with(r.fault().what);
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

template <class Handle, class... Args>
Handle* create(Args... args) noexcept {
    last_error.clear();
    Handle* h = new (std::nothrow) Handle{decltype(Handle::core)(args...)};
    if (h == nullptr) fail("out of memory");
    return h;
}

std::vector<double> copy_of(const double* p, size_t n) {
    // p + n must not be formed for a count no array can have: it would wrap
    // around, and the copy could come out short or throw length_error.
    if (n > std::vector<double>().max_size()) throw std::bad_alloc();
    return std::vector<double>(p, p + n);
}

template <class Handle>
int32_t eval_one(Handle* handle, double x, double* out_value, const char* handle_message) noexcept {
    if (handle == nullptr) return fail(handle_message);
    if (out_value == nullptr) return fail("out_value must be non-null");
    return guarded([&] {
        Result<double> r = handle->core.eval(x);
        if (r) *out_value = r.value();  // written only on success
        return report(r);
    });
}

template <class Handle>
int32_t eval_batch(Handle* handle, const double* x_ptr, size_t n, double* out_ptr,
                   const char* handle_message) noexcept {
    if (handle == nullptr) return fail(handle_message);
    if (x_ptr == nullptr || out_ptr == nullptr) return fail("x_ptr and out_ptr must be non-null");
    if (n == 0) return succeed();
    return guarded([&] { return report(handle->core.eval_many({x_ptr, n}, {out_ptr, n})); });
}

// The checks of the x/y fits that refuse short input themselves: fewer than
// `min_points` gives `too_few`.
int32_t check_xy(const double* x_ptr, size_t x_len, const double* y_ptr, size_t y_len, size_t min_points = 1,
                 const char* too_few = "x and y cannot be empty") noexcept {
    if (x_ptr == nullptr || y_ptr == nullptr) return fail("x_ptr and y_ptr must be non-null");
    if (x_len != y_len) return fail("x and y must have the same length");
    if (x_len < min_points) return fail(too_few);
    return 0;
}

template <class Handle>
void destroy(Handle* handle) noexcept {
    delete handle;
}

// The whole fit of the families whose fit takes x and y and which refuse
// empty input at this interface.
template <class Handle>
int32_t fit_xy(Handle* handle, const double* x_ptr, size_t x_len, const double* y_ptr, size_t y_len,
               const char* handle_message, size_t min_points = 1,
               const char* too_few = "x and y cannot be empty") noexcept {
    if (handle == nullptr) return fail(handle_message);
    if (check_xy(x_ptr, x_len, y_ptr, y_len, min_points, too_few) != 0) return -1;
    return guarded([&] { return report(handle->core.fit(copy_of(x_ptr, x_len), copy_of(y_ptr, y_len))); });
}

constexpr const char* linear_null = "linear handle is null";
constexpr const char* chebyshev_null = "chebyshev handle is null";
constexpr const char* hermite_null = "hermite handle is null";
constexpr const char* quadratic_null = "quadratic handle is null";
constexpr const char* cubic_spline_null = "cubic_spline handle is null";
constexpr const char* lagrange_null = "lagrange handle is null";
constexpr const char* newton_null = "newton handle is null";
constexpr const char* least_squares_null = "least squares handle is null";
constexpr const char* rbf_null = "rbf handle is null";

}  // namespace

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

// ---------------------------------------------------------------- linear --

curvanta_linear* curvanta_linear_create(void) noexcept {
    return create<curvanta_linear>();
}

void curvanta_linear_destroy(curvanta_linear* handle) noexcept {
    destroy(handle);
}

int32_t curvanta_linear_fit(curvanta_linear* handle, const double* x_ptr, size_t x_len, const double* y_ptr,
                            size_t y_len) noexcept {
    return fit_xy(handle, x_ptr, x_len, y_ptr, y_len, linear_null);
}

int32_t curvanta_linear_eval(curvanta_linear* handle, double x, double* out_value) noexcept {
    return eval_one(handle, x, out_value, linear_null);
}

int32_t curvanta_linear_eval_many(curvanta_linear* handle, const double* x_ptr, size_t n,
                                  double* out_ptr) noexcept {
    return eval_batch(handle, x_ptr, n, out_ptr, linear_null);
}

// Every family's last_error is the same function, not a copy of it.
size_t curvanta_linear_last_error(char* buffer, size_t buffer_len) noexcept
    __attribute__((alias("curvanta_last_error")));

// ------------------------------------------------------------- quadratic --

curvanta_quadratic* curvanta_quadratic_create(void) noexcept {
    return create<curvanta_quadratic>();
}

void curvanta_quadratic_destroy(curvanta_quadratic* handle) noexcept {
    destroy(handle);
}

int32_t curvanta_quadratic_fit(curvanta_quadratic* handle, const double* x_ptr, size_t x_len,
                               const double* y_ptr, size_t y_len) noexcept {
    return fit_xy(handle, x_ptr, x_len, y_ptr, y_len, quadratic_null, 3,
                  "Quadratic interpolation requires at least 3 data points");
}

int32_t curvanta_quadratic_eval(curvanta_quadratic* handle, double x, double* out_value) noexcept {
    return eval_one(handle, x, out_value, quadratic_null);
}

int32_t curvanta_quadratic_eval_many(curvanta_quadratic* handle, const double* x_ptr, size_t n,
                                     double* out_ptr) noexcept {
    return eval_batch(handle, x_ptr, n, out_ptr, quadratic_null);
}

size_t curvanta_quadratic_last_error(char* buffer, size_t buffer_len) noexcept
    __attribute__((alias("curvanta_last_error")));

// ---------------------------------------------------------- cubic_spline --

curvanta_cubic_spline* curvanta_cubic_spline_create(void) noexcept {
    return create<curvanta_cubic_spline>();
}

void curvanta_cubic_spline_destroy(curvanta_cubic_spline* handle) noexcept {
    destroy(handle);
}

int32_t curvanta_cubic_spline_fit(curvanta_cubic_spline* handle, const double* x_ptr, size_t x_len,
                                  const double* y_ptr, size_t y_len) noexcept {
    return fit_xy(handle, x_ptr, x_len, y_ptr, y_len, cubic_spline_null, 2,
                  "Cubic spline interpolation requires at least 2 data points");
}

int32_t curvanta_cubic_spline_eval(curvanta_cubic_spline* handle, double x, double* out_value) noexcept {
    return eval_one(handle, x, out_value, cubic_spline_null);
}

int32_t curvanta_cubic_spline_eval_many(curvanta_cubic_spline* handle, const double* x_ptr, size_t n,
                                        double* out_ptr) noexcept {
    return eval_batch(handle, x_ptr, n, out_ptr, cubic_spline_null);
}

size_t curvanta_cubic_spline_last_error(char* buffer, size_t buffer_len) noexcept
    __attribute__((alias("curvanta_last_error")));

// --------------------------------------------------------------- hermite --

curvanta_hermite* curvanta_hermite_create(void) noexcept {
    return create<curvanta_hermite>();
}

void curvanta_hermite_destroy(curvanta_hermite* handle) noexcept {
    destroy(handle);
}

int32_t curvanta_hermite_fit(curvanta_hermite* handle, const double* x_ptr, size_t x_len, const double* y_ptr,
                             size_t y_len, const double* dy_ptr, size_t dy_len) noexcept {
    if (handle == nullptr) return fail(hermite_null);
    if (x_ptr == nullptr || y_ptr == nullptr || dy_ptr == nullptr)
        return fail("x_ptr, y_ptr, and dy_ptr must be non-null");
    if (x_len != y_len || x_len != dy_len) return fail("x, y, and dy must all have the same length");
    if (x_len == 0) return fail("x, y, and dy cannot be empty");
    return guarded([&] {
        return report(
            handle->core.fit(copy_of(x_ptr, x_len), copy_of(y_ptr, y_len), copy_of(dy_ptr, dy_len)));
    });
}

int32_t curvanta_hermite_eval(curvanta_hermite* handle, double x, double* out_value) noexcept {
    return eval_one(handle, x, out_value, hermite_null);
}

int32_t curvanta_hermite_eval_many(curvanta_hermite* handle, const double* x_ptr, size_t n,
                                   double* out_ptr) noexcept {
    return eval_batch(handle, x_ptr, n, out_ptr, hermite_null);
}

size_t curvanta_hermite_last_error(char* buffer, size_t buffer_len) noexcept
    __attribute__((alias("curvanta_last_error")));

// -------------------------------------------------------------- lagrange --

curvanta_lagrange* curvanta_lagrange_create(void) noexcept {
    return create<curvanta_lagrange>();
}

void curvanta_lagrange_destroy(curvanta_lagrange* handle) noexcept {
    destroy(handle);
}

int32_t curvanta_lagrange_fit(curvanta_lagrange* handle, const double* x_ptr, size_t x_len,
                              const double* y_ptr, size_t y_len) noexcept {
    return fit_xy(handle, x_ptr, x_len, y_ptr, y_len, lagrange_null);
}

int32_t curvanta_lagrange_eval(curvanta_lagrange* handle, double x, double* out_value) noexcept {
    return eval_one(handle, x, out_value, lagrange_null);
}

int32_t curvanta_lagrange_eval_many(curvanta_lagrange* handle, const double* x_ptr, size_t n,
                                    double* out_ptr) noexcept {
    return eval_batch(handle, x_ptr, n, out_ptr, lagrange_null);
}

int32_t curvanta_lagrange_add_point(curvanta_lagrange* handle, double x_new, double y_new) noexcept {
    if (handle == nullptr) return fail(lagrange_null);
    return guarded([&] { return report(handle->core.add_point(x_new, y_new)); });
}

int32_t curvanta_lagrange_update_y(curvanta_lagrange* handle, const double* y_ptr, size_t n) noexcept {
    if (handle == nullptr) return fail(lagrange_null);
    if (y_ptr == nullptr) return fail("y_ptr must be non-null");
    if (n == 0) return fail("y cannot be empty");
    return guarded([&] { return report(handle->core.update_y(copy_of(y_ptr, n))); });
}

size_t curvanta_lagrange_last_error(char* buffer, size_t buffer_len) noexcept
    __attribute__((alias("curvanta_last_error")));

// ---------------------------------------------------------------- newton --

curvanta_newton* curvanta_newton_create(void) noexcept {
    return create<curvanta_newton>();
}

void curvanta_newton_destroy(curvanta_newton* handle) noexcept {
    destroy(handle);
}

int32_t curvanta_newton_fit(curvanta_newton* handle, const double* x_ptr, size_t x_len, const double* y_ptr,
                            size_t y_len) noexcept {
    return fit_xy(handle, x_ptr, x_len, y_ptr, y_len, newton_null);
}

int32_t curvanta_newton_eval(curvanta_newton* handle, double x, double* out_value) noexcept {
    return eval_one(handle, x, out_value, newton_null);
}

int32_t curvanta_newton_eval_many(curvanta_newton* handle, const double* x_ptr, size_t n,
                                  double* out_ptr) noexcept {
    return eval_batch(handle, x_ptr, n, out_ptr, newton_null);
}

size_t curvanta_newton_last_error(char* buffer, size_t buffer_len) noexcept
    __attribute__((alias("curvanta_last_error")));

// ------------------------------------------------------------- chebyshev --

curvanta_chebyshev* curvanta_chebyshev_create(size_t n_points, double x_min, double x_max,
                                              bool use_clenshaw) noexcept {
    last_error.clear();
    try {
        Result<curvanta::ChebyshevCore> r =
            curvanta::ChebyshevCore::create(n_points, x_min, x_max, use_clenshaw);
        if (!r) {
            report(r);
            return nullptr;
        }
        return new curvanta_chebyshev{std::move(r).value()};
    } catch (const std::bad_alloc&) {
        fail("out of memory");
        return nullptr;
    } catch (const std::length_error&) {  // n_points beyond any vector's size
        fail("out of memory");
        return nullptr;
    }
}

void curvanta_chebyshev_destroy(curvanta_chebyshev* handle) noexcept {
    destroy(handle);
}

int32_t curvanta_chebyshev_fit(curvanta_chebyshev* handle, const double* y_ptr, size_t n) noexcept {
    if (handle == nullptr) return fail(chebyshev_null);
    if (y_ptr == nullptr) return fail("pointer must not be null");
    return guarded([&] { return report(handle->core.fit({y_ptr, n})); });
}

int32_t curvanta_chebyshev_eval(curvanta_chebyshev* handle, double x, double* out_value) noexcept {
    if (out_value == nullptr)
        return fail("out_value must be non-null");  // before the handle, unlike the others
    return eval_one(handle, x, out_value, chebyshev_null);
}

int32_t curvanta_chebyshev_eval_many(curvanta_chebyshev* handle, const double* x_ptr, size_t n,
                                     double* out_ptr) noexcept {
    if (handle == nullptr) return fail(chebyshev_null);
    if (x_ptr == nullptr || out_ptr == nullptr) return fail("pointer must not be null");
    // No shortcut for n == 0: the core still reports an unfitted handle.
    return guarded([&] { return report(handle->core.eval_many({x_ptr, n}, {out_ptr, n})); });
}

size_t curvanta_chebyshev_last_error(char* buffer, size_t buffer_len) noexcept
    __attribute__((alias("curvanta_last_error")));

// --------------------------------------------------------- least_squares --

curvanta_least_squares* curvanta_least_squares_create(size_t degree) noexcept {
    return create<curvanta_least_squares>(static_cast<std::uint64_t>(degree));
}

void curvanta_least_squares_destroy(curvanta_least_squares* handle) noexcept {
    destroy(handle);
}

int32_t curvanta_least_squares_fit(curvanta_least_squares* handle, const double* x_ptr, size_t x_len,
                                   const double* y_ptr, size_t y_len) noexcept {
    if (handle == nullptr) return fail(least_squares_null);
    if (x_ptr == nullptr || y_ptr == nullptr) return fail("pointer is null");
    return guarded([&] { return report(handle->core.fit(copy_of(x_ptr, x_len), copy_of(y_ptr, y_len))); });
}

int32_t curvanta_least_squares_eval(curvanta_least_squares* handle, double x, double* out_value) noexcept {
    return eval_one(handle, x, out_value, least_squares_null);
}

int32_t curvanta_least_squares_eval_many(curvanta_least_squares* handle, const double* x_ptr, size_t n,
                                         double* out_ptr) noexcept {
    return eval_batch(handle, x_ptr, n, out_ptr, least_squares_null);
}

size_t curvanta_least_squares_last_error(char* buffer, size_t buffer_len) noexcept
    __attribute__((alias("curvanta_last_error")));

// ------------------------------------------------------------------- rbf --

curvanta_rbf* curvanta_rbf_create(uint32_t kernel_id, double epsilon) noexcept {
    last_error.clear();
    if (kernel_id > 4) {
        fail("Unknown kernel id");
        return nullptr;
    }
    if (epsilon <= 0) {  // `<=`: a NaN epsilon is let through, as in Python
        fail("epsilon must be positive");
        return nullptr;
    }
    return create<curvanta_rbf>(static_cast<curvanta::RbfKernel>(kernel_id), epsilon);
}

void curvanta_rbf_destroy(curvanta_rbf* handle) noexcept {
    destroy(handle);
}

int32_t curvanta_rbf_fit(curvanta_rbf* handle, const double* x_ptr, size_t x_len, const double* y_ptr,
                         size_t y_len) noexcept {
    if (handle == nullptr) return fail(rbf_null);
    if (x_ptr == nullptr || y_ptr == nullptr) return fail("pointer must not be null");
    return guarded([&] { return report(handle->core.fit(copy_of(x_ptr, x_len), copy_of(y_ptr, y_len))); });
}

int32_t curvanta_rbf_eval(curvanta_rbf* handle, double x, double* out_value) noexcept {
    return eval_one(handle, x, out_value, rbf_null);
}

int32_t curvanta_rbf_eval_many(curvanta_rbf* handle, const double* x_ptr, size_t n,
                               double* out_ptr) noexcept {
    return eval_batch(handle, x_ptr, n, out_ptr, rbf_null);
}

size_t curvanta_rbf_count(const curvanta_rbf* handle) noexcept {
    if (handle == nullptr || !handle->core.is_fitted()) return 0;
    return handle->core.count();
}

int32_t curvanta_rbf_weights(curvanta_rbf* handle, double* out_ptr, size_t n) noexcept {
    if (handle == nullptr) return fail(rbf_null);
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

size_t curvanta_rbf_last_error(char* buffer, size_t buffer_len) noexcept
    __attribute__((alias("curvanta_last_error")));

}  // extern "C"
