// The vertex reader (vertex_reader.hpp): printed forms, real values and the
// interpreter's unpacking of a vertex's first two values.
#include "module/vertex_reader.hpp"

#include "module/convert.hpp"
#include "module/errors.hpp"
#include "module/interned.hpp"
#include "module/kept.hpp"

namespace orbisk::vertices {

// The slice slice(None, two, None) that cut uses for vertex[:2]; the lambda builds it for Kept to
// hold, and a null result from interned() passes through as nullptr with the error set.
PyObject* first_two() {
    static Kept slice;
    return slice.get([] {
        const Interned* nm = interned();
        return nm ? PySlice_New(nullptr, nm->two, nullptr) : nullptr;
    });
}

namespace {

// vertex[:2] as the interpreter evaluates it.
PyObject* cut(PyObject* vertex) {
    // Only exact lists and tuples take the direct slice; subclasses and other types go through
    // PyObject_GetItem so that their own __getitem__ runs, as the interpreter's vertex[:2] would.
    if (PyList_CheckExact(vertex)) return PyList_GetSlice(vertex, 0, 2);
    if (PyTuple_CheckExact(vertex)) return PyTuple_GetSlice(vertex, 0, 2);
    PyObject* slice = first_two();
    return slice ? PyObject_GetItem(vertex, slice) : nullptr;
}

// x, y = xy; float(x), float(y).
bool unpacked_values(PyObject* xy, Position& out) {
    Ref xo, yo;
    // out.n is set only after both conversions succeed, so a failure leaves it 0.
    if (!unpack2(xy, xo, yo) || !to_double(xo.get(), out.v[0]) || !to_double(yo.get(), out.v[1])) return false;
    out.n = 2;
    return true;
}

// [float(v) for v in vertex[:2]], the vertex cut as a sequence.
bool leading_values(PyObject* vertex, Position& out) {
    if (PyList_CheckExact(vertex) || PyTuple_CheckExact(vertex)) {
        const Py_ssize_t n = Py_SIZE(vertex);
        PyObject* const* items = items_of(vertex);
        // m is min(n, 2): a one-value vertex converts one value and reports n 1, an empty one
        // reports n 0.
        const Py_ssize_t m = n < 2 ? n : 2;
        // Hold the values: a conversion may run code that changes the list.
        Ref held[2];
        // All values are held before any is converted: a __float__ that shrinks the list would
        // otherwise free an item still to be read.
        for (Py_ssize_t i = 0; i < m; ++i) held[i] = Ref::borrow(items[i]);
        for (Py_ssize_t i = 0; i < m; ++i) {
            if (!to_double(held[i].get(), out.v[i])) return false;
            out.n = static_cast<int>(i + 1);
        }
        return true;
    }
    // Any other type: the iterator holds the slice, so s can be released at the end of the block.
    Ref it;
    {
        Ref s(PySequence_GetSlice(vertex, 0, 2));
        if (!s) return false;
        it.reset(PyObject_GetIter(s.get()));
    }
    if (!it) return false;
    while (PyObject* v = PyIter_Next(it.get())) {
        Ref value(v);
        double d = 0.0;
        if (!to_double(v, d)) return false;
        // Values past the second are still converted, so their errors surface, but are not stored.
        if (out.n < 2) out.v[out.n] = d;
        ++out.n;
    }
    // PyIter_Next returns null both at the end and on error; only the set error tells them apart.
    if (PyErr_Occurred()) return false;
    if (out.n > 2) out.n = 2;  // a slice of two never yields more
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Printed forms.

bool Printed::make_text() {
    if (text) return true;
    // kind 'l' gives a list and anything else a tuple, so the repr reads "[x, y]" or "(x, y)" as
    // the vertex would print; Py_NewRef is needed because SET_ITEM steals the reference.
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

bool read_printed_text(PyObject* vertex, Printed& out) {
    out.xy.reset(cut(vertex));
    if (!out.xy) return false;
    // kind 's' marks the text as the repr of the cut itself; make_text then returns at once
    // because text is already set.
    out.text.reset(PyObject_Repr(out.xy.get()));
    out.kind = 's';
    return static_cast<bool>(out.text);
}

int texts_alike(Printed& a, Printed& b, Texts how) {
    if (!a.make_text() || !b.make_text()) return -1;
    if (how == Texts::Content) {
        const int c = PyUnicode_Compare(a.text.get(), b.text.get());
        // PyUnicode_Compare returns -1 for "less" as well as for an error, so PyErr_Occurred
        // decides between 0 and -1.
        return c == 0 ? 1 : (PyErr_Occurred() ? -1 : 0);
    }
    const int op = how == Texts::Equal ? Py_EQ : Py_NE;
    Ref r(PyObject_RichCompare(a.text.get(), b.text.get(), op));
    const int truth = r ? PyObject_IsTrue(r.get()) : -1;
    // The result always means "alike": with Py_NE a false comparison is inverted to 1, so equal
    // texts give 1 under every mode, and -1 passes through unchanged.
    return truth < 0 || op == Py_EQ ? truth : !truth;
}

int whole_alike(PyObject* u, PyObject* v) {
    // -2 means the cheap comparison cannot decide. Every item of both lists is checked as plain
    // before the lengths are compared, so lists of different length still give -2 when any item is
    // not plain.
    if (!PyList_CheckExact(u) || !PyList_CheckExact(v)) return -2;
    const Py_ssize_t n = PyList_GET_SIZE(u), m = PyList_GET_SIZE(v);
    for (Py_ssize_t k = 0; k < n; ++k)
        if (!plain_value(PyList_GET_ITEM(u, k))) return -2;
    for (Py_ssize_t k = 0; k < m; ++k)
        if (!plain_value(PyList_GET_ITEM(v, k))) return -2;
    if (n != m) return 0;
    for (Py_ssize_t k = 0; k < n; ++k)
        if (!prints_alike(PyList_GET_ITEM(u, k), PyList_GET_ITEM(v, k))) return 0;
    return 1;
}

int ring_closed(PyObject* ring, PyObject* first) {
    if (PyList_CheckExact(ring) && PyList_CheckExact(first) && PyList_GET_SIZE(ring) > 0) {
        // Two vertices of plain values compare without running any Python.
        const int same = whole_alike(first, PyList_GET_ITEM(ring, PyList_GET_SIZE(ring) - 1));
        if (same != -2) return same;
    }
    Ref rf(PyObject_Repr(first));
    if (!rf) return -1;
    Ref last(item(ring, -1));
    if (!last) return -1;
    Ref rl(PyObject_Repr(last.get()));
    if (!rl) return -1;
    const int c = PyUnicode_Compare(rf.get(), rl.get());
    // A -1 from PyUnicode_Compare is an error only when one is set; otherwise it means "less",
    // which is not closed.
    if (c == -1 && PyErr_Occurred()) return -1;
    return c == 0;
}

// ---------------------------------------------------------------------------
// Deleting repeats.

bool remove_repeats(PyObject* s, const std::vector<Py_ssize_t>& repeats) {
    if (repeats.empty()) return true;
    if (PyList_CheckExact(s)) {
        const Py_ssize_t size = PyList_GET_SIZE(s);
        // repeats must be ascending with no duplicates: back() is taken as the highest index and k
        // walks it in order.
        if (repeats.back() >= size) {
            PyErr_SetString(PyExc_IndexError, "list assignment index out of range");
            return false;
        }
        std::vector<Ref> removed;  // takes over the list's references
        removed.reserve(repeats.size());
        Py_ssize_t w = repeats.front();
        std::size_t k = 0;
        // Compacts in place from the first repeat. With size 5 and repeats {1, 3}: r 2 moves to 1,
        // r 4 moves to 2, and the size becomes 3.
        for (Py_ssize_t r = repeats.front(); r < size; ++r) {
            if (k < repeats.size() && repeats[k] == r) {
                removed.emplace_back(PyList_GET_ITEM(s, r));
                ++k;
            } else {
                PyList_SET_ITEM(s, w++, PyList_GET_ITEM(s, r));  // moves the reference, releases none
            }
        }
        // The removed references are released only when removed goes out of scope, after the list
        // is consistent again, so any code their release runs sees a valid list.
        Py_SET_SIZE(s, w);
        return true;
    }
    // For other sequences, deleting from the highest index down keeps the indices still to delete
    // in place.
    for (auto it = repeats.rbegin(); it != repeats.rend(); ++it) {
        Ref key(PyLong_FromSsize_t(*it));
        if (!key || PyObject_DelItem(s, key.get()) < 0) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Real values.

bool read_values(PyObject* vertex, Position& out, Values how) {
    out = Position{};
    if (how == Values::Leading) return leading_values(vertex, out);
    // The fast path needs two plain values; anything else is cut and unpacked as the interpreter
    // would, so a vertex with fewer than two values fails with ValueError.
    if ((PyList_CheckExact(vertex) || PyTuple_CheckExact(vertex)) && Py_SIZE(vertex) >= 2) {
        PyObject* const* items = items_of(vertex);
        if (plain_value(items[0]) && plain_value(items[1])) {
            if (!to_double(items[0], out.v[0]) || !to_double(items[1], out.v[1])) return false;
            out.n = 2;
            return true;
        }
    }
    Ref xy(cut(vertex));
    return xy && unpacked_values(xy.get(), out);
}

bool printed_values(Printed& p, Position& out) {
    out = Position{};
    if (p.plain()) {
        if (!to_double(p.v0.get(), out.v[0]) || !to_double(p.v1.get(), out.v[1])) return false;
        out.n = 2;
        return true;
    }
    return unpacked_values(p.xy.get(), out);
}

bool unpack2(PyObject* xy, Ref& x, Ref& y) {
    if (PyList_CheckExact(xy) || PyTuple_CheckExact(xy)) {
        const Py_ssize_t n = Py_SIZE(xy);
        if (n == 2) {
            PyObject* const* items = items_of(xy);
            x.reset(Py_NewRef(items[0]));
            y.reset(Py_NewRef(items[1]));
            return true;
        }
        if (n < 2)
            PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected 2, got %zd)", n);
        else
            PyErr_SetString(PyExc_ValueError, "too many values to unpack (expected 2)");
        return false;
    }
    Ref it(PyObject_GetIter(xy));
    if (!it) {
        // Only an object with no iteration support at all gets the interpreter's "cannot unpack"
        // message; an error raised by a real __iter__ is left as it is.
        if (Py_TYPE(xy)->tp_iter == nullptr && !PySequence_Check(xy) && clear_if(PyExc_TypeError)) {
            PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object", Py_TYPE(xy)->tp_name);
        }
        return false;
    }
    Ref* slots[2] = {&x, &y};
    for (int k = 0; k < 2; ++k) {
        slots[k]->reset(PyIter_Next(it.get()));
        if (!*slots[k]) {
            if (!PyErr_Occurred())
                PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected 2, got %d)", k);
            return false;
        }
    }
    Ref extra(PyIter_Next(it.get()));
    if (extra) {
        // this interpreter names no count when there are too many values
        PyErr_SetString(PyExc_ValueError, "too many values to unpack (expected 2)");
        return false;
    }
    // A null result of the third PyIter_Next may also carry an error from the iterator, which is
    // reported here.
    return !PyErr_Occurred();
}

}  // namespace orbisk::vertices
