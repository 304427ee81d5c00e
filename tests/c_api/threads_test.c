/* The C interface from eight threads at once, each on its own handles of
 * every family, for ThreadSanitizer (and plain runs alike). Every thread
 * plays a script of fits, evaluations and failing calls whose messages name
 * the thread's own data; the main thread plays each script alone first and
 * records the status, the last error and the bits of every value. The
 * threads must then reproduce that record exactly: any shared state, or a
 * last error seen from another thread, shows as a difference.
 *
 * Then batches large enough for the worker pool: every family with 1, 2, 3
 * and 8 threads must give the bits of a one-thread run, also while eight
 * callers share the pool (those that find it busy run alone).
 *
 * The last line is the summary "N passed, N failed". */
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "curvanta.h"

#define THREADS 8
#define ROUNDS 40
#define MAX_STEPS 256
#define POINTS 24

typedef struct {
    int32_t status;
    char error[160];
    uint64_t bits; /* a hash of every value the step produced */
} step;

typedef struct {
    int thread;
    int recording;
    step record[MAX_STEPS];
    int steps;
    long passed, failed;
} script;

static uint64_t hash_values(const double* v, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) {
        uint64_t b;
        memcpy(&b, &v[i], sizeof b);
        h = (h ^ b) * 1099511628211ull;
    }
    return h;
}

/* Records the step, or compares it with the record. */
static void note(script* s, int32_t status, const double* values, size_t n) {
    step now;
    now.status = status;
    curvanta_last_error(now.error, sizeof now.error);
    now.bits = hash_values(values, n);
    if (s->steps >= MAX_STEPS) {
        fprintf(stderr, "thread %d: script longer than %d steps\n", s->thread, MAX_STEPS);
        abort();
    }
    step* r = &s->record[s->steps++];
    if (s->recording) {
        *r = now;
    } else if (r->status == now.status && strcmp(r->error, now.error) == 0 && r->bits == now.bits) {
        ++s->passed;
    } else {
        ++s->failed;
        fprintf(stderr, "thread %d step %d: status %d/%d, error \"%s\" / \"%s\"\n", s->thread, s->steps - 1,
                (int)now.status, (int)r->status, now.error, r->error);
    }
}

#define STATUS(call) note(s, (call), NULL, 0)
#define VALUES(call, values, n) note(s, (call), (values), (n))

