// The Python side of Astronomy: originals, errors, the interpreter-number
// policy, Julian days with the interpreter's objects and the observer and
// instant frame.
#include "module/pybind.hpp"
#include "module/float_repr.hpp"
#include "module/own_lookups.hpp"
#include "astronomy/pylayer.hpp"

#include <datetime.h>

#include <cmath>
#include <cstring>

namespace orbisk::astronomy {

namespace {

// Indexed by Name: the three constant slots (N_rad, N_J20000101, N_alfa) get no operation object
// in ensure_originals, and every other entry is resolved as an "Astronomy" operation under the
// same text, so the order of these texts must follow the Name enumerators.
const char* const STORED[N_COUNT] = {
    "_rad",
    "_J20000101",
    "_alfa",
    "UTCtoJulian",
    "JulianToUTC",
    "_Astronomy__to2000Year",
    "_Astronomy__rightAscension",
    "_Astronomy__declination",
    "_Astronomy__azimuth",
    "_Astronomy__altitude",
    "_Astronomy__siderealTime",
    "_Astronomy__solarMeanAnomaly",
    "_Astronomy__eclipticLongitude",
    "_Astronomy__sunCoords",
};

// Filled once by ensure_originals and read by every query after it; the object pointers are new
// references kept for the life of the process, and nothing in this file releases them.
struct Originals {
    bool ready = false;
    // Interned texts of STORED, same index; used as attribute keys and as the keys of each
    // expectation in own.
    PyObject* names[N_COUNT] = {};
    // The operation objects the frame made (nullptr for the constants), and
    // for each name what a class must find under it to count as ours.
    Op* ops[N_COUNT] = {};
    // Filled by expect_originals; is_original and all_original ask hold_for(type) of these to
    // decide whether a class still holds what was captured.
    OwnLookups own[N_COUNT];
    // The module imported as "math" at capture; math_original compares the module global against
    // this identity.
    PyObject* math_mod = nullptr;
    // Taken from the date-time C API's type, not from the module global, so a global rebound
    // before capture still compares unequal.
    PyObject* datetime_cls = nullptr;
    PyObject* pytz_mod = nullptr;
    PyObject* pytz_timezone = nullptr;
    // The zone pytz.timezone("UTC") returned at capture; the C-built date-times pass this same
    // object as tzinfo instead of calling pytz again.
    PyObject* utc = nullptr;
    PyObject* tz_mod = nullptr;
    // Read from dateutil.tz.tz; server_fast compares the current dateutil.tz.tzlocal against it.
    PyObject* tzlocal_cls = nullptr;
    PyObject* time_mod = nullptr;
    // builtins.round, called directly by PyMath::round, so a module global named round is never
    // consulted.
    PyObject* round_fn = nullptr;
    // interned attribute and key names
    PyObject* s_math = nullptr;
    PyObject* s_datetime = nullptr;
    PyObject* s_pytz = nullptr;
    PyObject* s_tz = nullptr;
    PyObject* s_timezone = nullptr;
    PyObject* s_tzlocal = nullptr;
    // The time attributes server_fast reads afresh on each call; only their interned names are
    // kept here.
    PyObject* s_daylight = nullptr;
    PyObject* s_altzone = nullptr;
    PyObject* s_tzname = nullptr;
};

// One process-wide instance filled lazily, so every public entry below calls ensure_originals
// before it reads anything from it.
Originals g;

// Texts of the Key enumerators in enum order; interned into keys at capture, so put and text_of
// hand out the same str object for a key on every call.
const char* const KEY_TEXT[K_COUNT] = {
    "Body",      "TimeStamp", "Location",   "Azimuth",   "Altitude", "Distance",         "Phase",
    "UTC",       "ServerDateTime",          "ServerTimeZone",        "Longitude",        "Latitude",
    "Elevation", "Satellite Longitude",     "parallacticAngle",      "fraction",         "phaseName",
    "angle",     "Rise",      "Set",        "AlwaysUp",  "AlwaysDown", "noon",           "midnight",
    "Sun",       "Moon",      "Geostationary Satellite",
};
// Empty until capture; text_of runs ensure_originals before it reads a slot.
PyObject* keys[K_COUNT] = {};

// The sun-event table's own altitude texts and their values.
PyObject* angle_texts[6] = {};
// Parallel to angle_texts; a row skipped at capture leaves its text null and its value 0.0, so
// table_angle never matches that slot and converts instead.
double angle_values[6] = {};

// Turns a null result of a C API call into a C++ exception carrying the error that call set; a
// non-null pointer passes through unchanged.
PyObject* steal_or_throw(PyObject* p) {
    if (!p) throw py::error_already_set();
    return p;
}

// Takes ownership, so it must only wrap calls that return new references, never borrowed ones.
py::object steal(PyObject* p) { return py::reinterpret_steal<py::object>(steal_or_throw(p)); }

// Returns a new reference; the callers here keep it for the life of the process.
PyObject* intern(const char* s) {
    PyObject* o = PyUnicode_InternFromString(s);
    if (!o) throw py::error_already_set();
    return o;
}

// New reference to the module; a failing import throws with the interpreter's import error.
PyObject* import(const char* name) {
    PyObject* m = PyImport_ImportModule(name);
    if (!m) throw py::error_already_set();
    return m;
}

// What counts as ours under each name: for a constant, a value of the
// original's exact type and value (which computes exactly as the original
// does); for an operation, the wrapper of the kind the frame made around our
// own operation object.
void expect_originals() {
    // Must run after the names are interned, since each expectation is keyed by g.names[k]; the
    // constants are checked by exact type and value.
    g.own[N_rad].expect({Expect::real_of(g.names[N_rad], DMath::rad_)});
    g.own[N_alfa].expect({Expect::real_of(g.names[N_alfa], DMath::alfa_)});
    g.own[N_J20000101].expect({Expect::integer_of(g.names[N_J20000101], 2451545)});
    // Every slot with an operation gets a wrapper expectation of the kind the frame made:
    // class-method for Kind::Class, static-method for any other kind.
    for (int k = 0; k < N_COUNT; ++k) {
        Op* op = g.ops[k];
        if (!op) continue;
        PyObject* o = reinterpret_cast<PyObject*>(op);
        g.own[k].expect({op->spec->kind == Kind::Class ? Expect::class_method(g.names[k], o)
                                                         : Expect::static_method(g.names[k], o)});
    }
}

// Captures the originals the first time an astronomy operation runs: the
// operation objects the frame made for the class, and the modules and
// classes its globals were bound to at import.  What the class holds now is
// not taken on trust: a caller may have rebound a constant or an operation
// before this first call.
void ensure_originals() {
    // Once a capture has finished, every later call returns here. If any step throws, ready stays
    // false and the next call starts the capture again from the beginning.
    if (g.ready) return;
    // The C API is imported only when no pointer is set yet; the code below dereferences
    // PyDateTimeAPI for DateTimeType and DateTime_FromDateAndTime, so a failed import must throw.
    if (!PyDateTimeAPI) {
        PyDateTime_IMPORT;
        if (!PyDateTimeAPI) throw py::error_already_set();
    }
    // Every slot's name is interned; operation objects are resolved only for the non-constant
    // slots, and a null one is taken as failure with the error already set.
    for (int k = 0; k < N_COUNT; ++k) {
        g.names[k] = intern(STORED[k]);
        if (k == N_rad || k == N_J20000101 || k == N_alfa) continue;
        OpRef ref("Astronomy", STORED[k]);
        g.ops[k] = ref.op();
        if (!g.ops[k]) throw py::error_already_set();
    }
    // Expectations need both names and ops, so they are set only after the loop.
    expect_originals();
    // The class dict comes from the current "Astronomy" entry of the module globals; when that is
    // missing or not a type, dict stays null and the sun-event table below is skipped, leaving
    // every angle slot empty.
    PyObject* gl = module_globals();
    PyObject* cls = gl ? PyDict_GetItemString(gl, "Astronomy") : nullptr;
    // PyType_GetDict returns a new reference, hence steal; class_dict keeps dict alive until the
    // table has been read.
    py::object class_dict = cls && PyType_Check(cls) ? steal(PyType_GetDict(reinterpret_cast<PyTypeObject*>(cls)))
                                                     : py::object();
    PyObject* dict = class_dict.ptr();
    g.math_mod = import("math");
    g.datetime_cls = Py_NewRef(reinterpret_cast<PyObject*>(PyDateTimeAPI->DateTimeType));
    g.pytz_mod = import("pytz");
    // g.utc is made here by calling pytz.timezone("UTC") once; the slow paths call utc_zone
    // instead, which goes through the current globals.
    g.pytz_timezone = PyObject_GetAttrString(g.pytz_mod, "timezone");
    if (!g.pytz_timezone) throw py::error_already_set();
    g.utc = PyObject_CallFunction(g.pytz_timezone, "s", "UTC");
    if (!g.utc) throw py::error_already_set();
    g.tz_mod = import("dateutil.tz");
    // The dateutil.tz.tz module is held only for this statement; steal releases it once tzlocal
    // has been read.
    g.tzlocal_cls = PyObject_GetAttrString(steal(import("dateutil.tz.tz")).ptr(), "tzlocal");
    if (!g.tzlocal_cls) throw py::error_already_set();
    g.time_mod = import("time");
    g.round_fn = PyObject_GetAttrString(steal(import("builtins")).ptr(), "round");
    if (!g.round_fn) throw py::error_already_set();
    g.s_math = intern("math");
    g.s_datetime = intern("datetime");
    g.s_pytz = intern("pytz");
    g.s_tz = intern("tz");
    g.s_timezone = intern("timezone");
    g.s_tzlocal = intern("tzlocal");
    g.s_daylight = intern("daylight");
    g.s_altzone = intern("altzone");
    g.s_tzname = intern("tzname");
    // Interned in Key order, so keys[k] is the text of Key k.
    for (int k = 0; k < K_COUNT; ++k) keys[k] = intern(KEY_TEXT[k]);
    // The altitude texts of the sun-event table, converted once (a text's
    // conversion never changes, whichever table holds it).
    PyObject* table = dict ? PyDict_GetItemString(dict, "_sunshine") : nullptr;
    // Only an exact list of exactly six rows is read; any other shape leaves all angle texts null
    // and table_angle converts every value it gets.
    if (table && PyList_CheckExact(table) && PyList_GET_SIZE(table) == 6) {
        for (int k = 0; k < 6; ++k) {
            PyObject* row = PyList_GET_ITEM(table, k);
            // A row that is not an exact list, is empty or has a first item that is not an exact
            // str is skipped, and its slot stays null.
            if (!PyList_CheckExact(row) || PyList_GET_SIZE(row) < 1) continue;
            PyObject* t = PyList_GET_ITEM(row, 0);
            if (!PyUnicode_CheckExact(t)) continue;
            // PyFloat_FromString parses the text as float() would, e.g. "1.5" gives 1.5; a text it
            // rejects throws here and aborts the capture with ready still false.
            angle_values[k] = PyFloat_AS_DOUBLE(steal(PyFloat_FromString(t)).ptr());
            // The text object itself is kept with a new reference, because table_angle matches by
            // identity, not by equal contents.
            angle_texts[k] = Py_NewRef(t);
        }
    }
    // Set last, so only a capture that finished every step is reused.
    g.ready = true;
}

// Borrowed; null when the key is absent (no error), when the lookup failed (error set) or when
// module_globals gives no dict.
PyObject* global_borrowed(PyObject* key) {
    PyObject* gl = module_globals();
    return gl ? PyDict_GetItemWithError(gl, key) : nullptr;
}

// Unpacks an iterable into exactly n objects with the interpreter's messages.
void unpack(PyObject* seq, Py_ssize_t n, py::object* out) {
    // Exact tuples and lists are read by index without iterating; e.g. a three-item list for n = 2
    // reports "too many values to unpack (expected 2)".
    if (PyTuple_CheckExact(seq) || PyList_CheckExact(seq)) {
        Py_ssize_t size = PySequence_Fast_GET_SIZE(seq);
        if (size != n) {
            if (size > n)
                PyErr_Format(PyExc_ValueError, "too many values to unpack (expected %zd)", n);
            else
                PyErr_Format(PyExc_ValueError, "need more than %zd value%.1s to unpack", size, size == 1 ? "" : "s");
            throw py::error_already_set();
        }
        PyObject** items = PySequence_Fast_ITEMS(seq);
        for (Py_ssize_t k = 0; k < n; ++k) out[k] = py::reinterpret_borrow<py::object>(items[k]);
        return;
    }
    // Any other iterable is walked with next(); a non-iterable throws here with the interpreter's
    // TypeError.
    py::object it = steal(PyObject_GetIter(seq));
    for (Py_ssize_t k = 0; k < n; ++k) {
        PyObject* item = PyIter_Next(it.ptr());
        // A null item is either exhaustion (no error set), reported as too few values, or a
        // failure raised by the iterator, which is passed on as is.
        if (!item) {
            if (PyErr_Occurred()) throw py::error_already_set();
            PyErr_Format(PyExc_ValueError, "need more than %zd value%.1s to unpack", k, k == 1 ? "" : "s");
            throw py::error_already_set();
        }
        out[k] = py::reinterpret_steal<py::object>(item);
    }
    // One more item is pulled to detect a surplus; the temporary object releases it whether or not
    // one came.
    if (py::reinterpret_steal<py::object>(PyIter_Next(it.ptr()))) {
        PyErr_Format(PyExc_ValueError, "too many values to unpack (expected %zd)", n);
        throw py::error_already_set();
    }
    // An error raised by that extra next(), rather than plain exhaustion, is passed on.
    if (PyErr_Occurred()) throw py::error_already_set();
}

}  // namespace

// ---------------------------------------------------------------------------

PyObject* text_of(Key k) {
    // keys is empty until capture, so capture first.
    ensure_originals();
    return keys[k];
}

// PyDict_SetItem takes its own references to key and value; the caller still owns d and v.
void put(PyObject* d, Key k, PyObject* v) {
    if (PyDict_SetItem(d, text_of(k), v) < 0) throw py::error_already_set();
}

// Caches by the pointer of the C text, not its contents, so the same name passed through another
// pointer takes another slot. Slots fill in order of first use and each text is interned once.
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
    return intern(name);  // not reached: there are nine names
}

