/*
 * Turns Python call arguments into C++ values for the interpolator types and routes evaluation
 * calls. bind places positional and keyword arguments, from a vectorcall or from a tuple and dict,
 * into one slot per signature name and raises CPython-style TypeErrors. The arg_* converters then
 * turn a slot into a double, a vector, a count, a bool, an order or a string, and prefix the
 * parameter name on a plain TypeError. parse_extrapolate and extrapolate_object translate the
 * extrapolate rule in both directions, and dispatch_call sends x to a scalar or many-point
 * evaluator. Borrow guards share one atomic counter: a positive value counts readers, and -1 marks
 * a single writer.
 */
#include "binding.hpp"

#include <bit>

#include <cstring>
#include <new>

#include "numpy_io.hpp"

namespace curvanta::py {

namespace {

// Builds the "Cls.method()" prefix that every argument error of bind starts with.
std::string full_name(const Signature& sig) {
    return std::string(sig.cls) + "." + sig.method + "()";
}

// Always returns false, so bind can return its result directly. Example: names {"method",
// "extrapolate"} with keyword_only 1 and required 0 give total 1, so two positionals produce
// "takes from 0 to 1 positional arguments but 2 were given".
bool too_many_positional(const Signature& sig, Py_ssize_t given) {
    const std::size_t total = sig.names.size() - sig.keyword_only;
    const char* verb = given == 1 ? "was" : "were";
    const std::string name = full_name(sig);
    if (sig.required == total)
        PyErr_Format(PyExc_TypeError, "%s takes %zu positional arguments but %zd %s given", name.c_str(),
                     total, given, verb);
    else
        PyErr_Format(PyExc_TypeError, "%s takes from %zu to %zu positional arguments but %zd %s given",
                     name.c_str(), sig.required, total, given, verb);
    return false;
}

// Checks only the first `required` slots, because the optional and keyword-only slots may stay
// nullptr. Returns true when none of them is missing.
bool missing_arguments(const Signature& sig, PyObject** out) {
    std::vector<const char*> missing;
    for (std::size_t i = 0; i < sig.required; ++i)
        if (out[i] == nullptr) missing.push_back(sig.names[i]);
    if (missing.empty()) return true;
    std::string list;
    for (std::size_t i = 0; i < missing.size(); ++i) {
        // Joins the names the way CPython does: "'a'", then "'a' and 'b'", then "'a', 'b', and
        // 'c'".
        if (i > 0) list += missing.size() == 2 ? " and " : (i + 1 == missing.size() ? ", and " : ", ");
        list += "'";
        list += missing[i];
        list += "'";
    }
    PyErr_Format(PyExc_TypeError, "%s missing %zu required positional %s: %s", full_name(sig).c_str(),
                 missing.size(), missing.size() == 1 ? "argument" : "arguments", list.c_str());
    return false;
}

// Index of the parameter called `key`, or -1. Names from `f(**d)` need not
// be interned, so an identity miss falls back to comparing values.
Py_ssize_t parameter_index(const Signature& sig, PyObject* key) {
    // A key that is not a str counts as an unknown name, so place_keyword reports it as an
    // unexpected keyword argument.
    if (!PyUnicode_Check(key)) return -1;
    for (std::size_t i = 0; i < sig.names.size(); ++i)
        if (PyUnicode_CompareWithASCIIString(key, sig.names[i]) == 0) return static_cast<Py_ssize_t>(i);
    return -1;
}

bool place_keyword(const Signature& sig, PyObject* key, PyObject* value, Py_ssize_t npos, PyObject** out) {
    const Py_ssize_t i = parameter_index(sig, key);
    if (i < 0) {
        PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%S'", full_name(sig).c_str(),
                     key);
        return false;
    }
    // A slot below npos was already filled positionally, and a non-null slot was already filled by
    // an earlier keyword. Either way the value would be a second one for that parameter.
    if (i < npos || out[i] != nullptr) {
        PyErr_Format(PyExc_TypeError, "%s got multiple values for argument '%s'", full_name(sig).c_str(),
                     sig.names[static_cast<std::size_t>(i)]);
        return false;
    }
    out[i] = value;
    return true;
}

// Replaces a pending TypeError (exactly that class) with
// "argument '<name>': <message>" caused by it; other errors pass unchanged.
void wrap_argument_error(const char* name) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return;
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    if (type != PyExc_TypeError) {  // a subclass keeps its identity
        PyErr_Restore(type, value, tb);
        return;
    }
    // PyErr_Fetch can return an unnormalized value such as a bare string. Normalizing makes value
    // an exception instance that can become the cause, and the traceback is attached so the cause
    // keeps it.
    PyErr_NormalizeException(&type, &value, &tb);
    if (tb != nullptr) PyException_SetTraceback(value, tb);
    PyObject* text = PyObject_Str(value);
    // If str() fails, its own exception stays pending in place of the original TypeError.
    if (text == nullptr) {
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(tb);
        return;
    }
    PyObject* wrapped = PyUnicode_FromFormat("argument '%s': %U", name, text);
    Py_DECREF(text);
    PyObject* error = wrapped != nullptr ? PyObject_CallOneArg(PyExc_TypeError, wrapped) : nullptr;
    Py_XDECREF(wrapped);
    // If building the message or the new TypeError fails, that failure is what stays pending.
    if (error == nullptr) {
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(tb);
        return;
    }
    PyException_SetCause(error, value);  // steals value
    // The cause and the context both point at the original error, so the traceback shows the
    // underlying message beneath the "argument '...'" one.
    PyException_SetContext(error, Py_NewRef(value));
    Py_XDECREF(type);
    Py_XDECREF(tb);
    // The pending exception holds its own reference to the instance, so the local one is dropped.
    PyErr_SetObject(PyExc_TypeError, error);
    Py_DECREF(error);
}

