// Geometry.toOgr and Geometry.fromOgr: GDAL/OGR geometries to and from
// GeoJSON-geometry dictionaries, through GeoJSON text.
//
// OGR's JSON writer has no form for some geometries (an empty point, the
// curves, TIN, TRIANGLE, POLYHEDRALSURFACE).  Alone, an empty point gets
// None in either of OGR's error modes, and the others None, or OGR's
// RuntimeError when its exceptions are on; GeoJSON has no form for them
// either, and fromOgr passes OGR's own failure on.  Inside another geometry
// OGR's writer does worse:
// - a GeometryCollection holding one gets null in place of its whole member
//   list (with exceptions on, one holding a curve, TIN or surface: the
//   RuntimeError for the whole collection);
// - a MultiPoint holding an empty point gets None when that point has two
//   values (M is not written), and, when it has a Z, the values the empty
//   point keeps ([0.0, 0.0, 0.0], or what a transformation made of them) as
//   if it were a point.  Each point keeps its own count of values (OGR's WKT
//   reader gives `MULTIPOINT ((1 2), (3 4 5), EMPTY)` points of two, three
//   and three), so the JSON's other points tell nothing of the empty one.
// fromOgr never hands back the null, the None or the made-up point: it reads
// such a geometry's members from OGR one by one and refuses the first that
// has no JSON, naming its place and OGR's name for it, alike in both of
// OGR's error modes (which it leaves as they are).  Only a geometry whose
// JSON shows a null member list or a MultiPoint with points is looked at
// again; for the binding's own objects, whether such a MultiPoint holds an
// empty point is asked of GDAL directly (module/gdal_bridge), so that
// reading one costs nothing beside its JSON.
//
// What GDAL's bindings warn (GDAL 3.7 and later: a FutureWarning when the
// process chose no exception mode) reaches the caller under its own warning
// filters: the filters, showwarning and the record of warnings shown are the
// process's, shared by every thread, and are not touched here.
#include "geometry/pytext.hpp"
#include "geometry/bindings.hpp"
#include "geometry/writers_common.hpp"
#include "module/gdal_bridge.hpp"
#include "module/kept.hpp"

