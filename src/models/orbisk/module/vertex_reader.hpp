// Reading a caller's vertices as the interpreter reads them: the one layer
// under every operation that walks coordinate lists (Geometry's validation
// and normalisation, which loads, the writers, getXY/swapXY and the engine
// operations end in; Topology's area and length; Topology's build and check).
//
// The lists handed in may be the caller's own and may hold anything,
// including objects whose __getitem__, __repr__, __float__ or __eq__ run
// Python code that changes these very lists.  So an element is read with a
// bounds check against the list's current size and held by a reference
// while it is used; a list that shrank under us ends in the interpreter's own
// IndexError.
//
// Whether one vertex repeats another is decided by printed forms (repr):
// "prints alike".  The rule is written once, here, in two forms that the
// operations choose between:
//
// - on the values as the caller gave them (`prints_alike` of two objects,
//   `Printed`, `whole_alike`): Geometry's normalisation and the measurement
//   compare repr(vertex[:2]), and the normalisation closes a ring by
//   comparing repr of the whole first and last vertices;
// - on the values made real numbers (`prints_alike` of two doubles,
//   `Position`): build and check compare repr([float(v) for v in vertex[:2]]).
//
// For plain values (exact floats, truth values and exact ints of at most 64
// bits) the comparison is made on the values, which gives the same answer
// without building the texts: repr of a float is the shortest text that
// reads back to the same double, so two floats print alike exactly when they
// are the same double or both NaN (every NaN prints "nan"; -0.0 and 0.0 print
// differently); ints print alike exactly when they are equal; an int never
// prints like a float or a truth value.  Anything else goes through the
// interpreter's repr, which also raises the interpreter's error for an int
// too long to print.
#pragma once

#include <Python.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "module/errors.hpp"
#include "module/ref.hpp"

