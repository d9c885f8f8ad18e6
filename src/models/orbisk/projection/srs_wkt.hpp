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
// must pass as a PROJ string.  GDAL is given the text written anew from the
// nodes read (srs_input.hpp): PROJ's reader also takes U+201C and U+201D as
// quotes, which the whole screen refuses.
#pragma once

#include "projection/srs_proj_string.hpp"
#include "projection/srs_text.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbisk::projection::srs_input {

// A word without its enclosing quotes (the reader's own unquoting).
inline std::string_view unquoted(std::string_view w) {
    if (w.size() >= 2 && w.front() == '"' && w.back() == '"') return w.substr(1, w.size() - 2);
    return w;
}

enum class WktRead { Node, Malformed, Refused };

// A word as the canonical text carries it: unquoted, printable ASCII with no
// quote; quoted, one string from its first character to its last (a doubled
// quote inside stands for one) holding no control character.  A string that
// runs to the end of the text is taken as it is: the reader then fails there.
inline bool wkt_word_allowed(std::string_view w, bool at_end) {
    if (w.find('"') == std::string_view::npos) return printable_ascii(w);
    if (w.front() != '"') return false;
    for (std::size_t k = 1; k < w.size(); ++k) {
        if (is_control(w[k])) return false;
        if (w[k] != '"') continue;
        if (k + 1 < w.size() && w[k + 1] == '"') {
            ++k;
            continue;
        }
        return k + 1 == w.size();
    }
    return at_end;
}

// Reads one node of `wkt` from `i` as the reader does (its WKTNode::createFrom,
// step by step) and appends it to `out` in the canonical form: the words
// and separators as read, the brackets of the caller's kind, one blank where
// the caller had white space.  The readers test the raw text for marks such
// as "AXIS[" or "GEOGCS[\"GCS_" (PROJ guesses the dialect of WKT 1 from
// them), so square brackets everywhere, or white space dropped, could read
// otherwise.  The PROJ string word of every PROJ4 extension is added to
// `extensions`, and the node's own word is left in `word`.  A child
// (level > 0) may end at a comma, which it takes, or at a closing bracket,
// which it leaves to its parent.  Malformed: the reader fails on the text
// (it then builds nothing), and `out` holds what it read up to that point
// followed by the character it failed at, so that it fails there in the
// same way.
inline WktRead wkt_node(std::string_view wkt, std::size_t& i, int level, std::string& out,
                        std::vector<std::string_view>& extensions, std::string_view& word) {
    auto skip = [&](std::size_t at) {
        const std::size_t from = at;
        while (at < wkt.size() && is_c_space(wkt[at])) ++at;
        if (at > from) out += ' ';
        return at;
    };
    auto closes = [](char c) { return c == ']' || c == ')'; };
    if (level == max_nesting) return WktRead::Refused;
    i = skip(i);
    if (i == wkt.size()) return WktRead::Malformed;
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
    word = wkt.substr(start, i - start);
    if (!wkt_word_allowed(word, i == wkt.size())) return WktRead::Refused;
    out += word;
    i = skip(i);
    if (i == wkt.size()) return WktRead::Malformed;
    if (level > 0) {
        if (wkt[i] == ',') {
            out += ',';
            ++i;
            return WktRead::Node;
        }
        if (closes(wkt[i])) return WktRead::Node;
    }
    if (wkt[i] != '[' && wkt[i] != '(') {
        // the character the reader stops at (after the blank that ended the
        // word, or a bracket or comma)
        if (!is_ascii(wkt[i])) return WktRead::Refused;
        out += wkt[i];
        return WktRead::Malformed;
    }
    out += wkt[i];
    std::vector<std::string_view> children;
    i = skip(i + 1);
    while (i < wkt.size() && !closes(wkt[i])) {
        std::string_view child;
        WktRead r = wkt_node(wkt, i, level + 1, out, extensions, child);
        if (r != WktRead::Node) return r;
        children.push_back(child);
        i = skip(i);
        if (i < wkt.size() && wkt[i] == ',') {
            out += ',';
            i = skip(i + 1);
        }
    }
    if (i == wkt.size()) return WktRead::Malformed;
    out += wkt[i++];
    if (children.size() >= 2 && equal_ci(unquoted(word), "EXTENSION") && equal_ci(unquoted(children[0]), "PROJ4"))
        extensions.insert(extensions.end(), children.begin() + 1, children.end());
    return WktRead::Node;
}

// The WKT text GDAL is given for a caller's WKT, or nothing when it is
// refused: no parameter file or grid extension, the PROJ string of every
// PROJ4 extension allowed, nothing deeper than max_nesting.  A text the
// reader cannot read is given as far as the reader gets, when it holds no
// '=' (no PROJ string can hide in it), so that GDAL's own error comes back.
// What follows the nodes, which no reader builds anything from but the
// dialect test sees, is kept with its white space made one blank, when it
// is plain ASCII with no '='.
inline std::optional<std::string> wkt_canonical(std::string_view wkt) {
    if (contains_ci(wkt, "PARAMETERFILE") || contains_ci(wkt, "PROJ4_GRIDS")) return std::nullopt;
    std::vector<std::string_view> extensions;
    std::string out;
    out.reserve(wkt.size());
    std::size_t end = 0;
    std::string_view word;
    WktRead r = wkt_node(wkt, end, 0, out, extensions, word);
    if (r == WktRead::Refused) return std::nullopt;
    if (r == WktRead::Malformed) {
        if (wkt.find('=') != std::string_view::npos) return std::nullopt;
        return out;
    }
    // ESRI writes a compound system as its parts one after the other,
    // separated by commas ("PROJCS[...],VERTCS[...]"), and GDAL reads them all
    for (;;) {
        std::size_t at = end;
        while (at < wkt.size() && is_c_space(wkt[at])) ++at;
        if (at == wkt.size() || wkt[at] != ',') break;
        std::string next = at > end ? " ," : ",";
        std::size_t after = at + 1;
        WktRead part = wkt_node(wkt, after, 0, next, extensions, word);
        if (part == WktRead::Refused) return std::nullopt;
        if (part == WktRead::Malformed) break;
        out += next;
        end = after;
    }
    bool blank = false;
    for (char c : wkt.substr(end)) {
        if (is_c_space(c)) {
            if (!blank) out += ' ';
            blank = true;
            continue;
        }
        if (c == '=' || !is_ascii(c)) return std::nullopt;
        out += c;
        blank = false;
    }
    for (std::string_view e : extensions)
        if (!proj_string_allowed(unquoted(e))) return std::nullopt;
    return out;
}

}  // namespace orbisk::projection::srs_input
