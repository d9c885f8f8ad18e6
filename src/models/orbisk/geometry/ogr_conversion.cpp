// Geometry.toOgr and Geometry.fromOgr: GDAL/OGR geometries to and from
// GeoJSON-geometry dictionaries, through GeoJSON text.
//
// OGR's JSON writer has no form for some geometries (an empty point, the
// curves, TIN, TRIANGLE, POLYHEDRALSURFACE): it gives None for such a
// geometry and, for a GeometryCollection holding one, null in place of the
// whole member list.  GeoJSON has no form for them either, so fromOgr never
// hands back that null: it reads the collection's members from OGR one by
// one and refuses the first that has no JSON, naming its place and OGR's
// name for it.  A geometry with no JSON of its own at the top (a lone
// POINT EMPTY) keeps the JSON reader's error.
//
// GDAL 3.7 and later warn (FutureWarning) from inside their bindings when the
// process never chose between UseExceptions and DontUseExceptions.  Choosing
// for the caller would change GDAL's behaviour process-wide, so the calls
// into OGR run with those warnings silenced for their duration only.
#include <vector>

#include "geometry/pytext.hpp"
#include "geometry/bindings.hpp"
#include "geometry/writers_common.hpp"

namespace orbisk::geometry {

namespace {

// 1 when the JSON value holds a null member list (`"geometries": null`) at
// any depth, 0 when not, -1 with an error set.
int null_members(PyObject* value, const Interned* names) {
    if (!PyDict_CheckExact(value)) return 0;
    Ref members;
    if (PyDict_GetItemRef(value, names->geometries, members.put()) < 0) return -1;
    if (!members || members.get() == Py_None) return bool(members);
    if (!PyList_CheckExact(members.get())) return 0;
    if (!enter_recursion(" while reading OGR's JSON")) return -1;
    int found = 0;
    for (Py_ssize_t i = 0; found == 0 && i < PyList_GET_SIZE(members.get()); ++i) {
        // Held: a look-up can run a key's __eq__, which can change the list.
        Ref item(Py_NewRef(PyList_GET_ITEM(members.get(), i)));
        found = null_members(item.get(), names);
    }
    leave_recursion();
    return found;
}

// Builds the member lists OGR wrote as null from OGR's own members.
class OgrMembers {
public:
    OgrMembers(const Interned* names, PyObject* loads) : names_(names), loads_(loads) {}

    // Fills every null member list of `value` (an exact dict holding one)
    // from `geometry`, the OGR geometry it was written from; false with an
    // error set: ValueError for a member that has no JSON form.
    bool fill(PyObject* geometry, PyObject* value);

private:
    static PyObject* member(PyObject* get_geometry_ref, Py_ssize_t i);
    PyObject* member_value(PyObject* member);
    PyObject* place(const char* first) const;
    bool no_form(PyObject* member);

