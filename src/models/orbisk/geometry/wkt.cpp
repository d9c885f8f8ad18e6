// WKT text: keyword, body shape, coordinate parsers, collection members.
//
// Every shape test is a single left-to-right scan (no backtracking), so the
// time is linear in the length of the text whatever it holds.  Collection
// members are read by nested loads calls on their own text; when loads is
// this reader itself, a member is read in place instead, with one matching
// of parentheses for the whole text, so that members nested in members cost
// neither a copy nor a new scan of their text per level.
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "geometry/coord_builder.hpp"
#include "geometry/reader_core.hpp"

namespace orbisk::geometry::rd {

namespace {

using Span = std::pair<Py_ssize_t, Py_ssize_t>;  // [first, last) positions

// ---------------------------------------------------------------------------
// Words.

// Letter match as the interpreter's re module does it under IGNORECASE for
// the ASCII capital L: both ASCII cases, and the few other characters that
// fold together with them (dotted and dotless i, long s).
inline bool letter_is(Py_UCS4 c, char L) {
    if (c == static_cast<Py_UCS4>(L) || c == static_cast<Py_UCS4>(L + ('a' - 'A'))) return true;
    if (L == 'I') return c == 0x130 || c == 0x131;
    if (L == 'S') return c == 0x17F;
    return false;
}

template <class C>
bool word_at(const C* s, Py_ssize_t i, Py_ssize_t e, const char* w, Py_ssize_t& end) {
    for (; *w; ++w, ++i)
        if (i >= e || !letter_is(s[i], *w)) return false;
    end = i;
    return true;
}

struct Keyword {
    const char* text;
    GType type;
};
// Longest first, so that no word is taken for a shorter one.
constexpr Keyword KEYWORDS[] = {
    {"GEOMETRYCOLLECTION", GT_COLLECTION},
    {"MULTILINESTRING", GT_MULTILINESTRING},
    {"MULTIPOLYGON", GT_MULTIPOLYGON},
    {"MULTIPOINT", GT_MULTIPOINT},
    {"LINESTRING", GT_LINESTRING},
    {"POLYGON", GT_POLYGON},
    {"POINT", GT_POINT},
};

// Keywords accepted under each code (bit per GType).
constexpr unsigned bit(GType t) { return 1u << t; }
constexpr unsigned ACCEPTED[4] = {
    // code -1
    bit(GT_POINT) | bit(GT_MULTIPOINT) | bit(GT_LINESTRING) | bit(GT_MULTILINESTRING) | bit(GT_POLYGON) |
        bit(GT_MULTIPOLYGON) | bit(GT_COLLECTION),
    bit(GT_POINT) | bit(GT_MULTIPOINT) | bit(GT_COLLECTION),            // code 0
    bit(GT_LINESTRING) | bit(GT_MULTILINESTRING) | bit(GT_COLLECTION),  // code 1
    bit(GT_POLYGON) | bit(GT_MULTIPOLYGON) | bit(GT_COLLECTION),        // code 2
};

// The keyword: the first word of the keyword part, upper-cased as str.upper
// does it, looked up in the table.  Returns GT_NONE for an unknown word and
// -2 on error.
template <class C>
int keyword(PyObject* text, const C* s, Py_ssize_t a, Py_ssize_t b) {
    bool ascii = true;
    for (Py_ssize_t i = a; i < b; ++i) ascii = ascii && s[i] < 128;
    if (ascii) {
        for (const Keyword& k : KEYWORDS) {
            Py_ssize_t i = a;
            const char* w = k.text;
            for (; *w && i < b; ++w, ++i) {
                Py_UCS4 c = s[i];
                if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
                if (c != static_cast<Py_UCS4>(*w)) break;
            }
            if (!*w && i == b) return k.type;
        }
        return GT_NONE;
    }
    const Interned* nm = interned();
    if (!nm) return -2;
    Ref word(PyUnicode_Substring(text, a, b));
    if (!word) return -2;
    Ref up(PyObject_CallMethodNoArgs(word.get(), nm->upper));
    if (!up) return -2;
    for (const Keyword& k : KEYWORDS)
        if (PyUnicode_CompareWithASCIIString(up.get(), k.text) == 0) return k.type;
    return GT_NONE;
}

// ---------------------------------------------------------------------------
// Coordinate traversals (see coord_builder.hpp).  Each walks its text in
// the order of the assembled JSON text.

// The non-finite values as the interpreter prints them ("nan", "inf",
// "-inf"), which is how toWkt writes them and how GEOS and OGR read them; the
// JSON reader knows only its own words (NaN, Infinity, -Infinity), which it
// still reads.
template <class C>
bool non_finite(const C* s, Py_ssize_t i, Py_ssize_t j, double& v) {
    const bool neg = j - i == 4 && s[i] == '-';
    if (j - i - neg != 3) return false;
    i += neg;
    if (s[i] == 'n' && s[i + 1] == 'a' && s[i + 2] == 'n' && !neg) {
        v = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (s[i] == 'i' && s[i + 1] == 'n' && s[i + 2] == 'f') {
        v = neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    return false;
}

template <class C, class B>
bool value_step(B& b, const C* s, Py_ssize_t i, Py_ssize_t j) {
    double v;
    if constexpr (std::is_same_v<B, ListBuilder>) {
        // Such a value makes the list builder give up without an error; only
        // then is it looked at again, so numbers cost no test of their own.
        if (b.token(s, i, j)) return true;
        return !PyErr_Occurred() && non_finite(s, i, j, v) && b.real(v);
    } else {
        return non_finite(s, i, j, v) ? b.real(v) : b.token(s, i, j);
    }
}

// One vertex: the text trimmed, its runs of white space as separators.
template <class C, class B>
bool vertex_step(B& b, const C* s, Py_ssize_t a, Py_ssize_t e) {
    while (a < e && is_space(s[a])) ++a;
    while (e > a && is_space(s[e - 1])) --e;
    if (!b.begin()) return false;
    Py_ssize_t i = a;
    while (i < e) {
        Py_ssize_t j = i;
        while (j < e && !is_space(s[j])) ++j;
        if (!value_step(b, s, i, j)) return false;
        i = j;
        while (i < e && is_space(s[i])) ++i;
    }
    return b.end();
}

// A vertex list: pieces between runs of commas (empty pieces at either end
// or between commas that only white space separates stay, as empty
// vertices), each piece a vertex.
template <class C, class B>
bool vertex_list_step(B& b, const C* s, Py_ssize_t a, Py_ssize_t e) {
    if (!b.begin()) return false;
    Py_ssize_t i = a;
    while (true) {
        Py_ssize_t j = i;
        while (j < e && s[j] != ',') ++j;
        if (!vertex_step(b, s, i, j)) return false;
        if (j >= e) break;
        while (j < e && s[j] == ',') ++j;
        i = j;
    }
    return b.end();
}

// The rings of a text: every "(" + non-parentheses + ")" from left to right,
// without overlap; other characters are skipped.
template <class C, class F>
bool each_ring(const C* s, Py_ssize_t a, Py_ssize_t e, F&& f) {
    Py_ssize_t i = a;
    while (i < e) {
        if (s[i] != '(') {
            ++i;
            continue;
        }
        Py_ssize_t j = i + 1;
        while (j < e && s[j] != '(' && s[j] != ')') ++j;
        if (j < e && s[j] == ')') {
            if (!f(i + 1, j)) return false;
            i = j + 1;
        } else {
            i = j;  // the next candidate is the "(" met, if any
        }
    }
    return true;
}

template <class C, class B>
bool ring_step(B& b, const C* s, Py_ssize_t a, Py_ssize_t e) {
    if (!b.begin()) return false;
    if (!each_ring(s, a, e, [&](Py_ssize_t ra, Py_ssize_t re) { return vertex_list_step(b, s, ra, re); })) return false;
    return b.end();
}

// ---------------------------------------------------------------------------
// Body shapes.

// "(" ws* ( ring ws* ","? ws* )+ ")" over the inner text [a, e): the
// ring-list body.  Rings are "(" + at least one non-parenthesis + ")".
template <class C>
bool ring_list(const C* s, Py_ssize_t a, Py_ssize_t e, std::vector<Span>& rings) {
    Py_ssize_t i = a;
    while (i < e && is_space(s[i])) ++i;
    while (i < e && s[i] == '(') {
        Py_ssize_t j = i + 1;
        while (j < e && s[j] != '(' && s[j] != ')') ++j;
        if (j >= e || s[j] != ')' || j == i + 1) return false;
        rings.emplace_back(i, j + 1);
        i = j + 1;
        while (i < e && is_space(s[i])) ++i;
        if (i < e && s[i] == ',') ++i;
        while (i < e && is_space(s[i])) ++i;
    }
    return i == e && !rings.empty();
}

// A polygon text beginning at s[i] == '(': "(" ws* ( ring ws* ","? ws* )+ ")",
// rings being "(" + at least one non-parenthesis + ")".  The extent is
// fixed (no choice of where it ends), so one forward scan decides.  Returns
// the position after its ")" and fills `rings`, or -1 when none begins here.
template <class C>
Py_ssize_t polygon_at(const C* s, Py_ssize_t i, Py_ssize_t e) {
    Py_ssize_t j = i + 1;
    while (j < e && is_space(s[j])) ++j;
    bool any = false;
    while (j < e && s[j] == '(') {
        Py_ssize_t k = j + 1;
        while (k < e && s[k] != '(' && s[k] != ')') ++k;
        if (k >= e || s[k] != ')' || k == j + 1) return -1;
        any = true;
        j = k + 1;
        while (j < e && is_space(s[j])) ++j;
        if (j < e && s[j] == ',') ++j;
        while (j < e && is_space(s[j])) ++j;
    }
    if (!any || j >= e || s[j] != ')') return -1;
    return j + 1;
}

// The polygon texts of the body [a, e), found from left to right without
// overlap.  Only white space, commas and parentheses may stand outside them:
// a body with anything else (a ring or text outside every polygon) is not
// read, so that nothing written in it is dropped.
template <class C>
bool polygon_list(const C* s, Py_ssize_t a, Py_ssize_t e, std::vector<Span>& polygons) {
    Py_ssize_t i = a;
    while (i < e) {
        Py_UCS4 c = s[i];
        if (c == '(') {
            Py_ssize_t end = polygon_at(s, i, e);
            if (end > 0) {
                polygons.emplace_back(i, end);
                i = end;
                continue;
            }
        }
        if (is_space(c) || c == ',' || c == '(' || c == ')') {
            ++i;
            continue;
        }
        return false;
    }
    return !polygons.empty();
}

// Collection members of the body [b, e) (its own parentheses included).  A
// member is a type word in any letter case, optionally a blank and a
// dimension word (Z, M or ZM), white space, and a parenthesised text with at
// least one character, up to its matching parenthesis within the body.
// Between members only white space, commas, parentheses and the word
// GEOMETRYCOLLECTION before an opening parenthesis (nested collections,
// whose members join the outer list) may stand; anything else makes the
// body unreadable, so that no member is ever dropped.
template <class C>
bool members(const C* s, Py_ssize_t b, Py_ssize_t e, const std::vector<Py_ssize_t>& match, std::vector<Span>& out) {
    static const char* const MEMBER_WORDS[] = {"MULTILINESTRING", "MULTIPOLYGON", "MULTIPOINT",
                                               "LINESTRING",      "POLYGON",      "POINT"};
    Py_ssize_t i = b;
    while (i < e) {
        Py_UCS4 c = s[i];
        if (is_space(c) || c == ',' || c == '(' || c == ')') {
            ++i;
            continue;
        }
        Py_ssize_t w = -1;
        bool wrapper = false;
        for (const char* word : MEMBER_WORDS)
            if (word_at(s, i, e, word, w)) break;
        if (w < 0) {
            if (!word_at(s, i, e, "GEOMETRYCOLLECTION", w)) return false;
            wrapper = true;
        }
        // Optional dimension word, then the opening parenthesis.
        Py_ssize_t j = w;
        while (j < e && is_space(s[j])) ++j;
        if (j < e && s[j] != '(' && j > w) {
            Py_ssize_t q;
            if (word_at(s, j, e, "ZM", q) || word_at(s, j, e, "Z", q) || word_at(s, j, e, "M", q)) {
                j = q;
                while (j < e && is_space(s[j])) ++j;
            }
        }
        if (j >= e || s[j] != '(') return false;
        if (wrapper) {
            i = j;  // its parentheses stand between members
            continue;
        }
        Py_ssize_t close = match[static_cast<std::size_t>(j)];
        if (close < 0 || close >= e || close == j + 1) return false;
        out.emplace_back(i, close + 1);
        i = close + 1;
    }
    return !out.empty();
}

// The matching closing parenthesis of every opening one in s[0, n), -1 for
// one that is never closed (and for other characters).  Text before the
// first "(" holds none and text after the last ")" closes none, so within
// a body, and within a member (whose parentheses balance), this is the
// matching that the body or the member has on its own.
template <class C>
std::vector<Py_ssize_t> matching(const C* s, Py_ssize_t n) {
    std::vector<Py_ssize_t> match(static_cast<std::size_t>(n), -1);
    std::vector<Py_ssize_t> open;
    for (Py_ssize_t i = 0; i < n; ++i) {
        if (s[i] == '(') {
            open.push_back(i);
        } else if (s[i] == ')' && !open.empty()) {
            match[static_cast<std::size_t>(open.back())] = i;
            open.pop_back();
        }
    }
    return match;
}

// One WKT text being read, shared by the readings of its nested members.
template <class C>
struct Wkt {
    PyObject* cls;
    PyObject* text;
    const C* s;
    Py_ssize_t n;
    int own = -1;                   // cls.loads is this reader itself (1), not (0), unknown (-1)
    std::vector<Py_ssize_t> match;  // made on first use

    const std::vector<Py_ssize_t>& matches() {
        if (match.empty() && n > 0) match = matching(s, n);
        return match;
    }
};

// ---------------------------------------------------------------------------

template <class Walk>
PyObject* finish_built(GType t, PyObject* code, Walk&& walk) {
    Ref list(build_coordinates(walk));
    if (!list) return nullptr;
    return finish(t, list.get(), code);
}

template <class C>
PyObject* wkt(Wkt<C>& w, Py_ssize_t from, Py_ssize_t to, int variant, PyObject* code) {
    PyObject* const cls = w.cls;
    PyObject* const text = w.text;
    const C* const s = w.s;
    // Split: the body runs from the first "(" to the last ")"; the keyword
    // part is what stands before the body, back to an earlier ")" or the
    // start, without its leading white space.
    Py_ssize_t k = from;
    while (k < to && s[k] != '(') ++k;
    Py_ssize_t last = to - 1;
    while (last > k && s[last] != ')') --last;
    Py_ssize_t p = from;
    for (Py_ssize_t i = from; i < k; ++i)
        if (s[i] == ')') p = i + 1;
    while (p < k && is_space(s[p])) ++p;

    GType type = GT_NONE;
    if (p < k) {
        Py_ssize_t word_end = p;
        while (word_end < k && !is_space(s[word_end])) ++word_end;
        int kw = keyword(text, s, p, word_end);
        if (kw == -2) return nullptr;
        if (kw == GT_NONE || !(ACCEPTED[variant + 1] & bit(static_cast<GType>(kw)))) return fail(MSG_INVALID_TYPE);
        type = static_cast<GType>(kw);
    }

    const Py_ssize_t a = k + 1, e = last;  // inside the body's own parentheses
    bool paren = false, comma = false;
    for (Py_ssize_t i = a; i < e && !paren; ++i) {
        paren = s[i] == '(' || s[i] == ')';
        comma = comma || s[i] == ',';
    }

    // Point body: no parenthesis and no comma.  The text is read as one
    // vertex, trimmed like every other vertex text.  After MULTIPOINT it is
    // a vertex list of one point instead (as toWkt writes a MultiPoint of
    // one point, and as GEOS and OGR read it).
    if ((variant == -1 || variant == 0) && !paren && !comma && type != GT_MULTIPOINT) {
        if (type == GT_NONE) type = GT_POINT;
        if (type != GT_POINT) return fail(MSG_INVALID_TYPE);
        bool blank = true;
        for (Py_ssize_t i = a; i < e && blank; ++i) blank = is_space(s[i]);
        if (blank) {
            // Nothing but white space: split at it, the text has two empty
            // pieces, "[,]", which the JSON reader refuses.
            Ref assembled(PyUnicode_FromString("[,]"));
            return assembled ? json_loads(assembled.get()) : nullptr;
        }
        return finish_built(GT_POINT, code, [&](auto& b) { return vertex_step(b, s, a, e); });
    }

    // Vertex-list body: no parenthesis.
    if (variant != 2 && !paren) {
        if (type == GT_NONE) type = variant == 0 ? GT_MULTIPOINT : GT_LINESTRING;
        bool ok = variant == -1 ? (type == GT_MULTIPOINT || type == GT_LINESTRING)
                                : type == (variant == 0 ? GT_MULTIPOINT : GT_LINESTRING);
        if (!ok) return fail(MSG_INVALID_TYPE);
        return finish_built(type, code, [&](auto& b) { return vertex_list_step(b, s, a, e); });
    }

    // Ring-list body: parenthesised rings.  With MULTIPOINT (and under code
    // 0) rings that hold one vertex each are the points of a MultiPoint.
    std::vector<Span> rings;
    if (ring_list(s, a, e, rings)) {
        bool pointish = true;
        for (const Span& r : rings)
            for (Py_ssize_t i = r.first; i < r.second && pointish; ++i) pointish = s[i] != ',';
        bool points = false;
        if (variant == -1) {
            if (type == GT_NONE) type = GT_POLYGON;
            if (type == GT_MULTIPOINT && pointish) {
                points = true;
            } else if (type != GT_MULTILINESTRING && type != GT_POLYGON) {
                return fail(MSG_INVALID_TYPE);
            }
        } else if (variant == 0) {
            // Under code 0 a ring-list body is read only as the points of a
            // MultiPoint; anything else goes on to the member search.
            points = pointish && type == GT_MULTIPOINT;
        } else {
            GType own = variant == 1 ? GT_MULTILINESTRING : GT_POLYGON;
            if (type == GT_NONE) type = own;
            if (type != own) return fail(MSG_INVALID_TYPE);
        }
        if (points) {
            return finish_built(GT_MULTIPOINT, code, [&](auto& b) {
                if (!b.begin()) return false;
                for (const Span& r : rings)
                    if (!vertex_step(b, s, r.first + 1, r.second - 1)) return false;
                return b.end();
            });
        }
        if (variant != 0) return finish_built(type, code, [&](auto& b) { return ring_step(b, s, a, e); });
    }

    // Collection members, each read by its own nested call.
    std::vector<Span> found;
    if (members(s, k, last + 1, w.matches(), found)) {
        const Interned* nm = interned();
        if (!nm) return nullptr;
        Ref list(PyList_New(0));
        if (!list) return nullptr;
        if (w.own < 0) w.own = loads_is_own(cls);
        if (w.own < 0) return nullptr;
        for (const Span& m : found) {
            Ref g;
            if (w.own) {
                // The member text is read in place, as the nested call would
                // read it (with code -1, as WKT: it holds a parenthesised
                // run and no bracketed one), without a copy of it per level.
                if (!enter_nested()) return nullptr;
                g = Ref(wkt(w, m.first, m.second, -1, nm->minus1));
                leave_nested();
            } else {
                Ref member(PyUnicode_Substring(text, m.first, m.second));
                if (!member) return nullptr;
                g = Ref(nested_loads(cls, member.get()));
            }
            if (!g || PyList_Append(list.get(), g.get()) < 0) return nullptr;
        }
        Ref d(PyDict_New());
        if (!d || PyDict_SetItem(d.get(), nm->type, type_name(nm, GT_COLLECTION)) < 0 ||
            PyDict_SetItem(d.get(), nm->geometries, list.get()) < 0)
            return nullptr;
        return d.release();
    }

    // Multipolygon body: polygon texts only.
    std::vector<Span> polygons;
    if ((variant == -1 || variant == 2) && polygon_list(s, k, last + 1, polygons)) {
        if (type != GT_NONE && type != GT_MULTIPOLYGON) return fail(MSG_INVALID_TYPE);
        return finish_built(GT_MULTIPOLYGON, code, [&](auto& b) {
            if (!b.begin()) return false;
            for (const Span& poly : polygons)
                if (!ring_step(b, s, poly.first, poly.second)) return false;
            return b.end();
        });
    }
    return fail(MSG_INVALID_COORDINATES);
}

}  // namespace

PyObject* read_wkt(PyObject* cls, PyObject* text, int variant, PyObject* code) {
    return with_chars(text, [&](const auto* s, Py_ssize_t n) {
        using C = std::remove_cv_t<std::remove_pointer_t<decltype(s)>>;
        Wkt<C> w{cls, text, s, n, -1, {}};
        return wkt(w, 0, n, variant, code);
    });
}

}  // namespace orbisk::geometry::rd
