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

#define CURVANTA_DOC_NOT_FITTED(hint) \
    "ValueError\n" \
    "    \"Interpolator not fitted. " hint "\" if the interpolator\n" \
    "    has not been fitted"
// clang-format on
