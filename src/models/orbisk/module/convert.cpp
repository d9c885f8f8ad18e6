// The interpreter's conversions of module/convert.hpp, out of line.
#include "module/convert.hpp"

#include "module/ref.hpp"

namespace orbisk {

bool to_double_slow(PyObject* o, double& out) {
    // An exact int (or a bool) converts as float() would convert it, without
    // the detour through a new float object.
    if (PyLong_CheckExact(o) || PyBool_Check(o)) {
        out = PyLong_AsDouble(o);
        return !(out == -1.0 && PyErr_Occurred());
    }
    Ref f(PyNumber_Float(o));
    if (!f) return false;
    out = PyFloat_AS_DOUBLE(f.get());
    return true;
}

}  // namespace orbisk
