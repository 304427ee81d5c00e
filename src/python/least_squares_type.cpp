#include "types.hpp"

namespace curvanta::py {

PyObject* make_least_squares_type() { return nullptr; }

}  // namespace curvanta::py
