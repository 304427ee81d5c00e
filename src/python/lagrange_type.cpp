#include "types.hpp"

namespace curvanta::py {

PyObject* make_lagrange_type() { return nullptr; }

}  // namespace curvanta::py
