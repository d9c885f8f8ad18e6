// The interpreter's conversions of module/convert.hpp, out of line.
#include "module/convert.hpp"

#include "module/errors.hpp"
#include "module/interned.hpp"
#include "module/kept.hpp"
#include "module/ref.hpp"

#include <cmath>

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

bool has_real_value(PyObject* o) {
    if (PyFloat_Check(o)) return true;
    const PyNumberMethods* nb = Py_TYPE(o)->tp_as_number;
    return nb && (nb->nb_float || nb->nb_index);
}

namespace {

// Whether `o` is a signalling NaN: a Decimal whose is_snan() is true.  -1
// with the error set when asking fails.
int is_signalling_nan(PyObject* o) {
    static Kept decimal_type;
    PyObject* type = decimal_type.get([] { return import_attr("decimal", &Interned::decimal_type); });
    if (!type) return -1;
    const int decimal = PyObject_IsInstance(o, type);
    if (decimal <= 0) return decimal;
    Ref answer(named_method(o, &Interned::is_snan));
    return answer ? PyObject_IsTrue(answer.get()) : -1;
}

}  // namespace

bool real_value(PyObject* o, double& out) {
    out = PyFloat_AsDouble(o);
    if (!(out == -1.0 && PyErr_Occurred())) return true;
    if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
        // Only a finite real number overflows: its sign is its infinity's.
        if (!clear_if(PyExc_OverflowError)) return false;
        Ref zero(PyLong_FromLong(0));
        if (!zero) return false;
        const int negative = PyObject_RichCompareBool(o, zero.get(), Py_LT);
        if (negative < 0) return false;
        out = negative ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    if (!PyErr_ExceptionMatches(PyExc_ValueError)) return false;
    // float() refuses a Decimal's signalling NaN with a ValueError; any
    // other ValueError is the value's own, kept as it was raised.
    PyObject* raised = PyErr_GetRaisedException();
    const int snan = is_signalling_nan(o);
    if (snan < 0) {
        restore_after_cleanup(raised, true);
        return false;
    }
    if (!snan) {
        PyErr_SetRaisedException(raised);
        return false;
    }
    Py_DECREF(raised);
    out = NAN;
    return true;
}

}  // namespace orbisk
