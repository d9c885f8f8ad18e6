// Native JSON reading with the interpreter's json.loads as the final word.
//
// The reader here accepts a subset of what json.loads accepts and builds the
// same values: dicts, lists, str, int of any size, float (correctly rounded),
// the json module's own NaN/Infinity objects, True/False/None.  Anything else
// (errors included) goes to json.loads itself, so error types, messages and
// positions are json's.
#include "geometry/json_reader.hpp"

#include <string>
#include <vector>

#include "geometry/decimal_token.hpp"
#include "geometry/json_number.hpp"
#include "geometry/reader_core.hpp"
#include "module/own_lookups.hpp"

namespace orbisk::geometry::rd {

namespace {

// Nesting deeper than this is left to json.loads, whose recursion guard then
// decides between a value and RecursionError.  json's recursion takes about
// a hundred bytes of C stack per level and trusts the interpreter's limit of
// levels, which assumes a large stack; on a thread whose stack cannot hold
// the text's nesting, the call ends in json's RecursionError here instead of
// a crash there.
constexpr std::size_t MAX_NATIVE_DEPTH = 64;
constexpr std::ptrdiff_t JSON_LEVEL_BYTES = 256;
constexpr std::ptrdiff_t JSON_RESERVE = 64 * 1024;

// Held for the life of the process (never released: the module outlives
// every call, and releasing at exit would run after the interpreter).
struct JsonModule {
    PyObject* json = nullptr;  // the module: json.loads is looked up at each use, as a caller's code would
    PyObject* nan = nullptr;
    PyObject* inf = nullptr;
    PyObject* ninf = nullptr;
};

const JsonModule* json_module() {
    static JsonModule m;
    static bool ready = false;
    if (ready) return &m;
    Ref json(PyImport_ImportModule("json"));
    if (!json) return nullptr;
    Ref dec(PyImport_ImportModule("json.decoder"));
    if (!dec) return nullptr;
    Ref nan(named_attr(dec.get(), &Interned::nan_constant));
    Ref inf(named_attr(dec.get(), &Interned::pos_inf));
    Ref ninf(named_attr(dec.get(), &Interned::neg_inf));
    if (!nan || !inf || !ninf) return nullptr;
    m.json = json.release();
    m.nan = nan.release();
    m.inf = inf.release();
    m.ninf = ninf.release();
    ready = true;
    return &m;
}

inline bool jws(Py_UCS4 c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

template <class C>
bool literal(const C* s, Py_ssize_t i, Py_ssize_t n, const char* word) {
    for (; *word; ++word, ++i)
        if (i >= n || s[i] != static_cast<unsigned char>(*word)) return false;
    return true;
}

// Value of a validated number text s[a..b).
template <class C>
PyObject* number_value(const C* s, Py_ssize_t a, Py_ssize_t b, bool is_float) {
    if (!is_float) {
        long long v;
        if (jnum::small_int(s, a, b, v)) return PyLong_FromLongLong(v);
    } else {
        // A value one exact operation gives is the interpreter's; any
        // other is left to it.
        double d;
        if (decimal::exact_value(s, a, b, d) == decimal::Exact::value) return PyFloat_FromDouble(d);
    }
    // The interpreter's own conversions of the same text (what json does):
    // int() of the digits, with its limit on digit count, and the correctly
    // rounded decimal-to-double conversion of float().
    std::string buf(static_cast<std::size_t>(b - a), '\0');
    for (Py_ssize_t i = a; i < b; ++i) buf[static_cast<std::size_t>(i - a)] = static_cast<char>(s[i]);
    if (!is_float) return PyLong_FromString(buf.c_str(), nullptr, 10);
    double d = PyOS_string_to_double(buf.c_str(), nullptr, nullptr);
    if (d == -1.0 && PyErr_Occurred()) return nullptr;
    return PyFloat_FromDouble(d);
}

template <class C>
PyObject* scalar(const C* s, Py_ssize_t n) {
    if (n <= 0) return nullptr;
    const JsonModule* jm = json_module();
    if (!jm) return nullptr;
    switch (s[0]) {
    case 'N':
        if (n == 3 && literal(s, 0, n, "NaN")) return Py_NewRef(jm->nan);
        return nullptr;
    case 'I':
        if (n == 8 && literal(s, 0, n, "Infinity")) return Py_NewRef(jm->inf);
        return nullptr;
    case 't':
        if (n == 4 && literal(s, 0, n, "true")) Py_RETURN_TRUE;
        return nullptr;
    case 'f':
        if (n == 5 && literal(s, 0, n, "false")) Py_RETURN_FALSE;
        return nullptr;
    case 'n':
        if (n == 4 && literal(s, 0, n, "null")) Py_RETURN_NONE;
        return nullptr;
    case '-':
        if (n == 9 && literal(s, 0, n, "-Infinity")) return Py_NewRef(jm->ninf);
        break;
    default: break;
    }
    bool is_float;
    if (jnum::scan(s, 0, n, is_float) != n) return nullptr;
    return number_value(s, 0, n, is_float);
}

inline int hexval(Py_UCS4 c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

template <class C>
class Parser {
public:
    Parser(PyObject* src, const C* s, Py_ssize_t n) : src_(src), s_(s), n_(n) {}

    // New reference, or nullptr (with or without an exception) when the
    // native reading gives up.
    PyObject* run() {
        const JsonModule* jm = json_module();
        if (!jm) return nullptr;
        jm_ = jm;
        if (n_ > 0 && s_[0] == 0xFEFF) return nullptr;
        skip();
        Ref v;  // the value just read
    value:
        if (i_ >= n_) return nullptr;
        switch (s_[i_]) {
        case '{': {
            if (frames_.size() >= MAX_NATIVE_DEPTH) return too_deep();
            Ref d(PyDict_New());
            if (!d) return nullptr;
            ++i_;
            skip();
            if (i_ < n_ && s_[i_] == '}') {
                ++i_;
                v = std::move(d);
                goto complete;
            }
            frames_.push_back(Frame{true, 0, std::move(d), Ref()});
            goto key;
        }
        case '[':
            if (frames_.size() >= MAX_NATIVE_DEPTH) return too_deep();
            ++i_;
            skip();
            if (i_ < n_ && s_[i_] == ']') {
                ++i_;
                v.reset(PyList_New(0));
                if (!v) return nullptr;
                goto complete;
            }
            frames_.push_back(Frame{false, vals_.size(), Ref(), Ref()});
            goto value;
        case '"':
            v.reset(string());
            if (!v) return nullptr;
            goto complete;
        case 'n':
            if (!literal(s_, i_, n_, "null")) return nullptr;
            i_ += 4;
            v = Ref::borrow(Py_None);
            goto complete;
        case 't':
            if (!literal(s_, i_, n_, "true")) return nullptr;
            i_ += 4;
            v = Ref::borrow(Py_True);
            goto complete;
        case 'f':
            if (!literal(s_, i_, n_, "false")) return nullptr;
            i_ += 5;
            v = Ref::borrow(Py_False);
            goto complete;
        case 'N':
            if (!literal(s_, i_, n_, "NaN")) return nullptr;
            i_ += 3;
            v = Ref::borrow(jm_->nan);
            goto complete;
        case 'I':
            if (!literal(s_, i_, n_, "Infinity")) return nullptr;
            i_ += 8;
            v = Ref::borrow(jm_->inf);
            goto complete;
        default: {
            if (s_[i_] == '-' && i_ + 1 < n_ && s_[i_ + 1] == 'I') {
                if (!literal(s_, i_, n_, "-Infinity")) return nullptr;
                i_ += 9;
                v = Ref::borrow(jm_->ninf);
                goto complete;
            }
            bool is_float;
            Py_ssize_t e = jnum::scan(s_, i_, n_, is_float);
            if (e < 0) return nullptr;
            v.reset(number_value(s_, i_, e, is_float));
            if (!v) return nullptr;
            i_ = e;
            goto complete;
        }
        }
    complete:
        if (frames_.empty()) {
            skip();
            if (i_ != n_) return nullptr;
            return v.release();
        }
        {
            Frame& f = frames_.back();
            if (f.dict) {
                int rc = PyDict_SetItem(f.dict.get(), f.key.get(), v.get());
                v.reset();
                f.key.reset();
                if (rc < 0) return nullptr;
                skip();
                if (i_ >= n_) return nullptr;
                if (s_[i_] == ',') {
                    ++i_;
                    skip();
                    goto key;
                }
                if (s_[i_] != '}') return nullptr;
                ++i_;
                v = std::move(f.dict);
                frames_.pop_back();
                goto complete;
            }
            vals_.push_back(std::move(v));
            skip();
            if (i_ >= n_) return nullptr;
            if (s_[i_] == ',') {
                ++i_;
                skip();
                goto value;
            }
            if (s_[i_] != ']') return nullptr;
            ++i_;
            std::size_t base = f.base;
            frames_.pop_back();
            Py_ssize_t cnt = static_cast<Py_ssize_t>(vals_.size() - base);
            v.reset(PyList_New(cnt));
            if (!v) return nullptr;
            // The list takes over the values' references.
            for (Py_ssize_t k = 0; k < cnt; ++k)
                PyList_SET_ITEM(v.get(), k, vals_[base + static_cast<std::size_t>(k)].release());
            vals_.resize(base);
            goto complete;
        }
    key:
        if (i_ >= n_ || s_[i_] != '"') return nullptr;
        {
            frames_.back().key.reset(string());
            if (!frames_.back().key) return nullptr;
        }
        skip();
        if (i_ >= n_ || s_[i_] != ':') return nullptr;
        ++i_;
        skip();
        goto value;
    }

    bool deep() const { return deep_; }

private:
    PyObject* too_deep() {
        deep_ = true;
        return nullptr;
    }

    struct Frame {
        bool is_object;
        std::size_t base;  // arrays: first slot in vals_
        Ref dict;          // objects: the dict being filled
        Ref key;           // objects: the pending key
    };

    void skip() {
        while (i_ < n_ && jws(s_[i_])) ++i_;
    }

    // The string that begins at the quote s_[i_]; i_ ends after its closing quote.
    PyObject* string() {
        Py_ssize_t a = i_ + 1, j = a;
        while (j < n_) {
            Py_UCS4 c = s_[j];
            if (c == '"') break;
            if (c == '\\') return escaped_string(a);
            if (c < 0x20) return nullptr;
            ++j;
        }
        if (j >= n_) return nullptr;
        i_ = j + 1;
        return PyUnicode_Substring(src_, a, j);
    }

    PyObject* escaped_string(Py_ssize_t a) {
        std::vector<Py_UCS4> out;
        Py_ssize_t j = a;
        while (true) {
            if (j >= n_) return nullptr;
            Py_UCS4 c = s_[j];
            if (c == '"') break;
            if (c < 0x20) return nullptr;
            if (c != '\\') {
                out.push_back(c);
                ++j;
                continue;
            }
            if (++j >= n_) return nullptr;
            c = s_[j++];
            switch (c) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                Py_UCS4 u;
                if (!hex4(j, u)) return nullptr;
                j += 4;
                // A high surrogate followed by an escaped low surrogate is one
                // character; any other surrogate stays as it is.
                if (u >= 0xD800 && u <= 0xDBFF && j + 6 <= n_ && s_[j] == '\\' && s_[j + 1] == 'u') {
                    Py_UCS4 u2;
                    if (!hex4(j + 2, u2)) return nullptr;
                    if (u2 >= 0xDC00 && u2 <= 0xDFFF) {
                        u = 0x10000 + (((u - 0xD800) << 10) | (u2 - 0xDC00));
                        j += 6;
                    }
                }
                out.push_back(u);
                break;
            }
            default: return nullptr;
            }
        }
        i_ = j + 1;
        return PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, out.data(), static_cast<Py_ssize_t>(out.size()));
    }

