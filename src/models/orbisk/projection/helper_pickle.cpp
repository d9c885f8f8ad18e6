// Pickling of ProjectionHelper instances.
//
// An instance holds GDAL's coordinate transformation, a SWIG object that
// cannot be pickled, and its public texts do not say everything the
// transformation was built from (the ESRI dialect drops parts of a
// definition).  So an instance travels as the arguments of its constructor
// and is built again from them on the other side: the copy has a
// transformation object of its own, with GDAL's failure count starting from
// nothing, and the arguments pass the constructor's own checks there.
//
// The arguments of each instance's last successful construction are kept
// here, beside the instance, not among its attributes (those are the
// interface, set by the constructor).  An entry goes when its
// instance goes, through a weak reference, and when a construction of that
// instance starts again; an instance whose construction failed has none,
// and pickling it is refused.  The reduction is registered with copyreg for
// the class itself, which pickle, cloudpickle and copy all consult, so the
// class namespace keeps exactly the operations of its table.
#include "module/interned.hpp"
#include "module/ref.hpp"
#include "projection/bindings.hpp"

#include <unordered_map>

namespace orbisk::projection {

namespace {

struct Construction {
    PyObject* weak;  // weak reference to the instance, whose callback forgets it
    PyObject* args;  // (sourceProjection, targetProjection, sourceScale, targetScale)
};

// By instance address.  Never destroyed: its references must not be
// released after the interpreter has gone.
std::unordered_map<PyObject*, Construction>& constructions() {
    static auto* table = new std::unordered_map<PyObject*, Construction>();
    return *table;
}

void forget(PyObject* instance) {
    auto& table = constructions();
    auto it = table.find(instance);
    if (it == table.end()) return;
    // Released after the entry is gone: releasing may run other code.
    Ref weak(it->second.weak), args(it->second.args);
    table.erase(it);
}

// The weak reference's callback; `key` is the instance's address.
PyObject* forget_gone(PyObject* key, PyObject*) {
    void* instance = PyLong_AsVoidPtr(key);
    if (!instance && PyErr_Occurred()) return nullptr;
    forget(static_cast<PyObject*>(instance));
    Py_RETURN_NONE;
}

PyMethodDef forget_gone_def = {"forget_gone", forget_gone, METH_O, nullptr};

bool remember(PyObject* instance, const Args& a) {
    const auto p = named<HELPER_INIT_PARAMS>(a);
    Ref args(PyTuple_Pack(4, p.obj<"sourceProjection">(), p.obj<"targetProjection">(), p.obj<"sourceScale">(),
                          p.obj<"targetScale">()));
    Ref key(PyLong_FromVoidPtr(instance));
    Ref callback(key ? PyCFunction_New(&forget_gone_def, key.get()) : nullptr);
    Ref weak(callback ? PyWeakref_NewRef(instance, callback.get()) : nullptr);
    if (!args || !weak) return false;
    constructions()[instance] = {weak.release(), args.release()};
    return true;
}

// copyreg's reduction: (class, constructor arguments).
PyObject* reduce_helper(PyObject*, PyObject* instance) {
    auto& table = constructions();
    auto it = table.find(instance);
    if (it == table.end()) {
        PyErr_Format(PyExc_TypeError, "cannot pickle '%.200s' object: its construction did not complete",
                     Py_TYPE(instance)->tp_name);
        return nullptr;
    }
    return PyTuple_Pack(2, reinterpret_cast<PyObject*>(Py_TYPE(instance)), it->second.args);
}

PyMethodDef reduce_helper_def = {"reduce_helper", reduce_helper, METH_O, nullptr};

}  // namespace

PyObject* helper_construct(Args& a) {
    forget(a.recv);
    Ref done(helper_init(a));
    if (!done || !remember(a.recv, a)) return nullptr;
    return done.release();
}

bool register_helper_pickling(PyObject* cls) {
    Ref copyreg(PyImport_ImportModule("copyreg"));
    Ref reducer(PyCFunction_New(&reduce_helper_def, nullptr));
    if (!copyreg || !reducer) return false;
    return Ref(named_method(copyreg.get(), &Interned::pickle, cls, reducer.get())).get() != nullptr;
}

}  // namespace orbisk::projection
