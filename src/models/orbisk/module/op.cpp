#include "module/pybind.hpp"
#include "module/op.hpp"

#include "module/errors.hpp"
#include "module/guard.hpp"
#include "module/interned.hpp"
#include "module/kept.hpp"
#include "module/ref.hpp"

#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <unordered_map>

namespace orbisk {

namespace {

PyTypeObject* op_type = nullptr;
PyObject* g_globals = nullptr;

// Every operation made, by "Owner.stored_name", for OpRef.
std::unordered_map<std::string, std::pair<PyObject*, Op*>>& registry() {
    static std::unordered_map<std::string, std::pair<PyObject*, Op*>> r;
    return r;
}

const char* expected_name(Test t) {
    switch (t) {
    case Test::Int:
    case Test::IntOrNone: return "int";
    case Test::FloatOrNone: return "float";
    case Test::Str:
    case Test::StrOrNone: return "str";
    case Test::List: return "list";
    case Test::Dict: return "dict";
    default: return "";
    }
}

bool passes(Test t, PyObject* o) {
    switch (t) {
    case Test::Int: return PyLong_CheckExact(o);
    case Test::IntOrNone: return o == Py_None || PyLong_CheckExact(o);
    case Test::FloatOrNone: return o == Py_None || PyFloat_CheckExact(o);
    case Test::Str: return PyUnicode_CheckExact(o);
    case Test::StrOrNone: return o == Py_None || PyUnicode_CheckExact(o);
    case Test::List: return PyList_CheckExact(o);
    case Test::Dict: return PyDict_CheckExact(o);
    default: return true;
    }
}

// "'a', 'b', and 'c'" as the interpreter lists missing arguments.
std::string list_names(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) {
            if (names.size() > 2) out += ",";
            if (i + 1 == names.size()) out += " and";
            out += " ";
        }
        out += "'" + names[i] + "'";
    }
    return out;
}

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
                if (args[k] == recv && PyUnicode_Compare(kn, op->recv_name) == 0) continue;
                Py_INCREF(kn);
                PyTuple_SET_ITEM(newkw.get(), j++, kn);
                rest.push_back(args[k]);
            }
            return call_op(op, recv, rest.data(), 0, PyTuple_GET_SIZE(newkw.get()) ? newkw.get() : nullptr);
        }
        recv = args[0];
        ++args;
        --nargs;
    }
    return call_op(op, recv, args, nargs, kwnames);
}