namespace orbisk::geometry {

namespace {

// The error OGR's bindings raise for what its writer refuses, when its
// exceptions are on: exactly RuntimeError (not RecursionError or another
// subclass, which come from elsewhere).
bool ogr_refused() { return PyErr_Occurred() == PyExc_RuntimeError; }

// What needs_ogr finds in OGR's JSON, as bits.
enum Need : int { NULL_MEMBERS = 1, POINTS = 2 };

// 1 when `value` (an exact dict) is a MultiPoint with points, any of which
// may be one OGR made up for an empty point; 0 when not; -1 with an error
// set.
int multipoint_with_points(PyObject* value, const Interned* names) {
    Ref type, coordinates;
    if (PyDict_GetItemRef(value, names->type, type.put()) < 0) return -1;
    if (!type || !PyUnicode_CheckExact(type.get()) ||
        PyUnicode_CompareWithASCIIString(type.get(), GEOMETRY_TYPE_NAMES[GT_MULTIPOINT]) != 0)
        return 0;
    if (PyDict_GetItemRef(value, names->coordinates, coordinates.put()) < 0) return -1;
    return coordinates && PyList_CheckExact(coordinates.get()) && PyList_GET_SIZE(coordinates.get()) > 0;
}

// What the JSON value holds, at any depth, that OGR's writer may have left
// out or made up: NULL_MEMBERS for a null member list (`"geometries": null`),
// POINTS for a MultiPoint with points (whose empty points with a Z OGR
// writes with the values they keep); 0 for neither, -1 with an error set.
int needs_ogr(PyObject* value, const Interned* names) {
    if (!PyDict_CheckExact(value)) return 0;
    Ref members;
    if (PyDict_GetItemRef(value, names->geometries, members.put()) < 0) return -1;
    if (!members) {
        const int points = multipoint_with_points(value, names);
        return points > 0 ? POINTS : points;
    }
    if (members.get() == Py_None) return NULL_MEMBERS;
    if (!PyList_CheckExact(members.get())) return 0;
    if (!enter_recursion(" while reading OGR's JSON")) return -1;
    int found = 0;
    for (Py_ssize_t i = 0; !(found & NULL_MEMBERS) && i < PyList_GET_SIZE(members.get()); ++i) {
        // Held: a look-up can run a key's __eq__, which can change the list.
        Ref item(Py_NewRef(PyList_GET_ITEM(members.get(), i)));
        const int need = needs_ogr(item.get(), names);
        if (need < 0) {
            found = -1;
            break;
        }
        found |= need;
    }
    leave_recursion();
    return found;
}

// Through GDAL's C calls (the library the bridge checked): 1 when `g`
// holds, itself or in its collections, a MultiPoint with an empty point, 0
// when not, -1 when nested too deeply to be told here.
int empty_point_in(OGRGeometryH g, int depth) {
    const OGRwkbGeometryType type = wkbFlatten(OGR_G_GetGeometryType(g));
    if (type != wkbMultiPoint && type != wkbGeometryCollection) return 0;
    if (depth > 64) return -1;
    for (int i = 0, n = OGR_G_GetGeometryCount(g); i < n; ++i) {
        OGRGeometryH m = OGR_G_GetGeometryRef(g, i);
        const int found = !m ? -1 : type == wkbMultiPoint ? OGR_G_IsEmpty(m) != 0 : empty_point_in(m, depth + 1);
        if (found) return found;
    }
    return 0;
}

// 0 when `geometry` holds no empty point in a MultiPoint, asked of GDAL at
// once through the handle of an object of the binding's own class; 1 when
// it may hold one (it does, or this cannot be told so: another class, the
// bridge off), for the binding to tell point by point; -1 with an error set.
int may_hold_empty_point(PyObject* geometry) {
    // None when the bindings have no such class: no object is then of it.
    static Kept ogr_geometry;
    PyObject* geometry_type = ogr_geometry.get([] {
        PyObject* type = import_attr("osgeo.ogr", &Interned::geometry_class);
        if (!type && !clear_expected()) return type;  // interrupted: asked again next time
        return type ? type : Py_NewRef(Py_None);
    });
    if (!geometry_type) return -1;
    if (reinterpret_cast<PyObject*>(Py_TYPE(geometry)) != geometry_type) return 1;
    Ref owner;
    OGRGeometryH handle = gdal_geometry_handle(geometry, owner);
    if (!handle) return PyErr_Occurred() ? -1 : 1;
    return empty_point_in(handle, 0) != 0;
}

// OGR's kind of `geometry` by its GetGeometryName(): GT_COLLECTION,
// GT_MULTIPOINT, or GT_NONE for any other or an object without the method;
// GT_ERROR with an error set.
int ogr_kind(PyObject* geometry, const Interned* names) {
    Ref name;
    if (PyObject_GetOptionalAttr(geometry, names->get_geometry_name, name.put()) < 0) return GT_ERROR;
    if (!name) return GT_NONE;
    name.reset(PyObject_CallNoArgs(name.get()));
    if (!name) return GT_ERROR;
    if (!PyUnicode_CheckExact(name.get())) return GT_NONE;
    if (PyUnicode_CompareWithASCIIString(name.get(), "GEOMETRYCOLLECTION") == 0) return GT_COLLECTION;
    if (PyUnicode_CompareWithASCIIString(name.get(), "MULTIPOINT") == 0) return GT_MULTIPOINT;
    return GT_NONE;
}

// geometry.IsEmpty() as a truth value: 1, 0 (also for an object without the
// method), -1 with an error set.
int ogr_empty(PyObject* geometry, const Interned* names) {
    Ref empty;
    if (PyObject_GetOptionalAttr(geometry, names->is_empty_method, empty.put()) < 0) return -1;
    if (!empty) return 0;
    empty.reset(PyObject_CallNoArgs(empty.get()));
    return empty ? PyObject_IsTrue(empty.get()) : -1;
}

// Reads again from OGR what its JSON writer left out or made up.
class OgrMembers {
public:
    OgrMembers(const Interned* names, PyObject* loads) : names_(names), loads_(loads) {}

    // Checks `value` (an exact dict that needs_ogr found wanting) against
    // `geometry`, the OGR geometry it was written from: fills every null
    // member list from OGR's members, and refuses the empty point of a
    // MultiPoint.  False with an error set: a ValueError for
    // a member that has no JSON form.
    bool check(PyObject* geometry, PyObject* value);

    // For `geometry`, which OGR wrote no JSON for (None, or its error): the
    // value of a GeometryCollection read member by member (new reference),
    // or nullptr with the ValueError naming the member that has no JSON
    // form, a collection's or a MultiPoint's.  nullptr with `named` false
    // and no error set when no member is to blame.
    PyObject* unwritten(PyObject* geometry, bool& named);

private:
    static PyObject* member(PyObject* get_geometry_ref, Py_ssize_t i);
    PyObject* member_value(PyObject* member);
    bool empty_point(PyObject* geometry);
    PyObject* place(const char* first) const { return path_.text(first); }
    bool no_form(PyObject* member);
    bool enter(Py_ssize_t i) { return path_.enter(i); }
    void leave() { path_.leave(); }

