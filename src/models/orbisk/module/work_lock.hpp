// Locks that the module holds across work in a foreign library done without
// the interpreter lock, such as a GDAL transformation object, which is for
// one thread at a time.
//
// os.fork() in one thread while another is inside such work would leave the
// child with the locks that thread held at that instant, held by a thread
// that does not exist there: ours, and the foreign library's own, which it
// does not free in a child (GDAL takes one, around its PROJ search paths, in
// every transformation and in every spatial reference it makes).  The
// child's first use of either would wait for ever.  Every such lock is a
// WorkLock, one of the fixed table below, held for the foreign work alone,
// and the module registers at import fork handlers that take every WorkLock
// before the fork (waiting for the work of the moment, a few milliseconds at
// most, to end) and let them go after it, in the parent and in the child:
// the fork happens while no thread of the module is inside the foreign
// library.  The wait cannot hang: a thread holds a WorkLock only for the
// foreign work itself, never while it runs Python or waits for the
// interpreter lock (it lets the WorkLock go before it takes the interpreter
// lock back), so every holder ends its work and lets go whatever the forking
// thread holds, and the forking thread, which runs Python, holds none.  What
// the foreign library holds at a fork made while other callers of it (not
// the module) are at work is the library's own business.
//
// The same rule keeps the interpreter's exit from waiting for ever: a thread
// that the finalizing interpreter parks where it asks for the lock back
// (module/exit_park.hpp) keeps whatever it holds, and a WorkLock kept so
// would stop every thread that wants it, the exiting one included.  Debug
// builds check the rule: each thread counts the WorkLocks it holds, and the
// module's every way of taking the interpreter lock back
// (take_interpreter_lock, which module/unlocked.hpp uses) ends the process
// with a message when the count is not zero.  Release builds count nothing.
#pragma once

#include <Python.h>
#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#ifndef ORBISK_CHECK_WORK_LOCKS
#ifdef NDEBUG
#define ORBISK_CHECK_WORK_LOCKS 0
#else
#define ORBISK_CHECK_WORK_LOCKS 1
#endif
#endif

namespace orbisk {

#if ORBISK_CHECK_WORK_LOCKS
// The WorkLocks this thread holds.
inline thread_local int work_locks_held = 0;
#endif

// A plain mutex (lock, try_lock, unlock, as std::unique_lock uses it).
class WorkLock {
public:
    WorkLock() = default;
    WorkLock(const WorkLock&) = delete;
    WorkLock& operator=(const WorkLock&) = delete;

    void lock() {
        pthread_mutex_lock(&m_);
        count(1);
    }
    bool try_lock() {
        if (pthread_mutex_trylock(&m_) != 0) return false;
        count(1);
        return true;
    }
    void unlock() {
        count(-1);
        pthread_mutex_unlock(&m_);
    }

    // Let go in the child of a fork by the forking thread, which held it
    // across the fork: made free again rather than unlocked, since the
    // thread has another id in the child.
    void free_in_child() {
        count(-1);
        m_ = PTHREAD_MUTEX_INITIALIZER;
    }

private:
    static void count([[maybe_unused]] int change) {
#if ORBISK_CHECK_WORK_LOCKS
        work_locks_held += change;
#endif
    }

    pthread_mutex_t m_ = PTHREAD_MUTEX_INITIALIZER;
};

// PyEval_RestoreThread(state), for every place of the module that takes the
// interpreter lock back; in a debug build, first the check that this thread
// holds no WorkLock (the process ends with a message when it does: waiting
// for the interpreter lock with one held can stop the exit for ever).
inline void take_interpreter_lock(PyThreadState* state) {
#if ORBISK_CHECK_WORK_LOCKS
    if (work_locks_held != 0) {
        std::fprintf(stderr,
                     "models.orbisk: a thread holding %d WorkLock(s) asks for the interpreter lock "
                     "(module/work_lock.hpp)\n",
                     work_locks_held);
        std::abort();
    }
#endif
    PyEval_RestoreThread(state);
}

inline constexpr std::size_t WORK_LOCKS = 64;

// The table; WORK_LOCKS of them.
WorkLock* work_locks();

// The lock of the object at `address` (objects that share one only wait for
// each other).
inline WorkLock& work_lock(const void* address) {
    return work_locks()[(reinterpret_cast<std::uintptr_t>(address) >> 6) % WORK_LOCKS];
}

// Registers the fork handlers (once per process; later calls do nothing).
// False, with the Python error set, when the system refuses them.
bool register_fork_handler();

}  // namespace orbisk
