// PROJ strings as PROJ reads them, and the parameters a caller's PROJ string
// may carry.
//
// PROJ splits a PROJ string into its parameters before either of its parsers
// (the one that builds coordinate reference systems and the one that builds
// operations and checks every string) looks at them: leading and trailing
// blanks and ';' go, a '+' that opens a word goes, every run of white space
// or ';' separates two words, and blanks around '=' and ',' are taken into
// them ("ellps = WGS84" is "ellps=WGS84").  A double quote opens a quoted
// value after '=' and '#' starts a comment; no parameter allowed here takes
// either, so a text holding one is refused whatever PROJ would make of it.
// A word is "key" or "key=value"; "step", "inv", "omit_fwd" and "omit_inv"
// are the words of a pipeline.
#pragma once

#include "projection/srs_text.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbisk::projection::srs_input {

// The parameters of PROJ that name no file: the general parameters of every
// definition (ellipsoid, datum, units, axis order, prime meridian, datum
// shift by towgs84, wrapping), the parameters of each projection, and those
// of the conversions and the transformations that need no grid, as PROJ 9.1
// documents them (proj.org: "Projection parameters", and the parameter list
// of each projection, conversion and transformation), and as the installed
// libproj 9.1 reads them.  Left out, because they name files: init, nadgrids
// (but see nadgrids=@null below), geoidgrids, grids, file, model, xy_grids,
// z_grids, and the parameters of the grid-based operations.  A parameter
// that a later PROJ adds is refused until it is added here.  Sorted (byte
// order), as the lookup requires.
// clang-format off
inline constexpr std::string_view proj_parameters[] = {
    "M", "R", "R_A", "R_V", "R_a", "R_g", "R_h", "R_lat_a", "R_lat_g", "W", "X_0", "Y_0", "Z_0", "a", "abridged",
    "algo", "alpha", "aperture", "approx", "axis", "azi", "b", "convention", "da", "datum", "deg", "df", "dh",
    "dlat", "dlon", "drx", "dry", "drz", "ds", "dtheta", "dx", "dy", "dz", "e", "ellps", "es", "exact", "f",
    "fwd_c", "fwd_origin", "fwd_u", "fwd_v", "gamma", "geoc", "guam", "h", "h_0", "hyperbolic", "inv", "inv_c",
    "inv_origin", "inv_tolerance", "inv_u", "inv_v", "k", "k_0", "lat_0", "lat_1", "lat_2", "lat_3", "lat_b",
    "lat_ts", "lon_0", "lon_1", "lon_2", "lon_3", "lon_wrap", "lonc", "lsat", "m", "mode", "n", "no_cut", "no_defs",
    "no_off", "no_rot", "no_uoff", "north_square", "ns", "o_alpha", "o_lat_1", "o_lat_2", "o_lat_c", "o_lat_p",
    "o_lon_1", "o_lon_2", "o_lon_c", "o_lon_p", "o_proj", "omit_fwd", "omit_inv", "order", "orient", "over", "path",
    "phdg_0", "plat_0", "plon_0", "pm", "proj", "px", "py", "pz", "q", "range", "resolution", "rf", "rot_xy", "rx",
    "ry", "rz", "s", "s11", "s12", "s13", "s21", "s22", "s23", "s31", "s32", "s33", "shape", "slope_lat",
    "slope_lon", "south", "south_square", "step", "sweep", "t_epoch", "t_in", "t_obs", "t_out", "theta", "tilt",
    "title", "to_meter", "toff", "towgs84", "transpose", "tscale", "type", "uneg", "units", "v_1", "v_2", "v_3",
    "v_4", "vneg", "vto_meter", "vunits", "wktext", "x", "x_0", "xoff", "xy_in", "xy_out", "y", "y_0", "yoff", "z",
    "z_in", "z_out", "zoff", "zone",
};
// clang-format on
static_assert(std::is_sorted(std::begin(proj_parameters), std::end(proj_parameters)));

inline bool is_proj_parameter(std::string_view key) {
    return std::binary_search(std::begin(proj_parameters), std::end(proj_parameters), key);
}

