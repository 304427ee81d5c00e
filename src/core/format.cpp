#include "format.hpp"

#include <charconv>
#include <cmath>

namespace curvanta {

namespace {
// Large enough for any double in fixed notation: 309 integer digits, or
// 1074 fraction digits for the smallest subnormal, plus sign and point.
constexpr std::size_t buffer_size = 1100;

const char* non_finite(double v) {
    if (std::isnan(v)) return "NaN";
    return v > 0 ? "inf" : "-inf";
}
}  // namespace

std::string format_shortest(double v) {
    if (!std::isfinite(v)) return non_finite(v);
    char buf[buffer_size];
    const auto r = std::to_chars(buf, buf + buffer_size, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

std::string format_fixed(double v, int decimals) {
    if (!std::isfinite(v)) return non_finite(v);
    char buf[buffer_size];
    const auto r = std::to_chars(buf, buf + buffer_size, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

std::string format_repr(double v) {
    if (std::isnan(v)) return "nan";
    if (!std::isfinite(v)) return non_finite(v);
    char buf[buffer_size];
    // The shortest digits, with the decimal exponent that picks the notation.
    const auto sci = std::to_chars(buf, buf + buffer_size, v, std::chars_format::scientific);
    std::string scientific(buf, sci.ptr);
    const std::size_t e = scientific.find('e');
    int exponent = 0;  // from_chars takes no '+' sign
    std::from_chars(scientific.data() + e + (scientific[e + 1] == '+' ? 2 : 1),
                    scientific.data() + scientific.size(), exponent);
    if (exponent < -4 || exponent >= 16) return scientific;
    const auto fixed = std::to_chars(buf, buf + buffer_size, v, std::chars_format::fixed);
    std::string text(buf, fixed.ptr);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

}  // namespace curvanta
