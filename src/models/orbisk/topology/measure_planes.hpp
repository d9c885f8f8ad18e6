// The planes a ring or line is measured in, and the registry and the
// projection operations behind them, as the module's class Projection finds
// them: our own Gauss-Kruger and Albers projections computed in C++, a
// redefined operation called through the interpreter.  The members that run
// once per vertex are here, in the header, so that the calculators inline
// them.
#pragma once

#include <Python.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "module/convert.hpp"
#include "module/op_refs.hpp"
#include "module/own_lookups.hpp"
#include "projection/albers.hpp"
#include "projection/gauss_kruger.hpp"
#include "projection/zones.hpp"
#include "topology/measure_common.hpp"
#include "topology/measure_vertices.hpp"

namespace orbisk::topology::measuring {

namespace pj = orbisk::projection;

// ---------------------------------------------------------------------------
// The registry, through the module's own class Projection.

// `crs in Projection.datum`: 1, 0, or -1 with an error set.  `quiet` tells
// whether the lookups ran no Python code (a plain class and an exact dict).
inline int in_registry(PyObject* crs, bool* quiet = nullptr) {
    Ref cls(module_global(names().projection));
    if (!cls) return -1;
    Ref registry(PyObject_GetAttr(cls.get(), names().datum));
    if (!registry) return -1;
    if (quiet) *quiet = Py_IS_TYPE(cls.get(), &PyType_Type) && PyDict_CheckExact(registry.get());
    return PyDict_CheckExact(registry.get()) ? PyDict_Contains(registry.get(), crs)
                                             : PySequence_Contains(registry.get(), crs);
}

// Projection.datum[crs].<field> as a double.
inline bool record_field(PyObject* crs, PyObject* field, double& out) {
    Ref cls(module_global(names().projection));
    if (!cls) return false;
    Ref registry(PyObject_GetAttr(cls.get(), names().datum));
    if (!registry) return false;
    Ref record(PyObject_GetItem(registry.get(), crs));
    if (!record) return false;
    Ref value(PyObject_GetAttr(record.get(), field));
    return value && to_double(value.get(), out);
}

// The projection operations that measurement uses, as the module's
// class Projection finds them.  Our own operations are computed here, in
// C++; an operation that a replacement class or an assignment has redefined
// is called with keyword arguments, and its results are taken as real
// numbers.
class Operations {
public:
    enum Which { CentralMeridian, GaussKruger, Albers, COUNT };

    // Looks the class up now; false with an error set.
    bool lookup() {
        cls_.reset(module_global(names().projection));
        if (!cls_) return false;
        for (int k = 0; k < COUNT; ++k) own_[k] = is_own(static_cast<Which>(k));
        return true;
    }
    bool own(Which w) const { return own_[w]; }
    bool all_own() const { return own_[0] && own_[1] && own_[2]; }

    // cls.<operation>(**kw) with the values given in order, through the
    // table of operations called, which guards a redefinition that calls back
    // into the measurement; the result is a new reference.
    PyObject* call(Which w, std::initializer_list<PyObject*> values) {
        return ROWS[w].ref->call(cls_.get(), values, kwnames(w));
    }

private:
    // Each operation's row: the keyword names it is called with and its entry
    // in the table of operations called (module/op_refs.hpp), which names
    // it, in the order of Which.
    struct Row {
        PyObject* Interned::* kwnames;
        OpRef* ref;
    };
    static constexpr Row ROWS[COUNT] = {
        {&Interned::longitude_only, &ops::centralMeridian},
        {&Interned::gauss_kruger_forward_kw, &ops::gaussKruger},
        {&Interned::conic_forward_kw, &ops::albers},
    };
    static PyObject* kwnames(Which w) { return names().*ROWS[w].kwnames; }
    // Whether the class finds Projection's own operation (OpRef's test),
    // found without any Python code.
    bool is_own(Which w) const {
        const int own = ROWS[w].ref->is_own(cls_.get());
        if (own < 0) {
            // Finding our own operation runs no Python code.
            PyErr_Clear();
            return false;
        }
        return own != 0;
    }