// Builds a compact ASCII str of n chars and copies the bytes in, so every byte of s must be below
// 128 for the result to be a valid str.
py::object ascii_text(const char* s, int n) {
    PyObject* u = PyUnicode_New(n, 127);
    if (!u) throw py::error_already_set();
    std::memcpy(PyUnicode_DATA(u), s, static_cast<std::size_t>(n));
    return py::reinterpret_steal<py::object>(u);
}

// Only the very text object held by the sun-event table returns its stored value; anything else,
// an equal text that is another object included, goes through float(), which may throw.
double table_angle(PyObject* x) {
    ensure_originals();
    for (int k = 0; k < 6; ++k)
        if (x == angle_texts[k]) return angle_values[k];
    return PyFloat_AS_DOUBLE(steal(PyNumber_Float(x)).ptr());
}

// Raises a plain Exception whose argument is the message decoded as UTF-8, and never returns.
void raise_exception(const std::string& message) {
    py::object m = steal(PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size())));
    PyErr_SetObject(PyExc_Exception, m.ptr());
    throw py::error_already_set();
}

// float_repr returns false only with an error set, which the throw carries.
std::string float_text(double x) {
    std::string out;
    if (!float_repr(x, out)) throw py::error_already_set();
    return out;
}

// The text of format(v, ""), returned as UTF-8 bytes.
std::string format_text(PyObject* v) {
    py::object empty = steal(PyUnicode_FromStringAndSize("", 0));
    py::object s = steal(PyObject_Format(v, empty.ptr()));
    Py_ssize_t n;
    const char* u = PyUnicode_AsUTF8AndSize(s.ptr(), &n);
    if (!u) throw py::error_already_set();
    return std::string(u, static_cast<std::size_t>(n));
}