PyObject* op_descr_get(PyObject* self, PyObject* obj, PyObject*) {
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

PyObject* get_kwdefaults(PyObject*, void*) { Py_RETURN_NONE; }

// Pickling by reference, as the interpreter pickles a function: the other
// side finds the operation again on its class, under the name it is stored
// by.  A static or instance operation is that class attribute itself; a
// class-level one is the function of the bound method that the attribute
// gives, reached through `attrgetter("name.__func__")`.  cloudpickle takes a
// bound method apart into that function and its class and pickles the two
// halves separately, so the function must not reduce to a bound method
// again.  The way back is tried here first, so an operation that its class
// no longer holds (a caller rebound the attribute) is refused now instead of
// turning into something else when it is unpickled.
PyObject* op_reduce(PyObject* self, PyObject*) {
    Op* op = reinterpret_cast<Op*>(self);
    const Py_ssize_t owner_len = PyUnicode_GET_LENGTH(op->qualname) - PyUnicode_GET_LENGTH(op->name) - 1;
    Ref owner_name(PyUnicode_Substring(op->qualname, 0, owner_len));
    if (!owner_name) return nullptr;
    const char* owner_text = PyUnicode_AsUTF8(owner_name.get());
    if (!owner_text) return nullptr;
    Ref owner(module_global(owner_name.get()));
    if (!owner) return nullptr;
    const std::string stored = stored_name(owner_text, op->spec->name);
    Ref finder, args;
    if (op->spec->kind == Kind::Class) {
        Ref operator_module(PyImport_ImportModule("operator"));
        if (!operator_module) return nullptr;
        // the dotted path is made here: it holds the stored name of this operation
        Ref path(PyUnicode_FromString((stored + ".__func__").c_str()));
        finder.reset(path ? named_method(operator_module.get(), &Interned::attrgetter, path.get()) : nullptr);
        args.reset(PyTuple_Pack(1, owner.get()));
    } else {
        Ref builtins(PyImport_ImportModule("builtins"));
        if (!builtins) return nullptr;
        finder.reset(named_attr(builtins.get(), &Interned::getattr));
        Ref name(PyUnicode_FromStringAndSize(stored.data(), static_cast<Py_ssize_t>(stored.size())));
        args.reset(name ? PyTuple_Pack(2, owner.get(), name.get()) : nullptr);
    }
    if (!finder || !args) return nullptr;
    Ref found(PyObject_Call(finder.get(), args.get(), nullptr));
    if (!found && !clear_if(PyExc_AttributeError)) return nullptr;
    if (found.get() != self) {
        PyErr_Format(PyExc_TypeError, "cannot pickle %R: %U.%s is not this operation", self, owner_name.get(),
                     stored.c_str());
        return nullptr;
    }
    return PyTuple_Pack(2, finder.get(), args.get());
}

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

PyType_Spec op_spec = {
    "models.orbisk.operation",
    sizeof(Op),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_METHOD_DESCRIPTOR | Py_TPFLAGS_DISALLOW_INSTANTIATION |
        Py_TPFLAGS_IMMUTABLETYPE,
    op_slots,
};

PyObject* literal(const char* text) {
    // Defaults are written in the tables as Python literals and evaluated
    // once, at import.
    static Kept literal_eval;
    PyObject* eval = literal_eval.get([] { return import_attr("ast", &Interned::literal_eval); });
    return eval ? PyObject_CallFunction(eval, "s", text) : nullptr;
}

}  // namespace

PyObject* module_globals() { return g_globals; }

PyObject* module_global(PyObject* name) {
    PyObject* found = nullptr;
    if (g_globals && PyDict_GetItemRef(g_globals, name, &found) != 0) return found;  // found, or an error set
    PyObject* builtins = PyEval_GetBuiltins();
    if (builtins && PyDict_GetItemRef(builtins, name, &found) != 0) return found;
    PyErr_Format(PyExc_NameError, "name '%U' is not defined", name);
    return nullptr;
}

void set_module_globals(PyObject* g) { g_globals = g; }

bool is_op(PyObject* o) { return op_type && Py_IS_TYPE(o, op_type); }

std::string stored_name(const char* class_name, const char* declared) {
    std::size_t n = std::strlen(declared);
    if (n > 2 && declared[0] == '_' && declared[1] == '_' && !(declared[n - 1] == '_' && declared[n - 2] == '_')) {
        std::string cls = class_name;
        std::size_t k = cls.find_first_not_of('_');
        return "_" + cls.substr(k) + declared;
    }
    return declared;
}

std::string help_text(const OpSpec& s) {
    std::string t = "\n        ";
    t += s.summary;
    t += "\n";
    if (s.notes) t += s.notes;
    for (const Param& p : s.params) {
        t += "        :param ";
        t += p.name;
        t += ": ";
        t += p.doc ? p.doc : "";
        t += "\n";
    }
    if (s.returns) {
        t += "        :return: ";
        t += s.returns;
        t += "\n";
    }
    t += "        ";
    return t;
}

void translate_exception() {
    try {
        throw;
    } catch (ErrorSet&) {
        // The error is set already; a throw with none set is the module's
        // own fault, reported as such rather than as a result.
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "error reported without an exception set");
    } catch (const MathFailure& e) {
        raise_math_error(e.error);
    } catch (py::error_already_set& e) {
        e.restore();
    } catch (py::builtin_exception& e) {
        e.set_error();
    } catch (std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (std::exception& e) {
        PyErr_SetString(PyExc_SystemError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "unknown C++ exception");
    }
}

