/*
 * Builds the text for each interpolator core from a few shared shapes: class with point count and
 * x range, class with point count only, or the first with one non-default parameter placed before
 * the closing parenthesis. The spline, least-squares, RBF and Chebyshev cores compose their own
 * text instead. Every shape checks is_fitted before it reads the knots, so an unfitted core's x
 * values are never read. Class names come from class_name, the table generated from the method
 * rows.
 */
#include "describe.hpp"

#include "format.hpp"

namespace curvanta {

namespace {

// "<cls>(fitted with <n> points, x range: [<first>, <last>])", x not empty.
std::string points_and_range(const char* cls, const std::vector<double>& x) {
    // Both ends of the range are written with two digits after the point.
    return std::string(cls) + "(fitted with " + std::to_string(x.size()) + " points, x range: [" +
           format_fixed(x.front(), 2) + ", " + format_fixed(x.back(), 2) + "])";
}

// The text of a piecewise class: "<cls>(not fitted)" or points_and_range's.
template <class Core>
std::string points_and_range(const Core& core) {
    // The fitted check comes first because points_and_range(cls, x) reads x.front() and x.back(),
    // which need a non-empty x.
    if (!core.is_fitted()) return std::string(class_name<Core>) + "(not fitted)";
    return points_and_range(class_name<Core>, core.x_values());
}

// The text of a global polynomial: "<cls>(<lead>not fitted)" or
// "<cls>(<lead>fitted with <n> points<tail>)".
template <class Core>
std::string points_only(const Core& core, const char* lead, const char* tail) {
    // lead follows the parenthesis in both states, so the Lagrange core gives "<cls>(barycentric,
    // not fitted)".
    const std::string start = std::string(class_name<Core>) + "(" + lead;
    if (!core.is_fitted()) return start + "not fitted)";
    return start + "fitted with " + std::to_string(core.x_values().size()) + " points" + tail + ")";
}

}  // namespace

std::string bc_type_text(const SplineEnds& ends) {
    // Every kind but Derivatives prints its name in quotes, e.g. 'natural'.
    if (ends.kind() != SplineEnds::Kind::Derivatives) return std::string("'") + ends.name() + "'";
    std::string text = "(";
    // After the first pair, text is longer than its opening "(", so only the second pair gets the
    // ", " separator: left (1, 0.5) and right (2, 0.0) give "((1, 0.5), (2, 0.0))".
    for (const SplineEnd& e : {ends.left(), ends.right()})
        text += (text.size() > 1 ? ", (" : "(") + std::to_string(e.order) + ", " + format_repr(e.value) + ")";
    return text + ")";
}

// points_and_range's text with one parameter named inside its parentheses
// where it is not the default: "<text minus ')'>, <name>='<value>')".
template <class Core>
std::string with_parameter(const Core& core, const char* name, const char* value, bool is_default) {
    std::string text = points_and_range(core);
    if (is_default) return text;
    // Drops the closing ')' that both points_and_range forms end with, so the parameter lands
    // inside the parentheses: "..., method='<value>')".
    text.pop_back();
    return text + ", " + name + "='" + value + "')";
}

template <>
Result<std::string> describe(const LinearCore& core) {
    return points_and_range(core);
}

template <>
Result<std::string> describe(const QuadraticCore& core) {
    return points_and_range(core);
}

template <>
Result<std::string> describe(const LagrangeCore& core) {
    return points_only(core, "barycentric, ", "");
}

template <>
Result<std::string> describe(const NewtonCore& core) {
    return points_only(core, "", "");
}

// The default end conditions as they always were; others named as bc_type.
template <>
Result<std::string> describe(const CubicSplineCore& core) {
    std::string text = "CubicSplineInterpolator(not fitted";
    if (core.is_fitted()) {
        const auto& x = core.x_values();
        text = "CubicSplineInterpolator(fitted with " + std::to_string(x.size()) + " points, " +
               std::to_string(core.segments().size()) + " segments, x range: [" + format_fixed(x.front(), 2) +
               ", " + format_fixed(x.back(), 2) + "]";
    }
    // bc_type is named only when the ends differ from the default not-a-knot ends, compared field
    // by field.
    if (core.ends() != SplineEnds()) text += ", bc_type=" + bc_type_text(core.ends());
    return text + ")";
}

template <>
Result<std::string> describe(const HermiteCore& core) {
    return points_only(core, "", " and derivatives");
}

template <>
Result<std::string> describe(const LeastSquaresCore& core) {
    const std::string degree = std::to_string(core.degree());
    // An unfitted core never has r_squared called.
    if (!core.is_fitted()) return "LeastSquaresInterpolator(degree=" + degree + ", not fitted)";
    Result<double> r2 = core.r_squared();
    // A failing r_squared becomes the failure of describe itself rather than part of a text.
    if (!r2) return r2.failure<std::string>();
    return "LeastSquaresInterpolator(degree=" + degree + ", fitted with " +
           std::to_string(core.x_values().size()) + " points, R\xC2\xB2=" + format_fixed(r2.value(), 4) + ")";
}

template <>
Result<std::string> describe(const RbfCore& core) {
    // RBF and Chebyshev cores print their parameters whether fitted or not.
    std::string text = std::string("RBFInterpolator(kernel='") + kernel_name(core.kernel()) +
                       "', epsilon=" + format_fixed(core.epsilon(), 2) + ", ";
    if (core.is_fitted())
        text += "fitted with " + std::to_string(core.count()) + " points)";
    else
        text += "not fitted)";
    return text;
}

template <>
Result<std::string> describe(const ChebyshevCore& core) {
    return "ChebyshevInterpolator(n_points=" + std::to_string(core.n_points()) + ", x_range=[" +
           format_fixed(core.x_min(), 2) + ", " + format_fixed(core.x_max(), 2) +
           "], method=" + (core.use_clenshaw() ? "Clenshaw" : "Direct") +
           (core.is_fitted() ? ", fitted)" : ", not fitted)");
}

template <>
Result<std::string> describe(const CubicHermiteSplineCore& core) {
    return points_and_range(core);
}

template <>
Result<std::string> describe(const PchipCore& core) {
    return points_and_range(core);
}

// The method named but for the default, as the spline names its ends.
template <>
Result<std::string> describe(const AkimaCore& core) {
    // The default Akima method is left out of the text.
    return with_parameter(core, "method", AkimaCore::method_name(core.method()),
                          core.method() == AkimaCore::Method::Akima);
}

template <>
Result<std::string> describe(const SteffenCore& core) {
    return points_and_range(core);
}

template <>
Result<std::string> describe(const StepCore& core) {
    // The default Previous kind is left out of the text.
    return with_parameter(core, "kind", StepCore::kind_name(core.kind()),
                          core.kind() == StepCore::Kind::Previous);
}

}  // namespace curvanta
