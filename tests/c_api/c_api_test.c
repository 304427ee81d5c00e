/* The C interface as a C caller sees it: linked against the very library that
 * Python imports, in a process with no Python. Each check prints on failure;
 * the last line is the summary "N passed, N failed". */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "curvanta.h"

static int passed, failed;

#define CHECK(cond)                                                       \
    do {                                                                  \
        if (cond) {                                                       \
            ++passed;                                                     \
        } else {                                                          \
            ++failed;                                                     \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
        }                                                                 \
    } while (0)

static const char* last_error(void) {
    static char buffer[512];
    curvanta_last_error(buffer, sizeof buffer);
    return buffer;
}

static int error_is(const char* expected) {
    if (strcmp(last_error(), expected) == 0) return 1;
    fprintf(stderr, "  last error: \"%s\"\n  expected:   \"%s\"\n", last_error(), expected);
    return 0;
}

static void test_last_error_contract(void) {
    curvanta_linear* h = curvanta_linear_create();
    double v;
    CHECK(curvanta_last_error(NULL, 0) == 1);
    CHECK(curvanta_linear_eval(h, 0.5, &v) == -1);
    const char* text = "Interpolator not fitted. Call fit(x, y) first.";
    CHECK(curvanta_last_error(NULL, 0) == strlen(text) + 1);
    CHECK(error_is(text));
    char small[8];
    memset(small, 'x', sizeof small);
    CHECK(curvanta_last_error(small, sizeof small) == strlen(text) + 1);
    CHECK(memcmp(small, "Interpo", 8) == 0); /* 7 bytes and the terminator */
    char one = 'x';
    curvanta_last_error(&one, 1);
    CHECK(one == '\0');
    CHECK(error_is(text)); /* reading does not clear */
    /* Every family's last_error is the same function. */
    CHECK(curvanta_linear_last_error == curvanta_last_error);
    CHECK(curvanta_chebyshev_last_error == curvanta_last_error);
    /* A success clears; destroy leaves the slot alone. */
    CHECK(curvanta_linear_eval_many(h, &v, 0, &v) == 0);
    CHECK(curvanta_last_error(NULL, 0) == 1);
    CHECK(curvanta_linear_eval(h, 0.5, &v) == -1);
    curvanta_linear_destroy(h);
    curvanta_linear_destroy(NULL);
    CHECK(error_is(text));
}

static void test_linear(void) {
    double x[] = {2, 0, 1}, y[] = {4, 0, 1}, v = -1, out[4] = {-1, -1, -1, -1};
    curvanta_linear* h = curvanta_linear_create();
    CHECK(h != NULL);
    CHECK(curvanta_linear_fit(NULL, x, 3, y, 3) == -1 && error_is("linear handle is null"));
    CHECK(curvanta_linear_fit(h, NULL, 3, y, 3) == -1 && error_is("x_ptr and y_ptr must be non-null"));
    CHECK(curvanta_linear_fit(h, x, 3, y, 2) == -1 && error_is("x and y must have the same length"));
    CHECK(curvanta_linear_fit(h, x, 0, y, 0) == -1 && error_is("x and y cannot be empty"));
    CHECK(curvanta_linear_fit(h, x, 3, y, 3) == 0 && error_is(""));
    CHECK(x[0] == 2 && y[0] == 4); /* the caller's arrays are not sorted */
    CHECK(curvanta_linear_eval(h, 1.5, &v) == 0 && v == 2.5);
    CHECK(curvanta_linear_eval(NULL, 1.5, &v) == -1 && error_is("linear handle is null"));
    CHECK(curvanta_linear_eval(h, 1.5, NULL) == -1 && error_is("out_value must be non-null"));
    double xs[] = {-5, 0.5, 1.5, 10};
    CHECK(curvanta_linear_eval_many(h, xs, 4, out) == 0);
    CHECK(out[0] == 0 && out[1] == 0.5 && out[2] == 2.5 && out[3] == 4);
    CHECK(curvanta_linear_eval_many(h, NULL, 0, out) == -1 && error_is("x_ptr and out_ptr must be non-null"));
    double dup[] = {0, 1, 1};
    CHECK(curvanta_linear_fit(h, dup, 3, y, 3) == -1 && error_is("x values must be distinct"));
    CHECK(curvanta_linear_eval(h, 1.5, &v) == 0 && v == 2.5); /* the failed fit kept the old one */
    curvanta_linear_destroy(h);
}

