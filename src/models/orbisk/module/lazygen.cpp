// The lazy producers' type (lazygen.hpp): the generator protocol (__next__,
// send, throw, close) over a GenState, its cycle-collector slots and its
// repr.
#include "module/lazygen.hpp"

#include "module/ref.hpp"

namespace orbisk {

namespace {

struct Gen {
    PyObject_HEAD
    GenState* state;  // nullptr once finished
    PyObject* name;
    PyObject* qualname;
    bool started;
    bool running;
};

PyTypeObject* gen_type = nullptr;

void finish(Gen* g) {
    // Reached only by calling again from inside the producer's own next(), for example through
    // Python code it runs; refusing keeps the state from being reused or freed under the running
    // call.
    delete g->state;
    g->state = nullptr;
}

PyObject* advance(Gen* g) {
    if (g->running) {
        PyErr_SetString(PyExc_ValueError, "generator already executing");
        return nullptr;
    }
    // An exhausted producer answers nullptr with no error set, which the interpreter's __next__
    // reads as StopIteration; send turns it into one itself.
    if (!g->state) return nullptr;  // exhausted: StopIteration
    // `started` stays true from the first request on, so send accepts any value after that.
    g->started = true;
    g->running = true;
    PyObject* r = g->state->next();
    g->running = false;
    // On exhaustion or failure the state is freed at once, so every later request answers
    // exhaustion.
    if (!r) finish(g);
    return r;
}

PyObject* gen_iternext(PyObject* self) { return advance(reinterpret_cast<Gen*>(self)); }

// As with the interpreter's generators, only None may be sent before the first result. A sent
// value is otherwise dropped, since GenState::next takes no argument. For example, g.send(1) on a
// fresh producer raises TypeError and leaves it unstarted; on a finished one the check is skipped
// and StopIteration is raised.
PyObject* gen_send(PyObject* self, PyObject* value) {
    Gen* g = reinterpret_cast<Gen*>(self);
    if (!g->started && g->state && value != Py_None) {
        PyErr_SetString(PyExc_TypeError, "can't send non-None value to a just-started generator");
        return nullptr;
    }
    PyObject* r = advance(g);
    if (!r && !PyErr_Occurred()) PyErr_SetNone(PyExc_StopIteration);
    return r;
}

// A producer may call back into Python (a truth test, say), which may reach
// its own generator: finishing it there would free the state under the
// running request.  As the interpreter's generators do, refuse.
bool refuse_if_running(Gen* g) {
    if (!g->running) return false;
    PyErr_SetString(PyExc_ValueError, "generator already executing");
    return true;
}

// The third argument, a traceback, is accepted and ignored.
PyObject* gen_throw(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
    Gen* g = reinterpret_cast<Gen*>(self);
    if (nargs < 1 || nargs > 3) {
        PyErr_Format(PyExc_TypeError, "throw expected at least 1 argument, got %zd", nargs);
        return nullptr;
    }
    if (refuse_if_running(g)) return nullptr;
    PyObject* typ = args[0];
    PyObject* val = nargs > 1 ? args[1] : nullptr;
    // The producer never catches anything: the exception ends it and reaches
    // the caller, as it would from a generator suspended at a yield.
    finish(g);
    // The producer is already finished here, whatever the argument, so a rejected argument ends it
    // too.
    if (PyExceptionInstance_Check(typ)) {
        if (val && val != Py_None) {
            PyErr_SetString(PyExc_TypeError, "instance exception may not have a separate value");
            return nullptr;
        }
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(typ)), typ);
    } else if (PyExceptionClass_Check(typ)) {
        // A class is raised with `val` as its argument; None stands for no argument.
        PyErr_SetObject(typ, val && val != Py_None ? val : nullptr);
    } else {
        PyErr_Format(PyExc_TypeError, "exceptions must be classes or instances deriving from BaseException, not %s",
                     Py_TYPE(typ)->tp_name);
    }
    return nullptr;
}

