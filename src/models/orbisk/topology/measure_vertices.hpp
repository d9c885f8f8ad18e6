// Reading the caller's rings and lines as the interpreter would
// (measure_vertices.cpp): the sequence operations, the printed form of a
// vertex and its real values, and the first pass over a ring or line.
#pragma once

#include <Python.h>

#include <vector>

#include "topology/buildcheck.hpp"
#include "topology/measure_common.hpp"

namespace orbisk::topology::measuring {

// len(s), del s[i], s[i] = v and s.append(v), as the interpreter runs them on
// a list or any sequence (s[i] itself is bc::item, shared with build and check).
Py_ssize_t seq_len(PyObject* s);
bool seq_del(PyObject* s, Py_ssize_t i);
bool seq_set(PyObject* s, Py_ssize_t i, PyObject* v);
bool seq_append(PyObject* s, PyObject* v);

// Whether two plain values (exact floats, ints and truth values) print alike.
bool same_print(PyObject* a, PyObject* b);

// x, y = xy, with the interpreter's messages.
bool unpack2(PyObject* xy, Ref& x, Ref& y);

// The printed form of vertex[:2].  A plain form (an exact list or tuple
// whose first two values are plain) is kept as those values and made into
// text only when it meets a text form.
struct Printed {
    char kind = 0;  // 0: None; 'l', 't': plain list or tuple form; 's': text
    Ref v0, v1;     // the two values of a plain form
    Ref xy;         // the slice, for a text form
    Ref text;

    bool plain() const { return kind == 'l' || kind == 't'; }

    // The printed form of a plain form, made once.
    bool make_text() {
        if (text) return true;
        Ref seq(kind == 'l' ? PyList_New(2) : PyTuple_New(2));
        if (!seq) return false;
        if (kind == 'l') {
            PyList_SET_ITEM(seq.get(), 0, Py_NewRef(v0.get()));
            PyList_SET_ITEM(seq.get(), 1, Py_NewRef(v1.get()));
        } else {
            PyTuple_SET_ITEM(seq.get(), 0, Py_NewRef(v0.get()));
            PyTuple_SET_ITEM(seq.get(), 1, Py_NewRef(v1.get()));
        }
        text.reset(PyObject_Repr(seq.get()));
        return static_cast<bool>(text);
    }
};

// Reads the printed form of vertex[:2].
bool read_printed(PyObject* vertex, Printed& out);

// Two printed forms compared as texts with `op` (Py_EQ or Py_NE).
int texts_alike(Printed& a, Printed& b, int op);

// Whether two printed forms are alike: 1, 0, or -1 with an error set.  Two
// plain forms are compared without making their texts.
inline int printed_alike(Printed& a, Printed& b, int op = Py_EQ) {
    if (!a.kind || !b.kind) return 0;
    if (a.plain() && b.plain())
        return a.kind == b.kind && same_print(a.v0.get(), b.v0.get()) && same_print(a.v1.get(), b.v1.get());
    return texts_alike(a, b, op);
}

// x and y of the first two values of a vertex, read afresh (no printed form).
bool vertex_values(PyObject* vertex, double& x, double& y);

// The first pass over a ring or line: repeated vertices found, the others
// converted and bounded.  X and Y hold the values of every index (NaN for a
// repeat); `plain` tells whether every vertex was read without Python code.
struct FirstPass {
    Bounds bounds;
    std::vector<Py_ssize_t> overlays;
    std::vector<double> X, Y;
    bool plain = true;
};

// The first pass over the `count` vertices of a ring or line.
bool first_pass(PyObject* seq, Py_ssize_t count, FirstPass& fp);

// Deletes the repeated vertices, highest index first; the kept values stay
// in X and Y, in order.
bool remove_repeats(PyObject* seq, FirstPass& fp);

// {"west": ..., "south": ..., "east": ..., "north": ...} of bounds.
PyObject* bounds_dict(const Bounds& b);

}  // namespace orbisk::topology::measuring
