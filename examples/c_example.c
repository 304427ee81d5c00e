/* A C program that uses curvanta's C interface: a cubic spline and a
 * Chebyshev interpolant, every status checked, the last error read on failure.
 *
 *   cc -std=c99 -I include examples/c_example.c path/to/curvanta.cpython-*.so -lm \
 *      -Wl,-rpath,path/to -o c_example && ./c_example
 *
 * No Python is needed in the process: the library is the same file that
 * Python imports as the module curvanta.
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "curvanta.h"

static int fail(const char* what) {
    char message[256];
    curvanta_last_error(message, sizeof message);
    fprintf(stderr, "%s failed: %s\n", what, message);
    return 1;
}

int main(void) {
    const double x[] = {0.0, 1.0, 2.0, 3.0, 4.0};
    const double y[] = {0.0, 1.0, 8.0, 27.0, 64.0}; /* x^3: the spline reproduces it */
    const double q[] = {0.5, 1.5, 2.5, 3.5};
    double out[4];
    double value;

    curvanta_cubic_spline* spline = curvanta_cubic_spline_create();
    if (spline == NULL) return fail("create");
    if (curvanta_cubic_spline_fit(spline, x, 5, y, 5) != 0) return fail("fit");
    if (curvanta_cubic_spline_eval(spline, 2.5, &value) != 0) return fail("eval");
    printf("spline(2.5) = %.17g\n", value);
    if (curvanta_cubic_spline_eval_many(spline, q, 4, out) != 0) return fail("eval_many");
    for (int i = 0; i < 4; ++i) printf("spline(%g) = %.17g\n", q[i], out[i]);

    /* A failure: y too short. The status is -1 and the message says why. */
    if (curvanta_cubic_spline_fit(spline, x, 5, y, 4) != 0) {
        char message[256];
        curvanta_last_error(message, sizeof message);
        printf("expected failure: %s\n", message);
    }
    curvanta_cubic_spline_destroy(spline);

    /* Chebyshev: values at its own nodes (largest node first). */
    curvanta_chebyshev* cheb = curvanta_chebyshev_create(16, -1.0, 1.0, true);
    if (cheb == NULL) return fail("chebyshev create");
    double nodes_y[16];
    for (int i = 0; i < 16; ++i) nodes_y[i] = exp(cos(3.14159265358979323846 * (i + 0.5) / 16));
    if (curvanta_chebyshev_fit(cheb, nodes_y, 16) != 0) return fail("chebyshev fit");
    if (curvanta_chebyshev_eval(cheb, 0.3, &value) != 0) return fail("chebyshev eval");
    printf("chebyshev(0.3) = %.17g (exp(0.3) = %.17g)\n", value, exp(0.3));
    curvanta_chebyshev_destroy(cheb);
    return 0;
}
