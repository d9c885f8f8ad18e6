// ProjectionHelper instances: the constructor, which builds GDAL's coordinate
// transformation between two spatial references (osgeo.osr), and project,
// which carries a whole GeoJSON-geometry dictionary through it.
//
// project walks the dictionary here.  When every vertex of a geometry is a
// plain list of real numbers (the usual case) all its vertices go through
// one call of GDAL's C transformation (OCTTransform4D) over one buffer per
// coordinate; the library transforms each point of a batch exactly as the
// binding's TransformPoint transforms a single point.  Anything else (other
// vertex or level types, odd scale attributes, a transformation object that
// is not GDAL's own, a point the library cannot carry) takes the per-vertex
// walk, which calls TransformPoint once per vertex and so reproduces the
// library's own result or error for that vertex.
#include "module/pybind.hpp"
#include "module/guard.hpp"
#include "module/interned.hpp"
#include "module/kept.hpp"
#include "module/own_lookups.hpp"
#include "module/ref.hpp"
#include "projection/bindings.hpp"
#include "projection/srs_input.hpp"

#include <cpl_error.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <dlfcn.h>

#include <mutex>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "module/op.hpp"

namespace orbisk::projection {

namespace {


const Interned& names() { return interned_or_throw<py::error_already_set>(); }

PyObject* fail_geometry() {
    PyErr_SetString(PyExc_Exception, "Invalid [geometry] parameter.");
    return nullptr;
}

// ---------------------------------------------------------------------------
// The constructor.

// The osr binding as the module sees it (its global `osr`).
PyObject* osr_module() {
    PyObject* g = module_globals();
    PyObject* osr = g ? PyDict_GetItemString(g, "osr") : nullptr;
    if (!osr) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_NameError, "name 'osr' is not defined");
        return nullptr;
    }
    return Py_NewRef(osr);
}

// Switches the osr binding to exceptions.  From GDAL 3.7 on, osr.UseExceptions
// switches every GDAL module of the process (gdal, ogr, gdal_array, gnm);
// the binding's own _UseExceptions switches osr alone, as UseExceptions did
// before 3.7, and also records the choice, so osr stops warning about its
// future default.
bool use_exceptions(PyObject* osr) {
    Ref f;
    if (PyObject_GetOptionalAttrString(osr, "_UseExceptions", f.put()) < 0) return false;
    if (!f) f.reset(PyObject_GetAttrString(osr, "UseExceptions"));
    if (!f) return false;
    return Ref(PyObject_CallNoArgs(f.get())).get() != nullptr;
}

// An OGRErr returned by an import that did not raise (the caller may have
// turned exceptions off for its thread with the binding's ExceptionMgr):
// refused, since an instance on an empty spatial reference would transform
// garbage without complaint.
bool check_import(PyObject* result) {
    if (!result) return false;
    if (!PyLong_CheckExact(result)) return true;
    long code = PyLong_AsLong(result);
    if (code == -1 && PyErr_Occurred()) return false;
    if (code == 0) return true;
    static const char* const messages[] = {"None", "Not enough data", "Not enough memory",
                                           "Unsupported geometry type", "Unsupported operation", "Corrupt data",
                                           "OGR failure", "Unsupported SRS", "Invalid handle",
                                           "Non existing feature"};
    if (code > 0 && code < 10)
        PyErr_Format(PyExc_RuntimeError, "OGR Error: %s", messages[code]);
    else
        PyErr_Format(PyExc_RuntimeError, "OGR Error: %ld", code);
    return false;
}

// The metre unit node of an ESRI text with the scale denominator as its factor.
PyObject* rewrite_unit(PyObject* text, PyObject* scale) {
    static Kept unit_pattern;
    PyObject* pattern = unit_pattern.get([]() -> PyObject* {
        Ref re(PyImport_ImportModule("re"));
        if (!re.get()) return nullptr;
        Ref flags(PyObject_GetAttrString(re.get(), "IGNORECASE"));
        Ref multiline(flags.get() ? PyObject_GetAttrString(re.get(), "MULTILINE") : nullptr);
        Ref both(multiline.get() ? PyNumber_Or(flags.get(), multiline.get()) : nullptr);
        if (!both.get()) return nullptr;
        return PyObject_CallMethod(re.get(), "compile", "sO", "UNIT\\[[\\s]*\"Meter\"[\\s]*,[\\s]*([\\S]*?)[\\s]*\\]",
                                   both.get());
    });
    if (!pattern) return nullptr;
    Ref empty(PyUnicode_FromStringAndSize("", 0));
    Ref digits(empty.get() ? PyObject_Format(scale, empty.get()) : nullptr);
    if (!digits.get()) return nullptr;
    Ref replacement(PyUnicode_FromFormat("UNIT[\"Meter\",%U]", digits.get()));
    if (!replacement.get()) return nullptr;
    return PyObject_CallMethod(pattern, "sub", "OOi", replacement.get(), text, 0);
}

// Batch twins.  GDAL counts the failures of each transformation object and
// words its messages by that count (after twenty it says that further errors
// are suppressed and then passes PROJ's own text).  A batch that fails is
// redone vertex by vertex, so it must not add to the count of the instance's
// own object: the batch runs on a second transformation made from the same
// two spatial references, kept beside the instance's object for as long as
// that object lives.
PyObject* twin_table() {
    static Kept table;
    return table.get([]() -> PyObject* {
        Ref weak_key_dictionary(import_attr("weakref", "WeakKeyDictionary"));
        return weak_key_dictionary.get() ? PyObject_CallNoArgs(weak_key_dictionary.get()) : nullptr;
    });
}

