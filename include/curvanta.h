/*
 * curvanta: one-dimensional interpolation, C interface.
 *
 * The same shared library that Python imports as the module `curvanta`
 * exports these functions for MATLAB's loadlibrary/calllib and for any C
 * caller. Nothing here needs Python.
 *
 * Conventions, for every family:
 *  - A handle is created by curvanta_<family>_create (NULL on failure) and
 *    released by curvanta_<family>_destroy exactly once (NULL is ignored). A
 *    handle of one family must not be given to another family's functions;
 *    the distinct handle types make that a compile error in C.
 *  - Status-returning functions give 0 on success and -1 on failure. On
 *    failure nothing is written to the out-parameters (eval_many may have
 *    written the values before the failing element), and the message is in
 *    this thread's last-error slot: see curvanta_last_error. Every call
 *    clears the slot on success and sets it on failure, but destroy,
 *    rbf_count, get_num_threads and last_error, which leave it alone.
 *  - Input arrays are only read, never kept: fit copies them (the core may
 *    sort its copy). Lengths are element counts.
 *  - Functions take no lock: one handle must not be used by two threads at
 *    once; distinct handles are independent. The last error is per thread.
 *  - Values are computed in a fixed operation order, bit for bit the same as
 *    through the Python module.
 *
 * Built and tested on Linux x86-64 with GCC and Clang (the library relies on
 * GNU C++ extensions: symbol aliases and vector types). There is no Windows
 * build.
 */
#ifndef CURVANTA_H
#define CURVANTA_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define CURVANTA_API __attribute__((visibility("default")))
#else
#define CURVANTA_API
#endif

