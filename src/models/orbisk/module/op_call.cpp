// A call of an operation: its arguments bound as a Python function binds
// them (by position or by name, defaults filled in), with the interpreter's
// own messages; the interface tests (the real conversions first, then the
// exact-type tests); the body's call; and the test of its result's type.
#include "module/op.hpp"

#include "module/convert.hpp"
#include "module/errors.hpp"
#include "module/ref.hpp"

#include <string>
#include <vector>

namespace orbisk {

namespace {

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
    // converted floats are owned here and released after the body.  A
    // parameter tested RealNamed refuses a value without a real value by its
    // name, as the type tests below do, and takes a real number that float()
    // refuses (beyond a double's range, a signalling NaN) as the infinity or
    // NaN the body's own test refuses by name.
    MadeFloats made;
    for (int r = 0; r < op->nreal; ++r) {
        const int i = op->real_params[r];
        PyObject* o = a.v[i];
        if (PyFloat_CheckExact(o)) {
            a.d[i] = PyFloat_AS_DOUBLE(o);
            continue;
        }
        double d;
        if (spec.params[i].test == Test::RealNamed) {
            if (!has_real_value(o)) return incorrect_type(spec.params[i].name, "float", o);
            if (!real_value(o, d)) return nullptr;
        } else {
            d = PyFloat_AsDouble(o);
            if (d == -1.0 && PyErr_Occurred()) return nullptr;
        }
        a.d[i] = d;
        PyObject* f = PyFloat_FromDouble(d);
        if (!f) return nullptr;
        a.v[i] = made.hold(f);
    }
    // Second pass: the exact-type tests, in parameter order.
    for (int q = 0; q < op->ntested; ++q) {
        const int i = op->tested_params[q];
        Test t = spec.params[i].test;
        if (!passes(t, a.v[i])) return incorrect_type(spec.params[i].name, expected_name(t), a.v[i]);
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
            return wrong_type(want.name, result);
        }
    }
    return result;
}

}  // namespace orbisk
