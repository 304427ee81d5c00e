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

#include <array>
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
#include "describe.hpp"
#include "methods.h"
#include "parallel_eval.hpp"

namespace curvanta::py {

// ---------------------------------------------------------------- binding --

// Parameters of one method, positional-or-keyword but for the last
// `keyword_only`; the first `required` have no default. `cls` may be null for the shared slots, which then
// take the class name from the receiver's type.
struct Signature {
    const char* cls;
    const char* method;
    std::span<const char* const> names;
    std::size_t required;
    std::size_t keyword_only = 0;  // the last ones, named only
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

// For a conversion whose failure only means "try the next rule": clears a
// pending Exception and returns true (also when nothing is pending). A
// BaseException that is not an Exception (KeyboardInterrupt, SystemExit,
// InternalFault) stays set and gives false: it must reach the caller.
bool discard_ordinary_error();

std::optional<double> arg_double(PyObject* obj, const char* name);
std::optional<std::vector<double>> arg_doubles(PyObject* obj, const char* name);
std::optional<std::uint64_t> arg_count(PyObject* obj, const char* name);
std::optional<bool> arg_bool(PyObject* obj, const char* name);
// A derivative order: an int (or anything with __index__ but a bool), not
// negative (ValueError "<name> must be a non-negative integer, got -1").
// Orders from 2^63 on are read as 2^64 - 1: beyond every degree alike.
std::optional<std::uint64_t> arg_order(PyObject* obj, const char* name);
std::optional<std::string> arg_text(PyObject* obj, const char* name);

// An optional parameter: `out` keeps its default when the parameter was
// omitted (nullptr), else takes `convert`'s value; false on failure.
template <class T>
bool arg_or_default(PyObject* obj, const char* name, std::optional<T> (*convert)(PyObject*, const char*),
                    T& out) {
    if (obj == nullptr) return true;
    std::optional<T> value = convert(obj, name);
    if (!value) return false;
    out = *value;
    return true;
}

PyObject* new_float_list(std::span<const double> values);

// The out-of-range rule that `extrapolate` names: "extend", "hold", "nan",
// "raise", "periodic", a float, or a pair (below, above) of floats; nothing
// with ValueError (naming those) for anything else.
std::optional<Extrapolation> parse_extrapolate(PyObject* value);
// The rule as the constructor takes it: the name, the float, or the pair.
PyObject* extrapolate_object(const Extrapolation& rule);

// ---------------------------------------------------------------- results --

// The exception class for broken internal invariants: derived directly from
// BaseException so that `except Exception` does not swallow it; created on
// first use and not bound in the module.
PyObject* internal_fault_type();
PyObject* raise_internal_fault(const char* what);
PyObject* raise_core_error(const CoreError& e);

template <class T>
PyObject* raise_failure(const Result<T>& r) {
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

// 0 free, n > 0 readers, -1 one writer. It stops re-entry (a conversion or
// callback that calls back into the instance it is working for) and, since
// large batches and fits run with the interpreter lock released, a writer
// and readers in different threads at once.
template <bool Exclusive>
class Borrow {
public:
    explicit Borrow(std::atomic<std::int64_t>& counter);
    ~Borrow() {
        if (!held_) return;
        if constexpr (Exclusive)
            counter_.store(0, std::memory_order_release);
        else
            counter_.fetch_sub(1, std::memory_order_release);
    }
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    explicit operator bool() const noexcept { return held_; }

private:
    std::atomic<std::int64_t>& counter_;
    bool held_ = false;
};

template <>
Borrow<false>::Borrow(std::atomic<std::int64_t>& counter);
template <>
Borrow<true>::Borrow(std::atomic<std::int64_t>& counter);

// ------------------------------------------------------ the interpreter lock --

// Work on this many values or more runs with the interpreter lock released:
// below it, giving the lock away and taking it back costs more than another
// Python thread would gain. The borrow taken before stays held, so a fit
// from another thread meanwhile meets it and raises its RuntimeError.
// A fit costs more per value than an evaluation, so it gives the lock away
// from fewer values.
inline constexpr std::size_t release_threshold = 2048;
inline constexpr std::size_t fit_release_threshold = 256;

// Releases the lock for its lifetime when `n` reaches `threshold`; taken
// back on every way out, exceptions included.
class GilRelease {
public:
    GilRelease(std::size_t n, std::size_t threshold) noexcept
        : state_(n >= threshold ? PyEval_SaveThread() : nullptr) {}
    ~GilRelease() {
        if (state_ != nullptr) PyEval_RestoreThread(state_);
    }
    GilRelease(const GilRelease&) = delete;
    GilRelease& operator=(const GilRelease&) = delete;

private:
    PyThreadState* state_;
};

// A batch of n points, `run()` giving its Status, without the lock from
// release_threshold points on; false with the exception set.
template <class Run>
bool unlocked_batch(std::size_t n, Run&& run) {
    Status s = [&] {
        GilRelease unlocked(n, release_threshold);
        return run();
    }();
    if (!s) raise_failure(s);
    return static_cast<bool>(s);
}

// The core's eval_many, over the pool for large batches, without the lock;
// false with the exception set.
template <class Core>
bool eval_batch(const Core& core, std::span<const double> xs, std::span<double> out) {
    return unlocked_batch(xs.size(), [&] { return eval_many_parallel(core, xs, out); });
}

// A fit on already converted values, without the lock when they number `n`
// or more (`op` must not touch Python objects).
template <class Op>
auto without_gil(std::size_t n, Op&& op) {
    GilRelease unlocked(n, fit_release_threshold);
    return op();
}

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

PyObject* raise_bad_receiver(PyObject* self, const char* cls);

// The bare name of an object's type, as the interpreter's own messages show it.
const char* short_type_name(PyObject* obj);

template <class Core>
Instance<Core>* receiver(PyObject* self) {
    if (PyObject_TypeCheck(self, type_object<Core>)) return reinterpret_cast<Instance<Core>*>(self);
    raise_bad_receiver(self, class_name<Core>);
    return nullptr;
}

// Runs `body(core)` on the receiver under an exclusive or a shared borrow,
// turning an allocation failure into MemoryError: no C++ exception reaches
// Python.
template <class Core, bool Exclusive, class Body>
PyObject* with_core(PyObject* self, Body&& body) {
    Instance<Core>* obj = receiver<Core>(self);
    if (obj == nullptr) return nullptr;
    Borrow<Exclusive> borrow(obj->borrow);
    if (!borrow) return nullptr;
    try {
        return body(obj->core);
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
}

template <class Core, class Body>
PyObject* reading(PyObject* self, Body&& body) {
    return with_core<Core, false>(self, std::forward<Body>(body));
}
template <class Core, class Body>
PyObject* writing(PyObject* self, Body&& body) {
    return with_core<Core, true>(self, std::forward<Body>(body));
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
                return to_python(evaluate(obj->core, PyFloat_AS_DOUBLE(args[0])));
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
        EvalOne one = [](void* c, double v) { return to_python(evaluate(*static_cast<Core*>(c), v)); };
        EvalMany many = [](void* c, std::span<const double> in, std::span<double> out) {
            return eval_batch(*static_cast<Core*>(c), in, out);
        };
        return dispatch_call(x, one, many, &core);
    });
}

// ---------------------------------------------------------------- calculus --

// derivative(x, order=1): x in every form that __call__ takes, each point
// given the core's derivative; the order is converted before the borrow.
template <class Core>
PyObject* derivative_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr const char* names[] = {"x", "order"};
    const Signature sig{class_name<Core>, "derivative", names, 1};
    PyObject* arg[2];
    if (!bind(sig, args, nargs, kwnames, arg)) return nullptr;
    std::uint64_t order = 1;
    if (!arg_or_default(arg[1], "order", arg_order, order)) return nullptr;
    return reading<Core>(self, [x = arg[0], order](Core& core) {
        struct Derivative {
            const Core& core;
            std::uint64_t order;
        } context{core, order};
        EvalOne one = [](void* c, double v) {
            const Derivative& d = *static_cast<const Derivative*>(c);
            return to_python(differentiate(d.core, v, d.order));
        };
        EvalMany many = [](void* c, std::span<const double> in, std::span<double> out) {
            const Derivative& d = *static_cast<const Derivative*>(c);
            return unlocked_batch(in.size(),
                                  [&] { return derivative_many_parallel(d.core, in, d.order, out); });
        };
        return dispatch_call(x, one, many, &context);
    });
}

// integrate(a, b): both converted to doubles, a first, before the borrow.
template <class Core>
PyObject* integrate_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr const char* names[] = {"a", "b"};
    const Signature sig{class_name<Core>, "integrate", names, 2};
    PyObject* arg[2];
    if (!bind(sig, args, nargs, kwnames, arg)) return nullptr;
    const std::optional<double> a = arg_double(arg[0], "a");
    if (!a) return nullptr;
    const std::optional<double> b = arg_double(arg[1], "b");
    if (!b) return nullptr;
    return reading<Core>(self, [a = *a, b = *b](Core& core) { return to_python(integral(core, a, b)); });
}

