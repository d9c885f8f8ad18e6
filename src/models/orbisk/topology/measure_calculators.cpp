// The calculators of Topology.area and Topology.length: one polygon (its
// rings closed, cleaned and oriented in place, each measured in its plane or
// on the spheroid) and one line (its repeated vertices deleted, its segments
// measured in the plane or along the geodesic).  Each follows the fast path
// on values read once when reading them ran no Python code, else every step
// as written.
#include "topology/measure_calculators.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "module/unlocked.hpp"
#include "topology/measure_planes.hpp"

namespace orbisk::topology::measuring {

// The ends of one term: vertex i and vertex i - 1 projected, and vertex i's
// position (its longitude as the plane takes it, its latitude).
struct TermEnds {
    double xi, yi, xj, yj;
    double lon, lat;
};

// The ends of each term of a ring from the values the first pass kept, on a
// set-up plane with our own projections: nothing here runs Python code or
// calls the interpreter, so it may run without the lock.  Each vertex is
// projected once, in the order of its first use (vertex 0, the last one,
// then 1, 2, ...).
struct KeptTerms {
    const FirstPass& fp;
    const RingPlane& plane;
    Failure& failure;
    std::vector<double> PX, PY;
    std::vector<char> done;

    KeptTerms(const FirstPass& f, const RingPlane& p, Failure& fl)
        : fp(f), plane(p), failure(fl), PX(f.X.size()), PY(f.X.size()), done(f.X.size(), 0) {}

    bool projected(std::size_t k) {
        if (!done[k]) {
            if (!plane.project_own(plane.longitude(fp.X[k]), fp.Y[k], PX[k], PY[k], failure)) return false;
            done[k] = 1;
        }
        return true;
    }
    bool ends(Py_ssize_t i, TermEnds& e) {
        const std::size_t n = fp.X.size(), ui = static_cast<std::size_t>(i), j = ui == 0 ? n - 1 : ui - 1;
        if (!projected(ui) || !projected(j)) return false;
        e = {PX[ui], PY[ui], PX[j], PY[j], plane.longitude(fp.X[ui]), fp.Y[ui]};
        return true;
    }
};

// The ends of each term as written: ring[i] and ring[i - 1] fetched and
// converted, then each projected after the class, its operations and the
// registry are looked up again.  Holds the lock throughout.
struct LiteralTerms {
    PyObject* ring;
    RingPlane& plane;

    LiteralTerms(PyObject* r, RingPlane& p) : ring(r), plane(p) {}

