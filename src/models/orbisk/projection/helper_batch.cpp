// The batch of ProjectionHelper.project: every vertex of a geometry of plain
// vertices through one call of GDAL's C transformation (OCTTransform4D) on
// the handle of the transformation's twin, with the handle's lock and GDAL's
// errors kept quiet; the test that an object is GDAL's own transformation;
// and the probe of GDAL's Web Mercator shortcut, whose loop over eastings far
// beyond the projection's range the batch and the walk keep GDAL from.
#include "module/errors.hpp"
#include "module/gdal_bridge.hpp"
#include "module/interned.hpp"
#include "module/own_lookups.hpp"
#include "module/ref.hpp"
#include "module/unlocked.hpp"
#include "module/work_lock.hpp"
#include "projection/helper_common.hpp"

#include <cpl_error.h>
#include <ogr_srs_api.h>

#include <mutex>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace orbisk::projection {

namespace {

// The original TransformPoint of GDAL's transformation class, remembered
// the first time a transformation object is seen.
struct GdalClass {
    PyObject* type = nullptr;
    PyObject* transform_point = nullptr;
};

GdalClass& gdal_class() {
    static GdalClass c;
    return c;
}

}  // namespace

// True when `t` is GDAL's own transformation object with its own
// TransformPoint (GDAL's C call on its handle is then known to give what
// the per-point call gives).  False with the error set when the test was
// interrupted.
bool is_gdal_transformation(PyObject* t) {
    GdalClass& c = gdal_class();
    if (!c.type) {
        Ref modules_name(PyUnicode_FromString("osgeo.osr"));
        if (!modules_name.get()) return false;
        Ref mod(PyImport_GetModule(modules_name.get()));
        if (!mod.get()) {
            clear_expected();
            return false;
        }
        Ref type(named_attr(mod.get(), &Interned::coordinate_transformation));
        if (!type.get() || !PyType_Check(type.get())) {
            clear_expected();
            return false;
        }
        PyObject* tp = find_in_class(reinterpret_cast<PyTypeObject*>(type.get()), names().transform_point);
        if (!tp || !PyFunction_Check(tp)) return false;
        c.type = type.release();
        c.transform_point = Py_NewRef(tp);
    }
    if (reinterpret_cast<PyObject*>(Py_TYPE(t)) != c.type) return false;
    Ref bound(PyObject_GetAttr(t, names().transform_point));
    if (!bound.get()) {
        clear_expected();
        return false;
    }
    return PyMethod_Check(bound.get()) && PyMethod_GET_FUNCTION(bound.get()) == c.transform_point &&
           PyMethod_GET_SELF(bound.get()) == t;
}

