// The registry of the operations made, by owner and stored name, and OpRef:
// one operation calling another looked up on the class it received, and the
// one test of whether a class still finds our own operation, with the one
// table of them (module/op_refs.hpp).
#include "module/op_refs.hpp"

#include "module/guard.hpp"
#include "module/ref.hpp"

#include <string>
#include <unordered_map>

namespace orbisk {

namespace {

// Every operation made, by "Owner.stored_name", for OpRef.
std::unordered_map<std::string, std::pair<PyObject*, Op*>>& registry() {
    static std::unordered_map<std::string, std::pair<PyObject*, Op*>> r;
    return r;
}

}  // namespace

void register_op(const char* owner, const std::string& stored, PyObject* wrapper, PyObject* op) {
    // Kept alive for good: a class attribute rebound by a caller releases
    // its old value, and a new object at the same address must not pass
    // for our own operation in OpRef's identity test.
    registry()[std::string(owner) + "." + stored] = {Py_NewRef(wrapper), reinterpret_cast<Op*>(Py_NewRef(op))};
}

OpRef::OpRef(const char* owner, PyObject* Interned::* stored) : owner_(owner), stored_(stored) {}

bool OpRef::resolve() {
    if (op_) return true;
    const Interned* names = interned();
    if (!names) return false;
    PyObject* name = names->*stored_;
    const char* stored = PyUnicode_AsUTF8(name);
    if (!stored) return false;
    auto it = registry().find(std::string(owner_) + "." + stored);
    if (it == registry().end()) {
        PyErr_Format(PyExc_SystemError, "operation %s.%s is not registered", owner_, stored);
        return false;
    }
    name_ = name;
    wrapper_ = it->second.first;
    op_ = it->second.second;
    own_.expect({Expect::same(name_, wrapper_)});
    return true;
}

Op* OpRef::op() { return resolve() ? op_ : nullptr; }

int OpRef::is_own(PyObject* cls) {
    PyTypeObject* t = plain_class(cls);
    if (!t) return 0;
    if (!resolve()) return -1;
    return own_.hold_for(t) ? 1 : 0;
}

bool OpRef::expect_own(Expect& out) {
    if (!resolve()) return false;
    out = Expect::same(name_, wrapper_);
    return true;
}

PyObject* OpRef::call(PyObject* cls, std::initializer_list<PyObject*> args, PyObject* kwnames) {
    return call(cls, args.begin(), static_cast<Py_ssize_t>(args.size()), kwnames);
}

PyObject* OpRef::call(PyObject* cls, PyObject* const* args, Py_ssize_t n, PyObject* kwnames) {
    if (!resolve()) return nullptr;
    Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    Py_ssize_t npos = n - nkw;
    // The fast path: the class finds our own operation.
    if (is_own(cls) > 0) {
        PyObject* recv = op_->spec->kind == Kind::Class ? cls : nullptr;
        return call_op(op_, recv, args, npos, kwnames);
    }
    Ref f(PyObject_GetAttr(cls, name_));
    if (!f) return nullptr;
    // A redefinition may call back into the operation that called it, without
    // end.  The interpreter's limit alone does not keep that from the end of
    // the real stack (each round holds several C frames, and the limit may
    // have been raised), so the round is guarded like our recursive walks.
    if (!enter_recursion(" while calling a redefined operation")) return nullptr;
    PyObject* r = PyObject_Vectorcall(f.get(), args, static_cast<size_t>(npos), kwnames);
    Py_LeaveRecursiveCall();
    return r;
}

namespace ops {

#define ORBISK_DEFINE_OP_REF(name, owner, stored) OpRef name{owner, &Interned::stored};
ORBISK_OP_REFS(ORBISK_DEFINE_OP_REF)
#undef ORBISK_DEFINE_OP_REF

}  // namespace ops

}  // namespace orbisk
