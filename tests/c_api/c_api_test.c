/* The C interface as a C caller sees it: the very library that Python
 * imports, loaded with dlopen into a process with no Python. Each check
 * prints on failure; the last line is the summary "N passed, N failed".
 *
 * usage: c_api_test LIBRARY */
#include <dlfcn.h>
#include <math.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "curvanta.h"
#include "methods.h"

/* One pointer per exported function, named like the function with a p_ in
 * front, loaded by name from the registry's list. */
#define CURVANTA_FUNCTION(name) static __typeof__(&name) p_##name;
/* Expands the registry's list with the macro just defined: each function gets a static pointer of
   the exact type of its prototype in curvanta.h, so a call through p_ that disagrees with the
   header fails to compile. The pointers start null and are set only by load. */
CURVANTA_ALL_FUNCTIONS
#undef CURVANTA_FUNCTION

static int load(const char* path) {
    /* RTLD_NOW resolves every symbol at load time, so a library with an unresolved dependency
       fails here rather than at some later call. RTLD_LOCAL keeps its symbols out of the global
       namespace, so dlsym on this handle is the only way to reach them. The handle is never
       closed, so the pointers stay valid until exit. */
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (lib == NULL) {
        fprintf(stderr, "dlopen failed: %s\n", dlerror());
        return 0;
    }
    /* Built from the same list as the pointers, so the names and slots match one for one; #name
       turns each function name into the string that dlsym looks up. */
    struct {
        const char* name;
        void** slot;
    } functions[] = {
#define CURVANTA_FUNCTION(name) {#name, (void**)&p_##name},
        CURVANTA_ALL_FUNCTIONS
#undef CURVANTA_FUNCTION
    };
    /* Stays 1 only if every name resolves. The loop does not stop at the first missing export, so
       one run prints every missing name. */
    int ok = 1;
    for (size_t i = 0; i < sizeof functions / sizeof functions[0]; ++i) {
        *functions[i].slot = dlsym(lib, functions[i].name);
        if (*functions[i].slot == NULL) {
            fprintf(stderr, "missing export: %s\n", functions[i].name);
            ok = 0;
        }
    }
    /* 0 makes main print the usage line and exit with 2, before any test runs. */
    return ok;
}

/* Static, so both start at zero; CHECK is the only code that changes them, and main prints them
   and derives the exit status from failed. */
static int passed, failed;

/* The do/while(0) makes the macro a single statement, so it can follow an unbraced if. cond is
   evaluated exactly once, and #cond prints its source text on failure. */
#define CHECK(cond)                                                                  \
    do {                                                                             \
        if (cond) {                                                                  \
            ++passed;                                                                \
        } else {                                                                     \
            ++failed;                                                                \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
        }                                                                            \
    } while (0)

/* The buffer is static, so the returned pointer is overwritten by the next call. The threads in
   this file therefore use their own buffers. A message longer than 511 bytes is cut to fit, as the
   8-byte case in test_last_error_contract shows. */
static const char* last_error(void) {
    static char buffer[512];
    p_curvanta_last_error(buffer, sizeof buffer);
    return buffer;
}

/* Compares the whole text, so a message with extra words fails. On a mismatch it reads the error a
   second time only to print it; reading does not clear the slot, so both reads see the same text. */
static int error_is(const char* expected) {
    if (strcmp(last_error(), expected) == 0) return 1;
    fprintf(stderr, "  last error: \"%s\"\n  expected:   \"%s\"\n", last_error(), expected);
    return 0;
}

/* It runs first in main, so no earlier test's failure can be in the slot. A return of 1 from a
   size query means the stored message is empty, because the count includes the terminating zero. */
static void test_last_error_contract(void) {
    curvanta_linear* h = p_curvanta_linear_create();
    double v;
    /* A null buffer with size 0 only asks for the size: 1, the terminator alone, because nothing
       has failed yet in this thread. */
    CHECK(p_curvanta_last_error(NULL, 0) == 1);
    CHECK(p_curvanta_linear_eval(h, 0.5, &v) == -1);
    const char* text = "Interpolator not fitted. Call fit(x, y) first.";
    /* The size reported is the full message plus its terminator, whatever buffer is given. A
       caller can query first and then allocate exactly that many bytes. */
    CHECK(p_curvanta_last_error(NULL, 0) == strlen(text) + 1);
    CHECK(error_is(text));
    char small[8];
    memset(small, 'x', sizeof small);
    /* An 8-byte buffer gets the first 7 characters and a zero, while the return value still
       reports the full size, so a caller can see that the text was cut. */
    CHECK(p_curvanta_last_error(small, sizeof small) == strlen(text) + 1);
    CHECK(memcmp(small, "Interpo", 8) == 0); /* 7 bytes and the terminator */
    char one = 'x';
    /* With room for one byte, only the terminator is written, so the result is the empty string. */
    p_curvanta_last_error(&one, 1);
    CHECK(one == '\0');
    CHECK(error_is(text)); /* reading does not clear */
    /* A success clears; destroy leaves the slot alone. */
    CHECK(p_curvanta_linear_eval_many(h, &v, 0, &v) == 0);
    CHECK(p_curvanta_last_error(NULL, 0) == 1);
    /* The eval fails again, so the message is back before destroy is tested. */
    CHECK(p_curvanta_linear_eval(h, 0.5, &v) == -1);
    /* Neither destroying a real handle nor destroy(NULL) touches the error slot: the fit message
       is still there afterwards. */
    p_curvanta_linear_destroy(h);
    p_curvanta_linear_destroy(NULL);
    CHECK(error_is(text));
}

static void test_linear(void) {
    /* The x values are deliberately unsorted, and every output starts at -1 so that a value never
       written is visible. */
    double x[] = {2, 0, 1}, y[] = {4, 0, 1}, v = -1, out[4] = {-1, -1, -1, -1};
    curvanta_linear* h = p_curvanta_linear_create();
    CHECK(h != NULL);
    /* The null handle is reported before any argument check, and a null array before a length
       mismatch or an empty input. */
    CHECK(p_curvanta_linear_fit(NULL, x, 3, y, 3) == -1 && error_is("linear handle is null"));
    CHECK(p_curvanta_linear_fit(h, NULL, 3, y, 3) == -1 && error_is("x_ptr and y_ptr must be non-null"));
    CHECK(p_curvanta_linear_fit(h, x, 3, y, 2) == -1 && error_is("x and y must have the same length"));
    CHECK(p_curvanta_linear_fit(h, x, 0, y, 0) == -1 && error_is("x and y cannot be empty"));
    /* A successful fit empties the message, so error_is("") checks that it was cleared. */
    CHECK(p_curvanta_linear_fit(h, x, 3, y, 3) == 0 && error_is(""));
    CHECK(x[0] == 2 && y[0] == 4); /* the caller's arrays are not sorted */
    /* Sorted, the points are (0,0), (1,1), (2,4). 1.5 lies halfway between (1,1) and (2,4): 1 +
       0.5 * 3 = 2.5. */
    CHECK(p_curvanta_linear_eval(h, 1.5, &v) == 0 && v == 2.5);
    CHECK(p_curvanta_linear_eval(NULL, 1.5, &v) == -1 && error_is("linear handle is null"));
    CHECK(p_curvanta_linear_eval(h, 1.5, NULL) == -1 && error_is("out_value must be non-null"));
    double xs[] = {-5, 0.5, 1.5, 10};
    CHECK(p_curvanta_linear_eval_many(h, xs, 4, out) == 0);
    /* Outside the range the default rule for linear holds the nearer end: -5 gives y at x = 0,
       which is 0, and 10 gives y at x = 2, which is 4. */
    CHECK(out[0] == 0 && out[1] == 0.5 && out[2] == 2.5 && out[3] == 4);
    CHECK(p_curvanta_linear_eval_many(h, NULL, 0, out) == -1 &&
          error_is("x_ptr and out_ptr must be non-null"));
    /* Two equal x values make the fit fail. The next eval shows that the handle still answers with
       the earlier fit. */
    double dup[] = {0, 1, 1};
    CHECK(p_curvanta_linear_fit(h, dup, 3, y, 3) == -1 && error_is("x values must be distinct"));
    CHECK(p_curvanta_linear_eval(h, 1.5, &v) == 0 && v == 2.5); /* the failed fit kept the old one */
    p_curvanta_linear_destroy(h);
}

static void test_chebyshev(void) {
    double v = -1, out[3] = {-1, -1, -1};
    /* n_points 0 and an empty range, with x_min equal to x_max, both make create return NULL with
       a message instead of a handle. */
    CHECK(p_curvanta_chebyshev_create(0, -1, 1, true) == NULL && error_is("n_points must be positive"));
    CHECK(p_curvanta_chebyshev_create(3, 1, 1, true) == NULL && error_is("x_min must be less than x_max"));
    curvanta_chebyshev* h = p_curvanta_chebyshev_create(3, 0, 2, true);
    CHECK(h != NULL && error_is(""));
    /* With a null handle and a null out pointer together, the out pointer is reported. Chebyshev
       checks out_value before the handle, in the opposite order to linear. */
    CHECK(p_curvanta_chebyshev_eval(NULL, 0.5, NULL) == -1 && error_is("out_value must be non-null"));
    CHECK(p_curvanta_chebyshev_eval(NULL, 0.5, &v) == -1 && error_is("chebyshev handle is null"));
    /* Unlike linear, an unfitted Chebyshev handle fails even an empty batch. With n = 0 any
       non-null pointer passes the pointer check, so out serves as the input here. */
    CHECK(p_curvanta_chebyshev_eval_many(h, out, 0, out) == -1 &&
          error_is("Interpolator not fitted. Call fit(y) first."));
    /* The null input is reported ahead of the unfitted state, so the pointer check comes first. */
    CHECK(p_curvanta_chebyshev_eval_many(h, NULL, 0, out) == -1 && error_is("pointer must not be null"));
    CHECK(p_curvanta_chebyshev_fit(h, NULL, 3) == -1 && error_is("pointer must not be null"));
    double y[] = {5, 5, 5}; /* a constant */
    CHECK(p_curvanta_chebyshev_fit(h, y, 3) == 0);
    /* A constant's interpolant is that constant everywhere in [0, 2], within rounding. */
    CHECK(p_curvanta_chebyshev_eval(h, 0.5, &v) == 0 && fabs(v - 5) < 1e-12);
    /* 3.0 is beyond x_max = 2, and Chebyshev's default rule (RAISE in default_rule) turns that
       into a failure. */
    CHECK(p_curvanta_chebyshev_eval(h, 3.0, &v) == -1 &&
          strstr(last_error(), "outside interpolation range") != NULL);
    p_curvanta_chebyshev_destroy(h);
}

