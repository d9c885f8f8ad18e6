// Geometry writers and bridges: the other operations of Geometry.
#pragma once

#include "module/op.hpp"

namespace orbisk::geometry {

// engine_bridge.cpp
PyObject* to_shapely(Args& a);
PyObject* to_wkb(Args& a);
PyObject* to_svg(Args& a);
PyObject* rotate(Args& a);
PyObject* scale(Args& a);
PyObject* skew(Args& a);
PyObject* translate(Args& a);

// wkt_writer.cpp
PyObject* to_wkt(Args& a);

// dumps.cpp
PyObject* dumps(Args& a);

// kml_writer.cpp, kml_reader.cpp
PyObject* to_kml(Args& a);
PyObject* from_kml(Args& a);

// gml.cpp
PyObject* to_gml(Args& a);
PyObject* from_gml(Args& a);

// ogr_bridge.cpp
PyObject* to_ogr(Args& a);
PyObject* from_ogr(Args& a);

// vertices.cpp
PyObject* get_xy(Args& a);
PyObject* swap_xy(Args& a);

}  // namespace orbisk::geometry
