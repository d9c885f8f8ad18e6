#include "module/interned.hpp"
#include "module/ref.hpp"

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
#define ORBISK_MAKE_KWNAMES(id, ...) \
    if (!t.id && !(t.id = interned_tuple({__VA_ARGS__}))) return false;
    ORBISK_INTERNED_KWNAMES(ORBISK_MAKE_KWNAMES)
#undef ORBISK_MAKE_KWNAMES
    interned_ready = true;
    return true;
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

}  // namespace orbisk