// GDAL does not free a released transformation object: it keeps it in a
// process-wide cache under the key of its two spatial references, only if
// no object is cached under that key yet, and hands it (failure count
// included) to the next transformation made between the same two systems.
// The instance's own object must therefore be the one that lands there, as
// if it had no twin: the twin is held in the object's own attributes, which
// the interpreter releases after the object's GDAL handle (the first
// attribute the binding sets), so the twin finds the key taken and is freed.
// The weak table entry alone would release the twin first, while the
// object's weak references are cleared.
bool tie_twin(PyObject* transformer, PyObject* twin) {
    const Interned* names = interned();
    if (!names) return false;
    Ref attributes(PyObject_GenericGetDict(transformer, nullptr));
    return attributes.get() && PyDict_SetItem(attributes.get(), names->twin, twin) == 0;
}

// The twin of `transformer`, borrowed, or nullptr (no error set) when it has none.
PyObject* twin_of(PyObject* transformer) {
    PyObject* table = twin_table();
    if (!table) {
        PyErr_Clear();
        return nullptr;
    }
    Ref twin(PyObject_GetItem(table, transformer));
    if (!twin) PyErr_Clear();
    return twin.get();  // the table keeps it alive while the transformer lives
}

// GDAL's binding turns an error text that is not valid UTF-8 (GDAL cuts
// long texts at a byte count, sometimes inside a character) into
// UnicodeDecodeError instead of the error itself.  The text is raised as
// the binding raises every other GDAL error, decoded with the broken bytes
// replaced.  Returns `result` (nullptr with the error set when it failed).
PyObject* gdal_result(PyObject* result) {
    if (result || !PyErr_ExceptionMatches(PyExc_UnicodeDecodeError)) return result;
    Ref raised(PyErr_GetRaisedException());
    Ref bytes(PyObject_GetAttrString(raised.get(), "object"));
    if (!bytes.get() || !PyBytes_Check(bytes.get())) {
        PyErr_SetRaisedException(raised.release());  // not the binding's message: as it came
        return nullptr;
    }
    Ref text(PyUnicode_DecodeUTF8(PyBytes_AS_STRING(bytes.get()), PyBytes_GET_SIZE(bytes.get()), "replace"));
    if (!text.get()) return nullptr;
    PyErr_SetObject(PyExc_RuntimeError, text.get());
    PyObject* replaced = PyErr_GetRaisedException();
    PyException_SetContext(replaced, raised.release());  // takes the reference
    PyErr_SetRaisedException(replaced);
    return nullptr;
}

// The authorities of PROJ's database, read once: the list that GDAL's
// reader consults, from the PROJ library that GDAL is linked with (found
// through GDAL's own handle); failing that, the authorities that hold
// coordinate reference systems, through GDAL's own database connection.
const std::set<std::string, std::less<>>& database_authorities() {
    static std::set<std::string, std::less<>>* names = nullptr;
    if (names) return *names;
    names = new std::set<std::string, std::less<>>();
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&OSRGetCRSInfoListFromDatabase), &info) && info.dli_fname) {
        if (void* gdal = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD)) {
            using Authorities = char** (*)(void*);
            using Destroy = void (*)(char**);
            auto authorities = reinterpret_cast<Authorities>(dlsym(gdal, "proj_get_authorities_from_database"));
            auto destroy = reinterpret_cast<Destroy>(dlsym(gdal, "proj_string_list_destroy"));
            if (authorities && destroy) {
                if (char** all = authorities(nullptr)) {
                    for (char** a = all; *a; ++a) names->emplace(*a);
                    destroy(all);
                }
            }
            dlclose(gdal);
        }
    }
    if (names->empty()) {
        int count = 0;
        CPLPushErrorHandler(CPLQuietErrorHandler);
        OSRCRSInfo** list = OSRGetCRSInfoListFromDatabase(nullptr, nullptr, &count);
        CPLPopErrorHandler();
        for (int i = 0; list && i < count; ++i)
            if (list[i]->pszAuthName) names->emplace(list[i]->pszAuthName);
        if (list) OSRDestroyCRSInfoList(list);
    }
    return *names;
}

// An authority name as GDAL's reader matches it: exactly, or as the start of
// a versioned name ("IAU" for "IAU_2015").
bool known_authority(std::string_view name) {
    for (const std::string& a : database_authorities()) {
        if (a == name) return true;
        if (a.size() > name.size() && a.compare(0, name.size(), name) == 0 && a[name.size()] == '_') return true;
    }
    return false;
}

// A text for SetFromUserInput that would make GDAL open a file, a device or
// a network address is refused before GDAL sees it.  GDAL reads the text up
// to its first NUL.  A text the binding cannot convert never reaches GDAL
// and is left to the binding's own error.
bool screen_user_input(PyObject* value, const char* parameter) {
    if (!PyUnicode_Check(value)) return true;
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(value, &size);
    if (!utf8) {
        PyErr_Clear();
        return true;
    }
    std::string_view text(utf8, static_cast<std::size_t>(size));
    text = text.substr(0, text.find('\0'));
    if (srs_input::reads_only_itself(text, known_authority)) return true;
    PyErr_Format(PyExc_Exception,
                 "Invalid [%s] parameter. Should be an EPSG code, an AUTHORITY:CODE text, WKT, a PROJ string or "
                 "PROJJSON; files, devices and network addresses are not read.",
                 parameter);
    return false;
}

// GDAL 3.9 and later can themselves forbid the reader file and network
// access (the binding's SetFromUserInput then takes an options list).  The
// screening above already keeps every such text away; the options make GDAL
// hold to it too.  -1 unknown, 0 no, 1 yes.
int reader_options_state = -1;

bool reader_takes_options() {
    if (reader_options_state < 0) reader_options_state = std::atoi(GDALVersionInfo("VERSION_NUM")) >= 3090000;
    return reader_options_state == 1;
}

