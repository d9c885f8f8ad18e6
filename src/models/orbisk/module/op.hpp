// The operation objects of the module's classes.
//
// Every public (and private) operation of orbisk is an instance of one small
// C++ callable type.  It binds arguments the way a Python function does, makes
// the interface tests (real conversion first, then the exact-type tests), runs
// a C++ body and, where declared, tests the result type.  Each operation is
// declared once, as an OpSpec row in its subsystem's class table
// (<subsystem>/class_table.cpp), whose parameters are a Param array in the
// subsystem's bindings.hpp; the body reads its arguments by the names of that
// same array (Named, below).
#pragma once

#include <Python.h>

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "module/own_lookups.hpp"

namespace orbisk {

// Who the operation receives ahead of the caller's arguments.
enum class Kind : std::uint8_t {
    Class,     // the class it was invoked on (wrapped in classmethod)
    Static,    // nothing (wrapped in staticmethod)
    Instance,  // the instance (a plain function-like descriptor)
};

// Interface test of one parameter.
enum class Test : std::uint8_t {
    None,         // passed on unchanged
    Real,         // converted to a double (first pass)
    RealNamed,    // converted as Real, its refusals naming the parameter (op_call.cpp)
    Int,          // exactly int
    IntOrNone,    // exactly int, or None
    FloatOrNone,  // exactly float, or None
    Str,          // exactly str
    StrOrNone,    // exactly str, or None
    List,         // exactly list
    Dict,         // exactly dict
};

// Whether the frame converts the parameter to a double.
constexpr bool converted(Test t) { return t == Test::Real || t == Test::RealNamed; }

// Test of the result: exactly this type or None (Ret::None: no test).
// Declare one on every row whose body hands back that type on every path,
// the interpreter-faithful one included: a row whose result is whatever a
// redefined operation or the engine answers keeps Ret::None.
// X(kind, exact type, its name in "Expected <name>, got <type>")
#define ORBISK_RESULT_KINDS(X)        \
    X(Str, PyUnicode_Type, "unicode") \
    X(Dict, PyDict_Type, "dict")      \
    X(List, PyList_Type, "list")      \
    X(Tuple, PyTuple_Type, "tuple")   \
    X(Float, PyFloat_Type, "float")   \
    X(Int, PyLong_Type, "int")

enum class Ret : std::uint8_t {
    None,
#define ORBISK_RET(kind, type, name) kind,
    ORBISK_RESULT_KINDS(ORBISK_RET)
#undef ORBISK_RET
};

struct Param {
    const char* name;
    const char* annotation;  // nullptr: the parameter has no annotation
    const char* deflt;       // Python literal of the default; nullptr: required
    Test test;
    const char* doc;         // ":param" description (Chinese)
};

// A required parameter has no default.
inline constexpr const char* REQUIRED = nullptr;

struct Args;
using Body = PyObject* (*)(Args&);

struct OpSpec {
    const char* name;  // declared name ("loads", "__corner1000000")
    Kind kind;
    std::span<const Param> params;  // a Param array of the subsystem's bindings.hpp
    const char* result;       // return annotation; nullptr: none
    Ret ret;
    const char* summary;      // first line of the help text; nullptr: no help text
    const char* returns;      // ":return:" description; nullptr: no ":return:" line
    const char* notes;        // extra lines between summary and ":param" lines (already indented), or nullptr
    Body body;                // required: a table row without one fails the import
};

inline constexpr std::size_t MAX_PARAMS = 12;

struct Op;

// The bound, tested arguments handed to a body.  `recv` is the class for a
// class-level operation, the instance for an instance operation, nullptr for
// a static one.  `v[i]` is the argument of parameter i (borrowed; a real
// parameter holds a float object), `d[i]` its double when the parameter is
// tested as real.  The frame fills them by position; a body reads them by
// name, through Named.
struct Args {
    PyObject* recv;
    PyObject* v[MAX_PARAMS];
    double d[MAX_PARAMS];
    const Op* op;
};

struct Op {
    PyObject_HEAD
    vectorcallfunc vectorcall;
    const OpSpec* spec;
    PyObject* name;
    PyObject* qualname;
    PyObject* module;
    PyObject* doc;
    PyObject* defaults;     // tuple or None
    PyObject* annotations;  // dict
    PyObject* text_signature;
    PyObject* param_names[MAX_PARAMS];  // interned
    PyObject* default_of[MAX_PARAMS];   // borrowed from defaults; nullptr: required
    PyObject* recv_name;                // "cls" / "self" / nullptr
    int nparams;
    int nreal;
    // The parameters with a real conversion, and those with an exact-type
    // test, in parameter order.
    std::uint8_t real_params[MAX_PARAMS];
    std::uint8_t tested_params[MAX_PARAMS];
    int ntested;
    // The keyword names of the last call that bound by keyword (held: a
    // tuple is immutable, so the same object names the same parameters) and
    // the parameter each of them named.  A call site passes the same tuple
    // every time.
    PyObject* last_kwnames;
    std::uint8_t kw_param[MAX_PARAMS];
};

// ---------------------------------------------------------------------------
// Parameters by name.
//
// A subsystem declares the parameters of each operation once, as an array in
// its bindings.hpp:
//
//     inline constexpr Param ZONE_PARAMS[] = {
//         {"longitude", "float", REQUIRED, Test::Real, "..."},
//         {"zoneCode", "int", "6", Test::Int, "..."}};
//
// The class table's row refers to the array, and the body reads its
// arguments by the names the array gives them:
//
//     const auto p = named<ZONE_PARAMS>(a);
//     double lon = p.real<"longitude">();   // a parameter tested as real
//     PyObject* code = p.obj<"zoneCode">();
//     if (p.is_none<"zoneCode">()) ...
//
// The name is found in the array while compiling: a name the array does not
// hold, or real() of a parameter that is not converted to a double, does not
// compile, and each read is the load it replaces.

// A parameter's name written as a template argument.
template <std::size_t N>
struct ParamName {
    char text[N];
    consteval ParamName(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
    }
};

inline constexpr std::size_t NO_PARAM = static_cast<std::size_t>(-1);

// The position of the parameter called `name` in `params`, or NO_PARAM.
template <class Params>
consteval std::size_t param_index(const Params& params, const char* name) {
    for (std::size_t i = 0; i < std::size(params); ++i) {
        const char* p = params[i].name;
        const char* q = name;
        while (*p && *p == *q) ++p, ++q;
        if (*p == *q) return i;
    }
    return NO_PARAM;
}

// One array of the parameters of two, for operations whose rows share a
// leading or trailing group.
template <std::size_t N, std::size_t M>
consteval std::array<Param, N + M> join_params(const Param (&first)[N], const Param (&second)[M]) {
    std::array<Param, N + M> all{};
    for (std::size_t i = 0; i < N; ++i) all[i] = first[i];
    for (std::size_t i = 0; i < M; ++i) all[N + i] = second[i];
    return all;
}

// The arguments of a call of an operation whose parameters are PARAMS: a
// view of the frame's Args, one reference wide, passed by value.
template <const auto& PARAMS>
class Named {
    static_assert(std::size(PARAMS) <= MAX_PARAMS, "more parameters than an operation takes");

public:
    explicit Named(const Args& a) : a_(a) {
        // The body reads the array its own row declares.
        assert(a.op && a.op->spec->params.data() == std::data(PARAMS));
    }