// Passes the value through unchanged. Only an empty result gets the argument name added to its
// pending error.
template <class T>
std::optional<T> wrapped(std::optional<T> v, const char* name) {
    if (!v) wrap_argument_error(name);
    return v;
}

// Appends to out without clearing it; to_doubles clears and reserves first. After a failure, out
// may hold a partial prefix, which the callers discard.
bool convert_items(PyObject* obj, std::vector<double>& out) {
    if (PyList_CheckExact(obj)) {
        // By index, re-reading the size each step: the same items a list
        // iterator would give, even if an item's __float__ changes the list.
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(obj); ++i) {
            PyObject* item = PyList_GET_ITEM(obj, i);
            if (PyFloat_CheckExact(item)) {
                out.push_back(PyFloat_AS_DOUBLE(item));
                continue;
            }
            // The item is only borrowed from the list. Its __float__ could remove it from the list
            // and free it mid-conversion, so it is held for the duration.
            Py_INCREF(item);
            std::optional<double> v = to_double(item);
            Py_DECREF(item);
            if (!v) return false;
            out.push_back(*v);
        }
        return true;
    }
    // Tuples are immutable and the caller holds this one, so the borrowed items stay alive without
    // their own references.
    if (PyTuple_CheckExact(obj)) {
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(obj); ++i) {
            std::optional<double> v = to_double(PyTuple_GET_ITEM(obj, i));
            if (!v) return false;
            out.push_back(*v);
        }
        return true;
    }
    // copy_float64_vector fills out directly for a float64 array. If it returns false without an
    // error, the object falls through to plain iteration.
    if (copy_float64_vector(obj, out)) return true;
    if (PyErr_Occurred()) return false;
    PyObject* it = PyObject_GetIter(obj);
    if (it == nullptr) return false;
    // PyIter_Next returns null both at the end and on error, so the final PyErr_Occurred check
    // tells the two apart.
    while (PyObject* item = PyIter_Next(it)) {
        std::optional<double> v = to_double(item);
        Py_DECREF(item);
        if (!v) {
            Py_DECREF(it);
            return false;
        }
        out.push_back(*v);
    }
    Py_DECREF(it);
    return !PyErr_Occurred();
}

}  // namespace

