// The projection subsystem's services for other subsystems that project
// through the registry (measurement, for one).
#pragma once

#include <Python.h>

#include "module/errors.hpp"
#include "module/pymath.hpp"

namespace orbisk::projection {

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