    const Interned* names_;
    PyObject* loads_;
    std::vector<Py_ssize_t> path_;  // the member indices, outermost first
};

// "member 1 of member 0" for the path {0, 1}, after `first`.
PyObject* OgrMembers::place(const char* first) const {
    Ref text(PyUnicode_FromString(first));
    for (std::size_t i = path_.size(); text && i-- > 0;)
        text.reset(PyUnicode_FromFormat("%U%s member %zd", text.get(), i + 1 == path_.size() ? "" : " of", path_[i]));
    return text.release();
}

// ValueError naming the member at the current path and OGR's name for it
// ("POINT EMPTY", "CIRCULARSTRING"); false.
bool OgrMembers::no_form(PyObject* member) {
    Ref name, empty;
    if (PyObject_GetOptionalAttr(member, names_->get_geometry_name, name.put()) < 0) return false;
    if (name)
        name.reset(PyObject_CallNoArgs(name.get()));
    else
        name.reset(PyUnicode_FromString(Py_TYPE(member)->tp_name));
    if (!name) return false;
    if (PyObject_GetOptionalAttr(member, names_->is_empty_method, empty.put()) < 0) return false;
    if (empty) empty.reset(PyObject_CallNoArgs(empty.get()));
    const int is_empty = !empty ? (PyErr_Occurred() ? -1 : 0) : PyObject_IsTrue(empty.get());
    if (is_empty < 0) return false;
    Ref at(place("GeometryCollection"));
    if (at)
        PyErr_Format(PyExc_ValueError, "%U (%S%s) has no GeoJSON form in OGR", at.get(), name.get(),
                     is_empty ? " EMPTY" : "");
    return false;
}

// The JSON value of one of OGR's members, its null member lists filled.
PyObject* OgrMembers::member_value(PyObject* member) {
    Ref text(named_method(member, &Interned::export_to_json));
    if (!text) return nullptr;
    Ref value(text.get() == Py_None ? Py_NewRef(Py_None) : PyObject_CallOneArg(loads_, text.get()));
    if (!value) return nullptr;
    if (value.get() == Py_None) {
        no_form(member);
        return nullptr;
    }
    if (!PyDict_CheckExact(value.get())) return wrong_type("dict", value.get());
    const int null = null_members(value.get(), names_);
    if (null < 0 || (null && !fill(member, value.get()))) return nullptr;
    return value.release();
}

// geometry.GetGeometryRef(i), the method given.
PyObject* OgrMembers::member(PyObject* get_geometry_ref, Py_ssize_t i) {
    Ref index(PyLong_FromSsize_t(i));
    return index ? PyObject_CallOneArg(get_geometry_ref, index.get()) : nullptr;
}

bool OgrMembers::fill(PyObject* geometry, PyObject* value) {
    Ref members;
    if (PyDict_GetItemRef(value, names_->geometries, members.put()) < 0) return false;
    if (!members) return true;
    if (members.get() != Py_None && !PyList_CheckExact(members.get())) return true;
    Ref get_count, get_ref;
    if (PyObject_GetOptionalAttr(geometry, names_->get_geometry_count, get_count.put()) < 0 ||
        PyObject_GetOptionalAttr(geometry, names_->get_geometry_ref, get_ref.put()) < 0)
        return false;
    if (!get_count || !get_ref) {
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
            path_.push_back(i);
            Ref m(member(get_ref.get(), i));
            ok = m && append_new(list.get(), member_value(m.get()));
            path_.pop_back();
        }
        ok = ok && PyDict_SetItem(value, names_->geometries, list.get()) == 0;
    } else {
        // A member that is itself a collection holding a null list.
        for (Py_ssize_t i = 0; ok && i < PyList_GET_SIZE(members.get()); ++i) {
            Ref item(Py_NewRef(PyList_GET_ITEM(members.get(), i)));
            const int null = null_members(item.get(), names_);
            if (null <= 0) {
                ok = null == 0;
                continue;
            }
            path_.push_back(i);
            Ref m(member(get_ref.get(), i));
            ok = m && fill(m.get(), item.get());
            path_.pop_back();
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
    return quietly([&]() -> PyObject* {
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
    });
}

PyObject* from_ogr(Args& a) {
    PyObject* geometry = named<FROM_OGR_PARAMS>(a).obj<"geometry">();
    Ref text(quietly([&]() { return named_method(geometry, &Interned::export_to_json); }));
    if (!text) return nullptr;
    Ref loads(module_attr(&Interned::json, &Interned::loads));
    if (!loads) return nullptr;
    // The declared result (exactly a dict, or None) is checked on return.
    Ref value(PyObject_CallOneArg(loads.get(), text.get()));
    const Interned* names = value ? interned() : nullptr;
    if (!names) return nullptr;
    const int null = null_members(value.get(), names);
    if (null <= 0) return null == 0 ? value.release() : nullptr;
    OgrMembers members(names, loads.get());
    return quietly([&]() { return members.fill(geometry, value.get()) ? value.release() : nullptr; });
}

}  // namespace orbisk::geometry