namespace {

// ---------------------------------------------------------------------------
// GDAL's handles used directly: the batch's C call and the probe below.

// A transformation object of GDAL's is not for two threads at once (a call
// may pick another of its operations, counts its failures and moves the
// PROJ objects it holds to the calling thread's context).  The batch calls
// GDAL on the twin without the interpreter lock, so every direct use of a
// handle here runs through with_handle() (or the chunks of a long batch,
// which keep to the same rules), which holds the handle's lock
// (the kernel's WorkLock for its address) for the GDAL work alone: a thread
// waits for the lock without the interpreter lock, so that the thread
// holding it can finish meanwhile, and lets it go before it takes the
// interpreter lock back, so that no thread ever holds it while it waits for
// the interpreter lock, and no thread parked at interpreter exit (or gone in
// a forked child) keeps it.  `work` calls nothing of the interpreter's.
// Work that is short and finds the lock free runs holding the interpreter
// lock; `long_work` gives that lock up for the work in any case.
template <class Work>
void with_handle(const void* handle, bool long_work, Work&& work) {
    WorkLock& lock = work_lock(handle);
    if (!long_work) {
        std::unique_lock<WorkLock> held(lock, std::try_to_lock);
        if (held.owns_lock()) {
            work();
            return;
        }
    }
    Unlocked unlocked(Unlocked::now);
    std::lock_guard<WorkLock> held(lock);
    work();
}

// GDAL's errors kept quiet for a direct call (the library reports failed
// points through its error handler), and the thread's last error left as
// it was.
class QuietGdal {
public:
    QuietGdal() : type_(CPLGetLastErrorType()), number_(CPLGetLastErrorNo()), message_(CPLGetLastErrorMsg()) {
        CPLPushErrorHandler(CPLQuietErrorHandler);
    }
    ~QuietGdal() {
        CPLPopErrorHandler();
        CPLErrorSetState(type_, number_, message_.c_str());
    }
    QuietGdal(const QuietGdal&) = delete;
    QuietGdal& operator=(const QuietGdal&) = delete;

private:
    CPLErr type_;
    CPLErrorNum number_;
    std::string message_;
};

// GDAL recognises the transformation from Web Mercator to geographic WGS 84
// and computes it itself, bringing an easting beyond the projection's range
// back into it one turn of the sphere at a time: 1e17 m takes seconds, 1e308
// m and -inf never end.  An easting more than a thousand turns out (some
// 4e10 m, far beyond any position on the Earth; a turn takes about a
// nanosecond, so no vertex costs more than a microsecond or so there) is
// failed as GDAL fails a point that it checks against that range (its
// CHECK_WITH_INVERT_PROJ option): x and y become HUGE_VAL, z and the time
// stay, and on that path GDAL raises no error and counts none.  +inf is not
// among them: GDAL passes it through at once.  NaN compares false and is
// left as it is.
constexpr double max_turns = 1e3;

bool beyond_turns(double easting) {
    constexpr double reverse_radius = 1.0 / 6378137.0;  // GDAL's own factor
    constexpr double limit = M_PI + 2 * M_PI * max_turns;
    if (easting == HUGE_VAL) return false;
    const double turns = easting * reverse_radius;
    return turns > limit || turns < -limit;
}

// True when GDAL transforms with `handle` by that shortcut: the one path
// that passes a point of infinite easting with its northing untouched
// (every other path fails such a point whole, uncounted).
bool wraps_eastings(OGRCoordinateTransformationH handle) {
    double x = HUGE_VAL, y = 0.5, z = 0.0, t = 0.0;
    int success = 0;
    with_handle(handle, false, [&] {
        QuietGdal quiet;
        OCTTransform4D(handle, 1, &x, &y, &z, &t, &success);
    });
    return x == HUGE_VAL && y == 0.5;
}

// The double the binding hands GDAL for `v` (its conversion of a float or
// an int, subclasses included); false for anything it converts otherwise.
bool binding_double(PyObject* v, double& d) {
    if (PyFloat_Check(v)) {
        d = PyFloat_AsDouble(v);
        return true;
    }
    if (!PyLong_Check(v)) return false;
    d = PyLong_AsDouble(v);
    if (d == -1.0 && PyErr_Occurred()) {
        clear_if(PyExc_OverflowError);
        return false;
    }
    return true;
}

}  // namespace

// True when the padded vertex `values` would send GDAL's object
// `transformer` round that loop: its (scaled) easting beyond the turns, and
// the object's twin on the shortcut (the twin is made from the same two
// systems, so it takes the same path).  An object without a twin is asked
// nothing.  False with the error set when the test was interrupted.
bool wrapped_too_far(PyObject* transformer, PyObject* values) {
    double x = 0.0;
    if (!binding_double(PyList_GET_ITEM(values, 0), x) || !beyond_turns(x)) return false;
    Ref twin(twin_of(transformer));
    if (!twin) return false;
    Ref owner;
    OGRCoordinateTransformationH handle = gdal_handle(twin.get(), owner);
    if (!handle) {
        clear_expected();
        return false;
    }
    return wraps_eastings(handle);
}

namespace {

// The batch: every vertex of one geometry through one call of GDAL's C
// transformation, over one buffer per coordinate.
struct Batch {
    std::vector<Py_ssize_t> counts;   // sizes of the levels, in walk order
    std::vector<double> xs, ys, zs, ms;  // the padded vertices, scaled
    std::vector<unsigned char> keep;  // values kept per vertex (2 to 4)
    double source = 1.0, target = 1.0;
    long long source_int = 1;
    bool scale_source = false, scale_target = false;
    bool far = false;  // an easting beyond the turns of the Web Mercator loop

    // Fewer vertices are transformed holding the interpreter lock: giving it
    // up and taking it back would cost more than other threads could gain.
    static constexpr std::size_t release_from = 64;
    // More are transformed in chunks of a few milliseconds of GDAL's work
    // each, with a look for pending signals between them, so that a Ctrl-C
    // ends a long batch promptly.  GDAL transforms every point on its own,
    // so the chunks give what one call over all of them gives.
    static constexpr std::size_t chunk = 4096;