    // The class or instance the operation received (nullptr: a static one).
    PyObject* recv() const { return a_.recv; }

    // The position of the parameter `NAME`.
    template <ParamName NAME>
    static consteval std::size_t index() {
        constexpr std::size_t i = param_index(PARAMS, NAME.text);
        static_assert(i != NO_PARAM, "the operation's parameters have no such name");
        return i;
    }

    // The argument (borrowed; a float object for a parameter tested as real).
    template <ParamName NAME>
    PyObject* obj() const {
        return a_.v[index<NAME>()];
    }

    // The double of a parameter tested as real.
    template <ParamName NAME>
    double real() const {
        static_assert(converted(PARAMS[index<NAME>()].test), "the parameter is not converted to a double");
        return a_.d[index<NAME>()];
    }

    template <ParamName NAME>
    bool is_none() const {
        return obj<NAME>() == Py_None;
    }

private:
    const Args& a_;
};

template <const auto& PARAMS>
Named<PARAMS> named(const Args& a) {
    return Named<PARAMS>(a);
}

// Makes the operation object of `spec` for class `class_name`.
PyObject* make_op(const OpSpec& spec, const char* class_name);

// Calls operation `op` directly with a receiver and vectorcall arguments
// (binding and tests included).
PyObject* call_op(Op* op, PyObject* recv, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

struct Interned;  // module/interned.hpp

// A reference to one of our own operations by its owner and stored name,
// used by operations that call another operation looked up on the class they
// received.  If the lookup finds our own original operation the call goes
// straight to it, without the attribute lookup and method object; otherwise
// (a subclass redefined it) the redefinition is called like any Python
// callable.  The operations that others call, or whose redefinition another
// body watches for, are reached through its one table, module/op_refs.hpp,
// and nowhere else.
class OpRef {
public:
    // `stored`: the interned table's member of the name it is stored under.
    OpRef(const char* owner, PyObject* Interned::* stored);
    // cls.<name>(*args, **kw) where kwnames names the trailing arguments.
    PyObject* call(PyObject* cls, std::initializer_list<PyObject*> args, PyObject* kwnames = nullptr);
    PyObject* call(PyObject* cls, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames = nullptr);
    // The operation object, once the classes exist.
    Op* op();
    // The one test of whether `cls` still finds our own operation: a plain
    // class (metaclass type) whose lookup finds the very wrapper the
    // operation was made in, so that a call may run it in C++ (the fast path
    // above).  1 or 0; -1 with the error set when the operation cannot be
    // found.
    int is_own(PyObject* cls);
    // That test as one expectation of an answer about several names at once
    // (module/own_lookups.hpp); false with the error set when the operation
    // cannot be found.
    bool expect_own(Expect& out);

private:
    bool resolve();
    const char* owner_;
    PyObject* Interned::* stored_;
    PyObject* name_ = nullptr;      // the stored name, the interned table's
    PyObject* wrapper_ = nullptr;   // the classmethod/staticmethod/op in the owner's dict
    Op* op_ = nullptr;
    OwnLookups own_;                // the class finds that very wrapper
};

// Class tables.
struct ClassSpec {
    const char* name;
    const char* base;  // module attribute name of the base, or nullptr
    const char* doc;
    // Fills class-level data ahead of the operations (may be nullptr):
    // the class namespace and the module globals, both dicts (borrowed).
    void (*prelude)(PyObject* ns, PyObject* globals);
    std::vector<OpSpec> ops;
    // Runs once the class exists and is bound in the module (may be
    // nullptr): false with the error set fails the import.
    bool (*finish)(PyObject* cls) = nullptr;
};

// Stored name of a declared name: "__x" becomes "_Class__x".
std::string stored_name(const char* class_name, const char* declared);

// Converts a C++ exception escaping a body into a Python exception.
void translate_exception();

// Builds the help text from the table's pieces in the module's layout.
std::string help_text(const OpSpec& spec);

// Module globals, set during initialisation (borrowed; the module lives forever).
PyObject* module_globals();

// The module's global `name` as a new reference, read at the call (a caller
// may rebind it), else the builtin of that name, as the interpreter looks a
// global name up; NameError, worded as the interpreter words it, when there
// is neither.
PyObject* module_global(PyObject* name);

}  // namespace orbisk

namespace orbisk {
// Frame internals (used by module initialisation).
void set_module_globals(PyObject* g);
void register_op(const char* owner, const std::string& stored, PyObject* wrapper, PyObject* op);
bool init_op_type();
// The operation type's __reduce__ (op_pickle.cpp).
PyObject* op_reduce(PyObject* self, PyObject*);
}  // namespace orbisk
