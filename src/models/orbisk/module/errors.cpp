// The one error convention, out of line (errors.hpp): the base exception
// with an operation's message, the range messages in their two forms, the
// interpreter's errors for the arithmetic and a result of the wrong type,
// and the rule of which pending errors a fallback may clear.
#include "module/errors.hpp"

#include <cerrno>
#include <cstdarg>

#include "module/float_repr.hpp"
#include "module/ref.hpp"

namespace orbisk {

// Returns nullptr so a C-API function can end with `return fail(...)`; the error raised is always
// the base `Exception`.
PyObject* fail(const char* message) {
    PyErr_SetString(PyExc_Exception, message);
    return nullptr;
}

PyObject* fail(PyObject* message) {
    PyErr_SetObject(PyExc_Exception, message);
    return nullptr;
}

// If formatting fails, that failure's error stays pending and nullptr is returned without raising
// `Exception`.
PyObject* fail_format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Ref message(PyUnicode_FromFormatV(format, args));
    va_end(args);
    return message ? fail(message.get()) : nullptr;
}

// The refuse forms set the error, then unwind C++ frames with `ErrorSet`; the pending Python error
// is what the catching side reports.
void refuse(const char* message) {
    fail(message);
    throw ErrorSet();
}

void refuse(PyObject* message) {
    fail(message);
    throw ErrorSet();
}

// If building the str fails, its own error is left pending instead, and `ErrorSet` is thrown all
// the same.
void refuse(std::string_view message) {
    Ref m(PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size())));
    if (m) fail(m.get());
    throw ErrorSet();
}

// %U reads its argument as a str whatever it is: any other object (an int
// handed in by mistake) is a fault of ours, raised as SystemError instead of
// printing whatever memory lies behind it.
PyObject* range_message(PyObject* value, const char* bounds, const char* name) {
    if (!PyUnicode_Check(value)) {
        PyErr_BadInternalCall();
        return nullptr;
    }
    return PyUnicode_FromFormat("[%U] should be between %s in [%s] parameter.", value, bounds, name);
}

// Same check as `range_message`, in the second wording, which puts the parameter name before the
// value.
PyObject* invalid_range_message(PyObject* value, const char* bounds, const char* name) {
    if (!PyUnicode_Check(value)) {
        PyErr_BadInternalCall();
        return nullptr;
    }
    return PyUnicode_FromFormat("Invalid [%s: %U] parameter. Should be between %s.", name, value, bounds);
}

namespace {

// A refusal whose text one of the two range builders makes, from the value
// itself or from its printed form.
using RangeBuilder = PyObject* (*)(PyObject*, const char*, const char*);

// When the builder fails (for example a non-str value, giving SystemError), its error is left
// pending and no `Exception` is raised.
PyObject* fail_built(RangeBuilder build, PyObject* value, const char* bounds, const char* name) {
    Ref m(build(value, bounds, name));
    return m ? fail(m.get()) : nullptr;
}

PyObject* fail_built(RangeBuilder build, std::string_view value, const char* bounds, const char* name) {
    Ref v(PyUnicode_FromStringAndSize(value.data(), static_cast<Py_ssize_t>(value.size())));
    return v ? fail_built(build, v.get(), bounds, name) : nullptr;
}

}  // namespace

PyObject* fail_invalid_range(PyObject* value, const char* bounds, const char* name) {
    return fail_built(invalid_range_message, value, bounds, name);
}

PyObject* fail_invalid_range(std::string_view value, const char* bounds, const char* name) {
    return fail_built(invalid_range_message, value, bounds, name);
}

PyObject* fail_range(PyObject* value, const char* bounds, const char* name) {
    return fail_built(range_message, value, bounds, name);
}

PyObject* fail_range(std::string_view value, const char* bounds, const char* name) {
    return fail_built(range_message, value, bounds, name);
}

// The double is printed through `float_repr` first, then takes the string path.
PyObject* fail_range(double value, const char* bounds, const char* name) {
    return fail_range(std::string_view(float_repr(value)), bounds, name);
}

// Throws even when building the message failed; the pending error is then the builder's, not the
// range message.
void refuse_range(PyObject* value, const char* bounds, const char* name) {
    fail_range(value, bounds, name);
    throw ErrorSet();
}