bool init_op_type() {
    if (op_type) return true;
    op_type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&op_spec));
    return op_type != nullptr;
}

PyObject* make_op(const OpSpec& spec, const char* class_name) {
    if (!init_op_type()) return nullptr;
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
    if (spec.kind == Kind::Class) op->recv_name = PyUnicode_InternFromString("cls");
    if (spec.kind == Kind::Instance) op->recv_name = PyUnicode_InternFromString("self");

    std::vector<Ref> defaults;
    std::string sig = "(";
    if (spec.kind == Kind::Class) sig += "cls";
    if (spec.kind == Kind::Instance) sig += "self";
    int first_default = -1;
    for (std::size_t i = 0; i < spec.params.size(); ++i) {
        const Param& p = spec.params[i];
        op->param_names[i] = PyUnicode_InternFromString(p.name);
        op->default_of[i] = nullptr;
        op->nparams = static_cast<int>(i + 1);
        if (!op->param_names[i]) return nullptr;
        if (p.test == Test::Real) op->real_params[op->nreal++] = static_cast<std::uint8_t>(i);
        if (p.test != Test::Real && p.test != Test::None)
            op->tested_params[op->ntested++] = static_cast<std::uint8_t>(i);
        if (p.annotation) {
            Ref ann(PyUnicode_FromString(p.annotation));
            if (!ann || PyDict_SetItem(op->annotations, op->param_names[i], ann.get()) < 0) return nullptr;
        }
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
        if (!ann || named_set(op->annotations, &Interned::return_, ann.get()) < 0) return nullptr;
    }
    if (defaults.empty()) {
        op->defaults = Py_NewRef(Py_None);
    } else {
        op->defaults = PyTuple_New(static_cast<Py_ssize_t>(defaults.size()));
        if (!op->defaults) return nullptr;
        for (std::size_t k = 0; k < defaults.size(); ++k) {
            op->default_of[first_default + k] = defaults[k].get();
            PyTuple_SET_ITEM(op->defaults, static_cast<Py_ssize_t>(k), defaults[k].release());
        }
    }
    op->text_signature = PyUnicode_FromString(sig.c_str());
    if (!op->text_signature) return nullptr;
    return self.release();
}

namespace {

// Binds the keyword arguments by the parameters remembered for this very
// tuple of names.  False (nothing bound) when one of them names a parameter
// already given by position: the full binding then raises the error.
bool bind_known_keywords(const Op* op, Args& a, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const Py_ssize_t nk = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < nk; ++k)
        if (a.v[op->kw_param[k]]) return false;
    for (Py_ssize_t k = 0; k < nk; ++k) a.v[op->kw_param[k]] = args[nargs + k];
    return true;
}

// The floats made for real parameters given as other numbers, released when
// the call ends.  Only the slots filled are touched (an array of Ref would
// clear and test every slot), since every call of every operation runs this.
class MadeFloats {
public:
    MadeFloats() = default;
    MadeFloats(const MadeFloats&) = delete;
    MadeFloats& operator=(const MadeFloats&) = delete;
    ~MadeFloats() {
        for (int k = 0; k < n_; ++k) Py_DECREF(held_[k]);
    }
    PyObject* hold(PyObject* f) { return held_[n_++] = f; }

private:
    PyObject* held_[MAX_PARAMS];
    int n_ = 0;
};

}  // namespace

