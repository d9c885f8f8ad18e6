// The module's own personality routine, which parks a thread that the
// finalizing interpreter ends (what it does and why: module/exit_park.hpp).
#include "module/exit_park.hpp"

#include <Python.h>
#include <dlfcn.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cstdlib>

// Written for CPython 3.13, which ends a thread asking for the lock during
// finalization by pthread_exit; 3.14 parks such threads itself.  Another
// version is to be looked at before the routine is built for it.
#if PY_VERSION_HEX < 0x030D0000 || PY_VERSION_HEX >= 0x030E0000
#error "the module's personality routine is for CPython 3.13 (module/exit_park.hpp): decide what this version needs"
#endif

namespace {

using Personality = _Unwind_Reason_Code (*)(int, _Unwind_Action, _Unwind_Exception_Class, _Unwind_Exception*,
                                            _Unwind_Context*);

std::atomic<Personality> runtime_personality{nullptr};

[[noreturn]] void park_thread() {
    for (;;) pause();
}

// The C++ runtime's routine (the next one after the module's own), or null.
Personality runtime() {
    Personality p = runtime_personality.load(std::memory_order_acquire);
    if (!p) {
        p = reinterpret_cast<Personality>(dlsym(RTLD_NEXT, "__gxx_personality_v0"));
        if (p) runtime_personality.store(p, std::memory_order_release);
    }
    return p;
}

}  // namespace

namespace orbisk {

bool find_runtime_personality() {
    if (runtime()) return true;
    PyErr_SetString(PyExc_ImportError, "models.orbisk: the C++ runtime's personality routine is not found");
    return false;
}

}  // namespace orbisk

extern "C" __attribute__((visibility("hidden"))) _Unwind_Reason_Code
__gxx_personality_v0(int version, _Unwind_Action actions, _Unwind_Exception_Class exception_class,
                     _Unwind_Exception* exception, _Unwind_Context* context) {
    if ((actions & _UA_FORCE_UNWIND) && !PyThreadState_GetUnchecked()) park_thread();
    const Personality p = runtime();
    if (!p) std::abort();  // found at import, or the import failed
    return p(version, actions, exception_class, exception, context);
}
