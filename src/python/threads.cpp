// curvanta.set_num_threads and curvanta.get_num_threads: the module's window
// on the process-wide setting that the C interface shares.
#include <Python.h>

#include <cstdlib>

#include "thread_pool.hpp"
#include "types.hpp"

namespace curvanta::py {
namespace {

// The "/" makes n positional-only, which matches METH_O: CPython passes the single argument
// straight in as arg.
PyDoc_STRVAR(set_num_threads_doc,
             "set_num_threads($module, n, /)\n--\n\n"
             "Set the number of threads that evaluations may use.\n"
             "\n"
             "A call with more than 32,768 points is split into chunks that run on a\n"
             "process-wide pool and on the calling thread, with the same values, bit\n"
             "for bit, as on one thread. At most n threads work on such batches at\n"
             "once, callers included. The setting holds for every thread and for the\n"
             "C interface in the same process.\n"
             "\n"
             "Parameters\n"
             "----------\n"
             "n : int\n"
             "    At least 1; 1 runs every call on its calling thread alone\n"
             "\n"
             "Raises\n"
             "------\n"
             "TypeError\n"
             "    If n is not an int\n"
             "ValueError\n"
             "    If n is less than 1\n");

PyDoc_STRVAR(get_num_threads_doc,
             "get_num_threads($module, /)\n--\n\n"
             "Return the number of threads that evaluations may use.\n"
             "\n"
             "Until set_num_threads is called: the value of the environment variable\n"
             "CURVANTA_NUM_THREADS at import, otherwise the number of CPUs that the\n"
             "process may run on.\n");

PyObject* set_num_threads_impl(PyObject*, PyObject* arg) {
    // bool is a subclass of int in Python, so without the second check True would pass as 1; here
    // it is rejected with the TypeError.
    if (!PyLong_Check(arg) || PyBool_Check(arg))
        return PyErr_Format(PyExc_TypeError, "n must be an int, not %s", Py_TYPE(arg)->tp_name);
    int overflow = 0;
    // overflow is set to 1 or -1 when the value does not fit a long long, and n is then -1 with no
    // error set; that is why a real failure is recognised only by PyErr_Occurred.
    const long long n = PyLong_AsLongLongAndOverflow(arg, &overflow);
    if (n == -1 && PyErr_Occurred()) return nullptr;
    // A value too negative to fit (overflow < 0), or any n below 1, raises ValueError. For
    // example, n = 0 fails, while n = 2**70 (overflow > 0) passes and is clamped below.
    if (overflow < 0 || (overflow == 0 && n < 1))
        return PyErr_Format(PyExc_ValueError, "n must be at least 1, got %S", arg);
    // The C interface takes an int: a larger count means no limit in practice.
    constexpr long long most = 0x7fffffff;
    // Example: n = 5 passes through unchanged, while 2**40, or any value that overflowed upward,
    // becomes 2147483647.
    set_num_threads(overflow > 0 || n > most ? most : static_cast<std::size_t>(n));
    Py_RETURN_NONE;
}

PyObject* get_num_threads_impl(PyObject*, PyObject*) {
    return PyLong_FromSize_t(num_threads());
}

// CPython reads this table up to the all-null entry, which must stay last.
PyMethodDef functions[] = {
    {"set_num_threads", set_num_threads_impl, METH_O, set_num_threads_doc},
    {"get_num_threads", get_num_threads_impl, METH_NOARGS, get_num_threads_doc},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PyMethodDef* module_functions() {
    return functions;
}

bool read_thread_setting() {
    const char* text = std::getenv("CURVANTA_NUM_THREADS");
    // An empty variable counts as unset and gives no warning. A result of 0 from parse_num_threads
    // marks text such as "four" that is not a positive integer, and the warning names the thread
    // count used instead.
    if (text != nullptr && *text != '\0' && parse_num_threads(text) == 0) {
        // PyErr_WarnFormat returns a negative value when a warnings filter turns the warning into
        // an exception; false then passes that exception on to the caller.
        if (PyErr_WarnFormat(PyExc_RuntimeWarning, 1,
                             "CURVANTA_NUM_THREADS=%s is not a positive integer; using %zu threads", text,
                             num_threads()) < 0)
            return false;
    }
    (void)num_threads();  // fixed now: a later change of the environment does not count
    return true;
}

}  // namespace curvanta::py
