#include "types.hpp"

namespace curvanta::py {

PyObject* make_hermite_type() { return nullptr; }

}  // namespace curvanta::py
