// Docstring pieces that every class surface shares: how a call answers and
// how it fails. Macros of string literals, so that PyDoc_STRVAR can paste
// them between the texts of its own class.
#pragma once

// clang-format off
#define CURVANTA_DOC_CALL \
    "Calling the interpolator evaluates it: ``interp(x)`` with one number (a\n" \
    "float, an int, a NumPy scalar, anything with ``__float__`` or ``__index__``)\n" \
    "gives a float; with a one-dimensional float64 NumPy array, a new float64\n" \
    "array of the same length; with any other sequence of numbers, a list of\n" \
    "floats."

#define CURVANTA_DOC_CALL_RAISES(hint) \
    "ValueError\n" \
    "    On a call before the first fit:\n" \
    "    \"Interpolator not fitted. " hint "\";\n" \
    "    on a call with anything else than a number, a float64 array or a\n" \
    "    sequence of numbers:\n" \
    "    \"Input must be a float, list of floats, or NumPy array\".\n" \
    "TypeError\n" \
    "    On a call with a float64 array that is not contiguous (a slice with a\n" \
    "    step, a reversed view): \"The given array is not contiguous\"."

#define CURVANTA_DOC_XY_TYPE_ERROR \
    "TypeError\n" \
    "    When x or y is not a sequence of numbers, for example\n" \
    "    \"argument 'x': a str cannot be converted to a list of floats\"."

#define CURVANTA_DOC_BAD_X \
    "    \"x values must not contain NaN\", \"x values must be finite\" or\n" \
    "    \"x values must be distinct\" for a NaN, infinite or repeated x."

// The Raises section of a method that needs a fit and raises nothing else.
#define CURVANTA_DOC_RAISES_NOT_FITTED(hint) \
    "Raises\n" \
    "------\n" \
    "ValueError\n" \
    "    \"Interpolator not fitted. " hint "\" if the interpolator\n" \
    "    has not been fitted"

// The constructor's extrapolate parameter; `rule` is the class's default.
#define CURVANTA_DOC_EXTRAPOLATE(rule) \
    "extrapolate : str, float, (float, float) or None, default None\n" \
    "    What the interpolator answers outside its data: 'extend', 'hold', 'nan',\n" \
    "    'raise', 'periodic', a constant or a pair (below, above) of constants\n" \
    "    (see the ``extrapolate`` property). None gives the class's default, " rule ".\n"

// The Parameters section of a class whose constructor takes extrapolate only.
#define CURVANTA_DOC_EXTRAPOLATE_ONLY(rule) \
    "Parameters\n" \
    "----------\n" \
    CURVANTA_DOC_EXTRAPOLATE(rule)

// How a class whose constructor takes extrapolate only is called, its
// parameter (`rule` its default) and how a call fails.
#define CURVANTA_DOC_CALL_SECTIONS(hint, rule) \
    CURVANTA_DOC_CALL "\n" \
    "\n" \
    CURVANTA_DOC_EXTRAPOLATE_ONLY(rule) \
    "\n" \
    "Raises\n" \
    "------\n" \
    CURVANTA_DOC_CALL_RAISES(hint)

// The start of the Raises section of fit(x, y) for the methods that take any
// order of x: the lengths, then the empty input.
#define CURVANTA_DOC_FIT_RAISES_LENGTHS \
    "Raises\n" \
    "------\n" \
    "ValueError\n" \
    "    \"x and y must have the same length (3 vs 2)\" when the lengths differ;\n" \
    "    \"x and y cannot be empty\" when there are no points;"

// Parameters and Raises of fit(x, y) for the piecewise methods that take x
// only strictly increasing; `minimum` is the message for too few points.
#define CURVANTA_DOC_INCREASING_FIT(minimum) \
    "Parameters\n" \
    "----------\n" \
    "x : sequence of float\n" \
    "    X coordinates, must be strictly increasing\n" \
    "y : sequence of float\n" \
    "    Y coordinates\n" \
    "\n" \
    "Raises\n" \
    "------\n" \
    "ValueError\n" \
    "    \"x and y must have the same length (4 vs 3)\" when the lengths differ;\n" \
    "    \"" minimum "\";\n" \
    "    \"x values must not contain NaN\", \"x values must be finite\" or\n" \
    "    \"x values must be strictly increasing\" for x that is not a strictly\n" \
    "    increasing run of finite numbers.\n" \
    CURVANTA_DOC_XY_TYPE_ERROR
// What the piecewise cubic Hermite classes answer at and beyond the knots.
#define CURVANTA_DOC_HERMITE_VALUES \
    "A query equal to a knot gives that knot's y exactly, also where a\n" \
    "neighbouring value or slope is NaN or infinite. Outside the knots the end\n" \
    "cubics are continued by default (extrapolate='extend', as SciPy's cubic\n" \
    "Hermite classes do). A NaN query gives NaN."

// The Raises section of fit(x, y) for the classes that sort x and need at
// least two points; `minimum` is the message for one point.
#define CURVANTA_DOC_SORTED_FIT_RAISES(minimum) \
    CURVANTA_DOC_FIT_RAISES_LENGTHS "\n" \
    "    \"" minimum "\" for one point;\n" \
    CURVANTA_DOC_BAD_X "\n" \
    CURVANTA_DOC_XY_TYPE_ERROR