    bool ends(Py_ssize_t i, TermEnds& e) {
        Ref vi(bc::item(ring, i));
        if (!vi) return false;
        double xi, yi, xj, yj;
        if (!vertex_values(vi.get(), xi, yi)) return false;
        Ref vj(bc::item(ring, i - 1));
        if (!vj || !vertex_values(vj.get(), xj, yj)) return false;
        e.lon = plane.longitude(xi);
        e.lat = yi;
        if (!plane.refresh() || !plane.project(plane.longitude(xi), yi, e.xi, e.yi)) return false;
        return plane.refresh() && plane.project(plane.longitude(xj), yj, e.xj, e.yj);
    }
};

// Vertex i of each term of a ring: its position, and, in a cone, where the
// cone takes it.
struct RingPoints {
    std::vector<double> lon, lat;  // a geodesic polygon or a cone
    std::vector<double> x, y;      // a cone
};

// The terms of a ring's `count` vertices, the ends of each read by `terms`:
// their sums, and for a geodesic polygon or a cone to be checked against
// one, vertex i of each term.  False with a Python error set, or with
// `failure` recorded.  `unlocked`, when given, is the lock's release, polled
// for signals once per term.
template <class Terms>
bool ring_terms(Terms&& terms, const RingPlane& plane, Py_ssize_t count, double& sumCross, double& sumPerimeter,
                RingPoints& points, Failure& failure, Unlocked* unlocked) {
    const auto n = static_cast<std::size_t>(count);
    const bool geodesic = plane.branch == Branch::Geodesic, cone = plane.branch == Branch::Albers;
    if (geodesic || cone) {
        points.lon.resize(n);
        points.lat.resize(n);
    }
    if (cone) {
        points.x.resize(n);
        points.y.resize(n);
    }
    std::vector<double> crosses(geodesic ? 0 : n), lens(geodesic ? 0 : n);
    TermEnds e;
    for (std::size_t i = 0; i < n; ++i) {
        if (unlocked && !unlocked->poll()) return false;
        if (!terms.ends(static_cast<Py_ssize_t>(i), e)) return false;
        if (geodesic || cone) {
            points.lon[i] = e.lon;
            points.lat[i] = e.lat;
        }
        if (cone) {
            points.x[i] = e.xi;
            points.y[i] = e.yi;
        }
        if (!geodesic && !plane.edge(e.xi, e.yi, e.xj, e.yj, crosses[i], lens[i], failure)) return false;
    }
    for (std::size_t i = 0; i < crosses.size(); ++i) {
        sumCross += crosses[i];
        sumPerimeter += lens[i];
    }
    return true;
}

// Whether the cone's area and perimeter are those of the geodesic polygon
// within 1%.
inline bool cone_holds(double area, double perimeter, double geodesic_area, double geodesic_perimeter) {
    return std::fabs(area - geodesic_area) <= 0.01 * geodesic_area &&
           std::fabs(perimeter - geodesic_perimeter) <= 0.01 * geodesic_perimeter;
}

// Rings of at least this many vertices are first checked without their
// geodesic polygon: the check costs about as much as that many edges.
constexpr Py_ssize_t CONE_CHECKED_VERTICES = 64;

// Whether the cone of our own Albers projection surely holds 1% for a ring
// of many short edges (cone_surely_holds), so that its geodesic polygon
// need not be computed; when this cannot be told, the polygon decides.
bool cone_surely_holds(const RingPlane& plane, const RingPoints& points, double f, double sumCross) {
    const std::size_t n = points.x.size();
    if (!plane.ready || n < static_cast<std::size_t>(CONE_CHECKED_VERTICES)) return false;
    double cx = 0, cy = 0;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        if (!(std::fabs(points.lon[i] - points.lon[j]) <= 2 && std::fabs(points.lat[i] - points.lat[j]) <= 2))
            return false;
        cx += points.x[i];
        cy += points.y[i];
    }
    cx /= static_cast<double>(n);
    cy /= static_cast<double>(n);
    // The triangles from the mean vertex to the edges, without their signs:
    // the ring's winding number is their signed sum at every point, so its
    // absolute integral is at most theirs (and equal for a ring that winds
    // once about that point, as a convex or star-like ring does).
    double enclosed = 0;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++)
        enclosed += std::fabs((points.x[j] - cx) * (points.y[i] - cy) - (points.x[i] - cx) * (points.y[j] - cy));
    return topology::cone_surely_holds(plane.albers.n, plane.albers.c, f, plane.origin, plane.top,
                                       std::fabs(sumCross) / 2, enclosed / 2);
}

// Rings of at least this many vertices are measured without the
// interpreter's lock where the work is our own arithmetic on the values
// already read: below it, releasing and taking back the lock would cost
// more than the work.
constexpr Py_ssize_t UNLOCKED_VERTICES = 1024;

struct RingSummary {
    double area, perimeter;
    Bounds bounds;
    int sign;
};

