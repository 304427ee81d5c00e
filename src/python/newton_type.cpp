#include "types.hpp"

namespace curvanta::py {

PyObject* make_newton_type() { return nullptr; }

}  // namespace curvanta::py