    const Interned* names_;
    PyObject* loads_;
    GType top_ = GT_COLLECTION;     // the kind of the geometry handed to fromOgr
    MemberPath path_;
};

// ValueError naming the member at the current path, after the kind of the
// geometry handed to fromOgr, and OGR's name for it ("POINT EMPTY",
// "CIRCULARSTRING"); false.
bool OgrMembers::no_form(PyObject* member) {
    Ref name;
    if (PyObject_GetOptionalAttr(member, names_->get_geometry_name, name.put()) < 0) return false;
    if (name)
        name.reset(PyObject_CallNoArgs(name.get()));
    else
        name.reset(PyUnicode_FromString(Py_TYPE(member)->tp_name));
    if (!name) return false;
    const int is_empty = ogr_empty(member, names_);
    if (is_empty < 0) return false;
    Ref at(place(GEOMETRY_TYPE_NAMES[top_]));
    if (at)
        PyErr_Format(PyExc_ValueError, "%U (%S%s) has no GeoJSON form in OGR", at.get(), name.get(),
                     is_empty ? " EMPTY" : "");
    return false;
}

// Refuses the first empty point of `geometry`, a MultiPoint, asking each
// point through the binding.  True when none is empty (or for an object
// without GetGeometryRef); false with an error set: the ValueError naming
// it, or whatever a call into the geometry raised.
bool OgrMembers::empty_point(PyObject* geometry) {
    Ref get_ref;
    if (PyObject_GetOptionalAttr(geometry, names_->get_geometry_ref, get_ref.put()) < 0) return false;
    if (!get_ref) return true;
    Ref n_ref(named_method(geometry, &Interned::get_geometry_count));
    const Py_ssize_t n = n_ref ? PyLong_AsSsize_t(n_ref.get()) : -1;
    if (n == -1 && PyErr_Occurred()) return false;
    for (Py_ssize_t i = 0; i < n; ++i) {
        Ref point(member(get_ref.get(), i));
        const int empty = point ? ogr_empty(point.get(), names_) : -1;
        if (empty < 0) return false;
        if (empty) {
            if (enter(i)) {
                no_form(point.get());
                leave();
            }
            return false;
        }
    }
    return true;
}

PyObject* OgrMembers::unwritten(PyObject* geometry, bool& named) {
    named = true;
    const int kind = ogr_kind(geometry, names_);
    if (kind == GT_ERROR) return nullptr;
    if (path_.empty() && kind != GT_NONE) top_ = static_cast<GType>(kind);
    if (kind == GT_COLLECTION) {
        // Read as OGR writes it with its exceptions off: the member list
        // null, then filled from the members.
        Ref value(PyDict_New());
        if (!value || PyDict_SetItem(value.get(), names_->type, names_->geometry_type[GT_COLLECTION]) < 0 ||
            PyDict_SetItem(value.get(), names_->geometries, Py_None) < 0 || !check(geometry, value.get()))
            return nullptr;
        return value.release();
    }
    if (kind == GT_MULTIPOINT && !empty_point(geometry)) return nullptr;
    named = false;
    return nullptr;
}

// The JSON value of one of OGR's members, checked against the member.  A
// collection is read member by member at once: its own JSON would write
// every level below it again, and OGR refuses it whole for what its parent
// was refused for.
PyObject* OgrMembers::member_value(PyObject* member) {
    const int kind = ogr_kind(member, names_);
    if (kind == GT_ERROR) return nullptr;
    if (kind == GT_COLLECTION) {
        bool named;
        return unwritten(member, named);
    }
    Ref text(named_method(member, &Interned::export_to_json));
    if (!text) {
        if (!ogr_refused()) return nullptr;
        // OGR's error is the member's refusal, named below by its place.
        PyErr_Clear();
    }
    Ref value(text && text.get() != Py_None ? PyObject_CallOneArg(loads_, text.get()) : Py_NewRef(Py_None));
    if (!value) return nullptr;
    if (value.get() != Py_None) {
        if (!PyDict_CheckExact(value.get())) return wrong_type("dict", value.get());
        const int need = needs_ogr(value.get(), names_);
        if (need < 0 || (need && !check(member, value.get()))) return nullptr;
        return value.release();
    }
    bool named;
    value.reset(unwritten(member, named));
    if (!named) no_form(member);
    return value.release();
}

// geometry.GetGeometryRef(i), the method given.
PyObject* OgrMembers::member(PyObject* get_geometry_ref, Py_ssize_t i) {
    Ref index(PyLong_FromSsize_t(i));
    return index ? PyObject_CallOneArg(get_geometry_ref, index.get()) : nullptr;
}

bool OgrMembers::check(PyObject* geometry, PyObject* value) {
    Ref members;
    if (PyDict_GetItemRef(value, names_->geometries, members.put()) < 0) return false;
    if (path_.empty()) top_ = members ? GT_COLLECTION : GT_MULTIPOINT;
    if (!members) return empty_point(geometry);  // a MultiPoint
    if (members.get() != Py_None && !PyList_CheckExact(members.get())) return true;
    Ref get_count, get_ref;
    if (PyObject_GetOptionalAttr(geometry, names_->get_geometry_count, get_count.put()) < 0 ||
        PyObject_GetOptionalAttr(geometry, names_->get_geometry_ref, get_ref.put()) < 0)
        return false;
    if (!get_count || !get_ref) {
        // No members to ask: a MultiPoint stays as written, a null list is
        // refused.
        const int need = members.get() == Py_None ? NULL_MEMBERS : needs_ogr(value, names_);
        if (need >= 0 && !(need & NULL_MEMBERS)) return true;
        if (need < 0) return false;
        Ref at(place(path_.empty() ? "" : " of"));
        if (at) PyErr_Format(PyExc_ValueError, "GeometryCollection members%U have no GeoJSON form in OGR", at.get());
        return false;
    }
    if (!enter_recursion(" while reading OGR's members")) return false;
    bool ok = true;
    if (members.get() == Py_None) {
        // OGR wrote null for the whole list: every member is read again.
        Ref n_ref(PyObject_CallNoArgs(get_count.get()));
        const Py_ssize_t n = n_ref ? PyLong_AsSsize_t(n_ref.get()) : -1;
        Ref list(n == -1 && PyErr_Occurred() ? nullptr : PyList_New(0));
        ok = bool(list);
        for (Py_ssize_t i = 0; ok && i < n; ++i) {
            ok = enter(i);
            if (!ok) break;
            Ref m(member(get_ref.get(), i));
            ok = m && append_new(list.get(), member_value(m.get()));
            leave();
        }
        ok = ok && PyDict_SetItem(value, names_->geometries, list.get()) == 0;
    } else {
        // Members that hold a null list or a MultiPoint with points.
        for (Py_ssize_t i = 0; ok && i < PyList_GET_SIZE(members.get()); ++i) {
            Ref item(Py_NewRef(PyList_GET_ITEM(members.get(), i)));
            const int need = needs_ogr(item.get(), names_);
            if (need <= 0) {
                ok = need == 0;
                continue;
            }
            ok = enter(i);
            if (!ok) break;
            Ref m(member(get_ref.get(), i));
            ok = m && check(m.get(), item.get());
            leave();
        }
    }
    leave_recursion();
    return ok;
}

}  // namespace

PyObject* to_ogr(Args& a) {
    Ref text;
    {
        Ref g(geometry_input(a.recv, named<GEOMETRY_PARAMS>(a).obj<"geometry">()));
        if (!g) return nullptr;
        text.reset(json_dumps(g.get()));
    }
    if (!text) return nullptr;
    Ref create(module_attr(&Interned::ogr, &Interned::create_geometry_from_json));
    if (!create) return nullptr;
    Ref result(PyObject_CallOneArg(create.get(), text.get()));
    if (!result || result.get() == Py_None) return result.release();
    int empty;
    {
        Ref e(named_method(result.get(), &Interned::is_empty_method));
        empty = e ? PyObject_IsTrue(e.get()) : -1;
    }
    if (empty < 0) return nullptr;
    if (empty) Py_RETURN_NONE;
    return result.release();
}

PyObject* from_ogr(Args& a) {
    PyObject* geometry = named<FROM_OGR_PARAMS>(a).obj<"geometry">();
    Ref text(named_method(geometry, &Interned::export_to_json));
    Ref refused;  // OGR's error for a geometry its writer refuses
    if (!text) {
        if (!ogr_refused()) return nullptr;
        refused.reset(PyErr_GetRaisedException());
    }
    Ref loads(module_attr(&Interned::json, &Interned::loads));
    const Interned* names = loads ? interned() : nullptr;
    if (!names) return nullptr;
    OgrMembers members(names, loads.get());
    if (!text || text.get() == Py_None) {
        // A collection or a MultiPoint is refused by the member to blame; a
        // geometry without JSON of its own keeps OGR's failure: its error,
        // or the JSON reader's for None.
        bool named = false;
        Ref value(members.unwritten(geometry, named));
        if (value || named || PyErr_Occurred()) return value.release();
        if (refused) {
            PyErr_SetRaisedException(refused.release());
            return nullptr;
        }
    }
    // The declared result (exactly a dict, or None) is checked on return.
    Ref value(PyObject_CallOneArg(loads.get(), text.get()));
    const int need = value ? needs_ogr(value.get(), names) : -1;
    if (need <= 0) return need == 0 ? value.release() : nullptr;
    if (need == POINTS) {
        const int may = may_hold_empty_point(geometry);
        if (may <= 0) return may == 0 ? value.release() : nullptr;
    }
    return members.check(geometry, value.get()) ? value.release() : nullptr;
}

}  // namespace orbisk::geometry