// Measures one ring of a polygon, closing and cleaning it in place.
bool measure_ring(PyObject* ring, PyObject* crs, RingSummary& out) {
    const Py_ssize_t entries = seq_len(ring);
    if (entries < 0) return false;
    if (entries < 3) return fail("At least 3 vertices are required in [coordinates] parameter."), false;

    // Closing: the first vertex itself is appended when the printed first
    // two values of the first and last vertices differ.
    {
        Printed first, last;
        Ref v(bc::item(ring, 0));
        if (!v || !read_printed(v.get(), first)) return false;
        v.reset(bc::item(ring, -1));
        if (!v || !read_printed(v.get(), last)) return false;
        const int same = vertices::printed_alike(first, last, Texts::NotUnequal);  // not (first != last)
        if (same < 0) return false;
        if (!same) {
            v.reset(bc::item(ring, 0));
            if (!v || !seq_append(ring, v.get())) return false;
        }
    }

    Py_ssize_t count = seq_len(ring);
    if (count < 0) return false;
    FirstPass fp;
    if (!first_pass(ring, count, fp)) return false;
    if (!fp.overlays.empty()) {
        if (!remove_repeats(ring, fp)) return false;
        count = seq_len(ring);
        if (count < 0) return false;
    }
    const Bounds& b = fp.bounds;

    Operations ops;
    RingPlane plane(ops, crs);
    const int registered = in_registry(crs);
    if (registered < 0 || (registered && !ops.lookup())) return false;
    if (!registered) {
        plane.branch = Branch::Cartesian;
    } else {
        double west6, east6;
        if (!central_meridian(ops, b.west, west6) || !central_meridian(ops, b.east, east6)) return false;
        // A ring crossing or touching the 180th meridian is measured half a
        // turn round, across the meridian 0, when it is whole there.
        Bounds pb = b;
        if (jumps(fp.X)) {
            std::vector<double> turned(fp.X.size());
            for (std::size_t k = 0; k < turned.size(); ++k) turned[k] = half_turn(fp.X[k]);
            if (!jumps(turned)) {
                plane.turned = true;
                pb = Bounds{};
                for (std::size_t k = 0; k < turned.size(); ++k) pb.add(turned[k], fp.Y[k]);
                if (!central_meridian(ops, pb.west, west6) || !central_meridian(ops, pb.east, east6)) return false;
            }
        }
        // Zone 31 holds both -180 and 180: a ring reaching from one to the
        // other lies "in one zone" but spans the whole globe, so the
        // Gauss-Kruger plane is taken only for rings at most 6 degrees wide.
        const bool one_zone = std::fabs(east6 - west6) < EPSILON;
        if (pb.east - pb.west <= 6) {
            plane.branch = Branch::Gauss;
            plane.meridian = one_zone ? west6 : (pb.east + pb.west) * 0.5;
        } else if (pb.north * pb.south >= 0) {
            // Spherical Albers, equal-area, of the ring or of its mirror
            // image north of the equator, with the standard parallels at 2/7
            // and 5/7 of the ring's span of latitude, where they keep the
            // lengths true within the ring.  A ring along one parallel has
            // no area.  The cone holds 1% for rings of moderate extent only:
            // its measures are checked against the geodesic polygon's below.
            plane.branch = pb.north == pb.south ? Branch::Flat : Branch::Albers;
            plane.cm = (pb.east + pb.west) * 0.5;
            const double s = std::fabs(pb.south), n = std::fabs(pb.north);
            const double lo = n < s ? n : s;  // min(|south|, |north|)
            const double hi = n > s ? n : s;  // max(|south|, |north|)
            plane.origin = lo;
            plane.top = hi;
            const double span = hi - lo;
            plane.parallel1 = lo + (span * 2) / 7;
            plane.parallel2 = lo + (span * 5) / 7;
            plane.mirrored = pb.north <= 0;
            // A span of latitude so small that both parallels come out as
            // the equator leaves no cone at all (its constant would be 0):
            // such a ring is measured as a geodesic polygon.
            MathState st;
            if (plane.branch == Branch::Albers && within(plane.parallel1, -90, 90) &&
                within(plane.parallel2, -90, 90) && within(plane.origin, -90, 90)) {
                pj::Albers::setup(0.0, 0.0, plane.origin, plane.parallel1, plane.parallel2, st);
                if (st.error == MathError::ZeroDivision) plane.branch = Branch::Geodesic;
            }
        } else {
            // no conic plane serves a ring on both sides of the equator
            plane.branch = Branch::Geodesic;
        }
    }

    // Terms: vertex i with vertex i - 1 (vertex 0 with the last one).
    double sumCross = 0.0, sumPerimeter = 0.0;
    RingPoints points;
    // A redefined projection is Python code, which may change the ring.
    const bool reuse = fp.plain && PyList_CheckExact(ring) && static_cast<std::size_t>(count) == fp.X.size() &&
                       (plane.branch == Branch::Cartesian || ops.all_own());
    Failure failure;
    bool ok;
    if (reuse) {
        ok = plane.set_up();
        if (ok) {
            std::optional<Unlocked> unlocked;
            if (count >= UNLOCKED_VERTICES) unlocked.emplace(Unlocked::now);
            KeptTerms terms(fp, plane, failure);
            ok = ring_terms(terms, plane, count, sumCross, sumPerimeter, points, failure,
                            unlocked ? &*unlocked : nullptr);
            if (ok && unlocked && !unlocked->finish()) return false;
        }
    } else {
        ok = ring_terms(LiteralTerms(ring, plane), plane, count, sumCross, sumPerimeter, points, failure, nullptr);
    }
    if (!ok) return failure.raise();
    if (plane.branch == Branch::Geodesic || plane.branch == Branch::Albers) {
        // Karney's geodesic polygon on the record's spheroid: its area is
        // positive counter-clockwise, the sum of the plane terms negative.
        double a, f;
        if (!record_field(crs, names().a, a) || !record_field(crs, names().f, f)) return false;
        if (plane.branch == Branch::Geodesic || !cone_surely_holds(plane, points, f, sumCross)) {
            const Spheroid spheroid = spheroid_of(a, f);
            double area = 0.0, perimeter = 0.0;
            bool done;
            {
                std::optional<Unlocked> unlocked;
                if (count >= UNLOCKED_VERTICES) unlocked.emplace(Unlocked::now);
                done = spheroid.polygon(points.lon, points.lat, area, perimeter, [&] {
                    return !unlocked || unlocked->poll();
                }) && (!unlocked || unlocked->finish());
            }
            if (!done) return false;
            if (plane.branch == Branch::Geodesic ||
                !cone_holds(std::fabs(sumCross) / 2, sumPerimeter, std::fabs(area), perimeter)) {
                sumCross = -2 * area;
                sumPerimeter = perimeter;
            }
        }
    }
    out.area = std::fabs(sumCross) / 2;
    out.perimeter = sumPerimeter;
    out.bounds = b;
    out.sign = sumCross > 0 ? 1 : (sumCross < 0 ? -1 : 0);
    return true;
}

