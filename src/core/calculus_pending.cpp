// Calculus not yet written for a core: every call fails plainly. Each core
// moves its three functions into its own unit and drops them from here.
#include "methods.h"

namespace curvanta {
namespace {
CoreError pending() {
    return CoreError::invalid("calculus is not available for this interpolator yet");
}
}  // namespace

#define CURVANTA_PENDING_CALCULUS(Core)                                                             \
    Result<double> Core::derivative(double, std::uint64_t) const {                                  \
        return pending();                                                                           \
    }                                                                                               \
    Status Core::derivative_many(std::span<const double>, std::uint64_t, std::span<double>) const { \
        return pending();                                                                           \
    }                                                                                               \
    Result<double> Core::integrate(double, double) const {                                          \
        return pending();                                                                           \
    }

CURVANTA_PENDING_CALCULUS(LinearCore)
CURVANTA_PENDING_CALCULUS(QuadraticCore)
CURVANTA_PENDING_CALCULUS(CubicSplineCore)

}  // namespace curvanta