// The messages of a call that does not fit the signature are built in
// std::string: a failed allocation there is the caller's MemoryError.
bool bind(const Signature& sig, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames,
          PyObject** out) try {
    // PyVectorcall_NARGS strips the offset flag bit that CPython may set in nargsf.
    const Py_ssize_t npos = PyVectorcall_NARGS(nargsf);
    const std::size_t total = sig.names.size();
    // The count is checked before anything is written, so out never needs more than names.size()
    // slots. All stored slots are borrowed references.
    if (static_cast<std::size_t>(npos) > total - sig.keyword_only) return too_many_positional(sig, npos);
    for (std::size_t i = 0; i < total; ++i) out[i] = i < static_cast<std::size_t>(npos) ? args[i] : nullptr;
    if (kwnames != nullptr) {
        const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t k = 0; k < nkw; ++k)
            if (!place_keyword(sig, PyTuple_GET_ITEM(kwnames, k), args[npos + k], npos, out)) return false;
    }
    return missing_arguments(sig, out);
} catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    return false;
}

// The tuple and dict form used by tp_new. PyDict_Next yields borrowed keys and values, which are
// placed with the same rules as the vectorcall form.
bool bind(const Signature& sig, PyObject* args, PyObject* kwargs, PyObject** out) try {
    const Py_ssize_t npos = PyTuple_GET_SIZE(args);
    const std::size_t total = sig.names.size();
    if (static_cast<std::size_t>(npos) > total - sig.keyword_only) return too_many_positional(sig, npos);
    for (std::size_t i = 0; i < total; ++i)
        out[i] =
            i < static_cast<std::size_t>(npos) ? PyTuple_GET_ITEM(args, static_cast<Py_ssize_t>(i)) : nullptr;
    if (kwargs != nullptr) {
        Py_ssize_t pos = 0;
        PyObject *key, *value;
        while (PyDict_Next(kwargs, &pos, &key, &value))
            if (!place_keyword(sig, key, value, npos, out)) return false;
    }
    return missing_arguments(sig, out);
} catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    return false;
}

// A result of -1.0 is ambiguous, because it is also a valid value. Only a pending error marks
// failure. Objects with __float__ or __index__ convert here.
std::optional<double> to_double(PyObject* obj) {
    if (PyFloat_CheckExact(obj)) return PyFloat_AS_DOUBLE(obj);
    const double v = PyFloat_AsDouble(obj);
    if (v == -1.0 && PyErr_Occurred()) return std::nullopt;
    return v;
}

// Returns true with no error pending. It clears only Exception subclasses; KeyboardInterrupt,
// SystemExit and InternalFault (a BaseException subclass) stay pending and give false.
bool discard_ordinary_error() {
    if (PyErr_Occurred() == nullptr) return true;
    if (!PyErr_ExceptionMatches(PyExc_Exception)) return false;
    PyErr_Clear();
    return true;
}

bool to_doubles(PyObject* obj, std::vector<double>& out) {
    // A str is a sequence, but it would iterate as characters, so it is refused before the
    // sequence check.
    if (PyUnicode_Check(obj)) {
        PyErr_SetString(PyExc_TypeError, "a str cannot be converted to a list of floats");
        return false;
    }
    if (!PySequence_Check(obj)) {
        PyErr_Format(PyExc_TypeError, "'%s' object cannot be cast as 'Sequence'", short_type_name(obj));
        return false;
    }
    // The length is only a reservation hint. An ordinary __len__ failure reserves nothing, and
    // iteration decides the real contents.
    Py_ssize_t n = PyObject_Size(obj);
    if (n < 0) {
        if (!discard_ordinary_error()) return false;
        n = 0;
    }
    out.clear();
    // A length no vector can hold (a __len__ may claim anything up to
    // sys.maxsize) is an allocation failure, not the std::length_error that
    // reserve would throw past every handler.
    if (static_cast<std::size_t>(n) > out.max_size()) throw std::bad_alloc();
    // A thrown bad_alloc leaves this function; its callers have to handle it.
    out.reserve(static_cast<std::size_t>(n));
    return convert_items(obj, out);
}

std::optional<double> arg_double(PyObject* obj, const char* name) {
    return wrapped(to_double(obj), name);
}

