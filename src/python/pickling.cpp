/*
 * Encodes an interpolator's core as a flat, versioned tuple, reads it back, and supplies the
 * callable that stands for a class in a pickle. StateWriter turns each field into a Python object
 * as it is written and holds those new references until finish moves them into a tuple after the
 * class tag and state_version. StateReader checks the tuple's type, tag, version and field count
 * once, then returns the fields in the order they were written; each accessor fails with TypeError
 * or ValueError set. Doubles travel as raw IEEE bytes in little-endian order on any host.
 */
#include "pickling.hpp"

#include <bit>
#include <cstring>

namespace curvanta::py {

const char reduce_doc[] = "__reduce__($self)\n--\n\nReturn the state of the interpolator for pickle.";
const char setstate_doc[] =
    "__setstate__($self, state)\n--\n\n"
    "Restore the interpolator from a state made by __reduce__.\n"
    "\n"
    "The whole state is checked before anything changes: a state that was not made\n"
    "by this class (tampered, truncated or of another format) raises ValueError or\n"
    "TypeError and leaves the interpolator as it was.";
const char copy_doc[] = "__copy__($self)\n--\n\nReturn an independent copy of the interpolator.";
const char deepcopy_doc[] =
    "__deepcopy__($self, memo)\n--\n\nReturn an independent copy of the interpolator (the same as __copy__).";

namespace {

// This is fixed at compile time. On a big-endian host every double is byte-swapped when written
// and when read, so the stored bytes are little-endian on every host.
constexpr bool big_endian = std::endian::native == std::endian::big;

[[maybe_unused]] std::uint64_t swap_bytes(std::uint64_t v) noexcept {
    // Reverses the byte order in three rounds: neighbouring bytes swap, then neighbouring 16-bit
    // pairs, then the two 32-bit halves, so bytes b0..b7 come out as b7..b0.
    v = ((v & 0x00FF00FF00FF00FFull) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFull);
    v = ((v & 0x0000FFFF0000FFFFull) << 16) | ((v >> 16) & 0x0000FFFF0000FFFFull);
    return (v << 32) | (v >> 32);
}

// The pickled stand-in for a class whose __module__ does not name the module
// that holds it. Calling it calls the class; pickling it names the class as
// "curvanta:<name>" for pkgutil.resolve_name.
struct ClassReference {
    PyObject_HEAD PyObject* type;
    PyObject* path;
};

void class_reference_dealloc(PyObject* self) {
    auto* ref = reinterpret_cast<ClassReference*>(self);
    // The type is read before tp_free releases the memory, and it is released last because each
    // instance of a heap type made by PyType_FromSpec holds a reference to its type.
    PyTypeObject* type = Py_TYPE(self);
    Py_XDECREF(ref->type);
    Py_XDECREF(ref->path);
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject* class_reference_call(PyObject* self, PyObject* args, PyObject* kwargs) {
    // Arguments pass through unchanged, so calling the reference with () builds an instance
    // exactly as calling the class does.
    return PyObject_Call(reinterpret_cast<ClassReference*>(self)->type, args, kwargs);
}

PyObject* class_reference_reduce(PyObject* self, PyObject*) {
    PyObject* pkgutil = PyImport_ImportModule("pkgutil");
    if (pkgutil == nullptr) return nullptr;
    PyObject* resolve = PyObject_GetAttrString(pkgutil, "resolve_name");
    Py_DECREF(pkgutil);
    if (resolve == nullptr) return nullptr;
    // "N" hands over the reference to resolve_name and "O" adds one to path. Unpickling then calls
    // pkgutil.resolve_name(path), which imports the module named before the colon and returns the
    // attribute after it, so the loaded callable is the class itself.
    return Py_BuildValue("(N(O))", resolve, reinterpret_cast<ClassReference*>(self)->path);
}

PyObject* class_reference_repr(PyObject* self) {
    return PyUnicode_FromFormat("<class reference %U>", reinterpret_cast<ClassReference*>(self)->path);
}

PyMethodDef class_reference_methods[] = {
    {"__reduce__", class_reference_reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot class_reference_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(class_reference_dealloc)},
    {Py_tp_call, reinterpret_cast<void*>(class_reference_call)},
    {Py_tp_repr, reinterpret_cast<void*>(class_reference_repr)},
    {Py_tp_methods, class_reference_methods},
    {0, nullptr},
};

// Made only by class_reference(): Python code cannot build one with empty fields.
PyType_Spec class_reference_spec = {"curvanta.ClassReference", sizeof(ClassReference), 0,
                                    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                                    class_reference_slots};

}  // namespace

PyObject* class_reference(PyObject* type, const char* cls) {
    // The type is made on the first call and reused by every later call; if creation fails it
    // stays nullptr, so the next call tries again.
    static PyObject* ref_type = nullptr;
    if (ref_type == nullptr) {
        ref_type = PyType_FromSpec(&class_reference_spec);  // kept for the process
        if (ref_type == nullptr) return nullptr;
    }
    PyObject* path = PyUnicode_FromFormat("curvanta:%s", cls);
    if (path == nullptr) return nullptr;
    // If this allocation fails, only path has to be released; once it succeeds, the reference owns
    // path and a new reference to type.
    auto* ref = PyObject_New(ClassReference, reinterpret_cast<PyTypeObject*>(ref_type));
    if (ref == nullptr) {
        Py_DECREF(path);
        return nullptr;
    }
    ref->type = Py_NewRef(type);
    ref->path = path;
    return reinterpret_cast<PyObject*>(ref);
}

// Releases any items that finish never took over: after a failed write or a failed finish, or when
// finish is never called.
StateWriter::~StateWriter() {
    for (PyObject* item : items_) Py_XDECREF(item);
}

void StateWriter::doubles(std::span<const double> values) {
    // Allocates an uninitialised buffer of eight bytes per double, filled below; two doubles give
    // 16 bytes. On failure, failed_ makes finish return nullptr with the allocation error still
    // set.
    PyObject* b = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(values.size() * sizeof(double)));
    if (b == nullptr) {
        failed_ = true;
        return;
    }
    char* dst = PyBytes_AS_STRING(b);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // bit_cast keeps every bit, so NaN payloads and the sign of zero survive. For example, 1.0
        // has the bits 0x3FF0000000000000 and is stored as the bytes 00 00 00 00 00 00 F0 3F.
        std::uint64_t bits = std::bit_cast<std::uint64_t>(values[i]);
        if constexpr (big_endian) bits = swap_bytes(bits);
        std::memcpy(dst + i * sizeof bits, &bits, sizeof bits);
    }
    items_.push_back(b);
}

