// The operation type: its slots and members, the way in of a call (the
// receiver taken off ahead of the caller's arguments), and making an
// operation object from its table row (its defaults, annotations and
// signature).  A call's binding is in op_call.cpp, pickling in op_pickle.cpp,
// the help text in op_help.cpp, OpRef in op_ref.cpp.
#include "module/op.hpp"

#include "module/interned.hpp"
#include "module/kept.hpp"
#include "module/ref.hpp"

#include <string>
#include <vector>

namespace orbisk {

namespace {

PyTypeObject* op_type = nullptr;

// For Class and Instance kinds, the leading positional argument is the receiver. It is taken off
// here, so call_op sees only the table's parameters. For example, obj.op(1.0, 2.0) arrives with
// nargs 3: recv is obj, and args become (1.0, 2.0) with nargs 2.
PyObject* op_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
    Op* op = reinterpret_cast<Op*>(self);
    Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    PyObject* recv = nullptr;
    if (op->spec->kind != Kind::Static) {
        if (nargs == 0) {
            // Called unbound with nothing at all: the receiver is missing.
            bool by_name = false;
            if (kwnames) {
                for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(kwnames); ++k) {
                    if (PyUnicode_Compare(PyTuple_GET_ITEM(kwnames, k), op->recv_name) == 0) {
                        by_name = true;
                        // With no positional arguments, keyword values start at args[0], so the
                        // k-th name's value is args[k].
                        recv = args[k];
                        break;
                    }
                }
            }
            if (!by_name) {
                PyErr_Format(PyExc_TypeError, "%U() missing 1 required positional argument: '%U'", op->qualname,
                             op->recv_name);
                return nullptr;
            }
            // Receiver by name: rebuild without it (rare path).
            Ref newkw(PyTuple_New(PyTuple_GET_SIZE(kwnames) - 1));
            if (!newkw) return nullptr;
            std::vector<PyObject*> rest;
            Py_ssize_t j = 0;
            for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(kwnames); ++k) {
                PyObject* kn = PyTuple_GET_ITEM(kwnames, k);
                // Only the entry matched above is skipped; other keywords keep their order.
                if (args[k] == recv && PyUnicode_Compare(kn, op->recv_name) == 0) continue;
                Py_INCREF(kn);
                PyTuple_SET_ITEM(newkw.get(), j++, kn);
                rest.push_back(args[k]);
            }
            // By the vectorcall convention, nullptr stands for no keywords, so an empty tuple is
            // not passed.
            return call_op(op, recv, rest.data(), 0, PyTuple_GET_SIZE(newkw.get()) ? newkw.get() : nullptr);
        }
        recv = args[0];
        ++args;
        --nargs;
    }
    return call_op(op, recv, args, nargs, kwnames);
}

PyObject* op_descr_get(PyObject* self, PyObject* obj, PyObject*) {
    // Accessed on the class, or with None, the operation itself is answered. On an instance, the
    // bound method's call puts the instance ahead of the arguments.
    if (obj == nullptr || obj == Py_None) return Py_NewRef(self);
    return PyMethod_New(self, obj);
}

void op_dealloc(PyObject* self) {
    Op* op = reinterpret_cast<Op*>(self);
    Py_XDECREF(op->name);
    Py_XDECREF(op->qualname);
    Py_XDECREF(op->module);
    Py_XDECREF(op->doc);
    Py_XDECREF(op->defaults);
    Py_XDECREF(op->annotations);
    Py_XDECREF(op->text_signature);
    Py_XDECREF(op->recv_name);
    // Only the first nparams names are set, since make_op raises nparams as each is stored.
    // default_of entries are borrowed from `defaults` and are not released.
    Py_XDECREF(op->last_kwnames);
    for (int i = 0; i < op->nparams; ++i) Py_XDECREF(op->param_names[i]);
    PyTypeObject* tp = Py_TYPE(self);
    tp->tp_free(self);
    Py_DECREF(tp);
}

