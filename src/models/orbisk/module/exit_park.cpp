// The module's own personality routine: a thread that the finalizing
// interpreter ends is parked by the first frame of the module that it meets,
// before any of that frame's cleanups runs.
//
// CPython 3.13 ends a thread that asks for the interpreter lock back while
// the interpreter finalizes (a daemon thread still at work) by pthread_exit,
// whose forced unwind runs the cleanups of every C++ frame on the thread's
// stack.  The thread may ask for the lock where the module's own long work
// ends (module/unlocked.hpp, the batch of ProjectionHelper.project) or
// inside Python code that an operation calls (a conversion that sleeps, a
// GDAL or engine call that releases the lock); either way our frames would
// then release references, leave recursion guards or set errors without a
// thread state, on a dying interpreter, or meet a noexcept frame and end the
// process in std::terminate.  The C++ runtime asks each frame's personality
// routine what to run in it; the module's frames are given this one, which
// parks the thread, for good and touching nothing, when a forced unwind
// reaches them on a thread that holds no thread state (no frame of the
// module can run anything there), and hands everything else to the C++
// runtime's own routine.  The process then exits as it would without the
// module (CPython 3.14 parks such threads itself).
#include <Python.h>
#include <dlfcn.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cstdlib>
#include "module/unlocked.hpp"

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
