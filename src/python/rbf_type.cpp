#include "types.hpp"

namespace curvanta::py {

PyObject* make_rbf_type() { return nullptr; }

}  // namespace curvanta::py
