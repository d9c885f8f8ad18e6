// WKT texts as PROJ's WKT reader splits them, and what a caller's WKT may
// carry.
//
// The reader (PROJ's WKTNode) takes a node as a word followed by its
// children between '[' and ']' or '(' and ')', separated by commas; a word
// runs up to a bracket, a comma or white space, and a double quote opens a
// quoted part in which those do not count and a doubled quote stands for
// one.  Keywords are read in any letter case.
//
// A WKT text names files, or is read again, in these ways:
// - the PARAMETERFILE nodes of WKT 2 and the PROJ4_GRIDS extension of WKT 1
//   (a datum's grid list): refused wherever the words appear (in a name
//   too);
// - the PROJ4 extension of WKT 1, whose PROJ string the reader hands to
//   PROJ's PROJ-string parser: the PROJ string of every PROJ4 extension, at
//   any depth, must pass as a PROJ string;
// - an operation method that PROJ runs as a PROJ string (METHOD of WKT 2,
//   PROJECTION of WKT 1, in a conversion, a derived system or a bound
//   system's transformation): its PROJ string, with the names of its
//   PARAMETER nodes as keys, must pass (proj_method_allowed);
// - a geoid model named "PROJ <file>", which PROJ opens as a grid: refused;
// - a PROJ string in a system's remarks (REMARK), which PROJ reads as the
//   system's own: must pass (proj_remarks_allowed);
// - an identifier (AUTHORITY of WKT 1, ID of WKT 2): GDAL joins the
//   system's own into "NAME:CODE" and reads it again as user input when it
//   makes a transformation, and an identifier below the root becomes the
//   root's in a part of the system; its name must be an authority of PROJ's
//   database exactly as the database spells it, and its code a plain token,
//   so that the joined text is a look-up in the database and nothing else;
// - a text holding "CENTER_LONG" anywhere (a name is enough) is also read
//   by GDAL's own node reader, which drops every double quote and writes
//   the system back from what it read: a quoted string may hold no doubled
//   quote, and no keyword is quoted, so that both readers see the same
//   words ("PROJ""4" is PROJ4 to GDAL, "EXTENSION"[ a keyword).  The one
//   exception is the text of an AREA node in a text that GDAL's node
//   reader does not read (no "CENTER_LONG"): the one place where the
//   database's texts hold a double quote.  That reader's white space is
//   blank, tab, CR and LF; PROJ's also the vertical tab and the form feed,
//   which are refused anywhere in WKT, so that both readers split the
//   words alike.
// GDAL is given the text written anew from the nodes read (srs_input.hpp):
// PROJ's reader also takes U+201C and U+201D as quotes, which the whole
// screen refuses.
#pragma once

#include "projection/srs_proj_string.hpp"
#include "projection/srs_text.hpp"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <functional>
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

// A code of an authority's system as the database writes them: letters,
// digits, '_', '.', '-'.
inline bool is_plain_code(std::string_view code) {
    if (code.empty()) return false;
    for (char c : code)
        if (!is_alnum(c) && c != '_' && c != '.' && c != '-') return false;
    return true;
}

enum class WktRead { Node, Malformed, Refused };

// A word as the canonical text carries it: unquoted, printable ASCII with no
// quote; quoted, one string from its first character to its last holding
// no control character and, unless `doubled` allows it, no doubled quote
// (which stands for one).  A string that runs to the end of the text is
// taken as it is: the reader then fails there.
inline bool wkt_word_allowed(std::string_view w, bool at_end, bool doubled) {
    if (w.find('"') == std::string_view::npos) return printable_ascii(w);
    if (w.front() != '"') return false;
    for (std::size_t k = 1; k < w.size(); ++k) {
        if (is_control(w[k])) return false;
        if (w[k] != '"') continue;
        if (k + 1 < w.size() && w[k + 1] == '"') {
            if (!doubled) return false;
            ++k;
            continue;
        }
        return k + 1 == w.size();
    }
    return at_end;
}

