// The Python side of Astronomy, shared by its operation bodies.  It is
// defined by concern: the originals and the tests of what a class still holds
// (originals.cpp), the texts and records of the results (results.cpp), the
// interpreter's own numbers and Julian days (interpreter_numbers.cpp), and the
// observer and instant frame (frame.cpp).
//
// Two ways to run the same formulas (the templates of sky.hpp and friends):
//  - DPolicy: plain doubles, taken while every constant, private operation
//    and module global that the operation would look up is our own original;
//  - PyMath: the interpreter's number objects and attribute lookups at each
//    use, taken when a subclass (or a patched module global) redefines
//    something, so that the redefinition is seen exactly as the interpreter
//    would see it.
#pragma once

#include <Python.h>

#include <array>
#include <string>

#include "module/pybind.hpp"
#include "module/errors.hpp"
#include "module/interned.hpp"
#include "module/op.hpp"
#include "astronomy/dmath.hpp"
#include "astronomy/julian.hpp"
#include "astronomy/sky.hpp"

namespace orbisk::astronomy {

namespace py = pybind11;

// format(v, "") of any object, as str.format fills "{}".
std::string format_text(PyObject* v);

// ---------------------------------------------------------------------------
// Texts of the results, made once.

// Each key once: the enum and the texts are made from this one list.  No
// other subsystem writes them, so they are kept here, beside their only
// user, apart from the kernel's interned table.
#define ORBISK_ASTRONOMY_KEYS(X)                 \
    X(Body, "Body")                              \
    X(TimeStamp, "TimeStamp")                    \
    X(Location, "Location")                      \
    X(Azimuth, "Azimuth")                        \
    X(Altitude, "Altitude")                      \
    X(Distance, "Distance")                      \
    X(Phase, "Phase")                            \
    X(UTC, "UTC")                                \
    X(ServerDateTime, "ServerDateTime")          \
    X(ServerTimeZone, "ServerTimeZone")          \
    X(Longitude, "Longitude")                    \
    X(Latitude, "Latitude")                      \
    X(Elevation, "Elevation")                    \
    X(SatelliteLongitude, "Satellite Longitude") \
    X(parallacticAngle, "parallacticAngle")      \
    X(fraction, "fraction")                      \
    X(phaseName, "phaseName")                    \
    X(angle, "angle")                            \
    X(Rise, "Rise")                              \
    X(Set, "Set")                                \
    X(AlwaysUp, "AlwaysUp")                      \
    X(AlwaysDown, "AlwaysDown")                  \
    X(noon, "noon")                              \
    X(midnight, "midnight")                      \
    X(Sun, "Sun")                                \
    X(Moon, "Moon")                              \
    X(GeostationarySatellite, "Geostationary Satellite")

enum Key : int {
#define ORBISK_KEY(id, text) K_##id,
    ORBISK_ASTRONOMY_KEYS(ORBISK_KEY)
#undef ORBISK_KEY
        K_COUNT
};

// The interned text (borrowed; lives as long as the process).
PyObject* text_of(Key k);

// d[k] = v (v borrowed; nullptr, for a value whose making failed, passes
// that failure on).
void put(PyObject* d, Key k, PyObject* v);
inline void put(const py::dict& d, Key k, const py::handle& v) { put(d.ptr(), k, v.ptr()); }

// A phase name as a text made once (borrowed).
PyObject* phase_name_text(const char* name);

// float(x) of an altitude text of the sun-event table; the table's own texts
// are converted once.
double table_angle(PyObject* x);

// ---------------------------------------------------------------------------
// Originals: the objects the class and the module held when they were made.

// The class constants the formulas read, each stored name once: the enum and
// the texts are made from this one list.  No other subsystem reads them, so
// they are kept here, beside their only user, and not in the kernel's
// interned table.
#define ORBISK_ASTRONOMY_CONSTANTS(X) \
    X(rad, "_rad")                    \
    X(J20000101, "_J20000101")        \
    X(alfa, "_alfa")

// The operations the formulas call on the class: each a row of the kernel's
// table of operations called (module/op_refs.hpp), reached as ops::<name>,
// which holds its stored name and the test of whether a class still finds
// our own.
#define ORBISK_ASTRONOMY_CALLED(X) \
    X(UTCtoJulian)                 \
    X(JulianToUTC)                 \
    X(to2000Year)                  \
    X(rightAscension)              \
    X(declination)                 \
    X(azimuth)                     \
    X(altitude)                    \
    X(siderealTime)                \
    X(solarMeanAnomaly)            \
    X(eclipticLongitude)           \
    X(sunCoords)

// What the fast forms rely on, the constants first.
enum Name : int {
#define ORBISK_NAME(id, ...) N_##id,
    ORBISK_ASTRONOMY_CONSTANTS(ORBISK_NAME) ORBISK_ASTRONOMY_CALLED(ORBISK_NAME)
#undef ORBISK_NAME
        N_COUNT
};

#define ORBISK_COUNT(...) +1
inline constexpr int N_CONSTANTS = 0 ORBISK_ASTRONOMY_CONSTANTS(ORBISK_COUNT);
#undef ORBISK_COUNT

// A constant's stored name, for the class's making; and its interned text.
const char* stored_text(Name n);
// Looks up the date-time C API, for the class's making; throws with the
// error set.
void take_datetime_api();
PyObject* attr_name(Name n);

// True when looking `n` up on `cls` finds our own original object (a plain
// class whose metaclass is `type`): for an operation, OpRef's own test.
bool is_original(PyObject* cls, Name n);

// True when every name in the mask is original on `cls`.
bool all_original(PyObject* cls, unsigned mask);

inline constexpr unsigned bit(Name n) { return 1u << n; }

// Everything the sun and moon operations reach, directly or through the
// private operations.
inline constexpr unsigned SKY_ALL = (1u << N_COUNT) - 1;

// The module globals `math`, `datetime` and `pytz` are the modules and the
// class imported at start-up (and pytz.timezone is pytz's own).
bool math_original();
bool datetime_original();

// cls.<name> looked up now (new reference).
py::object class_attr(PyObject* cls, Name n);

// A module global looked up now; NameError when missing.
py::object global(PyObject* Interned::* name);

// The fields of a date-time, in the order the operations read them.
inline constexpr PyObject* Interned::* DATE_FIELDS[7] = {&Interned::year,       &Interned::month,  &Interned::day,
                                                         &Interned::hour,       &Interned::minute, &Interned::second,
                                                         &Interned::microsecond};

// The pytz zone of "UTC": pytz.timezone("UTC"), looked up now.
py::object utc_zone();

// ---------------------------------------------------------------------------
// Julian days with the interpreter's objects (for values outside the fast
// forms' range, and for redefined operations).

// Julian day of the six fields as the interpreter computes it from objects.
py::object utc_to_julian_py(py::handle year, py::handle month, py::handle day, py::handle hour, py::handle minute,
                            py::handle second);

// UTCtoJulian(date) with its reading of `year` and the other five fields.
py::object utc_to_julian_any(PyObject* year, PyObject* month, PyObject* day, PyObject* hour, PyObject* minute,
                             double second);

// A Julian day of a UTC date-time, without the reading's detours: the fast
// form when the object is a date-time of our own class named "UTC".
py::object julian_to_utc_py(double julian);

// Builds the date-time of the fields with the module's date-time class and
// pytz's UTC zone.
py::object make_utc_datetime(const julian::Fields& f);

// Text of the fields as the interpreter writes a UTC date-time.
py::object utc_text(const julian::Fields& f);

// ---------------------------------------------------------------------------
// The interpreter's numbers as a policy.

class PyNum {
public:
    PyNum() = default;
    PyNum(py::object o) : o_(std::move(o)) {}  // NOLINT: implicit on purpose
    static PyNum steal(PyObject* p) {
        if (!p) throw ErrorSet();
        return PyNum(py::reinterpret_steal<py::object>(p));
    }
    PyObject* ptr() const { return o_.ptr(); }
    const py::object& obj() const { return o_; }

