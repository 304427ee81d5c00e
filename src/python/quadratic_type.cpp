#include "types.hpp"

namespace curvanta::py {

PyObject* make_quadratic_type() { return nullptr; }

}  // namespace curvanta::py
