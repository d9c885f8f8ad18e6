// Locks that the module holds across work in a foreign library done without
// the interpreter lock, such as a GDAL transformation object, which is for
// one thread at a time.
//
// os.fork() in one thread while another holds such a lock would leave the
// child with the lock held by a thread that does not exist there, and the
// child's first use of it would wait for ever.  Every such lock is a
// WorkLock, one of the fixed table below, and the module registers at import
// one fork handler that makes each of them free again in the child.  The
// child has only the forking thread, which holds none of them: a thread
// holds one only for the foreign work itself, never while it runs Python or
// waits for the interpreter lock (it lets the lock go before it takes the
// interpreter lock back), so the forking thread, which holds the interpreter
// lock, is never inside.  What the foreign library itself holds or keeps at
// the fork is the library's own business.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

namespace orbisk {

// A plain mutex (lock, try_lock, unlock, as std::unique_lock uses it).
class WorkLock {
public:
    WorkLock() = default;
    WorkLock(const WorkLock&) = delete;
    WorkLock& operator=(const WorkLock&) = delete;

    void lock() { pthread_mutex_lock(&m_); }
    bool try_lock() { return pthread_mutex_trylock(&m_) == 0; }
    void unlock() { pthread_mutex_unlock(&m_); }

    // Free again, whoever held it: only for the child of a fork, where the
    // holder does not exist.
    void reset_in_child() { m_ = PTHREAD_MUTEX_INITIALIZER; }

private:
    pthread_mutex_t m_ = PTHREAD_MUTEX_INITIALIZER;
};

inline constexpr std::size_t WORK_LOCKS = 64;

// The table; WORK_LOCKS of them.
WorkLock* work_locks();

// The lock of the object at `address` (objects that share one only wait for
// each other).
inline WorkLock& work_lock(const void* address) {
    return work_locks()[(reinterpret_cast<std::uintptr_t>(address) >> 6) % WORK_LOCKS];
}

// Registers the fork handler (once per process; later calls do nothing).
// False, with the Python error set, when the system refuses it.
bool register_fork_handler();

}  // namespace orbisk