// The Parameters and Raises sections of update_y(y) and add_point(x_new,
// y_new) for the classes whose knots are the sorted x of fit(x, y).
#define CURVANTA_DOC_SORTED_UPDATE_Y_SECTIONS \
    "Parameters\n" \
    "----------\n" \
    "y : sequence of float\n" \
    "    New data values, one per point, in the order of the sorted x values\n" \
    "\n" \
    "Raises\n" \
    "------\n" \
    "ValueError\n" \
    "    \"Interpolator not fitted. Call fit(x, y) first.\" before the first fit;\n" \
    "    \"y must have length 3 (same as x), got 2\" (the number of points, then\n" \
    "    the length of y) when the lengths do not match.\n"

#define CURVANTA_DOC_SORTED_ADD_POINT_SECTIONS \
    "Parameters\n" \
    "----------\n" \
    "x_new : float\n" \
    "    x coordinate of the new point; must differ from every existing x value\n" \
    "y_new : float\n" \
    "    Data value at the new point\n" \
    "\n" \
    "Raises\n" \
    "------\n" \
    "ValueError\n" \
    "    \"Interpolator not fitted. Call fit(x, y) first.\" before the first fit;\n" \
    "    \"x_new must not be NaN\" or \"x_new must be finite\" for a NaN or infinite\n" \
    "    x_new; \"x_new = 1.5 already exists in the data\" when x_new equals an\n" \
    "    existing x value.\n" \
    "TypeError\n" \
    "    When x_new or y_new is not a number.\n"

// The docstrings of derivative and integrate: the class's name, what its
// derivative or integral is, its not-fitted hint, its own errors (lines
// ending in ";\n" for derivative, a clause starting with ";\n" for
// integrate) and its examples.
#define CURVANTA_DOC_NOT_FITTED(hint) \
    "    \"Interpolator not fitted. " hint "\" before the first fit"

#define CURVANTA_DOC_DERIVATIVE(cls, what, hint, errors, examples) \
    "derivative($self, x, order=1)\n--\n\n" \
    "Differentiate the " cls " at x\n" \
    "\n" \
    what "\n" \
    "\n" \
    "Order 0 gives the value, bit for bit what calling the interpolator gives\n" \
    "for a number; an order above the degree of the polynomial that holds x\n" \
    "gives 0.0, and a NaN x gives NaN. Each point of a batch gets the bits of\n" \
    "its own scalar call. Large batches release the interpreter lock and run\n" \
    "on the thread pool, as evaluation does.\n" \
    "\n" \
    "Parameters\n" \
    "----------\n" \
    "x : float, sequence of float or numpy.ndarray\n" \
    "    Where to differentiate, in every form that calling the interpolator\n" \
    "    takes: a number gives a float, a one-dimensional float64 array a new\n" \
    "    float64 array, any other sequence of numbers a list of floats\n" \
    "order : int, default 1\n" \
    "    The order of the derivative, 0 or more\n" \
    "\n" \
    "Returns\n" \
    "-------\n" \
    "float, list of float or numpy.ndarray\n" \
    "    The derivative at each x, in the form of x\n" \
    "\n" \
    "Raises\n" \
    "------\n" \
    "ValueError\n" \
    CURVANTA_DOC_NOT_FITTED(hint) ";\n" \
    "    \"order must be a non-negative integer, got -1\" for a negative order;\n" \
    errors \
    "    \"Input must be a float, list of floats, or NumPy array\" for an x that is\n" \
    "    none of these.\n" \
    "TypeError\n" \
    "    When order is not an int (a bool is refused too), for example\n" \
    "    \"argument 'order': 'float' object cannot be interpreted as an integer\";\n" \
    "    \"The given array is not contiguous\" for a strided float64 array.\n" \
    "\n" \
    "Examples\n" \
    "--------\n" \
    examples

#define CURVANTA_DOC_INTEGRATE(cls, what, hint, errors, examples) \
    "integrate($self, a, b)\n--\n\n" \
    "Integrate the " cls " from a to b\n" \
    "\n" \
    what "\n" \
    "\n" \
    "b < a gives the negative of the integral from b to a, a == b gives 0.0,\n" \
    "and a NaN bound gives NaN.\n" \
    "\n" \
    "Parameters\n" \
    "----------\n" \
    "a : float\n" \
    "    Where the integral starts\n" \
    "b : float\n" \
    "    Where it ends; b may be less than a\n" \
    "\n" \
    "Returns\n" \
    "-------\n" \
    "float\n" \
    "    The definite integral of the interpolant from a to b\n" \
    "\n" \
    "Raises\n" \
    "------\n" \
    "ValueError\n" \
    CURVANTA_DOC_NOT_FITTED(hint) ";\n" \
    "    \"integration bounds must be finite, got a = 0, b = inf\" for an infinite\n" \
    "    bound" errors ".\n" \
    "TypeError\n" \
    "    When a or b is not a number, for example\n" \
    "    \"argument 'a': must be real number, not str\".\n" \
    "\n" \
    "Examples\n" \
    "--------\n" \
    examples

// clang-format on
