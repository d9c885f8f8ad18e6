// Objects made once, at first use, and kept for the life of the process:
// functions of imported modules, a compiled pattern, small constant tables.
// Names are not among them (they are in interned.hpp); these are objects
// that only the code using them knows how to make, so each is made there.
#pragma once

#include <Python.h>

#include "module/interned.hpp"
#include "module/ref.hpp"

namespace orbisk {

// One kept object.  get() makes it the first time it is asked for (`make`
// returns a new reference, or nullptr with the error set, and then the next
// get() tries again) and answers it, borrowed, from then on.
class Kept {
public:
    template <class Make>
    PyObject* get(Make&& make) {
        if (object_) [[likely]]
            return object_;
        object_ = make();
        return object_;
    }

private:
    PyObject* object_ = nullptr;
};

// `module.attribute`, the module imported by its own name (not looked up
// through this module's globals): a new reference, or nullptr with the error
// set.
inline PyObject* import_attr(const char* module, PyObject* Interned::* attribute) {
    Ref m(PyImport_ImportModule(module));
    return m ? named_attr(m.get(), attribute) : nullptr;
}

// The pointer of the capsule `module.attribute`, named so, as PyCapsule_Import
// finds it (the module imported by its own name), or nullptr with the error
// of the step that failed.  PyCapsule_Import itself replaces any failure to
// import the module, a MemoryError included, with an ImportError of its own,
// which a caller could neither tell apart nor pass on as what it was.
inline void* import_capsule(const char* module, const char* attribute, const char* name) {
    Ref m(PyImport_ImportModule(module));
    Ref capsule(m ? PyObject_GetAttrString(m.get(), attribute) : nullptr);
    return capsule ? PyCapsule_GetPointer(capsule.get(), name) : nullptr;
}

}  // namespace orbisk