static void test_polynomial_families(void) {
    /* y = x^2 and dy = 2x at x = 0, 1, 2, so every family here should reproduce x^2. */
    double x[] = {0, 1, 2}, y[] = {0, 1, 4}, dy[] = {0, 2, 4}, v = -1, out[2];
    curvanta_hermite* h = p_curvanta_hermite_create();
    CHECK(p_curvanta_hermite_eval(h, 0.5, &v) == -1 &&
          error_is("Interpolator not fitted. Call fit(x, y, dy) first."));
    CHECK(p_curvanta_hermite_fit(NULL, x, 3, y, 3, dy, 3) == -1 && error_is("hermite handle is null"));
    CHECK(p_curvanta_hermite_fit(h, x, 3, y, 3, NULL, 3) == -1 &&
          error_is("x_ptr, y_ptr, and dy_ptr must be non-null"));
    CHECK(p_curvanta_hermite_fit(h, x, 3, y, 3, dy, 2) == -1 &&
          error_is("x, y, and dy must all have the same length"));
    CHECK(p_curvanta_hermite_fit(h, x, 0, y, 0, dy, 0) == -1 && error_is("x, y, and dy cannot be empty"));
    CHECK(p_curvanta_hermite_fit(h, x, 3, y, 3, dy, 3) == 0);
    /* The Hermite fit matches both values and slopes of x^2, so at 1.5 it gives 2.25 within
       rounding. */
    CHECK(p_curvanta_hermite_eval(h, 1.5, &v) == 0 && fabs(v - 2.25) < 1e-12);
    p_curvanta_hermite_destroy(h);

    curvanta_lagrange* l = p_curvanta_lagrange_create();
    /* An empty batch succeeds on a Lagrange handle that was never fitted. */
    CHECK(p_curvanta_lagrange_eval_many(l, x, 0, out) == 0); /* n = 0 needs no fit */
    CHECK(p_curvanta_lagrange_fit(l, x, 3, y, 3) == 0);
    /* Compared with ==, so this pins the exact rounding of the Lagrange evaluation at 1.5 through
       three points, one unit in the last place below 2.25. */
    CHECK(p_curvanta_lagrange_eval(l, 1.5, &v) == 0 && v == 2.2499999999999996);
    CHECK(p_curvanta_lagrange_update_y(l, NULL, 3) == -1 && error_is("y_ptr must be non-null"));
    CHECK(p_curvanta_lagrange_update_y(l, y, 0) == -1 && error_is("y cannot be empty"));
    CHECK(p_curvanta_lagrange_add_point(NULL, 3, 9) == -1 && error_is("lagrange handle is null"));
    /* Adding an x that is already present fails, with the value shown in the message. */
    CHECK(p_curvanta_lagrange_add_point(l, 1, 9) == -1 && error_is("x_new 1 already exists"));
    /* (3, 9) is still on x^2. After the added point the value at 1.5 comes out as exactly 2.25. */
    CHECK(p_curvanta_lagrange_add_point(l, 3, 9) == 0);
    CHECK(p_curvanta_lagrange_eval(l, 1.5, &v) == 0 && v == 2.25);
    /* After add_point the handle has four x values, so update_y needs four: 2x^2 at 0, 1, 2, 3. At
       1.5 that gives 2 * 2.25 = 4.5. */
    double y4[] = {0, 2, 8, 18};
    CHECK(p_curvanta_lagrange_update_y(l, y4, 4) == 0);
    CHECK(p_curvanta_lagrange_eval(l, 1.5, &v) == 0 && v == 4.5);
    p_curvanta_lagrange_destroy(l);

    curvanta_newton* nw = p_curvanta_newton_create();
    CHECK(p_curvanta_newton_fit(nw, NULL, 3, y, 3) == -1 && error_is("x_ptr and y_ptr must be non-null"));
    CHECK(p_curvanta_newton_fit(nw, x, 3, y, 3) == 0);
    double xs[] = {0.5, 3};
    /* Newton's polynomial is x^2 itself: 0.25 at 0.5, and 9 at 3, beyond the data, where the
       default extends the polynomial. */
    CHECK(p_curvanta_newton_eval_many(nw, xs, 2, out) == 0 && out[0] == 0.25 && out[1] == 9);
    p_curvanta_newton_destroy(nw);
}

static void test_fitting_families(void) {
    /* y = 2x + 1 exactly, so a degree-1 least-squares fit recovers the line. */
    double x[] = {0, 1, 2, 3}, y[] = {1, 3, 5, 7}, v = -1, w[4] = {-1, -1, -1, -1};
    curvanta_least_squares* ls = p_curvanta_least_squares_create(1);
    CHECK(ls != NULL);
    CHECK(p_curvanta_least_squares_fit(ls, NULL, 4, y, 4) == -1 && error_is("pointer is null"));
    CHECK(p_curvanta_least_squares_fit(ls, x, 4, y, 3) == -1 &&
          error_is("x and y must have the same length (4 vs 3)"));
    CHECK(p_curvanta_least_squares_fit(ls, x, 4, y, 4) == 0);
    /* 2 * 1.5 + 1 = 4, within rounding. */
    CHECK(p_curvanta_least_squares_eval(ls, 1.5, &v) == 0 && fabs(v - 4) < 1e-12);
    p_curvanta_least_squares_destroy(ls);

    /* Kernel id 5 is refused when the handle is created, and so is an epsilon of 0. */
    CHECK(p_curvanta_rbf_create(5, 1.0) == NULL && error_is("Unknown kernel id"));
    CHECK(p_curvanta_rbf_create(0, 0.0) == NULL && error_is("epsilon must be positive"));
    /* Regression: a NaN epsilon was let through and made every kernel value NaN. */
    CHECK(p_curvanta_rbf_create(0, NAN) == NULL && error_is("epsilon must be positive"));
    /* Negative infinity is refused with the same message as NaN and zero. */
    CHECK(p_curvanta_rbf_create(0, -INFINITY) == NULL && error_is("epsilon must be positive"));
    curvanta_rbf* r = p_curvanta_rbf_create(CURVANTA_RBF_GAUSSIAN, 1.0);
    /* rbf_count reports 0 for a null handle and for an unfitted one, instead of failing. */
    CHECK(p_curvanta_rbf_count(NULL) == 0 && p_curvanta_rbf_count(r) == 0);
    CHECK(p_curvanta_rbf_weights(r, w, 4) == -1 &&
          error_is("Interpolator not fitted. Call fit(x, y) first."));
    CHECK(p_curvanta_rbf_fit(r, x, 4, NULL, 4) == -1 && error_is("pointer must not be null"));
    CHECK(p_curvanta_rbf_fit(r, x, 4, y, 4) == 0);
    /* After the fit there is one weight per data point: four. */
    CHECK(p_curvanta_rbf_count(r) == 4);
    CHECK(p_curvanta_rbf_weights(r, NULL, 4) == -1 && error_is("out_ptr must be non-null"));
    /* The output length must equal the weight count. A buffer of 3 against 4 weights fails and
       names both numbers. */
    CHECK(p_curvanta_rbf_weights(r, w, 3) == -1 &&
          error_is("weights and output must have the same length (4 vs 3)"));
    /* w[0] no longer holds its -1 sentinel, so the weights were written. */
    CHECK(p_curvanta_rbf_weights(r, w, 4) == 0 && w[0] != -1);
    /* The RBF interpolant passes through its data points: at x = 2 it gives y = 5, within 1e-9. */
    CHECK(p_curvanta_rbf_eval(r, 2.0, &v) == 0 && fabs(v - 5) < 1e-9);
    p_curvanta_rbf_destroy(r);
}

static void test_piecewise_families(void) {
    /* y = x^3 at 0, 1, 2, 3. */
    double x[] = {0, 1, 2, 3}, y[] = {0, 1, 8, 27}, v = -1, out[2] = {-1, -1};
    curvanta_quadratic* q = p_curvanta_quadratic_create();
    CHECK(p_curvanta_quadratic_fit(NULL, x, 4, y, 4) == -1 && error_is("quadratic handle is null"));
    CHECK(p_curvanta_quadratic_fit(q, x, 4, y, 3) == -1 && error_is("x and y must have the same length"));
    /* The three-point minimum is checked before emptiness, so 0 points gets the same message as 2. */
    CHECK(p_curvanta_quadratic_fit(q, x, 2, y, 2) == -1 &&
          error_is("Quadratic interpolation requires at least 3 data points"));
    CHECK(p_curvanta_quadratic_fit(q, x, 0, y, 0) == -1 &&
          error_is("Quadratic interpolation requires at least 3 data points"));
    /* An empty batch succeeds without a fit, as it does for linear and Lagrange. */
    CHECK(p_curvanta_quadratic_eval_many(q, x, 0, out) == 0);
    CHECK(p_curvanta_quadratic_fit(q, x, 4, y, 4) == 0);
    /* At the knot x = 2 the quadratic gives the data value 8. */
    CHECK(p_curvanta_quadratic_eval(q, 2.0, &v) == 0 && fabs(v - 8) < 1e-12);
    p_curvanta_quadratic_destroy(q);

    curvanta_cubic_spline* c = p_curvanta_cubic_spline_create();
    CHECK(p_curvanta_cubic_spline_eval(c, 0.5, &v) == -1 &&
          error_is("Interpolator not fitted. Call fit(x, y) first."));
    /* A cubic spline needs two points, so a fit with one fails. */
    CHECK(p_curvanta_cubic_spline_fit(c, x, 1, y, 1) == -1 &&
          error_is("Cubic spline interpolation requires at least 2 data points"));
    CHECK(p_curvanta_cubic_spline_fit(c, x, 4, y, 4) == 0);
    double xs[] = {0.5, 2.5};
    /* Not-a-knot through four points of x^3 reproduces the cubic. */
    CHECK(p_curvanta_cubic_spline_eval_many(c, xs, 2, out) == 0 && fabs(out[0] - 0.125) < 1e-12 &&
          fabs(out[1] - 15.625) < 1e-12);
    p_curvanta_cubic_spline_destroy(c);
}