// The characters those parameters take: names (of projections, ellipsoids,
// datums, units, prime meridians), numbers in decimal or exponent form,
// angles in PROJ's degree-minute notation (30d15'N), and comma lists
// (towgs84, order).
inline bool is_value_char(char c) {
    return is_alnum(c) || c == '.' || c == ',' || c == '_' || c == '+' || c == '-' || c == '\'';
}

// PROJ's own null grid, which names no file: the usual companion of Web
// Mercator definitions (+nadgrids=@null).
inline constexpr std::string_view null_grid = "@null";

// One word of a PROJ string as PROJ splits it, and whether the caller wrote
// a '+' right before it (PROJ drops it).
struct ProjWord {
    std::string text;
    bool plus = false;
};

// The words of a PROJ string, split as PROJ splits them (its pj_chomp,
// pj_shrink and pj_trim_argc, for a text without quotes or comments).
inline std::vector<ProjWord> proj_split(std::string_view text) {
    auto blank = [](char c) { return is_c_space(c) || c == ';'; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin + 1 && blank(text[end - 1])) --end;
    // Runs of white space and ';' become one blank; a '+' opening a word
    // (at the start or after white space) is dropped.  `plus` says, for
    // every character kept, that a '+' was dropped right before it.
    std::string shrunk;
    std::vector<bool> plus;
    bool ws = false, dropped = false;
    for (std::size_t j = begin; j < end; ++j) {
        char c = text[j];
        if (c == '+' && (shrunk.empty() || ws)) {
            c = ' ';
            dropped = true;
        }
        if (blank(c)) {
            if (!ws && !shrunk.empty()) {
                shrunk += ' ';
                plus.push_back(false);
            }
            ws = true;
        } else {
            ws = false;
            shrunk += c;
            plus.push_back(dropped);
            dropped = false;
        }
    }
    // Blanks on either side of '=' and ',' are taken into them.
    std::string joined;
    std::vector<bool> joined_plus;
    for (std::size_t k = 0; k < shrunk.size(); ++k) {
        char c = shrunk[k];
        if (!joined.empty() && (c == '=' || c == ',')) {
            if (joined.back() == ' ') {
                joined.back() = c;
                joined_plus.back() = false;
            } else {
                joined += c;
                joined_plus.push_back(false);
            }
            continue;
        }
        if (c == ' ' && !joined.empty() && (joined.back() == '=' || joined.back() == ',')) continue;
        joined += c;
        joined_plus.push_back(plus[k]);
    }
    std::vector<ProjWord> words;
    std::size_t at = 0;
    while (at <= joined.size() && !joined.empty()) {
        std::size_t blank_at = joined.find(' ', at);
        if (blank_at == std::string::npos) blank_at = joined.size();
        words.push_back({std::string(joined, at, blank_at - at), at < joined.size() && joined_plus[at]});
        at = blank_at + 1;
    }
    return words;
}

inline std::vector<std::string> proj_words(std::string_view text) {
    std::vector<std::string> words;
    for (ProjWord& w : proj_split(text)) words.push_back(std::move(w.text));
    return words;
}

// The white space PROJ's user-input reader drops from the start of a text
// before it looks at it (blanks, tabs, line ends; not ';').
inline std::size_t proj_leading_blanks(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && (text[n] == ' ' || text[n] == '\t' || text[n] == '\r' || text[n] == '\n')) ++n;
    return n;
}

// PROJ reads a text that opens with "+title=" (its value not quoted) and
// holds a blank before its first " +" as a title that runs up to that " +",
// kept as written: "+title=x south +proj=utm" is the title "x south" and a
// northern zone.  GDAL's reader hands PROJ a caller's PROJ string with
// " +type=crs" appended when it holds no "type=crs" (`appended`): a title
// with no " +" after it then runs to the end of the caller's text.  The
// position of that " +" in `text` (its end, for the appended one), or 0
// when PROJ reads no such title.
inline std::size_t proj_title_end(std::string_view text, bool appended = false) {
    constexpr std::string_view title = "+title=";
    const std::size_t from = proj_leading_blanks(text);
    std::string_view t = text.substr(from);
    if (!t.starts_with(title) || t.size() == title.size() || t[title.size()] == '"') return 0;
    std::size_t plus = t.find(" +", 1);
    if (plus == std::string_view::npos && appended && !contains(text, "type=crs")) plus = t.size();
    const std::size_t space = t.find(' ');
    if (plus == std::string_view::npos || space == std::string_view::npos || space >= plus) return 0;
    return from + plus;
}

