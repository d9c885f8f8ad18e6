// The one source that relies on the interpreter's internals: the lookup
// along a class's MRO that attribute reads start from (_PyType_Lookup), and
// the version tag that CPython gives a class and takes away whenever the
// class or one of its bases changes; and the thread's C recursion budget.
#include "module/own_lookups.hpp"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "module/ref.hpp"

#if PY_VERSION_HEX < 0x030D0000 || PY_VERSION_HEX >= 0x030E0000
#error "orbisk is built for CPython 3.13 only: module/own_lookups.cpp relies on its type lookup and version tags"
#endif
#ifdef Py_GIL_DISABLED
#error "orbisk needs the interpreter lock: the answers remembered in module/own_lookups.cpp are shared unguarded"
#endif

namespace orbisk {

namespace {

// The remembered answers.  An answer names its class by address and version
// tag.  The class is watched, so the moment it or a base changes, or it is
// freed, its answers are dropped (a change to a base reaches every watched
// subclass, and the interpreter takes the tags of all of them away).  The
// tag covers what the watcher cannot see: the interpreter announces nothing
// about a class while it has no tag, and a class made later at a freed
// class's address never carries a tag handed out before.  A class that can
// get no tag (the interpreter gives a class about a thousand in its life)
// has its answers worked out afresh at every question.  The table is a
// fixed set of slots: classes made and dropped by the thousand cost a
// worked-out answer now and then, never memory.
struct Answer {
    const PyTypeObject* type = nullptr;
    const OwnLookups* question = nullptr;
    unsigned int tag = 0;
    bool yes = false;
};

constexpr std::size_t SETS = 256;  // a power of two
constexpr std::size_t WAYS = 4;
Answer answers[SETS][WAYS];
unsigned char next_out[SETS];  // the slot of each set to give up next
int type_watcher = -2;         // -2: not registered yet; -1: none to be had

std::size_t set_index(const PyTypeObject* t, const OwnLookups* q) {
    constexpr std::uint64_t K = 0x9E3779B97F4A7C15ull;
    const std::uint64_t h = (reinterpret_cast<std::uintptr_t>(t) ^ (reinterpret_cast<std::uintptr_t>(q) * K)) * K;
    return static_cast<std::size_t>(h >> 56) & (SETS - 1);
}

int class_changed(PyTypeObject* t) {
    for (auto& set : answers)
        for (Answer& a : set)
            if (a.type == t) a = Answer{};
    return 0;
}

// The tag of t, watched from now on; 0 when the interpreter will not
// announce t's next change (no tag to be had, or no watcher).
unsigned int watched_tag(PyTypeObject* t) {
    if (type_watcher == -2) {
        type_watcher = PyType_AddWatcher(&class_changed);
        if (type_watcher < 0) PyErr_Clear();
    }
    if (type_watcher < 0) return 0;
    if (PyType_Watch(type_watcher, reinterpret_cast<PyObject*>(t)) < 0) {
        PyErr_Clear();
        return 0;
    }
    return PyUnstable_Type_AssignVersionTag(t) ? t->tp_version_tag : 0;
}

void remember(const PyTypeObject* t, const OwnLookups* q, unsigned int tag, bool yes) {
    const std::size_t k = set_index(t, q);
    Answer* set = answers[k];
    Answer* slot = nullptr;
    for (std::size_t w = 0; w < WAYS && !slot; ++w)
        if (set[w].type == t && set[w].question == q) slot = &set[w];
    for (std::size_t w = 0; w < WAYS && !slot; ++w)
        if (!set[w].type) slot = &set[w];
    if (!slot) {
        slot = &set[next_out[k]];
        next_out[k] = static_cast<unsigned char>((next_out[k] + 1) % WAYS);
    }
    *slot = Answer{t, q, tag, yes};
}

// Whether what t finds under e.name is ours.
bool finds(PyTypeObject* t, const Expect& e) {
    Ref found = Ref::borrow(find_in_class(t, e.name));
    PyObject* f = found.get();
    switch (e.is) {
    case Expect::Is::Nothing: return !f;
    case Expect::Is::Object: return f && f == e.object;
    case Expect::Is::Text: return f && PyUnicode_CheckExact(f) && PyUnicode_CompareWithASCIIString(f, e.text) == 0;
    case Expect::Is::Real: return f && PyFloat_CheckExact(f) && PyFloat_AS_DOUBLE(f) == e.real;
    case Expect::Is::Integer: {
        if (!f || !PyLong_CheckExact(f)) return false;
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(f, &overflow);
        return !overflow && v == e.integer;
    }
    }
    return false;
}

}  // namespace

PyObject* find_in_class(PyTypeObject* t, PyObject* name) { return _PyType_Lookup(t, name); }

// A field of the thread state (3.13; 3.14 counts the stack's bytes instead).
int c_recursion_remaining() { return PyThreadState_Get()->c_recursion_remaining; }

void OwnLookups::expect(std::vector<Expect> expects, Also also) {
    expects_ = std::move(expects);
    also_ = also;
    ready_ = true;
}

bool OwnLookups::hold_for(PyTypeObject* t) const {
    const unsigned int tag = t->tp_version_tag;
    if (tag != 0) {
        const Answer* set = answers[set_index(t, this)];
        for (std::size_t w = 0; w < WAYS; ++w)
            if (set[w].type == t && set[w].question == this && set[w].tag == tag) return set[w].yes;
    }
    return work_out(t);
}

bool OwnLookups::work_out(PyTypeObject* t) const {
    if (!ready_) return false;
    // The tag is taken before the lookups: should anything change the class
    // meanwhile, the answer is given but not remembered.
    const unsigned int tag = watched_tag(t);
    bool yes = true;
    for (const Expect& e : expects_)
        if (!finds(t, e)) {
            yes = false;
            break;
        }
    if (yes && also_ && !also_(t)) yes = false;
    // No Python code runs above (the type's lookup reports no error, and the
    // tests read exact objects), so no interrupt can be pending here.
    if (PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    if (tag != 0 && t->tp_version_tag == tag) remember(t, this, tag, yes);
    return yes;
}

// ---------------------------------------------------------------------------

struct NamespaceWatch {
    // The dictionaries watched, each with an answer that stands on it.
    static std::vector<std::pair<PyObject*, NamespaceAnswer*>>& watched() {
        static std::vector<std::pair<PyObject*, NamespaceAnswer*>> w;
        return w;
    }
    static int changed(PyDict_WatchEvent, PyObject* dict, PyObject*, PyObject*) {
        for (auto& [d, answer] : watched())
            if (d == dict) answer->stands_ = false;
        return 0;
    }
    static inline int id = -2;  // -2: not registered yet; -1: none to be had
};

void NamespaceAnswer::stand_on(std::initializer_list<PyObject*> dicts) {
    stands_ = false;
    if (NamespaceWatch::id == -2) {
        NamespaceWatch::id = PyDict_AddWatcher(&NamespaceWatch::changed);
        if (NamespaceWatch::id < 0) PyErr_Clear();
    }
    if (NamespaceWatch::id < 0) return;
    auto& watched = NamespaceWatch::watched();
    for (PyObject* d : dicts) {
        if (PyDict_Watch(NamespaceWatch::id, d) < 0) {
            PyErr_Clear();
            return;
        }
        bool known = false;
        for (auto& [w, answer] : watched) known = known || (w == d && answer == this);
        if (!known) watched.emplace_back(d, this);
    }
    stands_ = true;
}

}  // namespace orbisk
