// Text tests shared by the screening of spatial-reference texts, as GDAL and
// PROJ make them: ASCII letter case only, white space as the C locale has it.
#pragma once

#include <cstddef>
#include <string_view>

namespace orbisk::projection::srs_input {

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

}  // namespace orbisk::projection::srs_input
