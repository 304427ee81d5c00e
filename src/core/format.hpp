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

}  // namespace curvanta
