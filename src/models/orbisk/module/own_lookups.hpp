// Whether a class still finds what the module itself put there.
//
// Many operations take a path in C++ only while the class they received
// finds, under a few names, the module's own objects: the class-level
// wrapper of one of our operations, a code string, a constant, or nothing at
// all where an attribute read must go to the instance.  A class that a
// caller derived or changed may find something else, and the operation then
// goes through the interpreter as that class says.  This service answers the
// question for every subsystem, remembers each answer for the class, and
// forgets it the moment the class or one of its bases changes: an answer it
// remembers is the answer it would work out afresh.  A second, smaller
// service does the same for answers about module namespaces (dictionaries).
//
// Both rely on the interpreter's own attribute lookup along the MRO and on
// its type version tags and watchers, which this service's source alone
// touches; it is written for CPython 3.13 and refuses to build for another.
// The same source answers the one other question only the interpreter's
// private structures can: the thread's remaining C recursion budget.
#pragma once

#include <Python.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace orbisk {

// `cls` as a type when its metaclass is exactly type, else nullptr.  Only
// for such a class is an attribute read on the class the lookup along its
// MRO (type itself has none of our names), so only such a class can be
// answered by what the lookup finds.
inline PyTypeObject* plain_class(PyObject* cls) {
    return Py_IS_TYPE(cls, &PyType_Type) ? reinterpret_cast<PyTypeObject*>(cls) : nullptr;
}

// What the lookup of `name` (a str) along t's MRO finds, borrowed: the
// object an attribute read starts from, before any descriptor runs.
// nullptr when no class of the MRO has the name; never an error.
PyObject* find_in_class(PyTypeObject* t, PyObject* name);

// The current thread's remaining C recursion budget: how many more nested
// levels the interpreter's own C code (json's decoder among it) may enter
// before it raises RecursionError.  With the interpreter lock held.
int c_recursion_remaining();

// What counts as ours under one name.
struct Expect {
    enum class Is : std::uint8_t {
        Object,        // that very object (our own operation's wrapper: OpRef's test)
        Text,          // exactly a str of that ASCII text
        Real,          // exactly a float of that value
        Integer,       // exactly an int of that value
        Nothing,       // nothing at all
    };
    PyObject* name;              // a str, kept alive by the caller for good
    Is is;
    PyObject* object = nullptr;  // Object; kept alive likewise
    const char* text = nullptr;  // Text
    double real = 0;             // Real
    long long integer = 0;       // Integer

    static Expect same(PyObject* name, PyObject* object) { return {name, Is::Object, object}; }
    static Expect text_of(PyObject* name, const char* text) { return {name, Is::Text, nullptr, text}; }
    static Expect real_of(PyObject* name, double v) { return {name, Is::Real, nullptr, nullptr, v}; }
    static Expect integer_of(PyObject* name, long long v) { return {name, Is::Integer, nullptr, nullptr, 0, v}; }
    static Expect nothing(PyObject* name) { return {name, Is::Nothing}; }
};

// One question about classes, asked at one place in the module: does the
// class find ours under every name listed (and pass `also`, a test of the
// type's own slots where those matter too)?  An object of this type lives
// for the life of the module (a static or a member of one): the answers
// remembered for it are filed under its address.
class OwnLookups {
public:
    using Also = bool (*)(PyTypeObject*);

    OwnLookups() = default;
    OwnLookups(const OwnLookups&) = delete;
    OwnLookups& operator=(const OwnLookups&) = delete;

    // Sets the expectations once, when their objects exist (after the
    // classes are made).
    void expect(std::vector<Expect> expects, Also also = nullptr);
    bool ready() const { return ready_; }

    // Whether class t finds ours under every name: remembered while t and
    // its bases stay unchanged.  Never sets an error; an error met while
    // working the answer out is cleared and counts as "no".
    bool hold_for(PyTypeObject* t) const;

private:
    bool work_out(PyTypeObject* t) const;

    std::vector<Expect> expects_;
    Also also_ = nullptr;
    bool ready_ = false;
};

// An answer about module namespaces (dictionaries) that stands until one of
// them changes.
class NamespaceAnswer {
public:
    NamespaceAnswer() = default;
    NamespaceAnswer(const NamespaceAnswer&) = delete;
    NamespaceAnswer& operator=(const NamespaceAnswer&) = delete;

    bool stands() const { return stands_; }
    // The answer was just worked out from `dicts` (kept alive by the caller
    // for good): it stands until one of them changes.  When one cannot be
    // watched it does not stand (the caller works it out again next time).
    void stand_on(std::initializer_list<PyObject*> dicts);
    void drop() { stands_ = false; }

private:
    friend struct NamespaceWatch;
    bool stands_ = false;
};

}  // namespace orbisk
