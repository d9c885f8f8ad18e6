// The Python layer of the map projections: argument handling, the registry
// read through the class received, the messages, and the interpreter's own
// errors where the arithmetic fails.  The arithmetic itself is in the
// headers next to this file.
#include "module/pybind.hpp"
#include "module/float_repr.hpp"
#include "module/interned.hpp"
#include "module/ref.hpp"
#include "projection/projection.hpp"

#include "projection/albers.hpp"
#include "projection/gauss_kruger.hpp"
#include "projection/lambert.hpp"
#include "projection/web_mercator.hpp"
#include "projection/zones.hpp"

namespace orbisk::projection {

namespace {

const Interned& names() { return interned_or_throw<py::error_already_set>(); }

// The keyword names ("longitude", "zoneCode") of the calls to zone and
// centralMeridian, made once and kept for the life of the module.
PyObject* longitude_zone_code() {
    static PyObject* t = nullptr;
    if (!t && !(t = Py_BuildValue("(ss)", "longitude", "zoneCode"))) throw py::error_already_set();
    return t;
}

// The operation's own failures: the base exception type with its message.
PyObject* fail(const char* message) {
    PyErr_SetString(PyExc_Exception, message);
    return nullptr;
}

}  // namespace

PyObject* raise_range_error(const char* name, double value, int bound) {
    std::string text;
    if (!float_repr(value, text)) return nullptr;
    PyErr_Format(PyExc_Exception, "Invalid [%s: %s] parameter. Should be between -%d and +%d.", name, text.c_str(),
                 bound, bound);
    return nullptr;
}

namespace {

PyObject* pair(double first, double second) {
    Ref t(PyTuple_New(2));
    if (!t) return nullptr;
    Ref a(PyFloat_FromDouble(first));
    if (!a) return nullptr;
    Ref b(PyFloat_FromDouble(second));
    if (!b) return nullptr;
    PyTuple_SET_ITEM(t.get(), 0, a.release());
    PyTuple_SET_ITEM(t.get(), 1, b.release());
    return t.release();
}

double as_double(PyObject* o) { return PyFloat_AS_DOUBLE(o); }

// A real number read from the registry (normally a float already).
bool to_double(PyObject* o, double& out) {
    if (PyFloat_CheckExact(o)) {
        out = PyFloat_AS_DOUBLE(o);
        return true;
    }
    out = PyFloat_AsDouble(o);
    return !(out == -1.0 && PyErr_Occurred());
}

// The value of an exact int as a long long; `fits` is false when it does not.
long long int_value(PyObject* o, bool& fits) {
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
    fits = overflow == 0;
    return v;
}

bool is_three(PyObject* zone_code) {
    bool fits;
    long long v = int_value(zone_code, fits);
    return fits && is_three_degree(v);
}

// registry[key] as a new reference (a missing key raises the mapping's own
// error).
PyObject* registry_item(PyObject* registry, PyObject* key) {
    if (PyDict_CheckExact(registry)) {
        PyObject* rec = nullptr;
        if (PyDict_GetItemRef(registry, key, &rec) != 0) return rec;  // found, or an error set
    }
    return PyObject_GetItem(registry, key);
}

// The registry of the class received, read afresh at every call.  For a
// class whose metaclass is type itself the lookup is the class's own MRO
// (type has no attribute of that name), and a plain value found there is
// returned as the attribute read would return it.
PyObject* registry_of(PyObject* cls) {
    if (Py_IS_TYPE(cls, &PyType_Type)) {
        PyObject* found = _PyType_Lookup(reinterpret_cast<PyTypeObject*>(cls), names().datum);
        if (found && !Py_TYPE(found)->tp_descr_get) return Py_NewRef(found);
    }
    return PyObject_GetAttr(cls, names().datum);
}


// Finding cls.datum[code] costs about as much as a projection itself.  The
// record last found for each of the four codes is therefore remembered with
// the registry it came from, and forgotten as soon as that registry changes
// in any way (a dict watcher).  A call uses it only when its class's
// registry is that very object, that is exactly when the lookup would find
// the same record.
//
// Reading the record's a and f through the interpreter costs nearly as much
// again, so their values are remembered too, but only where the attribute
// read is the plain one: the record's class reads attributes the generic
// way, has no attribute of that name itself (nothing that would come before
// the record's own dictionary), and the dictionary holds an exact float.
// Then the read returns that float for as long as the class and the
// dictionary are unchanged, so both are watched (a type watcher for the
// class and its bases, a dict watcher for the dictionary), and at each call
// the record must still be of that class and have that dictionary.
class RecordCache {
public:
    // Slot of a spheroid code, or -1.
    static int slot_of(long long code) {
        switch (code) {
        case 1954: return 0;
        case 1980: return 1;
        case 1984: return 2;
        case 2000: return 3;
        default: return -1;
        }
    }

