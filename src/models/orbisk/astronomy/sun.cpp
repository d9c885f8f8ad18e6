// Astronomy.sun: the sun's azimuth and altitude at an instant and the UTC
// times of the sun events of the solar day whose transit lies nearest to it.
#include <algorithm>
#include <vector>

#include "astronomy.hpp"
#include "pylayer.hpp"
#include "sun_events.hpp"

namespace orbisk::astronomy {

namespace {

// The day number of the frame's instant, in each policy.
struct SunD : DPolicy {
    double day_number(const Frame& fr) {
        return julian::utc_to_julian(fr.f.year, fr.f.month, fr.f.day, fr.f.hour, fr.f.minute,
                                     static_cast<double>(fr.f.second)) -
               j2000();
    }
};

struct SunPy : PyMath {
    using PyMath::PyMath;
    PyNum day_number(const Frame& fr) const { return to2000Year(fr.input_dt); }
};

py::object item(PyObject* seq, long k) {
    py::object idx = py::reinterpret_steal<py::object>(PyLong_FromLong(k));
    if (!idx) throw py::error_already_set();
    PyObject* r = PyObject_GetItem(seq, idx.ptr());
    if (!r) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(r);
}

double known_angle(PyObject* text, bool& known) {
    // The table's own altitude texts, converted once.
    static const struct {
        const char* text;
        double value;
    } KNOWN[] = {{"-0.833", -0.833}, {"-0.3", -0.3}, {"-6", -6.0}, {"-12", -12.0}, {"-18", -18.0}, {"6", 6.0}};
    known = false;
    if (!PyUnicode_CheckExact(text)) return 0;
    for (const auto& k : KNOWN) {
        if (PyUnicode_CompareWithASCIIString(text, k.text) == 0) {
            known = true;
            return k.value;
        }
    }
    return 0;
}

// float(x) as the interpreter converts it.
double to_real(PyObject* x) {
    bool known;
    double v = known_angle(x, known);
    if (known) return v;
    PyObject* f = PyNumber_Float(x);
    if (!f) throw py::error_already_set();
    v = PyFloat_AS_DOUBLE(f);
    Py_DECREF(f);
    return v;
}

template <class Pol>
struct Event {
    py::object name;
    typename Pol::N jd;
    py::object text;
};

template <class Pol>
py::dict sun_core(Pol& m, PyObject* cls, const Frame& fr, Args& a) {
    using N = typename Pol::N;
    namespace se = sun_events;
    const double longitude = a.d[0], latitude = a.d[1], elevation = a.d[2];

    // Position at the instant.
    N lw = m.f(-longitude) * m.rad();
    N phi = m.f(latitude) * m.rad();
    N dh = se::observerAngle(m, m.f(elevation));
    N d = m.day_number(fr);
    auto [dec0, ra] = m.sunCoords(d);
    N h = m.siderealTime(d, lw) - ra;
    N az = m.i(180) + m.div(m.azimuth(h, phi, dec0), m.rad());
    N alt = m.div(m.altitude(h, phi, dec0), m.rad());
    py::dict result = open_result("Sun", fr, a);
    result["Azimuth"] = Pol::obj(az);
    result["Altitude"] = Pol::obj(alt);
    result["Distance"] = py::int_(149598000);

    // Events of the solar day: the instant's day number enters only through
    // the cycle number.
    N n = se::julianCycle(m, d, lw);
    N ds = se::approxTransit(m, m.i(0), lw, n);
    N mm = m.solarMeanAnomaly(ds);
    N l = m.eclipticLongitude(mm);
    N dec = m.declination(l, m.i(0));
    N jnoon = se::solarTransitJ(m, ds, mm, l);
    N nadir = jnoon - m.f(0.5);
    std::vector<Event<Pol>> events;
    events.reserve(14);
    events.push_back({py::str("noon"), jnoon, m.text(jnoon)});
    events.push_back({py::str("midnight"), nadir, m.text(nadir)});
    std::vector<py::object> missing;

    static PyObject* table_name = PyUnicode_InternFromString("_sunshine");
    if (!table_name) throw py::error_already_set();
    Py_ssize_t rows;
    {
        py::object table = py::reinterpret_steal<py::object>(PyObject_GetAttr(cls, table_name));
        if (!table) throw py::error_already_set();
        rows = PyObject_Size(table.ptr());
        if (rows < 0) throw py::error_already_set();
    }
    for (Py_ssize_t i = 0; i < rows; ++i) {
        py::object table = py::reinterpret_steal<py::object>(PyObject_GetAttr(cls, table_name));
        if (!table) throw py::error_already_set();
        py::object row = item(table.ptr(), static_cast<long>(i));
        double angle = to_real(item(row.ptr(), 0).ptr());
        N h0 = (m.f(angle) + dh) * m.rad();
        N jset;
        bool reached = se::getSetJ(m, h0, lw, phi, dec, n, mm, l, jset);
        py::object morning = item(row.ptr(), 1);
        py::object evening = item(row.ptr(), 2);
        if (!reached) {
            // The sun does not pass through this altitude that day (polar
            // day or night for it): neither event happens.
            missing.push_back(morning);
            missing.push_back(evening);
            continue;
        }
        N jrise = jnoon - (jset - jnoon);
        py::object trise = m.text(jrise);
        events.push_back({morning, jrise, trise});
        py::object tset = m.text(jset);
        events.push_back({evening, jset, tset});
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const Event<Pol>& x, const Event<Pol>& y) { return x.jd < y.jd; });

    // The events in time order, then those that do not happen, as None.
    py::dict phase;
    for (const auto& e : events)
        if (PyDict_SetItem(phase.ptr(), e.name.ptr(), e.text.ptr()) < 0) throw py::error_already_set();
    for (const auto& name : missing)
        if (!PyDict_SetDefault(phase.ptr(), name.ptr(), Py_None)) throw py::error_already_set();
    result["Phase"] = phase;
    return result;
}

}  // namespace

PyObject* sun(Args& a) {
    return guarded([&]() -> PyObject* {
        PyObject* cls = a.recv;
        check_observer(a.d[0], a.d[1], &a.d[2]);
        Frame fr;
        run_frame(fr, a, 3);
        if (all_original(cls, SKY_ALL) && math_original() && datetime_original()) {
            SunD m;
            return sun_core(m, cls, fr, a).release().ptr();
        }
        SunPy m(cls);
        return sun_core(m, cls, fr, a).release().ptr();
    });
}

}  // namespace orbisk::astronomy