    Ref cls_;
    bool own_[COUNT] = {};
};

// The first two values of an operation's result, x, y = result.
inline bool result_pair(PyObject* result, double& x, double& y) {
    if (!result) return false;
    Ref owned(result);
    Ref xo, yo;
    return unpack2(result, xo, yo) && to_double(xo.get(), x) && to_double(yo.get(), y);
}

inline Ref float_of(double v) {
    Ref f(PyFloat_FromDouble(v));
    if (!f) throw ErrorSet();
    return f;
}

// Projection.centralMeridian(longitude=...) of a real longitude.
inline bool central_meridian(Operations& ops, double longitude, double& out) {
    if (!ops.own(Operations::CentralMeridian)) {
        Ref lon = float_of(longitude);
        Ref r(ops.call(Operations::CentralMeridian, {lon.get()}));
        return r && to_double(r.get(), out);
    }
    if (!within(longitude, -180, 180)) return pj::raise_range_error("longitude", longitude, 180), false;
    out = pj::central_meridian_of(longitude);
    return true;
}

inline long long crs_code(PyObject* crs) {
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(crs, &overflow);
    return overflow ? 0 : v;
}

// Longitudes 180 and -180 name one meridian, which the zones put in zone 31
// (central meridian -177).  About a meridian west of 0 the measurement takes
// it as -180, about one east of 0 as 180: the name on the meridian's own
// side, so that a vertex on the 180th meridian is projected 3 degrees from
// the meridian -177, not 357.  Every other longitude is taken as it is.
inline double beside(double meridian, double lon) {
    if (lon == 180 && meridian < 0) return -180;
    if (lon == -180 && meridian > 0) return 180;
    return lon;
}

// Projection.gaussKruger(centralMeridian=, longitude=, latitude=, crs=) with
// the zone prefix taken off the easting: every point projected about one
// meridian lies in one plane.
struct GaussPlane {
    Operations& ops;
    PyObject* crs = nullptr;
    const pj::MeridianArc* arc = nullptr;
    bool ready = false;
    pj::GaussKruger gk{};

    GaussPlane(Operations& o, PyObject* c) : ops(o), crs(c), arc(pj::meridian_arc(crs_code(c))) {}

    // The zone number in front of a forward easting, from the point's own
    // longitude.
    static bool prefix_zone(double lon, double& zone, Failure& failure) {
        MathState st;
        zone = pj::gauss_kruger_prefix_zone(lon, st);
        return st.ok() || failure.math_error(st.error);
    }

    // What our own operation finds before any coordinate: the spheroid of
    // crs, through the registry.
    bool set_up() {
        if (!arc) return fail("Invalid [crs] parameter."), false;
        if (!ready) {
            Ref cls(module_global(names().projection));
            double a;
            if (!cls || !pj::spheroid_axis(cls.get(), crs, a)) return false;
            gk = pj::GaussKruger::of(*arc, a);
            ready = true;
        }
        return true;
    }

    // Our own operation on a set-up plane: no Python code, no Python error.
    bool forward(double meridian, double lon, double lat, double& x, double& y, Failure& failure) const {
        lon = beside(meridian, lon);
        double zone;
        if (!prefix_zone(lon, zone, failure)) return false;
        if (!within(meridian, -180, 180)) return failure.range("centralMeridian", meridian, 180);
        if (!within(lon, -180, 180)) return failure.range("longitude", lon, 180);
        if (!within(lat, -90, 90)) return failure.range("latitude", lat, 90);
        const pj::GaussKruger::Plane p = gk.forward(lon, lat, meridian, zone);
        x = p.easting - zone * 1000000.0;
        y = p.northing;
        return true;
    }

    bool project(double meridian, double lon, double lat, double& x, double& y) {
        Failure failure;
        if (!ops.own(Operations::GaussKruger)) {
            lon = beside(meridian, lon);
            Ref cm = float_of(meridian), lo = float_of(lon), la = float_of(lat);
            double e, zone;
            if (!result_pair(ops.call(Operations::GaussKruger, {cm.get(), lo.get(), la.get(), crs}), e, y))
                return false;
            if (!prefix_zone(lon, zone, failure)) return failure.raise();
            x = e - zone * 1000000.0;
            return true;
        }
        return set_up() && (forward(meridian, lon, lat, x, y, failure) || failure.raise());
    }
};

// How one ring is measured: in a plane (Gauss-Kruger, the input's own,
// Albers), found degenerate (a ring wider than a zone along one parallel),
// or on the spheroid as a geodesic polygon (a ring wider than a zone across
// the equator).
enum class Branch : std::uint8_t { Gauss, Cartesian, Albers, Flat, Geodesic };

// A longitude turned half a turn about the poles: a ring or segment that
// crosses the 180th meridian is measured as the same shape across the
// meridian 0.  The zone boundaries stay zone boundaries, and every measure
// depends on longitude differences alone.
inline double half_turn(double lon) { return lon > 0 ? lon - 180 : lon + 180; }

// Whether consecutive longitudes (the last with the first) jump by more
// than half a turn: a ring crossing or touching the 180th meridian.
inline bool jumps(const std::vector<double>& lon) {
    for (std::size_t i = 0, j = lon.size() - 1; i < lon.size(); j = i++)
        if (std::fabs(lon[i] - lon[j]) > 180) return true;
    return false;
}

// The plane of one ring, chosen from its bounds.
struct RingPlane {
    Branch branch = Branch::Cartesian;
    GaussPlane gauss;
    bool turned = false;                                      // longitudes taken by half_turn
    double meridian = 0;                                      // Gauss-Kruger
    double cm = 0, origin = 0, parallel1 = 0, parallel2 = 0;  // Albers
    double top = 0;                                           // the latitude farthest from the equator
    bool mirrored = false;
    bool ready = false;
    pj::Albers albers{};

