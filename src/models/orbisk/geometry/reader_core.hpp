// Shared pieces of the geometry reader (Geometry.loads and its text readers).
// Internal to src/models/orbisk/geometry/; nothing outside the reader uses it.
#pragma once

#include <Python.h>

#include "geometry/str_chars.hpp"
#include "module/errors.hpp"
#include "module/guard.hpp"
#include "module/interned.hpp"
#include "module/ref.hpp"

#include <cstddef>
#include <utility>

namespace orbisk::geometry::rd {

using orbisk::Ref;

// ---------------------------------------------------------------------------
// Messages of the reader's own refusals (raised as the base exception type).

inline constexpr const char MSG_INVALID_PARAMETER[] = "Invalid parameter.";
inline constexpr const char MSG_INVALID_COORDINATES[] = "Invalid [coordinates] parameter.";
inline constexpr const char MSG_INVALID_CODE[] = "Invalid [code] parameter.";
inline constexpr const char MSG_INVALID_TYPE[] = "Invalid type in [coordinates] parameter.";
inline constexpr const char MSG_SHOULD_BE_LIST[] = "Invalid type in [coordinates] parameter. Should be [list]";
inline constexpr const char MSG_SHOULD_BE_DICT[] = "Invalid type in [coordinates] parameter. Should be [dict]";
inline constexpr const char MSG_NOT_FOUND[] = "Invalid [coordinates] parameter. [\"coordinates/geometries\" not found]";
inline constexpr const char MSG_DIMENSION[] = "Invalid [coordinates] parameter. Dimension should be greater than 1.";
inline constexpr const char MSG_VERTICES_1[] =
    "Invalid [coordinates] parameter. The number of vertices should be greater than 1.";
inline constexpr const char MSG_VERTICES_2[] =
    "Invalid [coordinates] parameter. The number of vertices should be greater than 2.";

// Raises "[{}] should be one of [<allowed>] in [code] parameter." filled with
// `code` as str.format prints it; returns nullptr.
PyObject* fail_code(const char* allowed, PyObject* code);

// ---------------------------------------------------------------------------
// Geometry type names.

// The one enum of geometry types (GType, GT_POINT ... GT_COLLECTION) and its
// names are the kernel's (module/geometry_types.hpp); the names the reader
// reads and writes are the module's shared table (module/interned.hpp):
// interned() gives it, nullptr with an error set.
using orbisk::Interned;
using orbisk::interned;

// The name of geometry type `t` (not GT_NONE): "Point" ... "GeometryCollection".
inline PyObject* type_name(const Interned* nm, int t) { return nm->geometry_type[t]; }

// ---------------------------------------------------------------------------
// Nested calls on the class received (so a subclass's redefinition is used).

// cls.loads(value), one argument, guarded against unbounded nesting.
PyObject* nested_loads(PyObject* cls, PyObject* value);
// The depth guard of nested reading, taken by nested_loads and by readings
// of nested members in place: false with RecursionError set when no further
// level may begin; every true is paired with leave_nested().
bool enter_nested();
void leave_nested();
// 1 when cls.loads is this reader's own operation (a nested call would run
// it unchanged), 0 when a redefinition or another lookup would be used,
// -1 on error: the operation reference's own test (OpRef::is_own).
int loads_is_own(PyObject* cls);

// cls.fromShapely(value).
PyObject* nested_from_shapely(PyObject* cls, PyObject* value);
// Bytes of C stack left below this point (module/guard.hpp).
using orbisk::stack_room;

// A result returned from a nested call must be exactly a dict or None.
PyObject* expect_dict(PyObject* r);

// code == v by the interpreter's equality (None never equals); -1 on error.
int code_equals(PyObject* code, long v);

// ---------------------------------------------------------------------------
// Stages.

// Validation and normalisation: the end of every path that builds one geometry.
PyObject* finish(PyObject* geometryType, PyObject* geometryList, PyObject* code);
PyObject* finish(GType t, PyObject* geometryList, PyObject* code);

// json.loads(text) with the interpreter's exact results and errors.
PyObject* json_loads(PyObject* text);

// The text readers; `variant` is -1, 0, 1 or 2 (None already folded into -1).
PyObject* read_geojson_text(PyObject* cls, PyObject* text, int variant, PyObject* code);
PyObject* read_wkt(PyObject* cls, PyObject* text, int variant, PyObject* code);
PyObject* read_free_text(PyObject* cls, PyObject* text, int variant, PyObject* code);
// The geometry dictionary of hexadecimal WKB text `token`, and of engine
// geometry `g` through the engine's WKB, read natively with every value as
// the WKB holds it (wkb_reader.cpp).  nullptr with an error set on failure;
// nullptr and no error when the reading does not take the input (not
// well-formed WKB the way wkb_scan.hpp says, not an engine geometry), which
// then goes the engine's way.
PyObject* read_wkb_hex(PyObject* token);
PyObject* read_engine_geometry(PyObject* g);
// Whether the engine's WKB reader, which recurses into nested collections
// on this thread's stack, has the room for those of `token` (counted as far
// as the bytes can be read); false with RecursionError set when not.
bool engine_reads_depth(PyObject* token);
// Whether the engine's library, whose functions recurse into nested
// collections on this thread's stack (its WKB reader deepest of all), has
// the room for `depth` levels of them.
bool engine_has_room(std::size_t depth);

// Bare coordinate list typed by its nesting depth.
PyObject* read_list_by_depth(PyObject* list, PyObject* code);

// ---------------------------------------------------------------------------
// Characters.

// White space as the interpreter's `re` "\s" and str.strip() see it.
inline bool is_space(Py_UCS4 c) { return Py_UNICODE_ISSPACE(c); }

// with_chars(text, f): f over the text's own code units (str_chars.hpp).
using orbisk::geometry::with_chars;

}  // namespace orbisk::geometry::rd