    // The remembered record of cls.datum for the slot's code (borrowed), or
    // nullptr.
    PyObject* get(PyObject* cls, int slot) const {
        if (slot < 0 || !Py_IS_TYPE(cls, &PyType_Type)) return nullptr;
        const Slot& s = slots_[slot];
        if (!s.valid || _PyType_Lookup(reinterpret_cast<PyTypeObject*>(cls), names().datum) != s.registry)
            return nullptr;
        return s.record;
    }

    // Remembers registry[code] just found, when the class itself finds that
    // registry and it is a plain dictionary.
    void put(PyObject* cls, int slot, PyObject* registry, PyObject* record) {
        if (slot < 0 || !PyDict_CheckExact(registry) || !Py_IS_TYPE(cls, &PyType_Type) ||
            _PyType_Lookup(reinterpret_cast<PyTypeObject*>(cls), names().datum) != registry)
            return;
        if (!watch_dict(registry)) return;
        Slot& s = slots_[slot];
        s.registry = registry;
        s.record = record;
        s.valid = true;
        s.numbers_valid = false;
    }

    // What reading the record's a (and f) gives, when remembered: whether
    // it is known, and the value.
    struct Numbers {
        bool has_a = false, has_f = false;
        double a = 0, f = 0;
    };

    // The numbers of the remembered record of cls.datum for the slot's code,
    // or nullptr when the record is not remembered or its reads are not
    // plain ones.
    const Numbers* numbers(PyObject* cls, int slot) {
        PyObject* record = get(cls, slot);
        if (!record) return nullptr;
        Slot& s = slots_[slot];
        if (s.numbers_valid && Py_TYPE(record) == s.type && dict_of(record) == s.dict) return &s.numbers;
        fill_numbers(s, record);
        return s.numbers_valid ? &s.numbers : nullptr;
    }

private:
    // Borrowed registry and record: the registry keeps the record alive, and
    // any change to the registry, its release included, is announced before
    // it happens.  The record's class is held, so that its address cannot
    // pass for another class's; its dictionary is borrowed and watched (its
    // release is announced too).
    struct Slot {
        PyObject* registry = nullptr;
        PyObject* record = nullptr;
        bool valid = false;
        PyTypeObject* type = nullptr;
        PyObject* dict = nullptr;
        Numbers numbers;
        bool numbers_valid = false;
    };

    static PyObject* dict_of(PyObject* record) {
        PyObject** where = _PyObject_GetDictPtr(record);
        return where ? *where : nullptr;
    }

    // An instance of a class with inline attribute values keeps them in the
    // object itself even once its dictionary has been made, and the
    // dictionary then shares them.  A store through the attribute writes the
    // shared values without announcing it to the dictionary's watchers.
    // Setting the record's dictionary to the very same dictionary, as
    // `record.__dict__ = record.__dict__` does, gives the dictionary values
    // of its own; the record and its dictionary read and compare as
    // before, and every later store goes through the dictionary.  False
    // when the values are still shared after that.
    static bool own_values(PyObject* record, PyObject* dict) {
        PyTypeObject* type = Py_TYPE(record);
        if (!PyType_HasFeature(type, Py_TPFLAGS_INLINE_VALUES)) return true;
        const void* inline_values = reinterpret_cast<const char*>(record) + type->tp_basicsize;
        auto shared = [&] {
            return static_cast<const void*>(reinterpret_cast<PyDictObject*>(dict)->ma_values) == inline_values;
        };
        if (!shared()) return true;
        if (!PyType_HasFeature(type, Py_TPFLAGS_MANAGED_DICT) || _PyObject_SetManagedDict(record, dict) < 0) {
            PyErr_Clear();
            return false;
        }
        return dict_of(record) == dict && !shared();
    }