/* End conditions: each kind's defining property at the ends, the default's
 * bits for kind 0, and NULL with a message for bad arguments. */
static void test_spline_end_conditions(void) {
    /* Neither x nor y is evenly spaced or symmetric, so each end condition gives a different
       spline. */
    double x[] = {0, 1, 2.5, 3}, y[] = {1, 2, 0, 1}, v = -1, w = -1;
    /* The arguments are the kind, then the left end's derivative order and value, then the right
       end's, as the left/right messages below show. Kind 5 is outside the listed 0 to 4. */
    CHECK(
        p_curvanta_cubic_spline_create_bc(5, 1, 0, 1, 0) == NULL &&
        error_is(
            "unknown end condition kind 5 (0 not-a-knot, 1 natural, 2 clamped, 3 periodic, 4 derivatives)"));
    CHECK(p_curvanta_cubic_spline_create_bc(CURVANTA_SPLINE_DERIVATIVES, 3, 0, 1, 0) == NULL &&
          error_is("left end condition: the derivative order must be 1 or 2, got 3"));
    CHECK(p_curvanta_cubic_spline_create_bc(CURVANTA_SPLINE_DERIVATIVES, 1, 0, 2, NAN) == NULL &&
          error_is("right end condition: the value must be finite, got NaN"));

    curvanta_cubic_spline* plain = p_curvanta_cubic_spline_create();
    /* Not-a-knot ignores the orders and values: 7, 9 and NaN are accepted, and the memcmp below
       shows the result is bit for bit the default spline. */
    curvanta_cubic_spline* nak =
        p_curvanta_cubic_spline_create_bc(CURVANTA_SPLINE_NOT_A_KNOT, 7, NAN, 9, NAN);
    CHECK(nak != NULL && error_is(""));
    CHECK(p_curvanta_cubic_spline_fit(plain, x, 4, y, 4) == 0 &&
          p_curvanta_cubic_spline_fit(nak, x, 4, y, 4) == 0);
    CHECK(p_curvanta_cubic_spline_eval(plain, 0.3, &v) == 0 &&
          p_curvanta_cubic_spline_eval(nak, 0.3, &w) == 0 && memcmp(&v, &w, sizeof v) == 0);
    p_curvanta_cubic_spline_destroy(plain);
    p_curvanta_cubic_spline_destroy(nak);

    /* Clamped: flat at both ends, so values just inside barely move. */
    curvanta_cubic_spline* clamped = p_curvanta_cubic_spline_create_bc(CURVANTA_SPLINE_CLAMPED, 0, 0, 0, 0);
    CHECK(p_curvanta_cubic_spline_fit(clamped, x, 4, y, 4) == 0);
    /* Clamped to slope 0 at both ends, with y[0] = y[3] = 1. A step of 1e-4 inward moves the value
       only by about the square of the step, well under 1e-6. */
    CHECK(p_curvanta_cubic_spline_eval(clamped, 1e-4, &v) == 0 && fabs(v - 1) < 1e-6);
    CHECK(p_curvanta_cubic_spline_eval(clamped, 3 - 1e-4, &v) == 0 && fabs(v - 1) < 1e-6);
    p_curvanta_cubic_spline_destroy(clamped);

    /* Natural: linear near the ends, so the end segment continues straight. */
    curvanta_cubic_spline* natural = p_curvanta_cubic_spline_create_bc(CURVANTA_SPLINE_NATURAL, 0, 0, 0, 0);
    double a, b, c;
    CHECK(p_curvanta_cubic_spline_fit(natural, x, 4, y, 4) == 0);
    /* A natural end has zero second derivative at x = 0, so the second difference (a - b) - (b -
       c) over steps of 1e-3 is near zero. The point at -1e-3 is outside the range and is evaluated
       under the spline's default extend rule. */
    CHECK(p_curvanta_cubic_spline_eval(natural, -1e-3, &a) == 0 &&
          p_curvanta_cubic_spline_eval(natural, 0, &b) == 0 &&
          p_curvanta_cubic_spline_eval(natural, 1e-3, &c) == 0 && fabs((a - b) - (b - c)) < 1e-9);
    p_curvanta_cubic_spline_destroy(natural);

    /* Periodic: y[0] must equal y[n-1]; a failed fit keeps the handle unfitted. */
    curvanta_cubic_spline* periodic = p_curvanta_cubic_spline_create_bc(CURVANTA_SPLINE_PERIODIC, 0, 0, 0, 0);
    double y_open[] = {1, 2, 0, 1.5};
    /* y_open ends at 1.5, not y[0] = 1, so the periodic fit is refused and the message names both
       values. */
    CHECK(p_curvanta_cubic_spline_fit(periodic, x, 4, y_open, 4) == -1 &&
          error_is("y[0] must equal y[-1] for periodic end conditions, got y[0] = 1 and y[-1] = 1.5"));
    CHECK(p_curvanta_cubic_spline_fit(periodic, x, 4, y, 4) == 0);
    /* Periodic with y[0] = y[3] = 1: a - 1 is about slope * 1e-3 and b - 1 about -slope * 1e-3, so
       their sum vanishes when the slopes at both ends agree. */
    CHECK(p_curvanta_cubic_spline_eval(periodic, 1e-3, &a) == 0 &&
          p_curvanta_cubic_spline_eval(periodic, 3 - 1e-3, &b) == 0 &&
          fabs((a - 1) + (b - 1)) < 1e-5); /* the same slope at both ends */
    p_curvanta_cubic_spline_destroy(periodic);

    /* Prescribed derivatives: a cubic's own end slopes reproduce it. */
    double cx[] = {-1, 0, 0.5, 2, 3}, cy[5];
    /* cy = x^3 - x^2 + 2x in Horner form. Its slope 3x^2 - 2x + 2 is 3 + 2 + 2 = 7 at x = -1, and
       its second derivative 6x - 2 is 16 at x = 3. */
    for (int i = 0; i < 5; ++i) cy[i] = ((cx[i] - 1) * cx[i] + 2) * cx[i];
    curvanta_cubic_spline* pairs =
        p_curvanta_cubic_spline_create_bc(CURVANTA_SPLINE_DERIVATIVES, 1, 7, 2, 16);
    CHECK(p_curvanta_cubic_spline_fit(pairs, cx, 5, cy, 5) == 0);
    /* The expected value is the same polynomial at 1.25: (0.25 * 1.25 + 2) * 1.25 = 2.890625. */
    CHECK(p_curvanta_cubic_spline_eval(pairs, 1.25, &v) == 0 && fabs(v - ((0.25 * 1.25 + 2) * 1.25)) < 1e-12);
    p_curvanta_cubic_spline_destroy(pairs);
}

/* Chebyshev batches are validated block by block: a failure leaves the
 * failing block and everything after it as the caller gave it. */
static void test_chebyshev_partial_output(void) {
    /* Four nodes on [-1, 1] fitted to the constant 1, so every in-range value is 1. */
    curvanta_chebyshev* h = p_curvanta_chebyshev_create(4, -1, 1, true);
    double y[] = {1, 1, 1, 1}, xs[20], out[20];
    CHECK(p_curvanta_chebyshev_fit(h, y, 4) == 0);
    for (int i = 0; i < 20; ++i) {
        xs[i] = 0.01 * i;
        /* -7 marks outputs the call never wrote. */
        out[i] = -7;
    }
    xs[18] = 2.0; /* blocks: 16, then 4 (inputs 16..19) */
    CHECK(p_curvanta_chebyshev_eval_many(h, xs, 20, out) == -1);
    int written = 1, untouched = 1;
    /* All of the first block, inputs 0 to 15, was evaluated to 1. Inputs 16, 17 and 19 are in
       range too but stay -7, because they share a block with the bad input. */
    for (int i = 0; i < 16; ++i) written &= fabs(out[i] - 1) < 1e-12;
    for (int i = 16; i < 20; ++i) untouched &= out[i] == -7;
    CHECK(written && untouched);
    p_curvanta_chebyshev_destroy(h);
}

/* A huge count is an input problem, not a reason to end the caller's session. */
static void test_out_of_memory(void) {
    /* A request for 2^62 points fails with an "out of memory" message and returns NULL, and the
       process goes on. */
    CHECK(p_curvanta_chebyshev_create((size_t)1 << 62, -1, 1, true) == NULL && error_is("out of memory"));
    curvanta_least_squares* ls = p_curvanta_least_squares_create(SIZE_MAX); /* validated at fit, not here */
    double x[] = {0, 1}, y[] = {0, 1};
    /* The degree is accepted at create, but the fit with two points fails. */
    CHECK(ls != NULL && p_curvanta_least_squares_fit(ls, x, 2, y, 2) == -1);
    p_curvanta_least_squares_destroy(ls);
}

static void* thread_body(void* arg) {
    /* Even ids run the failing path and odd ids the succeeding one. Both threads loop at the same
       time, so a shared slot would let one thread's clear or message show up in the other's read. */
    const int id = *(const int*)arg;
    curvanta_linear* h = p_curvanta_linear_create();
    double x[] = {0, 1}, y[] = {0, 1}, v;
    int ok = 1;
    /* A buffer of the thread's own, because last_error's static buffer would be shared by both
       threads. */
    char buffer[128];
    for (int round = 0; round < 2000; ++round) {
        if (id % 2 == 0) {
            ok &= p_curvanta_linear_eval(h, 0.5, &v) == -1; /* unfitted: this thread's own error */
            p_curvanta_last_error(buffer, sizeof buffer);
            ok &= strcmp(buffer, "Interpolator not fitted. Call fit(x, y) first.") == 0;
        } else {
            ok &= p_curvanta_linear_fit(h, x, 2, y, 2) == 0;
            /* A fit success leaves this thread's slot empty, a size of 1, even while the other
               thread keeps setting its own message. */
            ok &= p_curvanta_last_error(NULL, 0) == 1;
        }
    }
    p_curvanta_linear_destroy(h);
    /* Any failed round makes the result NULL, which the join in the test counts as a failure. */
    return ok ? (void*)1 : NULL;
}