PyObject* set_from_user_input(PyObject* srs, PyObject* value) {
    // None when the bindings have no such class: no object is then of it.
    static Kept spatial_reference;
    PyObject* spatial_reference_type = spatial_reference.get([] {
        PyObject* type = import_attr("osgeo.osr", "SpatialReference");
        if (!type) PyErr_Clear();
        return type ? type : Py_NewRef(Py_None);
    });
    if (PyUnicode_Check(value) && reader_takes_options() &&
        reinterpret_cast<PyObject*>(Py_TYPE(srs)) == spatial_reference_type) {
        Ref options(Py_BuildValue("[ss]", "ALLOW_NETWORK_ACCESS=NO", "ALLOW_FILE_ACCESS=NO"));
        if (!options.get()) return nullptr;
        PyObject* r = PyObject_CallMethod(srs, "SetFromUserInput", "OO", value, options.get());
        if (r || !PyErr_ExceptionMatches(PyExc_TypeError)) return r;
        // Either the binding takes no options or it refuses the text itself
        // (a text it cannot convert): the call without options tells.
        PyErr_Clear();
        r = PyObject_CallMethod(srs, "SetFromUserInput", "O", value);
        if (r || !PyErr_ExceptionMatches(PyExc_TypeError)) reader_options_state = 0;
        return r;
    }
    return PyObject_CallMethod(srs, "SetFromUserInput", "O", value);
}

// One side: a new spatial reference from an EPSG code (an exact integer) or
// anything else through SetFromUserInput, traditional axis order, and its
// ESRI text stored under `attr` (rewritten when the stored scale is not 1).
// Returns the spatial reference (new reference) or nullptr.
PyObject* make_side(PyObject* self, PyObject* osr, PyObject* value, PyObject* attr, PyObject* scale_attr,
                    const char* parameter) {
    const Interned& n = names();
    bool epsg = PyLong_CheckExact(value);
    if (!epsg && !screen_user_input(value, parameter)) return nullptr;
    Ref srs(gdal_result(PyObject_CallMethod(osr, "SpatialReference", nullptr)));
    if (!srs.get()) return nullptr;
    Ref imported(gdal_result(epsg ? PyObject_CallMethod(srs.get(), "ImportFromEPSG", "O", value)
                                  : set_from_user_input(srs.get(), value)));
    if (!check_import(imported.get())) return nullptr;
    Ref order(PyObject_GetAttrString(osr, "OAMS_TRADITIONAL_GIS_ORDER"));
    if (!order.get()) return nullptr;
    Ref r(gdal_result(PyObject_CallMethod(srs.get(), "SetAxisMappingStrategy", "O", order.get())));
    if (!r.get()) return nullptr;
    Ref clone(gdal_result(PyObject_CallMethod(srs.get(), "Clone", nullptr)));
    if (!clone.get()) return nullptr;
    r.reset(gdal_result(PyObject_CallMethod(clone.get(), "MorphToESRI", nullptr)));
    if (!r.get()) return nullptr;
    Ref text(gdal_result(PyObject_CallMethod(clone.get(), "ExportToWkt", nullptr)));
    if (!text.get() || PyObject_SetAttr(self, attr, text.get()) < 0) return nullptr;
    Ref scale(PyObject_GetAttr(self, scale_attr));
    if (!scale.get()) return nullptr;
    int plain = PyObject_RichCompareBool(scale.get(), n.one, Py_EQ);
    if (plain < 0) return nullptr;
    if (!plain) {
        Ref current(PyObject_GetAttr(self, attr));
        if (!current.get()) return nullptr;
        Ref rewritten(rewrite_unit(current.get(), scale.get()));
        if (!rewritten.get() || PyObject_SetAttr(self, attr, rewritten.get()) < 0) return nullptr;
    }
    return srs.release();
}

// ---------------------------------------------------------------------------
// project.

enum class Shape { Point, Vertices, Lines, Polygons, Invalid };

// type == text as the interpreter compares them: 1, 0, or -1 with the error set.
int equals_text(PyObject* type, const char* text) {
    if (PyUnicode_CheckExact(type)) return PyUnicode_CompareWithASCIIString(type, text) == 0;
    Ref t(PyUnicode_FromString(text));
    if (!t.get()) return -1;
    return PyObject_RichCompareBool(type, t.get(), Py_EQ);
}

// The type value compared as text, in the order of the dispatch.
int shape_of(PyObject* type, Shape& shape) {
    static const std::pair<const char*, Shape> table[] = {
        {"Point", Shape::Point},         {"MultiPoint", Shape::Vertices}, {"LineString", Shape::Vertices},
        {"MultiLineString", Shape::Lines}, {"Polygon", Shape::Lines},     {"MultiPolygon", Shape::Polygons},
    };
    shape = Shape::Invalid;
    for (const auto& [name, s] : table) {
        const int eq = equals_text(type, name);
        if (eq < 0) return -1;
        if (eq) {
            shape = s;
            return 0;
        }
    }
    return 0;
}

int depth_of(Shape s) {
    switch (s) {
    case Shape::Point: return 0;
    case Shape::Vertices: return 1;
    case Shape::Lines: return 2;
    case Shape::Polygons: return 3;
    default: return -1;
    }
}

// The original TransformPoint of GDAL's transformation class, remembered
// the first time a transformation object is seen.
struct GdalClass {
    PyObject* type = nullptr;
    PyObject* transform_point = nullptr;
};

GdalClass& gdal_class() {
    static GdalClass c;
    return c;
}

// True when `t` is GDAL's own transformation object with its own
// TransformPoint (GDAL's C call on its handle is then known to give what
// the per-point call gives).
bool is_gdal_transformation(PyObject* t) {
    GdalClass& c = gdal_class();
    if (!c.type) {
        Ref modules_name(PyUnicode_FromString("osgeo.osr"));
        if (!modules_name.get()) return false;
        Ref mod(PyImport_GetModule(modules_name.get()));
        if (!mod.get()) {
            PyErr_Clear();
            return false;
        }
        Ref type(PyObject_GetAttrString(mod.get(), "CoordinateTransformation"));
        if (!type.get() || !PyType_Check(type.get())) {
            PyErr_Clear();
            return false;
        }
        PyObject* tp = find_in_class(reinterpret_cast<PyTypeObject*>(type.get()), names().transform_point);
        if (!tp || !PyFunction_Check(tp)) return false;
        c.type = type.release();
        c.transform_point = Py_NewRef(tp);
    }
    if (reinterpret_cast<PyObject*>(Py_TYPE(t)) != c.type) return false;
    Ref bound(PyObject_GetAttr(t, names().transform_point));
    if (!bound.get()) {
        PyErr_Clear();
        return false;
    }
    return PyMethod_Check(bound.get()) && PyMethod_GET_FUNCTION(bound.get()) == c.transform_point &&
           PyMethod_GET_SELF(bound.get()) == t;
}

