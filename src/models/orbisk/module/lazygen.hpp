// A lazy record producer with the generator protocol (__iter__, __next__,
// send, throw, close), for operations that yield their results one at a time
// and do their checks only when the first result is requested.
#pragma once

#include <Python.h>

#include <memory>

namespace orbisk {

class GenState {
public:
    virtual ~GenState() = default;
    // The next record (new reference); nullptr without an exception set when
    // exhausted; nullptr with an exception set on failure.
    virtual PyObject* next() = 0;
    // Visits every Python object the state holds, for the cycle collector.
    virtual int traverse(visitproc, void*) { return 0; }
};

// Makes the producers' type; called once, at import.  Made there rather than
// at the first producer: the interpreter's type making, when one of its
// allocations fails, was seen to return NULL with no error set and the next
// try to crash (CPython 3.13.0), while a failed import is a clean failure.
bool init_generator_type();

// Makes the producer; `name` and `qualname` are what the object reports.
PyObject* make_generator(std::unique_ptr<GenState> state, const char* name, const char* qualname);

}  // namespace orbisk