    RingPlane(Operations& ops, PyObject* crs) : gauss(ops, crs) {}

    // Looks the class, its operations and the registry up again, as each
    // call does: Python code run since the last call (a vertex's own
    // conversion, a redefined operation) may have changed any of them.
    bool refresh() {
        if (branch == Branch::Cartesian) return true;
        ready = false;
        gauss.ready = false;
        return gauss.ops.lookup();
    }

    // The longitude as this ring's plane takes it.
    double longitude(double lon) const { return turned ? half_turn(lon) : lon; }

    // What our own projection finds before any coordinate (the registry, the
    // cone's parameters), with the failures its first call would raise.
    bool set_up() {
        if (branch == Branch::Gauss) return gauss.set_up();
        if (branch != Branch::Albers || ready) return true;
        if (!within(cm, -180, 180)) return pj::raise_range_error("centralMeridian", cm, 180), false;
        if (!within(origin, -90, 90)) return pj::raise_range_error("originLatitude", origin, 90), false;
        if (!within(parallel1, -90, 90)) return pj::raise_range_error("parallel1", parallel1, 90), false;
        if (!within(parallel2, -90, 90)) return pj::raise_range_error("parallel2", parallel2, 90), false;
        MathState st;
        albers = pj::Albers::setup(0.0, cm, origin, parallel1, parallel2, st);
        if (!st.ok()) return raise_math_error(st.error), false;
        Ref cls(module_global(names().projection));
        if (!cls || !pj::spheroid_axis(cls.get(), gauss.crs, albers.a)) return false;
        ready = true;
        return true;
    }

    // Our own projection of a position on a set-up plane: no Python code,
    // and a failure only recorded, so that it can run without the lock.
    bool project_own(double lon, double lat, double& x, double& y, Failure& failure) const {
        switch (branch) {
        case Branch::Cartesian:
            x = lon;
            y = lat;
            return true;
        case Branch::Gauss: return gauss.forward(meridian, lon, lat, x, y, failure);
        case Branch::Albers: {
            lat = std::fabs(lat);
            if (!within(lon, -180, 180)) return failure.range("longitude", lon, 180);
            if (!within(lat, -90, 90)) return failure.range("latitude", lat, 90);
            MathState st;
            const pj::Albers::Pair r = albers.forward(lon, lat, st);
            if (!st.ok()) return failure.math_error(st.error);
            x = r.first;
            y = r.second;
            return true;
        }
        case Branch::Flat: x = y = 0.0; return true;
        case Branch::Geodesic: return check_position(lon, lat, x, y, failure);
        }
        return false;
    }

    // The projection of a position, through the operation the class finds.
    bool project(double lon, double lat, double& x, double& y) {
        if (branch == Branch::Gauss) return gauss.project(meridian, lon, lat, x, y);
        if (branch == Branch::Albers && !gauss.ops.own(Operations::Albers)) {
            Ref lo = float_of(lon), la = float_of(std::fabs(lat)), c = float_of(cm), o = float_of(origin),
                p1 = float_of(parallel1), p2 = float_of(parallel2);
            return result_pair(gauss.ops.call(Operations::Albers,
                                              {lo.get(), la.get(), c.get(), o.get(), p1.get(), p2.get(), gauss.crs}),
                               x, y);
        }
        Failure failure;
        return set_up() && (project_own(lon, lat, x, y, failure) || failure.raise());
    }

    // A vertex of a geodesic polygon: the position's range tested as the
    // projections test it, and kept as it is.
    static bool check_position(double lon, double lat, double& x, double& y, Failure& failure) {
        if (!within(lon, -180, 180)) return failure.range("longitude", lon, 180);
        if (!within(lat, -90, 90)) return failure.range("latitude", lat, 90);
        x = lon;
        y = lat;
        return true;
    }

    // The cross-product term and the length of the edge from (xj, yj) to
    // (xi, yi), both projected.
    bool edge(double xi, double yi, double xj, double yj, double& term, double& len, Failure& failure) const {
        term = (yj - yi) * (xj + xi);
        if (mirrored) term = -term;
        return plane_length(xi, yi, xj, yj, len, failure);
    }
};

}  // namespace orbisk::topology::measuring