std::optional<std::vector<double>> arg_doubles(PyObject* obj, const char* name) {
    std::vector<double> v;
    if (!to_doubles(obj, v)) {
        wrap_argument_error(name);
        return std::nullopt;
    }
    return v;
}

// A bool passes PyLong_Check, so True counts as 1. Other objects go through __index__. A negative
// or over-wide value makes PyLong_AsUnsignedLongLong raise OverflowError, which is told apart from
// a real 2**64 - 1 by the pending error.
std::optional<std::uint64_t> arg_count(PyObject* obj, const char* name) {
    std::uint64_t v;
    if (PyLong_Check(obj)) {
        v = PyLong_AsUnsignedLongLong(obj);
    } else {
        PyObject* index = PyNumber_Index(obj);
        if (index == nullptr) return wrapped(std::optional<std::uint64_t>(), name);
        v = PyLong_AsUnsignedLongLong(index);
        Py_DECREF(index);
    }
    if (v == static_cast<std::uint64_t>(-1) && PyErr_Occurred())
        return wrapped(std::optional<std::uint64_t>(), name);
    return v;
}

// Only Python bools and NumPy bools are accepted; an int such as 1 is a TypeError. A NumPy bool is
// read through its type's nb_bool slot, and a negative slot result means that slot raised.
std::optional<bool> arg_bool(PyObject* obj, const char* name) {
    if (PyBool_Check(obj)) return obj == Py_True;
    if (is_numpy_bool(obj)) {
        inquiry to_bool =
            Py_TYPE(obj)->tp_as_number != nullptr ? Py_TYPE(obj)->tp_as_number->nb_bool : nullptr;
        if (to_bool == nullptr) {
            PyErr_Format(PyExc_TypeError, "object of type '%s' does not define a '__bool__' conversion",
                         short_type_name(obj));
            return wrapped(std::optional<bool>(), name);
        }
        const int truth = to_bool(obj);
        if (truth < 0) return wrapped(std::optional<bool>(), name);
        return truth != 0;
    }
    PyErr_Format(PyExc_TypeError, "'%s' object cannot be cast as 'bool'", short_type_name(obj));
    return wrapped(std::optional<bool>(), name);
}

std::optional<std::uint64_t> arg_order(PyObject* obj, const char* name) {
    // A bool is an int to Python, but True is no order anyone means.
    if (PyBool_Check(obj) || is_numpy_bool(obj)) {
        PyErr_Format(PyExc_TypeError, "'%s' object cannot be interpreted as an integer",
                     short_type_name(obj));
        return wrapped(std::optional<std::uint64_t>(), name);
    }
    // Example: 2**70 overflows and becomes UINT64_MAX, while -1 gives a ValueError such as "order
    // must be a non-negative integer, got -1". That ValueError is not prefixed, because
    // wrap_argument_error only touches TypeError.
    PyObject* index = PyNumber_Index(obj);
    if (index == nullptr) return wrapped(std::optional<std::uint64_t>(), name);
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(index, &overflow);
    std::optional<std::uint64_t> order;
    if (v == -1 && overflow == 0 && PyErr_Occurred()) {
        // passed on as it is
    } else if (overflow > 0) {
        order = UINT64_MAX;  // beyond every degree as well
    } else if (overflow < 0 || v < 0) {
        PyErr_Format(PyExc_ValueError, "%s must be a non-negative integer, got %S", name, index);
    } else {
        order = static_cast<std::uint64_t>(v);
    }
    Py_DECREF(index);
    return order;
}

// The explicit size keeps embedded NUL characters. A str with lone surrogates fails to encode, and
// the UnicodeEncodeError passes through unwrapped because it is not a TypeError.
std::optional<std::string> arg_text(PyObject* obj, const char* name) {
    if (!PyUnicode_Check(obj)) {
        PyErr_Format(PyExc_TypeError, "'%s' object cannot be cast as 'str'", short_type_name(obj));
        return wrapped(std::optional<std::string>(), name);
    }
    Py_ssize_t size;
    const char* utf8 = PyUnicode_AsUTF8AndSize(obj, &size);
    if (utf8 == nullptr) return wrapped(std::optional<std::string>(), name);
    return std::string(utf8, static_cast<std::size_t>(size));
}