    friend PyNum operator+(const PyNum& a, const PyNum& b) { return steal(PyNumber_Add(a.ptr(), b.ptr())); }
    friend PyNum operator-(const PyNum& a, const PyNum& b) { return steal(PyNumber_Subtract(a.ptr(), b.ptr())); }
    friend PyNum operator*(const PyNum& a, const PyNum& b) { return steal(PyNumber_Multiply(a.ptr(), b.ptr())); }
    friend PyNum operator-(const PyNum& a) { return steal(PyNumber_Negative(a.ptr())); }
    friend bool operator<(const PyNum& a, const PyNum& b) { return cmp(a, b, Py_LT); }
    friend bool operator>(const PyNum& a, const PyNum& b) { return cmp(a, b, Py_GT); }
    friend bool operator<=(const PyNum& a, const PyNum& b) { return cmp(a, b, Py_LE); }
    friend bool operator>=(const PyNum& a, const PyNum& b) { return cmp(a, b, Py_GE); }
    friend bool operator==(const PyNum& a, const PyNum& b) { return cmp(a, b, Py_EQ); }

private:
    static bool cmp(const PyNum& a, const PyNum& b, int op) {
        int r = PyObject_RichCompareBool(a.ptr(), b.ptr(), op);
        if (r < 0) throw ErrorSet();
        return r != 0;
    }
    py::object o_;
};

struct PyMath {
    using N = PyNum;
    PyObject* cls;  // the class received

