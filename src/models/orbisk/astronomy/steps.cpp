// Julian-day operations and the private sky steps of Astronomy.
#include <cmath>

#include "module/pybind.hpp"
#include "astronomy/astronomy.hpp"
#include "astronomy/pylayer.hpp"

namespace orbisk::astronomy {

namespace {

PyObject* new_float(double x) { return PyFloat_FromDouble(x); }

PyObject* small_int(long v) { return PyLong_FromLong(v); }

}  // namespace

// ---------------------------------------------------------------------------
// Julian days

PyObject* UTCtoJulian(Args& a) {
    return guarded([&]() -> PyObject* {
        py::object jd = utc_to_julian_any(a.v[0], a.v[1], a.v[2], a.v[3], a.v[4], a.d[5]);
        return jd.release().ptr();
    });
}

PyObject* JulianToUTC(Args& a) {
    return guarded([&]() -> PyObject* { return julian_to_utc_py(a.d[0]).release().ptr(); });
}

PyObject* to2000Year(Args& a) {
    return guarded([&]() -> PyObject* {
        PyObject* cls = a.recv;
        py::object jd;
        if (is_original(cls, N_UTCtoJulian)) {
            py::object one = py::reinterpret_steal<py::object>(small_int(1));
            py::object zero = py::reinterpret_steal<py::object>(small_int(0));
            jd = utc_to_julian_any(a.v[0], one.ptr(), one.ptr(), zero.ptr(), zero.ptr(), 0.0);
        } else {
            static OpRef u2j{"Astronomy", "UTCtoJulian"};
            PyObject* r = u2j.call(cls, {a.v[0]});
            if (!r) throw py::error_already_set();
            jd = py::reinterpret_steal<py::object>(r);
        }
        if (PyFloat_CheckExact(jd.ptr()) && is_original(cls, N_J20000101))
            return new_float(PyFloat_AS_DOUBLE(jd.ptr()) - 2451545.0);
        py::object j = class_attr(cls, N_J20000101);
        return PyNumber_Subtract(jd.ptr(), j.ptr());
    });
}

// ---------------------------------------------------------------------------
// Sky steps.  Each takes the double form when the class constants it reads
// are the originals and its arguments are plain numbers, else the
// interpreter's objects.

namespace {

bool plain(PyObject* o, double& d) { return as_double(o, d); }

template <class F, class G>
PyObject* run(F&& fast, G&& slow) {
    return guarded([&]() -> PyObject* {
        double r;
        if (fast(r)) return new_float(r);
        return slow().release().ptr();
    });
}

}  // namespace

PyObject* solarMeanAnomaly(Args& a) {
    PyObject* cls = a.recv;
    return run(
        [&](double& r) {
            double d;
            if (!plain(a.v[0], d) || !is_original(cls, N_rad) || !math_original()) return false;
            DMath m;
            r = sky::solarMeanAnomaly(m, d);
            return true;
        },
        [&] {
            PyMath m(cls);
            return sky::solarMeanAnomaly(m, PyNum(py::reinterpret_borrow<py::object>(a.v[0]))).obj();
        });
}

PyObject* eclipticLongitude(Args& a) {
    PyObject* cls = a.recv;
    return run(
        [&](double& r) {
            double M;
            if (!plain(a.v[0], M) || !is_original(cls, N_rad) || !math_original()) return false;
            DMath m;
            r = sky::eclipticLongitude(m, M);
            return true;
        },
        [&] {
            PyMath m(cls);
            return sky::eclipticLongitude(m, PyNum(py::reinterpret_borrow<py::object>(a.v[0]))).obj();
        });
}

PyObject* rightAscension(Args& a) {
    PyObject* cls = a.recv;
    return run(
        [&](double& r) {
            if (!is_original(cls, N_alfa) || !math_original()) return false;
            DMath m;
            r = sky::rightAscension(m, a.d[0], a.d[1]);
            return true;
        },
        [&] {
            PyMath m(cls);
            return sky::rightAscension(m, PyMath::f(a.d[0]), PyMath::f(a.d[1])).obj();
        });
}

PyObject* declination(Args& a) {
    PyObject* cls = a.recv;
    return run(
        [&](double& r) {
            if (!is_original(cls, N_alfa) || !math_original()) return false;
            DMath m;
            r = sky::declination(m, a.d[0], a.d[1]);
            return true;
        },
        [&] {
            PyMath m(cls);
            return sky::declination(m, PyMath::f(a.d[0]), PyMath::f(a.d[1])).obj();
        });
}

PyObject* siderealTime(Args& a) {
    PyObject* cls = a.recv;
    return run(
        [&](double& r) {
            double d, lw;
            if (!plain(a.v[0], d) || !plain(a.v[1], lw) || !is_original(cls, N_rad)) return false;
            DMath m;
            r = sky::siderealTime(m, d, lw);
            return true;
        },
        [&] {
            PyMath m(cls);
            return sky::siderealTime(m, PyNum(py::reinterpret_borrow<py::object>(a.v[0])),
                                     PyNum(py::reinterpret_borrow<py::object>(a.v[1])))
                .obj();
        });
}

namespace {

// The two horizontal-coordinate steps take (H, phi, dec) untested and differ
// only in their formula.
template <class Formula>
PyObject* horizontal_step(Args& a, Formula formula) {
    PyObject* cls = a.recv;
    return run(
        [&](double& r) {
            double H, phi, dec;
            if (!plain(a.v[0], H) || !plain(a.v[1], phi) || !plain(a.v[2], dec) || !math_original()) return false;
            DMath m;
            r = formula(m, H, phi, dec);
            return true;
        },
        [&] {
            PyMath m(cls);
            return formula(m, PyNum(py::reinterpret_borrow<py::object>(a.v[0])),
                           PyNum(py::reinterpret_borrow<py::object>(a.v[1])),
                           PyNum(py::reinterpret_borrow<py::object>(a.v[2])))
                .obj();
        });
}

}  // namespace

PyObject* azimuth(Args& a) {
    return horizontal_step(a, [](auto& m, auto H, auto phi, auto dec) { return sky::azimuth(m, H, phi, dec); });
}

PyObject* altitude(Args& a) {
    return horizontal_step(a, [](auto& m, auto H, auto phi, auto dec) { return sky::altitude(m, H, phi, dec); });
}

PyObject* sunCoords(Args& a) {
    PyObject* cls = a.recv;
    return guarded([&]() -> PyObject* {
        double d;
        constexpr unsigned NEED = bit(N_rad) | bit(N_alfa) | bit(N_solarMeanAnomaly) | bit(N_eclipticLongitude) |
                                  bit(N_declination) | bit(N_rightAscension);
        if (plain(a.v[0], d) && all_original(cls, NEED) && math_original()) {
            DPolicy m;
            auto [dec, ra] = m.sunCoords(d);
            return Py_BuildValue("(dd)", dec, ra);
        }
        PyMath m(cls);
        PyNum M = m.solarMeanAnomaly(PyNum(py::reinterpret_borrow<py::object>(a.v[0])));
        PyNum L = m.eclipticLongitude(M);
        PyNum zero = PyMath::i(0);
        PyNum dec = m.declination(L, zero);
        PyNum ra = m.rightAscension(L, zero);
        return PyTuple_Pack(2, dec.ptr(), ra.ptr());
    });
}

}  // namespace orbisk::astronomy
