// The table of WorkLocks and the fork handler that frees them in a child
// (module/work_lock.hpp).
#include "module/work_lock.hpp"

#include <Python.h>

#include <cerrno>

namespace orbisk {

namespace {

WorkLock table[WORK_LOCKS];
bool registered = false;

void free_in_child() {
    for (WorkLock& l : table) l.reset_in_child();
}

}  // namespace

WorkLock* work_locks() { return table; }

bool register_fork_handler() {
    if (registered) return true;
    if (int err = pthread_atfork(nullptr, nullptr, free_in_child)) {
        errno = err;
        PyErr_SetFromErrno(PyExc_OSError);
        return false;
    }
    registered = true;
    return true;
}

}  // namespace orbisk
