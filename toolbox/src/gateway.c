/* The one MEX gateway of the toolbox: curvanta.gateway(op, family, ...).
 *
 * The classes in +curvanta call it; it calls the C interface of the library
 * (curvanta.h) and nothing else. A handle travels to MATLAB as a uint64
 * scalar that only its class holds. A status of -1 becomes a MATLAB error
 * whose identifier is "curvanta:<op>" and whose message is the library's
 * last error; a malformed call (which the classes never make) gives
 * "curvanta:gateway".
 *
 * Arrays go to the library in place: the input's own data, and an
 * uninitialised output of the input's shape that the library fills (in
 * Octave, an output array that the class made; see eval_into).
 *
 * Built by toolbox/build_mex.m with MATLAB's mex or Octave's mkoctfile. */
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdint.h>
#include <string.h>

#include "curvanta.h"
#include "mex.h"

#if defined(MX_HAS_INTERLEAVED_COMPLEX) && MX_HAS_INTERLEAVED_COMPLEX
/* With the interleaved-complex API, mxGetDoubles gives the real double data; otherwise mxGetPr
   gives the same storage, so the rest of the file uses DATA and builds either way. */
#define DATA(a) mxGetDoubles(a)
#else
#define DATA(a) mxGetPr(a)
#endif

/* ------------------------------------------------------------ families -- */

/* Each family with its class in +curvanta and the number of its states'
 * format tag (curvanta.h: 1000 * version + this number). */
#define CURVANTA_FAMILIES(X)                             \
    X(linear, LinearInterpolator, 1)                     \
    X(quadratic, QuadraticInterpolator, 4)               \
    X(cubic_spline, CubicSplineInterpolator, 5)          \
    X(hermite, HermiteInterpolator, 6)                   \
    X(lagrange, LagrangeInterpolator, 2)                 \
    X(newton, NewtonInterpolator, 3)                     \
    X(chebyshev, ChebyshevInterpolator, 9)               \
    X(least_squares, LeastSquaresInterpolator, 7)        \
    X(rbf, RBFInterpolator, 8)                           \
    X(cubic_hermite, CubicHermiteSplineInterpolator, 10) \
    X(pchip, PchipInterpolator, 11)                      \
    X(akima, AkimaInterpolator, 12)                      \
    X(steffen, SteffenInterpolator, 13)                  \
    X(step, StepInterpolator, 14)

/* The enumerators follow the list's order, not the tags: FAMILY_linear is 0, FAMILY_lagrange is 4
   though its tag is 2, and FAMILY_COUNT comes to 14; the families table is built from the same
   list, so each enumerator indexes its own row. */
enum family {
#define X(f, cls, tag) FAMILY_##f,
    CURVANTA_FAMILIES(X)
#undef X
        FAMILY_COUNT
};

/* The operations every family has, over untyped handles. */
struct family_ops {
    /* Matched exactly against the family argument by family_of, so the names MATLAB passes are the
       list's first column. */
    const char* name;
    /* Returned as a MATLAB string by state_class, telling the caller which class a state belongs
       to. */
    const char* cls;
    /* Compared by state_class with the remainder of a state's first value modulo 1000. */
    int tag;
    void (*destroy)(void* h);
    int32_t (*eval_many)(void* h, const double* x, size_t n, double* out);
    int32_t (*derivative_many)(void* h, const double* x, size_t n, uint32_t order, double* out);
    int32_t (*integrate)(void* h, double a, double b, double* out);
    void* (*copy)(const void* h);
    /* Used with a size query: the gateway first calls it with a NULL buffer and 0 to learn the
       needed size, then again with a buffer of that size. */
    int32_t (*describe)(const void* h, char* out, size_t n, size_t* needed);
    int32_t (*state)(const void* h, double* out, size_t n, size_t* needed);
    /* Returns NULL when the state is refused, which the dispatcher raises as the library's last
       error. */
    void* (*from_state)(const double* state, size_t n);
    int32_t (*set_extrapolation)(void* h, int32_t mode, double below, double above);
    int32_t (*get_extrapolation)(const void* h, int32_t* mode, double* below, double* above);
};

/* Each wrapper only casts the untyped handle to the family's own type and forwards every argument,
   so that all fourteen families fit the one family_ops signature. */
