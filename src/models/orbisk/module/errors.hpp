// The two ways a body's own failure reaches the caller: the system's base
// exception with the operation's message, and the interpreter's exception for
// a failure of the arithmetic recorded in a MathState (module/pymath.hpp).
// Both follow the C API's convention (module/ref.hpp): the error is set and
// nullptr returned, so a body writes `return fail("...")`.
//
// Code that reports by throwing (value-returning helpers, constructors, the
// layers written with pybind11 objects) sets the error the same way and
// throws ErrorSet; the operation frame (module/op_call.cpp) catches it and hands
// the set error to the caller.  refuse() is fail() for that code.
#pragma once

#include <Python.h>

#include <initializer_list>
#include <string_view>

#include "module/pymath.hpp"

namespace orbisk {

// Raises the base exception type with `message` (UTF-8, or a str object).
PyObject* fail(const char* message);
PyObject* fail(PyObject* message);

// fail() with a message made as PyUnicode_FromFormat makes it from `format`
// (the same text PyErr_Format would raise); nullptr.
PyObject* fail_format(const char* format, ...);

// The one C++ exception of the module: it carries nothing, it says that a
// Python error is set.  Only the operation frame catches it; whatever runs
// while it travels (the destructors of Ref and py::object) leaves the error
// as it is.
struct ErrorSet {};

// fail() for code that reports by throwing: sets the error, throws ErrorSet.
[[noreturn]] void refuse(const char* message);
[[noreturn]] void refuse(PyObject* message);
[[noreturn]] void refuse(std::string_view message);

// The text of every range refusal, "[value] should be between bounds in
// [name] parameter.", as a new str (nullptr with the error set).  `value` is
// the value as the operation prints it (a str; anything else is refused with
// SystemError), `bounds` is written with its brackets ("[-180 ～ +180]",
// "[1～4]"), both UTF-8 C strings.
PyObject* range_message(PyObject* value, const char* bounds, const char* name);

// The projections' form of a range refusal, "Invalid [name: value]
// parameter. Should be between bounds.", as a new str (nullptr with the error
// set): `value` is the value as the operation prints it (a str), `bounds` is
// written without brackets ("-180 and +180", "1 and 60").
PyObject* invalid_range_message(PyObject* value, const char* bounds, const char* name);

// Raises the base exception with invalid_range_message(); nullptr.  The
// string_view form takes the value's text as it is (UTF-8).
PyObject* fail_invalid_range(PyObject* value, const char* bounds, const char* name);
PyObject* fail_invalid_range(std::string_view value, const char* bounds, const char* name);

// Raises the base exception with range_message(); nullptr.  The double form
// prints the value as the interpreter prints a float, the string_view form
// takes the value's text as it is (UTF-8).
PyObject* fail_range(PyObject* value, const char* bounds, const char* name);
PyObject* fail_range(double value, const char* bounds, const char* name);
PyObject* fail_range(std::string_view value, const char* bounds, const char* name);

// fail_range() for code that reports by throwing.
[[noreturn]] void refuse_range(PyObject* value, const char* bounds, const char* name);
[[noreturn]] void refuse_range(double value, const char* bounds, const char* name);
[[noreturn]] void refuse_range(std::string_view value, const char* bounds, const char* name);

// Raises what the interpreter raises for `e`: ValueError("math domain
// error"), OverflowError("math range error"), ZeroDivisionError("float
// division by zero"), the errors of int() of an infinity or a NaN, float **'s
// OverflowError of errno ERANGE and its ZeroDivisionError for zero to a
// negative power.
PyObject* raise_math_error(MathError e);

// Raises the interpreter's TypeError "Expected <expected>, got <type name>"
// for `got`, a value that must be exactly of the type named `expected`
// ("unicode", "dict", "list", "int"...): a declared result, the frame's
// test (module/op_call.cpp) or an operation's own test of what a redefined
// operation or a nested call handed back; nullptr.
PyObject* wrong_type(const char* expected, PyObject* got);

// Raises the interface's TypeError "Argument '<name>' has incorrect type
// (expected <expected>, got <type name>)" for `got`, the argument of the
// parameter `name`: the frame's type tests (module/op_call.cpp), and an
// operation that tests a parameter itself; nullptr.
PyObject* incorrect_type(const char* name, const char* expected, PyObject* got);

// The one rule for a fallback that gives up on a pending error: it clears
// only the exceptions it expects.  clear_if() clears the pending error and
// returns true when it is one of `kinds`; clear_expected() when it is any
// ordinary Exception.  An interrupt and an exit (KeyboardInterrupt,
// SystemExit, GeneratorExit and every other exception outside Exception),
// and MemoryError, are never expected: the error stays set and the result is
// false, so the caller passes it on at once.  True when no error is pending.
bool clear_if(std::initializer_list<PyObject*> kinds);

inline bool clear_if(PyObject* kind) { return clear_if({kind}); }

inline bool clear_expected() { return clear_if(PyExc_Exception); }

// Sets again `held`, an error taken out (PyErr_GetRaisedException, the
// reference taken over) while clean-up code ran, beside what the clean-up
// raised, so that the caller sees one of them: of two ordinary exceptions
// `held` when `held_wins`, else the clean-up's; an interrupt, an exit or
// MemoryError is never replaced by an ordinary exception (of two of those,
// `held` stays).
void restore_after_cleanup(PyObject* held, bool held_wins);

}  // namespace orbisk
