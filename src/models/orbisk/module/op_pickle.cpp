// Pickling an operation: by reference, as the interpreter pickles a function.
#include "module/op.hpp"

#include "module/errors.hpp"
#include "module/interned.hpp"
#include "module/ref.hpp"

#include <string>

namespace orbisk {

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

}  // namespace orbisk