#define X(f, cls, tag)                                                                                    \
    static void f##_destroy(void* h) {                                                                    \
        curvanta_##f##_destroy((curvanta_##f*)h);                                                         \
    }                                                                                                     \
    static int32_t f##_eval_many(void* h, const double* x, size_t n, double* out) {                       \
        return curvanta_##f##_eval_many((curvanta_##f*)h, x, n, out);                                     \
    }                                                                                                     \
    static int32_t f##_derivative_many(void* h, const double* x, size_t n, uint32_t order, double* out) { \
        return curvanta_##f##_derivative_many((curvanta_##f*)h, x, n, order, out);                        \
    }                                                                                                     \
    static int32_t f##_integrate(void* h, double a, double b, double* out) {                              \
        return curvanta_##f##_integrate((curvanta_##f*)h, a, b, out);                                     \
    }                                                                                                     \
    static void* f##_copy(const void* h) {                                                                \
        return curvanta_##f##_copy((const curvanta_##f*)h);                                               \
    }                                                                                                     \
    static int32_t f##_describe(const void* h, char* out, size_t n, size_t* needed) {                     \
        return curvanta_##f##_describe((const curvanta_##f*)h, out, n, needed);                           \
    }                                                                                                     \
    static int32_t f##_state(const void* h, double* out, size_t n, size_t* needed) {                      \
        return curvanta_##f##_state((const curvanta_##f*)h, out, n, needed);                              \
    }                                                                                                     \
    static void* f##_from_state(const double* state, size_t n) {                                          \
        return curvanta_##f##_from_state(state, n);                                                       \
    }                                                                                                     \
    static int32_t f##_set_extrapolation(void* h, int32_t mode, double below, double above) {             \
        return curvanta_##f##_set_extrapolation((curvanta_##f*)h, mode, below, above);                    \
    }                                                                                                     \
    static int32_t f##_get_extrapolation(const void* h, int32_t* mode, double* below, double* above) {    \
        return curvanta_##f##_get_extrapolation((const curvanta_##f*)h, mode, below, above);              \
    }
/* Expands the ten wrappers once for each family in the list. */
CURVANTA_FAMILIES(X)
#undef X

static const struct family_ops families[FAMILY_COUNT] = {
#define X(f, cls, tag)                                                                             \
    {#f,          #cls,      tag,         f##_destroy,           f##_eval_many,        f##_derivative_many, \
     f##_integrate, f##_copy, f##_describe, f##_state, f##_from_state, f##_set_extrapolation,                \
     f##_get_extrapolation},
    CURVANTA_FAMILIES(X)
#undef X
};

/* ------------------------------------------------------------- helpers -- */

/* Raises a MATLAB error through error() itself: mexErrMsgIdAndTxt would put
 * the gateway's name in front of the message in Octave. */
static void raise(const char* id, const char* message) {
    /* The format "%s" makes error() use the message as it stands, so a percent sign or backslash
       inside the library's text is not read as a format directive. */
    mxArray* args[3] = {mxCreateString(id), mxCreateString("%s"), mxCreateString(message)};
    /* error() raises in MATLAB and leaves the MEX function, so control does not come back here. */
    mexCallMATLAB(0, NULL, 3, args, "error");
    mexErrMsgIdAndTxt(id, "%s", message); /* not reached */
}

/* Every malformed-argument complaint ends here under the single identifier "curvanta:badArgument",
   with the given text as its message. */
static void bad_call(const char* what) {
    raise("curvanta:badArgument", what);
}

/* Raises the library's last error under "curvanta:<op>". */
static void library_error(const char* op) {
    char message[1024];
    char id[64] = "curvanta:";
    curvanta_last_error(message, sizeof message);
    /* The bound leaves room for the terminator after the 9 characters of "curvanta:", so at most
       54 characters of op are appended; "fit", for one, gives "curvanta:fit". */
    strncat(id, op, sizeof id - strlen(id) - 1);
    raise(id, message);
}

/* Any nonzero status, not only -1, is treated as failure and raised under the operation's name. */
static void check(int32_t status, const char* op) {
    if (status != 0) library_error(op);
}

/* DATA points at dense real storage, so complex and sparse inputs are turned away before their
   data is read. */
static int is_real_double(const mxArray* a) {
    return mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a);
}

/* Empty arrays pass; callers take the element count separately with mxGetNumberOfElements, so any
   shape is read as one flat column-major run. */
static const double* doubles(const mxArray* a, const char* what) {
    if (!is_real_double(a)) bad_call(what);
    return DATA(a);
}

/* Only a 1-by-1 real double is accepted; an empty or longer array raises with the given text. */
static double scalar(const mxArray* a, const char* what) {
    if (!is_real_double(a) || mxGetNumberOfElements(a) != 1) bad_call(what);
    return DATA(a)[0];
}