void refuse_range(double value, const char* bounds, const char* name) {
    fail_range(value, bounds, name);
    throw ErrorSet();
}

void refuse_range(std::string_view value, const char* bounds, const char* name) {
    fail_range(value, bounds, name);
    throw ErrorSet();
}

// `%.200s` cuts the type name at 200 bytes, as the interpreter's own messages do.
PyObject* wrong_type(const char* expected, PyObject* got) {
    PyErr_Format(PyExc_TypeError, "Expected %s, got %.200s", expected, Py_TYPE(got)->tp_name);
    return nullptr;
}

PyObject* incorrect_type(const char* name, const char* expected, PyObject* got) {
    PyErr_Format(PyExc_TypeError, "Argument '%.200s' has incorrect type (expected %.200s, got %.200s)", name, expected,
                 Py_TYPE(got)->tp_name);
    return nullptr;
}

// Raises the interpreter's exception and message for each arithmetic failure. MathError::None is a
// call made with nothing to report, so it raises SystemError.
PyObject* raise_math_error(MathError e) {
    switch (e) {
    case MathError::Domain: PyErr_SetString(PyExc_ValueError, "math domain error"); break;
    case MathError::Range: PyErr_SetString(PyExc_OverflowError, "math range error"); break;
    case MathError::ZeroDivision: PyErr_SetString(PyExc_ZeroDivisionError, "float division by zero"); break;
    case MathError::IntOfInfinity:
        PyErr_SetString(PyExc_OverflowError, "cannot convert float infinity to integer");
        break;
    case MathError::IntOfNaN: PyErr_SetString(PyExc_ValueError, "cannot convert float NaN to integer"); break;
    case MathError::PowOverflow:
        // `PyErr_SetFromErrno` builds its message from `errno`, so ERANGE is set just for this
        // call and reset to 0 afterward, so later `errno` checks do not see it.
        errno = ERANGE;
        PyErr_SetFromErrno(PyExc_OverflowError);
        errno = 0;
        break;
    case MathError::ZeroToNegative: PyErr_SetString(PyExc_ZeroDivisionError, "zero to a negative power"); break;
    case MathError::None: PyErr_SetString(PyExc_SystemError, "no math error"); break;
    }
    return nullptr;
}

namespace {

// An error a fallback may consume: any `Exception` subclass except MemoryError. BaseException-only
// errors such as KeyboardInterrupt also count as not expected.
bool expected(PyObject* type) {
    return PyErr_GivenExceptionMatches(type, PyExc_Exception) && !PyErr_GivenExceptionMatches(type, PyExc_MemoryError);
}

}  // namespace

// Returns true when nothing is pending. It clears only an expected error matching one of `kinds`,
// otherwise it leaves the error and returns false. For example, a pending ValueError with
// {ValueError} is cleared, while a pending MemoryError is kept even if listed.
bool clear_if(std::initializer_list<PyObject*> kinds) {
    PyObject* type = PyErr_Occurred();
    if (!type) return true;
    if (!expected(type)) return false;
    for (PyObject* kind : kinds) {
        if (PyErr_GivenExceptionMatches(type, kind)) {
            PyErr_Clear();
            return true;
        }
    }
    return false;
}

// Takes ownership of `held`; a null `held` leaves any current error alone. If cleanup raised,
// `held` is kept when it is urgent, or when neither is urgent and `held_wins` is true. For
// example, held ValueError against a current KeyboardInterrupt keeps the KeyboardInterrupt, and
// `Ref` drops `held`.
void restore_after_cleanup(PyObject* held, bool held_wins) {
    Ref first(held);
    PyObject* now = PyErr_Occurred();
    if (!first) return;
    if (now) {
        const bool first_urgent = !expected(reinterpret_cast<PyObject*>(Py_TYPE(first.get())));
        const bool now_urgent = !expected(now);
        const bool keep_first = first_urgent || (!now_urgent && held_wins);
        if (!keep_first) return;
        PyErr_Clear();
    }
    PyErr_SetRaisedException(first.release());
}

}  // namespace orbisk
