// Bodies of the operations of this subsystem.
//
// The map projections themselves are plain C++ in gauss_kruger.hpp,
// web_mercator.hpp, albers.hpp, lambert.hpp and zones.hpp (arithmetic with
// CPython's results and failures: pymath.hpp); the bodies here do the
// argument handling, the registry lookups and the messages.
#pragma once

#include "module/op.hpp"
#include "projection/pymath.hpp"

namespace orbisk::projection {

PyObject* angle(Args& a);
PyObject* zone(Args& a);
PyObject* central_meridian(Args& a);
PyObject* web_mercator(Args& a);
PyObject* gauss_kruger(Args& a);
PyObject* albers(Args& a);
PyObject* lambert(Args& a);

// ProjectionHelper: WKT definitions (definition.cpp), and the instances that
// transform whole geometries through GDAL's osr (helper.cpp).
PyObject* helper_definition(Args& a);
PyObject* helper_init(Args& a);
PyObject* helper_project(Args& a);

// Pickling by the constructor's arguments (helper_pickle.cpp): the
// constructor as the class table runs it (helper_init, with the arguments of
// a successful construction kept for pickling), and the reduction's
// registration with copyreg, once the class exists.
PyObject* helper_construct(Args& a);
bool register_helper_pickling(PyObject* cls);

// Helpers for other subsystems that project through the registry.

// Raises the interpreter's error for a failure recorded by the projection
// arithmetic (ValueError "math domain error", ZeroDivisionError ...) and
// returns nullptr.
PyObject* raise_math_error(MathError e);

// Reads cls.datum[key].a as a double (the registry read through the class
// received).  False with a Python exception set on failure.
bool spheroid_axis(PyObject* cls, PyObject* key, double& a);

// Raises "Invalid [name: value] parameter. Should be between -bound and
// +bound." (the value printed as the interpreter prints a float) as the
// base exception type, and returns nullptr.
PyObject* raise_range_error(const char* name, double value, int bound);

// A per-vertex Gauss-Kruger forward projection, e.g. for measurement:
//
//   double a;
//   if (!spheroid_axis(cls, crs, a)) return nullptr;
//   const MeridianArc* arc = meridian_arc(code);            // gauss_kruger.hpp
//   GaussKruger gk = GaussKruger::of(*arc, a);
//   // ranges as Projection.gaussKruger tests them: central meridian and
//   // longitude within [-180, 180], latitude within [-90, 90] (NaN fails)
//   MathState st;
//   double zone = gauss_kruger_prefix_zone(lon, st);         // before the range tests
//   GaussKruger::Plane p = gk.forward(lon, lat, lon0, zone); // prefixed easting, northing
//
// The results are the doubles Projection.gaussKruger returns.

}  // namespace orbisk::projection
