// What the files of Topology.area and Topology.length share: the module's
// names and the slice they turn a ring with, the record of a failure met
// where the interpreter's lock may not be held, and the plane length of a
// segment.  The measurement is split by concern: reading the caller's
// vertices (measure_vertices), the planes a ring or line is measured in
// (measure_planes), the calculators of one polygon or line
// (measure_calculators) and the operations' bodies (measurement.cpp).
#pragma once

#include <Python.h>

#include <cstdint>

#include "module/errors.hpp"
#include "module/interned.hpp"
#include "module/op.hpp"
#include "module/pymath.hpp"
#include "module/ref.hpp"
#include "projection/projection.hpp"
#include "topology/measure_math.hpp"

namespace orbisk::topology::measuring {

// The slice the measurement turns a ring with (vertex[:2] is the vertex
// reader's), made on first use and kept for the life of the module.
struct Slices {
    PyObject* reversed = nullptr;  // slice(None, None, -1)
    Slices() {
        reversed = PySlice_New(nullptr, nullptr, names().minus1);
        if (!reversed) throw ErrorSet();
    }
};

inline const Slices& slices() {
    static Slices* s = new Slices();
    return *s;
}

// A failure of the arithmetic met where the interpreter's lock may not be
// held: recorded, and raised as the interpreter's error once it is.
struct Failure {
    enum class Kind : std::uint8_t { None, Range, Math };
    Kind kind = Kind::None;
    const char* name = nullptr;  // a range failure's parameter, value and bound
    double value = 0;
    int bound = 0;
    MathError math = MathError::None;

    bool range(const char* n, double v, int b) {
        kind = Kind::Range;
        name = n;
        value = v;
        bound = b;
        return false;
    }
    bool math_error(MathError e) {
        kind = Kind::Math;
        math = e;
        return false;
    }
    // Raises the failure recorded, if any; false either way.
    bool raise() const {
        switch (kind) {
        case Kind::Range: projection::raise_range_error(name, value, bound); break;
        case Kind::Math: raise_math_error(math); break;
        case Kind::None: break;
        }
        return false;
    }
};

// The plane length of one segment.
inline bool plane_length(double x1, double y1, double x2, double y2, double& out, Failure& failure) {
    MathState st;
    out = py_hypot(x2 - x1, y2 - y1, st);
    return st.ok() || failure.math_error(st.error);
}

inline bool plane_length(double x1, double y1, double x2, double y2, double& out) {
    Failure failure;
    return plane_length(x1, y1, x2, y2, out, failure) || failure.raise();
}

}  // namespace orbisk::topology::measuring
