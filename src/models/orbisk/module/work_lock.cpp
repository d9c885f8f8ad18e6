// The table of WorkLocks and the fork handlers that hold them all across a
// fork (module/work_lock.hpp).
#include "module/work_lock.hpp"

#include <Python.h>

#include <cerrno>

namespace orbisk {

namespace {

WorkLock table[WORK_LOCKS];
bool registered = false;

// Always in the same order, and only by the forking thread: every other
// thread holds at most one at a time.
void take_all() {
    for (WorkLock& l : table) l.lock();
}

void free_all() {
    for (WorkLock& l : table) l.unlock();
}

void free_all_in_child() {
    for (WorkLock& l : table) l.free_in_child();
}

}  // namespace

WorkLock* work_locks() { return table; }

bool register_fork_handler() {
    if (registered) return true;
    if (int err = pthread_atfork(take_all, free_all, free_all_in_child)) {
        errno = err;
        PyErr_SetFromErrno(PyExc_OSError);
        return false;
    }
    registered = true;
    return true;
}

}  // namespace orbisk
