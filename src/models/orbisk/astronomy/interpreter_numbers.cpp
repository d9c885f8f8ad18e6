// The interpreter's own numbers: the policy that runs the formulas with
// them (taken when a class or the module redefines something the formulas
// use), and Julian days computed with the interpreter's objects.
#include <cmath>

#include "module/op_refs.hpp"
#include "astronomy/originals.hpp"

namespace orbisk::astronomy {

using namespace layer;

// ---------------------------------------------------------------------------
// The interpreter-number policy.

PyNum PyMath::call1(PyObject* Interned::* fn, const PyNum& x) {
    // `math` is looked up on every call, so rebinding the module global changes the functions used
    // from then on.
    py::object m = global(&Interned::math);
    py::object f = steal(PyObject_GetAttr(m.ptr(), names().*fn));
    // A failing call returns null, which PyNum::steal is relied on to turn into the raised
    // exception.
    return PyNum::steal(PyObject_CallOneArg(f.ptr(), x.ptr()));
}

PyNum PyMath::pi() {
    py::object m = global(&Interned::math);
    return PyNum::steal(PyObject_GetAttr(m.ptr(), names().pi));
}

// A vectorcall with two positional arguments, as a Python call `math.atan2(y, x)` would make.
PyNum PyMath::atan2(const PyNum& y, const PyNum& x) {
    py::object m = global(&Interned::math);
    py::object f = steal(PyObject_GetAttr(m.ptr(), names().atan2));
    PyObject* args[2] = {y.ptr(), x.ptr()};
    return PyNum::steal(PyObject_Vectorcall(f.ptr(), args, 2, nullptr));
}

PyNum PyMath::pow(const PyNum& x, const PyNum& y) {
    py::object m = global(&Interned::math);
    py::object f = steal(PyObject_GetAttr(m.ptr(), names().pow));
    PyObject* args[2] = {x.ptr(), y.ptr()};
    return PyNum::steal(PyObject_Vectorcall(f.ptr(), args, 2, nullptr));
}

// The comparisons use the interpreter's `>` and `<`. Out-of-range values are replaced by the
// floats 1.0 and -1.0, whatever type x has.
PyNum PyMath::clamp_unit(const PyNum& x) {
    if (x > i(1)) return f(1.0);
    if (x < i(-1)) return f(-1.0);
    return x;
}

// Uses the round function recorded by ensure_originals, which must run first.
PyNum PyMath::round(const PyNum& x) {
    ensure_originals();
    return PyNum::steal(PyObject_CallOneArg(g.round_fn, x.ptr()));
}

// math.isnan's result is tested with truthiness, so a replaced `math` may return any object.
bool PyMath::is_nan(const PyNum& x) {
    PyNum r = call1(&Interned::isnan, x);
    int t = PyObject_IsTrue(r.ptr());
    if (t < 0) throw ErrorSet();
    return t != 0;
}

bool PyMath::is_inf(const PyNum& x) {
    PyNum r = call1(&Interned::isinf, x);
    int t = PyObject_IsTrue(r.ptr());
    if (t < 0) throw ErrorSet();
    return t != 0;
}

// Each step below calls the operation through `cls`, so the step is taken with the class the
// formula runs for, and its result is passed back as a PyNum.
PyNum PyMath::solarMeanAnomaly(const PyNum& d) const {
    return PyNum::steal(ops::solarMeanAnomaly.call(cls, {d.ptr()}));
}
PyNum PyMath::eclipticLongitude(const PyNum& M) const {
    return PyNum::steal(ops::eclipticLongitude.call(cls, {M.ptr()}));
}
PyNum PyMath::rightAscension(const PyNum& l, const PyNum& b) const {
    return PyNum::steal(ops::rightAscension.call(cls, {l.ptr(), b.ptr()}));
}
PyNum PyMath::declination(const PyNum& l, const PyNum& b) const {
    return PyNum::steal(ops::declination.call(cls, {l.ptr(), b.ptr()}));
}
PyNum PyMath::siderealTime(const PyNum& d, const PyNum& lw) const {
    return PyNum::steal(ops::siderealTime.call(cls, {d.ptr(), lw.ptr()}));
}
PyNum PyMath::azimuth(const PyNum& H, const PyNum& phi, const PyNum& dec) const {
    return PyNum::steal(ops::azimuth.call(cls, {H.ptr(), phi.ptr(), dec.ptr()}));
}
PyNum PyMath::altitude(const PyNum& H, const PyNum& phi, const PyNum& dec) const {
    return PyNum::steal(ops::altitude.call(cls, {H.ptr(), phi.ptr(), dec.ptr()}));
}
std::pair<PyNum, PyNum> PyMath::sunCoords(const PyNum& d) const {
    py::object r = steal(ops::sunCoords.call(cls, {d.ptr()}));
    py::object parts[2];
    // The result must unpack into exactly two values: the declination and the right ascension, in
    // that order.
    unpack(r.ptr(), 2, parts);
    return {PyNum(parts[0]), PyNum(parts[1])};
}
PyNum PyMath::to2000Year(py::handle date) const { return PyNum::steal(ops::to2000Year.call(cls, {date.ptr()})); }
PyNum PyMath::UTCtoJulian(py::handle date) const { return PyNum::steal(ops::UTCtoJulian.call(cls, {date.ptr()})); }
py::object PyMath::JulianToUTC(const PyNum& j) const { return steal(ops::JulianToUTC.call(cls, {j.ptr()})); }
// The text of a Julian day is str() of the JulianToUTC result, so a replaced JulianToUTC also
// shapes the text.
py::object PyMath::text(const PyNum& j) const {
    py::object dt = JulianToUTC(j);
    return steal(PyObject_Str(dt.ptr()));
}

py::object DPolicy::text(double j) {
    julian::Fields f;
    // When the fast conversion succeeds, the text is formatted from the fields. Otherwise it is
    // str() of the date-time that julian_to_utc_py builds.
    if (julian::julian_to_utc(j, f)) return utc_text(f);
    py::object dt = julian_to_utc_py(j);
    return steal(PyObject_Str(dt.ptr()));
}

// ---------------------------------------------------------------------------
// Julian days with the interpreter's objects.

py::object utc_to_julian_py(py::handle year_, py::handle month_, py::handle day_, py::handle hour_, py::handle minute_,
                            py::handle second_) {
    using M = PyMath;
    // All six values are wrapped as they are, so every step below uses the objects' own arithmetic
    // and comparisons.
    PyNum year(py::reinterpret_borrow<py::object>(year_)), month(py::reinterpret_borrow<py::object>(month_));
    PyNum day(py::reinterpret_borrow<py::object>(day_)), hour(py::reinterpret_borrow<py::object>(hour_));
    PyNum minute(py::reinterpret_borrow<py::object>(minute_)), second(py::reinterpret_borrow<py::object>(second_));
    // January and February count as months 13 and 14 of the year before.
    if (month == M::i(1) || month == M::i(2)) {
        month = month + M::i(12);
        year = year - M::i(1);
    }
    // Worked for 1970-01-01 00:00: the date becomes year 1969, month 13. Then trunc(365.25 × 6681)
    // = 2440235, trunc(30.61 × 14) = 428, plus day 1, minus 63.5, giving 2440600.5.
    PyNum jd = M::trunc(M::f(365.25) * (year + M::i(4712)));
    jd = jd + M::trunc(M::f(30.61) * (month + M::i(1)));
    jd = jd + day;
    jd = jd - M::f(63.5);
    // The Gregorian correction applies from 1582-10-15 onward. Earlier dates stay on the Julian
    // calendar.
    if (year > M::i(1582) || (year == M::i(1582) && month > M::i(10)) ||
        (year == M::i(1582) && month == M::i(10) && day >= M::i(15))) {
        // For 1969, B = 2 - 19 + 4 = -13, so 2440600.5 becomes 2440587.5, the epoch's Julian day.
        PyNum B = M::i(2) - M::trunc(M::div(year, M::i(100)));
        B = B + M::trunc(M::div(year, M::i(400)));
        jd = jd + B;
    }
    // Hours, minutes and seconds are added as fractions of a day, each divided separately, so the
    // rounding follows this exact order.
    jd = jd + M::div(hour, M::i(24));
    jd = jd + M::div(M::div(minute, M::i(60)), M::i(24));
    jd = jd + M::div(M::div(M::div(second, M::i(60)), M::i(60)), M::i(24));
    return jd.obj();
}

namespace {

// Accepts only exact ints small enough for julian::small_int. Overflow clears its error and
// returns false, which sends the caller to the interpreter-number path.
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

// When all five integer fields are small exact ints, the whole computation is done in doubles.
// Otherwise the seconds object, or a float made from `second`, goes through utc_to_julian_py.
py::object julian_of(PyObject* year, PyObject* month, PyObject* day, PyObject* hour, PyObject* minute,
                     PyObject* second_obj, double second) {
    long long y, mo, d, h, mi;
    if (small_exact_int(year, y) && small_exact_int(month, mo) && small_exact_int(day, d) && small_exact_int(hour, h) &&
        small_exact_int(minute, mi))
        return steal(PyFloat_FromDouble(julian::utc_to_julian(y, mo, d, h, mi, second)));
    py::object sec = second_obj ? py::reinterpret_borrow<py::object>(second_obj) : steal(PyFloat_FromDouble(second));
    return utc_to_julian_py(year, month, day, hour, minute, sec);
}

// The fields of a date-time (or of what the date library parsed): its zone
// must be named "UTC".
py::object julian_of_datetime(PyObject* dt) {
    // The zone is tested by comparing tzname() with the text "UTC". A naive date-time returns
    // None, which differs from the text and is refused.
    py::object name = steal(PyObject_CallMethodNoArgs(dt, names().tzname));
    py::object utc = steal(PyUnicode_FromString("UTC"));
    int ne = PyObject_RichCompareBool(name.ptr(), utc.ptr(), Py_NE);
    if (ne < 0) throw ErrorSet();
    if (ne) refuse("[" + format_text(dt) + "] should be UTC time zone in [year] parameter.");
    py::object f[5];
    for (int k = 0; k < 5; ++k) f[k] = steal(PyObject_GetAttr(dt, names().*DATE_FIELDS[k]));
    py::object s = steal(PyObject_GetAttr(dt, names().second));
    // `second` is read as a double, so the seconds reach julian_of as a number and not as their
    // own object.
    double second = PyFloat_AsDouble(s.ptr());
    if (second == -1.0 && PyErr_Occurred()) throw ErrorSet();
    return julian_of(f[0].ptr(), f[1].ptr(), f[2].ptr(), f[3].ptr(), f[4].ptr(), nullptr, second);
}

}  // namespace

// Dispatches on the exact type of `year`: a tuple, a str, the module global `datetime` class, or
// anything else, which is turned into an int.
py::object utc_to_julian_any(PyObject* year, PyObject* month, PyObject* day, PyObject* hour, PyObject* minute,
                             double second) {
    ensure_originals();
    PyTypeObject* type = Py_TYPE(year);
    if (type == &PyTuple_Type) {
        Py_ssize_t n = PyTuple_GET_SIZE(year);
        // Only exactly six items are accepted. The two messages follow Python's unpacking errors
        // for too many and too few values.
        if (n != 6) {
            if (n > 6)
                PyErr_Format(PyExc_ValueError, "too many values to unpack (expected %zd)", static_cast<Py_ssize_t>(6));
            else
                PyErr_Format(PyExc_ValueError, "need more than %zd value%.1s to unpack", n, n == 1 ? "" : "s");
            throw ErrorSet();
        }
        PyObject* items[6];
        for (int k = 0; k < 6; ++k) items[k] = PyTuple_GET_ITEM(year, k);
        // Items 1 to 4 must be None or exact ints. The year and the seconds are not checked here.
        for (int k = 1; k <= 4; ++k) {
            if (items[k] != Py_None && !PyLong_CheckExact(items[k])) {
                wrong_type("int", items[k]);
                throw ErrorSet();
            }
        }
        // The seconds may be any object that converts to a float. -1.0 with an error pending is a
        // failure.
        double sec = PyFloat_CheckExact(items[5]) ? PyFloat_AS_DOUBLE(items[5]) : PyFloat_AsDouble(items[5]);
        if (sec == -1.0 && PyErr_Occurred()) throw ErrorSet();
        return julian_of(items[0], items[1], items[2], items[3], items[4], nullptr, sec);
    }
    // Text is parsed with the module global `parser.parse`, and the result must then be in UTC.
    if (type == &PyUnicode_Type) {
        py::object parser = global(&Interned::parser);
        py::object parse = steal(PyObject_GetAttr(parser.ptr(), names().parse));
        py::object dt = steal(PyObject_CallOneArg(parse.ptr(), year));
        return julian_of_datetime(dt.ptr());
    }
    py::object dtcls = global(&Interned::datetime);
    // The type test is identity with the module global class, so a date-time subclass falls
    // through to int(year).
    if (reinterpret_cast<PyObject*>(type) == dtcls.ptr()) return julian_of_datetime(year);
    py::object y = steal(PyNumber_Long(year));
    return julian_of(y.ptr(), month, day, hour, minute, nullptr, second);
}

// Builds the date-time from C ints when `datetime` is the interpreter's own module. Otherwise it
// calls the global class with `tzinfo=UTC`, which validates the fields.
py::object make_utc_datetime(const julian::Fields& f) {
    ensure_originals();
    if (datetime_original()) {
        return steal(g.datetime_api->DateTime_FromDateAndTime(f.year, f.month, f.day, f.hour, f.minute, f.second,
                                                              f.microsecond, g.utc, g.datetime_api->DateTimeType));
    }
    py::object cls = global(&Interned::datetime);
    py::object args =
        steal(Py_BuildValue("(iiiiiii)", f.year, f.month, f.day, f.hour, f.minute, f.second, f.microsecond));
    py::object kw = steal(PyDict_New());
    py::object zone = utc_zone();
    if (PyDict_SetItem(kw.ptr(), names().tzinfo, zone.ptr()) < 0) throw ErrorSet();
    return steal(PyObject_Call(cls.ptr(), args.ptr(), kw.ptr()));
}

// The offset 0 gives the UTC suffix, as in '2024-07-22 04:00:00+00:00'.
py::object utc_text(const julian::Fields& f) {
    char buf[64];
    int n = julian::format_timestamp(buf, f, 0);
    return ascii_text(buf, n);
}

// Worked for 2440587.5: x = 2440588.0, and modf splits it into re = 0.0 and count = 2440588.0.
py::object julian_to_utc_py(double julian_day) {
    using M = PyMath;
    ensure_originals();
    julian::Fields fast;
    // The fast form stands for math.modf and the arithmetic: only while the
    // module global `math` is the interpreter's own module.
    if (math_original() && julian::julian_to_utc(julian_day, fast)) return make_utc_datetime(fast);

    py::object math = global(&Interned::math);
    py::object modf = steal(PyObject_GetAttr(math.ptr(), names().modf));
    PyNum x = M::f(julian_day) + M::f(0.5);
    py::object parts[2];
    {
        py::object r = steal(PyObject_CallOneArg(modf.ptr(), x.ptr()));
        unpack(r.ptr(), 2, parts);
    }
    PyNum re(parts[0]), count(parts[1]);
    // From the Gregorian start onward: for the epoch, a = trunc(171605 / 36524.25) = 4, and count
    // becomes 2440598 + 4 - 1 = 2440601.
    if (count >= M::i(2299161)) {
        PyNum a = M::trunc(M::div((count + M::i(10)) - M::i(2268993), M::f(36524.25)));
        count = ((count + M::i(10)) + a) - M::trunc(M::div(a + M::i(3), M::i(4)));
    }
    // For the epoch, Y = trunc(2440601 / 365.25) - 4712 = 1970. Y is the year passed to the
    // date-time, while `y` only serves to count days from March.
    PyNum Y = M::trunc(M::div(count, M::f(365.25))) - M::i(4712);
    PyNum y = Y;
    PyNum muYD;
    // One step back suffices for every date the calendar can hold.  For a
    // count so large that a step of one year no longer changes the real
    // product, stepping would never end; the year is out of range then
    // anyway and the date-time class reports it below.
    for (int steps = 0;; ++steps) {
        // For the epoch, y = 1970 gives muYD = 2440601 - 2440600 - 1 = 0, below 59, so y steps to
        // 1969. That gives 365, and the loop stops.
        muYD = (count - M::trunc((y + M::i(4712)) * M::f(365.25))) - M::i(1);
        if (muYD >= M::i(59) || steps == 16) break;
        y = y - M::i(1);
    }
    // For the epoch, m = trunc(429 / 30.61) - 1 = 13, so Mo = 1. Then D = trunc(365 - 428 + 63 +
    // 1) = 1, giving January 1.
    PyNum m = M::trunc(M::div((muYD + M::i(1)) + M::i(63), M::f(30.61))) - M::i(1);
    PyNum Mo = m > M::i(12) ? m - M::i(12) : m;
    PyNum D = M::trunc(((muYD - M::trunc(M::f(30.61) * (m + M::i(1)))) + M::i(63)) + M::i(1));
    PyNum hh, mm;
    {
        // Each modf splits off one unit: first the hours from the fraction of the day, then the
        // minutes from the fraction of the hour.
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
    // The microsecond is the fraction of the seconds × 1000 × 1000. Every part is truncated before
    // the date-time class receives it.
    PyNum ss = re * M::i(60);
    PyNum ms = ((ss - M::trunc(ss)) * M::i(1000)) * M::i(1000);
    py::object cls = global(&Interned::datetime);
    py::object args = steal(PyTuple_Pack(7, Y.ptr(), Mo.ptr(), D.ptr(), M::trunc(hh).ptr(), M::trunc(mm).ptr(),
                                         M::trunc(ss).ptr(), M::trunc(ms).ptr()));
    py::object kw = steal(PyDict_New());
    py::object zone = utc_zone();
    if (PyDict_SetItem(kw.ptr(), names().tzinfo, zone.ptr()) < 0) throw ErrorSet();
    return steal(PyObject_Call(cls.ptr(), args.ptr(), kw.ptr()));
}

}  // namespace orbisk::astronomy
