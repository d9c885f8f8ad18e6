// Screening of the texts that ProjectionHelper hands to GDAL's user-input
// reader (OGRSpatialReference::SetFromUserInput).
//
// That reader takes its input in many forms and, for anything it does not
// recognise, opens the text as a file name (any path, /vsi* virtual files
// such as /vsicurl/ URLs, devices such as /dev/stdin), fetches http(s) URLs,
// reads dictionary files (DICT:file,code), and through PROJ opens init files
// (+init=) and grid files named in the text.  A text passes here only when
// the reader would build the reference from the text itself and PROJ's own
// database: WKT, EPSG and other AUTHORITY:CODE texts, URNs, OGC CRS URLs
// (read locally, never fetched), WMS AUTO codes, the well-known datum names,
// PROJJSON, and PROJ strings.  The branches mirror the order and the prefix
// tests of the reader itself (GDAL 3.x), so that every text that passes
// reaches the same branch, and gives the same result or error, as before.
#pragma once

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <string_view>

namespace orbisk::projection::srs_input {

inline bool starts_ci(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

inline bool equal_ci(std::string_view s, std::string_view t) { return s.size() == t.size() && starts_ci(s, t); }

inline bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// PROJ parameters that name files: init files, grids, deformation models
// and the files of operations such as tinshift (in a pipeline), under names
// PROJ keeps adding to.  PROJ reads `key=value` with or without the leading
// '+', and takes blanks around the '='.  An init file is refused in any
// form; any other parameter is refused when its value is a path.  A bare
// name stands for PROJ's own data, looked up in PROJ's data directories
// (and, failing those, in the working directory, as PROJ does for every
// data file it looks up); no parameter of PROJ's takes a '/' or '\'
// otherwise.
inline bool is_key_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

inline bool names_a_file(std::string_view text) {
    for (std::size_t eq = text.find('='); eq != std::string_view::npos; eq = text.find('=', eq + 1)) {
        std::size_t key_end = eq;
        while (key_end > 0 && is_space(text[key_end - 1])) --key_end;
        std::size_t at = key_end;
        while (at > 0 && is_key_char(text[at - 1])) --at;
        if (at == key_end) continue;
        // the key starts a parameter: at the start, after a blank, a '+'
        // or a quote (a PROJ string inside WKT or JSON)
        if (at > 0) {
            char before = text[at - 1];
            if (!(is_space(before) || before == '+' || before == '"')) continue;
        }
        if (text.substr(at, key_end - at) == "init") return true;
        std::size_t i = eq + 1;
        while (i < text.size() && is_space(text[i])) ++i;
        std::size_t end = i;
        while (end < text.size() && !is_space(text[end]) && text[end] != '"') ++end;
        std::string_view value = text.substr(i, end - i);
        if (contains(value, "/") || contains(value, "\\")) return true;
    }
    // the parameter files of PROJJSON (a string parameter value), when it
    // is a path
    for (std::size_t at = text.find("\"value\""); at != std::string_view::npos; at = text.find("\"value\"", at + 1)) {
        std::size_t i = at + 7;
        while (i < text.size() && is_space(text[i])) ++i;
        if (i >= text.size() || text[i] != ':') continue;
        ++i;
        while (i < text.size() && is_space(text[i])) ++i;
        if (i >= text.size() || text[i] != '"') continue;
        std::size_t end = text.find('"', i + 1);
        std::string_view value = text.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1);
        if (contains(value, "/") || contains(value, "\\")) return true;
    }
    // the grid extension of WKT 1 and the parameter files of WKT 2, when
    // their value is a path
    // (the reader takes their keywords in any case)
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (std::string_view node : {std::string_view("PROJ4_GRIDS"), std::string_view("PARAMETERFILE")}) {
        for (std::size_t at = upper.find(node); at != std::string::npos; at = upper.find(node, at + 1)) {
            std::size_t close = text.find(']', at);
            std::string_view body = text.substr(at, close == std::string_view::npos ? std::string_view::npos : close - at);
            std::size_t comma = body.find(',');
            if (comma == std::string_view::npos) continue;
            std::string_view value = body.substr(comma + 1);
            if (contains(value, "/") || contains(value, "\\")) return true;
        }
    }
    return false;
}

// The first keywords of WKT 1 and WKT 2 texts the reader recognises.
inline constexpr std::string_view wkt_keywords[] = {
    "GEOGCS", "GEOCCS", "PROJCS", "VERT_CS", "COMPD_CS", "LOCAL_CS", "GEODCRS", "GEOGCRS", "GEODETICCRS",
    "GEOGRAPHICCRS", "PROJCRS", "PROJECTEDCRS", "VERTCRS", "VERTICALCRS", "COMPOUNDCRS", "ENGCRS",
    "ENGINEERINGCRS", "BOUNDCRS", "DERIVEDPROJCRS",
};

inline constexpr std::string_view urn_prefixes[] = {
    "urn:ogc:def:crs:", "urn:ogc:def:crs-compound:", "urn:x-ogc:def:crs:", "urn:opengis:crs:",
    "urn:opengis:def:crs:",
};

// OGC CRS URLs: the reader takes the authority and code out of the address
// and looks them up in the database; it does not fetch them.
inline constexpr std::string_view crs_url_prefixes[] = {
    "http://opengis.net/def/crs", "https://opengis.net/def/crs", "http://www.opengis.net/def/crs",
    "https://www.opengis.net/def/crs", "www.opengis.net/def/crs",
};

inline constexpr std::string_view well_known_names[] = {"NAD27", "NAD83", "WGS84", "WGS72"};

// The CRS types that make the reader take a text opening with '{' as PROJJSON.
inline constexpr std::string_view projjson_types[] = {
    "GeodeticCRS", "GeographicCRS", "ProjectedCRS", "VerticalCRS", "CompoundCRS",
    "BoundCRS",    "EngineeringCRS", "ParametricCRS", "TemporalCRS",
};

// True when GDAL's reader builds the spatial reference from `text` without
// opening a file or a network address.  `known_authority` answers whether a
// name is an authority of PROJ's database.
inline bool reads_only_itself(std::string_view text, const std::function<bool(std::string_view)>& known_authority) {
    if (names_a_file(text)) return false;
    std::string_view t = text;
    if (starts_ci(t, "ESRI::")) t.remove_prefix(6);
    for (std::string_view k : wkt_keywords)
        if (starts_ci(t, k)) return true;
    if (starts_ci(t, "EPSG:") || starts_ci(t, "EPSGA:")) return true;
    for (std::string_view p : urn_prefixes)
        if (starts_ci(t, p)) return true;
    for (std::string_view p : crs_url_prefixes)
        if (starts_ci(t, p)) return true;
    if (starts_ci(t, "AUTO:") || starts_ci(t, "OGC:") || starts_ci(t, "CRS:")) return true;
    if (starts_ci(t, "DICT:")) return false;  // a dictionary file
    for (std::string_view n : well_known_names)
        if (equal_ci(t, n)) return true;
    if (!t.empty() && t.front() == '{' && contains(t, "\"type\"")) {
        for (std::string_view type : projjson_types)
            if (contains(t, type)) return true;
    }
    // A PROJ string; an address that carries one is refused all the same.
    if (contains(t, "+proj")) return !contains(t, "://");
    if (equal_ci(t, "osgb:BNG")) return true;
    // AUTHORITY:CODE, split at the last colon as the reader splits it; the
    // reader also takes "IAU:2015:code" for IAU_2015 and "IAU:code" for the
    // one authority whose name starts with "IAU_".
    std::size_t colon = t.rfind(':');
    if (colon != std::string_view::npos && colon > 0) {
        std::string_view prefix = t.substr(0, colon);
        if (known_authority(prefix)) return true;
        std::string joined(prefix);
        std::replace(joined.begin(), joined.end(), ':', '_');
        if (joined != prefix && known_authority(joined)) return true;
    }
    return false;  // the reader would open it as a file name
}

}  // namespace orbisk::projection::srs_input
