// Astronomy.moon: the moon's position, illumination and phase at an instant,
// and its rise and set within the following 24 hours.
#include <optional>

#include "module/pybind.hpp"
#include "astronomy/bindings.hpp"
#include "astronomy/moon_steps.hpp"
#include "astronomy/pylayer.hpp"

namespace orbisk::astronomy {

namespace {

namespace ms = moon_steps;

template <class N>
struct Position {
    N azimuth;   // from the south, positive west
    N altitude;  // refraction included
    N distance;  // kilometres
    N parallactic;
};

// The moon's horizontal place for west longitude and latitude in degrees;
// `day_number` gives the day number once the radians are formed.
template <class Pol, class D>
Position<typename Pol::N> moon_position(Pol& m, double longitude, double latitude, D&& day_number) {
    using N = typename Pol::N;
    N lw = m.f(-longitude) * m.rad();
    N phi = m.f(latitude) * m.rad();
    N d = day_number();
    auto mc = ms::moonCoords(m, d);
    N H = m.siderealTime(d, lw) - mc.ra;
    N h = m.altitude(H, phi, mc.dec);
    N pa = ms::parallacticAngle(m, H, phi, mc.dec);
    h = h + ms::astroRefraction(m, h);
    N az = m.azimuth(H, phi, mc.dec);
    return {az, h, mc.dist, pa};
}

// The double form: every step is our own.
struct MoonD : DPolicy {
    const Frame* fr = nullptr;
    double lon = 0, lat = 0;
    double jd0 = 0;  // Julian day of the requested instant (whole seconds)

    // The date-time of the position step, built from integer fields and a
    // real second; the date-time class refuses what it would refuse.
    static julian::Fields fields_of(const julian::Fields& f, double second) {
        julian::Fields g = f;
        double s = DMath::trunc(second);
        double us = DMath::trunc(((second - s) * 1000) * 1000);
        if (s < 0 || s > 59 || us < 0 || us > 999999) {
            g.second = s < -1e9 ? -1000000000 : (s > 1e9 ? 1000000000 : static_cast<int>(s));
            g.microsecond = us < -1e9 ? -1000000000 : (us > 1e9 ? 1000000000 : static_cast<int>(us));
            make_utc_datetime(g);  // raises
        }
        g.second = static_cast<int>(s);
        g.microsecond = static_cast<int>(us);
        if (!julian::valid(g)) make_utc_datetime(g);  // raises
        return g;
    }

    Position<double> position(const julian::Fields& f, double second) {
        julian::Fields g = fields_of(f, second);
        return moon_position(*this, lon, lat, [&] { return julian::utc_to_julian(g) - j2000(); });
    }
    Position<double> position_input(double second) { return position(fr->f, second); }
    double day_number() { return julian::utc_to_julian(fr->f) - j2000(); }

    // The fields `hours` after the requested instant, through the Julian day.
    julian::Fields later(double hours) {
        double j = jd0 + hours / 24.0;
        julian::Fields f;
        if (!julian::julian_to_utc(j, f)) {
            // Outside the calendar: the interpreter's arithmetic and the
            // date-time class say how.
            py::object dt = julian_to_utc_py(j);
            int* out[7] = {&f.year, &f.month, &f.day, &f.hour, &f.minute, &f.second, &f.microsecond};
            for (int k = 0; k < 7; ++k) {
                py::object v = py::reinterpret_steal<py::object>(PyObject_GetAttr(dt.ptr(), names().*DATE_FIELDS[k]));
                if (!v) throw ErrorSet();
                *out[k] = static_cast<int>(PyLong_AsLong(v.ptr()));
                if (PyErr_Occurred()) throw ErrorSet();
            }
        }
        return f;
    }
    double sample(long hours) {
        julian::Fields f = later(static_cast<double>(hours));
        double second = f.second + (f.microsecond / 1000.0) / 1000.0;
        return position(f, second).altitude;
    }
    py::object offset_text(double hours) { return utc_text(later(hours)); }
    static long to_long(double p) { return static_cast<long>(p); }
};

// The interpreter's objects: lookups on the class at each use.
struct MoonPy : PyMath {
    const Frame* fr = nullptr;
    double lon = 0, lat = 0;
    using PyMath::PyMath;