void StateWriter::count(std::uint64_t value) {
    PyObject* v = PyLong_FromUnsignedLongLong(value);
    if (v == nullptr)
        failed_ = true;
    else
        items_.push_back(v);
}

void StateWriter::flag(bool value) {
    items_.push_back(Py_NewRef(value ? Py_True : Py_False));
}

void StateWriter::text(const std::string& value) {
    PyObject* v = PyUnicode_FromStringAndSize(value.data(), static_cast<Py_ssize_t>(value.size()));
    if (v == nullptr)
        failed_ = true;
    else
        items_.push_back(v);
}

PyObject* StateWriter::finish(const char* cls) {
    if (failed_) return nullptr;
    // The two slots before the fields hold the class tag and the version, so three fields give a
    // five-item tuple. If the tag or version cannot be made, the items stay in items_ for the
    // destructor to release.
    PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(items_.size() + 2));
    if (tuple == nullptr) return nullptr;
    PyObject* tag = PyUnicode_FromString(cls);
    PyObject* version = PyLong_FromLong(pickling::state_version);
    if (tag == nullptr || version == nullptr) {
        Py_XDECREF(tag);
        Py_XDECREF(version);
        Py_DECREF(tuple);
        return nullptr;
    }
    // PyTuple_SET_ITEM takes over each reference. items_ is then cleared so the destructor does
    // not release them a second time.
    PyTuple_SET_ITEM(tuple, 0, tag);
    PyTuple_SET_ITEM(tuple, 1, version);
    for (std::size_t i = 0; i < items_.size(); ++i)
        PyTuple_SET_ITEM(tuple, static_cast<Py_ssize_t>(i + 2), items_[i]);
    items_.clear();
    return tuple;
}

