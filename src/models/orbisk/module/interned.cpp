// The interned table's making (interned.hpp), every entry at first use; the
// tuples of interned texts; and the tests of a value against the geometry
// type names the table holds (geometry_types.hpp).
#include "module/interned.hpp"
#include "module/errors.hpp"
#include "module/ref.hpp"

namespace orbisk {

bool Interned::make_kwnames() {
    // A row names its names by their members, read here as this table's own.
#define ORBISK_MAKE_KWNAMES(id, ...) \
    if (!id && !(id = tuple_of({__VA_ARGS__}))) return false;
    ORBISK_INTERNED_KWNAMES(ORBISK_MAKE_KWNAMES)
#undef ORBISK_MAKE_KWNAMES
    return true;
}

PyObject* Interned::tuple_of(std::initializer_list<PyObject*> items) {
    PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(items.size()));
    if (!tuple) return nullptr;
    Py_ssize_t i = 0;
    for (PyObject* o : items) PyTuple_SET_ITEM(tuple, i++, Py_NewRef(o));
    return tuple;
}

}  // namespace orbisk

namespace orbisk::detail {

bool make_interned() {
    Interned& t = interned_table;
#define ORBISK_MAKE_NAME(id, text) \
    if (!t.id && !(t.id = PyUnicode_InternFromString(text))) return false;
    ORBISK_INTERNED_NAMES(ORBISK_MAKE_NAME)
#undef ORBISK_MAKE_NAME
#define ORBISK_MAKE_INT(id, value) \
    if (!t.id && !(t.id = PyLong_FromLong(value))) return false;
    ORBISK_INTERNED_INTS(ORBISK_MAKE_INT)
#undef ORBISK_MAKE_INT
    // The keyword-name tuples, of the names made above.
    if (!t.make_kwnames()) return false;
    for (int k = 0; k < GEOMETRY_TYPE_COUNT; ++k)
        if (!t.geometry_type[k] && !(t.geometry_type[k] = PyUnicode_InternFromString(GEOMETRY_TYPE_NAMES[k])))
            return false;
    interned_ready = true;
    return true;
}

const Interned& interned_or_throw() {
    if (!make_interned()) throw ErrorSet();
    return interned_table;
}

}  // namespace orbisk::detail

namespace orbisk {

PyObject* interned_tuple(std::initializer_list<const char*> names) {
    Ref tuple(PyTuple_New(static_cast<Py_ssize_t>(names.size())));
    if (!tuple) return nullptr;
    Py_ssize_t i = 0;
    for (const char* n : names) {
        PyObject* s = PyUnicode_InternFromString(n);
        if (!s) return nullptr;
        PyTuple_SET_ITEM(tuple.get(), i++, s);  // the tuple takes over s
    }
    return tuple.release();
}

int is_geometry_type(PyObject* v, GType t) {
    if (PyUnicode_CheckExact(v)) return PyUnicode_CompareWithASCIIString(v, GEOMETRY_TYPE_NAMES[t]) == 0;
    const Interned* names = interned();
    if (!names) return -1;
    return PyObject_RichCompareBool(v, names->geometry_type[t], Py_EQ);
}

int match_geometry_type(PyObject* v, GType last) {
    for (int k = 0; k <= last; ++k) {
        const int eq = is_geometry_type(v, static_cast<GType>(k));
        if (eq < 0) return GT_ERROR;
        if (eq) return k;
    }
    return GT_NONE;
}

GType geometry_class_type(PyObject* class_name) {
    // Class names are interned, as every class statement's name is: an
    // identity test settles the engine's own before any text is compared.
    if (detail::interned_ready) {
        for (int k = 0; k < GEOMETRY_TYPE_COUNT; ++k)
            if (detail::interned_table.geometry_type[k] == class_name) return static_cast<GType>(k);
    }
    for (int k = 0; k < GEOMETRY_TYPE_COUNT; ++k)
        if (PyUnicode_CompareWithASCIIString(class_name, GEOMETRY_TYPE_NAMES[k]) == 0) return static_cast<GType>(k);
    return GT_NONE;
}

}  // namespace orbisk
