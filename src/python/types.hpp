// The class surfaces, one unit each. Every function builds its class's heap
// type from its spec and returns a new reference, or nullptr with an exception
// set. A class whose surface is not built yet returns nullptr with no
// exception, and the module leaves it out.
#pragma once

#include <Python.h>

namespace curvanta::py {

PyObject* make_linear_type();
PyObject* make_lagrange_type();
PyObject* make_newton_type();
PyObject* make_quadratic_type();
PyObject* make_cubic_spline_type();
PyObject* make_hermite_type();
PyObject* make_least_squares_type();
PyObject* make_rbf_type();
PyObject* make_chebyshev_type();

}  // namespace curvanta::py
