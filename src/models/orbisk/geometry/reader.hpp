// Geometry reader: Geometry.loads and Geometry.fromShapely.
#pragma once

#include "module/op.hpp"

namespace orbisk::geometry {

// Geometry.loads(coordinates, code=-1): any accepted geometry form to a
// validated, normalised GeoJSON-geometry dictionary.
PyObject* loads_body(orbisk::Args& a);

// Geometry.fromShapely(geometry): an engine geometry to the dictionary of
// its GeoJSON text.
PyObject* from_shapely_body(orbisk::Args& a);

}  // namespace orbisk::geometry
