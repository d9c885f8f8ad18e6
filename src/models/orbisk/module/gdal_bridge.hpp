// GDAL's own handles, taken from its Python binding (osgeo.osr, osgeo.ogr):
// those of its transformation, spatial reference and geometry objects.
//
// The binding is a SWIG module: each of its objects keeps the GDAL handle it
// wraps as a SWIG pointer object in its `this` attribute, whose int() is the
// handle's address.  What this relies on, and how it is checked on first use
// (gdal_bridge.cpp): the binding's extension module (osgeo._osr, or
// osgeo._ogr for a geometry, found by its __file__) is already loaded and
// resolves a function of GDAL's (OCTTransform4D, OGR_G_IsEmpty) to the very
// function this module is linked with, so that the same GDAL library is
// behind both and a handle of the binding's can be handed to our calls; and
// the `this` attribute converts to an address.  When the check fails, or
// an object has no such address, no handle is given and the caller goes
// through the binding's own calls.
#pragma once

#include <Python.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include "module/ref.hpp"

namespace orbisk {

// The GDAL handle of the binding's transformation object (its SWIG pointer),
// or nullptr (with no error set when there is just none to take).  The
// handle belongs to the SWIG pointer object, which `owner` holds while the
// handle is used: Python code run meanwhile may detach it from the
// transformation.
OGRCoordinateTransformationH gdal_handle(PyObject* transformation, Ref& owner);

// The GDAL handle of the binding's spatial reference object, in the same
// way.  The caller makes sure that the object is of the binding's own class.
OGRSpatialReferenceH gdal_srs_handle(PyObject* srs, Ref& owner);

// The GDAL handle of the binding's geometry object (osgeo.ogr), in the same
// way.  The caller makes sure that the object is of the binding's own class.
OGRGeometryH gdal_geometry_handle(PyObject* geometry, Ref& owner);

}  // namespace orbisk