// A title is a name and nothing else; it is taken when it is made of
// letters, digits, blanks and a few marks of punctuation, so that a reader
// splitting it into words instead finds nothing in it but bare words.
inline bool proj_title_allowed(std::string_view title) {
    for (char c : title)
        if (!is_alnum(c) && c != ' ' && c != '_' && c != '-' && c != '.' && c != ',' && c != ':' && c != '(' &&
            c != ')')
            return false;
    return true;
}

// An authority code word ("EPSG:4326", "IGNF:LAMB93"), which PROJ takes as a
// parameter it does not know when a PROJ string follows it.
inline bool is_authority_code_word(std::string_view w) {
    std::size_t colon = w.find(':');
    if (colon == 0 || colon == std::string_view::npos || colon + 1 == w.size()) return false;
    for (std::size_t i = 0; i < colon; ++i)
        if (!is_alnum(w[i]) && w[i] != '_') return false;
    for (std::size_t i = colon + 1; i < w.size(); ++i) {
        char c = w[i];
        if (!is_alnum(c) && c != '.' && c != '_' && c != ':' && c != '+' && c != '-') return false;
    }
    return true;
}

// True when `w` is a parameter of the list, with or without a value made of
// the characters parameters take (the null grid aside).
inline bool proj_word_allowed(std::string_view w) {
    std::size_t eq = w.find('=');
    std::string_view key = w.substr(0, eq);
    if (eq == std::string_view::npos) return is_proj_parameter(key);
    std::string_view value = w.substr(eq + 1);
    if (key == "nadgrids" && value == null_grid) return true;
    if (!is_proj_parameter(key)) return false;
    return std::all_of(value.begin(), value.end(), is_value_char);
}

// True when every word of `text` is allowed (proj_word_allowed); the first
// word may be an authority code, and a title that PROJ reads as one
// (proj_title_end, `appended` as there) is allowed by its characters.
inline bool proj_string_allowed(std::string_view text, bool appended = false) {
    if (std::size_t end = proj_title_end(text, appended)) {
        const std::size_t begin = proj_leading_blanks(text) + 7;
        if (!proj_title_allowed(text.substr(begin, end - begin))) return false;
        text.remove_prefix(end);
    }
    std::vector<std::string> words = proj_words(text);
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string_view w = words[i];
        if (proj_word_allowed(w)) continue;
        if (i == 0 && w.find('=') == std::string_view::npos && is_authority_code_word(w)) continue;
        return false;
    }
    return true;
}

// The operation methods PROJ runs as PROJ strings when it makes a
// transformation: a method named "PROJ-based operation method: <PROJ
// string>" (or its approximate twin), and one named "PROJ <step> <word>
// ...", whose words PROJ splits at single blanks and runs as the step
// "+proj=<step>" with those words, and with the names of the method's
// parameters as further keys.  True when `name` is not such a method, or
// is one whose PROJ string passes here as every caller's PROJ string must;
// a name spelt like them in another way (other letter case, white space
// first or within) is not allowed, since nothing of the database is named
// so.
// `parameters` are the names of the parameters given with the method.
inline bool proj_method_allowed(std::string_view name, const std::vector<std::string_view>& parameters) {
    std::string_view n = name;
    while (!n.empty() && is_c_space(n.front())) n.remove_prefix(1);
    if (!starts_ci(n, "PROJ")) return true;
    // "PROJ_mill" (the ESRI spelling of the database's own "PROJ mill"),
    // "Projection ...": no reader runs them
    if (n.size() > 4 && !is_c_space(n[4]) && n[4] != '-') return true;
    for (std::string_view p : parameters)
        if (!is_proj_parameter(p)) return false;
    for (std::string_view prefix : {std::string_view("PROJ-based operation method: "),
                                    std::string_view("PROJ-based operation method (approximate): ")}) {
        if (!name.starts_with(prefix)) continue;
        std::string_view s = name.substr(prefix.size());
        for (char c : s)
            if (!is_ascii(c) || (is_control(c) && !is_c_space(c))) return false;
        // every word as a key, a title's too
        return !contains(s, "title=") && proj_string_allowed(s);
    }
    if (!name.starts_with("PROJ ")) return false;
    bool step = true;
    for (std::size_t at = 5; at <= name.size();) {
        std::size_t blank = name.find(' ', at);
        if (blank == std::string_view::npos) blank = name.size();
        std::string_view token = name.substr(at, blank - at);
        if (token.empty() || !printable_ascii(token)) return false;
        if (!proj_word_allowed(step ? "proj=" + std::string(token) : std::string(token))) return false;
        step = false;
        at = blank + 1;
    }
    return !step;
}

