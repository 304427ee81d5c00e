// NumPy arrays through NumPy's C API table, imported once per process on the
// first call that could see an array. The rest of the layer never includes
// NumPy's headers.
#pragma once

#include <Python.h>

#include <vector>

#include "binding.hpp"

namespace curvanta::py {

enum class NumpyState { Ready, Absent, Broken, Interrupted };

// Imports the API table on first use. Absent (no exception) when NumPy itself
// cannot be imported: then no array can exist and callers skip the array
// step. Broken, with InternalFault set, when NumPy imports but its table
// cannot be read. Interrupted when a BaseException that is not an Exception
// (KeyboardInterrupt) stopped the import: it stays set, nothing is
// remembered, and the next call tries again.
NumpyState ensure_numpy();

// An array (or subclass) of one or more dimensions, of any dtype. False with
// an exception set when the object is an array but NumPy's table cannot be
// read.
bool is_array_with_dimensions(PyObject* obj);

// Requires ensure_numpy(): a 1-D array (or subclass) of native float64.
bool is_float64_vector(PyObject* obj);

// One eval_many over a 1-D float64 array read in place, into a new array of
// the same length. TypeError "The given array is not contiguous" for strided
// input; the output is released on failure.
PyObject* eval_float64_vector(PyObject* array, EvalMany eval_many, void* core);

// When NumPy is loaded and obj is a 1-D float64 array of the exact array type, appends its values to
// out (the same doubles its iteration would give) and returns true. False
// otherwise, with an exception set only when an interrupt stopped the import.
bool copy_float64_vector(PyObject* obj, std::vector<double>& out);

// NumPy's boolean scalar (numpy.bool_, or numpy.bool from NumPy 2 on),
// recognised by its type's name, without importing NumPy.
bool is_numpy_bool(PyObject* obj);

}  // namespace curvanta::py