// ---------------------------------------------------------------------------
// GDAL's handles used directly: the batch's C call and the probe below.

// True when the osr binding calls the very GDAL library this module is
// linked with (the same address for the same function), so that a handle
// of the binding's objects can be handed to it.  Asked once.
bool binding_shares_gdal() {
    static int shared = -1;
    if (shared < 0) {
        shared = 0;
        Ref mod(PyImport_ImportModule("osgeo._osr"));
        Ref file(mod.get() ? PyObject_GetAttrString(mod.get(), "__file__") : nullptr);
        const char* path = file.get() && PyUnicode_Check(file.get()) ? PyUnicode_AsUTF8(file.get()) : nullptr;
        if (path) {
            if (void* lib = dlopen(path, RTLD_LAZY | RTLD_NOLOAD)) {
                void* theirs = dlsym(lib, "OCTTransform4D");
                shared = theirs != nullptr && theirs == reinterpret_cast<void*>(&OCTTransform4D);
                dlclose(lib);
            }
        }
        PyErr_Clear();
    }
    return shared == 1;
}

// The GDAL handle of the binding's transformation object (its SWIG pointer),
// or nullptr (with no error set when there is just none to take).
OGRCoordinateTransformationH gdal_handle(PyObject* transformation) {
    if (!binding_shares_gdal()) return nullptr;
    const Interned* names = interned();
    if (!names) return nullptr;
    Ref p;
    if (PyObject_GetOptionalAttr(transformation, names->this_, p.put()) <= 0) {
        PyErr_Clear();
        return nullptr;
    }
    Ref address(PyNumber_Long(p.get()));
    if (!address.get()) {
        PyErr_Clear();
        return nullptr;
    }
    void* h = PyLong_AsVoidPtr(address.get());
    if (!h) PyErr_Clear();
    return static_cast<OGRCoordinateTransformationH>(h);
}

// A transformation object of GDAL's is not for two threads at once (a call
// may pick another of its operations, counts its failures and moves the
// PROJ objects it holds to the calling thread's context).  The batch calls
// GDAL on the twin without the interpreter lock, so every direct use of a
// handle here holds the handle's lock: one of a fixed set, chosen by the
// handle's address (two handles that share one only wait for each other).
std::mutex& handle_lock(const void* handle) {
    static std::mutex locks[64];
    return locks[(reinterpret_cast<std::uintptr_t>(handle) >> 6) % 64];
}

// Holds a handle's lock, waiting for it without the interpreter lock so
// that the thread holding it can finish meanwhile.
class HandleLock {
public:
    explicit HandleLock(const void* handle) : lock_(handle_lock(handle), std::try_to_lock) {
        if (!lock_.owns_lock()) {
            PyThreadState* state = PyEval_SaveThread();
            lock_.lock();
            PyEval_RestoreThread(state);
        }
    }

private:
    std::unique_lock<std::mutex> lock_;
};

// GDAL's errors kept quiet for a direct call (the library reports failed
// points through its error handler), and the thread's last error left as
// it was.
class QuietGdal {
public:
    QuietGdal()
        : type_(CPLGetLastErrorType()), number_(CPLGetLastErrorNo()), message_(CPLGetLastErrorMsg()) {
        CPLPushErrorHandler(CPLQuietErrorHandler);
    }
    ~QuietGdal() {
        CPLPopErrorHandler();
        CPLErrorSetState(type_, number_, message_.c_str());
    }
    QuietGdal(const QuietGdal&) = delete;
    QuietGdal& operator=(const QuietGdal&) = delete;

private:
    CPLErr type_;
    CPLErrorNum number_;
    std::string message_;
};

// GDAL recognises the transformation from Web Mercator to geographic WGS 84
// and computes it itself, bringing an easting beyond the projection's range
// back into it one turn of the sphere at a time: 1e17 m takes seconds, 1e308
// m and -inf never end.  An easting more than a million turns out (some 4e13
// m; a turn takes about a nanosecond) is failed as GDAL fails a point that
// it checks against that range (its CHECK_WITH_INVERT_PROJ option): x and y
// become HUGE_VAL, z and the time stay, and on that path GDAL raises no
// error and counts none.  +inf is not among them: GDAL passes it through at
// once.  NaN compares false and is left as it is.
constexpr double max_turns = 1e6;

bool beyond_turns(double easting) {
    constexpr double reverse_radius = 1.0 / 6378137.0;  // GDAL's own factor
    constexpr double limit = M_PI + 2 * M_PI * max_turns;
    if (easting == HUGE_VAL) return false;
    const double turns = easting * reverse_radius;
    return turns > limit || turns < -limit;
}

// True when GDAL transforms with `handle` by that shortcut: the one path
// that passes a point of infinite easting with its northing untouched
// (every other path fails such a point whole, uncounted).
bool wraps_eastings(OGRCoordinateTransformationH handle) {
    HandleLock lock(handle);
    QuietGdal quiet;
    double x = HUGE_VAL, y = 0.5, z = 0.0, t = 0.0;
    int success = 0;
    OCTTransform4D(handle, 1, &x, &y, &z, &t, &success);
    return x == HUGE_VAL && y == 0.5;
}

