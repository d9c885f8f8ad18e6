// A failing operator new for the tests (tests/module/failing_new.py builds
// it and preloads it into a child process): it stands in front of the C++
// runtime's `operator new(std::size_t)`, which the module's containers call,
// and once armed it throws std::bad_alloc at the n-th call, so that a test
// can see what a C++ allocation failure leaves behind.  Disarmed, it
// allocates as the runtime's own does.  A sanitizer runtime preloaded before
// it keeps its own operator new, and this one then sees no call.
#include <cstdlib>
#include <new>

namespace {

long countdown = -1;  // calls to let through before the one that fails; -1: none fails
long calls = 0;       // calls seen since the last arming

}  // namespace

// Fails the call after the next `n` calls (n >= 0), and counts the calls.
extern "C" __attribute__((visibility("default"))) void failing_new_arm(long n) {
    countdown = n;
    calls = 0;
}

// Disarms, and gives the calls seen since the arming.
extern "C" __attribute__((visibility("default"))) long failing_new_disarm() {
    countdown = -1;
    return calls;
}

void* operator new(std::size_t size) {
    if (countdown >= 0) {
        ++calls;
        if (countdown-- == 0) throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