#ifdef __cplusplus
#define CURVANTA_NOEXCEPT noexcept
extern "C" {
#else
#define CURVANTA_NOEXCEPT
#endif

/* Opaque handles, one type per family. */
typedef struct curvanta_linear curvanta_linear;
typedef struct curvanta_quadratic curvanta_quadratic;
typedef struct curvanta_cubic_spline curvanta_cubic_spline;
typedef struct curvanta_hermite curvanta_hermite;
typedef struct curvanta_lagrange curvanta_lagrange;
typedef struct curvanta_newton curvanta_newton;
typedef struct curvanta_chebyshev curvanta_chebyshev;
typedef struct curvanta_least_squares curvanta_least_squares;
typedef struct curvanta_rbf curvanta_rbf;
typedef struct curvanta_cubic_hermite curvanta_cubic_hermite;
typedef struct curvanta_pchip curvanta_pchip;
typedef struct curvanta_akima curvanta_akima;
typedef struct curvanta_steffen curvanta_steffen;
typedef struct curvanta_step curvanta_step;

/* RBF kernel ids for curvanta_rbf_create. */
#define CURVANTA_RBF_GAUSSIAN 0u
#define CURVANTA_RBF_MULTIQUADRIC 1u
#define CURVANTA_RBF_INVERSE_MULTIQUADRIC 2u
#define CURVANTA_RBF_THIN_PLATE_SPLINE 3u
#define CURVANTA_RBF_LINEAR 4u

/* Akima weights for curvanta_akima_create. */
#define CURVANTA_AKIMA_AKIMA 0u
#define CURVANTA_AKIMA_MAKIMA 1u

/* Step kinds for curvanta_step_create. */
#define CURVANTA_STEP_PREVIOUS 0u
#define CURVANTA_STEP_NEXT 1u
#define CURVANTA_STEP_NEAREST 2u

/*
 * Copies this thread's last error message into buffer like snprintf: at most
 * buffer_len - 1 bytes, then a terminating zero (nothing is written when
 * buffer is NULL or buffer_len is 0). Returns the message's full length plus
 * one, so (NULL, 0) gives the size to allocate; 1 means no error. Reading does
 * not clear the slot. Every curvanta_<family>_last_error is this function.
 */
CURVANTA_API size_t curvanta_last_error(char* buffer, size_t buffer_len) CURVANTA_NOEXCEPT;

/*
 * Threads. A batch of more than 32,768 points given to any eval_many or
 * derivative_many is cut into chunks that run on a process-wide pool of
 * worker threads and on the calling thread; the values are bit for bit those
 * of a one-thread run. At most curvanta_get_num_threads() threads work on
 * batches at once, counting the callers: a caller that finds the pool busy
 * with another caller's batch runs its own batch alone. The pool survives
 * fork(): a child process starts its own workers on its first large batch.
 *
 * The default is the value of the environment variable CURVANTA_NUM_THREADS
 * (a positive integer) when the library first needs it, otherwise the number
 * of CPUs the process may run on. curvanta_set_num_threads applies to every
 * thread and to the Python module in the same process; n < 1 fails (status
 * -1, see curvanta_last_error) and keeps the setting.
 */
CURVANTA_API int32_t curvanta_set_num_threads(int n) CURVANTA_NOEXCEPT;
CURVANTA_API int curvanta_get_num_threads(void) CURVANTA_NOEXCEPT;

/*
 * Calculus: two functions in every family, <family> standing for each of the
 * families below.
 *
 * curvanta_<family>_derivative_many(handle, x_ptr, n, order, out_ptr) writes
 * the derivative of the given order at each of the n points x_ptr[i] to
 * out_ptr[i]: the derivative of the interpolant exactly as eval evaluates it
 * (the same piece, the same range rules and errors). Order 0 gives eval's
 * value; an order above the degree of the polynomial that holds x gives 0.0;
 * a NaN x gives NaN. The checks, the n == 0 rule, the pool and what a
 * failure leaves in out_ptr are those of the family's eval_many.
 *
 * curvanta_<family>_integrate(handle, a, b, out_value) writes the integral
 * of the interpolant from a to b as it evaluates, outside the data too where
 * eval answers there (chebyshev only within [x_min, x_max], with eval's range
 * error otherwise). b < a gives the negative of the integral from b to a; a
 * NaN bound gives NaN; an infinite bound fails with "integration bounds must
 * be finite, got a = <a>, b = <b>". The checks are those of the family's
 * eval.
 */
CURVANTA_API int32_t curvanta_linear_derivative_many(curvanta_linear* handle, const double* x_ptr, size_t n,
                                                     uint32_t order, double* out_ptr) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_linear_integrate(curvanta_linear* handle, double a, double b,
                                               double* out_value) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_quadratic_derivative_many(curvanta_quadratic* handle, const double* x_ptr,
                                                        size_t n, uint32_t order,
                                                        double* out_ptr) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_quadratic_integrate(curvanta_quadratic* handle, double a, double b,
                                                  double* out_value) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_cubic_spline_derivative_many(curvanta_cubic_spline* handle, const double* x_ptr,
                                                           size_t n, uint32_t order,
                                                           double* out_ptr) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_cubic_spline_integrate(curvanta_cubic_spline* handle, double a, double b,
                                                     double* out_value) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_hermite_derivative_many(curvanta_hermite* handle, const double* x_ptr, size_t n,
                                                      uint32_t order, double* out_ptr) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_hermite_integrate(curvanta_hermite* handle, double a, double b,
                                                double* out_value) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_lagrange_derivative_many(curvanta_lagrange* handle, const double* x_ptr,
                                                       size_t n, uint32_t order,
                                                       double* out_ptr) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_lagrange_integrate(curvanta_lagrange* handle, double a, double b,
                                                 double* out_value) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_newton_derivative_many(curvanta_newton* handle, const double* x_ptr, size_t n,
                                                     uint32_t order, double* out_ptr) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_newton_integrate(curvanta_newton* handle, double a, double b,
                                               double* out_value) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_chebyshev_derivative_many(curvanta_chebyshev* handle, const double* x_ptr,
                                                        size_t n, uint32_t order,
                                                        double* out_ptr) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_chebyshev_integrate(curvanta_chebyshev* handle, double a, double b,
                                                  double* out_value) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_least_squares_derivative_many(curvanta_least_squares* handle,
                                                            const double* x_ptr, size_t n, uint32_t order,
                                                            double* out_ptr) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_least_squares_integrate(curvanta_least_squares* handle, double a, double b,
                                                      double* out_value) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_rbf_derivative_many(curvanta_rbf* handle, const double* x_ptr, size_t n,
                                                  uint32_t order, double* out_ptr) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_rbf_integrate(curvanta_rbf* handle, double a, double b,
                                            double* out_value) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_cubic_hermite_derivative_many(curvanta_cubic_hermite* handle,
                                                            const double* x_ptr, size_t n, uint32_t order,
                                                            double* out_ptr) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_cubic_hermite_integrate(curvanta_cubic_hermite* handle, double a, double b,
                                                      double* out_value) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_pchip_derivative_many(curvanta_pchip* handle, const double* x_ptr, size_t n,
                                                    uint32_t order, double* out_ptr) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_pchip_integrate(curvanta_pchip* handle, double a, double b,
                                              double* out_value) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_akima_derivative_many(curvanta_akima* handle, const double* x_ptr, size_t n,
                                                    uint32_t order, double* out_ptr) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_akima_integrate(curvanta_akima* handle, double a, double b,
                                              double* out_value) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_steffen_derivative_many(curvanta_steffen* handle, const double* x_ptr, size_t n,
                                                      uint32_t order, double* out_ptr) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_steffen_integrate(curvanta_steffen* handle, double a, double b,
                                                double* out_value) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_step_derivative_many(curvanta_step* handle, const double* x_ptr, size_t n,
                                                   uint32_t order, double* out_ptr) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_step_integrate(curvanta_step* handle, double a, double b,
                                             double* out_value) CURVANTA_NOEXCEPT;

/* ---- linear: piecewise linear, end values held outside the data ---- */
/* NULL only when memory runs out. */
CURVANTA_API curvanta_linear* curvanta_linear_create(void) CURVANTA_NOEXCEPT;
CURVANTA_API void curvanta_linear_destroy(curvanta_linear* handle) CURVANTA_NOEXCEPT;
/* x in any order (sorted together with y); x distinct, no NaN; x_len == y_len > 0. */
CURVANTA_API int32_t curvanta_linear_fit(curvanta_linear* handle, const double* x_ptr, size_t x_len,
                                         const double* y_ptr, size_t y_len) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_linear_eval(curvanta_linear* handle, double x,
                                          double* out_value) CURVANTA_NOEXCEPT;
/* n == 0 succeeds at once, fitted or not. */
CURVANTA_API int32_t curvanta_linear_eval_many(curvanta_linear* handle, const double* x_ptr, size_t n,
                                               double* out_ptr) CURVANTA_NOEXCEPT;
CURVANTA_API size_t curvanta_linear_last_error(char* buffer, size_t buffer_len) CURVANTA_NOEXCEPT;

/* ---- quadratic: piecewise quadratic through consecutive triplets ---- */
CURVANTA_API curvanta_quadratic* curvanta_quadratic_create(void) CURVANTA_NOEXCEPT;
CURVANTA_API void curvanta_quadratic_destroy(curvanta_quadratic* handle) CURVANTA_NOEXCEPT;
/* At least 3 points, x strictly increasing. */
CURVANTA_API int32_t curvanta_quadratic_fit(curvanta_quadratic* handle, const double* x_ptr, size_t x_len,
                                            const double* y_ptr, size_t y_len) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_quadratic_eval(curvanta_quadratic* handle, double x,
                                             double* out_value) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_quadratic_eval_many(curvanta_quadratic* handle, const double* x_ptr, size_t n,
                                                  double* out_ptr) CURVANTA_NOEXCEPT;
CURVANTA_API size_t curvanta_quadratic_last_error(char* buffer, size_t buffer_len) CURVANTA_NOEXCEPT;

/* ---- cubic_spline: cubic spline, not-a-knot ends unless created with others ---- */
/* Not-a-knot end conditions. */
CURVANTA_API curvanta_cubic_spline* curvanta_cubic_spline_create(void) CURVANTA_NOEXCEPT;
/*
 * The end conditions of curvanta_cubic_spline_create_bc, as SciPy's
 * CubicSpline takes bc_type: NATURAL zero second derivative at both ends;
 * CLAMPED zero first derivative at both ends; PERIODIC first and second
 * derivatives that agree at both ends (fit then needs y[0] == y[n-1] within
 * 1e-15, absolute plus relative to y[n-1]); DERIVATIVES the derivative of
 * order left_order (1 or 2) is left_value at x[0], that of order right_order
 * is right_value at x[n-1], the values finite. Every kind works from two
 * points on; outside the knots the end cubics are continued.
 */
#define CURVANTA_SPLINE_NOT_A_KNOT 0u
#define CURVANTA_SPLINE_NATURAL 1u
#define CURVANTA_SPLINE_CLAMPED 2u
#define CURVANTA_SPLINE_PERIODIC 3u
#define CURVANTA_SPLINE_DERIVATIVES 4u
/* kind is one of CURVANTA_SPLINE_*; the orders and values count for
 * CURVANTA_SPLINE_DERIVATIVES only. NULL for an unknown kind, an order that
 * is not 1 or 2 or a value that is not finite (see curvanta_last_error), or
 * when memory runs out. */
CURVANTA_API curvanta_cubic_spline* curvanta_cubic_spline_create_bc(uint32_t kind, uint32_t left_order,
                                                                    double left_value, uint32_t right_order,
                                                                    double right_value) CURVANTA_NOEXCEPT;
CURVANTA_API void curvanta_cubic_spline_destroy(curvanta_cubic_spline* handle) CURVANTA_NOEXCEPT;
/* At least 2 points, x strictly increasing. */
CURVANTA_API int32_t curvanta_cubic_spline_fit(curvanta_cubic_spline* handle, const double* x_ptr,
                                               size_t x_len, const double* y_ptr,
                                               size_t y_len) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_cubic_spline_eval(curvanta_cubic_spline* handle, double x,
                                                double* out_value) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_cubic_spline_eval_many(curvanta_cubic_spline* handle, const double* x_ptr,
                                                     size_t n, double* out_ptr) CURVANTA_NOEXCEPT;
CURVANTA_API size_t curvanta_cubic_spline_last_error(char* buffer, size_t buffer_len) CURVANTA_NOEXCEPT;

/* ---- hermite: polynomial through values and first derivatives ---- */
CURVANTA_API curvanta_hermite* curvanta_hermite_create(void) CURVANTA_NOEXCEPT;
CURVANTA_API void curvanta_hermite_destroy(curvanta_hermite* handle) CURVANTA_NOEXCEPT;
/* x, y and dy of one common length > 0. */
CURVANTA_API int32_t curvanta_hermite_fit(curvanta_hermite* handle, const double* x_ptr, size_t x_len,
                                          const double* y_ptr, size_t y_len, const double* dy_ptr,
                                          size_t dy_len) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_hermite_eval(curvanta_hermite* handle, double x,
                                           double* out_value) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_hermite_eval_many(curvanta_hermite* handle, const double* x_ptr, size_t n,
                                                double* out_ptr) CURVANTA_NOEXCEPT;
CURVANTA_API size_t curvanta_hermite_last_error(char* buffer, size_t buffer_len) CURVANTA_NOEXCEPT;

/* ---- lagrange: barycentric Lagrange polynomial ---- */
CURVANTA_API curvanta_lagrange* curvanta_lagrange_create(void) CURVANTA_NOEXCEPT;
CURVANTA_API void curvanta_lagrange_destroy(curvanta_lagrange* handle) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_lagrange_fit(curvanta_lagrange* handle, const double* x_ptr, size_t x_len,
                                           const double* y_ptr, size_t y_len) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_lagrange_eval(curvanta_lagrange* handle, double x,
                                            double* out_value) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_lagrange_eval_many(curvanta_lagrange* handle, const double* x_ptr, size_t n,
                                                 double* out_ptr) CURVANTA_NOEXCEPT;
/* Inserts one node; x_new must differ from every node by more than 2^-52. */
CURVANTA_API int32_t curvanta_lagrange_add_point(curvanta_lagrange* handle, double x_new,
                                                 double y_new) CURVANTA_NOEXCEPT;
/* Replaces all n values, in the order of the stored nodes; n > 0. */
CURVANTA_API int32_t curvanta_lagrange_update_y(curvanta_lagrange* handle, const double* y_ptr,
                                                size_t n) CURVANTA_NOEXCEPT;
CURVANTA_API size_t curvanta_lagrange_last_error(char* buffer, size_t buffer_len) CURVANTA_NOEXCEPT;

/* ---- newton: Newton divided differences ---- */
CURVANTA_API curvanta_newton* curvanta_newton_create(void) CURVANTA_NOEXCEPT;
CURVANTA_API void curvanta_newton_destroy(curvanta_newton* handle) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_newton_fit(curvanta_newton* handle, const double* x_ptr, size_t x_len,
                                         const double* y_ptr, size_t y_len) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_newton_eval(curvanta_newton* handle, double x,
                                          double* out_value) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_newton_eval_many(curvanta_newton* handle, const double* x_ptr, size_t n,
                                               double* out_ptr) CURVANTA_NOEXCEPT;
CURVANTA_API size_t curvanta_newton_last_error(char* buffer, size_t buffer_len) CURVANTA_NOEXCEPT;

/* ---- chebyshev: interpolation in n_points Chebyshev nodes on [x_min, x_max] ---- */
/* NULL when n_points is 0 or x_min >= x_max (see curvanta_last_error). */
CURVANTA_API curvanta_chebyshev* curvanta_chebyshev_create(size_t n_points, double x_min, double x_max,
                                                           bool use_clenshaw) CURVANTA_NOEXCEPT;
CURVANTA_API void curvanta_chebyshev_destroy(curvanta_chebyshev* handle) CURVANTA_NOEXCEPT;
/* y_ptr holds the n values at the nodes, largest node first; n must equal n_points. */
CURVANTA_API int32_t curvanta_chebyshev_fit(curvanta_chebyshev* handle, const double* y_ptr,
                                            size_t n) CURVANTA_NOEXCEPT;
/* out_value is checked before the handle. x must lie in [x_min, x_max]. */
CURVANTA_API int32_t curvanta_chebyshev_eval(curvanta_chebyshev* handle, double x,
                                             double* out_value) CURVANTA_NOEXCEPT;
/* Validated block by block: on a failure out_ptr holds the blocks before the failing one.
 * Unlike the other families, n == 0 still requires a fitted handle. */
CURVANTA_API int32_t curvanta_chebyshev_eval_many(curvanta_chebyshev* handle, const double* x_ptr, size_t n,
                                                  double* out_ptr) CURVANTA_NOEXCEPT;
CURVANTA_API size_t curvanta_chebyshev_last_error(char* buffer, size_t buffer_len) CURVANTA_NOEXCEPT;

/* ---- least_squares: least-squares polynomial of a given degree ---- */
/* Never fails for lack of validity: the degree is checked at fit. */
CURVANTA_API curvanta_least_squares* curvanta_least_squares_create(size_t degree) CURVANTA_NOEXCEPT;
CURVANTA_API void curvanta_least_squares_destroy(curvanta_least_squares* handle) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_least_squares_fit(curvanta_least_squares* handle, const double* x_ptr,
                                                size_t x_len, const double* y_ptr,
                                                size_t y_len) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_least_squares_eval(curvanta_least_squares* handle, double x,
                                                 double* out_value) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_least_squares_eval_many(curvanta_least_squares* handle, const double* x_ptr,
                                                      size_t n, double* out_ptr) CURVANTA_NOEXCEPT;
CURVANTA_API size_t curvanta_least_squares_last_error(char* buffer, size_t buffer_len) CURVANTA_NOEXCEPT;

/* ---- rbf: radial basis functions (kernel ids CURVANTA_RBF_*) ---- */
/* NULL for kernel_id > 4, or unless epsilon > 0 (a NaN epsilon is refused). */
CURVANTA_API curvanta_rbf* curvanta_rbf_create(uint32_t kernel_id, double epsilon) CURVANTA_NOEXCEPT;
CURVANTA_API void curvanta_rbf_destroy(curvanta_rbf* handle) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_rbf_fit(curvanta_rbf* handle, const double* x_ptr, size_t x_len,
                                      const double* y_ptr, size_t y_len) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_rbf_eval(curvanta_rbf* handle, double x, double* out_value) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_rbf_eval_many(curvanta_rbf* handle, const double* x_ptr, size_t n,
                                            double* out_ptr) CURVANTA_NOEXCEPT;
/* The number of centres (fitted points); 0 for NULL or an unfitted handle. */
CURVANTA_API size_t curvanta_rbf_count(const curvanta_rbf* handle) CURVANTA_NOEXCEPT;
/* Copies the fitted weights; n must equal curvanta_rbf_count(handle). */
CURVANTA_API int32_t curvanta_rbf_weights(curvanta_rbf* handle, double* out_ptr, size_t n) CURVANTA_NOEXCEPT;
CURVANTA_API size_t curvanta_rbf_last_error(char* buffer, size_t buffer_len) CURVANTA_NOEXCEPT;

/*
 * The piecewise cubic Hermite families: on each interval the cubic with the
 * values and the slopes (first derivatives) at its two knots, C1. x in any
 * order (sorted together with the values), distinct, finite; at least 2
 * points (2 give the straight line, or with given slopes the cubic). A
 * query equal to a knot gives that knot's y, on every path; outside the
 * knots the end cubics are continued. update_y keeps the knots; add_point
 * costs O(n) and gives the bits of a fresh fit.
 */

/* ---- cubic_hermite: slopes given with the values (SciPy's CubicHermiteSpline) ---- */
/* NULL only when memory runs out. */
CURVANTA_API curvanta_cubic_hermite* curvanta_cubic_hermite_create(void) CURVANTA_NOEXCEPT;
CURVANTA_API void curvanta_cubic_hermite_destroy(curvanta_cubic_hermite* handle) CURVANTA_NOEXCEPT;
/* x, y and dy of one common length >= 2. */
CURVANTA_API int32_t curvanta_cubic_hermite_fit(curvanta_cubic_hermite* handle, const double* x_ptr,
                                                size_t x_len, const double* y_ptr, size_t y_len,
                                                const double* dy_ptr, size_t dy_len) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_cubic_hermite_eval(curvanta_cubic_hermite* handle, double x,
                                                 double* out_value) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_cubic_hermite_eval_many(curvanta_cubic_hermite* handle, const double* x_ptr,
                                                      size_t n, double* out_ptr) CURVANTA_NOEXCEPT;
/* Replaces all n values, in the order of the sorted x (n > 0), and the n
 * slopes from dy_ptr unless it is NULL (then the slopes are kept). */
CURVANTA_API int32_t curvanta_cubic_hermite_update_y(curvanta_cubic_hermite* handle, const double* y_ptr,
                                                     size_t n, const double* dy_ptr) CURVANTA_NOEXCEPT;
/* Inserts one point with its slope; x_new distinct from every x and finite. */
CURVANTA_API int32_t curvanta_cubic_hermite_add_point(curvanta_cubic_hermite* handle, double x_new,
                                                      double y_new, double dy_new) CURVANTA_NOEXCEPT;
/* The slope at each knot, in the order of the sorted x (the getters' convention below). */
CURVANTA_API int32_t curvanta_cubic_hermite_slopes(const curvanta_cubic_hermite* handle, double* out_ptr,
                                                   size_t n, size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API size_t curvanta_cubic_hermite_last_error(char* buffer, size_t buffer_len) CURVANTA_NOEXCEPT;

/* ---- pchip: monotone slopes by Fritsch and Butland's rule (SciPy's PchipInterpolator) ---- */
CURVANTA_API curvanta_pchip* curvanta_pchip_create(void) CURVANTA_NOEXCEPT;
CURVANTA_API void curvanta_pchip_destroy(curvanta_pchip* handle) CURVANTA_NOEXCEPT;
/* At least 2 points. */
CURVANTA_API int32_t curvanta_pchip_fit(curvanta_pchip* handle, const double* x_ptr, size_t x_len,
                                        const double* y_ptr, size_t y_len) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_pchip_eval(curvanta_pchip* handle, double x,
                                         double* out_value) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_pchip_eval_many(curvanta_pchip* handle, const double* x_ptr, size_t n,
                                              double* out_ptr) CURVANTA_NOEXCEPT;
/* Replaces all n values, in the order of the sorted x (n > 0), and chooses the
 * slopes again; inserts one point, x_new distinct from every x and finite. */
CURVANTA_API int32_t curvanta_pchip_update_y(curvanta_pchip* handle, const double* y_ptr,
                                             size_t n) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_pchip_add_point(curvanta_pchip* handle, double x_new,
                                              double y_new) CURVANTA_NOEXCEPT;
/* The slope at each knot, in the order of the sorted x (the getters' convention below). */
CURVANTA_API int32_t curvanta_pchip_slopes(const curvanta_pchip* handle, double* out_ptr, size_t n,
                                           size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API size_t curvanta_pchip_last_error(char* buffer, size_t buffer_len) CURVANTA_NOEXCEPT;

/* ---- akima: Akima's slopes, or the modified ones (makima) ---- */
/* method is CURVANTA_AKIMA_AKIMA (SciPy's Akima1DInterpolator) or
 * CURVANTA_AKIMA_MAKIMA (its method="makima", MATLAB's makima); NULL for
 * another, or when memory runs out. */
CURVANTA_API curvanta_akima* curvanta_akima_create(uint32_t method) CURVANTA_NOEXCEPT;
CURVANTA_API void curvanta_akima_destroy(curvanta_akima* handle) CURVANTA_NOEXCEPT;
/* At least 2 points. */
CURVANTA_API int32_t curvanta_akima_fit(curvanta_akima* handle, const double* x_ptr, size_t x_len,
                                        const double* y_ptr, size_t y_len) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_akima_eval(curvanta_akima* handle, double x,
                                         double* out_value) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_akima_eval_many(curvanta_akima* handle, const double* x_ptr, size_t n,
                                              double* out_ptr) CURVANTA_NOEXCEPT;
/* As pchip's; add_point chooses every slope again (Akima's cutoff for a
 * defined slope is relative to the largest weight of the whole fit). */
CURVANTA_API int32_t curvanta_akima_update_y(curvanta_akima* handle, const double* y_ptr,
                                             size_t n) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_akima_add_point(curvanta_akima* handle, double x_new,
                                              double y_new) CURVANTA_NOEXCEPT;
/* The slope at each knot, in the order of the sorted x (the getters' convention below). */
CURVANTA_API int32_t curvanta_akima_slopes(const curvanta_akima* handle, double* out_ptr, size_t n,
                                           size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API size_t curvanta_akima_last_error(char* buffer, size_t buffer_len) CURVANTA_NOEXCEPT;

/* ---- steffen: Steffen's monotone cubic (GSL's steffen) ---- */
CURVANTA_API curvanta_steffen* curvanta_steffen_create(void) CURVANTA_NOEXCEPT;
CURVANTA_API void curvanta_steffen_destroy(curvanta_steffen* handle) CURVANTA_NOEXCEPT;
/* At least 2 points. */
CURVANTA_API int32_t curvanta_steffen_fit(curvanta_steffen* handle, const double* x_ptr, size_t x_len,
                                          const double* y_ptr, size_t y_len) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_steffen_eval(curvanta_steffen* handle, double x,
                                           double* out_value) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_steffen_eval_many(curvanta_steffen* handle, const double* x_ptr, size_t n,
                                                double* out_ptr) CURVANTA_NOEXCEPT;
/* Replaces all n values, in the order of the sorted x (n > 0), and chooses the
 * slopes again; inserts one point, x_new distinct from every x and finite. */
CURVANTA_API int32_t curvanta_steffen_update_y(curvanta_steffen* handle, const double* y_ptr,
                                               size_t n) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_steffen_add_point(curvanta_steffen* handle, double x_new,
                                                double y_new) CURVANTA_NOEXCEPT;
/* The slope at each knot, in the order of the sorted x (the getters' convention below). */
CURVANTA_API int32_t curvanta_steffen_slopes(const curvanta_steffen* handle, double* out_ptr, size_t n,
                                             size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API size_t curvanta_steffen_last_error(char* buffer, size_t buffer_len) CURVANTA_NOEXCEPT;

/* ---- step: piecewise constant, the previous, next or nearest knot's y ---- */
/* kind is one of CURVANTA_STEP_* (a query midway between two knots takes the
 * left one under NEAREST); NULL for another, or when memory runs out. The end
 * values are held outside the data. */
CURVANTA_API curvanta_step* curvanta_step_create(uint32_t kind) CURVANTA_NOEXCEPT;
CURVANTA_API void curvanta_step_destroy(curvanta_step* handle) CURVANTA_NOEXCEPT;
/* x in any order (sorted together with y); x distinct and finite; at least 1 point. */
CURVANTA_API int32_t curvanta_step_fit(curvanta_step* handle, const double* x_ptr, size_t x_len,
                                       const double* y_ptr, size_t y_len) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_step_eval(curvanta_step* handle, double x, double* out_value) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_step_eval_many(curvanta_step* handle, const double* x_ptr, size_t n,
                                             double* out_ptr) CURVANTA_NOEXCEPT;
/* Replaces all n values, in the order of the sorted x (n > 0); inserts one
 * point, x_new distinct from every x and finite. */
CURVANTA_API int32_t curvanta_step_update_y(curvanta_step* handle, const double* y_ptr,
                                            size_t n) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_step_add_point(curvanta_step* handle, double x_new,
                                             double y_new) CURVANTA_NOEXCEPT;
CURVANTA_API size_t curvanta_step_last_error(char* buffer, size_t buffer_len) CURVANTA_NOEXCEPT;

/*
 * ---- what each Python class offers, from C ----
 *
 * Getters of a sequence take (out_ptr, n, needed): on success they copy the
 * values to out_ptr[0..n). n must equal the number of values, which they
 * write to *needed (when needed is not NULL) as soon as it is known, also
 * when n does not match. out_ptr NULL with n 0 only asks for that number:
 *
 *     size_t n;
 *     curvanta_newton_coefficients(h, NULL, 0, &n);   then allocate n doubles
 *     curvanta_newton_coefficients(h, out, n, NULL);
 *
 * A length other than the number of values fails with "coefficients and
 * output must have the same length (3 vs 2)" (the number of values first);
 * an unfitted handle fails with the family's not-fitted message. Getters of
 * one number write it to *out_value ("out_value must be non-null"). Like
 * every status-returning function they clear or set the last error.
 */

/* Linear, like Lagrange: replaces all n values, in the order of the sorted
 * x (n > 0); inserts one point, x_new distinct from every x and finite. */
CURVANTA_API int32_t curvanta_linear_update_y(curvanta_linear* handle, const double* y_ptr,
                                              size_t n) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_linear_add_point(curvanta_linear* handle, double x_new,
                                               double y_new) CURVANTA_NOEXCEPT;

/* The Newton coefficients, the divided differences f[x0], f[x0,x1], ...:
 * one per point, in the order of the x given to fit. */
CURVANTA_API int32_t curvanta_newton_coefficients(const curvanta_newton* handle, double* out_ptr, size_t n,
                                                  size_t* needed) CURVANTA_NOEXCEPT;

/* The Hermite coefficients over the doubled nodes: two per point. */
CURVANTA_API int32_t curvanta_hermite_coefficients(const curvanta_hermite* handle, double* out_ptr, size_t n,
                                                   size_t* needed) CURVANTA_NOEXCEPT;

/* Least squares: the degree + 1 coefficients, constant term first; the
 * coefficient of determination R^2 of the fit; the degree (from create, so
 * also before a fit). */
CURVANTA_API int32_t curvanta_least_squares_coefficients(const curvanta_least_squares* handle,
                                                         double* out_ptr, size_t n,
                                                         size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_least_squares_r_squared(const curvanta_least_squares* handle,
                                                      double* out_value) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_least_squares_degree(const curvanta_least_squares* handle,
                                                   size_t* out_value) CURVANTA_NOEXCEPT;

/* The number of spline segments: the number of points minus one. */
CURVANTA_API int32_t curvanta_cubic_spline_num_segments(const curvanta_cubic_spline* handle,
                                                        size_t* out_value) CURVANTA_NOEXCEPT;

/* Chebyshev: the n_points coefficients c_0 ... c_{n-1} of sum c_k T_k(u)
 * (c_0 already halved); the nodes, largest first (also before a fit); the
 * evaluation method, Clenshaw's recurrence (true) or the direct sum (false),
 * which keeps the fit. */
CURVANTA_API int32_t curvanta_chebyshev_coefficients(const curvanta_chebyshev* handle, double* out_ptr,
                                                     size_t n, size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_chebyshev_nodes(const curvanta_chebyshev* handle, double* out_ptr, size_t n,
                                              size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_chebyshev_set_method(curvanta_chebyshev* handle,
                                                   bool use_clenshaw) CURVANTA_NOEXCEPT;

/* A function of one double for curvanta_chebyshev_fit_function: writes f(x)
 * to *out_value and returns 0, or returns anything else to stop the fit. */
typedef int32_t (*curvanta_function)(double x, double* out_value, void* context);

/* Fits from func's values at the nodes: func is called once per node,
 * largest node first, with the context given here. The fit is made only
 * when every call returned 0; otherwise the previous fit stays and the
 * message is "func failed at node 3 (x = 0.5)" (the node's index and value).
 * A NULL func fails with "func must be non-null". */
CURVANTA_API int32_t curvanta_chebyshev_fit_function(curvanta_chebyshev* handle, curvanta_function func,
                                                     void* context) CURVANTA_NOEXCEPT;

/*
 * A new handle holding a copy of the given one's state (fitted or not): it
 * evaluates to the same bits and changes independently of the original. The
 * copy is destroyed with the family's destroy. NULL for a NULL handle (with
 * the family's null-handle message) or when memory runs out; clears the
 * last error on success.
 */
CURVANTA_API curvanta_linear* curvanta_linear_copy(const curvanta_linear* handle) CURVANTA_NOEXCEPT;
CURVANTA_API curvanta_lagrange* curvanta_lagrange_copy(const curvanta_lagrange* handle) CURVANTA_NOEXCEPT;
CURVANTA_API curvanta_newton* curvanta_newton_copy(const curvanta_newton* handle) CURVANTA_NOEXCEPT;
CURVANTA_API curvanta_quadratic* curvanta_quadratic_copy(const curvanta_quadratic* handle) CURVANTA_NOEXCEPT;
CURVANTA_API curvanta_cubic_spline* curvanta_cubic_spline_copy(const curvanta_cubic_spline* handle)
    CURVANTA_NOEXCEPT;
CURVANTA_API curvanta_hermite* curvanta_hermite_copy(const curvanta_hermite* handle) CURVANTA_NOEXCEPT;
CURVANTA_API curvanta_least_squares* curvanta_least_squares_copy(const curvanta_least_squares* handle)
    CURVANTA_NOEXCEPT;
CURVANTA_API curvanta_rbf* curvanta_rbf_copy(const curvanta_rbf* handle) CURVANTA_NOEXCEPT;
CURVANTA_API curvanta_chebyshev* curvanta_chebyshev_copy(const curvanta_chebyshev* handle) CURVANTA_NOEXCEPT;
CURVANTA_API curvanta_cubic_hermite* curvanta_cubic_hermite_copy(const curvanta_cubic_hermite* handle)
    CURVANTA_NOEXCEPT;
CURVANTA_API curvanta_pchip* curvanta_pchip_copy(const curvanta_pchip* handle) CURVANTA_NOEXCEPT;
CURVANTA_API curvanta_akima* curvanta_akima_copy(const curvanta_akima* handle) CURVANTA_NOEXCEPT;
CURVANTA_API curvanta_steffen* curvanta_steffen_copy(const curvanta_steffen* handle) CURVANTA_NOEXCEPT;
CURVANTA_API curvanta_step* curvanta_step_copy(const curvanta_step* handle) CURVANTA_NOEXCEPT;

/*
 * Out of range: curvanta_<family>_set_extrapolation(handle, mode, below,
 * above) sets what eval, eval_many, derivative_many and integrate answer
 * outside the data's range, one of the CURVANTA_EXTRAPOLATE_* modes:
 *
 *   EXTEND    the interpolant's own formula continued
 *   HOLD      the interpolant's value at the nearer end of the range
 *   NAN       NaN
 *   RAISE     fail with "x value <x> is outside interpolation range
 *             [<lo>, <hi>]" (eval_many checks every point before it writes)
 *   PERIODIC  x wrapped into the range with period (end - start)
 *   FILL      the constant below below the range and above above it
 *
 * below and above count for FILL only (other modes keep 0.0). The range is
 * [first knot, last knot] for linear, quadratic, cubic_spline and the
 * piecewise Hermite and step families (cubic_hermite, pchip, akima, steffen,
 * step), [min x, max x] of the points for lagrange, newton, hermite and
 * least_squares, [min centre, max centre] for rbf and [x_min, x_max] for
 * chebyshev; its ends are inside, and a NaN x gives NaN under every mode. A
 * derivative outside is that of what eval gives there (0.0 for HOLD and
 * FILL); an integral counts what eval gives over the stretches outside. Each
 * handle starts with its family's default, which is also Python's: HOLD for
 * linear and step, RAISE for chebyshev, PERIODIC for a cubic spline created
 * with CURVANTA_SPLINE_PERIODIC ends, EXTEND for the others. An unknown mode
 * fails ("unknown extrapolation mode 9, expected 0 to 5
 * (CURVANTA_EXTRAPOLATE_*)") and keeps the rule.
 *
 * curvanta_<family>_get_extrapolation(handle, mode, below, above) writes the
 * rule to the three out-parameters, none of which may be NULL. A state
 * (below) carries a rule other than the default as three more values after
 * all others: the mode, below, above.
 */
#define CURVANTA_EXTRAPOLATE_EXTEND 0
#define CURVANTA_EXTRAPOLATE_HOLD 1
#define CURVANTA_EXTRAPOLATE_NAN 2
#define CURVANTA_EXTRAPOLATE_RAISE 3
#define CURVANTA_EXTRAPOLATE_PERIODIC 4
#define CURVANTA_EXTRAPOLATE_FILL 5
CURVANTA_API int32_t curvanta_linear_set_extrapolation(curvanta_linear* handle, int32_t mode, double below,
                                                       double above) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_linear_get_extrapolation(const curvanta_linear* handle, int32_t* mode,
                                                       double* below, double* above) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_lagrange_set_extrapolation(curvanta_lagrange* handle, int32_t mode,
                                                         double below, double above) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_lagrange_get_extrapolation(const curvanta_lagrange* handle, int32_t* mode,
                                                         double* below, double* above) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_newton_set_extrapolation(curvanta_newton* handle, int32_t mode, double below,
                                                       double above) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_newton_get_extrapolation(const curvanta_newton* handle, int32_t* mode,
                                                       double* below, double* above) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_quadratic_set_extrapolation(curvanta_quadratic* handle, int32_t mode,
                                                          double below, double above) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_quadratic_get_extrapolation(const curvanta_quadratic* handle, int32_t* mode,
                                                          double* below, double* above) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_cubic_spline_set_extrapolation(curvanta_cubic_spline* handle, int32_t mode,
                                                             double below, double above) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_cubic_spline_get_extrapolation(const curvanta_cubic_spline* handle,
                                                             int32_t* mode, double* below,
                                                             double* above) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_hermite_set_extrapolation(curvanta_hermite* handle, int32_t mode, double below,
                                                        double above) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_hermite_get_extrapolation(const curvanta_hermite* handle, int32_t* mode,
                                                        double* below, double* above) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_least_squares_set_extrapolation(curvanta_least_squares* handle, int32_t mode,
                                                              double below, double above) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_least_squares_get_extrapolation(const curvanta_least_squares* handle,
                                                              int32_t* mode, double* below,
                                                              double* above) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_rbf_set_extrapolation(curvanta_rbf* handle, int32_t mode, double below,
                                                    double above) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_rbf_get_extrapolation(const curvanta_rbf* handle, int32_t* mode, double* below,
                                                    double* above) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_chebyshev_set_extrapolation(curvanta_chebyshev* handle, int32_t mode,
                                                          double below, double above) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_chebyshev_get_extrapolation(const curvanta_chebyshev* handle, int32_t* mode,
                                                          double* below, double* above) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_cubic_hermite_set_extrapolation(curvanta_cubic_hermite* handle, int32_t mode,
                                                              double below, double above) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_cubic_hermite_get_extrapolation(const curvanta_cubic_hermite* handle,
                                                              int32_t* mode, double* below,
                                                              double* above) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_pchip_set_extrapolation(curvanta_pchip* handle, int32_t mode, double below,
                                                      double above) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_pchip_get_extrapolation(const curvanta_pchip* handle, int32_t* mode,
                                                      double* below, double* above) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_akima_set_extrapolation(curvanta_akima* handle, int32_t mode, double below,
                                                      double above) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_akima_get_extrapolation(const curvanta_akima* handle, int32_t* mode,
                                                      double* below, double* above) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_steffen_set_extrapolation(curvanta_steffen* handle, int32_t mode, double below,
                                                        double above) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_steffen_get_extrapolation(const curvanta_steffen* handle, int32_t* mode,
                                                        double* below, double* above) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_step_set_extrapolation(curvanta_step* handle, int32_t mode, double below,
                                                     double above) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_step_get_extrapolation(const curvanta_step* handle, int32_t* mode,
                                                     double* below, double* above) CURVANTA_NOEXCEPT;

/*
 * Description: curvanta_<family>_describe(handle, out_ptr, n, needed) writes
 * the text that Python's repr gives for the same interpolator, byte for byte
 * (UTF-8: least squares writes "R\xC2\xB2"), and a terminating zero. It
 * writes the text's length plus one (the zero counted, as curvanta_last_error
 * counts it) to *needed when needed is not NULL; out_ptr NULL with n 0 only
 * asks for that size. Unlike the getters of doubles, a larger output is fine:
 * n must be at least the size, else it fails with "the description needs 42
 * bytes with its terminating zero, the output has 10" and writes nothing to
 * out_ptr. A NULL handle fails with the family's null-handle message.
 *
 *     size_t size;
 *     curvanta_rbf_describe(h, NULL, 0, &size);   then allocate size chars
 *     curvanta_rbf_describe(h, text, size, NULL);
 *
 * State: curvanta_<family>_state(handle, out_ptr, n, needed) gives what
 * Python pickles for the same interpolator, fitted or not, as doubles that a
 * caller can keep (a MATLAB .mat file, a binary file) and give to
 * curvanta_<family>_from_state(state, n) for a new handle that evaluates to
 * the same bits and describes itself with the same text. state follows the
 * getters' convention above (n must equal the number of values; "state and
 * output must have the same length (12 vs 3)"). The values are
 *
 *     tag, parameters..., fitted, then per sequence its length and values,
 *     then trailing parameters
 *
 * tag is 1000 * version + the family's number (version 1; linear 1,
 * lagrange 2, newton 3, quadratic 4, cubic_spline 5, hermite 6,
 * least_squares 7, rbf 8, chebyshev 9, cubic_hermite 10, pchip 11, akima 12,
 * steffen 13, step 14: a linear state starts with 1001). The parameters:
 * least_squares its degree; rbf its kernel id (CURVANTA_RBF_*) and epsilon;
 * chebyshev n_points, x_min, x_max and use_clenshaw (as set_method left it);
 * akima its method (CURVANTA_AKIMA_*); step its kind (CURVANTA_STEP_*).
 * fitted is 1 or 0, and an unfitted state has every sequence empty (length
 * 0). The sequences: linear x, y; lagrange x, y and the barycentric weights
 * and weighted y; newton x and its coefficients; quadratic x and the
 * coefficients; cubic_spline x and a, b, c, d, x_start of each segment;
 * hermite x, y, dy; least_squares x, y; rbf x and the weights; chebyshev the
 * coefficients; cubic_hermite x, y, dy (sorted); pchip, akima, steffen and
 * step x, y (sorted; a refit chooses the same slopes). A cubic spline created with end conditions
 * other than not-a-knot then has five more: the kind (CURVANTA_SPLINE_*), the
 * left order and value, the right order and value (written for not-a-knot
 * too when a rule follows). A rule out of range other than the family's
 * default follows last: its CURVANTA_EXTRAPOLATE_* mode, below and above. Counts, lengths and codes
 * are whole numbers from 0 to 2^53 (a least-squares degree above 2^53 has no
 * state: state fails).
 *
 * from_state checks the whole state before it makes anything, never reads
 * beyond state[n - 1], and returns NULL with a message "invalid state for
 * LinearInterpolator: <reason>" for a state that is empty, of another family
 * or version, shorter or longer than its fields, has a length, count, flag or
 * code that is not one, or parameters or data that the family's create and
 * fit refuse; it fails with "state must be non-null" for a NULL state with n
 * > 0, and clears the last error on success. The handle is destroyed with
 * the family's destroy.
 */
CURVANTA_API int32_t curvanta_linear_describe(const curvanta_linear* handle, char* out_ptr, size_t n,
                                              size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_linear_state(const curvanta_linear* handle, double* out_ptr, size_t n,
                                           size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API curvanta_linear* curvanta_linear_from_state(const double* state, size_t n) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_lagrange_describe(const curvanta_lagrange* handle, char* out_ptr, size_t n,
                                                size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_lagrange_state(const curvanta_lagrange* handle, double* out_ptr, size_t n,
                                             size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API curvanta_lagrange* curvanta_lagrange_from_state(const double* state, size_t n) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_newton_describe(const curvanta_newton* handle, char* out_ptr, size_t n,
                                              size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_newton_state(const curvanta_newton* handle, double* out_ptr, size_t n,
                                           size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API curvanta_newton* curvanta_newton_from_state(const double* state, size_t n) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_quadratic_describe(const curvanta_quadratic* handle, char* out_ptr, size_t n,
                                                 size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_quadratic_state(const curvanta_quadratic* handle, double* out_ptr, size_t n,
                                              size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API curvanta_quadratic* curvanta_quadratic_from_state(const double* state,
                                                               size_t n) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_cubic_spline_describe(const curvanta_cubic_spline* handle, char* out_ptr,
                                                    size_t n, size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_cubic_spline_state(const curvanta_cubic_spline* handle, double* out_ptr,
                                                 size_t n, size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API curvanta_cubic_spline* curvanta_cubic_spline_from_state(const double* state,
                                                                     size_t n) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_hermite_describe(const curvanta_hermite* handle, char* out_ptr, size_t n,
                                               size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_hermite_state(const curvanta_hermite* handle, double* out_ptr, size_t n,
                                            size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API curvanta_hermite* curvanta_hermite_from_state(const double* state, size_t n) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_least_squares_describe(const curvanta_least_squares* handle, char* out_ptr,
                                                     size_t n, size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_least_squares_state(const curvanta_least_squares* handle, double* out_ptr,
                                                  size_t n, size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API curvanta_least_squares* curvanta_least_squares_from_state(const double* state,
                                                                       size_t n) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_rbf_describe(const curvanta_rbf* handle, char* out_ptr, size_t n,
                                           size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_rbf_state(const curvanta_rbf* handle, double* out_ptr, size_t n,
                                        size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API curvanta_rbf* curvanta_rbf_from_state(const double* state, size_t n) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_chebyshev_describe(const curvanta_chebyshev* handle, char* out_ptr, size_t n,
                                                 size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_chebyshev_state(const curvanta_chebyshev* handle, double* out_ptr, size_t n,
                                              size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API curvanta_chebyshev* curvanta_chebyshev_from_state(const double* state,
                                                               size_t n) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_cubic_hermite_describe(const curvanta_cubic_hermite* handle, char* out_ptr,
                                                     size_t n, size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_cubic_hermite_state(const curvanta_cubic_hermite* handle, double* out_ptr,
                                                  size_t n, size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API curvanta_cubic_hermite* curvanta_cubic_hermite_from_state(const double* state,
                                                                       size_t n) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_pchip_describe(const curvanta_pchip* handle, char* out_ptr, size_t n,
                                             size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_pchip_state(const curvanta_pchip* handle, double* out_ptr, size_t n,
                                          size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API curvanta_pchip* curvanta_pchip_from_state(const double* state, size_t n) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_akima_describe(const curvanta_akima* handle, char* out_ptr, size_t n,
                                             size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_akima_state(const curvanta_akima* handle, double* out_ptr, size_t n,
                                          size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API curvanta_akima* curvanta_akima_from_state(const double* state, size_t n) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_steffen_describe(const curvanta_steffen* handle, char* out_ptr, size_t n,
                                               size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_steffen_state(const curvanta_steffen* handle, double* out_ptr, size_t n,
                                            size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API curvanta_steffen* curvanta_steffen_from_state(const double* state, size_t n) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_step_describe(const curvanta_step* handle, char* out_ptr, size_t n,
                                            size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API int32_t curvanta_step_state(const curvanta_step* handle, double* out_ptr, size_t n,
                                         size_t* needed) CURVANTA_NOEXCEPT;
CURVANTA_API curvanta_step* curvanta_step_from_state(const double* state, size_t n) CURVANTA_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* CURVANTA_H */
