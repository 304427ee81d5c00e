#include "types.hpp"

namespace curvanta::py {

PyObject* make_linear_type() { return nullptr; }

}  // namespace curvanta::py
