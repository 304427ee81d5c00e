#include "types.hpp"

namespace curvanta::py {

PyObject* make_chebyshev_type() { return nullptr; }

}  // namespace curvanta::py
