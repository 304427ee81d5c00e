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

// The module's functions (set_num_threads, get_num_threads), for its definition.
PyMethodDef* module_functions();
// Fixes the thread setting at import, warning about an unusable
// CURVANTA_NUM_THREADS; false with an exception set (a warning made an error).
bool read_thread_setting();

}  // namespace curvanta::py