// The double the binding hands GDAL for `v` (its conversion of a float or
// an int, subclasses included); false for anything it converts otherwise.
bool binding_double(PyObject* v, double& d) {
    if (PyFloat_Check(v)) {
        d = PyFloat_AsDouble(v);
        return true;
    }
    if (!PyLong_Check(v)) return false;
    d = PyLong_AsDouble(v);
    if (d == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    return true;
}

// True when the padded vertex `values` would send GDAL's object
// `transformer` round that loop: its (scaled) easting beyond the turns, and
// the object's twin on the shortcut (the twin is made from the same two
// systems, so it takes the same path).  An object without a twin is asked
// nothing.
bool wrapped_too_far(PyObject* transformer, PyObject* values) {
    double x = 0.0;
    if (!binding_double(PyList_GET_ITEM(values, 0), x) || !beyond_turns(x)) return false;
    PyObject* twin = twin_of(transformer);
    if (!twin) return false;
    Ref keep_twin(Py_NewRef(twin));
    OGRCoordinateTransformationH handle = gdal_handle(twin);
    if (!handle) {
        PyErr_Clear();
        return false;
    }
    return wraps_eastings(handle);
}

// The walk over the levels of a geometry's coordinates down to its vertices,
// written once for the per-vertex walk (Walker) and for the batch's
// collection (Batch).  The policy says what a vertex gives, what a level
// starts as (false: the policy does not take this level), how a member's
// result joins it and what the level gives at its end.  A list or tuple is
// indexed live, as the list iterator does: a list changed by code run during
// the walk is read as it stands at each step; any other level is iterated.
template <class Policy>
typename Policy::Result walk(Policy& p, PyObject* obj, int depth) {
    if (depth == 0) return p.vertex(obj);
    const bool sequence = PyList_CheckExact(obj) || PyTuple_CheckExact(obj);
    auto level = p.begin(obj, sequence, depth);
    if (!level) return {};
    if (sequence) {
        for (Py_ssize_t i = 0; i < Py_SIZE(obj); ++i) {
            Ref item(Py_NewRef(PyList_CheckExact(obj) ? PyList_GET_ITEM(obj, i) : PyTuple_GET_ITEM(obj, i)));
            if (!p.add(level, walk(p, item.get(), depth - 1))) return {};
        }
        return p.end(level);
    }
    Ref it(PyObject_GetIter(obj));
    if (!it.get()) return {};
    while (PyObject* raw = PyIter_Next(it.get())) {
        Ref item(raw);
        if (!p.add(level, walk(p, item.get(), depth - 1))) return {};
    }
    if (PyErr_Occurred()) return {};
    return p.end(level);
}

// The per-vertex walk, step by step as the operation is defined: every level
// iterated as the interpreter iterates it, every vertex exactly a list,
// the transformation and the scales read from the instance for each vertex.
struct Walker {
    PyObject* self;

    // TransformPoint of the current transformation, called with the padded
    // vertex.  GDAL's own object is always called with the values spread out
    // (two to four of them): the binding's one-list form is broken in some
    // GDAL releases (it refuses every list) and takes no list of two values
    // in any, while the spread form computes the same transformation in all
    // of them.  Any other object gets the one list.
    //
    // A vertex that would send GDAL round its Web Mercator loop for too long
    // goes to it with an infinite easting, which GDAL passes at once (the
    // binding still converts and checks the other values), and its northing
    // comes back infinite too: `wrapped` says so.
    PyObject* call_transform(PyObject* transformer, PyObject* method, PyObject* values, bool& wrapped) {
        Py_ssize_t k = PyList_GET_SIZE(values);
        if (k >= 2 && k <= 4 && is_gdal_transformation(transformer)) {
            PyObject* args[4];
            for (Py_ssize_t i = 0; i < k; ++i) args[i] = PyList_GET_ITEM(values, i);
            wrapped = wrapped_too_far(transformer, values);
            Ref infinite(wrapped ? PyFloat_FromDouble(HUGE_VAL) : nullptr);
            if (wrapped) {
                if (!infinite.get()) return nullptr;
                args[0] = infinite.get();
            }
            return gdal_result(PyObject_Vectorcall(method, args, static_cast<size_t>(k), nullptr));
        }
        if (PyErr_Occurred()) return nullptr;
        return PyObject_CallOneArg(method, values);
    }

    PyObject* point(PyObject* xyzm) {
        const Interned& n = names();
        if (!PyList_CheckExact(xyzm)) {
            PyErr_Format(PyExc_TypeError, "Expected %s, got %.200s", "list", Py_TYPE(xyzm)->tp_name);
            return nullptr;
        }
        Ref transformer(PyObject_GetAttr(self, n.transformer));
        if (!transformer.get()) return nullptr;
        Ref method(PyObject_GetAttr(transformer.get(), n.transform_point));
        if (!method.get()) return nullptr;
        Ref values(scaled(xyzm, n.source_scale, PyNumber_Multiply));
        if (!values.get()) return nullptr;
        if (PyList_Append(values.get(), n.zero) < 0 || PyList_Append(values.get(), n.zero) < 0) return nullptr;
        if (PyList_GET_SIZE(values.get()) > 4 && PyList_SetSlice(values.get(), 4, PyList_GET_SIZE(values.get()), nullptr) < 0)
            return nullptr;
        bool wrapped = false;
        Ref returned(call_transform(transformer.get(), method.get(), values.get(), wrapped));
        if (!returned.get()) return nullptr;
        Ref inout(PySequence_List(returned.get()));
        if (!inout.get()) return nullptr;
        if (wrapped && PyList_GET_SIZE(inout.get()) > 1) {
            Ref infinite(PyFloat_FromDouble(HUGE_VAL));
            if (!infinite.get() || PyList_SetItem(inout.get(), 1, infinite.release()) < 0) return nullptr;
        }
        Py_ssize_t keep = PyList_GET_SIZE(xyzm);
        if (PyList_GET_SIZE(inout.get()) > keep && PyList_SetSlice(inout.get(), keep, PyList_GET_SIZE(inout.get()), nullptr) < 0)
            return nullptr;
        return scaled(inout.get(), n.target_scale, PyNumber_TrueDivide);
    }

    // A new list of the values of `from` (read live, as the list stands at
    // each step), the first two each combined by `by` with the scale read
    // from the instance's `scale_attr` for it, unless that scale equals 1.
    PyObject* scaled(PyObject* from, PyObject* scale_attr, binaryfunc by) {
        const Interned& n = names();
        Ref result(PyList_New(0));
        if (!result.get()) return nullptr;
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(from); ++i) {
            Ref v(Py_NewRef(PyList_GET_ITEM(from, i)));
            if (i < 2) {
                Ref scale(PyObject_GetAttr(self, scale_attr));
                if (!scale.get()) return nullptr;
                int plain = PyObject_RichCompareBool(scale.get(), n.one, Py_EQ);
                if (plain < 0) return nullptr;
                if (!plain) {
                    v.reset(by(v.get(), scale.get()));
                    if (!v.get()) return nullptr;
                }
            }
            if (PyList_Append(result.get(), v.get()) < 0) return nullptr;
        }
        return result.release();
    }

    // The level policy of walk(): each level a new list of its members'
    // results, any iterable read as the interpreter iterates it.
    using Result = PyObject*;  // new reference; nullptr with the error set
    PyObject* vertex(PyObject* xyzm) { return point(xyzm); }
    Ref begin(PyObject*, bool, int) { return Ref(PyList_New(0)); }
    static bool add(Ref& level, PyObject* member) {
        Ref held(member);
        return member && PyList_Append(level.get(), member) == 0;
    }
    static PyObject* end(Ref& level) { return level.release(); }
};