PyObject* attr_name(Name n) {
    ensure_originals();
    return g.names[n];
}

// plain_class gives null for anything it does not accept, and such a class never counts as holding
// the captured member.
bool is_original(PyObject* cls, Name n) {
    ensure_originals();
    PyTypeObject* t = plain_class(cls);
    return t && g.own[n].hold_for(t);
}

// Bit k of mask selects Name k; every selected name must hold, so e.g. (1u << N_rad) | (1u <<
// N_alfa) checks the two constants only, and a zero mask on an accepted class gives true.
bool all_original(PyObject* cls, unsigned mask) {
    ensure_originals();
    PyTypeObject* t = plain_class(cls);
    if (!t) return false;
    for (int k = 0; k < N_COUNT; ++k)
        if ((mask & (1u << k)) && !g.own[k].hold_for(t)) return false;
    return true;
}

bool math_original() {
    ensure_originals();
    return global_borrowed(g.s_math) == g.math_mod;
}

// All three must hold: the global datetime is the C API's type, the global pytz is the captured
// module, and pytz.timezone is still the captured function; only then may callers build date-times
// with g.utc in C.
bool datetime_original() {
    ensure_originals();
    if (global_borrowed(g.s_datetime) != g.datetime_cls) return false;
    PyObject* pytz = global_borrowed(g.s_pytz);
    if (pytz != g.pytz_mod) return false;
    py::object fn = py::reinterpret_steal<py::object>(PyObject_GetAttr(pytz, g.s_timezone));
    // A failing attribute lookup is cleared and answered with false rather than raised.
    if (!fn) {
        PyErr_Clear();
        return false;
    }
    return fn.ptr() == g.pytz_timezone;
}

// Normal attribute lookup, so it follows rebinding on the class and inheritance; returns a new
// reference.
py::object class_attr(PyObject* cls, Name n) { return steal(PyObject_GetAttr(cls, attr_name(n))); }

// Resolves a name as code in the module would: module globals first, then builtins, else NameError
// "name 'x' is not defined". The key is interned on every call.
py::object global(const char* name) {
    ensure_originals();
    py::object key = steal(PyUnicode_InternFromString(name));
    PyObject* o = global_borrowed(key.ptr());
    if (!o) {
        if (PyErr_Occurred()) throw py::error_already_set();
        PyObject* b = PyEval_GetBuiltins();
        o = b ? PyDict_GetItemWithError(b, key.ptr()) : nullptr;
        if (!o) {
            if (!PyErr_Occurred()) PyErr_Format(PyExc_NameError, "name '%s' is not defined", name);
            throw py::error_already_set();
        }
    }
    return py::reinterpret_borrow<py::object>(o);
}

// Unlike g.utc, calls whatever the global pytz now holds, so the slow paths follow a rebound pytz.
py::object utc_zone() {
    py::object pytz = global("pytz");
    py::object fn = steal(PyObject_GetAttrString(pytz.ptr(), "timezone"));
    return steal(PyObject_CallFunction(fn.ptr(), "s", "UTC"));
}