    explicit PyMath(PyObject* c) : cls(c) {}

    static PyNum i(long v) { return PyNum::steal(PyLong_FromLong(v)); }
    static PyNum f(double v) { return PyNum::steal(PyFloat_FromDouble(v)); }
    PyNum rad() const { return class_attr(cls, N_rad); }
    PyNum alfa() const { return class_attr(cls, N_alfa); }
    PyNum j2000() const { return class_attr(cls, N_J20000101); }
    PyNum cos_alfa() const { return cos(alfa()); }
    PyNum sin_alfa() const { return sin(alfa()); }
    static PyNum pi();
    static PyNum sin(const PyNum& x) { return call1(&Interned::sin, x); }
    static PyNum cos(const PyNum& x) { return call1(&Interned::cos, x); }
    static PyNum tan(const PyNum& x) { return call1(&Interned::tan, x); }
    static PyNum asin(const PyNum& x) { return call1(&Interned::asin, x); }
    static PyNum acos(const PyNum& x) { return call1(&Interned::acos, x); }
    static PyNum sqrt(const PyNum& x) { return call1(&Interned::sqrt, x); }
    static PyNum atan2(const PyNum& y, const PyNum& x);
    static PyNum pow(const PyNum& x, const PyNum& y);
    static PyNum fabs(const PyNum& x) { return PyNum::steal(PyNumber_Absolute(x.ptr())); }
    static PyNum div(const PyNum& a, const PyNum& b) { return PyNum::steal(PyNumber_TrueDivide(a.ptr(), b.ptr())); }
    static PyNum clamp_unit(const PyNum& x);
    static PyNum round(const PyNum& x);
    static PyNum trunc(const PyNum& x) { return PyNum::steal(PyNumber_Long(x.ptr())); }
    static bool is_nan(const PyNum& x);
    static bool is_inf(const PyNum& x);