// The batch: every vertex of one geometry through one call of GDAL's C
// transformation, over one buffer per coordinate.
struct Batch {
    std::vector<Py_ssize_t> counts;   // sizes of the levels, in walk order
    std::vector<double> xs, ys, zs, ms;  // the padded vertices, scaled
    std::vector<unsigned char> keep;  // values kept per vertex (2 to 4)
    double source = 1.0, target = 1.0;
    long long source_int = 1;
    bool scale_source = false, scale_target = false;
    bool far = false;  // an easting beyond the turns of the Web Mercator loop

    // Fewer vertices are transformed holding the interpreter lock: giving it
    // up and taking it back would cost more than other threads could gain.
    static constexpr std::size_t release_from = 64;

    // One real value as the binding would receive it; false when the value
    // is not a plain float or int that converts exactly as the interpreter
    // and the binding would convert it.
    bool value(PyObject* v, bool scaled, double& out) {
        if (PyFloat_CheckExact(v)) {
            out = scaled ? PyFloat_AS_DOUBLE(v) * source : PyFloat_AS_DOUBLE(v);
            return true;
        }
        if (!PyLong_CheckExact(v)) return false;
        if (scaled) {
            // int * int is exact in the interpreter and rounded once by the
            // binding: the same when the product fits in 64 bits.
            int overflow = 0;
            long long x = PyLong_AsLongLongAndOverflow(v, &overflow);
            if (overflow || (x == -1 && PyErr_Occurred())) {
                PyErr_Clear();
                return false;
            }
            long long product;
            if (__builtin_mul_overflow(x, source_int, &product)) return false;
            out = static_cast<double>(product);
            return true;
        }
        out = PyLong_AsDouble(v);
        if (out == -1.0 && PyErr_Occurred()) {
            PyErr_Clear();
            return false;
        }
        return true;
    }

    // Room for `more` vertices, growing geometrically so that many short
    // lines do not reallocate at every line.
    void make_room(std::size_t more) {
        std::size_t need = keep.size() + more;
        if (need <= keep.capacity()) return;
        std::size_t room = std::max(need, 2 * keep.capacity());
        for (auto* v : {&xs, &ys, &zs, &ms}) v->reserve(room);
        keep.reserve(room);
    }

    // A vertex of fewer than two values is left to the walk: it reaches the
    // library without a fourth value (the binding's two- and three-value
    // calls), which a time-dependent transformation reads differently from
    // the batch's explicit 0.
    bool vertex(PyObject* xyzm) {
        if (!PyList_CheckExact(xyzm)) return false;
        Py_ssize_t n = PyList_GET_SIZE(xyzm);
        if (n < 2) return false;
        double v[4] = {0.0, 0.0, 0.0, 0.0};
        Py_ssize_t k = n < 4 ? n : 4;
        for (Py_ssize_t i = 0; i < k; ++i)
            if (!value(PyList_GET_ITEM(xyzm, i), i < 2 && scale_source, v[i])) return false;
        far = far || beyond_turns(v[0]);
        xs.push_back(v[0]);
        ys.push_back(v[1]);
        zs.push_back(v[2]);
        ms.push_back(v[3]);
        keep.push_back(static_cast<unsigned char>(k));
        return true;
    }

    // The level policy of walk(): only lists and tuples are taken (no code
    // runs while the batch collects, so their sizes stand), each level's
    // size recorded for build.  False: the batch does not apply.
    using Result = bool;
    bool begin(PyObject* obj, bool sequence, int depth) {
        if (!sequence) return false;
        const Py_ssize_t size = Py_SIZE(obj);
        counts.push_back(size);
        if (depth == 1) make_room(static_cast<std::size_t>(size));
        return true;
    }
    static bool add(bool, bool member) { return member; }
    static bool end(bool) { return true; }

    // Transforms the buffers in place through GDAL's C call on `handle`,
    // without the interpreter lock (the buffers are the batch's own, and
    // GDAL's errors go to a handler of the thread's that calls nothing of
    // the interpreter's).  False
    // (no error set) when the batch cannot stand for the per-vertex calls: a
    // point the library could not carry, which the walk then meets with the
    // library's own error on the instance's own object, or an easting that
    // the walk must keep from GDAL's Web Mercator loop.
    bool transform(OGRCoordinateTransformationH handle) {
        std::size_t count = keep.size();
        if (count == 0) return true;
        if (count > static_cast<std::size_t>(INT32_MAX) || far) return false;
        std::vector<int> success(count, 0);
        int all = 0;
        {
            HandleLock lock(handle);
            PyThreadState* state = count >= release_from ? PyEval_SaveThread() : nullptr;
            {
                QuietGdal quiet;
                all = OCTTransform4D(handle, static_cast<int>(count), xs.data(), ys.data(), zs.data(), ms.data(),
                                     success.data());
            }
            if (state) PyEval_RestoreThread(state);
        }
        if (!all) return false;
        for (std::size_t j = 0; j < count; ++j) {
            if (!success[j]) return false;
            if (!std::isfinite(xs[j]) || !std::isfinite(ys[j]) || !std::isfinite(zs[j]) || !std::isfinite(ms[j]))
                return false;
        }
        return true;
    }

