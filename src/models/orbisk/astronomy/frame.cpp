// The observer and instant frame of sun and moon: the observer's range
// checks, the date fields and their range tests, the clock, inputDateTime,
// serverDateTime and its zone name.
#include <cmath>

#include "astronomy/originals.hpp"

namespace orbisk::astronomy {

using namespace layer;

// ---------------------------------------------------------------------------
// The frame.

void check_observer(double longitude, double latitude, const double* elevation) {
    // NaN fails every comparison, so it is tested explicitly. Otherwise a NaN longitude would pass
    // both bound checks.
    if (std::isnan(longitude) || longitude < -180 || longitude > 180)
        refuse_range(longitude, "[-180 ～ +180]", "longitude");
    // The bounds are inclusive: -90 and +90 are accepted.
    if (std::isnan(latitude) || latitude < -90 || latitude > 90) refuse_range(latitude, "[-90 ～ +90]", "latitude");
    // A null elevation skips the check, for callers that do not range-check elevation.
    if (elevation && (std::isnan(*elevation) || *elevation < -10000 || *elevation > 10000))
        refuse_range(*elevation, "[-10000 ～ +10000]", "elevation");
}

namespace {

// One date field's name, its inclusive integer bounds and the range text shown in the error.
struct FieldRule {
    const char* name;
    long lo, hi;
    const char* range;
};

// Indexed in the same order as the `date` array in run_frame: year, month, day, hour, minute,
// second.
const FieldRule RULES[6] = {
    {"year", 1, 9999, "[1～9999]"}, {"month", 1, 12, "[1～12]"},  {"day", 1, 31, "[1～31]"},
    {"hour", 0, 23, "[0～23]"},     {"minute", 0, 59, "[0～59]"}, {"second", 0, 61, "[0～61]"},
};

// The rejected value is shown with format_text, so the message shows the object as given, such as
// a float or an int subclass.
[[noreturn]] void refuse_field(PyObject* v, const FieldRule& r) {
    refuse_range(std::string_view(format_text(v)), r.range, r.name);
}

// The range test of one date field: "less than the lower bound", then
// "greater than the upper bound", with the interpreter's comparisons.  A
// real NaN, which no comparison catches, is refused too.
void check_field(PyObject* v, const FieldRule& r) {
    // Exact ints are compared as C integers. A value too large for long long sets `ovf` and is
    // refused as out of range, without a Python comparison.
    if (PyLong_CheckExact(v)) {
        int ovf = 0;
        long long x = PyLong_AsLongLongAndOverflow(v, &ovf);
        // -1 is a valid value, so only a pending exception makes it a failure.
        if (x == -1 && PyErr_Occurred()) throw ErrorSet();
        if (ovf || x < r.lo || x > r.hi) refuse_field(v, r);
        return;
    }
    // A NaN is refused for float subclasses too. Exact floats are then compared in C, while float
    // subclasses fall through to the Python comparisons below.
    if (PyFloat_Check(v)) {
        double x = PyFloat_AS_DOUBLE(v);
        if (std::isnan(x)) refuse_field(v, r);
        if (PyFloat_CheckExact(v)) {
            if (x < r.lo || x > r.hi) refuse_field(v, r);
            return;
        }
    }
    // Other types, such as int or float subclasses or Decimal, are compared with their own `<` and
    // `>`. A comparison that raises is passed on.
    py::object lo = steal(PyLong_FromLong(r.lo));
    int lt = PyObject_RichCompareBool(v, lo.ptr(), Py_LT);
    if (lt < 0) throw ErrorSet();
    if (lt) refuse_field(v, r);
    py::object hi = steal(PyLong_FromLong(r.hi));
    int gt = PyObject_RichCompareBool(v, hi.ptr(), Py_GT);
    if (gt < 0) throw ErrorSet();
    if (gt) refuse_field(v, r);
}

// The clock, read once: the current UTC fields (whole seconds).
void read_clock(py::object out[6], bool dt_orig) {
    // When `datetime` is the interpreter's own module, the clock is read in C. Otherwise
    // datetime.now(UTC) is called through the module global.
    if (dt_orig) {
        PyTime_t ns;
        if (PyTime_Time(&ns) < 0) throw ErrorSet();
        // Floor division toward minus infinity, so instants before the epoch round down. For
        // example, ns = -1 gives s = -1, not 0.
        long long s = ns >= 0 ? ns / 1000000000LL : -((-ns + 999999999LL) / 1000000000LL);
        julian::Fields f = julian::from_epoch_seconds(s);
        const int v[6] = {f.year, f.month, f.day, f.hour, f.minute, f.second};
        for (int k = 0; k < 6; ++k) out[k] = steal(PyLong_FromLong(v[k]));
        return;
    }
    py::object cls = global(&Interned::datetime);
    py::object zone = utc_zone();
    py::object now = steal(PyObject_CallMethodOneArg(cls.ptr(), names().now, zone.ptr()));
    // Sub-second precision is dropped on both paths, because DATE_FIELDS has only the six whole
    // fields.
    for (int k = 0; k < 6; ++k) out[k] = steal(PyObject_GetAttr(now.ptr(), names().*DATE_FIELDS[k]));
}

// serverDateTime without the date library's Python code, for a host zone
// without daylight saving time (what tz.tzlocal() then does is a fixed
// offset named time.tzname[0]).  False when this does not apply.
bool server_fast(Frame& fr) {
    // The shortcut holds only while the global `tz` and its `tzlocal` are exactly the objects
    // recorded earlier.
    if (global_borrowed(names().tz) != g.tz_mod) return false;
    if (steal(PyObject_GetAttr(g.tz_mod, names().tzlocal)).ptr() != g.tzlocal_cls) return false;
    py::object timezone = steal(PyObject_GetAttr(g.time_mod, names().timezone));
    py::object daylight = steal(PyObject_GetAttr(g.time_mod, names().daylight));
    py::object altzone = steal(PyObject_GetAttr(g.time_mod, names().altzone));
    py::object tzname = steal(PyObject_GetAttr(g.time_mod, names().tzname));
    // Any attribute of `time` that is not of the expected exact type makes the function give up,
    // and the Python path is used instead.
    if (!PyLong_CheckExact(timezone.ptr()) || !PyLong_CheckExact(altzone.ptr()) || !PyLong_CheckExact(daylight.ptr()) ||
        !PyTuple_CheckExact(tzname.ptr()) || PyTuple_GET_SIZE(tzname.ptr()) < 1)
        return false;
    // The three conversions share one error test. PyLong_AsLong leaves a -1 and a pending error on
    // overflow.
    long tzs = PyLong_AsLong(timezone.ptr());
    long alt = PyLong_AsLong(altzone.ptr());
    long dl = PyLong_AsLong(daylight.ptr());
    if (PyErr_Occurred()) throw ErrorSet();
    // An offset of a full day or more cannot be a UTC offset, so such a zone is left to the Python
    // path.
    if (tzs <= -86400 || tzs >= 86400) return false;
    // `time.timezone` counts seconds west of UTC. For UTC+8 it is -28800, so `std_off` = +28800.
    long std_off = -tzs;
    long dst_off = dl ? -alt : std_off;
    // A zone whose daylight offset differs from the standard one has two offsets. The fixed-offset
    // shortcut would then be wrong for part of the year.
    if (dst_off != std_off) return false;
    julian::Fields lf = julian::from_epoch_seconds(julian::epoch_seconds(fr.f) + std_off, fr.f.microsecond);
    // A shift that leaves years 1–9999 would fail in the date-time class. The Python path then
    // reports it in its usual way.
    if (lf.year < 1 || lf.year > 9999) return false;
    char buf[64];
    int n = julian::format_timestamp(buf, lf, std_off);
    fr.server_text = ascii_text(buf, n);
    fr.server_zone = py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(tzname.ptr(), 0));
    return true;
}

}  // namespace