    // The date-time of the position step.
    py::object make_datetime(PyObject* const ymdhm[5], double second) const {
        py::object args[7];
        for (int k = 0; k < 5; ++k) {
            PyObject* v = PyNumber_Long(ymdhm[k]);
            if (!v) throw ErrorSet();
            args[k] = py::reinterpret_steal<py::object>(v);
        }
        PyNum s = PyMath::f(second);
        PyNum whole = trunc(s);
        args[5] = whole.obj();
        args[6] = trunc((s - whole) * i(1000) * i(1000)).obj();
        py::object cls_dt = global(&Interned::datetime);
        py::object tuple =
            py::reinterpret_steal<py::object>(PyTuple_Pack(7, args[0].ptr(), args[1].ptr(), args[2].ptr(),
                                                           args[3].ptr(), args[4].ptr(), args[5].ptr(), args[6].ptr()));
        if (!tuple) throw ErrorSet();
        py::dict kw = new_dict();
        kw["tzinfo"] = utc_zone();
        PyObject* r = PyObject_Call(cls_dt.ptr(), tuple.ptr(), kw.ptr());
        if (!r) throw ErrorSet();
        return py::reinterpret_steal<py::object>(r);
    }

    Position<PyNum> position(PyObject* const ymdhm[5], double second) {
        py::object dt = make_datetime(ymdhm, second);
        return moon_position(*this, lon, lat, [&] { return to2000Year(dt); });
    }
    Position<PyNum> position_input(double second) {
        PyObject* f[5];
        for (int k = 0; k < 5; ++k) f[k] = fr->fields[k].ptr();
        return position(f, second);
    }
    PyNum day_number() const { return to2000Year(fr->input_dt); }