// What a node tells its parent: its word and, when it has children, the
// word of its first child.
struct WktChild {
    std::string_view word;
    std::string_view first, second, third;  // the words of its first children
    bool third_leaf = false;
    bool node = false;
};

// The database's geodetic systems that are not geographic (geocentric and
// other), by authority and code, and the identifiers a geographic system
// may therefore not carry: PROJ, making a transformation, looks a
// geographic system up again by its identifier, and when the system of
// that code is already in its cache (GDAL's reading of the joined
// "NAME:CODE" put it there) it hands back a geographic system that is
// none, and PROJ 9.1 and plain GDAL crash on it.  PROJ reads an
// identifier's authority with its version ("IAU" and "2015" are IAU_2015),
// and the authorities it knows in any letter case: the test takes the
// authority and the version as written, and the code as the database
// compares it (database_code).
using NotGeographic = std::function<bool(std::string_view, std::string_view, std::string_view)>;

// An identifier's code as PROJ's database compares it with its own.  The
// code columns of proj.db have integer affinity, so SQLite takes a code
// that reads as a number for that number: "04978", "4978.", "4978.0" and
// "4.978e3" name the system 4978.  The integer in plain digits for such a
// code, and the code as written otherwise (a text code is compared byte
// for byte).  A value within two units in the last place of an integer
// counts as that integer, so that the rounding of SQLite's own conversion
// cannot make it another.
inline std::string database_code(std::string_view code) {
    // SQLite's numeric text: white space, a sign, digits with at most one
    // point (one digit at least), an exponent, white space
    const std::size_t n = code.size();
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t from = i;
        while (i < n && code[i] >= '0' && code[i] <= '9') ++i;
        return i - from;
    };
    while (i < n && is_c_space(code[i])) ++i;
    std::size_t start = i;
    if (i < n && (code[i] == '+' || code[i] == '-')) ++i;
    if (i > start && code[start] == '+') ++start;  // from_chars takes no '+'
    std::size_t mantissa = digits();
    if (i < n && code[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return std::string(code);
    if (i < n && (code[i] == 'e' || code[i] == 'E')) {
        ++i;
        if (i < n && (code[i] == '+' || code[i] == '-')) ++i;
        if (digits() == 0) return std::string(code);
    }
    const std::size_t end = i;
    while (i < n && is_c_space(code[i])) ++i;
    if (i != n) return std::string(code);
    double value = 0;
    const auto read = std::from_chars(code.data() + start, code.data() + end, value);
    if (read.ec != std::errc() || read.ptr != code.data() + end || !std::isfinite(value)) return std::string(code);
    const double whole = std::nearbyint(value);
    if (std::fabs(whole) >= 0x1p63 ||
        std::fabs(value - whole) > 2 * (std::nextafter(std::fabs(whole), INFINITY) - std::fabs(whole)))
        return std::string(code);
    return std::to_string(static_cast<long long>(whole));
}

// The reading of one WKT text into its canonical form (wkt_canonical).
struct WktScan {
    std::string_view wkt;
    const std::function<bool(std::string_view)>& authority;
    const NotGeographic& not_geographic;
    bool area_quotes;  // an AREA's text may hold a doubled quote
    std::string out;
    std::vector<std::string_view> extensions;

    // The rules of a node that has been read whole: its word and children,
    // and the word of its parent.
    bool node_allowed(std::string_view word, const std::vector<WktChild>& children, std::string_view parent) {
        const std::string_view keyword = unquoted(word);
        if (equal_ci(keyword, "AUTHORITY") || equal_ci(keyword, "ID")) {
            if (!children.empty() && (children[0].node || !authority(unquoted(children[0].word)))) return false;
            if (children.size() >= 2 && (children[1].node || !is_plain_code(unquoted(children[1].word)))) return false;
        }
        if (equal_ci(keyword, "REMARK") && !children.empty() && !proj_remarks_allowed(unquoted(children[0].word)))
            return false;
        if (equal_ci(keyword, "GEOIDMODEL") && !children.empty()) {
            std::string_view name = unquoted(children[0].word);
            while (!name.empty() && is_c_space(name.front())) name.remove_prefix(1);
            if (starts_ci(name, "PROJ")) return false;
        }
        if (geographic(keyword, children, unquoted(parent)))
            for (const WktChild& c : children) {
                const std::string_view k = unquoted(c.word);
                if (c.node && (equal_ci(k, "AUTHORITY") || equal_ci(k, "ID")) &&
                    not_geographic(unquoted(c.first), unquoted(c.second), c.third_leaf ? unquoted(c.third) : ""))
                    return false;
            }
        std::vector<std::string_view> parameters;
        for (const WktChild& c : children)
            if (c.node && equal_ci(unquoted(c.word), "PARAMETER")) parameters.push_back(unquoted(c.first));
        for (const WktChild& c : children) {
            const std::string_view k = unquoted(c.word);
            if (c.node && (equal_ci(k, "METHOD") || equal_ci(k, "PROJECTION")) &&
                !proj_method_allowed(unquoted(c.first), parameters))
                return false;
        }
        if (children.size() >= 2 && equal_ci(keyword, "EXTENSION") && equal_ci(unquoted(children[0].word), "PROJ4"))
            for (std::size_t k = 1; k < children.size(); ++k) extensions.push_back(children[k].word);
        return true;
    }

    // Whether PROJ builds from the node a geographic system that it may look
    // up again: the keywords of one, or of a geodetic system whose coordinate
    // system is ellipsoidal (or not given); the base of a projected system
    // is not looked up (WKT 2 names it BASEGEODCRS, WKT 1 has it in PROJCS).
    static bool geographic(std::string_view keyword, const std::vector<WktChild>& children, std::string_view parent) {
        if (equal_ci(parent, "PROJCS")) return false;
        for (std::string_view k : {"GEOGCS", "GEOGCRS", "GEOGRAPHICCRS"})
            if (equal_ci(keyword, k)) return true;
        bool geodetic = false;
        for (std::string_view k : {"GEODCRS", "GEODETICCRS"}) geodetic = geodetic || equal_ci(keyword, k);
        if (!geodetic) return false;
        for (const WktChild& c : children)
            if (c.node && equal_ci(unquoted(c.word), "CS")) return equal_ci(unquoted(c.first), "ellipsoidal");
        return true;
    }

    // Reads one node from `i` as the reader does (its WKTNode::createFrom,
    // step by step) and appends it to `out` in the canonical form: the words
    // and separators as read, the brackets of the caller's kind, one blank
    // where the caller had white space.  The readers test the raw text for
    // marks such as "AXIS[" or "GEOGCS[\"GCS_" (PROJ guesses the dialect of
    // WKT 1 from them), so square brackets everywhere, or white space
    // dropped, could read otherwise.  `parent` is the word of the node this
    // one is the child number `index` of.  A child (level > 0) may end at a
    // comma, which it takes, or at a closing bracket, which it leaves to its
    // parent.  Malformed: the reader fails on the text (it then builds
    // nothing), and `out` holds what it read up to that point followed by
    // the character it failed at, so that it fails there in the same way.
    WktRead node(std::size_t& i, int level, std::string_view parent, std::size_t index, WktChild& self) {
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
        const std::string_view word = wkt.substr(start, i - start);
        self = WktChild{word, {}, {}, {}, false, false};
        const bool area_text = area_quotes && index == 0 && equal_ci(unquoted(parent), "AREA");
        if (!wkt_word_allowed(word, i == wkt.size(), area_text)) return WktRead::Refused;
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
        // A keyword is never quoted: GDAL's node reader drops the quotes
        // (where PROJ's sees no keyword), and writes the keyword of a node
        // with children back without them, so that what a quoted one holds
        // would be read as structure.
        if ((wkt[i] == '[' || wkt[i] == '(') && word.find('"') != std::string_view::npos) return WktRead::Refused;
        if (wkt[i] != '[' && wkt[i] != '(') {
            // the character the reader stops at (after the blank that ended
            // the word, or a bracket or comma)
            if (!is_ascii(wkt[i])) return WktRead::Refused;
            out += wkt[i];
            return WktRead::Malformed;
        }
        out += wkt[i];
        std::vector<WktChild> children;
        i = skip(i + 1);
        while (i < wkt.size() && !closes(wkt[i])) {
            WktChild child;
            WktRead r = node(i, level + 1, word, children.size(), child);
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
        self.node = true;
        if (!children.empty()) self.first = children[0].word;
        if (children.size() >= 2) self.second = children[1].word;
        if (children.size() >= 3) {
            self.third = children[2].word;
            self.third_leaf = !children[2].node;
        }
        return node_allowed(word, children, parent) ? WktRead::Node : WktRead::Refused;
    }
};

// The WKT text GDAL is given for a caller's WKT, or nothing when it is
// refused by the rules above or is deeper than max_nesting.  `authority`
// answers whether a name is an authority of PROJ's database,
// `not_geographic` whether an identifier names a geodetic system of the
// database that is not geographic.  A text the
// reader cannot read is given as far as the reader gets, when it holds no
// '=' (no PROJ string can hide in it), so that GDAL's own error comes back.
// What follows the nodes, which no reader builds anything from but the
// dialect test sees, is kept with its white space made one blank, when it
// is plain ASCII with no '='.  The canonical text is never longer than the
// caller's.
inline std::optional<std::string> wkt_canonical(std::string_view wkt,
                                                const std::function<bool(std::string_view)>& authority,
                                                const NotGeographic& not_geographic) {
    if (contains_ci(wkt, "PARAMETERFILE") || contains_ci(wkt, "PROJ4_GRIDS")) return std::nullopt;
    // White space is what every reader agrees on: GDAL's node reader takes
    // a vertical tab or a form feed into the word beside it, where PROJ's
    // reader (isspace) and the scan below take it for white space, which
    // the canonical text writes as a blank: a node that the caller's text
    // hides from GDAL's reader would be seen in the canonical one.  No text
    // of the database holds either, and a quoted string may hold no
    // control character anyway.
    if (wkt.find_first_of("\v\f") != std::string_view::npos) return std::nullopt;
    // GDAL's node reader runs on a text holding "CENTER_LONG" (its own test)
    WktScan scan{wkt, authority, not_geographic, !contains(wkt, "CENTER_LONG"), {}, {}};
    scan.out.reserve(wkt.size());
    std::size_t end = 0;
    WktChild root;
    WktRead r = scan.node(end, 0, {}, 0, root);
    if (r == WktRead::Refused) return std::nullopt;
    if (r == WktRead::Malformed) {
        if (wkt.find('=') != std::string_view::npos) return std::nullopt;
        return std::move(scan.out);
    }
    // ESRI writes a compound system as its parts one after the other,
    // separated by commas ("PROJCS[...],VERTCS[...]"), and GDAL reads them all
    for (;;) {
        std::size_t at = end;
        while (at < wkt.size() && is_c_space(wkt[at])) ++at;
        if (at == wkt.size() || wkt[at] != ',') break;
        const std::size_t kept = scan.out.size();
        scan.out += at > end ? " ," : ",";
        std::size_t after = at + 1;
        WktRead part = scan.node(after, 0, {}, 0, root);
        if (part == WktRead::Refused) return std::nullopt;
        if (part == WktRead::Malformed) {
            scan.out.resize(kept);
            break;
        }
        end = after;
    }
    std::string& out = scan.out;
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
    for (std::string_view e : scan.extensions)
        if (!proj_string_allowed(unquoted(e))) return std::nullopt;
    return std::move(scan.out);
}

}  // namespace orbisk::projection::srs_input