/* A count: a whole number from 0 to 2^53 (a double holds every integer up to there). */
static size_t count(const mxArray* a, const char* what) {
    /* The range test comes first and short-circuits, so NaN, negatives and huge values never reach
       the uint64_t conversion, which would be undefined for them; then 3.0 passes while 2.5 fails,
       since (uint64_t)2.5 is 2. */
    const double v = scalar(a, what);
    if (!(v >= 0 && v <= 9007199254740992.0) || v != (double)(uint64_t)v) bad_call(what);
    return (size_t)v;
}

/* A count for a uint32_t parameter: larger ones become UINT32_MAX, which the
 * library refuses as it refuses any other count out of its range. */
static uint32_t count32(const mxArray* a, const char* what) {
    /* A value of 5e9 passes count but exceeds UINT32_MAX, so the library receives 4294967295
       rather than a wrapped 705032704. */
    const size_t v = count(a, what);
    return v > UINT32_MAX ? UINT32_MAX : (uint32_t)v;
}

/* A CURVANTA_EXTRAPOLATE_* code: any int32_t, so that the library judges it. */
static int32_t mode_of(const mxArray* a) {
    /* Same pattern as count: NaN and out-of-range values fail the first test before the int32_t
       conversion, and -1.5 fails the second because it converts to -1. */
    const double v = scalar(a, "the extrapolation mode must be an integer");
    if (!(v >= INT32_MIN && v <= INT32_MAX) || v != (double)(int32_t)v)
        bad_call("the extrapolation mode must be an integer");
    return (int32_t)v;
}

static void* handle_of(const mxArray* a) {
    /* Any class other than uint64, or any size other than one element, is refused before the bits
       are read. */
    if (!mxIsUint64(a) || mxGetNumberOfElements(a) != 1) bad_call("a handle must be a uint64 scalar");
    /* Reverses handle_array: the 64 bits turn back into the pointer that create, from_state or
       copy returned. */
    return (void*)(uintptr_t)(*(const uint64_t*)mxGetData(a));
}

static mxArray* handle_array(void* h) {
    /* A 1-by-1 uint64 array whose value is the pointer's bits; handle_of reads them back. */
    mxArray* a = mxCreateNumericMatrix(1, 1, mxUINT64_CLASS, mxREAL);
    *(uint64_t*)mxGetData(a) = (uint64_t)(uintptr_t)h;
    return a;
}

/* An uninitialised double array of a's shape. */
static mxArray* same_shape(const mxArray* a) {
    /* Keeps every dimension of a, so a 3-by-4 x gives a 3-by-4 result, and element k of the
       output, in column-major order, belongs to element k of x. */
    return mxCreateUninitNumericArray(mxGetNumberOfDimensions(a), mxGetDimensions(a), mxDOUBLE_CLASS, mxREAL);
}

static mxArray* row_of(size_t n) {
    /* n may be 0, which gives a 1-by-0 row for an empty sequence. */
    return mxCreateUninitNumericMatrix(1, n, mxDOUBLE_CLASS, mxREAL);
}

static enum family family_of(const mxArray* a) {
    char name[32];
    /* mxGetString fails for a non-char array or for a name that does not fit 31 characters plus
       the terminator, and either case is reported as an unknown family. */
    if (!mxIsChar(a) || mxGetString(a, name, sizeof name) != 0) bad_call("unknown family");
    /* A linear search over the fourteen rows; the index found equals the enumerator because table
       and enum come from the same list. */
    for (int f = 0; f < FAMILY_COUNT; ++f)
        if (strcmp(name, families[f].name) == 0) return (enum family)f;
    bad_call("unknown family");
    /* Not reached once bad_call has raised; the return only gives the function a value of its
       type. */
    return FAMILY_COUNT;
}

static void need_args(int nrhs, int n) {
    /* An exact count: too many arguments are rejected as well as too few. */
    if (nrhs != n) bad_call("wrong number of arguments");
}

/* ----------------------------------------------------------- operations -- */

