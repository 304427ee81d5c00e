// Doubles as text for messages and reprs.
#pragma once

#include <string>

namespace curvanta {

// Shortest text that reads back as the same double, never with an exponent and
// without a trailing ".0": 1.0 -> "1", 1e21 -> "1000000000000000000000",
// -0.0 -> "-0"; NaN -> "NaN", infinities "inf" and "-inf".
std::string format_shortest(double v);

// Fixed notation with exactly `decimals` digits after the point, correctly
// rounded from the exact binary value (2.675 -> "2.67"); NaN and infinities
// spelled as in format_shortest.
std::string format_fixed(double v, int decimals);

// A double as Python's repr writes it: the shortest digits that read back
// as the same double, in fixed notation with at least one digit after the
// point from 1e-4 up to 1e16, otherwise as 1.5e-05 or 1e+16; "nan", "inf"
// and "-inf".
std::string format_repr(double v);

}  // namespace curvanta