    // The class's private operations, looked up on the class at each call.
    PyNum solarMeanAnomaly(const PyNum& d) const;
    PyNum eclipticLongitude(const PyNum& M) const;
    PyNum rightAscension(const PyNum& l, const PyNum& b) const;
    PyNum declination(const PyNum& l, const PyNum& b) const;
    PyNum siderealTime(const PyNum& d, const PyNum& lw) const;
    PyNum azimuth(const PyNum& H, const PyNum& phi, const PyNum& dec) const;
    PyNum altitude(const PyNum& H, const PyNum& phi, const PyNum& dec) const;
    // (dec, ra)
    std::pair<PyNum, PyNum> sunCoords(const PyNum& d) const;
    PyNum to2000Year(py::handle date) const;
    // cls.UTCtoJulian(date) and cls.JulianToUTC(j)
    PyNum UTCtoJulian(py::handle date) const;
    py::object JulianToUTC(const PyNum& j) const;
    // str(cls.JulianToUTC(j))
    py::object text(const PyNum& j) const;

    static py::object obj(const PyNum& x) { return x.obj(); }

private:
    static PyNum call1(PyObject* Interned::* fn, const PyNum& x);
};

// Doubles with the private operations computed in place: valid only while
// every one of them is our original.
struct DPolicy : DMath {
    DPolicy() = default;
    double solarMeanAnomaly(double d) { return sky::solarMeanAnomaly(*this, d); }
    double eclipticLongitude(double M) { return sky::eclipticLongitude(*this, M); }
    double rightAscension(double l, double b) { return sky::rightAscension(*this, l, b); }
    double declination(double l, double b) { return sky::declination(*this, l, b); }
    double siderealTime(double d, double lw) { return sky::siderealTime(*this, d, lw); }
    double azimuth(double H, double phi, double dec) { return sky::azimuth(*this, H, phi, dec); }
    double altitude(double H, double phi, double dec) { return sky::altitude(*this, H, phi, dec); }
    std::pair<double, double> sunCoords(double d) {
        double M = solarMeanAnomaly(d);
        double L = eclipticLongitude(M);
        double dec = declination(L, 0.0);
        double ra = rightAscension(L, 0.0);
        return {dec, ra};
    }
    static bool is_inf(double x) { return std::isinf(x); }
    // UTC text of a Julian day (what str(JulianToUTC(j)) gives).
    static py::object text(double j);
    static py::object obj(double x) { return steal(PyFloat_FromDouble(x)); }
};

// A number argument that the double form takes exactly as the interpreter
// would: a float, or an int small enough to convert exactly.
bool as_double(PyObject* o, double& out);

// ---------------------------------------------------------------------------
// The observer and instant frame of sun and moon.

struct Frame {
    julian::Fields f;       // the instant: inputDateTime's fields
    py::object fields[6];   // year..second as the frame left them (clock values for None)
    py::object input_dt;    // inputDateTime
    py::object utc_text;    // its time-stamp text
    py::object server_text; // serverDateTime's time-stamp text
    py::object server_zone; // serverDateTime.tzname()
    bool dt_orig = false;   // the module's datetime class and pytz were the originals
};

// Observer range checks: longitude, latitude and, when `elevation` is not
// null, the elevation; NaN is refused like a value out of range.
void check_observer(double longitude, double latitude, const double* elevation);

// The date fields of an operation's arguments, year to second.
template <class Named>
std::array<PyObject*, 6> date_fields(Named p) {
    return {p.template obj<"year">(), p.template obj<"month">(),  p.template obj<"day">(),
            p.template obj<"hour">(), p.template obj<"minute">(), p.template obj<"second">()};
}

// Steps after the observer checks: the clock, the date fields, inputDateTime,
// serverDateTime and its zone name.
void run_frame(Frame& fr, const std::array<PyObject*, 6>& date);

// The Location record of an operation's longitude, latitude and elevation.
py::dict location(PyObject* longitude, PyObject* latitude, PyObject* elevation);
template <class Named>
py::dict location(Named p) {
    return location(p.template obj<"longitude">(), p.template obj<"latitude">(), p.template obj<"elevation">());
}

// The opening records of the result: Body, TimeStamp, Location.
py::dict open_result(Key body, const Frame& fr, const py::dict& location);

}  // namespace orbisk::astronomy
