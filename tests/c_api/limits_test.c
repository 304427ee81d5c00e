/* Counts no memory can hold, through the C interface: every call must come
 * back with -1 (or NULL) and "out of memory", never end the process, and
 * leave a fitted handle answering as before. The counts are such that the
 * library refuses them before reading the (short) arrays passed here.
 * Under AddressSanitizer a failing allocation ends the process by design, so
 * the cases that really ask the allocator for 2^59 bytes or more are left out
 * there, and under valgrind (which cannot throw std::bad_alloc) when the
 * environment sets CURVANTA_ALLOCATOR_CANNOT_FAIL; the ones refused before
 * any allocation still run.
 *
 * The last line is the summary "N passed, N failed". */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "curvanta.h"

#if defined(__SANITIZE_ADDRESS__)
#define ALLOCATOR_CAN_FAIL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ALLOCATOR_CAN_FAIL 0
#endif
#endif
#ifndef ALLOCATOR_CAN_FAIL
#define ALLOCATOR_CAN_FAIL 1
#endif

static int passed, failed;
static int allocator_can_fail;

static const char* last_error(void) {
    static char buffer[512];
    curvanta_last_error(buffer, sizeof buffer);
    return buffer;
}

static void expect_oom(int ok, const char* what, int line) {
    if (ok && strcmp(last_error(), "out of memory") == 0) {
        ++passed;
    } else {
        ++failed;
        fprintf(stderr, "limits_test.c:%d: %s: expected \"out of memory\", got \"%s\"\n", line, what,
                last_error());
    }
}

#define OOM(call) expect_oom((call) == -1, #call, __LINE__)
#define OOM_NULL(call) expect_oom((call) == NULL, #call, __LINE__)
#define CHECK(cond)                                                                   \
    do {                                                                              \
        if (cond) {                                                                   \
            ++passed;                                                                 \
        } else {                                                                      \
            ++failed;                                                                 \
            fprintf(stderr, "limits_test.c:%d: check failed: %s\n", __LINE__, #cond); \
        }                                                                             \
    } while (0)

/* More elements than any vector of doubles may hold, and a count whose byte
 * size wraps around 2^64. */
static const size_t beyond = (size_t)1 << 61;
static const size_t wraps = (size_t)1 << 62;
/* Within a vector's limit, but 2^62 bytes: the allocator itself refuses. */
static const size_t too_big = (size_t)1 << 59;

static double x[4] = {0.0, 1.0, 2.0, 3.0}, y[4] = {1.0, 3.0, 2.0, 5.0}, dy[4] = {0.0, 1.0, 0.0, 1.0};

static void test_chebyshev_size_beyond_memory_is_out_of_memory(void) {
    OOM_NULL(curvanta_chebyshev_create(wraps, 0.0, 1.0, true));
    OOM_NULL(curvanta_chebyshev_create(SIZE_MAX, 0.0, 1.0, false));
    OOM_NULL(curvanta_chebyshev_create(beyond, -1.0, 1.0, true));
    if (allocator_can_fail) OOM_NULL(curvanta_chebyshev_create(too_big, -1.0, 1.0, true));
    /* The thread's slot is cleared by the next success. */
    curvanta_chebyshev* h = curvanta_chebyshev_create(4, 0.0, 3.0, true);
    CHECK(h != NULL && curvanta_last_error(NULL, 0) == 1);
    CHECK(curvanta_chebyshev_fit(h, y, beyond) == -1); /* a length mismatch, refused before reading */
    curvanta_chebyshev_destroy(h);
}

#define XY_FAMILY(fam, create_args)                                                   \
    do {                                                                              \
        curvanta_##fam* h = curvanta_##fam##_create create_args;                      \
        double before = 0, after = 1;                                                 \
        CHECK(curvanta_##fam##_fit(h, x, 4, y, 4) == 0);                              \
        CHECK(curvanta_##fam##_eval(h, 1.5, &before) == 0);                           \
        OOM(curvanta_##fam##_fit(h, x, beyond, y, beyond));                           \
        OOM(curvanta_##fam##_fit(h, x, wraps, y, wraps));                             \
        OOM(curvanta_##fam##_fit(h, x, SIZE_MAX, y, SIZE_MAX));                       \
        if (allocator_can_fail) OOM(curvanta_##fam##_fit(h, x, too_big, y, too_big)); \
        CHECK(curvanta_##fam##_eval(h, 1.5, &after) == 0 && after == before);         \
        curvanta_##fam##_destroy(h);                                                  \
    } while (0)

static void test_fit_count_beyond_vector_limit_is_out_of_memory(void) {
    XY_FAMILY(linear, ());
    XY_FAMILY(quadratic, ());
    XY_FAMILY(cubic_spline, ());
    XY_FAMILY(lagrange, ());
    XY_FAMILY(newton, ());
    XY_FAMILY(least_squares, (2));
    XY_FAMILY(rbf, (CURVANTA_RBF_MULTIQUADRIC, 1.0));

    curvanta_hermite* he = curvanta_hermite_create();
    OOM(curvanta_hermite_fit(he, x, beyond, y, beyond, dy, beyond));
    OOM(curvanta_hermite_fit(he, x, wraps, y, wraps, dy, wraps));
    if (allocator_can_fail) OOM(curvanta_hermite_fit(he, x, too_big, y, too_big, dy, too_big));
    curvanta_hermite_destroy(he);

    curvanta_lagrange* la = curvanta_lagrange_create();
    double before = 0, after = 1;
    CHECK(curvanta_lagrange_fit(la, x, 4, y, 4) == 0 && curvanta_lagrange_eval(la, 0.5, &before) == 0);
    OOM(curvanta_lagrange_update_y(la, y, beyond));
    OOM(curvanta_lagrange_update_y(la, y, wraps));
    if (allocator_can_fail) OOM(curvanta_lagrange_update_y(la, y, too_big));
    CHECK(curvanta_lagrange_eval(la, 0.5, &after) == 0 && after == before);
    curvanta_lagrange_destroy(la);
}

static void test_degree_whose_successor_overflows_is_refused(void) {
    /* A degree whose successor overflows: refused for lack of points. */
    curvanta_least_squares* h = curvanta_least_squares_create(SIZE_MAX);
    CHECK(h != NULL);
    CHECK(curvanta_least_squares_fit(h, x, 4, y, 4) == -1 && strlen(last_error()) > 0);
    curvanta_least_squares_destroy(h);
}

int main(void) {
    allocator_can_fail = ALLOCATOR_CAN_FAIL && getenv("CURVANTA_ALLOCATOR_CANNOT_FAIL") == NULL;
    test_chebyshev_size_beyond_memory_is_out_of_memory();
    test_fit_count_beyond_vector_limit_is_out_of_memory();
    test_degree_whose_successor_overflows_is_refused();
    printf("%d passed, %d failed\n", passed, failed);
    return failed != 0;
}