static void test_last_error_is_per_thread(void) {
    pthread_t threads[2];
    /* The ids live in this frame, which outlives both threads because they are joined before it
       returns. */
    int ids[2] = {0, 1};
    for (int i = 0; i < 2; ++i) CHECK(pthread_create(&threads[i], NULL, thread_body, &ids[i]) == 0);
    for (int i = 0; i < 2; ++i) {
        void* result = NULL;
        CHECK(pthread_join(threads[i], &result) == 0 && result != NULL);
    }
}

/* Every family of the registry: its own null-handle message from eval,
 * eval_many, derivative_many and integrate, destroy(NULL) as a no-op, and a
 * last_error that is the one function, not a copy. */
static void test_every_family(void) {
    /* out starts at -1 and must stay there, so no call with a null handle writes its output. */
    double x = 0.5, out = -1;
/* One expansion per registry row. Only family and null_handle are used; the other columns are
   named so the row's parameters line up. */
#define CHECK_FAMILY(family, Class, Core, null_handle, create, fit)                                    \
    CHECK(p_curvanta_##family##_eval(NULL, x, &out) == -1 && error_is(null_handle));                   \
    CHECK(p_curvanta_##family##_eval_many(NULL, &x, 1, &out) == -1 && error_is(null_handle));          \
    CHECK(p_curvanta_##family##_derivative_many(NULL, &x, 1, 1, &out) == -1 && error_is(null_handle)); \
    CHECK(p_curvanta_##family##_integrate(NULL, 0.0, x, &out) == -1 && error_is(null_handle));         \
    p_curvanta_##family##_destroy(NULL);                                                               \
    CHECK(p_curvanta_##family##_last_error == p_curvanta_last_error);
    CURVANTA_METHODS(CHECK_FAMILY)
#undef CHECK_FAMILY
    CHECK(out == -1);
}

/* The operations that the Python classes offer beyond fit and eval. */
static void test_updates_and_getters(void) {
    double x[] = {0, 1, 2}, y[] = {1, 3, 7}, v = -1, c[4] = {-1, -1, -1, -1};
    size_t n = 99;
    curvanta_linear* lin = p_curvanta_linear_create();
    /* update_y needs an existing fit, since the new y must match the fitted x. */
    CHECK(p_curvanta_linear_update_y(lin, y, 3) == -1 &&
          error_is("Interpolator not fitted. Call fit(x, y) first."));
    CHECK(p_curvanta_linear_fit(lin, x, 3, y, 3) == 0);
    CHECK(p_curvanta_linear_update_y(NULL, y, 3) == -1 && error_is("linear handle is null"));
    CHECK(p_curvanta_linear_update_y(lin, NULL, 3) == -1 && error_is("y_ptr must be non-null"));
    CHECK(p_curvanta_linear_update_y(lin, y, 0) == -1 && error_is("y cannot be empty"));
    /* The length must equal the fitted x's, 3 here, and the message gives both. */
    CHECK(p_curvanta_linear_update_y(lin, y, 2) == -1 && error_is("y must have length 3 (same as x), got 2"));
    double y2[] = {0, 2, 6};
    /* y2 = {0, 2, 6}: halfway between (0,0) and (1,2) gives 1. */
    CHECK(p_curvanta_linear_update_y(lin, y2, 3) == 0 && p_curvanta_linear_eval(lin, 0.5, &v) == 0 && v == 1);
    /* Linear's duplicate message differs in wording from Lagrange's ("x_new 1 already exists"). */
    CHECK(p_curvanta_linear_add_point(lin, 1, 5) == -1 && error_is("x_new = 1 already exists in the data"));
    /* (3, 10) extends the data, and 2.5 lies halfway between (2,6) and (3,10): 8. */
    CHECK(p_curvanta_linear_add_point(lin, 3, 10) == 0 && p_curvanta_linear_eval(lin, 2.5, &v) == 0 &&
          v == 8);
    p_curvanta_linear_destroy(lin);

    /* 1 + 2x + x^2 through three points: divided differences 1, 2, 1. */
    curvanta_newton* nw = p_curvanta_newton_create();
    /* n starts at 99 and is still 99 after the failure, so a failed call leaves the count
       unwritten. */
    CHECK(p_curvanta_newton_coefficients(nw, c, 3, &n) == -1 &&
          error_is("Interpolator not fitted. Call fit(x, y) first.") && n == 99);
    CHECK(p_curvanta_newton_fit(nw, x, 3, y, 3) == 0);
    CHECK(p_curvanta_newton_coefficients(NULL, c, 3, &n) == -1 && error_is("newton handle is null"));
    /* A null output with length 0 is a size query: it reports 3 and clears the message. */
    CHECK(p_curvanta_newton_coefficients(nw, NULL, 0, &n) == 0 && n == 3 && error_is(""));
    CHECK(p_curvanta_newton_coefficients(nw, NULL, 3, NULL) == -1 && error_is("out_ptr must be non-null"));
    /* A buffer too short fails, yet still reports the needed count 3 through n. */
    CHECK(p_curvanta_newton_coefficients(nw, c, 2, &n) == -1 && n == 3 &&
          error_is("coefficients and output must have the same length (3 vs 2)"));
    /* The divided differences of (0,1), (1,3), (2,7) are 1, (3 - 1) / 1 = 2, and ((7 - 3) - (3 -
       1)) / 2 = 1. c[3] stays -1, so only three values are written. */
    CHECK(p_curvanta_newton_coefficients(nw, c, 3, NULL) == 0 && c[0] == 1 && c[1] == 2 && c[2] == 1 &&
          c[3] == -1);
    p_curvanta_newton_destroy(nw);

    /* Hermite of x^2 from two points: two coefficients per point, z = 0, 0, 1, 1: 0, 0, 1, 0. */
    double dy[] = {0, 2};
    double sq[] = {0, 1};
    curvanta_hermite* he = p_curvanta_hermite_create();
    CHECK(p_curvanta_hermite_fit(he, x, 2, sq, 2, dy, 2) == 0);
    /* Two points give four coefficients, two per point. */
    CHECK(p_curvanta_hermite_coefficients(he, NULL, 0, &n) == 0 && n == 4);
    CHECK(p_curvanta_hermite_coefficients(he, c, 4, NULL) == 0 && c[0] == 0 && c[1] == 0 && c[2] == 1 &&
          c[3] == 0);
    p_curvanta_hermite_destroy(he);

    /* Least squares: exact data on 1 + 2x, so R^2 is 1. */
    double lx[] = {0, 1, 2, 3}, ly[] = {1, 3, 5, 7};
    size_t degree = 0;
    curvanta_least_squares* ls = p_curvanta_least_squares_create(1);
    /* The degree is readable before any fit: the value given to create. */
    CHECK(p_curvanta_least_squares_degree(ls, &degree) == 0 && degree == 1); /* before a fit */
    CHECK(p_curvanta_least_squares_degree(ls, NULL) == -1 && error_is("out_value must be non-null"));
    CHECK(p_curvanta_least_squares_r_squared(ls, &v) == -1 &&
          error_is("Interpolator not fitted. Call fit(x, y) first."));
    CHECK(p_curvanta_least_squares_r_squared(NULL, &v) == -1 && error_is("least squares handle is null"));
    CHECK(p_curvanta_least_squares_fit(ls, lx, 4, ly, 4) == 0);
    /* Exact data gives R^2 of exactly 1, compared with ==. */
    CHECK(p_curvanta_least_squares_r_squared(ls, &v) == 0 && v == 1);
    /* Degree 1 has two coefficients: the intercept 1 and the slope 2. */
    CHECK(p_curvanta_least_squares_coefficients(ls, c, 2, &n) == 0 && n == 2 && fabs(c[0] - 1) < 1e-12 &&
          fabs(c[1] - 2) < 1e-12);
    p_curvanta_least_squares_destroy(ls);

    curvanta_cubic_spline* sp = p_curvanta_cubic_spline_create();
    CHECK(p_curvanta_cubic_spline_num_segments(sp, &n) == -1 &&
          error_is("Interpolator not fitted. Call fit(x, y) first."));
    CHECK(p_curvanta_cubic_spline_fit(sp, lx, 4, ly, 4) == 0);
    /* Four knots make three segments. */
    CHECK(p_curvanta_cubic_spline_num_segments(sp, &n) == 0 && n == 3);
    p_curvanta_cubic_spline_destroy(sp);
}

/* The nodes are those the fit expects its values at: a fit from them
 * reproduces the line. */
static int32_t line(double x, double* out_value, void* context) {
    /* Counts every call through the context, so the test can see how many nodes the fit sampled. */
    ++*(int*)context;
    *out_value = 3 * x + 1;
    return 0;
}

static int32_t fails_at_third(double x, double* out_value, void* context) {
    *out_value = x;
    /* Succeeds twice, then reports failure, the nonzero return, on the third call, whose node has
       index 2. */
    return ++*(int*)context == 3 ? 1 : 0;
}

static void test_chebyshev_operations(void) {
    double nodes[4], y[4], c[4], v = -1, direct = -2;
    size_t n = 0;
    int calls = 0;
    curvanta_chebyshev* h = p_curvanta_chebyshev_create(4, 0, 2, true);
    /* The nodes depend only on n_points and the range, so they are available before a fit. */
    CHECK(p_curvanta_chebyshev_nodes(h, NULL, 0, &n) == 0 && n == 4); /* before a fit */
    /* nodes[0] > nodes[1]: the nodes come in descending order, and even the last lies above x_min
       = 0. */
    CHECK(p_curvanta_chebyshev_nodes(h, nodes, 4, NULL) == 0 && nodes[0] > nodes[1] && nodes[3] > 0);
    CHECK(p_curvanta_chebyshev_coefficients(h, c, 4, NULL) == -1 &&
          error_is("Interpolator not fitted. Call fit(y) first."));
    CHECK(p_curvanta_chebyshev_fit_function(h, NULL, NULL) == -1 && error_is("func must be non-null"));
    /* The failure names the node index and its x. The handle stays unfitted, as the next eval
       shows. */
    CHECK(p_curvanta_chebyshev_fit_function(h, fails_at_third, &calls) == -1 &&
          error_is("func failed at node 2 (x = 0.6173165676349102)"));
    CHECK(p_curvanta_chebyshev_eval(h, 0.5, &v) == -1); /* still unfitted */
    calls = 0;
    /* A successful fit_function calls the function once per node: 4 times. */
    CHECK(p_curvanta_chebyshev_fit_function(h, line, &calls) == 0 && calls == 4);
    double from_function = 0;
    CHECK(p_curvanta_chebyshev_eval(h, 0.5, &from_function) == 0 && fabs(from_function - 2.5) < 1e-12);
    /* Evaluates the line at the nodes the handle reported. The call counter keeps counting but is
       not checked again. */
    for (int i = 0; i < 4; ++i) line(nodes[i], &y[i], &calls);
    /* Fitting those values by hand gives the same bits as fit_function, so the reported nodes are
       the points the fit samples. */
    CHECK(p_curvanta_chebyshev_fit(h, y, 4) == 0 && p_curvanta_chebyshev_eval(h, 0.5, &v) == 0 &&
          v == from_function);
    /* On [0, 2] the map t = x - 1 turns 3x + 1 into 4 + 3t, so the first two coefficients are 4
       and 3. */
    CHECK(p_curvanta_chebyshev_coefficients(h, c, 4, &n) == 0 && fabs(c[0] - 4) < 1e-12 &&
          fabs(c[1] - 3) < 1e-12);
    CHECK(p_curvanta_chebyshev_set_method(NULL, false) == -1 && error_is("chebyshev handle is null"));
    /* Switching the method on a fitted handle keeps the fit, and the other method agrees with the
       first to 1e-12. */
    CHECK(p_curvanta_chebyshev_set_method(h, false) == 0 && p_curvanta_chebyshev_eval(h, 0.5, &direct) == 0 &&
          fabs(direct - v) < 1e-12);
    p_curvanta_chebyshev_destroy(h);
}

/* A copy evaluates to the original's bits and then lives on its own. */
static void test_copies(void) {
    /* y = x^3 at 0, 1, 2, 3, queried at three points between knots. */
    double x[] = {0, 1, 2, 3}, y[] = {0, 1, 8, 27}, q[] = {0.25, 1.5, 2.75}, a[3], b[3], v = -1;
    CHECK(p_curvanta_linear_copy(NULL) == NULL && error_is("linear handle is null"));
    curvanta_cubic_spline* s = p_curvanta_cubic_spline_create();
    CHECK(p_curvanta_cubic_spline_fit(s, x, 4, y, 4) == 0);
    curvanta_cubic_spline* t = p_curvanta_cubic_spline_copy(s);
    CHECK(t != NULL && error_is(""));
    /* The original is destroyed before the copy is used, so the copy cannot depend on the
       original's storage. */
    p_curvanta_cubic_spline_destroy(s);
    CHECK(p_curvanta_cubic_spline_eval_many(t, q, 3, a) == 0);
    s = p_curvanta_cubic_spline_create();
    CHECK(p_curvanta_cubic_spline_fit(s, x, 4, y, 4) == 0 &&
          p_curvanta_cubic_spline_eval_many(s, q, 3, b) == 0);
    /* The copy gives the same bits as a fresh fit to the same data. */
    CHECK(memcmp(a, b, sizeof a) == 0);
    p_curvanta_cubic_spline_destroy(s);
    p_curvanta_cubic_spline_destroy(t);

    curvanta_lagrange* l = p_curvanta_lagrange_create();
    /* The Lagrange fit uses the first three points, and the fourth is added afterwards, so the
       copy must carry the added point too. */
    CHECK(p_curvanta_lagrange_fit(l, x, 3, y, 3) == 0 && p_curvanta_lagrange_add_point(l, 3, 27) == 0);
    curvanta_lagrange* m = p_curvanta_lagrange_copy(l);
    CHECK(p_curvanta_lagrange_eval_many(l, q, 3, a) == 0 && p_curvanta_lagrange_eval_many(m, q, 3, b) == 0);
    CHECK(memcmp(a, b, sizeof a) == 0);
    /* Changing the copy's y values (x passed as y) leaves the original alone: it still gives 8 at
       x = 2. */
    CHECK(p_curvanta_lagrange_update_y(m, x, 4) == 0 && p_curvanta_lagrange_eval(l, 2, &v) == 0 && v == 8);
    p_curvanta_lagrange_destroy(l);
    p_curvanta_lagrange_destroy(m);

    curvanta_chebyshev* unfitted = p_curvanta_chebyshev_create(5, -1, 1, false);
    curvanta_chebyshev* twin = p_curvanta_chebyshev_copy(unfitted);
    size_t n = 0;
    /* An unfitted copy keeps its node count, 5, and stays unfitted. */
    CHECK(twin != NULL && p_curvanta_chebyshev_nodes(twin, NULL, 0, &n) == 0 && n == 5);
    CHECK(p_curvanta_chebyshev_eval(twin, 0, &v) == -1);
    p_curvanta_chebyshev_destroy(unfitted);
    p_curvanta_chebyshev_destroy(twin);
}

static void test_calculus_linear(void) {
    /* Linear through (0,0), (1,1), (2,4): slope 1 on [0,1] and 3 on [1,2]. */
    double x[] = {0, 1, 2}, y[] = {0, 1, 4}, xs[] = {0.5, 1.5}, out[2] = {-1, -1}, v = -1;
    curvanta_linear* h = p_curvanta_linear_create();
    CHECK(p_curvanta_linear_derivative_many(h, NULL, 2, 1, out) == -1 &&
          error_is("x_ptr and out_ptr must be non-null"));
    CHECK(p_curvanta_linear_derivative_many(h, xs, 2, 1, NULL) == -1 &&
          error_is("x_ptr and out_ptr must be non-null"));
    CHECK(p_curvanta_linear_integrate(h, 0, 1, NULL) == -1 && error_is("out_value must be non-null"));
    CHECK(p_curvanta_linear_derivative_many(h, xs, 0, 1, out) == 0 && error_is("")); /* n = 0 needs no fit */
    int32_t status = p_curvanta_linear_derivative_many(h, xs, 2, 1, out);
    /* out[0] is still -1: an unfitted handle writes nothing. */
    CHECK(status == -1 && error_is("Interpolator not fitted. Call fit(x, y) first.") && out[0] == -1);
    status = p_curvanta_linear_integrate(h, 0, 1, &v);
    CHECK(status == -1 && error_is("Interpolator not fitted. Call fit(x, y) first.") && v == -1);

    CHECK(p_curvanta_linear_fit(h, x, 3, y, 3) == 0);
    status = p_curvanta_linear_derivative_many(h, xs, 2, 1, out);
    /* The first derivative is each segment's slope: 1 at 0.5 and 3 at 1.5. */
    CHECK(status == 0 && error_is("") && out[0] == 1 && out[1] == 3);
    /* Order 0 gives the values themselves: 0.5 and 2.5. */
    CHECK(p_curvanta_linear_derivative_many(h, xs, 2, 0, out) == 0 && out[0] == 0.5 && out[1] == 2.5);
    /* Any order above 1, up to UINT32_MAX, gives zeros for piecewise-linear data. */
    CHECK(p_curvanta_linear_derivative_many(h, xs, 2, UINT32_MAX, out) == 0 && out[0] == 0 && out[1] == 0);
    status = p_curvanta_linear_integrate(h, 0, 2, &v);
    /* Trapezoids: 0.5 over [0,1] plus (1 + 4) / 2 = 2.5 over [1,2], making 3. */
    CHECK(status == 0 && v == 3);
    /* Reversed bounds change the sign: -3. */
    CHECK(p_curvanta_linear_integrate(h, 2, 0, &v) == 0 && v == -3);
    /* A NaN bound is no error: the call succeeds with a NaN result. */
    CHECK(p_curvanta_linear_integrate(h, NAN, 1, &v) == 0 && isnan(v));
    v = -1;
    /* An infinite bound is refused, and v keeps the -1 it was reset to. */
    CHECK(p_curvanta_linear_integrate(h, 0, INFINITY, &v) == -1 &&
          error_is("integration bounds must be finite, got a = 0, b = inf") && v == -1);
    p_curvanta_linear_destroy(h);
}

/* Chebyshev keeps its own checks: out_value before the handle, its pointer
 * message, and a fit needed for an empty batch too. */
static void test_calculus_chebyshev(void) {
    double y[] = {5, 5, 5}, xs[] = {0.5, 1.5}, out[2] = {-1, -1}, v = -1;
    curvanta_chebyshev* h = p_curvanta_chebyshev_create(3, 0, 2, true);
    CHECK(p_curvanta_chebyshev_integrate(NULL, 0, 1, NULL) == -1 && error_is("out_value must be non-null"));
    CHECK(p_curvanta_chebyshev_derivative_many(h, NULL, 2, 1, out) == -1 &&
          error_is("pointer must not be null"));
    /* Even an empty batch needs a fit here, unlike linear. */
    int32_t status = p_curvanta_chebyshev_derivative_many(h, xs, 0, 1, out);
    CHECK(status == -1 && error_is("Interpolator not fitted. Call fit(y) first."));

    CHECK(p_curvanta_chebyshev_fit(h, y, 3) == 0); /* a constant */
    status = p_curvanta_chebyshev_derivative_many(h, xs, 2, 1, out);
    CHECK(status == 0 && fabs(out[0]) < 1e-12 && fabs(out[1]) < 1e-12);
    status = p_curvanta_chebyshev_integrate(h, 0, 2, &v);
    /* The constant 5 over [0, 2] integrates to 10. */
    CHECK(status == 0 && fabs(v - 10) < 1e-12);
    /* The upper bound 3 lies beyond x_max = 2 and is refused under Chebyshev's default rule. */
    CHECK(p_curvanta_chebyshev_integrate(h, 0, 3, &v) == -1 &&
          strstr(last_error(), "outside interpolation range") != NULL);
    p_curvanta_chebyshev_destroy(h);
}

/* The spline's pieces through x^3 are x^3 itself: every order, and the
 * integral, come out exact to rounding. */
static void test_calculus_cubic_spline(void) {
    double x[] = {0, 1, 2, 3}, y[] = {0, 1, 8, 27}, xs[] = {2.5}, out[1] = {-1}, v = -1;
    /* The spline equals x^3, so at 2.5 the values are x^3 = 15.625, 3x^2 = 18.75, 6x = 15, then 6,
       then 0 from order 4 on. */
    const double want[] = {15.625, 18.75, 15, 6, 0};
    curvanta_cubic_spline* c = p_curvanta_cubic_spline_create();
    CHECK(p_curvanta_cubic_spline_fit(c, x, 4, y, 4) == 0);
    for (uint32_t order = 0; order < 5; ++order) {
        const int32_t status = p_curvanta_cubic_spline_derivative_many(c, xs, 1, order, out);
        CHECK(status == 0 && fabs(out[0] - want[order]) < 1e-12);
    }
    const int32_t status = p_curvanta_cubic_spline_integrate(c, 0, 3, &v);
    /* The integral of x^3 over [0, 3] is 3^4 / 4 = 20.25. */
    CHECK(status == 0 && fabs(v - 20.25) < 1e-12);
    p_curvanta_cubic_spline_destroy(c);
}

/* ------------------------------------------------- describe and state -- */

/* A new handle of each family as the registry row says it is created, and
 * its fit to the same points. */
static const double SX[] = {0.0, 0.5, 1.25, 2.0, 3.0, 4.5}, SY[] = {1.0, -0.5, 2.0, 0.25, 3.0, 1.5},
                    SDY[] = {0.0, 1.0, -1.0, 0.5, 0.0, 2.0};
/* A row's create column selects CREATE_plain or CREATE_own. CREATE_own(family) becomes
   CREATE_family, one of the per-family macros below with fixed arguments. */
#define CREATE_plain(family) p_curvanta_##family##_create()
#define CREATE_own(family) CREATE_##family
#define CREATE_least_squares p_curvanta_least_squares_create(3)
#define CREATE_rbf p_curvanta_rbf_create(CURVANTA_RBF_MULTIQUADRIC, 0.8)
/* Six nodes on [0, 4.5], the range of SX, so FIT_y gives SY's six values as values at those nodes. */
#define CREATE_chebyshev p_curvanta_chebyshev_create(6, 0.0, 4.5, false)
#define CREATE_akima p_curvanta_akima_create(CURVANTA_AKIMA_MAKIMA)
#define CREATE_step p_curvanta_step_create(CURVANTA_STEP_NEAREST)
/* The fit column selects one of three shapes: x and y, x, y and dy, or y alone. */
#define FIT_xy(family, h) p_curvanta_##family##_fit(h, SX, 6, SY, 6)
#define FIT_xy_dy(family, h) p_curvanta_##family##_fit(h, SX, 6, SY, 6, SDY, 6)
#define FIT_y(family, h) p_curvanta_##family##_fit(h, SY, 6)

static int text_is(const char* got, const char* expected) {
    if (strcmp(got, expected) == 0) return 1;
    fprintf(stderr, "  text:     \"%s\"\n  expected: \"%s\"\n", got, expected);
    return 0;
}

/* The text of Python's repr, with the size protocol of a caller's buffer. */
static void test_describe(void) {
    char text[256];
    size_t n = 0;
    curvanta_linear* lin = p_curvanta_linear_create();
    const char* unfitted = "LinearInterpolator(not fitted)";
    /* A size query on an unfitted handle reports the text's length plus its terminator, and
       succeeds. */
    CHECK(p_curvanta_linear_describe(lin, NULL, 0, &n) == 0 && n == strlen(unfitted) + 1 && error_is(""));
    CHECK(p_curvanta_linear_describe(lin, text, n, NULL) == 0 && text_is(text, unfitted));
    CHECK(FIT_xy(linear, lin) == 0);
    const char* fitted = "LinearInterpolator(fitted with 6 points, x range: [0.00, 4.50])";
    memset(text, 'x', sizeof text);
    /* Ten bytes are too few: the call fails, writes nothing (text[0] is still 'x'), and still
       reports the needed 64 through n. */
    CHECK(p_curvanta_linear_describe(lin, text, 10, &n) == -1 && n == strlen(fitted) + 1 && text[0] == 'x' &&
          error_is("the description needs 64 bytes with its terminating zero, the output has 10"));
    /* One byte short of n also fails, because the terminating zero needs room too. */
    CHECK(p_curvanta_linear_describe(lin, text, n - 1, NULL) == -1 && text[0] == 'x');
    /* A null buffer is only a size query when its size is 0. */
    CHECK(p_curvanta_linear_describe(lin, NULL, 5, &n) == -1 && error_is("out_ptr must be non-null"));
    CHECK(p_curvanta_linear_describe(lin, text, sizeof text, NULL) == 0 && text_is(text, fitted));
    CHECK(p_curvanta_linear_describe(NULL, text, sizeof text, &n) == -1 && error_is("linear handle is null"));
    p_curvanta_linear_destroy(lin);

    curvanta_rbf* rbf = CREATE_rbf;
    CHECK(p_curvanta_rbf_describe(rbf, text, sizeof text, NULL) == 0 &&
          text_is(text, "RBFInterpolator(kernel='multiquadric', epsilon=0.80, not fitted)"));
    CHECK(FIT_xy(rbf, rbf) == 0 && p_curvanta_rbf_describe(rbf, text, sizeof text, NULL) == 0 &&
          text_is(text, "RBFInterpolator(kernel='multiquadric', epsilon=0.80, fitted with 6 points)"));
    p_curvanta_rbf_destroy(rbf);
    curvanta_chebyshev* ch = CREATE_chebyshev;
    CHECK(
        p_curvanta_chebyshev_describe(ch, text, sizeof text, NULL) == 0 &&
        text_is(text, "ChebyshevInterpolator(n_points=6, x_range=[0.00, 4.50], method=Direct, not fitted)"));
    p_curvanta_chebyshev_destroy(ch);
    curvanta_cubic_spline* sp = p_curvanta_cubic_spline_create_bc(CURVANTA_SPLINE_DERIVATIVES, 1, 0.5, 2, -3);
    /* The end conditions appear as (order, value) pairs for the left and right ends. */
    CHECK(p_curvanta_cubic_spline_describe(sp, text, sizeof text, NULL) == 0 &&
          text_is(text, "CubicSplineInterpolator(not fitted, bc_type=((1, 0.5), (2, -3.0)))"));
    p_curvanta_cubic_spline_destroy(sp);
}

/* Every family, fitted and not: the state makes a handle with the same
 * values, bit for bit, the same text and the same state. */
static void test_state_round_trips(void) {
    const double q[] = {0.0, 0.3, 1.0, 1.25, 2.2, 4.5, 0.75};
    double a[7], b[7], s[256], t[256];
    char ta[256], tb[256];
    size_t n = 0, m = 0;
/* For each family, unfitted and then fitted: query the state's size, read it, rebuild a handle
   from it, and check that the rebuilt handle's state, text and values match the original's bit for
   bit. */
#define ROUND_TRIP(family, Class, Core, null_handle, create, fit)                                           \
    for (int fitted = 0; fitted < 2; ++fitted) {                                                            \
        curvanta_##family* h = CREATE_##create(family);                                                     \
        if (fitted) CHECK(FIT_##fit(family, h) == 0);                                                       \
        CHECK(p_curvanta_##family##_state(h, NULL, 0, &n) == 0 && n <= 256 &&                               \
              p_curvanta_##family##_state(h, s, n, NULL) == 0);                                             \
        curvanta_##family* r = p_curvanta_##family##_from_state(s, n);                                      \
        CHECK(r != NULL && error_is(""));                                                                   \
        CHECK(p_curvanta_##family##_state(r, t, n, &m) == 0 && m == n && memcmp(s, t, n * sizeof *s) == 0); \
        CHECK(p_curvanta_##family##_describe(h, ta, sizeof ta, NULL) == 0 &&                                \
              p_curvanta_##family##_describe(r, tb, sizeof tb, NULL) == 0 && text_is(tb, ta));              \
        if (fitted) {                                                                                       \
            CHECK(p_curvanta_##family##_eval_many(h, q, 7, a) == 0 &&                                       \
                  p_curvanta_##family##_eval_many(r, q, 7, b) == 0 && memcmp(a, b, sizeof a) == 0);         \
        } else {                                                                                            \
            CHECK(p_curvanta_##family##_eval(r, 1.0, a) == -1 && strstr(last_error(), "not fitted"));       \
        }                                                                                                   \
        p_curvanta_##family##_destroy(h);                                                                   \
        p_curvanta_##family##_destroy(r);                                                                   \
    }
    CURVANTA_METHODS(ROUND_TRIP)
#undef ROUND_TRIP
    CHECK(p_curvanta_linear_state(NULL, s, 1, &n) == -1 && error_is("linear handle is null"));

    /* End conditions after the sequences, and weights that add_point left as no refit makes them. */
    curvanta_cubic_spline* sp = p_curvanta_cubic_spline_create_bc(CURVANTA_SPLINE_DERIVATIVES, 1, 0.5, 2, -3);
    CHECK(FIT_xy(cubic_spline, sp) == 0 && p_curvanta_cubic_spline_state(sp, NULL, 0, &n) == 0 &&
          p_curvanta_cubic_spline_state(sp, s, n, NULL) == 0);
    /* 40 values in all, the last five being the end conditions: the kind at n - 5 and the right
       end's value -3 last. */
    CHECK(n == 1 + 1 + 7 + 26 + 5 && s[n - 5] == CURVANTA_SPLINE_DERIVATIVES && s[n - 1] == -3);
    curvanta_cubic_spline* sr = p_curvanta_cubic_spline_from_state(s, n);
    CHECK(sr != NULL && p_curvanta_cubic_spline_eval_many(sp, q, 7, a) == 0 &&
          p_curvanta_cubic_spline_eval_many(sr, q, 7, b) == 0 && memcmp(a, b, sizeof a) == 0);
    p_curvanta_cubic_spline_destroy(sp);
    p_curvanta_cubic_spline_destroy(sr);
    curvanta_lagrange* l = p_curvanta_lagrange_create();
    CHECK(FIT_xy(lagrange, l) == 0 && p_curvanta_lagrange_add_point(l, 3.7, 0.5) == 0 &&
          p_curvanta_lagrange_state(l, NULL, 0, &n) == 0 && p_curvanta_lagrange_state(l, s, n, NULL) == 0);
    curvanta_lagrange* lr = p_curvanta_lagrange_from_state(s, n);
    CHECK(lr != NULL && p_curvanta_lagrange_eval_many(l, q, 7, a) == 0 &&
          p_curvanta_lagrange_eval_many(lr, q, 7, b) == 0 && memcmp(a, b, sizeof a) == 0);
    p_curvanta_lagrange_destroy(l);
    p_curvanta_lagrange_destroy(lr);
}

/* A malformed state makes no handle, whatever its values. */
static void test_state_refused(void) {
    double s[64];
    size_t n = 0;
    curvanta_linear* lin = p_curvanta_linear_create();
    /* A zero-length output is refused, yet n reports the size needed. A linear state of six points
       has 16 values. */
    CHECK(FIT_xy(linear, lin) == 0 && p_curvanta_linear_state(lin, s, 0, &n) == -1 && n == 16 &&
          error_is("state and output must have the same length (16 vs 0)"));
    CHECK(p_curvanta_linear_state(lin, s, n, NULL) == 0);
    p_curvanta_linear_destroy(lin);
    /* Each case starts from the valid 16-value state, changes at most one value, and passes n as
       the length. By the messages, values 0 to 15 are the tag, a fitted flag, the x count, six x
       values, the y count and six y values. */
    struct {
        size_t at; /* the value changed, or none at 64 */
        double value;
        size_t n;
        const char* reason;
    } cases[] = {
        {64, 0, 0, "the state is empty"},
        {64, 0, 15, "a sequence of 6 values at value 9 runs past the state's end"},
        {64, 0, 9, "it ends after 9 values, within its fields"},
        {64, 0, 17, "it has 17 values, its fields end after 16"},
        {0, 1008, 16, "its format tag is 1008, this class's is 1001"},
        {0, 2001, 16, "its format tag is 2001, this class's is 1001"},
        {1, 0.5, 16, "value 1 must be 0 or 1, got 0.5"},
        {1, 0, 16, "an unfitted state holds data"},
        {2, NAN, 16, "value 2 must be a whole number from 0 to 2^53, got nan"},
        {2, -1, 16, "value 2 must be a whole number from 0 to 2^53, got -1"},
        {2, 1e300, 16, "value 2 must be a whole number from 0 to 2^53, got 1e+300"},
        {2, 9007199254740992.0, 16,
         "a sequence of 9007199254740992 values at value 2 runs past the state's end"},
        {2, 7, 16, "x and y must have the same length (7 vs 1)"},
        {2, 5, 16, "value 8 must be a whole number from 0 to 2^53, got 4.5"},
        {5, 0.5, 16, "x values must be distinct"},
    };
    char expected[200];
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        double bad[17];
        memcpy(bad, s, 16 * sizeof *s);
        bad[16] = 0;
        /* at = 64 means no value is changed, so only the length is wrong. */
        if (cases[i].at < 64) bad[cases[i].at] = cases[i].value;
        snprintf(expected, sizeof expected, "invalid state for LinearInterpolator: %s", cases[i].reason);
        CHECK(p_curvanta_linear_from_state(bad, cases[i].n) == NULL);
        /* Only a prefix match is required, so extra text after the reason passes. The check runs
           only on a mismatch, to print both texts and count a failure. */
        if (strncmp(last_error(), expected, strlen(expected)) != 0) CHECK(error_is(expected));
    }
    CHECK(p_curvanta_linear_from_state(NULL, 3) == NULL && error_is("state must be non-null"));

    /* Parameters out of the constructor's range, and a code of no name. */
    double rbf[] = {1008, 9, 0.8, 0, 0, 0};
    CHECK(p_curvanta_rbf_from_state(rbf, 6) == NULL &&
          error_is("invalid state for RBFInterpolator: value 1 is no code of a name (0 to 4), got 9"));
    rbf[1] = 1;
    rbf[2] = -1;
    CHECK(p_curvanta_rbf_from_state(rbf, 6) == NULL && strstr(last_error(), "epsilon") != NULL);
    double cheb[] = {1009, 4, 1, -1, 1, 0, 0};
    CHECK(p_curvanta_chebyshev_from_state(cheb, 7) == NULL &&
          error_is("invalid state for ChebyshevInterpolator: x_min must be less than x_max"));
    /* A degree of 2^60 cannot be written into a state whose counts must stay within 2^53, so even
       the size query fails. */
    curvanta_least_squares* huge = p_curvanta_least_squares_create((size_t)1 << 60);
    CHECK(p_curvanta_least_squares_state(huge, NULL, 0, &n) == -1 &&
          strstr(last_error(), "beyond 2^53") != NULL);
    p_curvanta_least_squares_destroy(huge);
    double spline[] = {1005, 0, 0, 0, 4, 3, 0, 1, 0};
    CHECK(p_curvanta_cubic_spline_from_state(spline, 9) == NULL &&
          strstr(last_error(), "derivative order must be 1 or 2") != NULL);
}

/* ------------------------------------------------------ out of range -- */

static int32_t default_rule(const char* family) {
    /* The defaults asserted for new handles in test_extrapolation_rules and restored in
       test_extrapolation_state. */
    if (strcmp(family, "linear") == 0 || strcmp(family, "step") == 0) return CURVANTA_EXTRAPOLATE_HOLD;
    if (strcmp(family, "chebyshev") == 0) return CURVANTA_EXTRAPOLATE_RAISE;
    return CURVANTA_EXTRAPOLATE_EXTEND;
}

/* Compares bits, so NaNs with equal bits count as equal and -0.0 differs from 0. */
static int same_bits(const double* a, const double* b, size_t n) {
    return memcmp(a, b, n * sizeof *a) == 0;
}

/* Every family: its default, each mode read back as set (the constants kept
 * for FILL only, their bits too), a mode out of range refused with the rule
 * kept, and null handles and out-pointers refused. */
static void test_extrapolation_rules(void) {
    int32_t mode = -1;
    double below = -1, above = -1;
    const int32_t fill = CURVANTA_EXTRAPOLATE_FILL;
#define RULES(family, Class, Core, null_handle, create, fit)                                             \
    {                                                                                                    \
        curvanta_##family* h = CREATE_##create(family);                                                  \
        CHECK(p_curvanta_##family##_get_extrapolation(h, &mode, &below, &above) == 0 &&                  \
              mode == default_rule(#family) && below == 0 && above == 0 && error_is(""));                \
        for (int32_t m = CURVANTA_EXTRAPOLATE_EXTEND; m <= fill; ++m)                                    \
            CHECK(p_curvanta_##family##_set_extrapolation(h, m, -1.5, 2.5) == 0 && error_is("") &&       \
                  p_curvanta_##family##_get_extrapolation(h, &mode, &below, &above) == 0 && mode == m && \
                  below == (m == fill ? -1.5 : 0) && above == (m == fill ? 2.5 : 0));                    \
        CHECK(p_curvanta_##family##_set_extrapolation(h, 6, 0, 0) == -1 &&                               \
              error_is("unknown extrapolation mode 6, expected 0 to 5 (CURVANTA_EXTRAPOLATE_*)"));       \
        CHECK(p_curvanta_##family##_set_extrapolation(h, -1, 0, 0) == -1 &&                              \
              error_is("unknown extrapolation mode -1, expected 0 to 5 (CURVANTA_EXTRAPOLATE_*)"));      \
        CHECK(p_curvanta_##family##_get_extrapolation(h, &mode, &below, &above) == 0 && mode == fill &&  \
              below == -1.5 && above == 2.5);                                                            \
        CHECK(p_curvanta_##family##_set_extrapolation(h, fill, NAN, -0.0) == 0 &&                        \
              p_curvanta_##family##_get_extrapolation(h, &mode, &below, &above) == 0 && isnan(below) &&  \
              above == 0 && signbit(above));                                                             \
        CHECK(p_curvanta_##family##_set_extrapolation(NULL, 0, 0, 0) == -1 && error_is(null_handle));    \
        CHECK(p_curvanta_##family##_get_extrapolation(NULL, &mode, &below, &above) == -1 &&              \
              error_is(null_handle));                                                                    \
        CHECK(p_curvanta_##family##_get_extrapolation(h, NULL, &below, &above) == -1 &&                  \
              error_is("mode, below and above must be non-null"));                                       \
        CHECK(p_curvanta_##family##_get_extrapolation(h, &mode, NULL, &above) == -1 &&                   \
              error_is("mode, below and above must be non-null"));                                       \
        CHECK(p_curvanta_##family##_get_extrapolation(h, &mode, &below, NULL) == -1 &&                   \
              error_is("mode, below and above must be non-null"));                                       \
        p_curvanta_##family##_destroy(h);                                                                \
    }
    CURVANTA_METHODS(RULES)
#undef RULES
    curvanta_cubic_spline* periodic = p_curvanta_cubic_spline_create_bc(CURVANTA_SPLINE_PERIODIC, 0, 0, 0, 0);
    CHECK(p_curvanta_cubic_spline_get_extrapolation(periodic, &mode, &below, &above) == 0 &&
          mode == CURVANTA_EXTRAPOLATE_PERIODIC);
    p_curvanta_cubic_spline_destroy(periodic);
}

/* Every family fitted to the same points, whose range [0, 4.5] is
 * Chebyshev's interval too. Outside, NAN gives NaN, FILL its constants, HOLD
 * the value at the nearer end and PERIODIC that at the wrapped point, by eval
 * and eval_many; inside, every rule gives the bits of EXTEND; RAISE fails
 * and writes nothing. (Chebyshev's batches map x otherwise than its single
 * calls: batches are compared with batches, single calls with single calls.) */
static void test_extrapolation_values(void) {
    /* The period is 4.5 - 0 = 4.5: -3.25 + 4.5 = 1.25 and 5.75 - 4.5 = 1.25. */
    const double q[] = {-3.25, 0.0, 1.25, 4.5, 5.75}; /* -3.25 and 5.75 wrap to 1.25 exactly */
    double ext[5], out[5], v = -1, w = -2;
/* ext holds the EXTEND values, the reference for the three inside points. HOLD must copy out[1] (x
   = 0) into out[0] and out[3] (x = 4.5) into out[4]. PERIODIC must give out[2]'s bits at both
   ends. RAISE fails on -3.25 without writing the inside outputs, yet accepts the inside points
   alone. */
#define VALUES(family, Class, Core, null_handle, create, fit)                                                \
    {                                                                                                        \
        curvanta_##family* h = CREATE_##create(family);                                                      \
        CHECK(FIT_##fit(family, h) == 0);                                                                    \
        CHECK(p_curvanta_##family##_set_extrapolation(h, CURVANTA_EXTRAPOLATE_EXTEND, 0, 0) == 0 &&          \
              p_curvanta_##family##_eval_many(h, q, 5, ext) == 0);                                           \
        CHECK(p_curvanta_##family##_set_extrapolation(h, CURVANTA_EXTRAPOLATE_NAN, 0, 0) == 0 &&             \
              p_curvanta_##family##_eval_many(h, q, 5, out) == 0 && isnan(out[0]) && isnan(out[4]) &&        \
              same_bits(out + 1, ext + 1, 3) && p_curvanta_##family##_eval(h, 5.75, &v) == 0 && isnan(v));   \
        CHECK(p_curvanta_##family##_set_extrapolation(h, CURVANTA_EXTRAPOLATE_FILL, -1, 2) == 0 &&           \
              p_curvanta_##family##_eval_many(h, q, 5, out) == 0 && out[0] == -1 && out[4] == 2 &&           \
              same_bits(out + 1, ext + 1, 3) && p_curvanta_##family##_eval(h, -3.25, &v) == 0 && v == -1);   \
        CHECK(p_curvanta_##family##_set_extrapolation(h, CURVANTA_EXTRAPOLATE_HOLD, 0, 0) == 0 &&            \
              p_curvanta_##family##_eval_many(h, q, 5, out) == 0 && same_bits(out, out + 1, 1) &&            \
              same_bits(out + 4, out + 3, 1) && same_bits(out + 1, ext + 1, 3));                             \
        CHECK(p_curvanta_##family##_eval(h, 5.75, &v) == 0 && p_curvanta_##family##_eval(h, 4.5, &w) == 0 && \
              same_bits(&v, &w, 1));                                                                         \
        CHECK(p_curvanta_##family##_set_extrapolation(h, CURVANTA_EXTRAPOLATE_PERIODIC, 0, 0) == 0 &&        \
              p_curvanta_##family##_eval_many(h, q, 5, out) == 0 && same_bits(out, out + 2, 1) &&            \
              same_bits(out + 4, out + 2, 1) && same_bits(out + 1, ext + 1, 3));                             \
        CHECK(p_curvanta_##family##_eval(h, -3.25, &v) == 0 &&                                               \
              p_curvanta_##family##_eval(h, 1.25, &w) == 0 && same_bits(&v, &w, 1));                         \
        for (int i = 0; i < 5; ++i) out[i] = -7;                                                             \
        CHECK(p_curvanta_##family##_set_extrapolation(h, CURVANTA_EXTRAPOLATE_RAISE, 0, 0) == 0 &&           \
              p_curvanta_##family##_eval_many(h, q, 5, out) == -1 &&                                         \
              error_is("x value -3.2500 is outside interpolation range [0.0000, 4.5000]") && out[1] == -7 && \
              out[2] == -7 && out[3] == -7);                                                                 \
        CHECK(p_curvanta_##family##_eval(h, 5.75, &v) == -1 &&                                               \
              error_is("x value 5.7500 is outside interpolation range [0.0000, 4.5000]"));                   \
        CHECK(p_curvanta_##family##_eval_many(h, q + 1, 3, out) == 0 && same_bits(out, ext + 1, 3));         \
        p_curvanta_##family##_destroy(h);                                                                    \
    }
    CURVANTA_METHODS(VALUES)
#undef VALUES
}

/* A rule other than the default is three values at the state's end (after
 * a plain spline's end conditions, which it then needs): from_state and copy
 * keep it, and the default again gives the state of before. */
static void test_extrapolation_state(void) {
    const double q[] = {-2.0, 0.3, 4.5, 7.0};
    double a[4], b[4], c[4], s[256], t[256], below = 0, above = 0;
    size_t n0 = 0, n = 0, m = 0;
    int32_t mode = -1;
/* A non-default rule adds three values (mode, below, above) to the state, plus five for a plain
   cubic spline, and setting the default again gives back the earlier size n0. */
#define RULE_TRIP(family, Class, Core, null_handle, create, fit)                                     \
    {                                                                                                \
        curvanta_##family* h = CREATE_##create(family);                                              \
        CHECK(FIT_##fit(family, h) == 0 && p_curvanta_##family##_state(h, NULL, 0, &n0) == 0);       \
        CHECK(p_curvanta_##family##_set_extrapolation(h, CURVANTA_EXTRAPOLATE_FILL, -1, 2.5) == 0 && \
              p_curvanta_##family##_state(h, NULL, 0, &n) == 0 && n <= 256 &&                        \
              p_curvanta_##family##_state(h, s, n, NULL) == 0);                                      \
        CHECK(n == n0 + 3 + 5 * (strcmp(#family, "cubic_spline") == 0) &&                            \
              s[n - 3] == CURVANTA_EXTRAPOLATE_FILL && s[n - 2] == -1 && s[n - 1] == 2.5);           \
        curvanta_##family* r = p_curvanta_##family##_from_state(s, n);                               \
        curvanta_##family* k = p_curvanta_##family##_copy(h);                                        \
        CHECK(r != NULL && k != NULL && error_is("") &&                                              \
              p_curvanta_##family##_get_extrapolation(r, &mode, &below, &above) == 0 &&              \
              mode == CURVANTA_EXTRAPOLATE_FILL && below == -1 && above == 2.5);                     \
        CHECK(p_curvanta_##family##_eval_many(h, q, 4, a) == 0 &&                                    \
              p_curvanta_##family##_eval_many(r, q, 4, b) == 0 &&                                    \
              p_curvanta_##family##_eval_many(k, q, 4, c) == 0 && a[0] == -1 && a[3] == 2.5 &&       \
              same_bits(a, b, 4) && same_bits(a, c, 4));                                             \
        CHECK(p_curvanta_##family##_state(r, t, n, &m) == 0 && m == n && same_bits(s, t, n));        \
        CHECK(p_curvanta_##family##_set_extrapolation(h, default_rule(#family), 0, 0) == 0 &&        \
              p_curvanta_##family##_state(h, NULL, 0, &m) == 0 && m == n0);                          \
        p_curvanta_##family##_destroy(h);                                                            \
        p_curvanta_##family##_destroy(r);                                                            \
        p_curvanta_##family##_destroy(k);                                                            \
    }
    CURVANTA_METHODS(RULE_TRIP)
#undef RULE_TRIP

    /* A rule whose mode is no mode makes no handle. */
    curvanta_linear* lin = p_curvanta_linear_create();
    /* 16 values for the data plus three for the rule make 19, with the mode at index 16. */
    CHECK(FIT_xy(linear, lin) == 0 &&
          p_curvanta_linear_set_extrapolation(lin, CURVANTA_EXTRAPOLATE_NAN, 0, 0) == 0 &&
          p_curvanta_linear_state(lin, NULL, 0, &n) == 0 && n == 19 &&
          p_curvanta_linear_state(lin, s, n, NULL) == 0);
    p_curvanta_linear_destroy(lin);
    /* Mode 6 is no mode, and 1.5 is no whole number, so both states are refused. */
    s[16] = 6;
    CHECK(p_curvanta_linear_from_state(s, n) == NULL &&
          error_is("invalid state for LinearInterpolator: unknown extrapolation mode 6"));
    s[16] = 1.5;
    CHECK(p_curvanta_linear_from_state(s, n) == NULL && strstr(last_error(), "whole number") != NULL);
}

int main(int argc, char** argv) {
    /* Exit 2 marks a run that could not test, apart from 1, which marks failed checks. */
    if (argc != 2 || !load(argv[1])) {
        fprintf(stderr, "usage: %s LIBRARY (every export must load)\n", argv[0]);
        return 2;
    }
    /* RTLD_DEFAULT searches the whole process, so this finds Python when it is already loaded, for
       instance as a dependency pulled in by the library. */
    if (dlsym(RTLD_DEFAULT, "Py_Initialize") != NULL) {
        fprintf(stderr, "a Python runtime is in the process: the test proves nothing\n");
        return 2;
    }
    test_last_error_contract();
    test_every_family();
    test_linear();
    test_chebyshev();
    test_polynomial_families();
    test_fitting_families();
    test_piecewise_families();
    test_spline_end_conditions();
    test_chebyshev_partial_output();
    test_out_of_memory();
    test_updates_and_getters();
    test_chebyshev_operations();
    test_copies();
    /* Runs on fresh threads, whose error slots start empty. */
    test_last_error_is_per_thread();
    test_calculus_linear();
    test_calculus_chebyshev();
    test_calculus_cubic_spline();
    test_describe();
    test_state_round_trips();
    test_state_refused();
    test_extrapolation_rules();
    test_extrapolation_values();
    test_extrapolation_state();
    printf("%d passed, %d failed\n", passed, failed);
    /* 1 when any check failed, else 0. */
    return failed != 0;
}