PyObject* call_op(Op* op, PyObject* recv, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const OpSpec& spec = *op->spec;
    const int n = op->nparams;
    Args a;
    a.recv = recv;
    a.op = op;
    for (int i = 0; i < n; ++i) a.v[i] = nullptr;

    const int off = spec.kind == Kind::Static ? 0 : 1;
    if (nargs > n) {
        int ndef = 0;
        for (int i = 0; i < n; ++i) ndef += op->default_of[i] != nullptr;
        long hi = n + off, lo = n - ndef + off, given = static_cast<long>(nargs) + off;
        if (lo == hi)
            PyErr_Format(PyExc_TypeError, "%U() takes %ld positional argument%s but %ld %s given", op->qualname, hi,
                         hi == 1 ? "" : "s", given, given == 1 ? "was" : "were");
        else
            PyErr_Format(PyExc_TypeError, "%U() takes from %ld to %ld positional arguments but %ld %s given",
                         op->qualname, lo, hi, given, given == 1 ? "was" : "were");
        return nullptr;
    }
    for (Py_ssize_t i = 0; i < nargs; ++i) a.v[i] = args[i];

    if (kwnames && kwnames == op->last_kwnames && bind_known_keywords(op, a, args, nargs, kwnames)) {
        // Bound as the last time these names were given.
    } else if (kwnames) {
        Py_CLEAR(op->last_kwnames);  // kw_param is rewritten below
        Py_ssize_t nk = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t k = 0; k < nk; ++k) {
            PyObject* kn = PyTuple_GET_ITEM(kwnames, k);
            int idx = -1;
            for (int i = 0; i < n; ++i)
                if (op->param_names[i] == kn) {
                    idx = i;
                    break;
                }
            if (idx < 0) {
                for (int i = 0; i < n; ++i) {
                    int c = PyUnicode_Compare(op->param_names[i], kn);
                    if (c == -1 && PyErr_Occurred()) return nullptr;
                    if (c == 0) {
                        idx = i;
                        break;
                    }
                }
            }
            if (idx < 0) {
                if (op->recv_name && PyUnicode_Check(kn) && PyUnicode_Compare(op->recv_name, kn) == 0)
                    PyErr_Format(PyExc_TypeError, "%U() got multiple values for argument '%U'", op->qualname, kn);
                else
                    PyErr_Format(PyExc_TypeError, "%U() got an unexpected keyword argument '%S'", op->qualname, kn);
                return nullptr;
            }
            if (a.v[idx]) {
                PyErr_Format(PyExc_TypeError, "%U() got multiple values for argument '%U'", op->qualname, kn);
                return nullptr;
            }
            a.v[idx] = args[nargs + k];
            op->kw_param[k] = static_cast<std::uint8_t>(idx);
        }
        Py_XSETREF(op->last_kwnames, Py_NewRef(kwnames));
    }
    bool any_missing = false;
    for (int i = 0; i < n; ++i) {
        if (a.v[i]) continue;
        if (op->default_of[i])
            a.v[i] = op->default_of[i];
        else
            any_missing = true;
    }
    if (any_missing) {
        std::vector<std::string> missing;
        for (int i = 0; i < n; ++i)
            if (!a.v[i]) missing.emplace_back(spec.params[i].name);
        std::string names = list_names(missing);
        PyErr_Format(PyExc_TypeError, "%U() missing %d required positional argument%s: %s", op->qualname,
                     static_cast<int>(missing.size()), missing.size() == 1 ? "" : "s", names.c_str());
        return nullptr;
    }

    // First pass: every real parameter converted, in parameter order.  The
    // converted floats are owned here and released after the body.
    MadeFloats made;
    for (int r = 0; r < op->nreal; ++r) {
        const int i = op->real_params[r];
        PyObject* o = a.v[i];
        if (PyFloat_CheckExact(o)) {
            a.d[i] = PyFloat_AS_DOUBLE(o);
            continue;
        }
        double d = PyFloat_AsDouble(o);
        if (d == -1.0 && PyErr_Occurred()) return nullptr;
        a.d[i] = d;
        PyObject* f = PyFloat_FromDouble(d);
        if (!f) return nullptr;
        a.v[i] = made.hold(f);
    }
    // Second pass: the exact-type tests, in parameter order.
    for (int q = 0; q < op->ntested; ++q) {
        const int i = op->tested_params[q];
        Test t = spec.params[i].test;
        if (!passes(t, a.v[i])) {
            PyErr_Format(PyExc_TypeError, "Argument '%.200s' has incorrect type (expected %.200s, got %.200s)",
                         spec.params[i].name, expected_name(t), Py_TYPE(a.v[i])->tp_name);
            return nullptr;
        }
    }
    PyObject* result;
    try {
        result = spec.body(a);
    } catch (...) {
        translate_exception();
        return nullptr;
    }
    if (result && spec.ret != Ret::None && result != Py_None) {
        // By Ret, after Ret::None.
        static const struct {
            PyTypeObject* type;
            const char* name;
        } RESULT_TYPES[] = {
#define ORBISK_RESULT_TYPE(kind, type, name) {&type, name},
            ORBISK_RESULT_KINDS(ORBISK_RESULT_TYPE)
#undef ORBISK_RESULT_TYPE
        };
        const auto& want = RESULT_TYPES[static_cast<int>(spec.ret) - 1];
        if (!Py_IS_TYPE(result, want.type)) {
            Ref refused(result);  // not handed back
            PyErr_Format(PyExc_TypeError, "Expected %s, got %.200s", want.name, Py_TYPE(result)->tp_name);
            return nullptr;
        }
    }
    return result;
}