    bool watch_dict(PyObject* dict) {
        if (dict_watcher_ == -2) dict_watcher_ = PyDict_AddWatcher(&RecordCache::dict_changed);
        if (dict_watcher_ < 0 || PyDict_Watch(dict_watcher_, dict) < 0) {
            PyErr_Clear();
            return false;
        }
        return true;
    }

    bool watch_type(PyTypeObject* type) {
        if (type_watcher_ == -2) type_watcher_ = PyType_AddWatcher(&RecordCache::type_changed);
        if (type_watcher_ < 0 || PyType_Watch(type_watcher_, reinterpret_cast<PyObject*>(type)) < 0) {
            PyErr_Clear();
            return false;
        }
        return true;
    }

    // The value the plain read of record.<name> gives, when it is an exact
    // float found in the record's dictionary.
    static bool plain_float(PyTypeObject* type, PyObject* dict, PyObject* name, double& out) {
        if (_PyType_Lookup(type, name)) return false;
        PyObject* v = PyDict_GetItemWithError(dict, name);
        if (!v || !PyFloat_CheckExact(v)) {
            PyErr_Clear();
            return false;
        }
        out = PyFloat_AS_DOUBLE(v);
        return true;
    }

    void fill_numbers(Slot& s, PyObject* record) {
        s.numbers_valid = false;
        PyTypeObject* type = Py_TYPE(record);
        if (type->tp_getattro != PyObject_GenericGetAttr) return;
        PyObject* dict = dict_of(record);
        if (!dict || !PyDict_CheckExact(dict)) {
            PyErr_Clear();
            return;
        }
        Numbers n;
        n.has_a = plain_float(type, dict, names().a, n.a);
        n.has_f = plain_float(type, dict, names().f, n.f);
        // A class's change is announced only while it has a version tag (the
        // lookups above give it one where the interpreter can).
        if ((!n.has_a && !n.has_f) || type->tp_version_tag == 0) return;
        if (!own_values(record, dict) || !watch_type(type) || !watch_dict(dict)) return;
        // The class held before is released once the slot is filled anew.
        Ref old(reinterpret_cast<PyObject*>(s.type));
        s.type = reinterpret_cast<PyTypeObject*>(Py_NewRef(type));
        s.dict = dict;
        s.numbers = n;
        s.numbers_valid = true;
    }

    static int dict_changed(PyDict_WatchEvent, PyObject* dict, PyObject*, PyObject*);
    static int type_changed(PyTypeObject* type);

    Slot slots_[4];
    int dict_watcher_ = -2;  // -2: not registered yet; -1: none available
    int type_watcher_ = -2;
};

RecordCache records;

int RecordCache::dict_changed(PyDict_WatchEvent, PyObject* dict, PyObject*, PyObject*) {
    for (Slot& s : records.slots_) {
        if (s.registry == dict) s.valid = false;
        if (s.dict == dict) s.numbers_valid = false;
    }
    return 0;
}

int RecordCache::type_changed(PyTypeObject* type) {
    for (Slot& s : records.slots_)
        if (s.type == type) s.numbers_valid = false;
    return 0;
}

// cls.datum[key] as a new reference; `registry` is cls.datum when the caller
// has read it already, else nullptr.
PyObject* record_of(PyObject* cls, PyObject* registry, PyObject* key, int slot) {
    if (PyObject* r = records.get(cls, slot)) return Py_NewRef(r);
    Ref own;
    if (!registry) {
        own.reset(registry_of(cls));
        if (!own) return nullptr;
        registry = own.get();
    }
    PyObject* record = registry_item(registry, key);
    if (record) records.put(cls, slot, registry, record);
    return record;
}

// The semi-major axis of a record: the attribute's value, converted where a
// projection first uses it (a remembered value is an exact float already).
struct Axis {
    Ref object;
    bool known = false;
    double value = 0;
    bool get(double& out) const {
        if (known) {
            out = value;
            return true;
        }
        return to_double(object.get(), out);
    }
};

// cls.datum[key].a.
bool read_axis(PyObject* cls, PyObject* key, int slot, Axis& axis) {
    if (const RecordCache::Numbers* n = records.numbers(cls, slot); n && n->has_a) {
        axis.known = true;
        axis.value = n->a;
        return true;
    }
    Ref record(record_of(cls, nullptr, key, slot));
    if (!record) return false;
    axis.object.reset(PyObject_GetAttr(record.get(), names().a));
    return axis.object.get() != nullptr;
}

// Whether cls.<name> finds Projection's own operation (not a redefinition in
// a subclass), so that the call can be made in C++ directly.
class OwnOp {
public:
    explicit OwnOp(const char* name) : name_(name) {}