    bool hex4(Py_ssize_t j, Py_UCS4& u) {
        if (j + 4 > n_) return false;
        u = 0;
        for (Py_ssize_t k = 0; k < 4; ++k) {
            int h = hexval(s_[j + k]);
            if (h < 0) return false;
            u = (u << 4) | static_cast<Py_UCS4>(h);
        }
        return true;
    }

    PyObject* src_;
    const C* s_;
    Py_ssize_t n_;
    Py_ssize_t i_ = 0;
    const JsonModule* jm_ = nullptr;
    bool deep_ = false;
    std::vector<Ref> vals_;  // the members of the open arrays
    std::vector<Frame> frames_;
};

// The bracket at which the text's nesting (outside strings) first exceeds
// `allowed` levels: '[' or '{', or 0 when it never does.
template <class C>
Py_UCS4 deeper_than(const C* s, Py_ssize_t n, std::ptrdiff_t allowed) {
    std::ptrdiff_t depth = 0;
    bool in_string = false;
    for (Py_ssize_t i = 0; i < n; ++i) {
        Py_UCS4 c = s[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > allowed) return c;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return 0;
}

}  // namespace

PyObject* json_scalar(const Py_UCS1* s, Py_ssize_t n) { return scalar(s, n); }
PyObject* json_scalar(const Py_UCS2* s, Py_ssize_t n) { return scalar(s, n); }
PyObject* json_scalar(const Py_UCS4* s, Py_ssize_t n) { return scalar(s, n); }

PyObject* json_loads(PyObject* text) {
    const JsonModule* jm = json_module();
    if (!jm) return nullptr;
    if (PyUnicode_CheckExact(text)) {
        Py_UCS4 refuse = 0;
        PyObject* v = with_chars(text, [&](const auto* s, Py_ssize_t n) -> PyObject* {
            using C = std::remove_cv_t<std::remove_pointer_t<decltype(s)>>;
            Parser<C> p(text, s, n);
            PyObject* r = p.run();
            if (!r && p.deep()) {
                // json's own guard stops it after the thread's remaining C
                // recursion budget; only when the stack cannot hold that many
                // levels is the text refused here, before json would run.
                std::ptrdiff_t levels = (stack_room() - JSON_RESERVE) / JSON_LEVEL_BYTES;
                if (c_recursion_remaining() >= levels) refuse = deeper_than(s, n, levels);
            }
            return r;
        });
        if (v) return v;
        if (!clear_expected()) return nullptr;
        if (refuse) {
            PyErr_Format(PyExc_RecursionError,
                         "maximum recursion depth exceeded while decoding a JSON %s from a unicode string",
                         refuse == '[' ? "array" : "object");
            return nullptr;
        }
    }
    Ref loads(named_attr(jm->json, &Interned::loads));
    if (!loads) return nullptr;
    return PyObject_CallOneArg(loads.get(), text);
}

}  // namespace orbisk::geometry::rd