    // hoursLater(inputDateTime, hours)
    py::object later(const PyNum& hours) const {
        PyNum j = UTCtoJulian(fr->input_dt);
        return JulianToUTC(j + div(hours, i(24)));
    }
    PyNum sample(long hours) {
        py::object dt = later(i(hours));
        py::object f[5];
        PyObject* raw[5];
        for (int k = 0; k < 5; ++k) {
            PyObject* v = PyObject_GetAttr(dt.ptr(), names().*DATE_FIELDS[k]);
            if (!v) throw ErrorSet();
            f[k] = py::reinterpret_steal<py::object>(v);
            if (!PyLong_CheckExact(v)) {
                wrong_type("int", v);
                throw ErrorSet();
            }
            raw[k] = v;
        }
        PyNum sec = PyNum(py::reinterpret_steal<py::object>(PyObject_GetAttr(dt.ptr(), names().second)));
        if (!sec.ptr()) throw ErrorSet();
        PyNum us = PyNum(py::reinterpret_steal<py::object>(PyObject_GetAttr(dt.ptr(), names().microsecond)));
        if (!us.ptr()) throw ErrorSet();
        PyNum second = sec + div(div(us, i(1000)), i(1000));
        double s = PyFloat_AsDouble(second.ptr());
        if (s == -1.0 && PyErr_Occurred()) throw ErrorSet();
        return position(raw, s).altitude;
    }
    py::object offset_text(const PyNum& hours) const {
        py::object dt = later(hours);
        PyObject* s = PyObject_Str(dt.ptr());
        if (!s) throw ErrorSet();
        return py::reinterpret_steal<py::object>(s);
    }
    static long to_long(const PyNum& p) {
        long v = PyLong_AsLong(p.ptr());
        if (v == -1 && PyErr_Occurred()) throw ErrorSet();
        return v;
    }
};

template <class Pol>
py::dict moon_core(Pol& m, const Frame& fr, Named<MOON_PARAMS> args, double second) {
    using N = typename Pol::N;

    // Position at the instant.
    Position<N> pos = m.position_input(second);
    py::dict result = open_result(K_Moon, fr, location(args));
    put(result, K_Azimuth, Pol::obj(m.i(180) + m.div(pos.azimuth, m.rad())));
    put(result, K_Altitude, Pol::obj(m.div(pos.altitude, m.rad())));
    put(result, K_Distance, Pol::obj(pos.distance));
    py::dict phase = new_dict();
    put(phase, K_parallacticAngle, Pol::obj(m.div(pos.parallactic, m.rad())));

    // Illumination and phase, from the instant alone.
    N d = m.day_number();
    auto mc = ms::moonCoords(m, d);
    auto [sdec, sra] = m.sunCoords(d);
    auto ill = ms::illumination(m, mc.ra, mc.dec, mc.dist, sdec, sra);
    put(phase, K_fraction, Pol::obj(ill.fraction));
    long p = Pol::to_long(m.trunc(ill.phase * m.i(360) + m.f(0.5)));
    put(phase.ptr(), K_phaseName, phase_name_text(ms::phase_name(p)));
    put(phase, K_angle, Pol::obj(m.div(ill.angle, m.rad())));

    // Rise and set within the next 24 hours: the altitude sampled every hour
    // against a horizon offset of 0.133 degrees, a parabola through each run
    // of three samples, its zeros within the run.
    N hc = m.f(0.133) * m.rad();
    N h0 = pos.altitude - hc;
    N zero = m.i(0);
    bool allUp = h0 > zero, allDown = h0 <= zero;
    std::optional<N> rise, set;
    for (long i = 1; i <= 23; i += 2) {
        N h1 = m.sample(i) - hc;
        N h2 = m.sample(i + 1) - hc;
        allUp = allUp && h1 > zero && h2 > zero;
        allDown = allDown && h1 <= zero && h2 <= zero;
        auto par = ms::parabola(m, h0, h1, h2);
        if (!par.degenerate) {
            if (par.roots == 1) {
                if (h0 < zero)
                    rise = m.i(i) + par.x1;
                else
                    set = m.i(i) + par.x1;
            } else if (par.roots == 2) {
                rise = par.ye < zero ? m.i(i) + par.x2 : m.i(i) + par.x1;
                set = par.ye < zero ? m.i(i) + par.x1 : m.i(i) + par.x2;
            }
        }
        if (rise && set) break;
        h0 = h2;
    }
    // An event that is not found within the 24 hours is None; the moon then
    // stays up or down, as every sampled altitude says.
    put(phase, K_Rise, rise ? m.offset_text(*rise) : py::object(py::none()));
    put(phase, K_Set, set ? m.offset_text(*set) : py::object(py::none()));
    bool none = !rise && !set;
    put(phase.ptr(), K_AlwaysUp, (none && allUp) ? Py_True : Py_False);
    put(phase.ptr(), K_AlwaysDown, (none && allDown) ? Py_True : Py_False);
    put(result, K_Phase, phase);
    return result;
}

}  // namespace

PyObject* moon(Args& a) {
    const auto p = named<MOON_PARAMS>(a);
    PyObject* cls = a.recv;
    check_observer(p.real<"longitude">(), p.real<"latitude">(), nullptr);
    Frame fr;
    run_frame(fr, date_fields(p));
    // The position step takes exact integers for the date and a real
    // second.
    for (int k = 0; k < 5; ++k) {
        PyObject* v = fr.fields[k].ptr();
        if (!PyLong_CheckExact(v)) {
            wrong_type("int", v);
            throw ErrorSet();
        }
    }
    PyObject* s = fr.fields[5].ptr();
    double second = PyFloat_CheckExact(s) ? PyFloat_AS_DOUBLE(s) : PyFloat_AsDouble(s);
    if (second == -1.0 && PyErr_Occurred()) throw ErrorSet();
    if (fr.dt_orig && all_original(cls, SKY_ALL) && math_original()) {
        MoonD m;
        m.fr = &fr;
        m.lon = p.real<"longitude">();
        m.lat = p.real<"latitude">();
        m.jd0 = julian::utc_to_julian(fr.f);
        return moon_core(m, fr, p, second).release().ptr();
    }
    MoonPy m(cls);
    m.fr = &fr;
    m.lon = p.real<"longitude">();
    m.lat = p.real<"latitude">();
    return moon_core(m, fr, p, second).release().ptr();
}

}  // namespace orbisk::astronomy