void register_op(const char* owner, const std::string& stored, PyObject* wrapper, PyObject* op) {
    // Kept alive for good: a class attribute rebound by a caller releases
    // its old value, and a new object at the same address must not pass
    // for our own operation in OpRef's identity test.
    registry()[std::string(owner) + "." + stored] = {Py_NewRef(wrapper), reinterpret_cast<Op*>(Py_NewRef(op))};
}

// ---------------------------------------------------------------------------

OpRef::OpRef(const char* owner, const char* stored_name) : owner_(owner), stored_(stored_name) {}

bool OpRef::resolve() {
    if (op_) return true;
    auto it = registry().find(std::string(owner_) + "." + stored_);
    if (it == registry().end()) {
        PyErr_Format(PyExc_SystemError, "operation %s.%s is not registered", owner_, stored_);
        return false;
    }
    name_ = PyUnicode_InternFromString(stored_);
    if (!name_) return false;
    wrapper_ = it->second.first;
    op_ = it->second.second;
    own_.expect({Expect::same(name_, wrapper_)});
    return true;
}

Op* OpRef::op() { return resolve() ? op_ : nullptr; }

PyObject* OpRef::call(PyObject* cls, std::initializer_list<PyObject*> args, PyObject* kwnames) {
    return call(cls, args.begin(), static_cast<Py_ssize_t>(args.size()), kwnames);
}

PyObject* OpRef::call(PyObject* cls, PyObject* const* args, Py_ssize_t n, PyObject* kwnames) {
    if (!resolve()) return nullptr;
    Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    Py_ssize_t npos = n - nkw;
    // The fast path: a plain class (metaclass type) whose lookup finds our
    // own original operation object.
    if (PyTypeObject* t = plain_class(cls); t && own_.hold_for(t)) {
        PyObject* recv = op_->spec->kind == Kind::Class ? cls : nullptr;
        return call_op(op_, recv, args, npos, kwnames);
    }
    Ref f(PyObject_GetAttr(cls, name_));
    if (!f) return nullptr;
    // A redefinition may call back into the operation that called it, without
    // end.  The interpreter's limit alone does not keep that from the end of
    // the real stack (each round holds several C frames, and the limit may
    // have been raised), so the round is guarded like our recursive walks.
    if (!enter_recursion(" while calling a redefined operation")) return nullptr;
    PyObject* r = PyObject_Vectorcall(f.get(), args, static_cast<size_t>(npos), kwnames);
    Py_LeaveRecursiveCall();
    return r;
}

}  // namespace orbisk
