// GDAL's handles taken from its Python binding: what this relies on and how
// that is checked is said in gdal_bridge.hpp.
#include "module/gdal_bridge.hpp"

#include <dlfcn.h>

#include "module/errors.hpp"
#include "module/interned.hpp"

namespace orbisk {

namespace {

// True when the osr binding calls the very GDAL library this module is
// linked with (the same address for the same function), so that a handle
// of the binding's objects can be handed to it.  Asked once; a look that
// was interrupted (false, the error set) is asked again next time.
bool binding_shares_gdal() {
    static int shared = -1;
    if (shared < 0) {
        int found = 0;
        Ref mod(PyImport_ImportModule("osgeo._osr"));
        Ref file(mod.get() ? named_attr(mod.get(), &Interned::file) : nullptr);
        const char* path = file.get() && PyUnicode_Check(file.get()) ? PyUnicode_AsUTF8(file.get()) : nullptr;
        if (path) {
            if (void* lib = dlopen(path, RTLD_LAZY | RTLD_NOLOAD)) {
                void* theirs = dlsym(lib, "OCTTransform4D");
                found = theirs != nullptr && theirs == reinterpret_cast<void*>(&OCTTransform4D);
                dlclose(lib);
            }
        }
        if (!clear_expected()) return false;
        shared = found;
    }
    return shared == 1;
}

// The address a SWIG object of the binding's keeps, or nullptr.
void* swig_address(PyObject* object, Ref& owner) {
    if (!binding_shares_gdal()) return nullptr;
    const Interned* names = interned();
    if (!names) return nullptr;
    Ref& p = owner;
    if (PyObject_GetOptionalAttr(object, names->this_, p.put()) <= 0) {
        clear_expected();
        return nullptr;
    }
    Ref address(PyNumber_Long(p.get()));
    if (!address.get()) {
        clear_expected();
        return nullptr;
    }
    void* h = PyLong_AsVoidPtr(address.get());
    if (!h) clear_expected();
    return h;
}

}  // namespace

OGRCoordinateTransformationH gdal_handle(PyObject* transformation, Ref& owner) {
    return static_cast<OGRCoordinateTransformationH>(swig_address(transformation, owner));
}

OGRSpatialReferenceH gdal_srs_handle(PyObject* srs, Ref& owner) {
    return static_cast<OGRSpatialReferenceH>(swig_address(srs, owner));
}

}  // namespace orbisk
