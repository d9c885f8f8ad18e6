// WKT texts as PROJ's WKT reader splits them, and what a caller's WKT may
// carry.
//
// The reader (PROJ's WKTNode) takes a node as a word followed by its
// children between '[' and ']' or '(' and ')', separated by commas; a word
// runs up to a bracket, a comma or white space, and a double quote opens a
// quoted part in which those do not count and a doubled quote stands for
// one.  Keywords are read in any letter case.
//
// A WKT text names files in three ways: the PARAMETERFILE nodes of WKT 2,
// the PROJ4_GRIDS extension of WKT 1 (a datum's grid list), and the PROJ4
// extension of WKT 1, whose PROJ string the reader hands to PROJ's
// PROJ-string parser.  The first two are refused wherever the words appear
// (in a name too); the PROJ string of every PROJ4 extension, at any depth,
// must pass as a PROJ string.
#pragma once

#include "projection/srs_proj_string.hpp"
#include "projection/srs_text.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orbisk::projection::srs_input {

// A word without its enclosing quotes (the reader's own unquoting).
inline std::string_view unquoted(std::string_view w) {
    if (w.size() >= 2 && w.front() == '"' && w.back() == '"') return w.substr(1, w.size() - 2);
    return w;
}

// The reader's own limit on nested nodes: deeper texts are refused by it.
inline constexpr int wkt_max_depth = 16;

// Reads one node of `wkt` from `i` as the reader does (its WKTNode::createFrom,
// step by step), appending its words and those of its children, quotes
// kept, and the PROJ string word of every PROJ4 extension among them.  A
// child (level > 0) may end at a comma, which it takes, or at a closing
// bracket, which it leaves to its parent.  False when the reader would find
// the text malformed (it then builds nothing).
inline bool wkt_node(std::string_view wkt, std::size_t& i, int level, std::vector<std::string_view>& words,
                     std::vector<std::string_view>& extensions) {
    auto skip = [&](std::size_t at) {
        while (at < wkt.size() && is_c_space(wkt[at])) ++at;
        return at;
    };
    auto closes = [](char c) { return c == ']' || c == ')'; };
    if (level == wkt_max_depth) return false;
    i = skip(i);
    if (i == wkt.size()) return false;
    std::size_t start = i;
    bool quoted = false;
    for (; i < wkt.size(); ++i) {
        char c = wkt[i];
        if (c == '"') {
            if (!quoted)
                quoted = true;
            else if (i + 1 < wkt.size() && wkt[i + 1] == '"')
                ++i;
            else
                quoted = false;
            continue;
        }
        if (!quoted && (c == '[' || c == '(' || closes(c) || c == ',' || is_c_space(c))) break;
    }
    words.push_back(wkt.substr(start, i - start));
    i = skip(i);
    if (i == wkt.size()) return false;
    if (level > 0) {
        if (wkt[i] == ',') {
            ++i;
            return true;
        }
        if (closes(wkt[i])) return true;
    }
    if (wkt[i] != '[' && wkt[i] != '(') return false;
    const std::size_t word = words.size() - 1;
    std::size_t first_child = 0, second_child = 0, children = 0;
    i = skip(i + 1);
    while (i < wkt.size() && !closes(wkt[i])) {
        // a child's own word is the first it adds
        (children == 0 ? first_child : second_child) = words.size();
        if (children < 2) ++children;
        if (!wkt_node(wkt, i, level + 1, words, extensions)) return false;
        i = skip(i);
        if (i < wkt.size() && wkt[i] == ',') i = skip(i + 1);
    }
    if (i == wkt.size()) return false;
    ++i;
    if (children == 2 && equal_ci(unquoted(words[word]), "EXTENSION") &&
        equal_ci(unquoted(words[first_child]), "PROJ4"))
        extensions.push_back(words[second_child]);
    return true;
}

// True when a WKT text names no file: no parameter file or grid extension,
// and the PROJ string of every PROJ4 extension allowed.  A text the reader
// cannot read is let through when it holds no '=' (no PROJ string can hide
// in it, and the reader's own error comes back); so is what follows the
// first node, which the reader leaves unread.
inline bool wkt_allowed(std::string_view wkt) {
    if (contains_ci(wkt, "PARAMETERFILE") || contains_ci(wkt, "PROJ4_GRIDS")) return false;
    std::vector<std::string_view> words, extensions;
    std::size_t end = 0;
    if (!wkt_node(wkt, end, 0, words, extensions)) return wkt.find('=') == std::string_view::npos;
    if (wkt.substr(end).find('=') != std::string_view::npos) return false;
    for (std::string_view e : extensions)
        if (!proj_string_allowed(unquoted(e))) return false;
    return true;
}

}  // namespace orbisk::projection::srs_input
