// Reading the caller's rings and lines as the interpreter would
// (measure_vertices.cpp): the sequence operations, the printed form of a
// vertex and its real values, and the first pass over a ring or line.
#pragma once

#include <Python.h>

#include <vector>

#include "module/vertex_reader.hpp"
#include "topology/buildcheck.hpp"
#include "topology/measure_common.hpp"

namespace orbisk::topology::measuring {

// len(s), s[i] = v and s.append(v), as the interpreter runs them on a list
// or any sequence (s[i] itself is the vertex reader's vertices::item, del s[i]
// of the repeats its vertices::remove_repeats).
Py_ssize_t seq_len(PyObject* s);
bool seq_set(PyObject* s, Py_ssize_t i, PyObject* v);
bool seq_append(PyObject* s, PyObject* v);

// The vertices themselves are read by the vertex reader
// (module/vertex_reader.hpp): printed forms of vertex[:2] compared as the
// calling code compares them, real values as x, y = vertex[:2] unpacks them.
using vertices::Printed;
using vertices::read_printed;
using vertices::Texts;
using vertices::unpack2;

// x and y of the first two values of a vertex, read afresh (no printed form).
inline bool vertex_values(PyObject* v, double& x, double& y) {
    vertices::Position p;
    if (!vertices::read_values(v, p, vertices::Values::Unpacked)) return false;
    x = p.v[0];
    y = p.v[1];
    return true;
}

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

// Deletes the repeated vertices, highest index first, as Geometry's
// normalisation deletes them (vertices::remove_repeats: an exact list at
// once, its removed vertices released after the last deletion rather than
// between them, which only a vertex's own finaliser could tell); the kept
// values stay in X and Y, in order.
bool remove_repeats(PyObject* seq, FirstPass& fp);

// {"west": ..., "south": ..., "east": ..., "north": ...} of bounds.
PyObject* bounds_dict(const Bounds& b);

}  // namespace orbisk::topology::measuring
