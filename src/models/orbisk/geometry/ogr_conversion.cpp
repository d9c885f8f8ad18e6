// Geometry.toOgr and Geometry.fromOgr: GDAL/OGR geometries to and from
// GeoJSON-geometry dictionaries, through GeoJSON text.
//
// GDAL 3.7 and later warn (FutureWarning) from inside their bindings when the
// process never chose between UseExceptions and DontUseExceptions.  Choosing
// for the caller would change GDAL's behaviour process-wide, so the calls
// into OGR run with those warnings silenced for their duration only.
#include "geometry/pytext.hpp"
#include "geometry/bindings.hpp"
#include "geometry/writers_common.hpp"

namespace orbisk::geometry {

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
    return PyObject_CallOneArg(loads.get(), text.get());
}

}  // namespace orbisk::geometry