PyObject* op_repr(PyObject* self) {
    Op* op = reinterpret_cast<Op*>(self);
    return PyUnicode_FromFormat("<function %U at %p>", op->qualname, self);
}

// The operations have no keyword-only parameters.
PyObject* get_kwdefaults(PyObject*, void*) { Py_RETURN_NONE; }

PyMethodDef op_methods[] = {
    {"__reduce__", op_reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyMemberDef op_members[] = {
    {"__vectorcalloffset__", Py_T_PYSSIZET, offsetof(Op, vectorcall), Py_READONLY, nullptr},
    {"__name__", Py_T_OBJECT_EX, offsetof(Op, name), Py_READONLY, nullptr},
    {"__qualname__", Py_T_OBJECT_EX, offsetof(Op, qualname), Py_READONLY, nullptr},
    {"__module__", Py_T_OBJECT_EX, offsetof(Op, module), Py_READONLY, nullptr},
    {"__doc__", Py_T_OBJECT_EX, offsetof(Op, doc), Py_READONLY, nullptr},
    {"__defaults__", Py_T_OBJECT_EX, offsetof(Op, defaults), Py_READONLY, nullptr},
    {"__annotations__", Py_T_OBJECT_EX, offsetof(Op, annotations), Py_READONLY, nullptr},
    {"__text_signature__", Py_T_OBJECT_EX, offsetof(Op, text_signature), Py_READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

PyGetSetDef op_getset[] = {
    {"__kwdefaults__", get_kwdefaults, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot op_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(op_dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(op_repr)},
    {Py_tp_call, reinterpret_cast<void*>(PyVectorcall_Call)},
    {Py_tp_descr_get, reinterpret_cast<void*>(op_descr_get)},
    {Py_tp_members, op_members},
    {Py_tp_getset, op_getset},
    {Py_tp_methods, op_methods},
    {0, nullptr},
};

// METHOD_DESCRIPTOR lets the interpreter pass the instance as the first positional argument
// instead of making a bound method, which op_vectorcall expects.
PyType_Spec op_spec = {
    "models.orbisk.operation",
    sizeof(Op),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_METHOD_DESCRIPTOR | Py_TPFLAGS_DISALLOW_INSTANTIATION |
        Py_TPFLAGS_IMMUTABLETYPE,
    op_slots,
};

// The text is evaluated by ast.literal_eval, imported once and kept, so "1000000" becomes the int
// 1000000 and "False" becomes False.
PyObject* literal(const char* text) {
    // Defaults are written in the tables as Python literals and evaluated
    // once, at import.
    static Kept literal_eval;
    PyObject* eval = literal_eval.get([] { return import_attr("ast", &Interned::literal_eval); });
    return eval ? PyObject_CallFunction(eval, "s", text) : nullptr;
}

}  // namespace

bool init_op_type() {
    // Made once; after a failure op_type stays nullptr, and the next call tries again.
    if (op_type) return true;
    op_type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&op_spec));
    return op_type != nullptr;
}

PyObject* make_op(const OpSpec& spec, const char* class_name) {
    if (!init_op_type()) return nullptr;
    // MAX_PARAMS bounds the fixed arrays param_names, default_of, real_params and tested_params.
    if (spec.params.size() > MAX_PARAMS) {
        PyErr_SetString(PyExc_SystemError, "too many parameters");
        return nullptr;
    }
    if (!spec.body) {
        PyErr_Format(PyExc_SystemError, "%s.%s has no body", class_name, spec.name);
        return nullptr;
    }
    Op* op = PyObject_New(Op, op_type);
    if (!op) return nullptr;
    op->vectorcall = op_vectorcall;
    op->spec = &spec;
    // Every owned field is nulled before `self` takes the object, so op_dealloc can release it
    // after any failure below.
    op->name = op->qualname = op->module = op->doc = op->defaults = op->annotations = op->text_signature = nullptr;
    op->recv_name = nullptr;
    op->nparams = 0;
    op->nreal = 0;
    op->ntested = 0;
    op->last_kwnames = nullptr;
    // Released (through op_dealloc, which reads only what is set so far)
    // on every failure below.
    Ref self(reinterpret_cast<PyObject*>(op));

    op->name = PyUnicode_FromString(spec.name);
    op->qualname = PyUnicode_FromFormat("%s.%s", class_name, spec.name);
    op->module = PyUnicode_InternFromString("models.orbisk");
    if (spec.summary) {
        std::string h = help_text(spec);
        op->doc = PyUnicode_FromStringAndSize(h.data(), static_cast<Py_ssize_t>(h.size()));
    } else {
        op->doc = Py_NewRef(Py_None);
    }
    op->annotations = PyDict_New();
    if (!op->name || !op->qualname || !op->module || !op->doc || !op->annotations) return nullptr;
    // Used by op_vectorcall to report a missing receiver and to find one passed by keyword; static
    // operations leave it nullptr and never reach that code.
    if (spec.kind == Kind::Class) op->recv_name = PyUnicode_InternFromString("cls");
    if (spec.kind == Kind::Instance) op->recv_name = PyUnicode_InternFromString("self");

    std::vector<Ref> defaults;
    // Builds __text_signature__; for an Instance operation with parameters a and b defaulting to
    // "1", it reads "(self, a, b=1)".
    std::string sig = "(";
    if (spec.kind == Kind::Class) sig += "cls";
    if (spec.kind == Kind::Instance) sig += "self";
    int first_default = -1;
    for (std::size_t i = 0; i < spec.params.size(); ++i) {
        const Param& p = spec.params[i];
        op->param_names[i] = PyUnicode_InternFromString(p.name);
        op->default_of[i] = nullptr;
        // Raised before the check, so op_dealloc also releases the names stored so far.
        op->nparams = static_cast<int>(i + 1);
        if (!op->param_names[i]) return nullptr;
        // Converted tests go to real_params, other tests to tested_params, and Test::None to
        // neither.
        if (converted(p.test)) op->real_params[op->nreal++] = static_cast<std::uint8_t>(i);
        if (!converted(p.test) && p.test != Test::None) op->tested_params[op->ntested++] = static_cast<std::uint8_t>(i);
        if (p.annotation) {
            Ref ann(PyUnicode_FromString(p.annotation));
            if (!ann || PyDict_SetItem(op->annotations, op->param_names[i], ann.get()) < 0) return nullptr;
        }
        // Anything after "(" means a receiver or an earlier parameter is already written.
        if (sig.size() > 1) sig += ", ";
        sig += p.name;
        if (p.deflt) {
            if (first_default < 0) first_default = static_cast<int>(i);
            Ref d(literal(p.deflt));
            if (!d) return nullptr;
            defaults.push_back(std::move(d));
            sig += "=";
            sig += p.deflt;
        } else if (first_default >= 0) {
            PyErr_Format(PyExc_SystemError, "%s: required parameter after a default", spec.name);
            return nullptr;
        }
    }
    sig += ")";
    if (spec.result) {
        Ref ann(PyUnicode_FromString(spec.result));
        // The result annotation is stored under the key "return".
        if (!ann || named_set(op->annotations, &Interned::return_, ann.get()) < 0) return nullptr;
    }
    if (defaults.empty()) {
        // Like a Python function without defaults, __defaults__ is None.
        op->defaults = Py_NewRef(Py_None);
    } else {
        op->defaults = PyTuple_New(static_cast<Py_ssize_t>(defaults.size()));
        if (!op->defaults) return nullptr;
        for (std::size_t k = 0; k < defaults.size(); ++k) {
            // Borrowed from the tuple, which owns it. first_default + k is that parameter's index
            // because the defaults are trailing.
            op->default_of[first_default + k] = defaults[k].get();
            PyTuple_SET_ITEM(op->defaults, static_cast<Py_ssize_t>(k), defaults[k].release());
        }
    }
    op->text_signature = PyUnicode_FromString(sig.c_str());
    if (!op->text_signature) return nullptr;
    return self.release();
}

}  // namespace orbisk