namespace {
// A float of the rule: a real number but not a bool (True would read as 1.0,
// and SciPy users may mean something else by it); nothing, no exception
// set, for anything else.
std::optional<double> rule_number(PyObject* obj) {
    // bool is tested first because PyNumber_Check accepts it.
    if (PyBool_Check(obj) || !PyNumber_Check(obj)) return std::nullopt;
    if (PyFloat_CheckExact(obj)) return PyFloat_AS_DOUBLE(obj);
    const double v = PyFloat_AsDouble(obj);
    if (v == -1.0 && PyErr_Occurred()) {
        discard_ordinary_error();  // not a float (a complex number): an unknown rule
        return std::nullopt;
    }
    return v;
}

// Always returns nullptr, with either this ValueError or a failure from repr() pending.
PyObject* unknown_rule(PyObject* value) {
    PyObject* text = PyObject_Repr(value);
    if (text == nullptr) return nullptr;
    const char* utf8 = PyUnicode_AsUTF8(text);
    if (utf8 == nullptr) {
        Py_DECREF(text);
        return nullptr;
    }
    PyErr_Format(
        PyExc_ValueError,
        "Unknown extrapolate %s. Available: 'extend', 'hold', 'nan', 'raise', 'periodic', a float, or a "
        "pair (below, above) of floats",
        utf8);
    Py_DECREF(text);
    return nullptr;
}
}  // namespace

// clang-format off
const char extrapolate_doc[] =
    "What the interpolator answers outside its data\n"
    "\n"
    "'extend' continues the interpolant's own formula, 'hold' gives its value\n"
    "at the nearer end, 'nan' gives NaN, 'raise' raises ValueError \"x value\n"
    "... is outside interpolation range [..., ...]\", 'periodic' wraps x into\n"
    "the range with period (end - start), a float c gives c and a pair\n"
    "(below, above) those constants below and above the range. The ends are\n"
    "inside; a NaN x gives NaN under every rule. derivative and integrate\n"
    "follow what evaluation returns. Set it at construction\n"
    "(extrapolate=...) or here (None gives the class's default back); it\n"
    "travels with pickling and copying.\n"
    "\n"
    "Examples\n"
    "--------\n"
    ">>> interp = CubicSplineInterpolator(extrapolate=\"nan\")\n"
    ">>> interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])\n"
    ">>> interp([-1.0, 1.5, 3.0])\n"
    "[nan, 2.25, nan]\n"
    ">>> interp.extrapolate = (0.0, 10.0)\n"
    ">>> interp([-1.0, 3.0])\n"
    "[0.0, 10.0]\n"
    ">>> interp.extrapolate\n"
    "(0.0, 10.0)";
// clang-format on

std::optional<Extrapolation> parse_extrapolate(PyObject* value) {
    // A str must name a mode exactly as extrapolate_from_name accepts it; any other text is the
    // "Unknown extrapolate" ValueError showing its repr.
    if (PyUnicode_Check(value)) {
        Py_ssize_t size;
        const char* utf8 = PyUnicode_AsUTF8AndSize(value, &size);
        if (utf8 == nullptr) return std::nullopt;
        if (std::optional<Extrapolate> mode = extrapolate_from_name({utf8, static_cast<std::size_t>(size)}))
            return Extrapolation::named(*mode);
        unknown_rule(value);
        return std::nullopt;
    }
    // Only a list or tuple of exactly two real numbers is a pair. A pair of any other length, or
    // one such as (0.0, True), is an unknown rule.
    if (PyTuple_Check(value) || PyList_Check(value)) {
        if (PySequence_Fast_GET_SIZE(value) == 2) {
            // Held: a value's __float__ could change the list.
            PyObject* first = Py_NewRef(PySequence_Fast_GET_ITEM(value, 0));
            PyObject* second = Py_NewRef(PySequence_Fast_GET_ITEM(value, 1));
            std::optional<double> below = rule_number(first);
            // The second item is converted only after the first succeeded with no error pending.
            std::optional<double> above = below && !PyErr_Occurred() ? rule_number(second) : std::nullopt;
            Py_DECREF(first);
            Py_DECREF(second);
            // rule_number can leave a non-Exception error pending, such as KeyboardInterrupt. That
            // error wins over the unknown-rule message.
            if (PyErr_Occurred()) return std::nullopt;
            if (below && above) return Extrapolation::constant(*below, *above);
        }
        unknown_rule(value);
        return std::nullopt;
    }
    // A single number c fills both sides. For example, 5 reads back as 5.0 rather than as a pair.
    std::optional<double> c = rule_number(value);
    if (c) return Extrapolation::constant(*c, *c);
    if (!PyErr_Occurred()) unknown_rule(value);
    return std::nullopt;
}