namespace orbisk::vertices {

// s[i] for any object, as the interpreter evaluates it (negative positions
// count from the end).
inline PyObject* item(PyObject* s, Py_ssize_t i) {
    if (PyList_CheckExact(s)) {
        const Py_ssize_t n = PyList_GET_SIZE(s);
        if (i < 0) i += n;
        if (i < 0 || i >= n) {
            PyErr_SetString(PyExc_IndexError, "list index out of range");
            return nullptr;
        }
        return Py_NewRef(PyList_GET_ITEM(s, i));
    }
    Ref key(PyLong_FromSsize_t(i));
    if (!key) return nullptr;
    return PyObject_GetItem(s, key.get());
}

// slice(None, 2, None), the `[:2]` of vertex[:2], made on first use and kept;
// nullptr with an error set.
PyObject* first_two();

// ---------------------------------------------------------------------------
// "Prints alike".

// repr(a) == repr(b) for two floats.
inline bool prints_alike(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// A value whose printed form and real value involve no Python code and no
// limit of the interpreter's: an exact float, a truth value, or an exact int
// of at most 64 bits.
inline bool plain_value(PyObject* v) {
    if (PyFloat_CheckExact(v) || PyBool_Check(v)) return true;
    if (PyLong_CheckExact(v)) {
        int overflow = 0;
        PyLong_AsLongLongAndOverflow(v, &overflow);
        return overflow == 0;
    }
    return false;
}

// repr(a) == repr(b) for two plain values.
inline bool prints_alike(PyObject* a, PyObject* b) {
    if (Py_TYPE(a) != Py_TYPE(b)) return false;
    if (PyFloat_CheckExact(a)) return prints_alike(PyFloat_AS_DOUBLE(a), PyFloat_AS_DOUBLE(b));
    if (PyBool_Check(a)) return a == b;
    return PyLong_AsLongLong(a) == PyLong_AsLongLong(b);
}

// How two printed texts are compared, as the calling code is written.
enum class Texts {
    Content,     // by their characters (Geometry's normalisation)
    Equal,       // a == b, by the interpreter
    NotUnequal,  // not (a != b), by the interpreter
};

// The printed form of vertex[:2].  A plain form (an exact list or tuple whose
// first two values are plain) is kept as those two values and made into text
// only when it meets a text form; any other vertex is cut as the interpreter
// cuts it and printed at once.
struct Printed {
    char kind = 0;  // 0: nothing read yet; 'l', 't': plain list or tuple form; 's': text
    Ref v0, v1;     // the two values of a plain form
    Ref xy;         // vertex[:2], for a text form
    Ref text;

    bool plain() const { return kind == 'l' || kind == 't'; }

    // The text of a plain form, made once.
    bool make_text();
};

// The items of an exact list or tuple.
inline PyObject* const* items_of(PyObject* seq) { return PySequence_Fast_ITEMS(seq); }

// The text form of vertex[:2], for a vertex that has no plain form.
bool read_printed_text(PyObject* vertex, Printed& out);

// Reads the printed form of vertex[:2] into `out`; false with an error set.
inline bool read_printed(PyObject* vertex, Printed& out) {
    out = Printed{};
    const bool list = PyList_CheckExact(vertex);
    if ((list || PyTuple_CheckExact(vertex)) && Py_SIZE(vertex) >= 2) {
        PyObject* const* items = items_of(vertex);
        if (plain_value(items[0]) && plain_value(items[1])) {
            out.kind = list ? 'l' : 't';
            out.v0 = Ref::borrow(items[0]);
            out.v1 = Ref::borrow(items[1]);
            return true;
        }
    }
    return read_printed_text(vertex, out);
}

// Two printed forms, at least one of them a text form, compared as texts.
int texts_alike(Printed& a, Printed& b, Texts how);

// Whether two printed forms are alike: 1, 0, or -1 with an error set.  A form
// not read yet is like nothing; two plain forms are compared without making
// their texts.
inline int printed_alike(Printed& a, Printed& b, Texts how) {
    if (!a.kind || !b.kind) return 0;
    if (a.plain() && b.plain())
        return a.kind == b.kind && prints_alike(a.v0.get(), b.v0.get()) && prints_alike(a.v1.get(), b.v1.get());
    return texts_alike(a, b, how);
}

// repr(u) == repr(v) for two whole vertices that are exact lists of plain
// values: 1 or 0; -2 when either is anything else (the caller then prints
// them).
int whole_alike(PyObject* u, PyObject* v);

// Whether a ring is closed as Geometry's normalisation tests it: repr(first)
// == repr(ring[-1]), the whole vertices' texts compared by their characters,
// `first` being ring[0] as just read.  Two exact lists of plain values are
// compared without printing; otherwise `first` is printed before the last
// vertex is read.  1, 0, or -1 with an error set.
int ring_closed(PyObject* ring, PyObject* first);

// ---------------------------------------------------------------------------
// Deleting repeats.

// del s[i] for each position of `repeats` (ascending), the highest first, as
// a loop of `del s[i]` deletes them: for an exact list, at once (if the
// highest position is still in range all are: the interpreter's IndexError
// otherwise, nothing deleted), the removed vertices released only once the
// list is whole again; any other sequence through its own __delitem__, one
// position at a time.  False with an error set.
bool remove_repeats(PyObject* s, const std::vector<Py_ssize_t>& repeats);

// ---------------------------------------------------------------------------
// Real values.

// The first two values of a vertex made real numbers; `n` says how many were
// read (fewer than two only for a short vertex read as `Values::Leading`).
struct Position {
    int n = 0;
    double v[2] = {0.0, 0.0};
};

// How the real values of a vertex are read, as the operation is written.
enum class Values {
    // [float(v) for v in vertex[:2]] (build, check): up to two values, each
    // converted as it comes; the vertex is cut as a sequence (slice(0, 2)),
    // and one that cannot be cut raises "'%.200s' object is unsliceable".
    Leading,
    // x, y = vertex[:2]; float(x), float(y) (area, length): exactly two
    // values, with the interpreter's unpacking messages, converted once both
    // are in hand.
    Unpacked,
};

// Reads the real values of `vertex` into `out` as `how` says; false with an
// error set.
bool read_values(PyObject* vertex, Position& out, Values how);

// The real values of a vertex whose printed form was just read, as
// `Values::Unpacked` reads them (without cutting the vertex again).
bool printed_values(Printed& p, Position& out);

// Equality of the printed lists of two positions ([x, y]).
inline bool same_position_text(const Position& a, const Position& b) {
    if (a.n != b.n) return false;
    for (int i = 0; i < a.n; ++i)
        if (!prints_alike(a.v[i], b.v[i])) return false;
    return true;
}

// x, y = xy, with the interpreter's messages.
bool unpack2(PyObject* xy, Ref& x, Ref& y);

}  // namespace orbisk::vertices