static void* create(enum family f, int nrhs, const mxArray* prhs[]) {
    /* Options start at prhs[2], after the op and family; families made without options check no
       count, so extra arguments to them are ignored. */
    switch (f) {
        case FAMILY_linear:
            return curvanta_linear_create();
        case FAMILY_quadratic:
            return curvanta_quadratic_create();
        case FAMILY_cubic_spline:
            /* With only op and family, the spline is made by curvanta_cubic_spline_create without
               end conditions; otherwise exactly five more values are required. */
            if (nrhs == 2) return curvanta_cubic_spline_create();
            need_args(nrhs, 7); /* the end conditions: kind, then (order, value) twice */
            return curvanta_cubic_spline_create_bc(
                count32(prhs[2], "the end conditions' kind must be a non-negative integer"),
                count32(prhs[3], "the derivative order must be a non-negative integer"),
                scalar(prhs[4], "the value must be a real number"),
                count32(prhs[5], "the derivative order must be a non-negative integer"),
                scalar(prhs[6], "the value must be a real number"));
        case FAMILY_hermite:
            return curvanta_hermite_create();
        case FAMILY_lagrange:
            return curvanta_lagrange_create();
        case FAMILY_newton:
            return curvanta_newton_create();
        case FAMILY_chebyshev:
            need_args(nrhs, 6);
            /* use_clenshaw arrives as a double, and any nonzero value, NaN included, counts as
               true. */
            return curvanta_chebyshev_create(count(prhs[2], "n_points must be a non-negative integer"),
                                             scalar(prhs[3], "x_min must be a real number"),
                                             scalar(prhs[4], "x_max must be a real number"),
                                             scalar(prhs[5], "use_clenshaw must be a real number") != 0);
        case FAMILY_least_squares:
            need_args(nrhs, 3);
            return curvanta_least_squares_create(count(prhs[2], "degree must be a non-negative integer"));
        case FAMILY_rbf:
            need_args(nrhs, 4);
            return curvanta_rbf_create(count32(prhs[2], "the kernel id must be a non-negative integer"),
                                       scalar(prhs[3], "epsilon must be a real number"));
        case FAMILY_cubic_hermite:
            return curvanta_cubic_hermite_create();
        case FAMILY_pchip:
            return curvanta_pchip_create();
        case FAMILY_akima:
            need_args(nrhs, 3);
            return curvanta_akima_create(count32(prhs[2], "the method id must be a non-negative integer"));
        case FAMILY_steffen:
            return curvanta_steffen_create();
        case FAMILY_step:
            need_args(nrhs, 3);
            return curvanta_step_create(count32(prhs[2], "the kind id must be a non-negative integer"));
        default:
            return NULL;
    }
}

/* The data start at prhs[3], after op, family and handle; each array's own element count goes
   beside it, so comparing the lengths is left to the library. */
static int32_t fit(enum family f, void* h, int nrhs, const mxArray* prhs[]) {
    if (f == FAMILY_chebyshev) {
        /* Chebyshev fits from y alone, so it takes four arguments with y in prhs[3]. */
        need_args(nrhs, 4);
        return curvanta_chebyshev_fit(h, doubles(prhs[3], "y must be real numbers"),
                                      mxGetNumberOfElements(prhs[3]));
    }
    /* hermite and cubic_hermite take derivative values dy as a third array and so need six
       arguments. */
    if (f == FAMILY_hermite || f == FAMILY_cubic_hermite) {
        need_args(nrhs, 6);
        const double* x = doubles(prhs[3], "x must be real numbers");
        const double* y = doubles(prhs[4], "y must be real numbers");
        const double* dy = doubles(prhs[5], "dy must be real numbers");
        const size_t nx = mxGetNumberOfElements(prhs[3]), ny = mxGetNumberOfElements(prhs[4]),
                     ndy = mxGetNumberOfElements(prhs[5]);
        if (f == FAMILY_hermite) return curvanta_hermite_fit(h, x, nx, y, ny, dy, ndy);
        return curvanta_cubic_hermite_fit(h, x, nx, y, ny, dy, ndy);
    }
    /* Every other family takes exactly x and y. */
    need_args(nrhs, 5);
    const double* x = doubles(prhs[3], "x must be real numbers");
    const double* y = doubles(prhs[4], "y must be real numbers");
    const size_t nx = mxGetNumberOfElements(prhs[3]), ny = mxGetNumberOfElements(prhs[4]);
    switch (f) {
        case FAMILY_linear:
            return curvanta_linear_fit(h, x, nx, y, ny);
        case FAMILY_quadratic:
            return curvanta_quadratic_fit(h, x, nx, y, ny);
        case FAMILY_cubic_spline:
            return curvanta_cubic_spline_fit(h, x, nx, y, ny);
        case FAMILY_lagrange:
            return curvanta_lagrange_fit(h, x, nx, y, ny);
        case FAMILY_newton:
            return curvanta_newton_fit(h, x, nx, y, ny);
        case FAMILY_least_squares:
            return curvanta_least_squares_fit(h, x, nx, y, ny);
        case FAMILY_rbf:
            return curvanta_rbf_fit(h, x, nx, y, ny);
        case FAMILY_pchip:
            return curvanta_pchip_fit(h, x, nx, y, ny);
        case FAMILY_akima:
            return curvanta_akima_fit(h, x, nx, y, ny);
        case FAMILY_steffen:
            return curvanta_steffen_fit(h, x, nx, y, ny);
        case FAMILY_step:
            return curvanta_step_fit(h, x, nx, y, ny);
        default:
            bad_call("this family has no x, y fit");
            return -1;
    }
}

