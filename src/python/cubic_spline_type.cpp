#include "types.hpp"

namespace curvanta::py {

PyObject* make_cubic_spline_type() { return nullptr; }

}  // namespace curvanta::py
