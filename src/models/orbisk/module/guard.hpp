// Depth guards for recursive walks over caller data.  The interpreter's
// recursion limit counts levels, but a level of our C++ walkers can take more
// stack than the interpreter assumes, and threads may run on small stacks:
// the guards also watch the room left on this thread's real stack, so deep
// input raises RecursionError instead of overflowing it.
#pragma once

#include <Python.h>

#include <cstddef>

namespace orbisk {

// Bytes left on this thread's stack below the caller's frame (PTRDIFF_MAX
// when the stack bounds cannot be read).
std::ptrdiff_t stack_room();

// Enters one level of a recursive walk: the interpreter's own recursion
// check, plus a RecursionError when less than a quarter of the thread's
// stack (at most 512 KiB) is left.  `where` completes the message, as in
// " while writing a geometry".  Pair a true result with Py_LeaveRecursiveCall().
bool enter_recursion(const char* where);

// One level of a recursive walk, left when the scope ends, a C++ exception
// (std::bad_alloc) included: `if (!level) return ...;` after making it.
class Recursion {
public:
    explicit Recursion(const char* where) : entered_(enter_recursion(where)) {}
    ~Recursion() {
        if (entered_) Py_LeaveRecursiveCall();
    }
    Recursion(const Recursion&) = delete;
    Recursion& operator=(const Recursion&) = delete;
    explicit operator bool() const { return entered_; }

private:
    bool entered_;
};

}  // namespace orbisk
