#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
// Built against NumPy 2 headers, one binary serves NumPy 1.24 and later as
// well: the headers then use only what NumPy 1.24 offers and dispatch on the
// running version where the two ABIs differ. Older headers ignore this.
#define NPY_TARGET_VERSION NPY_1_24_API_VERSION
#define PY_ARRAY_UNIQUE_SYMBOL curvanta_ARRAY_API
#include "numpy_io.hpp"

// NumPy's header defines its own import function, which the capsule import
// below replaces.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <numpy/arrayobject.h>
#pragma GCC diagnostic pop

#include <cstdint>
#include <cstring>
#include <vector>

namespace curvanta::py {

namespace {

PyObject* capsule_failure(const char* why) {
    PyObject* type = internal_fault_type();
    if (type != nullptr) PyErr_Format(type, "Failed to access NumPy array API capsule: %s", why);
    return nullptr;
}

// The multiarray module that publishes the table: numpy._core from NumPy 2
// on, numpy.core before.
PyObject* import_multiarray() {
    PyObject* numpy = PyImport_ImportModule("numpy");
    if (numpy == nullptr) return nullptr;
    PyObject* version = PyObject_GetAttrString(numpy, "__version__");
    Py_DECREF(numpy);
    if (version == nullptr) return nullptr;
    PyObject* lib = PyImport_ImportModule("numpy.lib");
    PyObject* parsed = lib != nullptr ? PyObject_CallMethod(lib, "NumpyVersion", "O", version) : nullptr;
    Py_XDECREF(lib);
    Py_DECREF(version);
    PyObject* major = parsed != nullptr ? PyObject_GetAttrString(parsed, "major") : nullptr;
    Py_XDECREF(parsed);
    if (major == nullptr) return nullptr;
    const long m = PyLong_AsLong(major);
    Py_DECREF(major);
    if (m == -1 && PyErr_Occurred()) return nullptr;
    return PyImport_ImportModule(m >= 2 ? "numpy._core.multiarray" : "numpy.core.multiarray");
}

bool numpy_absent = false;  // remembered: retrying a failed import on every call costs too much

// Interrupted, with the exception left set, when a BaseException that is not
// an Exception stopped the import: it says nothing about NumPy, so neither
// absence nor a broken table is noted.
NumpyState load_table() {
    PyObject* numpy = PyImport_ImportModule("numpy");
    if (numpy == nullptr) {
        if (!discard_ordinary_error()) return NumpyState::Interrupted;
        numpy_absent = true;
        return NumpyState::Absent;
    }
    Py_DECREF(numpy);
    PyObject* multiarray = import_multiarray();
    if (multiarray == nullptr) {
        if (!discard_ordinary_error()) return NumpyState::Interrupted;
        capsule_failure("the multiarray module could not be imported");
        return NumpyState::Broken;
    }
    PyObject* capsule = PyObject_GetAttrString(multiarray, "_ARRAY_API");
    Py_DECREF(multiarray);
    if (capsule == nullptr || !PyCapsule_CheckExact(capsule)) {
        Py_XDECREF(capsule);
        if (!discard_ordinary_error()) return NumpyState::Interrupted;
        capsule_failure("_ARRAY_API is missing or not a capsule");
        return NumpyState::Broken;
    }
    void** table = static_cast<void**>(PyCapsule_GetPointer(capsule, nullptr));
    Py_DECREF(capsule);
    if (table == nullptr) {
        PyErr_Clear();
        capsule_failure("_ARRAY_API holds no table");
        return NumpyState::Broken;
    }
    curvanta_ARRAY_API = table;
    // The checks of NumPy's own import: a NumPy of a later ABI generation
    // than the headers (1.x headers, NumPy 2 running) lays its structures out
    // differently, and one older than the target version lacks entries.
    if (PyArray_GetNDArrayCVersion() > NPY_ABI_VERSION) {
        curvanta_ARRAY_API = nullptr;
        capsule_failure("curvanta was built for an older NumPy ABI than the one running");
        return NumpyState::Broken;
    }
    const auto feature_version = static_cast<int>(PyArray_GetNDArrayCFeatureVersion());
    if (feature_version < NPY_FEATURE_VERSION) {
        curvanta_ARRAY_API = nullptr;
        capsule_failure("the running NumPy is older than the oldest one curvanta was built for");
        return NumpyState::Broken;
    }
#ifdef PyArray_RUNTIME_VERSION
    // NumPy 2 headers read fields that moved between 1.x and 2.x through this.
    PyArray_RUNTIME_VERSION = feature_version;
#endif
    return NumpyState::Ready;
}

bool loaded() {
    return curvanta_ARRAY_API != nullptr;
}

bool contiguous(PyArrayObject* a) {
    return (PyArray_FLAGS(a) & (NPY_ARRAY_C_CONTIGUOUS | NPY_ARRAY_F_CONTIGUOUS)) != 0 &&
           PyArray_DATA(a) != nullptr;
}

PyObject* not_contiguous() {
    PyErr_SetString(PyExc_TypeError, "The given array is not contiguous");
    return nullptr;
}

}  // namespace

NumpyState ensure_numpy() {
    if (loaded()) return NumpyState::Ready;
    if (numpy_absent) return NumpyState::Absent;
    return load_table();
}

bool is_array_with_dimensions(PyObject* obj) {
    if (!loaded()) {
        // An ndarray exists only once NumPy is imported, so for one the table
        // costs no import; anything else is let through without loading it.
        bool ndarray = false;
        for (PyTypeObject* t = Py_TYPE(obj); t != nullptr && !ndarray; t = t->tp_base)
            ndarray = std::strcmp(t->tp_name, "numpy.ndarray") == 0;
        if (!ndarray) return false;
        if (ensure_numpy() != NumpyState::Ready) return false;  // the caller raises the error set
    }
    return PyArray_Check(obj) && PyArray_NDIM(reinterpret_cast<PyArrayObject*>(obj)) > 0;
}

bool is_float64_vector(PyObject* obj) {
    if (!PyArray_Check(obj)) return false;
    auto* a = reinterpret_cast<PyArrayObject*>(obj);
    if (PyArray_NDIM(a) != 1) return false;
    PyArray_Descr* f64 = PyArray_DescrFromType(NPY_DOUBLE);
    const bool same = PyArray_EquivTypes(PyArray_DESCR(a), f64) != 0;
    Py_DECREF(f64);
    return same;
}

PyObject* eval_float64_vector(PyObject* array, EvalMany eval_many, void* core) {
    auto* in = reinterpret_cast<PyArrayObject*>(array);
    if (!contiguous(in)) return not_contiguous();
    npy_intp n = PyArray_DIM(in, 0);
    // A contiguous array need not be aligned (a view at an odd byte offset of
    // a buffer): reading it as doubles in place would be undefined, so such
    // an input is evaluated from an aligned copy, made before the output
    // exists so that a failed allocation leaves nothing behind.
    std::vector<double> aligned;
    const double* data = static_cast<const double*>(PyArray_DATA(in));
    if ((PyArray_FLAGS(in) & NPY_ARRAY_ALIGNED) == 0) {
        aligned.resize(static_cast<std::size_t>(n));
        std::memcpy(aligned.data(), PyArray_DATA(in), aligned.size() * sizeof(double));
        data = aligned.data();
    }
    PyObject* out = PyArray_NewFromDescr(&PyArray_Type, PyArray_DescrFromType(NPY_DOUBLE), 1, &n, nullptr,
                                         nullptr, 0, nullptr);
    if (out == nullptr) {
        // Running out of memory is the caller's to handle, like any MemoryError;
        // anything else here is a broken invariant.
        if (PyErr_ExceptionMatches(PyExc_MemoryError)) return nullptr;
        PyErr_Clear();
        return raise_internal_fault("NumPy could not create the output array");
    }
    auto* o = reinterpret_cast<PyArrayObject*>(out);
    if (!contiguous(o)) {
        Py_DECREF(out);
        return not_contiguous();
    }
    const auto count = static_cast<std::size_t>(n);
    const std::span<const double> xs(data, count);
    const std::span<double> ys(static_cast<double*>(PyArray_DATA(o)), count);
    if (!eval_many(core, xs, ys)) {
        Py_DECREF(out);
        return nullptr;
    }
    return out;
}

bool copy_float64_vector(PyObject* obj, std::vector<double>& out) {
    // An ndarray can only exist once NumPy is imported, so a fit with arrays
    // before any array call may fetch the table here, at no import cost.
    if (!loaded()) {
        if (std::strcmp(Py_TYPE(obj)->tp_name, "numpy.ndarray") != 0) return false;
        switch (ensure_numpy()) {
            case NumpyState::Ready:
                break;
            case NumpyState::Interrupted:
                return false;  // with the interrupt set: the conversion ends here
            case NumpyState::Absent:
            case NumpyState::Broken:
                PyErr_Clear();  // fit reads arrays item by item without the table
                return false;
        }
    }
    // Exact arrays only: a subclass may iterate to something else (masked values).
    if (!PyArray_CheckExact(obj) || !is_float64_vector(obj)) return false;
    auto* a = reinterpret_cast<PyArrayObject*>(obj);
    const npy_intp n = PyArray_DIM(a, 0);
    const npy_intp stride = PyArray_STRIDE(a, 0);
    const char* p = static_cast<const char*>(PyArray_DATA(a));
    if (stride == static_cast<npy_intp>(sizeof(double))) {
        const auto count = static_cast<std::size_t>(n);
        // Aligned data is copied in one pass; resize would first write zeros
        // over the whole new stretch, a second pass over megabytes.
        if (reinterpret_cast<std::uintptr_t>(p) % alignof(double) == 0) {
            const auto* d = reinterpret_cast<const double*>(p);
            out.insert(out.end(), d, d + count);
            return true;
        }
        out.resize(out.size() + count);
        if (count > 0) std::memcpy(out.data() + out.size() - count, p, count * sizeof(double));
        return true;
    }
    for (npy_intp i = 0; i < n; ++i) {
        double v;
        std::memcpy(&v, p + i * stride, sizeof v);  // strides need not keep doubles aligned
        out.push_back(v);
    }
    return true;
}

bool is_numpy_bool(PyObject* obj) {
    const char* name = Py_TYPE(obj)->tp_name;
    return std::strcmp(name, "numpy.bool_") == 0 || std::strcmp(name, "numpy.bool") == 0;
}

}  // namespace curvanta::py
