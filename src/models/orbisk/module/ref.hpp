// An owned Python reference released when it goes out of scope, for the
// C-API code of every subsystem.
//
// References in the binding layer: every new reference a function holds is
// held by a Ref (or, in code already written with pybind11, a py::object),
// so that any return, early or late, and any exception passing through
// releases it exactly once.  A raw decrement stays only where a reference is
// not a pair of take and release: a type's tp_dealloc and clear slots, and
// objects cached for the life of the process.  A reference handed on to a
// stealing call (PyList_SET_ITEM, PyTuple_SET_ITEM) leaves its Ref through
// release().
//
// Errors in the binding layer: a function reports failure through its
// result with the Python error set, as the C API does: nullptr for an
// object, false for a bool, a negative int (-1, or -2 where -1 is a value).
// Its caller passes the failure on the same way.  Code written with pybind11
// objects (the astronomy layer, the map-sheet layer, class set-up) sets the
// error and throws ErrorSet (module/errors.hpp) instead, as do
// value-returning helpers and constructors that have no result to carry a
// failure.  Every operation
// body runs inside call_op's catch (module/op_call.cpp), which turns the
// exception back into the set Python error, so both forms reach the caller
// as the same exception; a C-API function that calls such a helper lets
// the exception pass, which its Refs make safe.
#pragma once

#include <Python.h>

namespace orbisk {

class Ref {
public:
    Ref() = default;
    explicit Ref(PyObject* p) : p_(p) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    Ref& operator=(Ref&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    ~Ref() { Py_XDECREF(p_); }
    // A new reference to a borrowed object.
    static Ref borrow(PyObject* p) {
        Py_XINCREF(p);
        return Ref(p);
    }
    PyObject* get() const { return p_; }
    PyObject* release() {
        PyObject* p = p_;
        p_ = nullptr;
        return p;
    }
    void reset(PyObject* p = nullptr) {
        PyObject* old = p_;
        p_ = p;
        Py_XDECREF(old);
    }
    // The slot for a function that hands back a new reference through an
    // out-parameter (PyDict_GetItemRef and the like); the old one is released.
    PyObject** put() {
        reset();
        return &p_;
    }
    explicit operator bool() const { return p_ != nullptr; }

private:
    PyObject* p_ = nullptr;
};

}  // namespace orbisk
