// Building the results: the interned key texts, phase names and texts made
// as the interpreter prints numbers, and the opening records every result
// starts with.

#include "module/errors.hpp"
#include "module/float_repr.hpp"
#include "astronomy/originals.hpp"

namespace orbisk::astronomy {

using namespace layer;

// ---------------------------------------------------------------------------

PyObject* text_of(Key k) {
    ensure_originals();
    return keys[k];
}

// Raises the pending error when v is null, so a value whose making failed ends here without being
// stored.
void put(PyObject* d, Key k, PyObject* v) {
    if (!v || PyDict_SetItem(d, text_of(k), v) < 0) throw ErrorSet();
}

// Keeps up to nine texts, matched by the pointer of `name` and not by its characters. A name with
// the same characters from another pointer takes its own slot. Slots fill in the order names first
// arrive.
PyObject* phase_name_text(const char* name) {
    static std::pair<const char*, PyObject*> made[9] = {};
    for (auto& e : made) {
        if (e.first == name) return e.second;
        if (!e.first) {
            e.second = intern(name);
            e.first = name;
            return e.second;
        }
    }
    return intern(name);  // a name beyond the places kept: made at each call
}

double table_angle(PyObject* x) {
    ensure_originals();
    // The table's own texts are matched by object identity and return the values converted once.
    // Any other object, even an equal text, goes through float().
    for (int k = 0; k < 6; ++k)
        if (x == angle_texts[k]) return angle_values[k];
    return PyFloat_AS_DOUBLE(steal(PyNumber_Float(x)).ptr());
}

std::string format_text(PyObject* v) {
    // An empty format spec is what "{}" in str.format passes to format(), so the result matches
    // that text.
    py::object empty = steal(PyUnicode_FromStringAndSize("", 0));
    py::object s = steal(PyObject_Format(v, empty.ptr()));
    Py_ssize_t n;
    // The length is taken along with the bytes, so text after an embedded NUL is kept.
    const char* u = PyUnicode_AsUTF8AndSize(s.ptr(), &n);
    if (!u) throw ErrorSet();
    return std::string(u, static_cast<std::size_t>(n));
}

// Records go in as Body, TimeStamp, Location, and the dict keeps that order when printed.
py::dict open_result(Key body, const Frame& fr, const py::dict& location) {
    py::dict result = new_dict();
    put(result, K_Body, text_of(body));
    py::dict stamp = new_dict();
    put(stamp, K_UTC, fr.utc_text);
    put(stamp, K_ServerDateTime, fr.server_text);
    put(stamp, K_ServerTimeZone, fr.server_zone);
    put(result, K_TimeStamp, stamp);
    put(result, K_Location, location);
    return result;
}

py::dict location(PyObject* longitude, PyObject* latitude, PyObject* elevation) {
    py::dict loc = new_dict();
    put(loc.ptr(), K_Longitude, longitude);
    put(loc.ptr(), K_Latitude, latitude);
    put(loc.ptr(), K_Elevation, elevation);
    return loc;
}

}  // namespace orbisk::astronomy
