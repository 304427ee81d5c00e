#include <Python.h>

extern "C" __attribute__((visibility("default"))) PyObject* PyInit_curvanta(void);

static PyModuleDef curvanta_module = {PyModuleDef_HEAD_INIT, "curvanta", nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr};

PyObject* PyInit_curvanta(void) { return PyModule_Create(&curvanta_module); }