static void play(script* s) {
    const int t = s->thread;
    double x[POINTS], y[POINTS], dy[POINTS], q[3 * POINTS], out[3 * POINTS], v;
    s->steps = 0;
    for (int i = 0; i < POINTS; ++i) {
        x[i] = i * 0.25 + t * 0.01 * (i % 3); /* each thread its own, non-uniform knots */
        y[i] = (i % 5) * 0.5 - t + 0.125 * i * i / POINTS;
        dy[i] = (i % 3) - 1.0;
    }
    for (int i = 0; i < 3 * POINTS; ++i) q[i] = -1.0 + (i * 7 % (3 * POINTS)) * (8.0 / (3 * POINTS));
    const double outside = 100.0 + t; /* names the thread in the error text */

#define XY_FAMILY(fam, n, args)                                                     \
    do {                                                                            \
        curvanta_##fam* h = curvanta_##fam##_create args;                           \
        STATUS(h != NULL ? 0 : -1);                                                 \
        STATUS(curvanta_##fam##_eval(h, outside, &v));                              \
        STATUS(curvanta_##fam##_fit(h, x, (n), y, (n)-1));                          \
        STATUS(curvanta_##fam##_fit(h, x, (n), y, (n)));                            \
        VALUES(curvanta_##fam##_eval_many(h, q, 3 * POINTS, out), out, 3 * POINTS); \
        v = 0;                                                                      \
        VALUES(curvanta_##fam##_eval(h, x[t] + 0.1, &v), &v, 1);                    \
        STATUS(curvanta_##fam##_eval(h, outside, NULL));                            \
        curvanta_##fam##_destroy(h);                                                \
    } while (0)

    XY_FAMILY(linear, POINTS, ());
    XY_FAMILY(quadratic, POINTS, ());
    XY_FAMILY(cubic_spline, POINTS, ());
    XY_FAMILY(lagrange, 10, ());
    XY_FAMILY(newton, 10, ());
    XY_FAMILY(least_squares, POINTS, (1 + t % 4));

    {
        curvanta_hermite* h = curvanta_hermite_create();
        STATUS(curvanta_hermite_fit(h, x, 6, y, 6, dy, 5 + t % 2));
        STATUS(curvanta_hermite_fit(h, x, 6, y, 6, dy, 6));
        VALUES(curvanta_hermite_eval_many(h, q, 3 * POINTS, out), out, 3 * POINTS);
        curvanta_hermite_destroy(h);
    }
    {
        curvanta_lagrange* h = curvanta_lagrange_create();
        STATUS(curvanta_lagrange_fit(h, x, 8, y, 8));
        STATUS(curvanta_lagrange_add_point(h, x[t % 8], 1.0)); /* "x_new <that node> already exists" */
        STATUS(curvanta_lagrange_add_point(h, 10.5 + t, 1.0));
        STATUS(curvanta_lagrange_update_y(h, y, 8));
        STATUS(curvanta_lagrange_update_y(h, dy, 9));
        VALUES(curvanta_lagrange_eval_many(h, q, 3 * POINTS, out), out, 3 * POINTS);
        curvanta_lagrange_destroy(h);
    }
    {
        curvanta_chebyshev* h = curvanta_chebyshev_create(12 + t, -1.0 - t, 7.0, t % 2);
        STATUS(curvanta_chebyshev_fit(h, y, 11 + t)); /* "Expected <12 + t> y values ..." */
        STATUS(curvanta_chebyshev_fit(h, y, 12 + t));
        VALUES(curvanta_chebyshev_eval_many(h, q, 3 * POINTS, out), out, 3 * POINTS);
        STATUS(curvanta_chebyshev_eval(h, outside, &v));
        curvanta_chebyshev_destroy(h);
        STATUS(curvanta_chebyshev_create(0, 0.0, 1.0, 1) != NULL ? 0 : -1);
    }
    {
        curvanta_rbf* h = curvanta_rbf_create((uint32_t)(t % 5), 0.5 + 0.25 * t);
        STATUS(curvanta_rbf_fit(h, x, 12, y, 12));
        VALUES(curvanta_rbf_eval_many(h, q, 3 * POINTS, out), out, 3 * POINTS);
        STATUS(curvanta_rbf_weights(h, out, 11));
        VALUES(curvanta_rbf_weights(h, out, curvanta_rbf_count(h)), out, curvanta_rbf_count(h));
        curvanta_rbf_destroy(h);
        STATUS(curvanta_rbf_create(7, 1.0) != NULL ? 0 : -1);
    }
}

/* ---- batches on the pool ---- */

#define BIG 40009 /* above the parallel threshold, no multiple of a chunk */
#define FAMILIES 9
static double big_q[BIG];

/* Fits a handle of family f on fixed data, evaluates big_q into out and
 * returns the status. */
static int32_t big_batch(int f, double* out) {
    double x[POINTS], y[POINTS], dy[POINTS];
    for (int i = 0; i < POINTS; ++i) {
        x[i] = i * 0.25 + 0.01 * (i % 3);
        y[i] = (i % 5) * 0.5 + 0.125 * i * i / POINTS;
        dy[i] = (i % 3) - 1.0;
    }
    int32_t st = -1;
#define BIG_XY(fam, n, args)                                              \
    do {                                                                  \
        curvanta_##fam* h = curvanta_##fam##_create args;                 \
        st = curvanta_##fam##_fit(h, x, (n), y, (n));                     \
        if (st == 0) st = curvanta_##fam##_eval_many(h, big_q, BIG, out); \
        curvanta_##fam##_destroy(h);                                      \
    } while (0)
    switch (f) {
        case 0:
            BIG_XY(linear, POINTS, ());
            break;
        case 1:
            BIG_XY(quadratic, POINTS, ());
            break;
        case 2:
            BIG_XY(cubic_spline, POINTS, ());
            break;
        case 3:
            BIG_XY(lagrange, 10, ());
            break;
        case 4:
            BIG_XY(newton, 10, ());
            break;
        case 5:
            BIG_XY(least_squares, POINTS, (3));
            break;
        case 6:
            BIG_XY(rbf, 12, (CURVANTA_RBF_GAUSSIAN, 0.75));
            break;
        case 7: {
            curvanta_hermite* h = curvanta_hermite_create();
            st = curvanta_hermite_fit(h, x, 6, y, 6, dy, 6);
            if (st == 0) st = curvanta_hermite_eval_many(h, big_q, BIG, out);
            curvanta_hermite_destroy(h);
            break;
        }
        default: {
            curvanta_chebyshev* h = curvanta_chebyshev_create(12, -1.0, 7.0, true);
            st = curvanta_chebyshev_fit(h, y, 12);
            if (st == 0) st = curvanta_chebyshev_eval_many(h, big_q, BIG, out);
            curvanta_chebyshev_destroy(h);
        }
    }
#undef BIG_XY
    return st;
}

static uint64_t big_expected[FAMILIES];

static void* big_caller(void* arg) {
    long* failed = arg;
    double* out = malloc(BIG * sizeof *out);
    for (int f = 0; f < FAMILIES; ++f)
        if (big_batch(f, out) != 0 || hash_values(out, BIG) != big_expected[f]) {
            fprintf(stderr, "family %d differs from one thread while callers share the pool\n", f);
            ++*failed;
        }
    free(out);
    return NULL;
}

/* Returns the number of failures. */
static long play_big_batches(long* passed) {
    long failed = 0;
    for (int i = 0; i < BIG; ++i) big_q[i] = -1.0 + (i * 7919 % BIG) * (8.0 / BIG); /* unsorted, in range */
    /* A sorted run, long enough that some chunks take the sorted sweep; it
     * meets no knot exactly (4999 is prime). */
    for (int i = BIG / 2; i < BIG / 2 + 5000; ++i) big_q[i] = -1.0 + (i - BIG / 2) * (8.0 / 4999);
    double* out = malloc(BIG * sizeof *out);
    if (curvanta_set_num_threads(0) != -1 || curvanta_get_num_threads() < 1) ++failed;
    curvanta_set_num_threads(1);
    for (int f = 0; f < FAMILIES; ++f) {
        if (big_batch(f, out) != 0) ++failed;
        big_expected[f] = hash_values(out, BIG);
    }
    const int counts[] = {2, 3, 8};
    for (int c = 0; c < 3; ++c) {
        curvanta_set_num_threads(counts[c]);
        if (curvanta_get_num_threads() != counts[c]) ++failed;
        for (int f = 0; f < FAMILIES; ++f) {
            if (big_batch(f, out) == 0 && hash_values(out, BIG) == big_expected[f]) {
                ++*passed;
            } else {
                fprintf(stderr, "family %d with %d threads differs from one thread\n", f, counts[c]);
                ++failed;
            }
        }
    }
    free(out);
    curvanta_set_num_threads(3);
    pthread_t callers[THREADS];
    long caller_failed[THREADS] = {0};
    for (int t = 0; t < THREADS; ++t) pthread_create(&callers[t], NULL, big_caller, &caller_failed[t]);
    for (int t = 0; t < THREADS; ++t) {
        pthread_join(callers[t], NULL);
        failed += caller_failed[t];
        *passed += caller_failed[t] == 0;
    }
    return failed;
}

static void* worker(void* arg) {
    script* s = arg;
    for (int round = 0; round < ROUNDS; ++round) play(s);
    return NULL;
}

int main(void) {
    static script scripts[THREADS];
    pthread_t threads[THREADS];
    for (int t = 0; t < THREADS; ++t) {
        scripts[t].thread = t;
        scripts[t].recording = 1;
        play(&scripts[t]);
        scripts[t].recording = 0;
    }
    for (int t = 0; t < THREADS; ++t)
        if (pthread_create(&threads[t], NULL, worker, &scripts[t]) != 0) {
            fprintf(stderr, "cannot start thread %d\n", t);
            return 1;
        }
    long passed = 0, failed = 0;
    for (int t = 0; t < THREADS; ++t) {
        pthread_join(threads[t], NULL);
        passed += scripts[t].passed;
        failed += scripts[t].failed;
    }
    /* Each thread's errors must differ, or the test could not see a mix-up. */
    int differ = 0;
    for (int i = 0; i < scripts[0].steps; ++i)
        differ |= strcmp(scripts[0].record[i].error, scripts[1].record[i].error) != 0;
    if (!differ) {
        fprintf(stderr, "threads 0 and 1 expect the same errors\n");
        ++failed;
    }
    failed += play_big_batches(&passed);
    printf("%ld passed, %ld failed\n", passed, failed);
    return failed != 0;
}