    bool on(PyObject* cls) {
        if (!PyType_Check(cls) || !Py_IS_TYPE(cls, &PyType_Type)) return false;
        if (!resolved_ && !resolve()) return false;
        return wrapper_ && _PyType_Lookup(reinterpret_cast<PyTypeObject*>(cls), iname_) == wrapper_;
    }

private:
    bool resolve() {
        resolved_ = true;
        iname_ = PyUnicode_InternFromString(name_);
        OpRef ref("Projection", name_);
        Op* op = ref.op();
        PyObject* globals = module_globals();
        PyObject* projection = globals ? PyDict_GetItemString(globals, "Projection") : nullptr;
        if (!iname_ || !op || !projection || !PyType_Check(projection)) {
            PyErr_Clear();
            return false;
        }
        Ref dict(PyType_GetDict(reinterpret_cast<PyTypeObject*>(projection)));
        PyObject* wrapper = dict ? PyDict_GetItemWithError(dict.get(), iname_) : nullptr;
        Ref func(wrapper ? PyObject_GetAttrString(wrapper, "__func__") : nullptr);
        // Held for good, so that its address cannot be reused by another
        // object once the class attribute is rebound.
        if (func && func.get() == reinterpret_cast<PyObject*>(op)) wrapper_ = Py_NewRef(wrapper);
        PyErr_Clear();
        return wrapper_ != nullptr;
    }

