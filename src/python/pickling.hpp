// Pickling and copying of the interpolators.
//
// An instance pickles as (class reference, (), state): unpickling calls the
// class without arguments and hands the state to __setstate__, which checks
// it completely before it replaces the core. The classes' __module__ is
// "builtins", where pickle cannot find them, so the callable is a small
// reference object that pickles as pkgutil.resolve_name("curvanta:<class>").
//
// The state is a flat tuple: the class name, a format version, the core's
// constructor parameters, its fitted flag, then its fitted sequences. Doubles
// travel as bytes (little-endian IEEE), so every bit, NaN payloads and signed
// zeros included, survives every pickle protocol.
//
// A class's state is StateOf<Core> (state.hpp), and make_pickled_class<Core>
// adds the pickling methods to its type.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "binding.hpp"
#include "state.hpp"

namespace curvanta::py {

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
    void field(std::uint64_t value) { count(value); }
    void field(double value) { number(value); }
    void field(bool value) { flag(value); }
    void field(const std::string& value) { text(value); }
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
    // exactly `fields` fields, or `fields + optional_fields`.
    StateReader(PyObject* state, const char* cls, std::size_t fields, std::size_t optional_fields = 0);
    explicit operator bool() const noexcept { return ok_; }
    // Whether fields are left to read.
    bool more() const noexcept { return index_ < PyTuple_GET_SIZE(state_); }
    std::size_t left() const noexcept {
        return more() ? static_cast<std::size_t>(PyTuple_GET_SIZE(state_) - index_) : 0;
    }
    std::optional<std::vector<double>> doubles();
    std::optional<double> number();
    std::optional<std::uint64_t> count();
    std::optional<bool> flag();
    std::optional<std::string> text();
    // The field of the type of `out`, as StateWriter::field wrote it.
    template <class T>
    bool field(T& out) {
        std::optional<T> v;
        if constexpr (std::is_same_v<T, std::uint64_t>) v = count();
        if constexpr (std::is_same_v<T, double>) v = number();
        if constexpr (std::is_same_v<T, bool>) v = flag();
        if constexpr (std::is_same_v<T, std::string>) v = text();
        if constexpr (std::is_same_v<T, std::vector<double>>) v = doubles();
        if (v) out = std::move(*v);
        return v.has_value();
    }
    // Raises ValueError "invalid state for <class>: <message>" and returns nothing.
    std::nullopt_t invalid(const std::string& message) const;
    // The same with the message of a failed core operation.
    template <class T>
    std::nullopt_t invalid(const Result<T>& failed) const {
        return invalid(failed.error().message());
    }

private:
    // The next field if it is of the kind named, else nothing with TypeError set.
    PyObject* next(bool (*is_kind)(PyObject*), const char* kind);
    PyObject* state_;
    const char* cls_;
    Py_ssize_t index_ = 2;
    bool ok_ = false;
};

// The hidden callable that stands for a class in a pickle.
PyObject* class_reference(PyObject* type, const char* cls);

// A reader of a state of this class, trailing fields allowed.
template <class State>
StateReader state_reader(PyObject* state) {
    return StateReader(state, class_name<typename State::Core>, state_fields<State>, trailing_fields<State>);
}

template <class State>
PyObject* instance_reduce(PyObject* self, PyObject*) {
    using Core = typename State::Core;
    return reading<Core>(self, [self](Core& core) -> PyObject* {
        StateWriter out;
        save<State>(core, out);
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

template <class State>
PyObject* instance_setstate(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    using Core = typename State::Core;
    static constexpr const char* names[] = {"state"};
    const Signature sig{class_name<Core>, "__setstate__", names, 1};
    PyObject* state;
    if (!bind(sig, args, nargs, kwnames, &state)) return nullptr;
    return writing<Core>(self, [state](Core& core) -> PyObject* {
        StateReader in = state_reader<State>(state);
        if (!in) return nullptr;
        std::optional<Core> loaded = load<State>(in);
        if (!loaded) return nullptr;
        core = std::move(*loaded);
        Py_RETURN_NONE;
    });
}

// A core holds no Python objects, so a shallow and a deep copy are the same:
// a new instance with a copy of the core. Cores whose tables are move-only
// are copied through their state, which restores them bit for bit.
template <class State>
PyObject* instance_copy(PyObject* self, PyObject*) {
    using Core = typename State::Core;
    return reading<Core>(self, [self](Core& core) -> PyObject* {
        if constexpr (std::is_copy_constructible_v<Core>) {
            return new_instance<Core>(Py_TYPE(self), [&core] { return Core(core); });
        } else {
            StateWriter out;
            save<State>(core, out);
            PyObject* state = out.finish(class_name<Core>);
            if (state == nullptr) return nullptr;
            StateReader in = state_reader<State>(state);
            std::optional<Core> copy;
            if (in) copy = load<State>(in);
            Py_DECREF(state);
            if (!copy) return nullptr;
            return new_instance<Core>(Py_TYPE(self), [&copy] { return std::move(*copy); });
        }
    });
}

template <class State>
PyObject* instance_deepcopy(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    static constexpr const char* names[] = {"memo"};
    const Signature sig{class_name<typename State::Core>, "__deepcopy__", names, 1};
    PyObject* memo;
    if (!bind(sig, args, nargs, kwnames, &memo)) return nullptr;
    return instance_copy<State>(self, nullptr);
}

extern const char reduce_doc[];
extern const char setstate_doc[];
extern const char copy_doc[];
extern const char deepcopy_doc[];

// The class's type with its own methods and then those of pickling and
// copying, which come from StateOf<Core>; its repr is describe's text.
template <class Core>
PyObject* make_pickled_class(const char* doc, newfunc construct, std::vector<PyMethodDef> own,
                             const CalculusDocs* calculus = nullptr) {
    using State = StateOf<Core>;
    static std::vector<PyMethodDef> methods;  // the type keeps pointing at it
    if (methods.empty()) {
        methods = std::move(own);
        methods.insert(methods.end(), {
                                          method("__reduce__", instance_reduce<State>, reduce_doc),
                                          method("__setstate__", instance_setstate<State>, setstate_doc),
                                          method("__copy__", instance_copy<State>, copy_doc),
                                          method("__deepcopy__", instance_deepcopy<State>, deepcopy_doc),
                                          {nullptr, nullptr, 0, nullptr},
                                      });
    }
    return make_class<Core>({doc, construct, repr_method<Core>, methods.data(), calculus});
}

// A class whose constructor takes no parameters.
template <class Core>
PyObject* make_plain_class(const char* doc, std::vector<PyMethodDef> own,
                           const CalculusDocs* calculus = nullptr) {
    return make_pickled_class<Core>(doc, plain_new<Core>, std::move(own), calculus);
}

// A plain class whose fit takes (x, y), then its methods `more`.
template <class Core>
PyObject* make_xy_class(const char* doc, const char* fit_doc, std::vector<PyMethodDef> more = {},
                        const CalculusDocs* calculus = nullptr) {
    more.insert(more.begin(), method("fit", fit_xy_method<Core>, fit_doc));
    return make_plain_class<Core>(doc, std::move(more), calculus);
}

// update_y(y) and add_point(x_new, y_new), for the classes that change a fit
// in place.
template <class Core>
std::vector<PyMethodDef> in_place_updates(const char* update_y_doc, const char* add_point_doc) {
    return {method("update_y", update_y_method<Core>, update_y_doc),
            method("add_point", add_point_method<Core>, add_point_doc)};
}

}  // namespace curvanta::py