PyObject* extrapolate_object(const Extrapolation& rule) {
    if (rule.mode != Extrapolate::fill)
        return PyUnicode_FromString(extrapolate_names[static_cast<std::size_t>(rule.mode)]);
    // The bit patterns are compared, not ==, so a NaN fill still reads back as one float, and
    // (0.0, -0.0) stays a pair.
    if (std::bit_cast<std::uint64_t>(rule.below) == std::bit_cast<std::uint64_t>(rule.above))
        return PyFloat_FromDouble(rule.below);
    return Py_BuildValue("(dd)", rule.below, rule.above);
}

PyObject* new_float_list(std::span<const double> values) {
    // PyList_SET_ITEM takes over each float. On failure the half-filled list is freed, because a
    // list tolerates NULL slots during deallocation.
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(values.size()));
    if (list == nullptr) return nullptr;
    for (std::size_t i = 0; i < values.size(); ++i) {
        PyObject* f = PyFloat_FromDouble(values[i]);
        if (f == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), f);
    }
    return list;
}

// Created on the first call and kept for the life of the process. If creation fails, nullptr is
// returned with the error set, and the next call tries again. Deriving from BaseException keeps
// discard_ordinary_error from ever clearing it.
PyObject* internal_fault_type() {
    static PyObject* type = nullptr;
    if (type == nullptr)
        type = PyErr_NewExceptionWithDoc("curvanta.InternalFault",
                                         "A broken internal invariant of curvanta (for example a NaN that "
                                         "had to be ordered).",
                                         PyExc_BaseException, nullptr);
    return type;
}

PyObject* raise_internal_fault(const char* what) {
    PyObject* type = internal_fault_type();
    // If the type could not be made, its creation error is the one left pending.
    if (type != nullptr) PyErr_SetString(type, what);
    return nullptr;
}

PyObject* raise_core_error(const CoreError& e) {
    const std::string text = e.message();
    // "replace" turns invalid UTF-8 in a core message into U+FFFD instead of failing the raise.
    PyObject* message = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
    if (message == nullptr) return nullptr;
    PyErr_SetObject(PyExc_ValueError, message);
    Py_DECREF(message);
    return nullptr;
}

const char* short_type_name(PyObject* obj) {
    // Drops any module prefix: "numpy.ndarray" gives "ndarray", while "list" stays as it is.
    const char* name = Py_TYPE(obj)->tp_name;
    const char* dot = std::strrchr(name, '.');
    return dot != nullptr ? dot + 1 : name;
}

PyObject* raise_bad_receiver(PyObject* self, const char* cls) {
    PyErr_Format(PyExc_TypeError, "'%s' object cannot be cast as '%s'", short_type_name(self), cls);
    return nullptr;
}

template <>
Borrow<false>::Borrow(std::atomic<std::int64_t>& counter) : counter_(counter) {
    // The shared form: the counter counts readers. A failed exchange reloads v, so the loop checks
    // again for -1 before each retry. On "Already mutably borrowed", held_ stays false with
    // RuntimeError set.
    std::int64_t v = counter_.load(std::memory_order_relaxed);
    do {
        if (v == -1) {
            PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
            return;
        }
    } while (!counter_.compare_exchange_weak(v, v + 1, std::memory_order_acquire, std::memory_order_relaxed));
    held_ = true;
}