// The docstrings of derivative and integrate for one class, by name.
struct CalculusDocs {
    const char* derivative;
    const char* integrate;
};
const CalculusDocs& calculus_docs(const char* cls);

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

// A new unfitted instance whose core is built from `make()`, under the rule
// that `extrapolate` names (the class's default when null or None).
template <class Core, class Make>
PyObject* new_instance(PyTypeObject* type, PyObject* extrapolate, Make&& make) {
    std::optional<Extrapolation> rule;
    if (extrapolate != nullptr && extrapolate != Py_None) {
        rule = parse_extrapolate(extrapolate);
        if (!rule) return nullptr;
    }
    return new_instance<Core>(type, [&make, &rule] {
        Core core = make();
        if (rule) core.set_extrapolation(*rule);
        return core;
    });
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

PyObject* make_type(PyType_Spec* spec);

// What a class surface gives for its type; the rest (dealloc, the call
// slot, the vectorcall member, the name) is the same for every class.
struct ClassDef {
    const char* doc;
    newfunc construct;
    reprfunc repr;
    PyMethodDef* methods;  // ends with a null entry; kept for the process
    // The docstrings of derivative and integrate; null: calculus_docs'.
    const CalculusDocs* calculus = nullptr;
};

extern PyMemberDef instance_members[];

// Flags: not subclassable, no __dict__, no weak references, no GC.
constexpr unsigned long class_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_VECTORCALL;

// The `extrapolate` property: the rule as the constructor takes it; set
// under the exclusive borrow, so not while a batch reads the instance.
template <class Core>
PyObject* extrapolate_get(PyObject* self, void*) {
    return reading<Core>(self, [](Core& core) { return extrapolate_object(core.extrapolation()); });
}
template <class Core>
int extrapolate_set(PyObject* self, PyObject* value, void*) {
    if (value == nullptr) {
        PyErr_SetString(PyExc_AttributeError, "cannot delete extrapolate");
        return -1;
    }
    std::optional<Extrapolation> rule;  // None: the class's default
    if (value != Py_None) {
        rule = parse_extrapolate(value);
        if (!rule) return -1;
    }
    PyObject* done = writing<Core>(self, [&rule](Core& core) {
        core.set_extrapolation(rule ? *rule : Extrapolation::named(core.default_rule()));
        Py_RETURN_NONE;
    });
    if (done == nullptr) return -1;
    Py_DECREF(done);
    return 0;
}
extern const char extrapolate_doc[];

// Every class's own methods, then derivative and integrate, then the end entry.
std::vector<PyMethodDef> with_calculus(const PyMethodDef* own, std::array<PyMethodDef, 2> calculus);

template <class Core>
std::array<PyMethodDef, 2> calculus_methods(const CalculusDocs& docs);

// Builds the heap type once per process (its methods followed by the
// calculus that every class has) and records it for the receiver checks;
// later calls return the same type.
template <class Core>
PyObject* make_class(const ClassDef& def) {
    if (type_object<Core> != nullptr) return Py_NewRef(reinterpret_cast<PyObject*>(type_object<Core>));
    // The type keeps pointing at its spec's name on older interpreters, and
    // at its method table.
    static const std::string qualified = std::string("builtins.") + class_name<Core>;
    static std::vector<PyMethodDef> methods = with_calculus(
        def.methods,
        calculus_methods<Core>(def.calculus != nullptr ? *def.calculus : calculus_docs(class_name<Core>)));
    static PyGetSetDef getset[] = {
        {"extrapolate", extrapolate_get<Core>, extrapolate_set<Core>, extrapolate_doc, nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    PyType_Slot slots[] = {
        {Py_tp_doc, const_cast<char*>(def.doc)},
        {Py_tp_new, reinterpret_cast<void*>(def.construct)},
        {Py_tp_dealloc, reinterpret_cast<void*>(instance_dealloc<Core>)},
        {Py_tp_call, reinterpret_cast<void*>(PyVectorcall_Call)},
        {Py_tp_repr, reinterpret_cast<void*>(def.repr)},
        {Py_tp_methods, methods.data()},
        {Py_tp_members, instance_members},
        {Py_tp_getset, getset},
        {0, nullptr},
    };
    PyType_Spec spec = {qualified.c_str(), sizeof(Instance<Core>), 0, class_flags, slots};
    PyObject* type = make_type(&spec);
    if (type == nullptr) return nullptr;
    type_object<Core> = reinterpret_cast<PyTypeObject*>(Py_NewRef(type));  // kept for the process
    return type;
}

// __repr__: the text that `describe` gives for the core, under a shared borrow.
template <class Core>
PyObject* repr_method(PyObject* self) {
    return reading<Core>(self, [](Core& core) -> PyObject* {
        const Result<std::string> text = description(core);
        if (!text) return raise_failure(text);
        return PyUnicode_FromStringAndSize(text.value().data(), static_cast<Py_ssize_t>(text.value().size()));
    });
}

// The method bodies that several classes share, behind each class's own
// Signature (whose names give the error texts).
inline constexpr const char* xy_names[] = {"x", "y"};

inline constexpr const char* extrapolate_names_only[] = {"extrapolate"};

// __new__(extrapolate=<default>) of a class whose constructor takes nothing else.
template <class Core>
PyObject* plain_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    static constexpr Signature sig{class_name<Core>, "__new__", extrapolate_names_only, 0, 1};
    PyObject* extrapolate;
    if (!bind(sig, args, kwargs, &extrapolate)) return nullptr;
    return new_instance<Core>(type, extrapolate, [] { return Core(); });
}

// A mutator: its N arguments bound, then `op(core, arg)` under the exclusive
// borrow.
template <class Core, std::size_t N, class Op>
PyObject* writing_method(const Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames, Op op) {
    PyObject* arg[N];
    if (!bind(sig, args, nargs, kwnames, arg)) return nullptr;
    return writing<Core>(self, [&](Core& core) -> PyObject* { return op(core, arg); });
}

// A mutator whose parameters are all lists of doubles: each converted in
// order under the exclusive borrow, then `op(core, lists)`.
template <class Core, std::size_t N, class Op>
PyObject* lists_method(const Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames, Op op) {
    auto convert_then_op = [&sig, &op](Core& core, PyObject** arg) -> PyObject* {
        std::array<std::vector<double>, N> lists;
        for (std::size_t i = 0; i < N; ++i) {
            auto values = arg_doubles(arg[i], sig.names[i]);
            if (!values) return nullptr;
            lists[i] = std::move(*values);
        }
        return to_python(without_gil(lists[0].size(), [&] { return op(core, lists); }));
    };
    return writing_method<Core, N>(sig, self, args, nargs, kwnames, convert_then_op);
}

// fit(x, y): both converted to lists of doubles, x first, under the exclusive borrow.
template <class Core>
PyObject* fit_xy(const Signature& sig, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                 PyObject* kwnames) {
    return lists_method<Core, 2>(sig, self, args, nargs, kwnames, [](Core& core, auto& v) {
        return core.fit(std::move(v[0]), std::move(v[1]));
    });
}

template <class Core>
PyObject* fit_xy_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return fit_xy<Core>({class_name<Core>, "fit", xy_names, 2}, self, args, nargs, kwnames);
}

// update_y(y), under the exclusive borrow.
template <class Core>
PyObject* update_y_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr const char* names[] = {"y"};
    return lists_method<Core, 1>({class_name<Core>, "update_y", names, 1}, self, args, nargs, kwnames,
                                 [](Core& core, auto& v) { return core.update_y(std::move(v[0])); });
}

// add_point(x_new, y_new): both converted to doubles, x_new first.
template <class Core>
PyObject* add_point_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr const char* names[] = {"x_new", "y_new"};
    const Signature sig{class_name<Core>, "add_point", names, 2};
    auto convert_then_add = [](Core& core, PyObject** arg) -> PyObject* {
        auto x = arg_double(arg[0], "x_new");
        if (!x) return nullptr;
        auto y = arg_double(arg[1], "y_new");
        if (!y) return nullptr;
        return to_python(core.add_point(*x, *y));
    };
    return writing_method<Core, 2>(sig, self, args, nargs, kwnames, convert_then_add);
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

// The getter method of a sequence that the member `get` gives, as a Result
// of a vector of doubles.
template <class Core, auto get>
PyObject* list_method(PyObject* self, PyObject*) {
    return list_getter<Core>(self, [](Core& core) { return (core.*get)(); });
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

template <class Core>
std::array<PyMethodDef, 2> calculus_methods(const CalculusDocs& docs) {
    return {method("derivative", derivative_method<Core>, docs.derivative),
            method("integrate", integrate_method<Core>, docs.integrate)};
}

}  // namespace curvanta::py
