// Reading sheet-code texts with the interpreter's own character semantics.
//
// Sheet codes are recognised as `re.search` with IGNORECASE | MULTILINE reads
// them: `^` at the start of the text and after each "\n", `$` at the end and
// before each "\n", `.` anything but "\n", `\s` and `\d` the interpreter's
// whitespace and decimal digits (any script), and letter classes widened by
// the interpreter's case folding.  The few patterns involved have no real
// choice points beyond the ones handled explicitly below (an optional
// hemisphere letter that can be given up), so each is a direct scan; the
// test suite compares them with `re` itself.
#pragma once

#include <Python.h>

#include <cstring>

namespace orbisk::mapgrid::text {

// The scans below read a code a character at a time through these small
// helpers; they are forced inline, a call each would cost more than the read.
#define ORBISK_INLINE inline __attribute__((always_inline))

struct Span {
    Py_ssize_t b = 0, e = 0;
    Py_ssize_t size() const { return e - b; }
    bool empty() const { return e == b; }
};

// A read-only view of code points of a str: the whole text or a piece of it
// (a piece stands for the str that slicing would make: positions count from
// its start).
// (32 bytes: a level's text is made for every level of a code, and a copy
// of that size is two moves.)
struct Text {
    const void* data;
    Py_ssize_t off;
    Py_ssize_t len;
    int kind;
    bool one_line = false;  // known to hold no "\n"