// Ends the producer without running it; a second close finds no state and does nothing.
PyObject* gen_close(PyObject* self, PyObject*) {
    if (refuse_if_running(reinterpret_cast<Gen*>(self))) return nullptr;
    finish(reinterpret_cast<Gen*>(self));
    Py_RETURN_NONE;
}

int gen_traverse(PyObject* self, visitproc visit, void* arg) {
    Gen* g = reinterpret_cast<Gen*>(self);
    // Instances of a type made by PyType_FromSpec hold a reference to it, so the type is visited
    // too.
    Py_VISIT(Py_TYPE(self));
    return g->state ? g->state->traverse(visit, arg) : 0;
}

int gen_clear(PyObject* self) {
    Gen* g = reinterpret_cast<Gen*>(self);
    // While next() runs, its state is in use; the cycle collector then leaves it, and its
    // references are kept.
    if (!g->running) finish(g);
    return 0;
}

void gen_dealloc(PyObject* self) {
    Gen* g = reinterpret_cast<Gen*>(self);
    // Untracked first, so the collector never visits an object that is half freed.
    PyObject_GC_UnTrack(self);
    finish(g);
    Py_XDECREF(g->name);
    Py_XDECREF(g->qualname);
    PyTypeObject* tp = Py_TYPE(self);
    tp->tp_free(self);
    // Released last: this balances the instance's reference to its type, and tp_free was still
    // read from the type.
    Py_DECREF(tp);
}

PyObject* gen_repr(PyObject* self) {
    Gen* g = reinterpret_cast<Gen*>(self);
    // %U needs a string; make_generator returns no object whose qualname is missing.
    return PyUnicode_FromFormat("<generator object %U at %p>", g->qualname, self);
}

PyMethodDef gen_methods[] = {
    {"send", gen_send, METH_O, nullptr},
    {"throw", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(gen_throw)), METH_FASTCALL, nullptr},
    {"close", gen_close, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyMemberDef gen_members[] = {
    {"__name__", Py_T_OBJECT_EX, offsetof(Gen, name), Py_READONLY, nullptr},
    {"__qualname__", Py_T_OBJECT_EX, offsetof(Gen, qualname), Py_READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

PyType_Slot gen_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(gen_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(gen_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(gen_clear)},
    {Py_tp_repr, reinterpret_cast<void*>(gen_repr)},
    {Py_tp_iter, reinterpret_cast<void*>(PyObject_SelfIter)},
    {Py_tp_iternext, reinterpret_cast<void*>(gen_iternext)},
    {Py_tp_methods, gen_methods},
    {Py_tp_members, gen_members},
    {0, nullptr},
};

// DISALLOW_INSTANTIATION leaves make_generator as the only way to make one. HAVE_GC goes with the
// traverse and clear slots, with PyObject_GC_New and with the tracking done in make_generator.
PyType_Spec gen_spec = {
    "models.orbisk.generator",
    sizeof(Gen),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_HAVE_GC,
    gen_slots,
};

}  // namespace

bool init_generator_type() {
    // Made once; on failure gen_type stays nullptr, and the next call tries again.
    if (!gen_type) gen_type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&gen_spec));
    return gen_type != nullptr;
}

PyObject* make_generator(std::unique_ptr<GenState> state, const char* name, const char* qualname) {
    if (!init_generator_type()) return nullptr;
    Gen* g = PyObject_GC_New(Gen, gen_type);
    if (!g) return nullptr;
    // Each field is set before the first failing return below, so gen_dealloc reads none
    // uninitialized.
    Ref self(reinterpret_cast<PyObject*>(g));  // an unfinished one goes through gen_dealloc
    // The object owns the state from here, and finish deletes it.
    g->state = state.release();
    g->started = false;
    g->running = false;
    g->name = PyUnicode_FromString(name);
    g->qualname = PyUnicode_FromString(qualname);
    if (!g->name || !g->qualname) return nullptr;
    // Tracked only when complete, so the collector never traverses a half-built object.
    PyObject_GC_Track(g);
    return self.release();
}

}  // namespace orbisk