    PyObject* build(std::size_t& level, std::size_t& vertex, int depth) {
        if (depth == 0) {
            std::size_t k = keep[vertex];
            const double v[4] = {xs[vertex], ys[vertex], zs[vertex], ms[vertex]};
            ++vertex;
            Ref list(PyList_New(static_cast<Py_ssize_t>(k)));
            if (!list) return nullptr;
            for (std::size_t i = 0; i < k; ++i) {
                double d = v[i];
                if (i < 2 && scale_target) d = d / target;
                PyObject* f = PyFloat_FromDouble(d);
                if (!f) return nullptr;
                PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), f);
            }
            return list.release();
        }
        Py_ssize_t size = counts[level++];
        Ref list(PyList_New(size));
        if (!list) return nullptr;
        for (Py_ssize_t i = 0; i < size; ++i) {
            PyObject* item = build(level, vertex, depth - 1);
            if (!item) return nullptr;
            PyList_SET_ITEM(list.get(), i, item);
        }
        return list.release();
    }
};

// An exact integer scale usable by the batch (the interpreter's int-to-float
// conversion and the C++ one agree on it).
bool batch_scale(PyObject* scale, double& d, long long& i, bool& scaled) {
    if (!PyLong_CheckExact(scale)) return false;
    int overflow = 0;
    i = PyLong_AsLongLongAndOverflow(scale, &overflow);
    if (overflow || (i == -1 && PyErr_Occurred())) {
        PyErr_Clear();
        return false;
    }
    d = static_cast<double>(i);
    scaled = i != 1;
    return true;
}

// The instance's attributes are plain instance attributes (no descriptor,
// no custom attribute access), so reading them once per call is reading
// them per vertex.
bool plain_attributes(PyObject* self) {
    PyTypeObject* tp = Py_TYPE(self);
    if (tp->tp_getattro != PyObject_GenericGetAttr) return false;
    static OwnLookups no_class_attributes;
    if (!no_class_attributes.ready()) {
        const Interned& n = names();
        no_class_attributes.expect(
            {Expect::nothing(n.transformer), Expect::nothing(n.source_scale), Expect::nothing(n.target_scale)});
    }
    return no_class_attributes.hold_for(tp);
}

// Coordinates of one geometry through the batch; nullptr with no error set
// when the batch does not apply.
PyObject* batch_coordinates(PyObject* self, PyObject* transformer, PyObject* coordinates, int depth, bool& failed) {
    failed = false;
    if (!plain_attributes(self)) return nullptr;
    PyObject* twin = twin_of(transformer);
    if (!twin) return nullptr;
    if (!is_gdal_transformation(transformer) || !is_gdal_transformation(twin)) {
        if (PyErr_Occurred()) failed = true;
        return nullptr;
    }
    Ref keep_twin(Py_NewRef(twin));
    const Interned& n = names();
    Batch b;
    Ref source(PyObject_GetAttr(self, n.source_scale));
    Ref target(source.get() ? PyObject_GetAttr(self, n.target_scale) : nullptr);
    if (!target.get()) {
        // The walk reads a scale only for a vertex that has the values it
        // scales, so a missing scale is its to report, or not.
        if (PyErr_ExceptionMatches(PyExc_AttributeError))
            PyErr_Clear();
        else
            failed = true;
        return nullptr;
    }
    long long target_int = 1;
    if (!batch_scale(source.get(), b.source, b.source_int, b.scale_source) ||
        !batch_scale(target.get(), b.target, target_int, b.scale_target) || target_int == 0)
        return nullptr;
    OGRCoordinateTransformationH handle = gdal_handle(twin);
    if (!handle) {
        if (PyErr_Occurred()) failed = true;
        return nullptr;
    }
    if (!walk(b, coordinates, depth)) return nullptr;
    if (!b.transform(handle)) return nullptr;
    std::size_t level = 0, vertex = 0;
    PyObject* r = b.build(level, vertex, depth);
    if (!r) failed = true;
    return r;
}

// Depth of nested collections on this thread.  Each level costs a few C
// frames (this body, the call through the instance, the frame's binding), so
// the interpreter's recursion limit is applied to the levels themselves, as
// it would be to a project written in Python; the C-level guard alone would
// let the stack run out first.
thread_local int collection_depth = 0;

struct CollectionDepth {
    bool entered = false;
    CollectionDepth() {
        if (collection_depth >= Py_GetRecursionLimit()) {
            PyErr_SetString(PyExc_RecursionError,
                            "maximum recursion depth exceeded while projecting a geometry collection");
            return;
        }
        // Watches the thread's real stack too: a raised recursion limit must
        // still end in RecursionError, not a stack overflow.
        if (!orbisk::enter_recursion(" while projecting a geometry collection")) return;
        ++collection_depth;
        entered = true;
    }
    ~CollectionDepth() {
        if (entered) {
            --collection_depth;
            Py_LeaveRecursiveCall();
        }
    }
    CollectionDepth(const CollectionDepth&) = delete;
    CollectionDepth& operator=(const CollectionDepth&) = delete;
};

}  // namespace