static void test_chebyshev(void) {
    double v = -1, out[3] = {-1, -1, -1};
    CHECK(curvanta_chebyshev_create(0, -1, 1, true) == NULL && error_is("n_points must be positive"));
    CHECK(curvanta_chebyshev_create(3, 1, 1, true) == NULL && error_is("x_min must be less than x_max"));
    curvanta_chebyshev* h = curvanta_chebyshev_create(3, 0, 2, true);
    CHECK(h != NULL && error_is(""));
    CHECK(curvanta_chebyshev_eval(NULL, 0.5, NULL) == -1 && error_is("out_value must be non-null"));
    CHECK(curvanta_chebyshev_eval(NULL, 0.5, &v) == -1 && error_is("chebyshev handle is null"));
    CHECK(curvanta_chebyshev_eval_many(h, out, 0, out) == -1 && error_is("Interpolator not fitted. Call fit(y) first."));
    CHECK(curvanta_chebyshev_eval_many(h, NULL, 0, out) == -1 && error_is("pointer must not be null"));
    CHECK(curvanta_chebyshev_fit(h, NULL, 3) == -1 && error_is("pointer must not be null"));
    double y[] = {5, 5, 5}; /* a constant */
    CHECK(curvanta_chebyshev_fit(h, y, 3) == 0);
    CHECK(curvanta_chebyshev_eval(h, 0.5, &v) == 0 && fabs(v - 5) < 1e-12);
    CHECK(curvanta_chebyshev_eval(h, 3.0, &v) == -1 && strstr(last_error(), "outside interpolation range") != NULL);
    curvanta_chebyshev_destroy(h);
}

static void test_polynomial_families(void) {
    double x[] = {0, 1, 2}, y[] = {0, 1, 4}, dy[] = {0, 2, 4}, v = -1, out[2];
    curvanta_hermite* h = curvanta_hermite_create();
    CHECK(curvanta_hermite_eval(h, 0.5, &v) == -1 && error_is("Interpolator not fitted. Call fit(x, y, dy) first."));
    CHECK(curvanta_hermite_fit(NULL, x, 3, y, 3, dy, 3) == -1 && error_is("hermite handle is null"));
    CHECK(curvanta_hermite_fit(h, x, 3, y, 3, NULL, 3) == -1 && error_is("x_ptr, y_ptr, and dy_ptr must be non-null"));
    CHECK(curvanta_hermite_fit(h, x, 3, y, 3, dy, 2) == -1 && error_is("x, y, and dy must all have the same length"));
    CHECK(curvanta_hermite_fit(h, x, 0, y, 0, dy, 0) == -1 && error_is("x, y, and dy cannot be empty"));
    CHECK(curvanta_hermite_fit(h, x, 3, y, 3, dy, 3) == 0);
    CHECK(curvanta_hermite_eval(h, 1.5, &v) == 0 && fabs(v - 2.25) < 1e-12);
    curvanta_hermite_destroy(h);

    curvanta_lagrange* l = curvanta_lagrange_create();
    CHECK(curvanta_lagrange_eval_many(l, x, 0, out) == 0); /* n = 0 needs no fit */
    CHECK(curvanta_lagrange_fit(l, x, 3, y, 3) == 0);
    CHECK(curvanta_lagrange_eval(l, 1.5, &v) == 0 && v == 2.2499999999999996);
    CHECK(curvanta_lagrange_update_y(l, NULL, 3) == -1 && error_is("y_ptr must be non-null"));
    CHECK(curvanta_lagrange_update_y(l, y, 0) == -1 && error_is("y cannot be empty"));
    CHECK(curvanta_lagrange_add_point(NULL, 3, 9) == -1 && error_is("lagrange handle is null"));
    CHECK(curvanta_lagrange_add_point(l, 1, 9) == -1 && error_is("x_new 1 already exists"));
    CHECK(curvanta_lagrange_add_point(l, 3, 9) == 0);
    CHECK(curvanta_lagrange_eval(l, 1.5, &v) == 0 && v == 2.25);
    double y4[] = {0, 2, 8, 18};
    CHECK(curvanta_lagrange_update_y(l, y4, 4) == 0);
    CHECK(curvanta_lagrange_eval(l, 1.5, &v) == 0 && v == 4.5);
    curvanta_lagrange_destroy(l);

    curvanta_newton* nw = curvanta_newton_create();
    CHECK(curvanta_newton_fit(nw, NULL, 3, y, 3) == -1 && error_is("x_ptr and y_ptr must be non-null"));
    CHECK(curvanta_newton_fit(nw, x, 3, y, 3) == 0);
    double xs[] = {0.5, 3};
    CHECK(curvanta_newton_eval_many(nw, xs, 2, out) == 0 && out[0] == 0.25 && out[1] == 9);
    curvanta_newton_destroy(nw);
}

int main(void) {
    test_last_error_contract();
    test_linear();
    test_chebyshev();
    test_polynomial_families();
    printf("%d passed, %d failed\n", passed, failed);
    return failed != 0;
}
