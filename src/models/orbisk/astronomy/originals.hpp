// What the files of the Python side of Astronomy share (originals.cpp
// makes them): the objects the class and the module held when they were
// made, the interned key texts, and small helpers that throw with the
// interpreter's error set.
#pragma once

#include <Python.h>
#include <datetime.h>

#include "module/own_lookups.hpp"
#include "module/pybind.hpp"
#include "astronomy/pylayer.hpp"

namespace orbisk::astronomy::layer {

struct Originals {
    bool ready = false;
    // The constants' interned names, and for each what a class must find
    // under it to count as ours (the operations are OpRef's to test).
    PyObject* names[N_CONSTANTS] = {};
    OwnLookups own[N_CONSTANTS];
    PyObject* math_mod = nullptr;
    PyObject* datetime_cls = nullptr;
    // The date-time C API (the header's own pointer is one per file),
    // taken while the module is made.
    PyDateTime_CAPI* datetime_api = nullptr;
    PyObject* pytz_mod = nullptr;
    PyObject* pytz_timezone = nullptr;
    PyObject* utc = nullptr;
    PyObject* tz_mod = nullptr;
    PyObject* tzlocal_cls = nullptr;
    PyObject* time_mod = nullptr;
    PyObject* round_fn = nullptr;
    // (the attribute and key names are the module's interned table)
};

extern Originals g;

// The interned key texts of the results.
extern PyObject* keys[K_COUNT];

// The sun-event table's own altitude texts and their values.
extern PyObject* angle_texts[6];
extern double angle_values[6];

// An interned text; throws with the error set.
PyObject* intern(const char* s);

// Captures the originals the first time an astronomy operation runs; every
// entry to the Python side asks first, so the test is inline.
void capture_originals();
inline void ensure_originals() {
    if (!g.ready) capture_originals();
}

// The module global `key` (borrowed), nullptr when missing (or with an error
// set).
PyObject* global_borrowed(PyObject* key);

// Unpacks an iterable into exactly n objects with the interpreter's messages.
void unpack(PyObject* seq, Py_ssize_t n, py::object* out);

}  // namespace orbisk::astronomy::layer
