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
// clang-format on
