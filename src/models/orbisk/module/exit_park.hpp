// Threads that the finalizing interpreter ends: the module's own personality
// routine (module/exit_park.cpp).
//
// What it does.  The C++ runtime unwinds a thread's stack frame by frame and
// asks each frame's personality routine what to run in it (destructors,
// catch blocks).  The module defines its own `__gxx_personality_v0`, hidden
// inside the module, so that every frame compiled into the module is given
// it instead of the C++ runtime's.  It parks the thread, for good and
// touching nothing, when a forced unwind reaches one of the module's frames
// on a thread that holds no thread state, and hands everything else (every
// exception thrown and caught, every other unwind) to the C++ runtime's own
// routine, found at import by find_runtime_personality().
//
// Why.  CPython 3.13 ends a thread that asks for the interpreter lock back
// while the interpreter finalizes (a daemon thread still at work) by
// pthread_exit, whose forced unwind runs the cleanups of every C++ frame on
// the thread's stack.  The thread may ask for the lock where the module's
// own long work ends (module/unlocked.hpp, the batch of
// ProjectionHelper.project) or inside Python code that an operation calls (a
// conversion that sleeps, a GDAL or engine call that releases the lock);
// either way our frames would then release references, leave recursion
// guards or set errors without a thread state, on a dying interpreter, or
// meet a noexcept frame and end the process in std::terminate.  Parked
// instead, the thread holds what it held: no lock of the module's, since no
// thread holds a WorkLock while it waits for the interpreter lock
// (module/work_lock.hpp).  The process then exits as it would without the
// module.
//
// What it relies on, and how that is kept:
// - CPython 3.13's pthread_exit at finalization.  CPython 3.14 parks such
//   threads itself (it hangs them in the lock request instead of unwinding
//   them), so the routine is only needed, and only compiled, for 3.13; any
//   other version fails the build in exit_park.cpp until the routine is
//   looked at again for it.
// - The C++ runtime as a shared library (libstdc++.so), whose routine is
//   found with dlsym(RTLD_NEXT).  Linked statically (-static-libstdc++), the
//   runtime's copy inside the module does not hand on as it must (the first
//   exception thrown jumps to address 0); the build refuses it
//   (CMakeLists.txt, when it is configured and after the link).
// - The routine's name staying inside the module: hidden, never exported
//   (an export would replace the runtime's routine for the whole process)
//   and never imported.  tests/module/test_symbols.py reads the built
//   module's symbol tables for it.
#pragma once

namespace orbisk {

// Looks up the C++ runtime's own personality routine, to which the module's
// hands everything but the threads it parks; false, with ImportError set,
// when it is not found.  Called once, at import.
bool find_runtime_personality();

}  // namespace orbisk
