// The debug check of the WorkLock rule (module/work_lock.hpp): a thread that
// holds a WorkLock never asks for the interpreter lock.  This program embeds
// the interpreter and takes the lock back through the module's Unlocked in
// the way its first argument names, with a WorkLock held or not; built with
// the check on, it ends with the check's message where the rule is broken.
// tests/module/test_exit_fork.py runs it.
//
//   work_lock_probe <way> <python home>
//   way: released | end | finish | relocked | try_lock
#include <Python.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "module/unlocked.hpp"
#include "module/work_lock.hpp"

using orbisk::Unlocked;
using orbisk::WorkLock;

namespace {

bool start(const char* home) {
    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);
    config.site_import = 0;
    PyStatus status = PyConfig_SetBytesString(&config, &config.home, home);
    if (!PyStatus_Exception(status)) status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    return !PyStatus_Exception(status);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || !start(argv[2])) {
        std::fprintf(stderr, "usage: work_lock_probe released|end|finish|relocked|try_lock <python home>\n");
        return 2;
    }
    const char* way = argv[1];
    WorkLock lock;
    if (!std::strcmp(way, "released")) {
        // The rule kept: the WorkLock goes before the interpreter lock is
        // asked for, by finish() and by the end of the Unlocked.
        {
            Unlocked unlocked(Unlocked::now);
            {
                std::lock_guard<WorkLock> held(lock);
            }
            if (!unlocked.finish()) return 1;
        }
        {
            Unlocked unlocked(Unlocked::now);
            std::lock_guard<WorkLock> held(lock);
        }
    } else if (!std::strcmp(way, "end")) {
        Unlocked unlocked(Unlocked::now);
        lock.lock();
    } else if (!std::strcmp(way, "finish")) {
        Unlocked unlocked(Unlocked::now);
        std::lock_guard<WorkLock> held(lock);
        (void)unlocked.finish();
    } else if (!std::strcmp(way, "relocked")) {
        Unlocked unlocked(Unlocked::now);
        std::lock_guard<WorkLock> held(lock);
        Unlocked::Relocked relocked(&unlocked);
    } else if (!std::strcmp(way, "try_lock")) {
        Unlocked unlocked(Unlocked::now);
        std::unique_lock<WorkLock> held(lock, std::try_to_lock);
        if (!held.owns_lock()) return 1;
        (void)unlocked.finish();
    } else {
        return 2;
    }
    Py_Finalize();
    std::puts("kept");
    return 0;
}
