// Long C++ work on data already copied out of Python objects, run without
// the interpreter lock so that the process's other threads go on meanwhile.
//
// An Unlocked marks such work.  poll(), called once per unit of work,
// releases the lock once the work has gone on for RELEASE_AFTER units: short
// work keeps the lock and spares the release and the wait to take it back
// from a thread running Python.  The lock is taken back when the Unlocked
// ends, or by finish(), which also looks for a signal once more before the
// caller keeps what the work found.  Code inside that must touch Python (an engine call, an error) holds
// the lock for the moment through a Relocked.  Work whose size already says
// it is long (a ring of many thousand vertices) gives the lock up at once,
// with Unlocked(Unlocked::now).
//
// Without the lock, poll() takes it back every few milliseconds to run
// pending signal handlers, so that a Ctrl-C (SIGINT, or
// _thread.interrupt_main from another thread) ends the work promptly; it
// reports false with the handler's exception set.  Only the main thread runs
// signal handlers, so on any other thread poll() stops asking after its first
// look: taking the lock back would only make the thread wait for the threads
// that run Python.  An error set while the lock is held stays set when it is
// released again: it belongs to this thread's state, which the release keeps.
//
// At interpreter exit.  CPython 3.13 ends a thread that asks for the lock
// back while the interpreter finalizes (a daemon thread still at work) by
// pthread_exit, whose forced unwind would run our destructors without a
// thread state.  Every frame of the module parks such a thread instead, for
// good, before anything of it runs (module/exit_park.hpp), and the process
// exits as it would without it.  So that a parked thread holds nothing that
// the exit or another thread still needs, the lock is asked for only once
// the foreign work of the moment (a GDAL call) is over, with no lock of the
// module held: the lock is taken back through take_interpreter_lock, which
// checks that in debug builds (module/work_lock.hpp).
#pragma once

#include <Python.h>

#include <chrono>
#include <cstdint>

#include "module/errors.hpp"
#include "module/interned.hpp"
#include "module/ref.hpp"
#include "module/work_lock.hpp"

namespace orbisk {

class Unlocked {
public:
    Unlocked() = default;
    struct Now {};
    static constexpr Now now{};
    explicit Unlocked(Now) : next_(Clock::now() + PERIOD), released_(true) { unlock(); }
    ~Unlocked() {
        if (state_) take_interpreter_lock(state_);
    }
    Unlocked(const Unlocked&) = delete;
    Unlocked& operator=(const Unlocked&) = delete;

    // False (with the exception set) when a signal handler raised.  Work
    // done in larger pieces counts each as `units` (STRIDE for a piece long
    // enough to look at the clock after every one).
    bool poll(std::uint32_t units = 1) {
        if (!released_) {
            if ((count_ += units) < RELEASE_AFTER) return true;
            count_ = 0;
            released_ = true;
            next_ = Clock::now() + PERIOD;
            unlock();
            return true;
        }
        if (!watch_ || (count_ += units) < STRIDE) return true;
        count_ = 0;
        const Clock::time_point now = Clock::now();
        if (now < next_) return true;
        next_ = now + PERIOD;
        relock();
        int failed = PyErr_CheckSignals();
        if (!failed && !looked_) {
            looked_ = true;
            const int main = on_main_thread();
            if (main < 0) failed = -1;
            watch_ = main != 0;
        }
        unlock();
        return failed == 0;
    }

    // Ends the work: takes the lock back and runs the handlers of a signal
    // that arrived since the last look, so that a Ctrl-C pressed in the last
    // moments of the work stops the call before its results are kept rather
    // than just after.  False with the handler's exception set.  (Only the
    // thread that runs signal handlers ever finds one.)
    bool finish() {
        if (!state_) return true;
        relock();
        return PyErr_CheckSignals() == 0;
    }

    // The lock held for the life of this object (nothing to do when `u` is
    // null or has not released it).
    class Relocked {
    public:
        explicit Relocked(Unlocked* u) : u_(u && u->state_ ? u : nullptr) {
            if (u_) u_->relock();
        }
        ~Relocked() {
            if (u_) u_->unlock();
        }
        Relocked(const Relocked&) = delete;
        Relocked& operator=(const Relocked&) = delete;

    private:
        Unlocked* u_;
    };

    // Units of work done with the lock before it is released, units between
    // looks at the clock, and the time between signal checks.
    static constexpr std::uint32_t RELEASE_AFTER = 256;
    static constexpr std::uint32_t STRIDE = 64;
    static constexpr std::chrono::milliseconds PERIOD{2};

private:
    using Clock = std::chrono::steady_clock;

    void relock() {
        take_interpreter_lock(state_);
        state_ = nullptr;
    }
    void unlock() { state_ = PyEval_SaveThread(); }

    // Whether this is the thread that runs signal handlers (threading's main
    // thread): 1 or 0; when that cannot be told, it is assumed to be.  The
    // look-up runs Python code, where a signal arriving meanwhile is handled:
    // its exception (-1) goes on to the caller.
    static int on_main_thread() {
        Ref threading(PyImport_ImportModule("threading"));
        Ref main(threading ? named_method(threading.get(), &Interned::main_thread) : nullptr);
        Ref ident(main ? named_attr(main.get(), &Interned::ident) : nullptr);
        const unsigned long id = ident ? PyLong_AsUnsignedLong(ident.get()) : 0;
        if (PyErr_Occurred()) return clear_expected() ? 1 : -1;
        return id == PyThread_get_thread_ident();
    }

    PyThreadState* state_ = nullptr;  // while the lock is released
    Clock::time_point next_{};
    std::uint32_t count_ = 0;
    bool released_ = false;  // whether the work has gone on long enough
    bool looked_ = false;    // whether the thread has been told
    bool watch_ = true;      // whether poll() checks for signals
};

}  // namespace orbisk
