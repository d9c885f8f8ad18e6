// The recursion guard (guard.hpp): this thread's stack bounds, read once per
// thread, and the room left below the caller's frame.
#include "module/guard.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstdint>

namespace orbisk {

namespace {

// Per-thread stack bounds: floor is the stack's lowest address from pthread_attr_getstack, and
// reserve is the room enter_recursion keeps free.
struct Stack {
    const char* floor = nullptr;
    std::ptrdiff_t reserve = 0;
};

const Stack& this_stack() {
    thread_local Stack stack;
    thread_local bool known = false;
    if (!known) {
        // Set before the read, so a failed read is not retried: floor stays null, and the guard
        // then checks only the interpreter's levels.
        known = true;
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            void* addr = nullptr;
            std::size_t size = 0;
            if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
                stack.floor = static_cast<const char*>(addr);
                // A quarter of the stack, capped at 512 KiB: an 8 MiB stack keeps 512 KiB, a 1 MiB
                // stack keeps 256 KiB.
                stack.reserve = static_cast<std::ptrdiff_t>(std::min<std::size_t>(size / 4, 512 * 1024));
            }
            pthread_attr_destroy(&attr);
        }
    }
    return stack;
}

}  // namespace

std::ptrdiff_t stack_room() {
    const Stack& stack = this_stack();
    if (!stack.floor) return PTRDIFF_MAX;
    return static_cast<const char*>(__builtin_frame_address(0)) - stack.floor;
}

bool enter_recursion(const char* where) {
    if (Py_EnterRecursiveCall(where)) return false;
    const Stack& stack = this_stack();
    if (stack.floor && stack_room() < stack.reserve) {
        // The interpreter's level was entered above, so it is left here before raising, and a
        // false result needs no Py_LeaveRecursiveCall.
        Py_LeaveRecursiveCall();
        PyErr_Format(PyExc_RecursionError, "maximum recursion depth exceeded%s", where);
        return false;
    }
    return true;
}

}  // namespace orbisk