    // One real value as the binding would receive it; false when the value
    // is not a plain float or int that converts exactly as the interpreter
    // and the binding would convert it.
    bool value(PyObject* v, bool scaled, double& out) {
        if (PyFloat_CheckExact(v)) {
            out = scaled ? PyFloat_AS_DOUBLE(v) * source : PyFloat_AS_DOUBLE(v);
            return true;
        }
        if (!PyLong_CheckExact(v)) return false;
        if (scaled) {
            // int * int is exact in the interpreter and rounded once by the
            // binding: the same when the product fits in 64 bits.
            int overflow = 0;
            long long x = PyLong_AsLongLongAndOverflow(v, &overflow);
            if (overflow || (x == -1 && PyErr_Occurred())) {
                clear_if(PyExc_OverflowError);
                return false;
            }
            long long product;
            if (__builtin_mul_overflow(x, source_int, &product)) return false;
            out = static_cast<double>(product);
            return true;
        }
        out = PyLong_AsDouble(v);
        if (out == -1.0 && PyErr_Occurred()) {
            clear_if(PyExc_OverflowError);
            return false;
        }
        return true;
    }

    // Room for `more` vertices, growing geometrically so that many short
    // lines do not reallocate at every line.
    void make_room(std::size_t more) {
        std::size_t need = keep.size() + more;
        if (need <= keep.capacity()) return;
        std::size_t room = std::max(need, 2 * keep.capacity());
        for (auto* v : {&xs, &ys, &zs, &ms}) v->reserve(room);
        keep.reserve(room);
    }

    // A vertex of fewer than two values is left to the walk: it reaches the
    // library without a fourth value (the binding's two- and three-value
    // calls), which a time-dependent transformation reads differently from
    // the batch's explicit 0.
    bool vertex(PyObject* xyzm) {
        if (!PyList_CheckExact(xyzm)) return false;
        Py_ssize_t n = PyList_GET_SIZE(xyzm);
        if (n < 2) return false;
        double v[4] = {0.0, 0.0, 0.0, 0.0};
        Py_ssize_t k = n < 4 ? n : 4;
        for (Py_ssize_t i = 0; i < k; ++i)
            if (!value(PyList_GET_ITEM(xyzm, i), i < 2 && scale_source, v[i])) return false;
        far = far || beyond_turns(v[0]);
        xs.push_back(v[0]);
        ys.push_back(v[1]);
        zs.push_back(v[2]);
        ms.push_back(v[3]);
        keep.push_back(static_cast<unsigned char>(k));
        return true;
    }

    // The level policy of walk(): only lists and tuples are taken (no code
    // runs while the batch collects, so their sizes stand), each level's
    // size recorded for build.  False: the batch does not apply.
    using Result = bool;
    bool begin(PyObject* obj, bool sequence, int depth) {
        if (!sequence) return false;
        const Py_ssize_t size = Py_SIZE(obj);
        counts.push_back(size);
        if (depth == 1) make_room(static_cast<std::size_t>(size));
        return true;
    }
    static bool add(bool, bool member) { return member; }
    static bool end(bool) { return true; }

    // Transforms the buffers in place through GDAL's C call on `handle`,
    // without the interpreter lock (the buffers are the batch's own, and
    // GDAL's errors go to a handler of the thread's that calls nothing of
    // the interpreter's).  False (no error set) when the batch cannot stand
    // for the per-vertex calls: a point the library could not carry, which
    // the walk then meets with the library's own error on the instance's own
    // object, or an easting that the walk must keep from GDAL's Web Mercator
    // loop.  False with the error set when a signal handler raised.
    bool transform(OGRCoordinateTransformationH handle) {
        std::size_t count = keep.size();
        if (count == 0) return true;
        if (count > static_cast<std::size_t>(INT32_MAX) || far) return false;
        std::vector<int> success(count, 0);
        bool all = true;
        if (count < release_from) {
            with_handle(handle, false, [&] {
                QuietGdal quiet;
                all = OCTTransform4D(handle, static_cast<int>(count), xs.data(), ys.data(), zs.data(), ms.data(),
                                     success.data()) != 0;
            });
        } else {
            // The handle's lock is held for one chunk at a time, as
            // with_handle() holds it, and never while signal handlers run:
            // a handler may itself project with this instance.
            Unlocked unlocked(Unlocked::now);
            for (std::size_t at = 0; at < count; at += chunk) {
                const int n = static_cast<int>(std::min(chunk, count - at));
                {
                    std::lock_guard<WorkLock> lock(work_lock(handle));
                    QuietGdal quiet;
                    all = OCTTransform4D(handle, n, xs.data() + at, ys.data() + at, zs.data() + at, ms.data() + at,
                                         success.data() + at) != 0 &&
                          all;
                }
                if (!unlocked.poll(Unlocked::STRIDE)) return false;
            }
            if (!unlocked.finish()) return false;
        }
        if (!all) return false;
        for (std::size_t j = 0; j < count; ++j) {
            if (!success[j]) return false;
            if (!std::isfinite(xs[j]) || !std::isfinite(ys[j]) || !std::isfinite(zs[j]) || !std::isfinite(ms[j]))
                return false;
        }
        return true;
    }

