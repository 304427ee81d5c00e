// The module object: created once per process, holding the classes of the
// method rows in their order.
#include <Python.h>

#include <cstdint>

#include "types.hpp"

// Declared extern "C" with default visibility so the import system can find the unmangled
// PyInit_curvanta symbol, whose suffix must match the name "curvanta" in module_def.
extern "C" __attribute__((visibility("default"))) PyObject* PyInit_curvanta(void);

namespace curvanta::py {
namespace {

PyDoc_STRVAR(
    module_doc,
    "High-performance Python interpolation library implemented in C++.\n"
    "\n"
    "This module provides various interpolation algorithms optimized for performance,\n"
    "using its own thin binding layer on the CPython C API, and handles both scalar and NumPy array inputs.\n"
    "\n"
    "Example:\n"
    "    from curvanta import LinearInterpolator\n"
    "    interp = LinearInterpolator()\n"
    "    interp.fit([0.0, 1.0], [0.0, 1.0])\n"
    "    print(interp(0.5))  # 0.5");

// An m_size of 0 means the module keeps no per-module state; m_methods stays null here and is
// filled in by init just before PyModule_Create reads it.
PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "curvanta", module_doc, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
};

struct ClassEntry {
    const char* name;
    PyObject* (*make)();
};

// Each row of CURVANTA_METHODS becomes one entry: the stringified class name and the builder
// make_<family>_type, so the family linear gives make_linear_type; the other row fields are unused
// here.
#define CURVANTA_CLASS_ENTRY(family, Class, Core, null_handle, create, fit) {#Class, make_##family##_type},
constexpr ClassEntry classes[] = {CURVANTA_METHODS(CURVANTA_CLASS_ENTRY)};
#undef CURVANTA_CLASS_ENTRY

PyObject* the_module = nullptr;
// -1 means no interpreter has imported the module yet; a successful interpreter ID is never
// negative.
std::int64_t first_interpreter = -1;

bool add_class(PyObject* module, const ClassEntry& entry) {
    PyObject* type = entry.make();
    if (type == nullptr) return false;
    // A missing __all__ raises AttributeError, cleared below so that the first class added can
    // create the list.
    PyObject* all = PyObject_GetAttrString(module, "__all__");
    if (all == nullptr) {
        PyErr_Clear();
        all = PyList_New(0);
        if (all == nullptr || PyModule_AddObjectRef(module, "__all__", all) < 0) {
            Py_XDECREF(all);
            Py_DECREF(type);
            return false;
        }
    }
    PyObject* name = PyUnicode_FromString(entry.name);
    const bool ok = name != nullptr && PyList_Append(all, name) == 0 &&
                    PyModule_AddObjectRef(module, entry.name, type) == 0;
    Py_XDECREF(name);
    Py_DECREF(all);
    Py_DECREF(type);
    return ok;
}

PyObject* init() {
    const std::int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (id < 0) return nullptr;
    if (first_interpreter == -1) first_interpreter = id;
    if (id != first_interpreter) {
        PyErr_SetString(PyExc_ImportError,
                        "curvanta does not support sub-interpreters: it can be imported only in the "
                        "interpreter that imported it first");
        return nullptr;
    }
    // A second import in the same interpreter, for example after the module was removed from
    // sys.modules, returns the module built the first time.
    if (the_module != nullptr) return Py_NewRef(the_module);
    if (!read_thread_setting()) return nullptr;
    module_def.m_methods = module_functions();
    PyObject* module = PyModule_Create(&module_def);
    if (module == nullptr) return nullptr;
    // Classes are added in table order, which is also the order of their names in __all__.
    for (const ClassEntry& entry : classes) {
        if (!add_class(module, entry)) {
            // the_module is still null here, so a later import builds the module afresh.
            Py_DECREF(module);
            return nullptr;
        }
    }
    the_module = Py_NewRef(module);  // kept for the life of the process
    return module;
}

}  // namespace
}  // namespace curvanta::py

PyObject* PyInit_curvanta(void) {
    return curvanta::py::init();
}