    explicit Text(PyObject* s)
        : data(PyUnicode_DATA(s)), off(0), len(PyUnicode_GET_LENGTH(s)), kind(PyUnicode_KIND(s)) {}
    __attribute__((always_inline)) Py_UCS4 operator[](Py_ssize_t i) const {
        // Codes are nearly always one byte per character.
        if (kind == PyUnicode_1BYTE_KIND) return static_cast<const Py_UCS1*>(data)[off + i];
        return PyUnicode_READ(kind, data, off + i);
    }
    // Position of the next "\n" at or after i, len when none.
    Py_ssize_t next_line_break(Py_ssize_t i) const {
        if (one_line) return len;
        if (kind == PyUnicode_1BYTE_KIND) {
            const auto* base = static_cast<const Py_UCS1*>(data) + off;
            const void* hit = i < len ? std::memchr(base + i, '\n', static_cast<std::size_t>(len - i)) : nullptr;
            return hit ? static_cast<const Py_UCS1*>(hit) - base : len;
        }
        while (i < len && (*this)[i] != '\n') ++i;
        return i;
    }
    // line_piece in place (a level's text becomes the next level's without
    // a new view being made and copied).
    void narrow_to_line_piece(Span s) {
        off += s.b;
        len = s.size();
        one_line = true;
    }
    // A span of this view as a span of the whole text.
    Span whole(Span s) const { return {off + s.b, off + s.e}; }
};

ORBISK_INLINE bool is_ascii_digit(Py_UCS4 ch) { return ch >= '0' && ch <= '9'; }
// The interpreter's ASCII whitespace (\t \n \v \f \r, the four separators
// 0x1c to 0x1f, and the space) without its table; the rest as it says.
ORBISK_INLINE bool is_space(Py_UCS4 ch) {
    if (ch < 128) return (ch >= 0x09 && ch <= 0x0d) || (ch >= 0x1c && ch <= 0x20);
    return Py_UNICODE_ISSPACE(ch);
}
ORBISK_INLINE bool is_digit(Py_UCS4 ch) { return ch < 128 ? is_ascii_digit(ch) : Py_UNICODE_ISDECIMAL(ch) != 0; }
ORBISK_INLINE int digit_value(Py_UCS4 ch) { return ch < 128 ? static_cast<int>(ch - '0') : Py_UNICODE_TODECIMAL(ch); }

// Letters outside ASCII that case folding pairs with an ASCII letter:
// capital I with dot above and dotless i (with i), long s (with s), the
// Kelvin sign (with k).
ORBISK_INLINE Py_UCS4 folded_ascii(Py_UCS4 ch) {
    if (ch < 128) return (ch >= 'A' && ch <= 'Z') ? ch + 32 : ch;
    switch (ch) {
    case 0x130:
    case 0x131: return 'i';
    case 0x17f: return 's';
    case 0x212a: return 'k';
    default: return 0;
    }
}

// ch matches the class [lo-hi] (ASCII letters) under IGNORECASE.
ORBISK_INLINE bool in_letters(Py_UCS4 ch, char lo, char hi) {
    Py_UCS4 f = folded_ascii(ch);
    Py_UCS4 l = static_cast<Py_UCS4>(lo | 0x20), h = static_cast<Py_UCS4>(hi | 0x20);
    return f >= l && f <= h;
}

// str.upper() / str.lower() of one character that matched a letter class.
ORBISK_INLINE Py_UCS4 upper_of(Py_UCS4 ch) {
    if (ch >= 'a' && ch <= 'z') return ch - 32;
    if (ch == 0x131) return 'I';
    if (ch == 0x17f) return 'S';
    return ch;  // ASCII capitals, U+0130 and U+212A are their own upper case
}
ORBISK_INLINE Py_UCS4 lower_ascii(Py_UCS4 ch) { return (ch >= 'A' && ch <= 'Z') ? ch + 32 : ch; }

ORBISK_INLINE Py_ssize_t skip_space(const Text& t, Py_ssize_t i) {
    while (i < t.len && is_space(t[i])) ++i;
    return i;
}

ORBISK_INLINE Py_ssize_t line_end(const Text& t, Py_ssize_t i) { return t.next_line_break(i); }

// `\s*$`: whitespace up to the end of the text or up to a line break.
ORBISK_INLINE bool space_to_line_end(const Text& t, Py_ssize_t i) {
    for (; i < t.len; ++i) {
        Py_UCS4 ch = t[i];
        if (ch == '\n') return true;
        if (!is_space(ch)) return false;
    }
    return true;
}

// Value of a run of decimal digits (any script), as int() reads it.
ORBISK_INLINE long long digits_value(const Text& t, Span s) {
    long long v = 0;
    for (Py_ssize_t i = s.b; i < s.e; ++i) v = v * 10 + digit_value(t[i]);
    return v;
}

// Calls f(pos) at every position where `^` matches, until it returns true.
// Every pattern here begins with "^\s*", so an attempt depends only on where
// the whitespace from its start ends: when one fails, the line starts inside
// the same run of whitespace (blank lines) fail alike and are passed over,
// which keeps a search linear in the length of the text.
template <class F>
bool search_lines(const Text& t, F&& f) {
    for (Py_ssize_t pos = 0;;) {
        if (f(pos)) return true;
        Py_ssize_t line_break = t.next_line_break(skip_space(t, pos));
        if (line_break >= t.len) return false;
        pos = line_break + 1;
    }
}

// ---------------------------------------------------------------------------
// The 1:1,000,000 part at the start of a line.

enum class Hyphen { Required, Optional, None };

struct MillionMatch {
    Span hemi, row, col, rest;
};

// From just after the (possibly empty) hemisphere letter.
ORBISK_INLINE bool million_tail(const Text& t, Py_ssize_t j, Hyphen hy, bool star, MillionMatch& m) {
    j = skip_space(t, j);
    m.row.b = j;
    if (star && j < t.len && t[j] == '*') ++j;
    if (!(j < t.len && in_letters(t[j], 'A', 'W'))) return false;
    m.row.e = ++j;
    j = skip_space(t, j);
    if (hy == Hyphen::Required) {
        if (!(j < t.len && t[j] == '-')) return false;
        j = skip_space(t, j + 1);
    } else if (hy == Hyphen::Optional && j < t.len && t[j] == '-') {
        j = skip_space(t, j + 1);
    }
    if (j + 1 >= t.len) return false;
    Py_UCS4 c1 = t[j], c2 = t[j + 1];
    bool ok = (c1 >= '1' && c1 <= '5' && is_ascii_digit(c2)) || (c1 == '0' && c2 >= '1' && c2 <= '9') ||
              (c1 == '6' && c2 == '0');
    if (!ok) return false;
    m.col = {j, j + 2};
    m.rest = {j + 2, line_end(t, j + 2)};
    return true;
}

// "^\s*([NS]?)\s*(\*?[A-W]{1})\s*-\s*(column)(.*)$" (Required),
// "^[\s]*([NS]?)[\s]*(\*?[A-W]{1})[\s]*(column)(.*)$" (None) and, without the
// star and the rest, "^[\s]*([NS]?)[\s]*([A-W]{1})[\s]*[-]?[\s]*(column)"
// (Optional).  The hemisphere letter is given up when the code does not
// match with it (S01 is row S of the northern hemisphere).
inline bool search_million(const Text& t, Hyphen hy, bool star, MillionMatch& m) {
    return search_lines(t, [&](Py_ssize_t pos) {
        Py_ssize_t i = skip_space(t, pos);
        if (i < t.len && (folded_ascii(t[i]) == 'n' || folded_ascii(t[i]) == 's')) {
            m.hemi = {i, i + 1};
            if (million_tail(t, i + 1, hy, star, m)) return true;
        }
        m.hemi = {i, i};
        return million_tail(t, i, hy, star, m);
    });
}

// ---------------------------------------------------------------------------
// The tail of a new code: "^\s*([B-I])\s*(\d{3})\s*(\d{3})\s*$" (width 3) and
// "^\s*([JK])\s*(\d{4})\s*(\d{4})\s*$" (width 4).

struct NewTail {
    Span letter, row, col;
};

ORBISK_INLINE bool digits_exactly(const Text& t, Py_ssize_t j, int width) {
    if (j + width > t.len) return false;
    for (int k = 0; k < width; ++k)
        if (!is_digit(t[j + k])) return false;
    return true;
}

inline bool search_new_tail(const Text& t, int width, NewTail& m) {
    char lo = width == 3 ? 'B' : 'J', hi = width == 3 ? 'I' : 'K';
    return search_lines(t, [&](Py_ssize_t pos) {
        Py_ssize_t j = skip_space(t, pos);
        if (!(j < t.len && in_letters(t[j], lo, hi))) return false;
        m.letter = {j, j + 1};
        j = skip_space(t, j + 1);
        if (!digits_exactly(t, j, width)) return false;
        m.row = {j, j + width};
        j = skip_space(t, j + width);
        if (!digits_exactly(t, j, width)) return false;
        m.col = {j, j + width};
        return space_to_line_end(t, j + width);
    });
}

// Whether a one-line text can hold either tail at all: both begin with
// "^\s*" and a letter from B to K.  Old codes begin with "-" and are passed
// over without the two searches.
ORBISK_INLINE bool may_be_new_tail(const Text& t) {
    const Py_ssize_t j = skip_space(t, 0);
    return j < t.len && in_letters(t[j], 'B', 'K');
}

// ---------------------------------------------------------------------------
// The levels of an old code: "^\s*-\s*" followed by the mark and either
// "\s*$" (the code must end) or "(.*)$" (the level's rest).

enum class MarkForm {
    LettersAD,  // ([A-D]) and ([abcd]): the same characters under IGNORECASE
    Bracket2,   // \[(\d{1,2})\]
    Paren2,     // \((\d{1,2})\)
    Digits3,    // (\d{1,3})
    Digit14,    // ([1-4])
    Digit19,    // ([1-9])
};

struct LevelMatch {
    Span mark, rest;
};

ORBISK_INLINE bool mark_at(const Text& t, Py_ssize_t j, MarkForm form, Span& mark, Py_ssize_t& after) {
    switch (form) {
    case MarkForm::LettersAD:
        if (!(j < t.len && in_letters(t[j], 'A', 'D'))) return false;
        mark = {j, j + 1};
        after = j + 1;
        return true;
    case MarkForm::Digit14:
    case MarkForm::Digit19: {
        Py_UCS4 hi = form == MarkForm::Digit14 ? '4' : '9';
        if (!(j < t.len && t[j] >= '1' && t[j] <= hi)) return false;
        mark = {j, j + 1};
        after = j + 1;
        return true;
    }
    case MarkForm::Digits3: {
        Py_ssize_t k = j;
        while (k < t.len && k - j < 3 && is_digit(t[k])) ++k;
        if (k == j) return false;
        mark = {j, k};
        after = k;
        return true;
    }
    case MarkForm::Bracket2:
    case MarkForm::Paren2: {
        Py_UCS4 open = form == MarkForm::Bracket2 ? '[' : '(', close = form == MarkForm::Bracket2 ? ']' : ')';
        if (!(j < t.len && t[j] == open)) return false;
        Py_ssize_t k = j + 1;
        while (k < t.len && k - (j + 1) < 2 && is_digit(t[k])) ++k;
        // Fewer digits never help: the closing character is not a digit.
        if (k == j + 1 || !(k < t.len && t[k] == close)) return false;
        mark = {j + 1, k};
        after = k + 1;
        return true;
    }
    }
    return false;
}

// The levels of an old code are read from texts of one line each (the rest
// of the code after the level above, stripped), where a search is the one
// attempt at the start.  Every level's pattern begins with "^\s*-\s*", so
// where its mark would begin is found once per text, and the marks are then
// tried there in turn.

// Start of the mark after "\s*-\s*" at the start of the one-line text t,
// or -1 when t does not begin so.
ORBISK_INLINE Py_ssize_t level_mark_start(const Text& t) {
    Py_ssize_t j = skip_space(t, 0);
    if (!(j < t.len && t[j] == '-')) return -1;
    return skip_space(t, j + 1);
}

// The level pattern "^\s*-\s*<mark>" followed by "\s*$" (`ends`) or by
// "(.*)$", matched on a one-line t whose mark would begin at j
// (level_mark_start(t)).
ORBISK_INLINE bool level_at(const Text& t, Py_ssize_t j, MarkForm form, bool ends, LevelMatch& m) {
    Py_ssize_t after = 0;
    if (j < 0 || !mark_at(t, j, form, m.mark, after)) return false;
    if (ends) {
        m.rest = {after, after};
        return space_to_line_end(t, after);
    }
    m.rest = {after, t.len};
    return true;
}

// str.strip() of a span.
ORBISK_INLINE Span strip(const Text& t, Span s) {
    while (s.b < s.e && is_space(t[s.b])) ++s.b;
    while (s.e > s.b && is_space(t[s.e - 1])) --s.e;
    return s;
}

#undef ORBISK_INLINE

}  // namespace orbisk::mapgrid::text