// The clock is read once before the fields are examined, so every None field takes its value from
// the same instant.
void run_frame(Frame& fr, const std::array<PyObject*, 6>& date) {
    ensure_originals();
    const bool dt_orig = datetime_original();
    py::object clock[6];
    read_clock(clock, dt_orig);
    for (int k = 0; k < 6; ++k) {
        PyObject* v = date[k];
        if (v == Py_None) {
            fr.fields[k] = clock[k];
            continue;
        }
        // Only given fields are range-checked. Clock values are used as they are.
        check_field(v, RULES[k]);
        fr.fields[k] = py::reinterpret_borrow<py::object>(v);
    }
    // Integer parts and the microsecond (the fraction of the second times
    // 1000 and again 1000, truncated).
    py::object ints[6];
    // Each field goes through int(), so 7.9 for `day` becomes 7, and an object that int() rejects
    // raises here.
    for (int k = 0; k < 6; ++k) ints[k] = steal(PyNumber_Long(fr.fields[k].ptr()));
    PyObject* sec = fr.fields[5].ptr();
    py::object micro;
    if (PyLong_CheckExact(sec)) {
        micro = steal(PyLong_FromLong(0));
    } else if (PyFloat_CheckExact(sec)) {
        double s = PyFloat_AS_DOUBLE(sec);
        // For an exact float, the microsecond is the fraction × 1000 × 1000, truncated by
        // PyLong_FromDouble. For example, 1.5 gives 500000.
        micro = steal(PyLong_FromDouble(((s - std::trunc(s)) * 1000) * 1000));
    } else {
        PyNum s(fr.fields[5]);
        PyNum whole(ints[5]);
        // Other second types compute the same fraction with their own arithmetic through PyMath.
        micro = PyMath::trunc(((s - whole) * PyMath::i(1000)) * PyMath::i(1000)).obj();
    }
    long c[7];
    bool fits = true;
    for (int k = 0; k < 7; ++k) {
        PyObject* o = k < 6 ? ints[k].ptr() : micro.ptr();
        int ovf = 0;
        long v = PyLong_AsLongAndOverflow(o, &ovf);
        if (v == -1 && PyErr_Occurred()) throw ErrorSet();
        // All seven values must fit in an int, because they are cast to int for the C API and for
        // `fr.f`. One that does not fit sends the values through the date-time class.
        if (ovf || v < -2147483647L || v > 2147483647L) fits = false;
        c[k] = v;
    }
    // Date-time is built directly from C ints with the UTC zone, and its text is formatted without
    // Python.
    if (fits && dt_orig) {
        fr.input_dt = steal(g.datetime_api->DateTime_FromDateAndTime(
            static_cast<int>(c[0]), static_cast<int>(c[1]), static_cast<int>(c[2]), static_cast<int>(c[3]),
            static_cast<int>(c[4]), static_cast<int>(c[5]), static_cast<int>(c[6]), g.utc,
            g.datetime_api->DateTimeType));
        fr.f = {static_cast<int>(c[0]), static_cast<int>(c[1]), static_cast<int>(c[2]), static_cast<int>(c[3]),
                static_cast<int>(c[4]), static_cast<int>(c[5]), static_cast<int>(c[6])};
        fr.utc_text = utc_text(fr.f);
    } else {
        py::object cls = global(&Interned::datetime);
        py::object args = steal(PyTuple_Pack(7, ints[0].ptr(), ints[1].ptr(), ints[2].ptr(), ints[3].ptr(),
                                             ints[4].ptr(), ints[5].ptr(), micro.ptr()));
        py::object kw = steal(PyDict_New());
        py::object zone = utc_zone();
        if (PyDict_SetItem(kw.ptr(), names().tzinfo, zone.ptr()) < 0) throw ErrorSet();
        // Calls the module global `datetime` class with `tzinfo=UTC`, which range-checks the
        // fields itself. `fr.f` is filled only when the values fit.
        fr.input_dt = steal(PyObject_Call(cls.ptr(), args.ptr(), kw.ptr()));
        if (fits) {
            fr.f = {static_cast<int>(c[0]), static_cast<int>(c[1]), static_cast<int>(c[2]), static_cast<int>(c[3]),
                    static_cast<int>(c[4]), static_cast<int>(c[5]), static_cast<int>(c[6])};
        }
        fr.utc_text = steal(PyObject_Str(fr.input_dt.ptr()));
    }
    fr.dt_orig = dt_orig;
    // The zone shortcut is tried only when the C date path was used, because it reads `fr.f`.
    if (dt_orig && server_fast(fr)) return;
    py::object tz = global(&Interned::tz);
    py::object local = steal(PyObject_CallMethodNoArgs(tz.ptr(), names().tzlocal));
    // Otherwise the instant is converted to `tz.tzlocal()`, and both the text and the zone name
    // come from the converted object.
    py::object server = steal(PyObject_CallMethodOneArg(fr.input_dt.ptr(), names().astimezone, local.ptr()));
    fr.server_text = steal(PyObject_Str(server.ptr()));
    fr.server_zone = steal(PyObject_CallMethodNoArgs(server.ptr(), names().tzname));
}

}  // namespace orbisk::astronomy
