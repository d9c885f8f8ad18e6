// GDAL's handles taken from its Python binding: what this relies on and how
// that is checked is said in gdal_bridge.hpp.
#include "module/gdal_bridge.hpp"

#include <dlfcn.h>

#include "module/errors.hpp"
#include "module/interned.hpp"

namespace orbisk {

namespace {

// One extension module of the binding: its name, and a function of GDAL's
// that it calls, with the address this module is linked to.
struct Binding {
    const char* module;
    const char* symbol;
    void* ours;
    int shared;  // -1 not asked yet, else the answer
};

Binding osr_binding{"osgeo._osr", "OCTTransform4D", reinterpret_cast<void*>(&OCTTransform4D), -1};
Binding ogr_binding{"osgeo._ogr", "OGR_G_IsEmpty", reinterpret_cast<void*>(&OGR_G_IsEmpty), -1};

// True when the binding's extension calls the very GDAL library this module
// is linked with (the same address for the same function), so that a handle
// of the binding's objects can be handed to it.  Asked once; a look that was
// interrupted (false, the error set) is asked again next time.
bool binding_shares_gdal(Binding& binding) {
    if (binding.shared < 0) {
        int found = 0;
        Ref mod(PyImport_ImportModule(binding.module));
        Ref file(mod.get() ? named_attr(mod.get(), &Interned::file) : nullptr);
        const char* path = file.get() && PyUnicode_Check(file.get()) ? PyUnicode_AsUTF8(file.get()) : nullptr;
        if (path) {
            if (void* lib = dlopen(path, RTLD_LAZY | RTLD_NOLOAD)) {
                void* theirs = dlsym(lib, binding.symbol);
                found = theirs != nullptr && theirs == binding.ours;
                dlclose(lib);
            }
        }
        if (!clear_expected()) return false;
        binding.shared = found;
    }
    return binding.shared == 1;
}

// The address a SWIG object of the binding's keeps, or nullptr.
void* swig_address(PyObject* object, Ref& owner, Binding& binding) {
    if (!binding_shares_gdal(binding)) return nullptr;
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
    return static_cast<OGRCoordinateTransformationH>(swig_address(transformation, owner, osr_binding));
}

OGRSpatialReferenceH gdal_srs_handle(PyObject* srs, Ref& owner) {
    return static_cast<OGRSpatialReferenceH>(swig_address(srs, owner, osr_binding));
}

OGRGeometryH gdal_geometry_handle(PyObject* geometry, Ref& owner) {
    return static_cast<OGRGeometryH>(swig_address(geometry, owner, ogr_binding));
}

}  // namespace orbisk
