// The text that describes an interpolator: its class, its parameters where
// they differ from the constructor's defaults or always matter, and what the
// fit holds. Python's repr and the C interface's describe give this text.
#pragma once

#include <string>

#include "core_trait.hpp"
#include "methods.h"

namespace curvanta {

// The class of each core, from its method row.
template <class Core>
inline constexpr const char* class_name = nullptr;
#define CURVANTA_CLASS_NAME(family, Class, Core, null_handle, create, fit) \
    template <>                                                            \
    inline constexpr const char* class_name<Core> = #Class;
CURVANTA_METHODS(CURVANTA_CLASS_NAME)
#undef CURVANTA_CLASS_NAME

// One definition per core, in describe.cpp.
template <class Core>
Result<std::string> describe(const Core& core);

#define CURVANTA_DESCRIBE(family, Class, Core, null_handle, create, fit) \
    template <>                                                          \
    Result<std::string> describe(const Core& core);
CURVANTA_METHODS(CURVANTA_DESCRIBE)
#undef CURVANTA_DESCRIBE

// describe's text with the out-of-range rule where it is not the class's
// default, as the last item inside the parentheses: ", extrapolate='nan')".
template <class Core>
Result<std::string> description(const Core& core) {
    Result<std::string> text = describe(core);
    if (!text || default_extrapolation(core)) return text;
    std::string named = std::move(text).value();
    named.insert(named.size() - 1, ", extrapolate=" + extrapolate_text(core.extrapolation()));
    return named;
}

// bc_type as the spline's Python constructor takes it: a name in quotes, or
// ((order, value), (order, value)) with the values as Python writes floats.
std::string bc_type_text(const SplineEnds& ends);

}  // namespace curvanta
