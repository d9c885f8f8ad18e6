// Text tests shared by the screening of spatial-reference texts, as GDAL and
// PROJ make them: ASCII letter case only, white space as the C locale has it.
#pragma once

#include <cstddef>
#include <string_view>

namespace orbisk::projection::srs_input {

// The deepest nesting of nodes (and of PROJJSON's objects and arrays) that a
// caller's text may have: PROJ's WKT reader itself stops at this depth, and
// the deepest system of its database (a bound system whose source is a
// compound of projected systems) needs fewer levels.  Far below the depth
// at which any reader's recursion runs out of stack.
inline constexpr int max_nesting = 16;

inline char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool starts_ci(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (upper_ascii(s[i]) != upper_ascii(prefix[i])) return false;
    return true;
}

inline bool equal_ci(std::string_view s, std::string_view t) { return s.size() == t.size() && starts_ci(s, t); }

inline bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

inline bool contains_ci(std::string_view s, std::string_view part) {
    for (std::size_t at = 0; at + part.size() <= s.size(); ++at)
        if (starts_ci(s.substr(at), part)) return true;
    return false;
}

// White space as GDAL and PROJ test it (isspace in the C locale).
inline bool is_c_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

inline bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

inline bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// A control character: C0, DEL.  White space among them is told apart by
// is_c_space where a reader takes it as a separator.
inline bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// The number of bytes of a typographic quotation mark encoded in UTF-8 at
// the start of `s`, or 0.  PROJ's WKT reader takes U+201C and U+201D as
// string quotes; the others are refused with them, so that no reader that
// knows some quotation mark sees a string where the screen sees none.
inline std::size_t printed_quote(std::string_view s) {
    auto b = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    if (b(0) == 0xC2 && (b(1) == 0xAB || b(1) == 0xBB)) return 2;  // U+00AB, U+00BB
    if (b(0) == 0xE2 && b(1) == 0x80 &&
        ((b(2) >= 0x98 && b(2) <= 0x9F) || b(2) == 0xB2 || b(2) == 0xB3 || b(2) == 0xB9 || b(2) == 0xBA))
        return 3;  // U+2018-201F, U+2032-2033, U+2039-203A
    if (b(0) == 0xE3 && b(1) == 0x80 && b(2) >= 0x9D && b(2) <= 0x9F) return 3;  // U+301D-301F
    if (b(0) == 0xEF && b(1) == 0xBC && (b(2) == 0x82 || b(2) == 0x87)) return 3;  // U+FF02, U+FF07
    return 0;
}

// True when `s` holds no NUL, no control character other than the white
// space readers separate words with, and no typographic quotation mark.
inline bool plain_characters(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (is_control(s[i]) && !is_c_space(s[i])) return false;
        if (!is_ascii(s[i]) && printed_quote(s.substr(i))) return false;
    }
    return true;
}

// Printable ASCII: no control character, no white space but the blank, and
// nothing beyond ASCII.
inline bool printable_ascii(std::string_view s) {
    for (char c : s)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

}  // namespace orbisk::projection::srs_input