// Measures one polygon (a list of rings) in place: {area, perimeter, boundary}.
PyObject* polygon_calculator(PyObject* polygon, PyObject* crs) {
    std::vector<RingSummary> rings;
    for (Py_ssize_t r = 0; r < PyList_GET_SIZE(polygon); ++r) {
        Ref ring(Py_NewRef(PyList_GET_ITEM(polygon, r)));
        RingSummary s;
        if (!measure_ring(ring.get(), crs, s)) return nullptr;
        rings.push_back(s);
    }
    if (rings.empty()) return fail("Invalid polygon in [coordinates] parameter.");

    // The outer ring: the first of the largest (max keeps the first of equal
    // values, and a leading NaN).
    std::size_t maxIndex = 0;
    double maxArea = rings[0].area;
    for (std::size_t i = 1; i < rings.size(); ++i)
        if (rings[i].area > maxArea) {
            maxArea = rings[i].area;
            maxIndex = i;
        }
    double area = maxArea;
    for (std::size_t i = 0; i < rings.size(); ++i)
        if (i != maxIndex) area -= rings[i].area;

    std::vector<int> rotate;
    for (const RingSummary& s : rings) rotate.push_back(s.sign);
    if (maxIndex != 0) {
        const auto k = static_cast<Py_ssize_t>(maxIndex);
        Ref outer(bc::item(polygon, k));
        if (!outer) return nullptr;
        Ref front(bc::item(polygon, 0));
        if (!front || !seq_set(polygon, 0, outer.get()) || !seq_set(polygon, k, front.get())) return nullptr;
        std::swap(rotate[0], rotate[maxIndex]);
    }
    // Orientation: the outer ring counter-clockwise (sign -1), holes
    // clockwise (sign 1); a ring to turn is replaced by a reversed copy.
    for (std::size_t i = 0; i < rotate.size(); ++i) {
        if (rotate[i] == 0) return fail("Invalid geometric shape in [coordinates] parameter.");
        const int target = i == 0 ? -1 : 1;
        if (rotate[i] == target) continue;
        const auto k = static_cast<Py_ssize_t>(i);
        Ref ring(bc::item(polygon, k));
        if (!ring) return nullptr;
        Ref turned;
        if (PyList_CheckExact(ring.get())) {
            turned.reset(PyList_GetSlice(ring.get(), 0, PyList_GET_SIZE(ring.get())));
            if (turned && PyList_Reverse(turned.get()) < 0) return nullptr;
        } else {
            turned.reset(PyObject_GetItem(ring.get(), slices().reversed));
        }
        if (!turned || !seq_set(polygon, k, turned.get())) return nullptr;
    }

    Ref result(PyDict_New());
    Ref a(PyFloat_FromDouble(area));
    Ref p(PyFloat_FromDouble(rings[maxIndex].perimeter));
    Ref bd(bounds_dict(rings[maxIndex].bounds));
    if (!result || !a || !p || !bd || PyDict_SetItem(result.get(), names().area, a.get()) < 0 ||
        PyDict_SetItem(result.get(), names().perimeter, p.get()) < 0 ||
        PyDict_SetItem(result.get(), names().boundary, bd.get()) < 0)
        return nullptr;
    return result.release();
}

