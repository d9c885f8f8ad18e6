// The WorkLocks (module/work_lock.hpp) on their own.  The debug check of
// their rule, that a thread holding one never asks for the interpreter lock:
// this program embeds the interpreter and takes the lock back through the
// module's Unlocked in the way its first argument names, with a WorkLock
// held or not; built with the check on, it ends with the check's message
// where the rule is broken.  And the fork handlers ("fork"): a fork made
// while another thread is inside the work a WorkLock guards waits for the
// work to end.  tests/module/test_exit_fork.py runs it.
//
//   work_lock_probe <way> <python home>
//   way: released | end | finish | relocked | try_lock | fork
#include <Python.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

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
        std::fprintf(stderr, "usage: work_lock_probe released|end|finish|relocked|try_lock|fork <python home>\n");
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
    } else if (!std::strcmp(way, "fork")) {
        if (!orbisk::register_fork_handler()) return 1;
        std::atomic<int> stage{0};
        WorkLock& guarded = orbisk::work_lock(&stage);
        std::thread worker([&] {
            std::lock_guard<WorkLock> held(guarded);
            stage = 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stage = 2;  // the work's end, the WorkLock still held
        });
        while (stage.load() == 0) std::this_thread::yield();
        const pid_t pid = fork();
        if (pid == 0) {
            // The child's copy of the process: made after the work ended,
            // with the WorkLock free.
            _exit(stage.load() == 2 && guarded.try_lock() ? 0 : 1);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid) return 1;
        worker.join();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "the child was made while the work went on\n");
            return 1;
        }
        if (!guarded.try_lock()) {
            std::fprintf(stderr, "the parent's WorkLock stayed held after the fork\n");
            return 1;
        }
        guarded.unlock();
    } else {
        return 2;
    }
    Py_Finalize();
    std::puts("kept");
    return 0;
}