StateReader::StateReader(PyObject* state, const char* cls, std::size_t fields, std::size_t optional_fields)
    : state_(state), cls_(cls) {
    // ok_ stays false on every early return, with the exception set, so callers must test the
    // reader before reading any field.
    if (!PyTuple_Check(state)) {
        PyErr_Format(PyExc_TypeError, "%s state must be a tuple, not '%s'", cls, short_type_name(state));
        return;
    }
    const Py_ssize_t size = PyTuple_GET_SIZE(state);
    if (size < 2 || !PyUnicode_Check(PyTuple_GET_ITEM(state, 0)) ||
        PyUnicode_CompareWithASCIIString(PyTuple_GET_ITEM(state, 0), cls) != 0) {
        invalid("not a state of this class");
        return;
    }
    PyObject* version = PyTuple_GET_ITEM(state, 1);
    // PyLong_CheckExact refuses True, False and int subclasses. PyErr_Clear drops the
    // OverflowError that a huge int raises in PyLong_AsLong, leaving only the ValueError below.
    if (!PyLong_CheckExact(version) || PyLong_AsLong(version) != pickling::state_version) {
        PyErr_Clear();
        invalid("unknown state format version");
        return;
    }
    const std::size_t got = static_cast<std::size_t>(size - 2);
    // A rule outside the range other than the class's default follows
    // every other field (and then the optional ones are all written).
    const bool with_rule = got == fields + optional_fields + rule_state_fields;
    // With fields 3 and optional_fields 2, counts of 3 and 5 pass, as does the count with a rule.
    // A count of 4 fails with "expected 3 fields or 5, got 4".
    if (got != fields && (optional_fields == 0 || got != fields + optional_fields) && !with_rule) {
        invalid("expected " + std::to_string(fields) + " fields" +
                (optional_fields == 0 ? std::string() : " or " + std::to_string(fields + optional_fields)) +
                ", got " + std::to_string(got));
        return;
    }
    ok_ = true;
}

// Returning std::nullopt_t lets an accessor of any optional type write return invalid(...).
std::nullopt_t StateReader::invalid(const std::string& message) const {
    PyErr_Format(PyExc_ValueError, "invalid state for %s: %s", cls_, message.c_str());
    return std::nullopt;
}

PyObject* StateReader::next(bool (*is_kind)(PyObject*), const char* kind) {
    // index_ starts at 2, past the tag and version, and advances even when the kind is wrong; the
    // message gives the tuple position. Bounds are not checked here, so callers must read no more
    // fields than the constructor accepted, which more() reports.
    PyObject* item = PyTuple_GET_ITEM(state_, index_++);
    if (is_kind(item)) return item;
    PyErr_Format(PyExc_TypeError, "%s state field %zd must be %s, not '%s'", cls_, index_ - 1, kind,
                 short_type_name(item));
    return nullptr;
}

std::optional<std::vector<double>> StateReader::doubles() {
    PyObject* item = next([](PyObject* o) { return PyBytes_CheckExact(o) != 0; }, "bytes");
    if (item == nullptr) return std::nullopt;
    const std::size_t size = static_cast<std::size_t>(PyBytes_GET_SIZE(item));
    // A 12-byte field fails here, a 16-byte field gives two doubles, and an empty field gives an
    // empty vector.
    if (size % sizeof(double) != 0)
        return invalid("a field of doubles has a length that is not a multiple of 8");
    std::vector<double> values(size / sizeof(double));
    const char* src = PyBytes_AS_STRING(item);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint64_t bits;
        std::memcpy(&bits, src + i * sizeof bits, sizeof bits);
        if constexpr (big_endian) bits = swap_bytes(bits);
        values[i] = std::bit_cast<double>(bits);
    }
    return values;
}

std::optional<double> StateReader::number() {
    auto values = doubles();
    if (!values) return std::nullopt;
    // This matches StateWriter::number, which writes one double as an 8-byte field; a field of 0
    // or 16 bytes is refused.
    if (values->size() != 1) return invalid("a number field must hold exactly one double");
    return values->front();
}

std::optional<std::uint64_t> StateReader::count() {
    PyObject* item = next([](PyObject* o) { return PyLong_CheckExact(o) != 0; }, "int");
    if (item == nullptr) return std::nullopt;
    const unsigned long long v = PyLong_AsUnsignedLongLong(item);
    // -1 is also a valid result, so only a set error marks failure. A negative int, or one above
    // 2^64 - 1, raises OverflowError, which is replaced by this ValueError.
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        PyErr_Clear();
        return invalid("a count field is negative or too large");
    }
    return static_cast<std::uint64_t>(v);
}

std::optional<bool> StateReader::flag() {
    PyObject* item = next([](PyObject* o) { return PyBool_Check(o) != 0; }, "bool");
    if (item == nullptr) return std::nullopt;
    return item == Py_True;
}

std::optional<std::string> StateReader::text() {
    PyObject* item = next([](PyObject* o) { return PyUnicode_CheckExact(o) != 0; }, "str");
    if (item == nullptr) return std::nullopt;
    Py_ssize_t size;
    const char* data = PyUnicode_AsUTF8AndSize(item, &size);
    if (data == nullptr) return std::nullopt;
    return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace curvanta::py