// ---------------------------------------------------------------------------
// Topology.length: the polyline calculator and the segment distance.

// What one line needs to measure its segments on the spheroid.
struct SegmentContext {
    PyObject* crs;
    Operations& ops;
    GaussPlane gauss;
    std::optional<Spheroid> spheroid;
    // the last projected second point, reused by the next segment when it
    // is projected about the same meridian
    bool have_last = false;
    double last_meridian = 0, last_lon = 0, last_lat = 0, last_x = 0, last_y = 0;

    // Set where Python code may run between two steps: every step then
    // looks the class, its operations and the registry up afresh.
    bool literal = false;

    SegmentContext(Operations& o, PyObject* c) : crs(c), ops(o), gauss(o, c) {}

    bool refresh() {
        if (!literal) return true;
        spheroid.reset();
        have_last = false;
        gauss.ready = false;
        return ops.lookup();
    }

    bool project(double meridian, double lon, double lat, double& x, double& y) {
        if (have_last && ops.own(Operations::GaussKruger) &&
            std::bit_cast<std::uint64_t>(meridian) == std::bit_cast<std::uint64_t>(last_meridian) &&
            std::bit_cast<std::uint64_t>(lon) == std::bit_cast<std::uint64_t>(last_lon) &&
            std::bit_cast<std::uint64_t>(lat) == std::bit_cast<std::uint64_t>(last_lat)) {
            x = last_x;
            y = last_y;
            return true;
        }
        if (!gauss.project(meridian, lon, lat, x, y)) return false;
        have_last = true;
        last_meridian = meridian;
        last_lon = lon;
        last_lat = lat;
        last_x = x;
        last_y = y;
        return true;
    }

    // distanceOnSpheroid.
    bool geodesic(double lon1, double lat1, double lon2, double lat2, double& out) {
        if (!spheroid) {
            double a, f;
            if (!record_field(crs, names().a, a) || !record_field(crs, names().f, f)) return false;
            spheroid = spheroid_of(a, f);
        }
        MathState st;
        out = geodesic_distance(*spheroid, lon1, lat1, lon2, lat2, st);
        if (!st.ok()) return raise_math_error(st.error), false;
        return true;
    }

    // distance: the Gauss-Kruger plane of one meridian when one serves both
    // points, else the geodesic.
    bool distance(double lon1, double lat1, double lon2, double lat2, double& out) {
        double cm1, cm2;
        if (!central_meridian(ops, lon1, cm1) || !refresh() || !central_meridian(ops, lon2, cm2)) return false;
        // A segment across the 180th meridian is measured half a turn round,
        // across the meridian 0, where one meridian may serve it.
        if (std::fabs(lon1 - lon2) > 180) {
            const double t1 = half_turn(lon1), t2 = half_turn(lon2);
            if (std::fabs(t1 - t2) <= 6.0) {
                if (!refresh() || !central_meridian(ops, t1, cm1) || !refresh() || !central_meridian(ops, t2, cm2))
                    return false;
                lon1 = t1;
                lon2 = t2;
            }
        }
        // One meridian serves points at most 6 degrees apart; -180 and 180,
        // both in zone 31, are a whole turn apart in the plane.
        if (!(std::fabs(lon1 - lon2) <= 6.0)) return refresh() && geodesic(lon1, lat1, lon2, lat2, out);
        const double meridian = std::fabs(cm1 - cm2) < EPSILON ? cm1 : (lon1 + lon2) * 0.5;
        double x1, y1, x2, y2;
        if (!refresh() || !project(meridian, lon1, lat1, x1, y1)) return false;
        if (!refresh() || !project(meridian, lon2, lat2, x2, y2)) return false;
        return plane_length(x1, y1, x2, y2, out);
    }
};

// A failure of measuring one segment, raised again as the operation's own.
void wrap_segment_failure() {
    if (!PyErr_ExceptionMatches(PyExc_Exception)) return;
    PyObject* caught = PyErr_GetRaisedException();
    Ref text(PyObject_Str(caught));
    Ref message(text ? PyUnicode_FromFormat("[%U] in [coordinates] parameter.", text.get()) : nullptr);
    PyObject* raised = message ? PyObject_CallOneArg(PyExc_Exception, message.get()) : nullptr;
    if (!raised) {
        raised = PyErr_GetRaisedException();
        if (!raised) {
            PyErr_SetRaisedException(caught);
            return;
        }
    }
    PyException_SetContext(raised, caught);  // steals caught
    PyErr_SetRaisedException(raised);
}