// Accepts exact floats and exact ints of magnitude at most 2^53, so no accepted int is rounded:
// 2**53 converts, 2**53 + 1 gives false. Subclasses give false, and a false answer leaves out
// untouched.
bool as_double(PyObject* o, double& out) {
    if (PyFloat_CheckExact(o)) {
        out = PyFloat_AS_DOUBLE(o);
        return true;
    }
    if (PyLong_CheckExact(o)) {
        int ovf = 0;
        long long v = PyLong_AsLongLongAndOverflow(o, &ovf);
        if (ovf || (v == -1 && PyErr_Occurred())) {
            PyErr_Clear();
            return false;
        }
        if (v > (1LL << 53) || v < -(1LL << 53)) return false;
        out = static_cast<double>(v);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The interpreter-number policy.

PyNum PyMath::call1(const char* fn, const PyNum& x) {
    // math is looked up in the globals on each call, so a rebound math module's function is the
    // one called.
    py::object m = global("math");
    py::object f = steal(PyObject_GetAttrString(m.ptr(), fn));
    return PyNum::steal(PyObject_CallOneArg(f.ptr(), x.ptr()));
}

PyNum PyMath::pi() {
    py::object m = global("math");
    return PyNum::steal(PyObject_GetAttrString(m.ptr(), "pi"));
}

PyNum PyMath::atan2(const PyNum& y, const PyNum& x) {
    py::object m = global("math");
    py::object f = steal(PyObject_GetAttrString(m.ptr(), "atan2"));
    PyObject* args[2] = {y.ptr(), x.ptr()};
    return PyNum::steal(PyObject_Vectorcall(f.ptr(), args, 2, nullptr));
}

PyNum PyMath::pow(const PyNum& x, const PyNum& y) {
    py::object m = global("math");
    py::object f = steal(PyObject_GetAttrString(m.ptr(), "pow"));
    PyObject* args[2] = {x.ptr(), y.ptr()};
    return PyNum::steal(PyObject_Vectorcall(f.ptr(), args, 2, nullptr));
}

// Compares against ints with the policy's operators; returns the float 1.0 or -1.0 when outside,
// else x itself unchanged, so an int 1 stays the int 1 and 1.0000001 becomes 1.0.
PyNum PyMath::clamp_unit(const PyNum& x) {
    if (x > i(1)) return f(1.0);
    if (x < i(-1)) return f(-1.0);
    return x;
}

PyNum PyMath::round(const PyNum& x) {
    ensure_originals();
    return PyNum::steal(PyObject_CallOneArg(g.round_fn, x.ptr()));
}

// The result is judged by its truth value; an error from the call or the truth test throws.
bool PyMath::is_nan(const PyNum& x) {
    PyNum r = call1("isnan", x);
    int t = PyObject_IsTrue(r.ptr());
    if (t < 0) throw py::error_already_set();
    return t != 0;
}

bool PyMath::is_inf(const PyNum& x) {
    PyNum r = call1("isinf", x);
    int t = PyObject_IsTrue(r.ptr());
    if (t < 0) throw py::error_already_set();
    return t != 0;
}

namespace {
// Each operation is named by class text and attribute text; the wrappers below pass their cls, so
// the operation runs as if called on that class.
OpRef ref_sma{"Astronomy", "_Astronomy__solarMeanAnomaly"};
OpRef ref_ecl{"Astronomy", "_Astronomy__eclipticLongitude"};
OpRef ref_ra{"Astronomy", "_Astronomy__rightAscension"};
OpRef ref_dec{"Astronomy", "_Astronomy__declination"};
OpRef ref_sid{"Astronomy", "_Astronomy__siderealTime"};
OpRef ref_az{"Astronomy", "_Astronomy__azimuth"};
OpRef ref_alt{"Astronomy", "_Astronomy__altitude"};
OpRef ref_sc{"Astronomy", "_Astronomy__sunCoords"};
OpRef ref_2000{"Astronomy", "_Astronomy__to2000Year"};
OpRef ref_u2j{"Astronomy", "UTCtoJulian"};
OpRef ref_j2u{"Astronomy", "JulianToUTC"};
}  // namespace

PyNum PyMath::solarMeanAnomaly(const PyNum& d) const { return PyNum::steal(ref_sma.call(cls, {d.ptr()})); }
PyNum PyMath::eclipticLongitude(const PyNum& M) const { return PyNum::steal(ref_ecl.call(cls, {M.ptr()})); }
PyNum PyMath::rightAscension(const PyNum& l, const PyNum& b) const {
    return PyNum::steal(ref_ra.call(cls, {l.ptr(), b.ptr()}));
}
PyNum PyMath::declination(const PyNum& l, const PyNum& b) const {
    return PyNum::steal(ref_dec.call(cls, {l.ptr(), b.ptr()}));
}
PyNum PyMath::siderealTime(const PyNum& d, const PyNum& lw) const {
    return PyNum::steal(ref_sid.call(cls, {d.ptr(), lw.ptr()}));
}
PyNum PyMath::azimuth(const PyNum& H, const PyNum& phi, const PyNum& dec) const {
    return PyNum::steal(ref_az.call(cls, {H.ptr(), phi.ptr(), dec.ptr()}));
}
PyNum PyMath::altitude(const PyNum& H, const PyNum& phi, const PyNum& dec) const {
    return PyNum::steal(ref_alt.call(cls, {H.ptr(), phi.ptr(), dec.ptr()}));
}
// The result is unpacked with the interpreter's messages, so a result of the wrong length raises
// the same ValueError that unpacking it in Python would.
std::pair<PyNum, PyNum> PyMath::sunCoords(const PyNum& d) const {
    py::object r = steal(ref_sc.call(cls, {d.ptr()}));
    py::object parts[2];
    unpack(r.ptr(), 2, parts);
    return {PyNum(parts[0]), PyNum(parts[1])};
}
PyNum PyMath::to2000Year(py::handle date) const { return PyNum::steal(ref_2000.call(cls, {date.ptr()})); }
PyNum PyMath::UTCtoJulian(py::handle date) const { return PyNum::steal(ref_u2j.call(cls, {date.ptr()})); }
py::object PyMath::JulianToUTC(const PyNum& j) const { return steal(ref_j2u.call(cls, {j.ptr()})); }
py::object PyMath::text(const PyNum& j) const {
    py::object dt = JulianToUTC(j);
    return steal(PyObject_Str(dt.ptr()));
}

// The double conversion is tried first; when julian_to_utc declines, the text is the str() of the
// date-time built by the interpreter path.
py::object DPolicy::text(double j) {
    julian::Fields f;
    if (julian::julian_to_utc(j, f)) return utc_text(f);
    py::object dt = julian_to_utc_py(j);
    return steal(PyObject_Str(dt.ptr()));
}

// ---------------------------------------------------------------------------
// Julian days with the interpreter's objects.

py::object utc_to_julian_py(py::handle year_, py::handle month_, py::handle day_, py::handle hour_,
                            py::handle minute_, py::handle second_) {
    using M = PyMath;
    PyNum year(py::reinterpret_borrow<py::object>(year_)), month(py::reinterpret_borrow<py::object>(month_));
    PyNum day(py::reinterpret_borrow<py::object>(day_)), hour(py::reinterpret_borrow<py::object>(hour_));
    PyNum minute(py::reinterpret_borrow<py::object>(minute_)), second(py::reinterpret_borrow<py::object>(second_));
    // January and February count as months 13 and 14 of the year before: for 2000-01-01 12:00:00
    // month becomes 13 and year 1999.
    if (month == M::i(1) || month == M::i(2)) {
        month = month + M::i(12);
        year = year - M::i(1);
    }
    // Continuing that example: trunc(365.25 * 6711) = 2451192, plus trunc(30.61 * 14) = 428, plus
    // day 1, minus 63.5 gives 2451557.5.
    PyNum jd = M::trunc(M::f(365.25) * (year + M::i(4712)));
    jd = jd + M::trunc(M::f(30.61) * (month + M::i(1)));
    jd = jd + day;
    jd = jd - M::f(63.5);
    // Only dates from 1582-10-15 on take B; for year 1999 B = 2 - 19 + 4 = -13, giving 2451544.5.
    if (year > M::i(1582) || (year == M::i(1582) && month > M::i(10)) ||
        (year == M::i(1582) && month == M::i(10) && day >= M::i(15))) {
        PyNum B = M::i(2) - M::trunc(M::div(year, M::i(100)));
        B = B + M::trunc(M::div(year, M::i(400)));
        jd = jd + B;
    }
    // Fractions of a day: 12 hours add 0.5, so the example ends at 2451545.0.
    jd = jd + M::div(hour, M::i(24));
    jd = jd + M::div(M::div(minute, M::i(60)), M::i(24));
    // Seconds are divided by 60, 60 and 24 as separate steps, each with the policy's division.
    jd = jd + M::div(M::div(M::div(second, M::i(60)), M::i(60)), M::i(24));
    return jd.obj();
}

namespace {

// Accepts only exact ints whose value julian::small_int allows; overflow or a conversion error is
// cleared and means "not small".
bool small_exact_int(PyObject* o, long long& out) {
    if (!PyLong_CheckExact(o)) return false;
    int ovf = 0;
    long long v = PyLong_AsLongLongAndOverflow(o, &ovf);
    if (ovf || (v == -1 && PyErr_Occurred())) {
        PyErr_Clear();
        return false;
    }
    if (!julian::small_int(v)) return false;
    out = v;
    return true;
}

// When all five fields are small exact ints the double formula returns a float directly; any other
// field, e.g. a year given as 2000.0, sends all of them down the interpreter path, with second_obj
// when given or else a float made from second.
py::object julian_of(PyObject* year, PyObject* month, PyObject* day, PyObject* hour, PyObject* minute,
                     PyObject* second_obj, double second) {
    long long y, mo, d, h, mi;
    if (small_exact_int(year, y) && small_exact_int(month, mo) && small_exact_int(day, d) &&
        small_exact_int(hour, h) && small_exact_int(minute, mi))
        return steal(PyFloat_FromDouble(julian::utc_to_julian(y, mo, d, h, mi, second)));
    py::object sec = second_obj ? py::reinterpret_borrow<py::object>(second_obj)
                                : steal(PyFloat_FromDouble(second));
    return utc_to_julian_py(year, month, day, hour, minute, sec);
}

// The fields of a date-time (or of what the date library parsed): its zone
// must be named "UTC".
py::object julian_of_datetime(PyObject* dt) {
    // The zone name is compared with "UTC" by !=; a naive date-time names no zone (None), which
    // differs from "UTC", so it is refused too.
    py::object name = steal(PyObject_CallMethod(dt, "tzname", nullptr));
    py::object utc = steal(PyUnicode_FromString("UTC"));
    int ne = PyObject_RichCompareBool(name.ptr(), utc.ptr(), Py_NE);
    if (ne < 0) throw py::error_already_set();
    if (ne) raise_exception("[" + format_text(dt) + "] should be UTC time zone in [year] parameter.");
    py::object f[5];
    static const char* const ATTRS[5] = {"year", "month", "day", "hour", "minute"};
    for (int k = 0; k < 5; ++k) f[k] = steal(PyObject_GetAttrString(dt, ATTRS[k]));
    py::object s = steal(PyObject_GetAttrString(dt, "second"));
    double second = PyFloat_AsDouble(s.ptr());
    if (second == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    return julian_of(f[0].ptr(), f[1].ptr(), f[2].ptr(), f[3].ptr(), f[4].ptr(), nullptr, second);
}

}  // namespace

// Dispatches on the exact type of year: a six-field tuple, a str parsed by the global
// parser.parse, an instance of exactly the global datetime class, or else int(year) with the other
// arguments.
py::object utc_to_julian_any(PyObject* year, PyObject* month, PyObject* day, PyObject* hour, PyObject* minute,
                             double second) {
    ensure_originals();
    PyTypeObject* type = Py_TYPE(year);
    // Exact tuples only; a tuple subclass falls through to the int() conversion below.
    if (type == &PyTuple_Type) {
        Py_ssize_t n = PyTuple_GET_SIZE(year);
        if (n != 6) {
            if (n > 6)
                PyErr_Format(PyExc_ValueError, "too many values to unpack (expected %zd)", static_cast<Py_ssize_t>(6));
            else
                PyErr_Format(PyExc_ValueError, "need more than %zd value%.1s to unpack", n, n == 1 ? "" : "s");
            throw py::error_already_set();
        }
        PyObject* items[6];
        for (int k = 0; k < 6; ++k) items[k] = PyTuple_GET_ITEM(year, k);
        // Month to minute must be exact ints or None; year and second are not checked here, and a
        // None reaches julian_of, where it is not small and goes down the interpreter path.
        for (int k = 1; k <= 4; ++k) {
            if (items[k] != Py_None && !PyLong_CheckExact(items[k])) {
                PyErr_Format(PyExc_TypeError, "Expected %s, got %.200s", "int", Py_TYPE(items[k])->tp_name);
                throw py::error_already_set();
            }
        }
        // Second is converted with the float protocol, so an int 30 gives 30.0 and a value float()
        // rejects throws.
        double sec = PyFloat_CheckExact(items[5]) ? PyFloat_AS_DOUBLE(items[5]) : PyFloat_AsDouble(items[5]);
        if (sec == -1.0 && PyErr_Occurred()) throw py::error_already_set();
        return julian_of(items[0], items[1], items[2], items[3], items[4], nullptr, sec);
    }
    if (type == &PyUnicode_Type) {
        py::object parser = global("parser");
        py::object parse = steal(PyObject_GetAttrString(parser.ptr(), "parse"));
        py::object dt = steal(PyObject_CallOneArg(parse.ptr(), year));
        return julian_of_datetime(dt.ptr());
    }
    py::object dtcls = global("datetime");
    // Compared with the current global class, so an instance of a subclass falls through to int().
    if (reinterpret_cast<PyObject*>(type) == dtcls.ptr()) return julian_of_datetime(year);
    // Any other object is converted with int(), e.g. 2000.7 gives 2000; a failing conversion
    // throws.
    py::object y = steal(PyNumber_Long(year));
    return julian_of(y.ptr(), month, day, hour, minute, nullptr, second);
}

// With the captured date-time, pytz and pytz.timezone all still in place the object is built in C
// with g.utc; otherwise the current global datetime is called with tzinfo from utc_zone.
py::object make_utc_datetime(const julian::Fields& f) {
    ensure_originals();
    if (datetime_original()) {
        return steal(PyDateTimeAPI->DateTime_FromDateAndTime(f.year, f.month, f.day, f.hour, f.minute, f.second,
                                                             f.microsecond, g.utc, PyDateTimeAPI->DateTimeType));
    }
    py::object cls = global("datetime");
    py::object args = steal(Py_BuildValue("(iiiiiii)", f.year, f.month, f.day, f.hour, f.minute, f.second,
                                          f.microsecond));
    py::object kw = steal(PyDict_New());
    py::object zone = utc_zone();
    if (PyDict_SetItemString(kw.ptr(), "tzinfo", zone.ptr()) < 0) throw py::error_already_set();
    return steal(PyObject_Call(cls.ptr(), args.ptr(), kw.ptr()));
}

// Formatted with offset 0 into a 64-byte buffer; format_timestamp returns the length written.
py::object utc_text(const julian::Fields& f) {
    char buf[64];
    int n = julian::format_timestamp(buf, f, 0);
    return ascii_text(buf, n);
}

py::object julian_to_utc_py(double julian_day) {
    using M = PyMath;
    ensure_originals();
    julian::Fields fast;
    // The fast form stands for math.modf and the arithmetic: only while the
    // module global `math` is the interpreter's own module.
    if (math_original() && julian::julian_to_utc(julian_day, fast)) return make_utc_datetime(fast);

    py::object math = global("math");
    py::object modf = steal(PyObject_GetAttrString(math.ptr(), "modf"));
    // julian_day + 0.5 is split by modf into a fraction re and a whole count: 2451545.0 gives re =
    // 0.5 and count = 2451545.0.
    PyNum x = M::f(julian_day) + M::f(0.5);
    py::object parts[2];
    {
        py::object r = steal(PyObject_CallOneArg(modf.ptr(), x.ptr()));
        unpack(r.ptr(), 2, parts);
    }
    PyNum re(parts[0]), count(parts[1]);
    // For that count a = trunc(182562 / 36524.25) = 4, so count becomes 2451555 + 4 - trunc(7 / 4)
    // = 2451558.
    if (count >= M::i(2299161)) {
        PyNum a = M::trunc(M::div((count + M::i(10)) - M::i(2268993), M::f(36524.25)));
        count = ((count + M::i(10)) + a) - M::trunc(M::div(a + M::i(3), M::i(4)));
    }
    // Y = trunc(2451558 / 365.25) - 4712 = 6712 - 4712 = 2000; Y is the year passed to the
    // date-time, while y only serves to find muYD.
    PyNum Y = M::trunc(M::div(count, M::f(365.25))) - M::i(4712);
    PyNum y = Y;
    PyNum muYD;
    // One step back suffices for every date the calendar can hold.  For a
    // count so large that a step of one year no longer changes the real
    // product, stepping would never end; the year is out of range then
    // anyway and the date-time class reports it below.
    for (int steps = 0;; ++steps) {
        // For y = 2000 muYD = 2451558 - 2451558 - 1 = -1, below 59, so y steps to 1999 and muYD =
        // 2451558 - 2451192 - 1 = 365.
        muYD = (count - M::trunc((y + M::i(4712)) * M::f(365.25))) - M::i(1);
        if (muYD >= M::i(59) || steps == 16) break;
        y = y - M::i(1);
    }
    // m = trunc(429 / 30.61) - 1 = 13, and a month above 12 wraps, so Mo = 1.
    PyNum m = M::trunc(M::div((muYD + M::i(1)) + M::i(63), M::f(30.61))) - M::i(1);
    PyNum Mo = m > M::i(12) ? m - M::i(12) : m;
    // D = 365 - 428 + 63 + 1 = 1, so the example gives 2000-01-01.
    PyNum D = M::trunc(((muYD - M::trunc(M::f(30.61) * (m + M::i(1)))) + M::i(63)) + M::i(1));
    PyNum hh, mm;
    {
        // re * 24 = 12.0 splits into 12 whole hours and a remainder of 0, which then yields the
        // minutes the same way.
        py::object r = steal(PyObject_CallOneArg(modf.ptr(), (re * M::i(24)).ptr()));
        unpack(r.ptr(), 2, parts);
        re = PyNum(parts[0]);
        hh = PyNum(parts[1]);
    }
    {
        py::object r = steal(PyObject_CallOneArg(modf.ptr(), (re * M::i(60)).ptr()));
        unpack(r.ptr(), 2, parts);
        re = PyNum(parts[0]);
        mm = PyNum(parts[1]);
    }
    PyNum ss = re * M::i(60);
    // The fraction of ss in microseconds, truncated when it is packed below.
    PyNum ms = ((ss - M::trunc(ss)) * M::i(1000)) * M::i(1000);
    py::object cls = global("datetime");
    // A field out of the date-time class's range is refused by that class with its own error.
    py::object args = steal(PyTuple_Pack(7, Y.ptr(), Mo.ptr(), D.ptr(), M::trunc(hh).ptr(), M::trunc(mm).ptr(),
                                         M::trunc(ss).ptr(), M::trunc(ms).ptr()));
    py::object kw = steal(PyDict_New());
    py::object zone = utc_zone();
    if (PyDict_SetItemString(kw.ptr(), "tzinfo", zone.ptr()) < 0) throw py::error_already_set();
    return steal(PyObject_Call(cls.ptr(), args.ptr(), kw.ptr()));
}

// ---------------------------------------------------------------------------
// The frame.

void check_observer(double longitude, double latitude, const double* elevation) {
    // NaN fails every comparison, so it is tested on its own; the bounds are inclusive, so 180
    // passes and 180.5 does not. A null elevation skips its test.
    if (std::isnan(longitude) || longitude < -180 || longitude > 180)
        raise_exception("[" + float_text(longitude) + "] should be between [-180 ～ +180] in [longitude] parameter.");
    if (std::isnan(latitude) || latitude < -90 || latitude > 90)
        raise_exception("[" + float_text(latitude) + "] should be between [-90 ～ +90] in [latitude] parameter.");
    if (elevation && (std::isnan(*elevation) || *elevation < -10000 || *elevation > 10000))
        raise_exception("[" + float_text(*elevation) +
                        "] should be between [-10000 ～ +10000] in [elevation] parameter.");
}

namespace {

// One date field's rule: its name for the message, inclusive bounds lo and hi, and the range text
// shown to the caller.
struct FieldRule {
    const char* name;
    long lo, hi;
    const char* range;
};

// Ordered year to second, the order of date in run_frame and of the attribute names read_clock
// reads; second allows up to 61.
const FieldRule RULES[6] = {
    {"year", 1, 9999, "[1～9999]"}, {"month", 1, 12, "[1～12]"},  {"day", 1, 31, "[1～31]"},
    {"hour", 0, 23, "[0～23]"},     {"minute", 0, 59, "[0～59]"}, {"second", 0, 61, "[0～61]"},
};

[[noreturn]] void refuse_field(PyObject* v, const FieldRule& r) {
    raise_exception("[" + format_text(v) + "] should be between " + r.range + " in [" + r.name + "] parameter.");
}

// The range test of one date field: "less than the lower bound", then
// "greater than the upper bound", with the interpreter's comparisons.  A
// real NaN, which no comparison catches, is refused too.
void check_field(PyObject* v, const FieldRule& r) {
    // Exact ints are compared in C; one too large for long long counts as out of range, and e.g.
    // hour 24 gives "[24] should be between [0～23] in [hour] parameter."
    if (PyLong_CheckExact(v)) {
        int ovf = 0;
        long long x = PyLong_AsLongLongAndOverflow(v, &ovf);
        if (x == -1 && PyErr_Occurred()) throw py::error_already_set();
        if (ovf || x < r.lo || x > r.hi) refuse_field(v, r);
        return;
    }
    // Float subclasses are refused here when NaN but otherwise compared with the interpreter's
    // operators below; exact floats are compared in C.
    if (PyFloat_Check(v)) {
        double x = PyFloat_AS_DOUBLE(v);
        if (std::isnan(x)) refuse_field(v, r);
        if (PyFloat_CheckExact(v)) {
            if (x < r.lo || x > r.hi) refuse_field(v, r);
            return;
        }
    }
    // Any other type uses its own < and > against ints; a type that cannot be compared with an int
    // throws the comparison's error.
    py::object lo = steal(PyLong_FromLong(r.lo));
    int lt = PyObject_RichCompareBool(v, lo.ptr(), Py_LT);
    if (lt < 0) throw py::error_already_set();
    if (lt) refuse_field(v, r);
    py::object hi = steal(PyLong_FromLong(r.hi));
    int gt = PyObject_RichCompareBool(v, hi.ptr(), Py_GT);
    if (gt < 0) throw py::error_already_set();
    if (gt) refuse_field(v, r);
}

// The clock, read once: the current UTC fields (whole seconds).
void read_clock(py::object out[6], bool dt_orig) {
    // Nanoseconds are floor-divided to whole seconds, so a negative value rounds toward minus
    // infinity: -1 ns gives -1 s.
    if (dt_orig) {
        PyTime_t ns;
        if (PyTime_Time(&ns) < 0) throw py::error_already_set();
        long long s = ns >= 0 ? ns / 1000000000LL : -((-ns + 999999999LL) / 1000000000LL);
        julian::Fields f = julian::from_epoch_seconds(s);
        const int v[6] = {f.year, f.month, f.day, f.hour, f.minute, f.second};
        for (int k = 0; k < 6; ++k) out[k] = steal(PyLong_FromLong(v[k]));
        return;
    }
    // Otherwise the global datetime's now() with the current UTC zone, read field by field under
    // the rule names.
    py::object cls = global("datetime");
    py::object zone = utc_zone();
    py::object now = steal(PyObject_CallMethod(cls.ptr(), "now", "O", zone.ptr()));
    for (int k = 0; k < 6; ++k) out[k] = steal(PyObject_GetAttrString(now.ptr(), RULES[k].name));
}

// serverDateTime without the date library's Python code, for a host zone
// without daylight saving time (what tz.tzlocal() then does is a fixed
// offset named time.tzname[0]).  False when this does not apply.
bool server_fast(Frame& fr) {
    // Needs the global tz to be the captured module and its tzlocal to be the captured class; the
    // time attributes are then read afresh.
    if (global_borrowed(g.s_tz) != g.tz_mod) return false;
    if (steal(PyObject_GetAttr(g.tz_mod, g.s_tzlocal)).ptr() != g.tzlocal_cls) return false;
    py::object timezone = steal(PyObject_GetAttr(g.time_mod, g.s_timezone));
    py::object daylight = steal(PyObject_GetAttr(g.time_mod, g.s_daylight));
    py::object altzone = steal(PyObject_GetAttr(g.time_mod, g.s_altzone));
    py::object tzname = steal(PyObject_GetAttr(g.time_mod, g.s_tzname));
    if (!PyLong_CheckExact(timezone.ptr()) || !PyLong_CheckExact(altzone.ptr()) ||
        !PyLong_CheckExact(daylight.ptr()) || !PyTuple_CheckExact(tzname.ptr()) || PyTuple_GET_SIZE(tzname.ptr()) < 1)
        return false;
    long tzs = PyLong_AsLong(timezone.ptr());
    long alt = PyLong_AsLong(altzone.ptr());
    long dl = PyLong_AsLong(daylight.ptr());
    if (PyErr_Occurred()) throw py::error_already_set();
    // Offsets of a day or more are left to the date library.
    if (tzs <= -86400 || tzs >= 86400) return false;
    // time.timezone is seconds west of UTC, so its negation is the offset east: timezone -3600
    // gives std_off 3600.
    long std_off = -tzs;
    long dst_off = dl ? -alt : std_off;
    // With daylight off, the daylight offset equals the standard one; any zone where they differ
    // falls back.
    if (dst_off != std_off) return false;
    julian::Fields lf = julian::from_epoch_seconds(julian::epoch_seconds(fr.f) + std_off, fr.f.microsecond);
    // Local fields outside years 1 to 9999 are left to the date library, which reports them
    // itself.
    if (lf.year < 1 || lf.year > 9999) return false;
    char buf[64];
    int n = julian::format_timestamp(buf, lf, std_off);
    fr.server_text = ascii_text(buf, n);
    // The zone name is time.tzname[0], borrowed from the tuple and held by a new reference.
    fr.server_zone = py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(tzname.ptr(), 0));
    return true;
}

}  // namespace

// Captures first, then reads the clock once so every None field comes from the same instant, then
// checks and fills the fields, builds the input date-time and its UTC text, and finally works out
// the server's local time.
void run_frame(Frame& fr, const std::array<PyObject*, 6>& date) {
    ensure_originals();
    const bool dt_orig = datetime_original();
    py::object clock[6];
    read_clock(clock, dt_orig);
    for (int k = 0; k < 6; ++k) {
        PyObject* v = date[k];
        // A None field takes the clock's value unchecked; a given field is range-checked and kept
        // as given.
        if (v == Py_None) {
            fr.fields[k] = clock[k];
            continue;
        }
        check_field(v, RULES[k]);
        fr.fields[k] = py::reinterpret_borrow<py::object>(v);
    }
    // Integer parts and the microsecond (the fraction of the second times
    // 1000 and again 1000, truncated).
    py::object ints[6];
    // int() of each field, e.g. a second of 30.25 gives 30.
    for (int k = 0; k < 6; ++k) ints[k] = steal(PyNumber_Long(fr.fields[k].ptr()));
    PyObject* sec = fr.fields[5].ptr();
    py::object micro;
    if (PyLong_CheckExact(sec)) {
        micro = steal(PyLong_FromLong(0));
    } else if (PyFloat_CheckExact(sec)) {
        double s = PyFloat_AS_DOUBLE(sec);
        // E.g. 30.25 gives 0.25 * 1000 * 1000 = 250000; PyLong_FromDouble truncates toward zero.
        micro = steal(PyLong_FromDouble(((s - std::trunc(s)) * 1000) * 1000));
    } else {
        PyNum s(fr.fields[5]);
        PyNum whole(ints[5]);
        micro = PyMath::trunc(((s - whole) * PyMath::i(1000)) * PyMath::i(1000)).obj();
    }
    long c[7];
    bool fits = true;
    // All seven values must fit in int for the C constructor and for fr.f; an overflow only clears
    // fits.
    for (int k = 0; k < 7; ++k) {
        PyObject* o = k < 6 ? ints[k].ptr() : micro.ptr();
        int ovf = 0;
        long v = PyLong_AsLongAndOverflow(o, &ovf);
        if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
        if (ovf || v < -2147483647L || v > 2147483647L) fits = false;
        c[k] = v;
    }
    // Built in C only when the values fit and the captured date-time setup is in place.
    if (fits && dt_orig) {
        fr.input_dt = steal(PyDateTimeAPI->DateTime_FromDateAndTime(
            static_cast<int>(c[0]), static_cast<int>(c[1]), static_cast<int>(c[2]), static_cast<int>(c[3]),
            static_cast<int>(c[4]), static_cast<int>(c[5]), static_cast<int>(c[6]), g.utc,
            PyDateTimeAPI->DateTimeType));
        fr.f = {static_cast<int>(c[0]), static_cast<int>(c[1]), static_cast<int>(c[2]), static_cast<int>(c[3]),
                static_cast<int>(c[4]), static_cast<int>(c[5]), static_cast<int>(c[6])};
        fr.utc_text = utc_text(fr.f);
    } else {
        py::object cls = global("datetime");
        py::object args = steal(PyTuple_Pack(7, ints[0].ptr(), ints[1].ptr(), ints[2].ptr(), ints[3].ptr(),
                                             ints[4].ptr(), ints[5].ptr(), micro.ptr()));
        py::object kw = steal(PyDict_New());
        py::object zone = utc_zone();
        if (PyDict_SetItemString(kw.ptr(), "tzinfo", zone.ptr()) < 0) throw py::error_already_set();
        fr.input_dt = steal(PyObject_Call(cls.ptr(), args.ptr(), kw.ptr()));
        // fr.f is filled only when the values fit in int.
        if (fits) {
            fr.f = {static_cast<int>(c[0]), static_cast<int>(c[1]), static_cast<int>(c[2]), static_cast<int>(c[3]),
                    static_cast<int>(c[4]), static_cast<int>(c[5]), static_cast<int>(c[6])};
        }
        // The UTC text is the str() of whatever class built the date-time.
        fr.utc_text = steal(PyObject_Str(fr.input_dt.ptr()));
    }
    fr.dt_orig = dt_orig;
    // server_fast is tried only with the captured date-time setup; when it declines, the global
    // tz's tzlocal() is used.
    if (dt_orig && server_fast(fr)) return;
    py::object tz = global("tz");
    py::object local = steal(PyObject_CallMethod(tz.ptr(), "tzlocal", nullptr));
    // The input converted to the host's zone; its str() and tzname() give the server fields of the
    // result.
    py::object server = steal(PyObject_CallMethod(fr.input_dt.ptr(), "astimezone", "O", local.ptr()));
    fr.server_text = steal(PyObject_Str(server.ptr()));
    fr.server_zone = steal(PyObject_CallMethod(server.ptr(), "tzname", nullptr));
}

// Keys go in the order Body, TimeStamp, Location; TimeStamp holds the frame's UTC, ServerDateTime
// and ServerTimeZone.
py::dict open_result(Key body, const Frame& fr, const py::dict& location) {
    py::dict result;
    put(result, K_Body, text_of(body));
    py::dict stamp;
    put(stamp, K_UTC, fr.utc_text);
    put(stamp, K_ServerDateTime, fr.server_text);
    put(stamp, K_ServerTimeZone, fr.server_zone);
    put(result, K_TimeStamp, stamp);
    put(result, K_Location, location);
    return result;
}

// The three values are stored as given, without conversion.
py::dict location(PyObject* longitude, PyObject* latitude, PyObject* elevation) {
    py::dict loc;
    put(loc.ptr(), K_Longitude, longitude);
    put(loc.ptr(), K_Latitude, latitude);
    put(loc.ptr(), K_Elevation, elevation);
    return loc;
}

}  // namespace orbisk::astronomy
