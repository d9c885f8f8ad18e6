// Screening of the texts that ProjectionHelper hands to GDAL's user-input
// reader (OGRSpatialReference::SetFromUserInput).
//
// That reader takes its input in many forms and, for anything it does not
// recognise, opens the text as a file name (any path, /vsi* virtual files
// such as /vsicurl/ URLs, devices such as /dev/stdin), fetches http(s) URLs,
// reads dictionary files (DICT:file,code), and through PROJ opens the init
// files, grids and other files that PROJ strings, WKT and PROJJSON name.
// A text passes here only by what it is: the branch the reader would take
// is found by the reader's own order and prefix tests (GDAL 3.x), and the
// text must then have the structure of that branch with nothing in it that
// names a file: WKT (srs_wkt.hpp), PROJJSON (srs_json.hpp), PROJ strings
// (srs_proj_string.hpp, the one list of PROJ parameters allowed), EPSG and
// other AUTHORITY:CODE texts, URNs and OGC CRS URLs (read locally, never
// fetched), WMS AUTO codes and the well-known datum names.  Every text that
// passes reaches the same branch, and gives the same result or error, as
// before.
#pragma once

#include "projection/srs_json.hpp"
#include "projection/srs_proj_string.hpp"
#include "projection/srs_text.hpp"
#include "projection/srs_wkt.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

namespace orbisk::projection::srs_input {

// The first keywords of WKT 1 and WKT 2 texts the reader recognises.
inline constexpr std::string_view wkt_keywords[] = {
    "GEOGCS",      "GEOCCS",      "PROJCS",         "VERT_CS",  "COMPD_CS",       "LOCAL_CS", "GEODCRS",
    "GEOGCRS",     "GEODETICCRS", "GEOGRAPHICCRS",  "PROJCRS",  "PROJECTEDCRS",   "VERTCRS",  "VERTICALCRS",
    "COMPOUNDCRS", "ENGCRS",      "ENGINEERINGCRS", "BOUNDCRS", "DERIVEDPROJCRS",
};

inline constexpr std::string_view urn_prefixes[] = {
    "urn:ogc:def:crs:", "urn:ogc:def:crs-compound:", "urn:x-ogc:def:crs:", "urn:opengis:crs:", "urn:opengis:def:crs:",
};

// OGC CRS URLs: the reader takes the authority and code out of the address
// and looks them up in the database; it does not fetch them.
inline constexpr std::string_view crs_url_prefixes[] = {
    "http://opengis.net/def/crs",      "https://opengis.net/def/crs", "http://www.opengis.net/def/crs",
    "https://www.opengis.net/def/crs", "www.opengis.net/def/crs",
};

inline constexpr std::string_view well_known_names[] = {"NAD27", "NAD83", "WGS84", "WGS72"};

// The CRS types that make the reader take a text opening with '{' as PROJJSON.
inline constexpr std::string_view projjson_types[] = {
    "GeodeticCRS", "GeographicCRS",  "ProjectedCRS",  "VerticalCRS", "CompoundCRS",
    "BoundCRS",    "EngineeringCRS", "ParametricCRS", "TemporalCRS",
};

// A code that PROJ's user-input reader resolves from its database: no '='
// in it, so that no part of it can be read as a PROJ string ("proj=",
// "init=" and the like), wherever the reader looks for one.
inline bool is_code(std::string_view t) { return t.find('=') == std::string_view::npos; }

// An OGC CRS URL, or a compound one ("crs-compound?1=http://...&2=..."):
// no white space, and each '=' followed by a component URL.
inline bool is_crs_url(std::string_view t) {
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (is_c_space(t[i])) return false;
        if (t[i] == '=' && !starts_ci(t.substr(i + 1), "http://") && !starts_ci(t.substr(i + 1), "https://"))
            return false;
    }
    return true;
}

// True when GDAL's reader builds the spatial reference from `text` without
// opening a file or a network address.  `known_authority` answers whether a
// name is an authority of PROJ's database.
inline bool reads_only_itself(std::string_view text, const std::function<bool(std::string_view)>& known_authority) {
    std::string_view t = text;
    if (starts_ci(t, "ESRI::")) t.remove_prefix(6);
    for (std::string_view k : wkt_keywords)
        if (starts_ci(t, k)) return wkt_allowed(t);
    // An EPSG code; with a '+' or '@' the whole text goes to PROJ's
    // user-input reader, which takes a PROJ string after the code.
    if (starts_ci(t, "EPSG:") || starts_ci(t, "EPSGA:")) return is_code(t) || proj_string_allowed(t);
    for (std::string_view p : urn_prefixes)
        if (starts_ci(t, p)) return is_code(t);
    for (std::string_view p : crs_url_prefixes)
        if (starts_ci(t, p)) return is_crs_url(t);
    if (starts_ci(t, "AUTO:") || starts_ci(t, "OGC:") || starts_ci(t, "CRS:")) return is_code(t);
    if (starts_ci(t, "DICT:")) return false;  // a dictionary file
    for (std::string_view n : well_known_names)
        if (equal_ci(t, n)) return true;
    if (!t.empty() && t.front() == '{' && contains(t, "\"type\"")) {
        for (std::string_view type : projjson_types)
            if (contains(t, type)) return projjson_allowed(t);
    }
    if (contains(t, "+proj") || contains(t, "+init")) return proj_string_allowed(t);
    if (equal_ci(t, "osgb:BNG")) return true;
    // AUTHORITY:CODE, split at the last colon as the reader splits it, and
    // looked up in the database alone; the reader also takes
    // "IAU:2015:code" for IAU_2015 and "IAU:code" for the one authority whose
    // name starts with "IAU_".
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
