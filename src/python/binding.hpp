// The binding layer between CPython and the method cores: argument binding
// with the interpreter's customary error texts, value conversions, the
// per-instance borrow counter, result and error mapping, and the pieces every
// class surface shares (instance layout, construction, dealloc, __call__).
//
// A class surface is then a PyType_Spec, a method table and one thin function
// per method: bind, borrow, convert, call the core, map the result.
#pragma once

#include <Python.h>
#include <structmember.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "core_trait.hpp"

namespace curvanta::py {

// ---------------------------------------------------------------- binding --

// Parameters of one method, all positional-or-keyword; the first `required`
// have no default. `cls` may be null for the shared slots, which then take
// the class name from the receiver's type.
struct Signature {
    const char* cls;
    const char* method;
    std::span<const char* const> names;
    std::size_t required;
};

// Fills out[0..names.size()) with borrowed references, nullptr for an
// omitted parameter with a default. False with TypeError set on failure.
bool bind(const Signature& sig, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames, PyObject** out);
// The same from a tuple and a dict (tp_new, tp_call).
bool bind(const Signature& sig, PyObject* args, PyObject* kwargs, PyObject** out);

// ------------------------------------------------------------ conversions --
// Each returns nothing with an exception set on failure. The arg_* forms
// replace a TypeError (exactly that class) with "argument '<name>': <message>",
// chained to the original as its cause.

std::optional<double> to_double(PyObject* obj);
bool to_doubles(PyObject* obj, std::vector<double>& out);

std::optional<double> arg_double(PyObject* obj, const char* name);
std::optional<std::vector<double>> arg_doubles(PyObject* obj, const char* name);
std::optional<std::uint64_t> arg_count(PyObject* obj, const char* name);
std::optional<bool> arg_bool(PyObject* obj, const char* name);
std::optional<std::string> arg_text(PyObject* obj, const char* name);

PyObject* new_float_list(std::span<const double> values);

// ---------------------------------------------------------------- results --

// The exception class for broken internal invariants: derived directly from
// BaseException so that `except Exception` does not swallow it; created on
// first use and not bound in the module.
PyObject* internal_fault_type();
PyObject* raise_internal_fault(const char* what);
PyObject* raise_core_error(const CoreError& e);

template <class T>
PyObject* raise_failure(const Result<T>& r) {
    if (r.is_fault()) return raise_internal_fault(r.fault().what);
    return raise_core_error(r.error());
}

inline PyObject* to_python(const Status& s) {
    if (!s) return raise_failure(s);
    Py_RETURN_NONE;
}
inline PyObject* to_python(const Result<double>& r) {
    if (!r) return raise_failure(r);
    return PyFloat_FromDouble(r.value());
}

// ---------------------------------------------------------------- borrows --

// 0 free, n > 0 readers, -1 one writer. Under the interpreter lock this only
// stops re-entry, e.g. a conversion or callback that calls back into the
// instance it is working for.
class ReadBorrow {
public:
    explicit ReadBorrow(std::atomic<std::int64_t>& counter);
    ~ReadBorrow() {
        if (held_) counter_.fetch_sub(1, std::memory_order_release);
    }
    ReadBorrow(const ReadBorrow&) = delete;
    ReadBorrow& operator=(const ReadBorrow&) = delete;
    explicit operator bool() const noexcept { return held_; }

private:
    std::atomic<std::int64_t>& counter_;
    bool held_;
};

class WriteBorrow {
public:
    explicit WriteBorrow(std::atomic<std::int64_t>& counter);
    ~WriteBorrow() {
        if (held_) counter_.store(0, std::memory_order_release);
    }
    WriteBorrow(const WriteBorrow&) = delete;
    WriteBorrow& operator=(const WriteBorrow&) = delete;
    explicit operator bool() const noexcept { return held_; }

private:
    std::atomic<std::int64_t>& counter_;
    bool held_;
};

// -------------------------------------------------------------- instances --

// Standard layout, so that the vectorcall offset is well defined.
struct InstanceHead {
    PyObject_HEAD vectorcallfunc vectorcall;  // the instance's fast __call__
    std::atomic<std::int64_t> borrow;
};

template <class Core>
struct Instance : InstanceHead {
    Core core;
};

// Set once per process by each class surface when it builds its type.
template <class Core>
inline PyTypeObject* type_object = nullptr;
template <class Core>
inline const char* class_name = nullptr;

PyObject* raise_bad_receiver(PyObject* self, const char* cls);

template <class Core>
Instance<Core>* receiver(PyObject* self) {
    if (PyObject_TypeCheck(self, type_object<Core>)) return reinterpret_cast<Instance<Core>*>(self);
    raise_bad_receiver(self, class_name<Core>);
    return nullptr;
}

// Runs `body(core)` on the receiver under the borrow `Borrow`, turning an
// allocation failure into MemoryError: no C++ exception reaches Python.
template <class Core, class Borrow, class Body>
PyObject* with_core(PyObject* self, Body&& body) {
    Instance<Core>* obj = receiver<Core>(self);
    if (obj == nullptr) return nullptr;
    Borrow borrow(obj->borrow);
    if (!borrow) return nullptr;
    try {
        return body(obj->core);
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
}

template <class Core, class Body>
PyObject* reading(PyObject* self, Body&& body) {
    return with_core<Core, ReadBorrow>(self, std::forward<Body>(body));
}
template <class Core, class Body>
PyObject* writing(PyObject* self, Body&& body) {
    return with_core<Core, WriteBorrow>(self, std::forward<Body>(body));
}

// __call__: a float, then a 1-D float64 NumPy array, then any sequence of
// numbers; the core's eval for the first, one eval_many for the others.
// eval_many returns false with the exception set.
using EvalOne = PyObject* (*)(void* core, double x);
using EvalMany = bool (*)(void* core, std::span<const double> xs, std::span<double> out);
PyObject* dispatch_call(PyObject* x, EvalOne eval_one, EvalMany eval_many, void* core);

template <class Core>
PyObject* instance_vectorcall(PyObject* self, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
    // The most frequent call, one positional float, skips binding and
    // dispatch. Evaluating a double runs no Python code, so nothing can
    // re-enter while it runs and the shared borrow reduces to the test that
    // no writer holds the instance; with a writer the full path below raises.
    // (This slot is set only on instances of Core's own class.)
    if (PyVectorcall_NARGS(nargsf) == 1 && kwnames == nullptr && PyFloat_CheckExact(args[0])) {
        auto* obj = reinterpret_cast<Instance<Core>*>(self);
        if (obj->borrow.load(std::memory_order_acquire) != -1) {
            try {
                return to_python(obj->core.eval(PyFloat_AS_DOUBLE(args[0])));
            } catch (const std::bad_alloc&) {
                return PyErr_NoMemory();
            }
        }
    }
    static constexpr const char* names[] = {"x"};
    const Signature sig{class_name<Core>, "__call__", names, 1};
    PyObject* x;
    if (!bind(sig, args, static_cast<Py_ssize_t>(nargsf), kwnames, &x)) return nullptr;
    return reading<Core>(self, [x](Core& core) {
        EvalOne one = [](void* c, double v) { return to_python(static_cast<Core*>(c)->eval(v)); };
        EvalMany many = [](void* c, std::span<const double> in, std::span<double> out) {
            Status s = static_cast<Core*>(c)->eval_many(in, out);
            if (!s) raise_failure(s);
            return static_cast<bool>(s);
        };
        return dispatch_call(x, one, many, &core);
    });
}

// A new unfitted instance whose core is built from `make()`.
template <class Core, class Make>
PyObject* new_instance(PyTypeObject* type, Make&& make) {
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) return nullptr;
    auto* obj = reinterpret_cast<Instance<Core>*>(self);
    obj->vectorcall = &instance_vectorcall<Core>;
    std::construct_at(&obj->borrow, 0);
    try {
        std::construct_at(&obj->core, make());
    } catch (const std::bad_alloc&) {
        // The core was never built: free the bare object without running its destructor.
        type->tp_free(self);
        Py_DECREF(type);
        return PyErr_NoMemory();
    }
    return self;
}

template <class Core>
void instance_dealloc(PyObject* self) {
    auto* obj = reinterpret_cast<Instance<Core>*>(self);
    PyTypeObject* type = Py_TYPE(self);
    std::destroy_at(&obj->core);
    std::destroy_at(&obj->borrow);
    type->tp_free(self);
    Py_DECREF(type);  // heap-type instances own a reference to their type
}

// Builds the heap type from its spec once per process and records it for the
// receiver checks. The spec must carry the Py_tp_* slots of the class; this
// adds nothing but the bookkeeping.
PyObject* make_type(PyType_Spec* spec);

template <class Core>
PyObject* make_class(PyType_Spec* spec, const char* name) {
    if (type_object<Core> != nullptr) return Py_NewRef(reinterpret_cast<PyObject*>(type_object<Core>));
    PyObject* type = make_type(spec);
    if (type == nullptr) return nullptr;
    class_name<Core> = name;
    type_object<Core> = reinterpret_cast<PyTypeObject*>(Py_NewRef(type));  // kept for the process
    return type;
}

// The slots every class has besides its own methods, __new__ and __repr__.
// Give a spec these as Py_tp_members, and PyVectorcall_Call as Py_tp_call.
extern PyMemberDef instance_members[];

// The method bodies that several classes share, behind each class's own
// Signature (whose names give the error texts).
inline constexpr const char* xy_names[] = {"x", "y"};

template <class Core>
PyObject* construct_plain(const Signature& sig, PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    if (!bind(sig, args, kwargs, nullptr)) return nullptr;
    return new_instance<Core>(type, [] { return Core(); });
}

// fit(x, y): both converted to lists of doubles, x first, under the exclusive borrow.
template <class Core>
PyObject* fit_xy(const Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                 PyObject* kwnames) {
    PyObject* arg[2];
    if (!bind(sig, args, nargs, kwnames, arg)) return nullptr;
    return writing<Core>(self, [&](Core& core) -> PyObject* {
        auto x = arg_doubles(arg[0], "x");
        if (!x) return nullptr;
        auto y = arg_doubles(arg[1], "y");
        if (!y) return nullptr;
        return to_python(core.fit(std::move(*x), std::move(*y)));
    });
}

// update_y(y): y converted to a list of doubles, under the exclusive borrow.
template <class Core>
PyObject* update_y_method(const Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
    PyObject* arg[1];
    if (!bind(sig, args, nargs, kwnames, arg)) return nullptr;
    return writing<Core>(self, [&](Core& core) -> PyObject* {
        auto y = arg_doubles(arg[0], "y");
        if (!y) return nullptr;
        return to_python(core.update_y(std::move(*y)));
    });
}

// add_point(x_new, y_new): both converted to doubles, x_new first.
template <class Core>
PyObject* add_point_method(const Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
    PyObject* arg[2];
    if (!bind(sig, args, nargs, kwnames, arg)) return nullptr;
    return writing<Core>(self, [&](Core& core) -> PyObject* {
        auto x = arg_double(arg[0], "x_new");
        if (!x) return nullptr;
        auto y = arg_double(arg[1], "y_new");
        if (!y) return nullptr;
        return to_python(core.add_point(*x, *y));
    });
}

// A getter of a sequence: `get(core)` gives a Result of a vector of doubles.
template <class Core, class Get>
PyObject* list_getter(PyObject* self, Get get) {
    return reading<Core>(self, [&get](Core& core) -> PyObject* {
        auto values = get(core);
        if (!values) return raise_failure(values);
        return new_float_list(values.value());
    });
}

// Method table entries: every method with parameters takes them by position
// or keyword; one without parameters takes none.
using FastMethod = PyObject* (*)(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
using NoArgsMethod = PyObject* (*)(PyObject* self, PyObject* unused);
inline PyMethodDef method(const char* name, FastMethod f, const char* doc) noexcept {
    return {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(f)),
            METH_FASTCALL | METH_KEYWORDS, doc};
}
inline PyMethodDef method(const char* name, NoArgsMethod f, const char* doc) noexcept {
    return {name, f, METH_NOARGS, doc};
}

// Flags: not subclassable, no __dict__, no weak references, no GC.
constexpr unsigned long class_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_VECTORCALL;

// ----------------------------------------------------- pickling, copying --
//
// An instance pickles as (class reference, (), state): unpickling calls the
// class without arguments and hands the state to __setstate__, which checks
// it completely before it replaces the core. The classes' __module__ is
// "builtins", where pickle cannot find them, so the callable is a small
// reference object that pickles as pkgutil.resolve_name("curvanta:<class>").
//
// The state is a flat tuple: the class name, a format version, then the
// class's fields. Doubles travel as bytes (little-endian IEEE), so every bit,
// NaN payloads and signed zeros included, survives every pickle protocol.

namespace pickling {
inline constexpr long state_version = 1;
}

class StateWriter {
public:
    void doubles(std::span<const double> values);
    void number(double value) { doubles(std::span<const double>(&value, 1)); }
    void count(std::uint64_t value);
    void flag(bool value);
    void text(const std::string& value);
    // The finished state tuple (a new reference), or nullptr with an exception set.
    PyObject* finish(const char* cls);
    ~StateWriter();

private:
    std::vector<PyObject*> items_;
    bool failed_ = false;
};

// Reads the fields in the order they were written. Every accessor returns
// nothing with TypeError (wrong kind of field) or ValueError (malformed
// value) set; `done()` checks that no field is left over.
class StateReader {
public:
    // Checks that `state` is a tuple of the class's tag, the version and
    // exactly `fields` fields.
    StateReader(PyObject* state, const char* cls, std::size_t fields);
    explicit operator bool() const noexcept { return ok_; }
    std::optional<std::vector<double>> doubles();
    std::optional<double> number();
    std::optional<std::uint64_t> count();
    std::optional<bool> flag();
    std::optional<std::string> text();
    // Raises ValueError "invalid state for <class>: <message>" and returns nothing.
    std::nullopt_t invalid(const std::string& message) const;
    // The same with the message of a failed core operation.
    template <class T>
    std::nullopt_t invalid(const Result<T>& failed) const {
        return invalid(failed.is_fault() ? std::string(failed.fault().what) : failed.error().message());
    }

private:
    PyObject* next();
    PyObject* state_;
    const char* cls_;
    Py_ssize_t index_ = 2;
    bool ok_ = false;
};

// The hidden callable that stands for a class in a pickle.
PyObject* class_reference(PyObject* type, const char* cls);

template <class Core>
using SaveState = void (*)(const Core& core, StateWriter& out);
template <class Core>
using LoadState = std::optional<Core> (*)(StateReader& in);

template <class Core, SaveState<Core> save>
PyObject* instance_reduce(PyObject* self, PyObject*) {
    return reading<Core>(self, [self](Core& core) -> PyObject* {
        StateWriter out;
        save(core, out);
        PyObject* state = out.finish(class_name<Core>);
        if (state == nullptr) return nullptr;
        PyObject* ref = class_reference(reinterpret_cast<PyObject*>(Py_TYPE(self)), class_name<Core>);
        if (ref == nullptr) {
            Py_DECREF(state);
            return nullptr;
        }
        return Py_BuildValue("(N()N)", ref, state);
    });
}

template <class Core, LoadState<Core> load, std::size_t fields>
PyObject* instance_setstate(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr const char* names[] = {"state"};
    const Signature sig{class_name<Core>, "__setstate__", names, 1};
    PyObject* state;
    if (!bind(sig, args, nargs, kwnames, &state)) return nullptr;
    return writing<Core>(self, [state](Core& core) -> PyObject* {
        StateReader in(state, class_name<Core>, fields);
        if (!in) return nullptr;
        std::optional<Core> loaded = load(in);
        if (!loaded) return nullptr;
        core = std::move(*loaded);
        Py_RETURN_NONE;
    });
}

// A core holds no Python objects, so a shallow and a deep copy are the same:
// a new instance with a copy of the core. Cores whose tables are move-only
// are copied through their state, which restores them bit for bit.
template <class Core, SaveState<Core> save, LoadState<Core> load, std::size_t fields>
PyObject* instance_copy(PyObject* self, PyObject*) {
    return reading<Core>(self, [self](Core& core) -> PyObject* {
        if constexpr (std::is_copy_constructible_v<Core>) {
            return new_instance<Core>(Py_TYPE(self), [&core] { return Core(core); });
        } else {
            StateWriter out;
            save(core, out);
            PyObject* state = out.finish(class_name<Core>);
            if (state == nullptr) return nullptr;
            StateReader in(state, class_name<Core>, fields);
            std::optional<Core> copy;
            if (in) copy = load(in);
            Py_DECREF(state);
            if (!copy) return nullptr;
            return new_instance<Core>(Py_TYPE(self), [&copy] { return std::move(*copy); });
        }
    });
}

template <class Core, SaveState<Core> save, LoadState<Core> load, std::size_t fields>
PyObject* instance_deepcopy(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr const char* names[] = {"memo"};
    const Signature sig{class_name<Core>, "__deepcopy__", names, 1};
    PyObject* memo;
    if (!bind(sig, args, nargs, kwnames, &memo)) return nullptr;
    return instance_copy<Core, save, load, fields>(self, nullptr);
}

extern const char reduce_doc[];
extern const char setstate_doc[];
extern const char copy_doc[];
extern const char deepcopy_doc[];

// The four entries to add to a class's method table.
#define CURVANTA_PICKLING_METHODS(Core, save, load, fields)                          \
    method("__reduce__", instance_reduce<Core, save>, reduce_doc),                   \
        method("__setstate__", instance_setstate<Core, load, fields>, setstate_doc), \
        method("__copy__", instance_copy<Core, save, load, fields>, copy_doc),       \
        method("__deepcopy__", instance_deepcopy<Core, save, load, fields>, deepcopy_doc)

}  // namespace curvanta::py
