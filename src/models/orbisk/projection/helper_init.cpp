// ProjectionHelper's constructor: GDAL's coordinate transformation between
// two spatial references (osgeo.osr), each read from an EPSG code or from a
// text that is screened first so that GDAL opens no file, device or network
// address; the batch twin of the transformation; and GDAL's error texts as
// the binding raises them.
#include "module/errors.hpp"
#include "module/gdal_bridge.hpp"
#include "module/interned.hpp"
#include "module/kept.hpp"
#include "module/proj_bridge.hpp"
#include "module/ref.hpp"
#include "module/unlocked.hpp"
#include "projection/bindings.hpp"
#include "projection/helper_common.hpp"
#include "projection/srs_input.hpp"

#include <cpl_error.h>
#include <gdal.h>
#include <ogr_spatialref.h>
#include <ogr_srs_api.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "module/op.hpp"

namespace orbisk::projection {

namespace {

// ---------------------------------------------------------------------------
// The constructor.

// The osr binding as the module sees it (its global `osr`).
PyObject* osr_module() {
    PyObject* g = module_globals();
    PyObject* osr = nullptr;
    if (g && PyDict_GetItemRef(g, names().osr, &osr) < 0) return nullptr;
    if (!osr && !PyErr_Occurred()) PyErr_SetString(PyExc_NameError, "name 'osr' is not defined");
    return osr;
}

// Switches the osr binding to exceptions.  From GDAL 3.7 on, osr.UseExceptions
// switches every GDAL module of the process (gdal, ogr, gdal_array, gnm);
// the binding's own _UseExceptions switches osr alone, as UseExceptions did
// before 3.7, and also records the choice, so osr stops warning about its
// future default.
bool use_exceptions(PyObject* osr) {
    Ref f;
    if (PyObject_GetOptionalAttr(osr, names().use_exceptions_own, f.put()) < 0) return false;
    if (!f) f.reset(named_attr(osr, &Interned::use_exceptions));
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
    static const char* const messages[] = {"None",
                                           "Not enough data",
                                           "Not enough memory",
                                           "Unsupported geometry type",
                                           "Unsupported operation",
                                           "Corrupt data",
                                           "OGR failure",
                                           "Unsupported SRS",
                                           "Invalid handle",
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
        Ref flags(named_attr(re.get(), &Interned::ignorecase));
        Ref multiline(flags.get() ? named_attr(re.get(), &Interned::multiline) : nullptr);
        Ref both(multiline.get() ? PyNumber_Or(flags.get(), multiline.get()) : nullptr);
        Ref source(both.get() ? PyUnicode_FromString("UNIT\\[[\\s]*\"Meter\"[\\s]*,[\\s]*([\\S]*?)[\\s]*\\]")
                              : nullptr);
        if (!source.get()) return nullptr;
        return named_method(re.get(), &Interned::compile, source.get(), both.get());
    });
    if (!pattern) return nullptr;
    Ref empty(PyUnicode_FromStringAndSize("", 0));
    Ref digits(empty.get() ? PyObject_Format(scale, empty.get()) : nullptr);
    if (!digits.get()) return nullptr;
    Ref replacement(PyUnicode_FromFormat("UNIT[\"Meter\",%U]", digits.get()));
    if (!replacement.get()) return nullptr;
    const Interned* n = interned();
    return n ? named_method(pattern, &Interned::sub, replacement.get(), text, n->zero) : nullptr;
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
        Ref weak_key_dictionary(import_attr("weakref", &Interned::weak_key_dictionary));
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

}  // namespace

// The twin of `transformer`, or null: no error set when it has none, the
// error set when the look-up was interrupted.  The look-up runs Python code
// (the weak table's own, and the transformer's hash and equality), where a
// pending signal's handler raises: that exception is the caller's, not a
// missing twin.  The reference is the caller's own: nearly anything the
// caller does next runs Python code too, which may drop the table's entry
// and the transformer's attribute, the twin's two other owners.
Ref twin_of(PyObject* transformer) {
    PyObject* table = twin_table();
    if (!table) {
        clear_expected();
        return Ref();
    }
    Ref twin(PyObject_GetItem(table, transformer));
    if (!twin) clear_expected();
    return twin;
}

// GDAL's binding turns an error text that is not valid UTF-8 (GDAL cuts
// long texts at a byte count, sometimes inside a character) into
// UnicodeDecodeError instead of the error itself.  The text is raised as
// the binding raises every other GDAL error, decoded with the broken bytes
// replaced.  Returns `result` (nullptr with the error set when it failed).
PyObject* gdal_result(PyObject* result) {
    if (result || !PyErr_ExceptionMatches(PyExc_UnicodeDecodeError)) return result;
    Ref raised(PyErr_GetRaisedException());
    Ref bytes(named_attr(raised.get(), &Interned::object));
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

namespace {

// The authorities of PROJ's database, read once: the list that GDAL's
// reader consults, from the PROJ library that GDAL is linked with (found
// through GDAL's own handle); failing that, the authorities that hold
// coordinate reference systems, through GDAL's own database connection.
const std::set<std::string, std::less<>>& database_authorities() {
    static std::set<std::string, std::less<>>* names = nullptr;
    if (names) return *names;
    names = new std::set<std::string, std::less<>>();
    proj_database_authorities(*names);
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

bool known_authority(std::string_view name) { return database_authorities().contains(name); }

// A name that opens an authority's followed by '_' ("IAU" for "IAU_2015").
bool versioned_authority(std::string_view name) {
    for (const std::string& a : database_authorities())
        if (a.size() > name.size() && a.compare(0, name.size(), name) == 0 && a[name.size()] == '_') return true;
    return false;
}

// The codes of the geodetic systems of an authority of the database that
// are not geographic (geocentric and other), read once per authority, when
// a text first names it.  (The listing of all authorities at once sorts
// more than SQLite keeps in memory, and SQLite then writes a temporary
// file.)
const std::set<std::string, std::less<>>& non_geographic_codes(const std::string& authority) {
    static std::map<std::string, std::set<std::string, std::less<>>, std::less<>>* known = nullptr;
    static const std::set<std::string, std::less<>> none;
    if (!database_authorities().contains(authority)) return none;  // kept for none: the names are the caller's
    if (!known) known = new std::map<std::string, std::set<std::string, std::less<>>, std::less<>>();
    auto found = known->find(authority);
    if (found != known->end()) return found->second;
    std::set<std::string, std::less<>>& codes = (*known)[authority];
    int count = 0;
    CPLPushErrorHandler(CPLQuietErrorHandler);
    OSRCRSInfo** list = OSRGetCRSInfoListFromDatabase(authority.c_str(), nullptr, &count);
    CPLPopErrorHandler();
    for (int i = 0; list && i < count; ++i) {
        const OSRCRSInfo* info = list[i];
        if (info->pszCode && (info->eType == OSR_CRS_TYPE_GEOCENTRIC || info->eType == OSR_CRS_TYPE_OTHER))
            codes.emplace(info->pszCode);
    }
    if (list) OSRDestroyCRSInfoList(list);
    return codes;
}

// Whether the identifier names such a system as PROJ's database reads it:
// EPSG, ESRI and PROJ in any letter case, an authority and its version
// joined into the versioned authority ("IAU" and "2015": IAU_2015), a code
// that reads as a number for that number ("04978" is 4978).
bool not_geographic(std::string_view authority, std::string_view code, std::string_view version) {
    std::string name(authority);
    for (std::string_view known : {"EPSG", "ESRI", "PROJ"})
        if (srs_input::equal_ci(name, known)) name = known;
    const std::string key = srs_input::database_code(code);
    if (!version.empty() && non_geographic_codes(name + "_" + std::string(version)).contains(key)) return true;
    return non_geographic_codes(name).contains(key);
}

// The text SetFromUserInput is given for `value`: for a text, one that
// GDAL reads without opening a file, a device or a network address, written
// anew from what the screening read (new reference); nullptr with the
// screen's error set when the text is refused.  Anything else, and a text
// the binding cannot convert, is handed on as it is, for the binding's own
// error.
PyObject* screen_user_input(PyObject* value, const char* parameter) {
    if (!PyUnicode_Check(value)) return Py_NewRef(value);
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(value, &size);
    if (!utf8) {
        if (!PyErr_ExceptionMatches(PyExc_UnicodeError)) return nullptr;
        PyErr_Clear();
        return Py_NewRef(value);
    }
    std::optional<std::string> text = srs_input::canonical_input(std::string_view(utf8, static_cast<std::size_t>(size)),
                                                                 known_authority, versioned_authority, not_geographic);
    if (text) return PyUnicode_DecodeUTF8(text->data(), static_cast<Py_ssize_t>(text->size()), "strict");
    fail_format(
        "Invalid [%s] parameter. Should be an EPSG code, an AUTHORITY:CODE text, WKT, a PROJ string or "
        "PROJJSON; files, devices and network addresses are not read.",
        parameter);
    return nullptr;
}

// GDAL's own limits for untrusted input: its reader then opens no file and
// reaches no network address whatever the text (SetFromUserInput with
// SET_FROM_USER_INPUT_LIMITATIONS: ALLOW_NETWORK_ACCESS=NO,
// ALLOW_FILE_ACCESS=NO), a second wall behind the screening above, which
// already keeps every such text away.  The binding's SetFromUserInput takes
// no options before GDAL 3.9, so the module calls GDAL's C++ reader itself,
// on the handle of the binding's object (gdal_bridge), and raises what the
// binding raises with its exceptions on: GDAL's last error message, or the
// binding's text for the error code when GDAL left none.

// The binding's texts for GDAL's error codes (its OGRErrMessages).
const char* ogr_error_message(OGRErr code) {
    switch (code) {
    case OGRERR_NONE: return "OGR Error: None";
    case OGRERR_NOT_ENOUGH_DATA: return "OGR Error: Not enough data to deserialize";
    case OGRERR_NOT_ENOUGH_MEMORY: return "OGR Error: Not enough memory";
    case OGRERR_UNSUPPORTED_GEOMETRY_TYPE: return "OGR Error: Unsupported geometry type";
    case OGRERR_UNSUPPORTED_OPERATION: return "OGR Error: Unsupported operation";
    case OGRERR_CORRUPT_DATA: return "OGR Error: Corrupt data";
    case OGRERR_FAILURE: return "OGR Error: General Error";
    case OGRERR_UNSUPPORTED_SRS: return "OGR Error: Unsupported SRS";
    case OGRERR_INVALID_HANDLE: return "OGR Error: Invalid handle";
    case OGRERR_NON_EXISTING_FEATURE: return "OGR Error: Non existing feature";
    default: return "OGR Error: Unknown";
    }
}

// GDAL's reader with its limits on the spatial reference behind `handle`;
// the binding's result (0) or its error set.  The interpreter lock is given
// up for the reading, as the binding gives it up; GDAL's errors go to no
// handler (with its exceptions on, the binding prints none either) and are
// read from the thread's last error.
PyObject* limited_user_input(OGRSpatialReferenceH handle, PyObject* text) {
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
    if (!utf8) return nullptr;  // never for a screened text, which is plain UTF-8
    const std::string definition(utf8, static_cast<std::size_t>(size));
    OGRErr err = OGRERR_NONE;
    CPLErr type = CE_None;
    std::string message;
    {
        Unlocked unlocked(Unlocked::now);
        CPLErrorReset();
        CPLPushErrorHandler(CPLQuietErrorHandler);
        err = OGRSpatialReference::FromHandle(handle)->SetFromUserInput(
            definition.c_str(), OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get());
        CPLPopErrorHandler();
        type = CPLGetLastErrorType();
        message = CPLGetLastErrorMsg();
        if (!unlocked.finish()) return nullptr;
    }
    if (type != CE_Failure && type != CE_Fatal && err == OGRERR_NONE) return PyLong_FromLong(0);
    if (message.empty()) message = ogr_error_message(err);
    // a message cut inside a character is raised with the broken bytes replaced
    Ref decoded(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
    if (decoded.get()) PyErr_SetObject(PyExc_RuntimeError, decoded.get());
    return nullptr;
}

// GDAL 3.9 and later take the same limits through the binding (its
// SetFromUserInput then takes an options list): the way when the binding's
// objects cannot be reached by their handle.  -1 unknown, 0 no, 1 yes.
int reader_options_state = -1;

bool reader_takes_options() {
    if (reader_options_state < 0) reader_options_state = std::atoi(GDALVersionInfo("VERSION_NUM")) >= 3090000;
    return reader_options_state == 1;
}

PyObject* set_from_user_input(PyObject* srs, PyObject* value) {
    // None when the bindings have no such class: no object is then of it.
    static Kept spatial_reference;
    PyObject* spatial_reference_type = spatial_reference.get([] {
        PyObject* type = import_attr("osgeo.osr", &Interned::spatial_reference);
        if (!type && !clear_expected()) return type;  // interrupted: asked again next time
        return type ? type : Py_NewRef(Py_None);
    });
    if (!spatial_reference_type) return nullptr;
    const bool own_object = reinterpret_cast<PyObject*>(Py_TYPE(srs)) == spatial_reference_type;
    // A text that is not plain UTF-8 (a lone surrogate), which the screen
    // hands on as it is, is left to the binding, which refuses it.
    if (PyUnicode_Check(value) && own_object && PyUnicode_AsUTF8AndSize(value, nullptr)) {
        Ref owner;
        if (OGRSpatialReferenceH handle = gdal_srs_handle(srs, owner)) return limited_user_input(handle, value);
        if (PyErr_Occurred()) return nullptr;
    }
    if (PyErr_Occurred() && !clear_if(PyExc_UnicodeError)) return nullptr;
    if (PyUnicode_Check(value) && reader_takes_options() && own_object) {
        Ref options(Py_BuildValue("[ss]", "ALLOW_NETWORK_ACCESS=NO", "ALLOW_FILE_ACCESS=NO"));
        if (!options.get()) return nullptr;
        PyObject* r = named_method(srs, &Interned::set_from_user_input, value, options.get());
        if (r || !clear_if(PyExc_TypeError)) return r;
        // Either the binding takes no options or it refuses the text itself
        // (a text it cannot convert): the call without options tells.
        r = named_method(srs, &Interned::set_from_user_input, value);
        if (r || !PyErr_ExceptionMatches(PyExc_TypeError)) reader_options_state = 0;
        return r;
    }
    return named_method(srs, &Interned::set_from_user_input, value);
}

// One side: a new spatial reference from an EPSG code (an exact integer) or
// anything else through SetFromUserInput, traditional axis order, and its
// ESRI text stored under `attr` (rewritten when the stored scale is not 1).
// Returns the spatial reference (new reference) or nullptr.
PyObject* make_side(PyObject* self, PyObject* osr, PyObject* value, PyObject* attr, PyObject* scale_attr,
                    const char* parameter) {
    const Interned& n = names();
    bool epsg = PyLong_CheckExact(value);
    Ref screened(epsg ? Py_NewRef(value) : screen_user_input(value, parameter));
    if (!screened.get()) return nullptr;
    value = screened.get();
    Ref srs(gdal_result(named_method(osr, &Interned::spatial_reference)));
    if (!srs.get()) return nullptr;
    Ref imported(gdal_result(epsg ? named_method(srs.get(), &Interned::import_from_epsg, value)
                                  : set_from_user_input(srs.get(), value)));
    if (!check_import(imported.get())) return nullptr;
    Ref order(named_attr(osr, &Interned::traditional_gis_order));
    if (!order.get()) return nullptr;
    Ref r(gdal_result(named_method(srs.get(), &Interned::set_axis_mapping_strategy, order.get())));
    if (!r.get()) return nullptr;
    Ref clone(gdal_result(named_method(srs.get(), &Interned::clone)));
    if (!clone.get()) return nullptr;
    r.reset(gdal_result(named_method(clone.get(), &Interned::morph_to_esri)));
    if (!r.get()) return nullptr;
    Ref text(gdal_result(named_method(clone.get(), &Interned::export_to_wkt)));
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
        PyObject_SetAttr(self, n.target_projection, Py_None) < 0 || PyObject_SetAttr(self, n.transformer, Py_None) < 0)
        return nullptr;

    Ref osr(osr_module());
    if (!osr.get() || !use_exceptions(osr.get())) return nullptr;
    Ref source_srs(make_side(self, osr.get(), source, n.source_projection, n.source_scale, "sourceProjection"));
    if (!source_srs.get()) return nullptr;
    Ref target_srs(make_side(self, osr.get(), target, n.target_projection, n.target_scale, "targetProjection"));
    if (!target_srs.get()) return nullptr;
    Ref same(gdal_result(named_method(source_srs.get(), &Interned::is_same, target_srs.get())));
    if (!same.get()) return nullptr;
    int is_same = PyObject_IsTrue(same.get());
    if (is_same < 0) return nullptr;
    if (!is_same) {
        Ref transformer(gdal_result(
            named_method(osr.get(), &Interned::coordinate_transformation, source_srs.get(), target_srs.get())));
        if (!transformer.get()) return nullptr;
        if (is_gdal_transformation(transformer.get())) {
            // Without a twin (a binding whose objects take no weak reference,
            // say) every vertex takes the per-vertex walk: slower, same result.
            Ref twin(named_method(osr.get(), &Interned::coordinate_transformation, source_srs.get(), target_srs.get()));
            PyObject* table = twin.get() ? twin_table() : nullptr;
            if (!table || !tie_twin(transformer.get(), twin.get()) ||
                PyObject_SetItem(table, transformer.get(), twin.get()) < 0) {
                if (!clear_expected()) return nullptr;
            }
        } else if (PyErr_Occurred()) {
            return nullptr;
        }
        if (PyObject_SetAttr(self, n.transformer, transformer.get()) < 0) return nullptr;
    }
    Py_RETURN_NONE;
}

}  // namespace orbisk::projection