// PROJ takes what follows "PROJ CRS string: " in a system's remarks, up to
// the next ". " or the end, as the system's PROJ string, and reads it when
// the system is written as a PROJ string (a transformation is made, GDAL
// exports it).  True when `remarks` holds no such string, or one that
// passes as every caller's PROJ string must; a remark spelling the marker
// in another letter case is not allowed either.
inline bool proj_remarks_allowed(std::string_view remarks) {
    constexpr std::string_view marker = "PROJ CRS string: ";
    const std::size_t at = remarks.find(marker);
    if (at == std::string_view::npos) return !contains_ci(remarks, "PROJ CRS string:");
    std::string_view s = remarks.substr(at + marker.size());
    s = s.substr(0, s.find(". "));
    for (char c : s)
        if (!is_ascii(c) || (is_control(c) && !is_c_space(c))) return false;
    return !contains(s, "title=") && proj_string_allowed(s);
}

// True when PROJ's user-input reader takes `text` as a PROJ string (its own
// test, on the text without its leading white space, before any splitting).
inline bool proj_reads_as_proj_string(std::string_view text) {
    text.remove_prefix(proj_leading_blanks(text));
    std::string_view w = text;
    if (!w.empty() && w.front() == '+') w.remove_prefix(1);
    return w.starts_with("proj=") || w.starts_with("init=") || w.starts_with("title=") || contains(text, " +proj=") ||
           contains(text, " proj=") || contains(text, " +init=") || contains(text, " init=");
}

// The PROJ string GDAL is given for an allowed one: its words re-joined by
// single blanks, each after a '+' where the caller wrote one before it (an
// authority code opening the text without one keeps the branch GDAL's
// reader takes for it), and a title that PROJ reads as one kept as written
// (in the text GDAL hands it).  PROJ splits it into the same words, and it
// is never longer than the caller's text, so that it stays within GDAL's
// limits where the caller's text did.  Refused when PROJ would take the
// caller's text for something else than a PROJ string (it then fails to
// read it) but the canonical one for a PROJ string.
inline std::optional<std::string> proj_string_canonical(std::string_view text) {
    for (char c : text)
        if (!is_ascii(c) || (is_control(c) && !is_c_space(c))) return std::nullopt;
    if (!proj_string_allowed(text, true)) return std::nullopt;
    std::string out;
    std::string_view rest = text;
    if (std::size_t end = proj_title_end(text, true)) {
        out.assign(text.substr(0, end));
        rest.remove_prefix(end);
    }
    const std::vector<ProjWord> words = proj_split(rest);
    for (const ProjWord& w : words) {
        if (!out.empty()) out += ' ';
        if (w.plus) out += '+';
        out += w.text;
    }
    if (rest.size() < text.size() && words.empty()) out += " +";  // the title's end, as the caller's
    // A text that PROJ reads without a title (";" before "+title=", say)
    // must not gain one: the blanks before the first " +" become ';', at
    // which PROJ splits words too.
    if (rest.size() == text.size()) {
        const std::size_t end = proj_title_end(out, true);
        for (std::size_t k = 0; k < end; ++k)
            if (out[k] == ' ') out[k] = ';';
    }
    // a text PROJ would not read as a PROJ string ("++proj=", "a;+proj=")
    // fails in PROJ; its canonical form must not be read as one either
    if (proj_reads_as_proj_string(out) != proj_reads_as_proj_string(text)) return std::nullopt;
    return out;
}

}  // namespace orbisk::projection::srs_input