PyObject* helper_init(Args& a) {
    const auto p = named<HELPER_INIT_PARAMS>(a);
    const Interned& n = names();
    PyObject* self = a.recv;
    PyObject* source = p.is_none<"sourceProjection">() ? n.epsg4326 : p.obj<"sourceProjection">();
    PyObject* target = p.is_none<"targetProjection">() ? n.epsg4326 : p.obj<"targetProjection">();
    PyObject* source_scale = p.obj<"sourceScale">();
    PyObject* target_scale = p.obj<"targetScale">();
    int low = PyObject_RichCompareBool(source_scale, n.zero, Py_LE);
    if (low < 0) return nullptr;
    if (low) source_scale = n.one;
    low = PyObject_RichCompareBool(target_scale, n.zero, Py_LE);
    if (low < 0) return nullptr;
    if (low) target_scale = n.one;

    if (PyObject_SetAttr(self, n.source_scale, source_scale) < 0 ||
        PyObject_SetAttr(self, n.target_scale, target_scale) < 0 ||
        PyObject_SetAttr(self, n.source_projection, Py_None) < 0 ||
        PyObject_SetAttr(self, n.target_projection, Py_None) < 0 ||
        PyObject_SetAttr(self, n.transformer, Py_None) < 0)
        return nullptr;

    Ref osr(osr_module());
    if (!osr.get() || !use_exceptions(osr.get())) return nullptr;
    Ref source_srs(make_side(self, osr.get(), source, n.source_projection, n.source_scale, "sourceProjection"));
    if (!source_srs.get()) return nullptr;
    Ref target_srs(make_side(self, osr.get(), target, n.target_projection, n.target_scale, "targetProjection"));
    if (!target_srs.get()) return nullptr;
    Ref same(gdal_result(PyObject_CallMethod(source_srs.get(), "IsSame", "O", target_srs.get())));
    if (!same.get()) return nullptr;
    int is_same = PyObject_IsTrue(same.get());
    if (is_same < 0) return nullptr;
    if (!is_same) {
        Ref transformer(gdal_result(
            PyObject_CallMethod(osr.get(), "CoordinateTransformation", "OO", source_srs.get(), target_srs.get())));
        if (!transformer.get()) return nullptr;
        if (is_gdal_transformation(transformer.get())) {
            // Without a twin (a binding whose objects take no weak reference,
            // say) every vertex takes the per-vertex walk: slower, same result.
            Ref twin(PyObject_CallMethod(osr.get(), "CoordinateTransformation", "OO", source_srs.get(), target_srs.get()));
            PyObject* table = twin.get() ? twin_table() : nullptr;
            if (!table || !tie_twin(transformer.get(), twin.get()) || PyObject_SetItem(table, transformer.get(), twin.get()) < 0) {
                if (!PyErr_ExceptionMatches(PyExc_Exception) || PyErr_ExceptionMatches(PyExc_MemoryError))
                    return nullptr;
                PyErr_Clear();
            }
        } else if (PyErr_Occurred()) {
            return nullptr;
        }
        if (PyObject_SetAttr(self, n.transformer, transformer.get()) < 0) return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject* helper_project(Args& a) {
    const Interned& n = names();
    PyObject* self = a.recv;
    PyObject* geometry = named<HELPER_PROJECT_PARAMS>(a).obj<"geometry">();
    Ref transformer(PyObject_GetAttr(self, n.transformer));
    if (!transformer.get()) return nullptr;
    if (transformer.get() == Py_None) return Py_NewRef(geometry);

    Ref type;
    if (PyDict_GetItemRef(geometry, n.type, type.put()) < 0) return nullptr;
    if (!type.get()) return fail_geometry();
    int truth = PyObject_IsTrue(type.get());
    if (truth < 0) return nullptr;
    if (!truth) return fail_geometry();

    int has = PyDict_Contains(geometry, n.coordinates);
    if (has < 0) return nullptr;
    if (has) {
        Ref coordinates;
        if (PyDict_GetItemRef(geometry, n.coordinates, coordinates.put()) < 0) return nullptr;
        if (!coordinates.get()) {
            PyErr_SetObject(PyExc_KeyError, n.coordinates);
            return nullptr;
        }
        Shape shape;
        if (shape_of(type.get(), shape) < 0) return nullptr;
        if (shape == Shape::Invalid) return fail_geometry();
        int depth = depth_of(shape);
        bool failed = false;
        Ref result(batch_coordinates(self, transformer.get(), coordinates.get(), depth, failed));
        if (failed) return nullptr;
        if (!result.get()) {
            Walker w{self};
            result.reset(walk(w, coordinates.get(), depth));
            if (!result.get()) return nullptr;
        }
        Ref out(PyDict_New());
        if (!out.get() || PyDict_SetItem(out.get(), n.type, type.get()) < 0 ||
            PyDict_SetItem(out.get(), n.coordinates, result.get()) < 0)
            return nullptr;
        return out.release();
    }

    has = PyDict_Contains(geometry, n.geometries);
    if (has < 0) return nullptr;
    if (!has) return fail_geometry();
    Ref members;
    if (PyDict_GetItemRef(geometry, n.geometries, members.put()) < 0) return nullptr;
    if (!members.get()) {
        PyErr_SetObject(PyExc_KeyError, n.geometries);
        return nullptr;
    }
    const int collection = equals_text(type.get(), "GeometryCollection");
    if (collection < 0) return nullptr;
    if (!collection || !PyList_CheckExact(members.get())) return fail_geometry();

    Ref list(PyList_New(0));
    if (!list.get()) return nullptr;
    // Each member goes through project as looked up on the instance, so a
    // redefinition in a subclass is used; nested collections recurse here.
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(members.get()); ++i) {
        Ref member(Py_NewRef(PyList_GET_ITEM(members.get(), i)));
        CollectionDepth guard;
        if (!guard.entered) return nullptr;
        Ref r(PyObject_CallMethodOneArg(self, n.project, member.get()));
        if (!r.get() || PyList_Append(list.get(), r.get()) < 0) return nullptr;
    }
    Ref out(PyDict_New());
    if (!out.get() || PyDict_SetItem(out.get(), n.type, type.get()) < 0 || PyDict_SetItem(out.get(), n.geometries, list.get()) < 0)
        return nullptr;
    return out.release();
}

}  // namespace orbisk::projection
