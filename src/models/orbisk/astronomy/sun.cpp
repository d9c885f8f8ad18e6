// Astronomy.sun: the sun's azimuth and altitude at an instant and the UTC
// times of the sun events of the solar day whose transit lies nearest to it.
#include <algorithm>
#include <optional>
#include <type_traits>
#include <vector>

#include "module/pybind.hpp"
#include "module/interned.hpp"
#include "module/kept.hpp"
#include "astronomy/bindings.hpp"
#include "astronomy/pylayer.hpp"
#include "astronomy/sun_events.hpp"

namespace orbisk::astronomy {

namespace {

// The day number of the frame's instant, in each policy.
struct SunD : DPolicy {
    std::optional<sun_events::SetRows<SunD>> rows;

    double day_number(const Frame& fr) {
        return julian::utc_to_julian(fr.f.year, fr.f.month, fr.f.day, fr.f.hour, fr.f.minute,
                                     static_cast<double>(fr.f.second)) -
               j2000();
    }
    // The rows share everything but the altitude.
    bool set_time(double h, double lw, double phi, double dec, double n, double M, double L, double& out) {
        if (!rows) rows.emplace(*this, lw, phi, dec, n, M, L);
        return (*rows)(h, out);
    }
};

struct SunPy : PyMath {
    using PyMath::PyMath;
    PyNum day_number(const Frame& fr) const { return to2000Year(fr.input_dt); }
    bool set_time(const PyNum& h, const PyNum& lw, const PyNum& phi, const PyNum& dec, const PyNum& n, const PyNum& M,
                  const PyNum& L, PyNum& out) {
        return sun_events::getSetJ(*this, h, lw, phi, dec, n, M, L, out);
    }
};

py::object item(PyObject* seq, long k) {
    py::object idx = py::reinterpret_steal<py::object>(PyLong_FromLong(k));
    if (!idx) throw ErrorSet();
    PyObject* r = PyObject_GetItem(seq, idx.ptr());
    if (!r) throw ErrorSet();
    return py::reinterpret_steal<py::object>(r);
}

template <class Pol>
struct Event {
    py::object name;
    typename Pol::N jd;
    py::object text;
};

template <class Pol>
py::dict sun_core(Pol& m, PyObject* cls, const Frame& fr, Named<SUN_PARAMS> p) {
    using N = typename Pol::N;
    namespace se = sun_events;
    const double longitude = p.real<"longitude">(), latitude = p.real<"latitude">();
    const double elevation = p.real<"elevation">();

    // Position at the instant.
    N lw = m.f(-longitude) * m.rad();
    N phi = m.f(latitude) * m.rad();
    N dh = se::observerAngle(m, m.f(elevation));
    N d = m.day_number(fr);
    auto [dec0, ra] = m.sunCoords(d);
    N h = m.siderealTime(d, lw) - ra;
    N az = m.i(180) + m.div(m.azimuth(h, phi, dec0), m.rad());
    N alt = m.div(m.altitude(h, phi, dec0), m.rad());
    py::dict result = open_result(K_Sun, fr, location(p));
    put(result, K_Azimuth, Pol::obj(az));
    put(result, K_Altitude, Pol::obj(alt));
    put(result, K_Distance, steal(PyLong_FromLong(149598000)));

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
    events.push_back({py::reinterpret_borrow<py::object>(text_of(K_noon)), jnoon, m.text(jnoon)});
    events.push_back({py::reinterpret_borrow<py::object>(text_of(K_midnight)), nadir, m.text(nadir)});
    std::vector<py::object> missing;

    PyObject* const table_name = names().sunshine;
    Py_ssize_t rows;
    {
        py::object table = py::reinterpret_steal<py::object>(PyObject_GetAttr(cls, table_name));
        if (!table) throw ErrorSet();
        rows = PyObject_Size(table.ptr());
        if (rows < 0) throw ErrorSet();
    }
    for (Py_ssize_t i = 0; i < rows; ++i) {
        py::object table = py::reinterpret_steal<py::object>(PyObject_GetAttr(cls, table_name));
        if (!table) throw ErrorSet();
        py::object row = item(table.ptr(), static_cast<long>(i));
        double angle = table_angle(item(row.ptr(), 0).ptr());
        N h0 = (m.f(angle) + dh) * m.rad();
        N jset{};  // written by set_time whenever it reports the altitude reached
        bool reached = m.set_time(h0, lw, phi, dec, n, mm, l, jset);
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
    // The events in time order, then those that do not happen, as None.
    py::dict phase = new_dict();
    if constexpr (std::is_same_v<typename Pol::N, double>) {
        // Julian days as doubles: never NaN here (their texts would have
        // failed), so the comparison is a strict order.  A handful of
        // events: a stable insertion sort (libstdc++ 12's std::stable_sort
        // calls its own deprecated get_temporary_buffer, which clang reports).
        const auto earlier = [](const Event<Pol>& x, const Event<Pol>& y) { return x.jd < y.jd; };
        for (auto i = events.begin(); i != events.end(); ++i)
            std::rotate(std::upper_bound(events.begin(), i, *i, earlier), i, std::next(i));
        for (const auto& e : events)
            if (PyDict_SetItem(phase.ptr(), e.name.ptr(), e.text.ptr()) < 0) throw ErrorSet();
    } else {
        // Julian days as the interpreter's objects, whose comparisons a
        // subclass decides: the interpreter's own sort, which stays safe
        // (and stable) whatever they answer.
        py::list list = new_list(static_cast<Py_ssize_t>(events.size()));
        for (std::size_t k = 0; k < events.size(); ++k) {
            PyObject* t = PyTuple_Pack(3, events[k].name.ptr(), events[k].jd.ptr(), events[k].text.ptr());
            if (!t) throw ErrorSet();
            PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(k), t);
        }
        static Kept day_key;
        PyObject* by_day = day_key.get([] {
            Ref item_getter(import_attr("operator", &Interned::itemgetter));
            return item_getter ? PyObject_CallFunction(item_getter.get(), "i", 1) : nullptr;
        });
        if (!by_day) throw ErrorSet();
        py::object sort = py::reinterpret_steal<py::object>(PyObject_GetAttr(list.ptr(), names().sort));
        if (!sort) throw ErrorSet();
        py::dict kw = new_dict();
        kw["key"] = py::reinterpret_borrow<py::object>(by_day);
        py::tuple no_args;
        py::object done = py::reinterpret_steal<py::object>(PyObject_Call(sort.ptr(), no_args.ptr(), kw.ptr()));
        if (!done) throw ErrorSet();
        for (Py_ssize_t k = 0; k < PyList_GET_SIZE(list.ptr()); ++k) {
            PyObject* t = PyList_GET_ITEM(list.ptr(), k);
            if (PyDict_SetItem(phase.ptr(), PyTuple_GET_ITEM(t, 0), PyTuple_GET_ITEM(t, 2)) < 0) throw ErrorSet();
        }
    }
    // A test and a store rather than setdefault: the interpreter's setdefault
    // (CPython 3.13.0) leaves the dictionary corrupt when the resize it needs
    // fails to allocate, and the next insertion crashes.
    for (const auto& name : missing) {
        const int has = PyDict_Contains(phase.ptr(), name.ptr());
        if (has < 0 || (!has && PyDict_SetItem(phase.ptr(), name.ptr(), Py_None) < 0)) throw ErrorSet();
    }
    put(result, K_Phase, phase);
    return result;
}

}  // namespace

PyObject* sun(Args& a) {
    const auto p = named<SUN_PARAMS>(a);
    PyObject* cls = a.recv;
    const double elevation = p.real<"elevation">();
    check_observer(p.real<"longitude">(), p.real<"latitude">(), &elevation);
    Frame fr;
    run_frame(fr, date_fields(p));
    if (fr.dt_orig && all_original(cls, SKY_ALL) && math_original()) {
        SunD m;
        return sun_core(m, cls, fr, p).release().ptr();
    }
    SunPy m(cls);
    return sun_core(m, cls, fr, p).release().ptr();
}

}  // namespace orbisk::astronomy