    PyObject* build(std::size_t& level, std::size_t& vertex, int depth) {
        if (depth == 0) {
            std::size_t k = keep[vertex];
            const double v[4] = {xs[vertex], ys[vertex], zs[vertex], ms[vertex]};
            ++vertex;
            Ref list(PyList_New(static_cast<Py_ssize_t>(k)));
            if (!list) return nullptr;
            for (std::size_t i = 0; i < k; ++i) {
                double d = v[i];
                if (i < 2 && scale_target) d = d / target;
                PyObject* f = PyFloat_FromDouble(d);
                if (!f) return nullptr;
                PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), f);
            }
            return list.release();
        }
        Py_ssize_t size = counts[level++];
        Ref list(PyList_New(size));
        if (!list) return nullptr;
        for (Py_ssize_t i = 0; i < size; ++i) {
            PyObject* item = build(level, vertex, depth - 1);
            if (!item) return nullptr;
            PyList_SET_ITEM(list.get(), i, item);
        }
        return list.release();
    }
};

// An exact integer scale usable by the batch (the interpreter's int-to-float
// conversion and the C++ one agree on it).
bool batch_scale(PyObject* scale, double& d, long long& i, bool& scaled) {
    if (!PyLong_CheckExact(scale)) return false;
    int overflow = 0;
    i = PyLong_AsLongLongAndOverflow(scale, &overflow);
    if (overflow || (i == -1 && PyErr_Occurred())) {
        clear_if(PyExc_OverflowError);
        return false;
    }
    d = static_cast<double>(i);
    scaled = i != 1;
    return true;
}

// The instance's attributes are plain instance attributes (no descriptor,
// no custom attribute access), so reading them once per call is reading
// them per vertex.
bool plain_attributes(PyObject* self) {
    PyTypeObject* tp = Py_TYPE(self);
    if (tp->tp_getattro != PyObject_GenericGetAttr) return false;
    static OwnLookups no_class_attributes;
    if (!no_class_attributes.ready()) {
        const Interned& n = names();
        no_class_attributes.expect(
            {Expect::nothing(n.transformer), Expect::nothing(n.source_scale), Expect::nothing(n.target_scale)});
    }
    return no_class_attributes.hold_for(tp);
}

}  // namespace

// Coordinates of one geometry through the batch; nullptr with no error set
// when the batch does not apply.
PyObject* batch_coordinates(PyObject* self, PyObject* transformer, PyObject* coordinates, int depth, bool& failed) {
    failed = false;
    if (!plain_attributes(self)) return nullptr;
    Ref twin(twin_of(transformer));
    if (!twin) {
        if (PyErr_Occurred()) failed = true;
        return nullptr;
    }
    if (!is_gdal_transformation(transformer) || !is_gdal_transformation(twin.get())) {
        if (PyErr_Occurred()) failed = true;
        return nullptr;
    }
    const Interned& n = names();
    Batch b;
    Ref source(PyObject_GetAttr(self, n.source_scale));
    Ref target(source.get() ? PyObject_GetAttr(self, n.target_scale) : nullptr);
    if (!target.get()) {
        // The walk reads a scale only for a vertex that has the values it
        // scales, so a missing scale is its to report, or not.
        if (!clear_if(PyExc_AttributeError)) failed = true;
        return nullptr;
    }
    long long target_int = 1;
    if (!batch_scale(source.get(), b.source, b.source_int, b.scale_source) ||
        !batch_scale(target.get(), b.target, target_int, b.scale_target) || target_int == 0) {
        if (PyErr_Occurred()) failed = true;
        return nullptr;
    }
    Ref owner;
    OGRCoordinateTransformationH handle = gdal_handle(twin.get(), owner);
    if (!handle) {
        if (PyErr_Occurred()) failed = true;
        return nullptr;
    }
    if (!walk(b, coordinates, depth)) {
        if (PyErr_Occurred()) failed = true;
        return nullptr;
    }
    if (!b.transform(handle)) {
        if (PyErr_Occurred()) failed = true;
        return nullptr;
    }
    std::size_t level = 0, vertex = 0;
    PyObject* r = b.build(level, vertex, depth);
    if (!r) failed = true;
    return r;
}

}  // namespace orbisk::projection