template <>
Borrow<true>::Borrow(std::atomic<std::int64_t>& counter) : counter_(counter) {
    // The exclusive form moves the counter only from 0 to -1, so any reader or writer refuses it.
    // It uses the strong exchange because there is no retry loop, and a spurious weak failure
    // would report a borrow that does not exist.
    std::int64_t expected = 0;
    if (!counter_.compare_exchange_strong(expected, -1, std::memory_order_acquire,
                                          std::memory_order_relaxed)) {
        PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
        return;
    }
    held_ = true;
}

namespace {

PyObject* no_accepted_kind() {
    PyErr_SetString(PyExc_ValueError, "Input must be a float, list of floats, or NumPy array");
    return nullptr;
}

}  // namespace

PyObject* dispatch_call(PyObject* x, EvalOne eval_one, EvalMany eval_many, void* core) {
    // A plain float skips every conversion and check.
    if (PyFloat_CheckExact(x)) return eval_one(core, PyFloat_AS_DOUBLE(x));
    // Exact lists and tuples have no float conversion: skip the failed
    // attempt and its exception object. Arrays with dimensions skip it too:
    // NumPy before 2.4 converts a one-element array to a float (deprecated
    // from 1.25), later ones refuse, and a float64 array must give an array
    // on every NumPy.
    if (!PyList_CheckExact(x) && !PyTuple_CheckExact(x) && !is_array_with_dimensions(x)) {
        // Any error already pending at this point, such as one from the array check, ends the
        // call.
        if (PyErr_Occurred()) return nullptr;
        const double v = PyFloat_AsDouble(x);
        // Ints, NumPy scalars and anything else with __float__ take the scalar path.
        if (!(v == -1.0 && PyErr_Occurred())) return eval_one(core, v);
        // An ordinary failure only means x is not a scalar, so the sequence routes are tried next.
        // A BaseException still propagates.
        if (!discard_ordinary_error()) return nullptr;
    }
    switch (ensure_numpy()) {
        case NumpyState::Ready:
            if (is_float64_vector(x)) return eval_float64_vector(x, eval_many, core);
            break;
        case NumpyState::Absent:  // without NumPy no array can exist: go on with sequences
            break;
        case NumpyState::Broken:
        case NumpyState::Interrupted:
            return nullptr;
    }

    std::vector<double> xs;
    // An ordinary conversion failure, such as a str inside a list, is replaced by the generic
    // ValueError naming the accepted kinds.
    if (!to_doubles(x, xs)) {
        if (!discard_ordinary_error()) return nullptr;
        return no_accepted_kind();
    }
    std::vector<double> out(xs.size());
    // A false result from eval_many ends the call with its error pending.
    if (!eval_many(core, xs, out)) return nullptr;
    return new_float_list(out);
}

// Registering __vectorcalloffset__ as a member lets PyType_FromSpec set the type's vectorcall
// offset to InstanceHead::vectorcall, so calls on instances use that function pointer.
PyMemberDef instance_members[] = {
    {"__vectorcalloffset__", T_PYSSIZET, static_cast<Py_ssize_t>(offsetof(InstanceHead, vectorcall)),
     READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

// Copies the sentinel-terminated own table (a null own gives none), appends derivative and
// integrate, then closes with a sentinel. The type keeps pointers into this array, so the vector
// must live as long as the type.
std::vector<PyMethodDef> with_calculus(const PyMethodDef* own, std::array<PyMethodDef, 2> calculus) {
    std::vector<PyMethodDef> methods;
    for (const PyMethodDef* m = own; m != nullptr && m->ml_name != nullptr; ++m) methods.push_back(*m);
    methods.insert(methods.end(), calculus.begin(), calculus.end());
    methods.push_back({nullptr, nullptr, 0, nullptr});
    return methods;
}

// Returns nullptr with the Python error set when the spec is rejected.
PyObject* make_type(PyType_Spec* spec) {
    return PyType_FromSpec(spec);
}

}  // namespace curvanta::py