/* The getters of a sequence, asked for their length first. */
typedef int32_t (*values_getter)(const void* h, double* out, size_t n, size_t* needed);

/* Wraps a library getter in the values_getter signature, so values_of can return any of them
   through one pointer type. */
#define GETTER(f, g)                                                               \
    static int32_t f##_##g(const void* h, double* out, size_t n, size_t* needed) { \
        return curvanta_##f##_##g(h, out, n, needed);                              \
    }
GETTER(newton, coefficients)
GETTER(hermite, coefficients)
GETTER(least_squares, coefficients)
GETTER(chebyshev, coefficients)
GETTER(chebyshev, nodes)
GETTER(cubic_hermite, slopes)
GETTER(pchip, slopes)
GETTER(akima, slopes)
GETTER(steffen, slopes)
#undef GETTER

/* The RBF weights have their count beside them. Unfitted, the count is 0 and
 * the weights call gives the not-fitted message. */
static int32_t rbf_weights(const void* h, double* out, size_t n, size_t* needed) {
    /* Handed to the weights call when the count is 0, so that call receives a non-NULL pointer
       with n of 0. */
    double none;
    *needed = curvanta_rbf_count(h);
    if (out == NULL) {
        /* A size query on a fitted RBF ends here with success, the count already stored in
           *needed. */
        if (*needed != 0) return 0;
        out = &none;
    }
    return curvanta_rbf_weights((curvanta_rbf*)h, out, n);
}

/* "state" works for every family; the other names apply only to the families listed under them,
   and any other pairing, such as "slopes" for linear, raises "unknown getter". */
static values_getter values_of(enum family f, const char* which) {
    if (strcmp(which, "state") == 0) return families[f].state;
    if (strcmp(which, "coefficients") == 0) {
        switch (f) {
            case FAMILY_newton:
                return newton_coefficients;
            case FAMILY_hermite:
                return hermite_coefficients;
            case FAMILY_least_squares:
                return least_squares_coefficients;
            case FAMILY_chebyshev:
                return chebyshev_coefficients;
            default:
                break;
        }
    }
    if (strcmp(which, "slopes") == 0) {
        switch (f) {
            case FAMILY_cubic_hermite:
                return cubic_hermite_slopes;
            case FAMILY_pchip:
                return pchip_slopes;
            case FAMILY_akima:
                return akima_slopes;
            case FAMILY_steffen:
                return steffen_slopes;
            default:
                break;
        }
    }
    if (strcmp(which, "nodes") == 0 && f == FAMILY_chebyshev) return chebyshev_nodes;
    if (strcmp(which, "weights") == 0 && f == FAMILY_rbf) return rbf_weights;
    bad_call("unknown getter");
    return NULL;
}

static mxArray* get_values(enum family f, void* h, const mxArray* which_arg) {
    char which[32];
    /* Getter names longer than 31 characters fail mxGetString and count as unknown. */
    if (!mxIsChar(which_arg) || mxGetString(which_arg, which, sizeof which) != 0) bad_call("unknown getter");
    values_getter get = values_of(f, which);
    size_t n = 0;
    /* Asks only for the length, say 5 for five slopes; a failure is raised as "curvanta:" followed
       by the getter's name, such as "curvanta:slopes". */
    check(get(h, NULL, 0, &n), which);
    mxArray* out = row_of(n);
    /* Fills the new row in place; n goes in as the buffer's size. */
    check(get(h, DATA(out), n, &n), which);
    return out;
}