// The segments of a line measured from the values the first pass kept:
// nothing read so far ran Python code, and neither does measuring with our
// own operations, so neither the vertices nor the registry can change from
// one segment to the next.
struct KeptSegments {
    const FirstPass& fp;
    int registered;  // crs in Projection.datum, tested once

    bool fetch(Py_ssize_t) { return true; }
    bool values(Py_ssize_t i, double& x1, double& y1, double& x2, double& y2) {
        x1 = fp.X[i];
        y1 = fp.Y[i];
        x2 = fp.X[i + 1];
        y2 = fp.Y[i + 1];
        return true;
    }
    int registry(PyObject*, Operations&) { return registered; }
};

// Every step as written: the two end vertices fetched, then, protected,
// their values converted, the registry tested and the segment measured.
struct LiteralSegments {
    PyObject* line;
    Ref v1, v2;

    bool fetch(Py_ssize_t i) {
        v1.reset(bc::item(line, i));
        if (!v1) return false;
        v2.reset(bc::item(line, i + 1));
        return static_cast<bool>(v2);
    }
    bool values(Py_ssize_t, double& x1, double& y1, double& x2, double& y2) {
        return vertex_values(v1.get(), x1, y1) && vertex_values(v2.get(), x2, y2);
    }
    int registry(PyObject* crs, Operations& ops) {
        const int registered = in_registry(crs);
        return registered > 0 && !ops.lookup() ? -1 : registered;
    }
};

// Measures the `count` vertices of a line, read by `segments`, into
// {length, boundary}.  A failure of fetching a vertex stands as it is; one
// of measuring a segment is raised again as the operation's own.
template <class Segments>
PyObject* measure_segments(Segments&& segments, SegmentContext& ctx, Py_ssize_t count, const Bounds& bounds) {
    std::vector<double> lengths;
    lengths.reserve(static_cast<std::size_t>(count - 1));
    for (Py_ssize_t i = 0; i + 1 < count; ++i) {
        if (!segments.fetch(i)) return nullptr;
        double x1, y1, x2, y2, d;
        bool ok = segments.values(i, x1, y1, x2, y2);
        if (ok) {
            const int registered = segments.registry(ctx.crs, ctx.ops);
            ok = registered >= 0 && (registered ? ctx.distance(x1, y1, x2, y2, d) : plane_length(x1, y1, x2, y2, d));
        }
        if (!ok) return wrap_segment_failure(), nullptr;
        lengths.push_back(d);
    }
    Ref total(PyFloat_FromDouble(py_sum(lengths)));
    Ref bd(bounds_dict(bounds));
    Ref result(PyDict_New());
    if (!total || !bd || !result || PyDict_SetItem(result.get(), names().length, total.get()) < 0 ||
        PyDict_SetItem(result.get(), names().boundary, bd.get()) < 0)
        return nullptr;
    return result.release();
}

// Measures one line, deleting its repeated vertices in place:
// {length, boundary}.
PyObject* polyline_calculator(PyObject* line, PyObject* crs) {
    FirstPass fp;
    if (!first_pass(line, PyList_GET_SIZE(line), fp)) return nullptr;
    if (!remove_repeats(line, fp)) return nullptr;
    const Py_ssize_t count = PyList_GET_SIZE(line);
    if (count < 2) return fail("At least 2 vertices are required in [coordinates] parameter.");

    Operations ops;
    SegmentContext ctx(ops, crs);
    if (fp.plain && static_cast<std::size_t>(count) == fp.X.size()) {
        bool quiet = false;
        const int registered = in_registry(crs, &quiet);
        if (registered < 0 || (registered && !ops.lookup())) return wrap_segment_failure(), nullptr;
        if (quiet && (!registered || ops.all_own()))
            return measure_segments(KeptSegments{fp, registered}, ctx, count, fp.bounds);
    }
    ctx.literal = true;
    return measure_segments(LiteralSegments{line, Ref(), Ref()}, ctx, count, fp.bounds);
}

}  // namespace orbisk::topology::measuring
