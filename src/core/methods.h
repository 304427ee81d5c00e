/* The interpolation methods, one row each, in the order in which the Python
 * module registers its classes. Everything that lists the methods expands
 * these rows: the module's class table, the C exports and their handles,
 * the C and Python tests' lists of classes and functions, the fuzzers. The
 * public header curvanta.h stays hand-written (it is the contract); the
 * tests hold it against these rows.
 *
 * CURVANTA_METHODS(X) calls X(family, Class, Core, null_handle, create, fit):
 *   family       the C family (curvanta_<family>_*) and the Python surface's
 *                make_<family>_type()
 *   Class        the Python class
 *   Core         the method core in namespace curvanta
 *   null_handle  the C interface's message for a null handle
 *   create       plain: curvanta_<family>_create(void) builds a default core;
 *                own: the family writes its create (it takes parameters)
 *   fit          the C fit's arrays: xy (x, y), xy_dy (x, y, dy) or y (y
 *                only); the not-fitted hint is "Call fit(<those>) first."
 *
 * CURVANTA_EXTRA_FUNCTIONS(X) calls X(family, op) for each C function beyond
 * those of every family (CURVANTA_FAMILY_FUNCTIONS: create, destroy, fit,
 * eval, eval_many, derivative_many, integrate, last_error, describe, state,
 * from_state, set_extrapolation and get_extrapolation).
 *
 * CURVANTA_LIBRARY_FUNCTIONS(X) calls X(name) for each C function of no
 * family, curvanta_<name>.
 *
 * Plain C and data only, so that C test programs expand it too; C++ gets the
 * cores' headers with it. */
#ifndef CURVANTA_METHODS_H
#define CURVANTA_METHODS_H

#define CURVANTA_METHODS(X)                                                                                  \
    X(linear, LinearInterpolator, LinearCore, "linear handle is null", plain, xy)                            \
    X(lagrange, LagrangeInterpolator, LagrangeCore, "lagrange handle is null", plain, xy)                    \
    X(newton, NewtonInterpolator, NewtonCore, "newton handle is null", plain, xy)                            \
    X(quadratic, QuadraticInterpolator, QuadraticCore, "quadratic handle is null", plain, xy)                \
    X(cubic_spline, CubicSplineInterpolator, CubicSplineCore, "cubic_spline handle is null", plain, xy)      \
    X(hermite, HermiteInterpolator, HermiteCore, "hermite handle is null", plain, xy_dy)                     \
    X(least_squares, LeastSquaresInterpolator, LeastSquaresCore, "least squares handle is null", own, xy)    \
    X(rbf, RBFInterpolator, RbfCore, "rbf handle is null", own, xy)                                          \
    X(chebyshev, ChebyshevInterpolator, ChebyshevCore, "chebyshev handle is null", own, y)                   \
    X(cubic_hermite, CubicHermiteSplineInterpolator, CubicHermiteSplineCore, "cubic_hermite handle is null", \
      plain, xy_dy)                                                                                          \
    X(pchip, PchipInterpolator, PchipCore, "pchip handle is null", plain, xy)                                \
    X(akima, AkimaInterpolator, AkimaCore, "akima handle is null", own, xy)                                  \
    X(steffen, SteffenInterpolator, SteffenCore, "steffen handle is null", plain, xy)                        \
    X(step, StepInterpolator, StepCore, "step handle is null", own, xy)

#define CURVANTA_EXTRA_FUNCTIONS(X) \
    X(cubic_spline, create_bc)      \
    X(lagrange, add_point)          \
    X(lagrange, update_y)           \
    X(rbf, count)                   \
    X(rbf, weights)                 \
    X(linear, add_point)            \
    X(linear, update_y)             \
    X(newton, coefficients)         \
    X(hermite, coefficients)        \
    X(least_squares, coefficients)  \
    X(least_squares, r_squared)     \
    X(least_squares, degree)        \
    X(cubic_spline, num_segments)   \
    X(chebyshev, coefficients)      \
    X(chebyshev, nodes)             \
    X(chebyshev, set_method)        \
    X(chebyshev, fit_function)      \
    X(linear, copy)                 \
    X(lagrange, copy)               \
    X(newton, copy)                 \
    X(quadratic, copy)              \
    X(cubic_spline, copy)           \
    X(hermite, copy)                \
    X(least_squares, copy)          \
    X(rbf, copy)                    \
    X(chebyshev, copy)              \
    X(cubic_hermite, update_y)      \
    X(cubic_hermite, add_point)     \
    X(cubic_hermite, slopes)        \
    X(cubic_hermite, copy)          \
    X(pchip, update_y)              \
    X(pchip, add_point)             \
    X(pchip, slopes)                \
    X(pchip, copy)                  \
    X(akima, update_y)              \
    X(akima, add_point)             \
    X(akima, slopes)                \
    X(akima, copy)                  \
    X(steffen, update_y)            \
    X(steffen, add_point)           \
    X(steffen, slopes)              \
    X(steffen, copy)                \
    X(step, update_y)               \
    X(step, add_point)              \
    X(step, copy)

#define CURVANTA_LIBRARY_FUNCTIONS(X) \
    X(last_error)                     \
    X(set_num_threads)                \
    X(get_num_threads)

/* Every exported C function: define CURVANTA_FUNCTION(name), then expand
 * CURVANTA_ALL_FUNCTIONS. */
#define CURVANTA_FAMILY_FUNCTIONS(family, Class, Core, null_handle, create, fit) \
    CURVANTA_FUNCTION(curvanta_##family##_create)                                \
    CURVANTA_FUNCTION(curvanta_##family##_destroy)                               \
    CURVANTA_FUNCTION(curvanta_##family##_fit)                                   \
    CURVANTA_FUNCTION(curvanta_##family##_eval)                                  \
    CURVANTA_FUNCTION(curvanta_##family##_eval_many)                             \
    CURVANTA_FUNCTION(curvanta_##family##_derivative_many)                       \
    CURVANTA_FUNCTION(curvanta_##family##_integrate)                             \
    CURVANTA_FUNCTION(curvanta_##family##_last_error)                            \
    CURVANTA_FUNCTION(curvanta_##family##_describe)                              \
    CURVANTA_FUNCTION(curvanta_##family##_state)                                 \
    CURVANTA_FUNCTION(curvanta_##family##_from_state)                            \
    CURVANTA_FUNCTION(curvanta_##family##_set_extrapolation)                     \
    CURVANTA_FUNCTION(curvanta_##family##_get_extrapolation)
#define CURVANTA_EXTRA_FUNCTION(family, op) CURVANTA_FUNCTION(curvanta_##family##_##op)
#define CURVANTA_LIBRARY_FUNCTION(name) CURVANTA_FUNCTION(curvanta_##name)
#define CURVANTA_ALL_FUNCTIONS                            \
    CURVANTA_LIBRARY_FUNCTIONS(CURVANTA_LIBRARY_FUNCTION) \
    CURVANTA_METHODS(CURVANTA_FAMILY_FUNCTIONS)           \
    CURVANTA_EXTRA_FUNCTIONS(CURVANTA_EXTRA_FUNCTION)

#ifdef __cplusplus
/* The cores that the rows name. */
#include "chebyshev_core.hpp"
#include "cubic_hermite_core.hpp"
#include "cubic_spline_core.hpp"
#include "hermite_core.hpp"
#include "lagrange_core.hpp"
#include "least_squares_core.hpp"
#include "linear_core.hpp"
#include "newton_core.hpp"
#include "quadratic_core.hpp"
#include "rbf_core.hpp"
#include "step_core.hpp"
#endif

#endif /* CURVANTA_METHODS_H */