static mxArray* get_value(enum family f, void* h, const char* op) {
    double value = 0;
    size_t count = 0;
    /* r_squared comes back as a double, while degree and num_segments come back as size_t counts
       and are converted to double at the end. */
    if (strcmp(op, "r_squared") == 0 && f == FAMILY_least_squares) {
        check(curvanta_least_squares_r_squared(h, &value), op);
        return mxCreateDoubleScalar(value);
    }
    /* An op that reached get_value without matching one of these name and family pairs raises
       "unknown getter", including set_method for any family but chebyshev. */
    if (strcmp(op, "degree") == 0 && f == FAMILY_least_squares)
        check(curvanta_least_squares_degree(h, &count), op);
    else if (strcmp(op, "num_segments") == 0 && f == FAMILY_cubic_spline)
        check(curvanta_cubic_spline_num_segments(h, &count), op);
    else
        bad_call("unknown getter");
    return mxCreateDoubleScalar((double)count);
}

/* ------------------------------------------------------------ dispatch -- */

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    /* Op names are read into 32 bytes, so an op of 32 characters or more fails mxGetString and
       gives the usage error; nlhs is unused, and each op that returns something writes plhs[0]. */
    char op[32];
    (void)nlhs;
    if (nrhs < 1 || !mxIsChar(prhs[0]) || mxGetString(prhs[0], op, sizeof op) != 0)
        bad_call("usage: curvanta.gateway(op, family, ...)");
    /* The two operations of no family. */
    if (strcmp(op, "get_num_threads") == 0) {
        /* These two ops need no family or handle, so they are handled before prhs[1] is read as a
           family name. */
        plhs[0] = mxCreateDoubleScalar(curvanta_get_num_threads());
        return;
    }
    if (strcmp(op, "set_num_threads") == 0) {
        need_args(nrhs, 2);
        const size_t n = count(prhs[1], "n must be a positive integer");
        /* Counts above INT_MAX are clamped, so 3e9 becomes 2147483647 rather than a wrapped int; 0
           also passes count and is judged by the library. */
        check(curvanta_set_num_threads(n > INT_MAX ? INT_MAX : (int)n), op);
        return;
    }
    /* The class whose state s is, from the family's number in its format
     * tag (MATLAB's mod(tag, 1000)): from_state makes an object of that class,
     * whose family then checks the whole state, version included. */
    if (strcmp(op, "state_class") == 0) {
        /* state_class also comes before the family argument, since finding the family is what it
           is for. */
        need_args(nrhs, 2);
        const double* s = doubles(prhs[1], "the state must be real numbers");
        /* An empty state gives NaN, which equals no tag, so it falls through to the error below. */
        const double tag = mxGetNumberOfElements(prhs[1]) > 0 ? s[0] : NAN;
        /* The floor form keeps the remainder in [0, 1000) for either sign: a version-1 cubic
           spline state begins with 1005, giving 5 and CubicSplineInterpolator, and -995 also gives
           5. */
        const double number = tag - 1000.0 * floor(tag / 1000.0);
        for (int k = 0; k < FAMILY_COUNT; ++k) {
            /* Exact equality, so a fractional remainder such as 5.5 matches no tag. */
            if (number == families[k].tag) {
                plhs[0] = mxCreateString(families[k].cls);
                return;
            }
        }
        raise("curvanta:from_state", "invalid state: its first value is no format tag of a class");
    }
    /* From here on, prhs[1] must name a family. */
    if (nrhs < 2) bad_call("usage: curvanta.gateway(op, family, ...)");
    const enum family f = family_of(prhs[1]);
    const struct family_ops* ops = &families[f];

    if (strcmp(op, "create") == 0) {
        /* create reads its own options from prhs[2] on; a NULL handle means the library refused
           them, and its last error is raised as "curvanta:create". */
        void* h = create(f, nrhs, prhs);
        if (h == NULL) library_error(op);
        plhs[0] = handle_array(h);
        return;
    }
    if (strcmp(op, "from_state") == 0) {
        need_args(nrhs, 3);
        /* The whole array is read flat with its element count, and a NULL result is raised as
           "curvanta:from_state". */
        void* h = ops->from_state(doubles(prhs[2], "the state must be real numbers"),
                                  mxGetNumberOfElements(prhs[2]));
        if (h == NULL) library_error(op);
        plhs[0] = handle_array(h);
        return;
    }
    /* Every remaining op takes the handle in prhs[2]. */
    if (nrhs < 3) bad_call("a handle is missing");
    void* h = handle_of(prhs[2]);

    if (strcmp(op, "eval") == 0) {
        need_args(nrhs, 4);
        const double* x = doubles(prhs[3], "x must be real numbers");
        /* A fresh array of x's shape, handed back in plhs[0] only after check has passed. */
        mxArray* out = same_shape(prhs[3]);
        check(ops->eval_many(h, x, mxGetNumberOfElements(prhs[3]), DATA(out)), op);
        plhs[0] = out;
    } else if (strcmp(op, "eval_into") == 0) {
        /* Octave copies every array a MEX file returns, element by element;
         * the classes there pass a fresh zeros(size(x)) that no other
         * variable shares, and the values go straight into it. */
        need_args(nrhs, 5);
        const double* x = doubles(prhs[3], "x must be real numbers");
        /* The output needs as many elements as x, though its shape may differ; values go through
           its data pointer and nothing is returned. */
        if (!is_real_double(prhs[4]) || mxGetNumberOfElements(prhs[4]) != mxGetNumberOfElements(prhs[3]))
            bad_call("the output must be real numbers, one for each x");
        /* Errors are raised as "curvanta:eval", so both eval paths share one identifier. */
        check(ops->eval_many(h, x, mxGetNumberOfElements(prhs[3]), DATA(prhs[4])), "eval");
    } else if (strcmp(op, "derivative") == 0 || strcmp(op, "derivative_into") == 0) {
        /* derivative_into writes into a given output, as eval_into */
        const int into = op[10] == '_';
        /* "derivative" has ten characters, so op[10] is its terminator and is '_' only for
           "derivative_into", which takes the output array as a sixth argument. */
        need_args(nrhs, into ? 6 : 5);
        const double* x = doubles(prhs[3], "x must be real numbers");
        const uint32_t order = count32(prhs[4], "order must be a non-negative integer");
        /* For derivative_into the given array is written in place, its const cast away; for
           derivative a fresh array of x's shape is made. */
        mxArray* out = into ? (mxArray*)prhs[5] : same_shape(prhs[3]);
        if (into && (!is_real_double(out) || mxGetNumberOfElements(out) != mxGetNumberOfElements(prhs[3])))
            bad_call("the output must be real doubles, one for each x");
        /* Errors from both forms share the identifier "curvanta:derivative". */
        check(ops->derivative_many(h, x, mxGetNumberOfElements(prhs[3]), order, DATA(out)), "derivative");
        if (!into) plhs[0] = out;
    } else if (strcmp(op, "integrate") == 0) {
        need_args(nrhs, 5);
        double value = 0;
        /* Both bounds are checked before the call; the integral comes back through value and
           becomes a 1-by-1 double. */
        check(ops->integrate(h, scalar(prhs[3], "a must be a real number"),
                             scalar(prhs[4], "b must be a real number"), &value),
              op);
        plhs[0] = mxCreateDoubleScalar(value);
    } else if (strcmp(op, "destroy") == 0) {
        /* Nothing is returned, and the uint64 held by the class is left as it was. */
        ops->destroy(h);
    } else if (strcmp(op, "fit") == 0) {
        /* fit checks its own argument count per family and returns the library status, raised as
           "curvanta:fit". */
        check(fit(f, h, nrhs, prhs), op);
    } else if (strcmp(op, "copy") == 0) {
        /* The copy comes back as a new handle, wrapped like the ones create returns. */
        void* twin = ops->copy(h);
        if (twin == NULL) library_error(op);
        plhs[0] = handle_array(twin);
    } else if (strcmp(op, "update_y") == 0) {
        /* cubic_hermite takes new slopes too, or keeps its own */
        if (f == FAMILY_cubic_hermite && nrhs == 5) {
            /* The length of dy is compared here because the library call takes one length n for
               both y and dy. */
            const size_t n = mxGetNumberOfElements(prhs[3]);
            const double* y = doubles(prhs[3], "y must be real numbers");
            const double* dy = doubles(prhs[4], "dy must be real numbers");
            if (mxGetNumberOfElements(prhs[4]) != n) {
                char message[96];
                /* The message names both lengths, such as "dy must have length 4 (same as y), got
                   3", and snprintf cuts it to 95 characters if needed. */
                snprintf(message, sizeof message, "dy must have length %zu (same as y), got %zu", n,
                         (size_t)mxGetNumberOfElements(prhs[4]));
                raise("curvanta:update_y", message);
            }
            check(curvanta_cubic_hermite_update_y(h, y, n, dy), op);
            return;
        }
        /* Without dy, cubic_hermite receives NULL in its place; every other family takes y alone,
           and families without update_y are rejected. */
        need_args(nrhs, 4);
        const double* y = doubles(prhs[3], "y must be real numbers");
        const size_t n = mxGetNumberOfElements(prhs[3]);
        if (f == FAMILY_linear)
            check(curvanta_linear_update_y(h, y, n), op);
        else if (f == FAMILY_lagrange)
            check(curvanta_lagrange_update_y(h, y, n), op);
        else if (f == FAMILY_cubic_hermite)
            check(curvanta_cubic_hermite_update_y(h, y, n, NULL), op);
        else if (f == FAMILY_pchip)
            check(curvanta_pchip_update_y(h, y, n), op);
        else if (f == FAMILY_akima)
            check(curvanta_akima_update_y(h, y, n), op);
        else if (f == FAMILY_steffen)
            check(curvanta_steffen_update_y(h, y, n), op);
        else if (f == FAMILY_step)
            check(curvanta_step_update_y(h, y, n), op);
        else
            bad_call("this family has no update_y");
    } else if (strcmp(op, "add_point") == 0) {
        /* cubic_hermite needs a slope dy_new in prhs[5] as well, so it takes six arguments; the
           others take five. */
        need_args(nrhs, f == FAMILY_cubic_hermite ? 6 : 5);
        /* Both values are read before the family is checked, so a family without add_point still
           fails first on a non-scalar argument. */
        const double x_new = scalar(prhs[3], "x_new must be a real double"),
                     y_new = scalar(prhs[4], "y_new must be a real double");
        if (f == FAMILY_linear)
            check(curvanta_linear_add_point(h, x_new, y_new), op);
        else if (f == FAMILY_lagrange)
            check(curvanta_lagrange_add_point(h, x_new, y_new), op);
        else if (f == FAMILY_cubic_hermite)
            check(curvanta_cubic_hermite_add_point(h, x_new, y_new,
                                                   scalar(prhs[5], "dy_new must be a real double")),
                  op);
        else if (f == FAMILY_pchip)
            check(curvanta_pchip_add_point(h, x_new, y_new), op);
        else if (f == FAMILY_akima)
            check(curvanta_akima_add_point(h, x_new, y_new), op);
        else if (f == FAMILY_steffen)
            check(curvanta_steffen_add_point(h, x_new, y_new), op);
        else if (f == FAMILY_step)
            check(curvanta_step_add_point(h, x_new, y_new), op);
        else
            bad_call("this family has no add_point");
    } else if (strcmp(op, "describe") == 0) {
        size_t n = 0;
        /* A size query with a NULL buffer; n is then the byte count given back for the text, and
           the second call passes NULL for needed. */
        check(ops->describe(h, NULL, 0, &n), op);
        /* In a MEX function mxMalloc raises rather than returning NULL, and the text is freed once
           mxCreateString has made its own array from it. */
        char* text = mxMalloc(n);
        check(ops->describe(h, text, n, NULL), op);
        plhs[0] = mxCreateString(text);
        mxFree(text);
    } else if (strcmp(op, "values") == 0) {
        need_args(nrhs, 4);
        /* The getter name in prhs[3] selects both what is read and the error identifier. */
        plhs[0] = get_values(f, h, prhs[3]);
    } else if (strcmp(op, "set_extrapolation") == 0) {
        need_args(nrhs, 6);
        /* All three values are checked by the gateway before the call; a refusal by the library is
           raised as "curvanta:set_extrapolation". */
        check(ops->set_extrapolation(h, mode_of(prhs[3]), scalar(prhs[4], "below must be a real number"),
                                     scalar(prhs[5], "above must be a real number")),
              op);
    } else if (strcmp(op, "get_extrapolation") == 0) {
        /* the rule as a row: [mode below above] */
        need_args(nrhs, 3);
        int32_t mode = 0;
        double below = 0, above = 0;
        /* mode becomes a double in the row, so mode 2 with bounds 0 and 1 gives [2 0 1]. */
        check(ops->get_extrapolation(h, &mode, &below, &above), op);
        mxArray* out = row_of(3);
        DATA(out)[0] = mode;
        DATA(out)[1] = below;
        DATA(out)[2] = above;
        plhs[0] = out;
    } else if (strcmp(op, "set_method") == 0 && f == FAMILY_chebyshev) {
        need_args(nrhs, 4);
        /* Any nonzero use_clenshaw selects true, as in create. */
        check(curvanta_chebyshev_set_method(h, scalar(prhs[3], "use_clenshaw must be a real number") != 0),
              op);
    } else {
        /* Anything not matched above is tried as a scalar getter; an unknown op with a valid
           family and handle raises "unknown getter". */
        plhs[0] = get_value(f, h, op);
    }
}
