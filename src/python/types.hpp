// The class surfaces, one unit each. Every function builds its class's heap
// type from its spec and returns a new reference, or nullptr with an
// exception set.
#pragma once

#include <Python.h>

#include "methods.h"

namespace curvanta::py {

#define CURVANTA_MAKE_TYPE(family, Class, Core, null_handle, create, fit) PyObject* make_##family##_type();
CURVANTA_METHODS(CURVANTA_MAKE_TYPE)
#undef CURVANTA_MAKE_TYPE

}  // namespace curvanta::py
