// The module's globals, as the operations read them: the module's dict, and
// one global looked up as the interpreter looks up a global name.
#include "module/op.hpp"

namespace orbisk {

namespace {

PyObject* g_globals = nullptr;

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

}  // namespace orbisk