    const char* name_;
    bool resolved_ = false;
    PyObject* iname_ = nullptr;
    PyObject* wrapper_ = nullptr;
};

OwnOp own_zone{"zone"};
OwnOp own_central_meridian{"centralMeridian"};
OpRef zone_ref{"Projection", "zone"};
OpRef central_meridian_ref{"Projection", "centralMeridian"};

PyObject* wrong_result_type(const char* expected, PyObject* got) {
    PyErr_Format(PyExc_TypeError, "Expected %s, got %.200s", expected, Py_TYPE(got)->tp_name);
    return nullptr;
}

// The four range tests of the conic projections' parameters, in order.
bool cone_parameters_in_range(Args& a) {
    if (!within(a.d[2], -180, 180)) return raise_range_error("centralMeridian", a.d[2], 180), false;
    if (!within(a.d[3], -90, 90)) return raise_range_error("originLatitude", a.d[3], 90), false;
    if (!within(a.d[4], -90, 90)) return raise_range_error("parallel1", a.d[4], 90), false;
    if (!within(a.d[5], -90, 90)) return raise_range_error("parallel2", a.d[5], 90), false;
    return true;
}

// Registry test of albers and lambert: `crs in cls.datum`, then the range
// tests.  Returns the registry (new reference) or nullptr with an error set.
PyObject* cone_registry(Args& a) {
    Ref registry(registry_of(a.recv));
    if (!registry) return nullptr;
    int found = PyDict_CheckExact(registry.get()) ? PyDict_Contains(registry.get(), a.v[8])
                                              : PySequence_Contains(registry.get(), a.v[8]);
    if (found < 0) return nullptr;
    if (!found) return fail("Invalid [crs] parameter.");
    if (!cone_parameters_in_range(a)) return nullptr;
    return registry.release();
}

enum class Direction { Forward, Inverse, None };

// webMercator, albers and lambert: forward when longitude and latitude are
// both given, else inverse when x and y are.
Direction direction(PyObject* lon, PyObject* lat, PyObject* x, PyObject* y) {
    if (lon != Py_None && lat != Py_None) return Direction::Forward;
    if (x != Py_None && y != Py_None) return Direction::Inverse;
    return Direction::None;
}

bool geographic_in_range(double lon, double lat) {
    if (!within(lon, -180, 180)) return raise_range_error("longitude", lon, 180), false;
    if (!within(lat, -90, 90)) return raise_range_error("latitude", lat, 90), false;
    return true;
}

}  // namespace

PyObject* raise_math_error(MathError e) {
    switch (e) {
    case MathError::Domain: PyErr_SetString(PyExc_ValueError, "math domain error"); break;
    case MathError::Range: PyErr_SetString(PyExc_OverflowError, "math range error"); break;
    case MathError::ZeroDivision: PyErr_SetString(PyExc_ZeroDivisionError, "float division by zero"); break;
    case MathError::FloorInfinity:
        PyErr_SetString(PyExc_OverflowError, "cannot convert float infinity to integer");
        break;
    case MathError::FloorNaN: PyErr_SetString(PyExc_ValueError, "cannot convert float NaN to integer"); break;
    case MathError::None: PyErr_SetString(PyExc_SystemError, "no math error"); break;
    }
    return nullptr;
}

bool spheroid_axis(PyObject* cls, PyObject* key, double& a) {
    int slot = -1;
    if (PyLong_CheckExact(key)) {
        bool fits;
        const long long code = int_value(key, fits);
        if (fits) slot = RecordCache::slot_of(code);
    }
    Axis axis;
    return read_axis(cls, key, slot, axis) && axis.get(a);
}

// ---------------------------------------------------------------------------
// zone(longitude, zoneCode=6)

PyObject* zone(Args& a) {
    const double lon = a.d[0];
    if (!within(lon, -180, 180)) return raise_range_error("longitude", lon, 180);
    return PyLong_FromLong(zone_of(lon, is_three(a.v[1])));
}

// ---------------------------------------------------------------------------
// centralMeridian(longitude=None, zone=None, zoneCode=6)

PyObject* central_meridian(Args& a) {
    PyObject* zone_obj = a.v[1];
    PyObject* zone_code = a.v[2];
    Ref owned;
    if (a.v[0] != Py_None) {
        if (own_zone.on(a.recv)) {
            const double lon = as_double(a.v[0]);
            if (!within(lon, -180, 180)) return raise_range_error("longitude", lon, 180);
            owned.reset(PyLong_FromLong(zone_of(lon, is_three(zone_code))));
        } else {
            // A redefined zone is called as cls.zone(longitude=..., zoneCode=...).
            PyObject* args[] = {a.v[0], zone_code};
            owned.reset(zone_ref.call(a.recv, args, 2, longitude_zone_code()));
        }
        if (!owned) return nullptr;
        if (owned.get() != Py_None && !PyLong_CheckExact(owned.get())) return wrong_result_type("int", owned.get());
        zone_obj = owned.get();
    }
    if (zone_obj == Py_None) return fail("Invalid [zone] parameter.");
    bool fits;
    const long long z = int_value(zone_obj, fits);
    if (is_three(zone_code)) {
        if (fits && 1 <= z && z <= 120) return PyLong_FromLong(central_meridian3(static_cast<long>(z)));
        PyErr_Format(PyExc_Exception, "Invalid [zone: %S] parameter. Should be between 1 and 120.", zone_obj);
        return nullptr;
    }
    if (fits && 1 <= z && z <= 60) return PyFloat_FromDouble(central_meridian6(static_cast<long>(z)));
    PyErr_Format(PyExc_Exception, "Invalid [zone: %S] parameter. Should be between 1 and 60.", zone_obj);
    return nullptr;
}

// ---------------------------------------------------------------------------
// gaussKruger(centralMeridian=None, x=None, y=None, longitude=None,
//             latitude=None, crs=2000)

namespace {

PyObject* gauss_kruger_inverse(Args& a, const MeridianArc& arc, const Axis& axis) {
    const bool given_cm = a.v[0] != Py_None;
    const double x = as_double(a.v[1]);
    double y = as_double(a.v[2]);
    MathState st;
    // A zone number in front of the easting: read as a 3-degree zone above
    // 30 when no central meridian is given, and stripped.
    bool has_zone = false, three = false;
    double zone = 0;
    if (y >= 1000000) {
        zone = m_floor(y / 1000000, st);
        if (!st.ok()) return raise_math_error(st.error);
        three = zone > 30 && !given_cm;
        y = y - zone * 1000000.0;
        has_zone = true;
    }
    double lon0;
    if (given_cm)
        lon0 = as_double(a.v[0]);
    else if (!has_zone)
        return fail("Invalid [y] parameter.");
    else
        lon0 = three ? zone * 3 : zone * 6 - 3;
    if (!within(lon0, -180, 180)) return raise_range_error("centralMeridian", lon0, 180);
    // A positive easting carries the false easting; zero or less is the
    // signed distance from the central meridian itself.
    if (y > 0) y = y - 500000.0;
    double semi_major;
    if (!axis.get(semi_major)) return nullptr;
    const GaussKruger::Geo g = GaussKruger::of(arc, semi_major).inverse(x, y, lon0, st);
    if (!st.ok()) return raise_math_error(st.error);
    return pair(g.longitude, g.latitude);
}

PyObject* gauss_kruger_forward(Args& a, const MeridianArc& arc, const Axis& axis) {
    const double lon = as_double(a.v[3]);
    const double lat = as_double(a.v[4]);
    double lon0 = 0;
    bool cm_none = false;
    if (a.v[0] != Py_None) {
        lon0 = as_double(a.v[0]);
    } else if (own_central_meridian.on(a.recv) && own_zone.on(a.recv)) {
        if (!within(lon, -180, 180)) return raise_range_error("longitude", lon, 180);
        lon0 = central_meridian_of(lon);
    } else {
        // A redefined centralMeridian (or zone) is called by name:
        // cls.centralMeridian(longitude=..., zoneCode=6).
        PyObject* args[] = {a.v[3], PyLong_FromLong(6)};
        Ref r(central_meridian_ref.call(a.recv, args, 2, longitude_zone_code()));
        if (!r) return nullptr;
        if (r.get() == Py_None)
            cm_none = true;
        else if (!PyFloat_CheckExact(r.get()))
            return wrong_result_type("float", r.get());
        else
            lon0 = PyFloat_AS_DOUBLE(r.get());
    }
    MathState st;
    const double zone = gauss_kruger_prefix_zone(lon, st);
    if (!st.ok()) return raise_math_error(st.error);
    if (cm_none) {
        // -180 <= None: the interpreter's own refusal to compare.
        Ref refused(PyObject_RichCompare(names().minus180, Py_None, Py_LE));
        return nullptr;
    }
    if (!within(lon0, -180, 180)) return raise_range_error("centralMeridian", lon0, 180);
    if (!geographic_in_range(lon, lat)) return nullptr;
    double semi_major;
    if (!axis.get(semi_major)) return nullptr;
    const GaussKruger::Plane p = GaussKruger::of(arc, semi_major).forward(lon, lat, lon0, zone);
    return pair(p.easting, p.northing);
}

}  // namespace

PyObject* gauss_kruger(Args& a) {
    // The spheroid first, before the direction or any coordinate.
    bool fits;
    const long long code = int_value(a.v[5], fits);
    const MeridianArc* arc = fits ? meridian_arc(code) : nullptr;
    if (!arc) return fail("Invalid [crs] parameter.");
    Axis axis;
    if (!read_axis(a.recv, a.v[5], RecordCache::slot_of(code), axis)) return nullptr;
    if (a.v[1] != Py_None && a.v[2] != Py_None) return gauss_kruger_inverse(a, *arc, axis);
    if (a.v[3] != Py_None && a.v[4] != Py_None) return gauss_kruger_forward(a, *arc, axis);
    return fail("Invalid parameter.");
}

// ---------------------------------------------------------------------------
// webMercator(longitude=None, latitude=None, x=None, y=None)

PyObject* web_mercator(Args& a) {
    Axis radius;
    if (!read_axis(a.recv, names().key1984, RecordCache::slot_of(1984), radius)) return nullptr;
    const Direction dir = direction(a.v[0], a.v[1], a.v[2], a.v[3]);
    if (dir == Direction::None) return fail("Invalid parameter.");
    MathState st;
    WebMercator::Pair r;
    if (dir == Direction::Forward) {
        const double lon = as_double(a.v[0]), lat = as_double(a.v[1]);
        if (!geographic_in_range(lon, lat)) return nullptr;
        WebMercator wm;
        if (!radius.get(wm.R)) return nullptr;
        r = wm.forward(lon, lat, st);
    } else {
        WebMercator wm;
        if (!radius.get(wm.R)) return nullptr;
        r = wm.inverse(as_double(a.v[2]), as_double(a.v[3]), st);
    }
    if (!st.ok()) return raise_math_error(st.error);
    return pair(r.first, r.second);
}

// ---------------------------------------------------------------------------
// albers / lambert(longitude=None, latitude=None, centralMeridian=0.0,
//                  originLatitude=0.0, parallel1=20.0, parallel2=50.0,
//                  x=None, y=None, crs=2000)

namespace {

// The registry test and the range tests of albers and lambert, then the
// record's axis (and, for lambert, its flattening).  A remembered record
// means the registry is unchanged since it held crs.
bool cone_spheroid(Args& a, Axis& axis, double* f) {
    bool fits;
    const long long code = int_value(a.v[8], fits);
    const int slot = fits ? RecordCache::slot_of(code) : -1;
    Ref record;
    if (PyObject* r = records.get(a.recv, slot)) {
        if (!cone_parameters_in_range(a)) return false;
        const RecordCache::Numbers* n = records.numbers(a.recv, slot);
        if (n && n->has_a && (!f || n->has_f)) {
            axis.known = true;
            axis.value = n->a;
            if (f) *f = n->f;
            return true;
        }
        record.reset(Py_NewRef(r));
    } else {
        Ref registry(cone_registry(a));
        if (!registry) return false;
        record.reset(record_of(a.recv, registry.get(), a.v[8], slot));
        if (!record) return false;
    }
    axis.object.reset(PyObject_GetAttr(record.get(), names().a));
    if (!axis.object) return false;
    if (f) {
        Ref flattening(PyObject_GetAttr(record.get(), names().f));
        if (!flattening || !to_double(flattening.get(), *f)) return false;
    }
    return true;
}

}  // namespace

PyObject* albers(Args& a) {
    Axis axis;
    if (!cone_spheroid(a, axis, nullptr)) return nullptr;
    MathState st;
    // The radius only scales the results: it is taken where they are formed.
    Albers cone = Albers::setup(0.0, a.d[2], a.d[3], a.d[4], a.d[5], st);
    if (!st.ok()) return raise_math_error(st.error);
    const Direction dir = direction(a.v[0], a.v[1], a.v[6], a.v[7]);
    if (dir == Direction::None) return fail("Invalid parameter.");
    Albers::Pair r;
    if (dir == Direction::Forward) {
        const double lon = as_double(a.v[0]), lat = as_double(a.v[1]);
        if (!geographic_in_range(lon, lat)) return nullptr;
        if (!axis.get(cone.a)) return nullptr;
        r = cone.forward(lon, lat, st);
    } else {
        if (!axis.get(cone.a)) return nullptr;
        r = cone.inverse(as_double(a.v[6]), as_double(a.v[7]), st);
    }
    if (!st.ok()) return raise_math_error(st.error);
    return pair(r.first, r.second);
}

PyObject* lambert(Args& a) {
    Axis axis;
    double f;
    if (!cone_spheroid(a, axis, &f)) return nullptr;
    double semi_major;
    if (!axis.get(semi_major)) return nullptr;
    MathState st;
    const Lambert cone = Lambert::setup(semi_major, f, a.d[2], a.d[3], a.d[4], a.d[5], st);
    if (!st.ok()) return raise_math_error(st.error);
    const Direction dir = direction(a.v[0], a.v[1], a.v[6], a.v[7]);
    if (dir == Direction::None) return fail("Invalid parameter.");
    Lambert::Pair r;
    if (dir == Direction::Forward) {
        const double lon = as_double(a.v[0]), lat = as_double(a.v[1]);
        if (!geographic_in_range(lon, lat)) return nullptr;
        r = cone.forward(lon, lat, st);
    } else {
        r = cone.inverse(as_double(a.v[6]), as_double(a.v[7]), st);
    }
    if (!st.ok()) return raise_math_error(st.error);
    return pair(r.first, r.second);
}

}  // namespace orbisk::projection
