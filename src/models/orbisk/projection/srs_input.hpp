// Screening of the texts that ProjectionHelper hands to GDAL's user-input
// reader (OGRSpatialReference::SetFromUserInput).
//
// That reader takes its input in many forms and, for anything it does not
// recognise, opens the text as a file name (any path, /vsi* virtual files
// such as /vsicurl/ URLs, devices such as /dev/stdin), fetches http(s) URLs,
// reads dictionary files (DICT:file,code), and through PROJ opens the init
// files, grids and other files that PROJ strings, WKT and PROJJSON name.
// A text passes here only by what it is: the branch the reader would take
// is found by the reader's own order and prefix tests (GDAL 3.6), and the
// text must then have the structure of that branch with nothing in it that
// names a file: WKT (srs_wkt.hpp), PROJJSON (srs_json.hpp), PROJ strings
// (srs_proj_string.hpp, the one list of PROJ parameters allowed), EPSG and
// other AUTHORITY:CODE texts, URNs and OGC CRS URLs (read locally, never
// fetched), WMS AUTO codes and the well-known datum names.  GDAL is then
// given not the caller's text but one written anew from what the screen
// read, in one form per branch, so that a character some reader takes
// otherwise than the screen (a NUL, a typographic quote, an escape) cannot
// reach it: what GDAL reads is what was checked.  Every text that passes
// reaches the same branch, and gives the same result or error, as the
// caller's own text would.
#pragma once

#include "projection/srs_json.hpp"
#include "projection/srs_proj_string.hpp"
#include "projection/srs_text.hpp"
#include "projection/srs_wkt.hpp"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orbisk::projection::srs_input {

// The first keywords of WKT 1 and WKT 2 texts the reader recognises.
inline constexpr std::string_view wkt_keywords[] = {
    "GEOGCS",      "GEOCCS",      "PROJCS",         "VERT_CS",  "COMPD_CS",       "LOCAL_CS", "GEODCRS",
    "GEOGCRS",     "GEODETICCRS", "GEOGRAPHICCRS",  "PROJCRS",  "PROJECTEDCRS",   "VERTCRS",  "VERTICALCRS",
    "COMPOUNDCRS", "ENGCRS",      "ENGINEERINGCRS", "BOUNDCRS", "DERIVEDPROJCRS",
};

// The URN prefixes GDAL 3.6's reader reads as URNs, and the compound URN
// ("urn:ogc:def:crs,crs:EPSG::4326,crs:EPSG::5773") that it hands to PROJ.
// GDAL 3.6 opens as a file name a text opening "urn:ogc:def:crs-compound:",
// or "urn:ogc:def:crs," followed by anything but "crs:".
inline constexpr std::string_view urn_prefixes[] = {
    "urn:ogc:def:crs:", "urn:x-ogc:def:crs:", "urn:opengis:crs:", "urn:opengis:def:crs:", "urn:ogc:def:crs,crs:",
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

// The EPSG code GDAL's reader takes from "EPSG:" or "EPSGA:" without a '+'
// or '@': the C library's atoi of what follows the prefix.
inline std::string epsg_code(std::string_view prefix, std::string_view rest) {
    std::string digits(rest);
    return std::string(prefix) + std::to_string(static_cast<int>(std::strtol(digits.c_str(), nullptr, 10)));
}

// An authority name as GDAL's reader matches the part before the last colon
// of an AUTHORITY:CODE text: exactly; as the start of a versioned name
// ("IAU" for "IAU_2015"); or, with its colons for underscores, exactly
// ("IAU:2015" for "IAU_2015").
inline bool authority_prefix(std::string_view prefix, const std::function<bool(std::string_view)>& exact,
                             const std::function<bool(std::string_view)>& versioned) {
    if (exact(prefix) || versioned(prefix)) return true;
    if (prefix.find(':') == std::string_view::npos) return false;
    std::string joined(prefix);
    std::replace(joined.begin(), joined.end(), ':', '_');
    return exact(joined);
}

// The branches of GDAL's user-input reader, in the order of its tests.
enum class Branch { Wkt, Epsg, Urn, CrsUrl, Code, Dict, Name, Json, ProjString, Grid, AuthorityCode, File };

// The branch GDAL's reader takes for a text (after the "ESRI::" it drops
// first), by its own order and prefix tests (GDAL 3.6).  `exact` and
// `versioned` as below.
inline Branch reader_branch(std::string_view t, const std::function<bool(std::string_view)>& exact,
                            const std::function<bool(std::string_view)>& versioned) {
    for (std::string_view k : wkt_keywords)
        if (starts_ci(t, k)) return Branch::Wkt;
    if (starts_ci(t, "EPSG:") || starts_ci(t, "EPSGA:")) return Branch::Epsg;
    for (std::string_view p : urn_prefixes)
        if (starts_ci(t, p)) return Branch::Urn;
    for (std::string_view p : crs_url_prefixes)
        if (starts_ci(t, p)) return Branch::CrsUrl;
    if (starts_ci(t, "AUTO:") || starts_ci(t, "OGC:") || starts_ci(t, "CRS:")) return Branch::Code;
    if (starts_ci(t, "DICT:")) return Branch::Dict;
    for (std::string_view n : well_known_names)
        if (equal_ci(t, n)) return Branch::Name;
    if (!t.empty() && t.front() == '{' && contains(t, "\"type\""))
        for (std::string_view type : projjson_types)
            if (contains(t, type)) return Branch::Json;
    if (contains(t, "+proj") || contains(t, "+init")) return Branch::ProjString;
    if (equal_ci(t, "osgb:BNG")) return Branch::Grid;
    // AUTHORITY:CODE, split at the last colon as the reader splits it
    const std::size_t colon = t.rfind(':');
    if (colon != std::string_view::npos && colon > 0 && authority_prefix(t.substr(0, colon), exact, versioned))
        return Branch::AuthorityCode;
    return Branch::File;
}

// The canonical form of a text of the branch `branch` (after its "ESRI::"),
// or nothing when it is refused (canonical_input).
inline std::optional<std::string> canonical_body(std::string_view t, Branch branch,
                                                 const std::function<bool(std::string_view)>& exact,
                                                 const std::function<bool(std::string_view)>& versioned,
                                                 const NotGeographic& not_geographic) {
    // the codes, URNs and names: printable ASCII, taken as they are
    auto code = [&](bool allowed) -> std::optional<std::string> {
        if (!allowed || !printable_ascii(t)) return std::nullopt;
        return std::string(t);
    };
    // The authority of an identifier that WKT or PROJJSON carries: GDAL joins
    // it with its code and reads "NAME:CODE" again, which must then be a
    // look-up in the database as the AUTHORITY:CODE texts below are (GDAL
    // writes the authority "IAU" for IAU_2015's systems), or an EPSG code,
    // whose prefix GDAL's reader takes in any letter case.
    const auto identifier_authority = [&](std::string_view name) {
        return equal_ci(name, "EPSG") || authority_prefix(name, exact, versioned);
    };
    switch (branch) {
    case Branch::Wkt: {
        std::optional<std::string> wkt = wkt_canonical(t, identifier_authority, not_geographic);
        // GDAL refuses a WKT text longer than 100,000 bytes: a shorter
        // canonical text must not pass where the caller's did not
        if (wkt && t.size() > 100000 && wkt->size() < t.size()) wkt->append(t.size() - wkt->size(), ' ');
        return wkt;
    }
    case Branch::Epsg: {
        // An EPSG code; with a '+' or '@' the whole text goes to PROJ's
        // user-input reader, which takes a PROJ string after the code.
        if (t.find('+') != std::string_view::npos || t.find('@') != std::string_view::npos)
            return is_code(t) ? code(true) : proj_string_canonical(t);
        if (!is_code(t) && !proj_string_allowed(t)) return std::nullopt;
        if (!std::all_of(t.begin(), t.end(), is_ascii)) return std::nullopt;
        const std::size_t at = starts_ci(t, "EPSG:") ? 5 : 6;
        return epsg_code(t.substr(0, at), t.substr(at));
    }
    case Branch::Urn:
    case Branch::Code: return code(is_code(t));
    case Branch::CrsUrl: return code(is_crs_url(t));
    case Branch::Dict: return std::nullopt;  // a dictionary file
    case Branch::Name:
    case Branch::Grid: return code(true);
    case Branch::Json: return projjson_canonical(t, identifier_authority, not_geographic);
    case Branch::ProjString: {
        std::optional<std::string> proj = proj_string_canonical(t);
        // GDAL refuses a PROJ string of 10,000 bytes or more: the canonical
        // text, never longer than the caller's, is made as long when the
        // caller's was refused
        if (proj && t.size() >= 10000 && proj->size() < t.size()) proj->append(t.size() - proj->size(), ' ');
        return proj;
    }
    case Branch::AuthorityCode: {
        // looked up in the database alone
        if (!printable_ascii(t)) return std::nullopt;
        const std::size_t colon = t.rfind(':');
        return std::string(t.substr(0, colon)) + ":" + std::string(t.substr(colon + 1));
    }
    case Branch::File: break;
    }
    return std::nullopt;  // the reader would open it as a file name
}

// The text GDAL's reader is given for a caller's `text`, built from what the
// screen read of it, or nothing when it is refused: the branch the reader
// would take is found by the reader's own order and prefix tests (GDAL
// 3.6), the text must have the structure of that branch with nothing in it
// that names a file, and the result is written anew in that branch's one
// form, so GDAL reads exactly what was checked and reaches the same branch
// and result.  `exact` answers whether a name is an authority of PROJ's
// database, `versioned` whether it opens one followed by '_',
// `not_geographic` whether an authority and code name a geodetic system of
// the database that is not geographic.
inline std::optional<std::string> canonical_input(std::string_view text,
                                                  const std::function<bool(std::string_view)>& exact,
                                                  const std::function<bool(std::string_view)>& versioned,
                                                  const NotGeographic& not_geographic) {
    if (!plain_characters(text)) return std::nullopt;
    std::string_view t = text;
    std::string esri;
    if (starts_ci(t, "ESRI::")) {
        esri = t.substr(0, 6);
        t.remove_prefix(6);
    }
    const Branch branch = reader_branch(t, exact, versioned);
    std::optional<std::string> body = canonical_body(t, branch, exact, versioned, not_geographic);
    if (!body) return body;
    // The canonical text must take this same branch of GDAL's reader.  What
    // it drops of the caller's spelling could take it elsewhere: white space
    // or ';' before a PROJ string's first word kept the caller's text from
    // an earlier branch (" DICT:x +proj=longlat +towgs84=0,0,0" is a PROJ
    // string to GDAL, "DICT:x ..." opens the file "x +proj=longlat
    // +towgs84=0"), a "+proj" or "+init" that PROJ's splitting takes into a
    // value ("+datum= +init" is datum=init) leaves none in it, and GDAL
    // would then open the text as a file name.
    if (starts_ci(*body, "ESRI::") != starts_ci(t, "ESRI::") || reader_branch(*body, exact, versioned) != branch)
        return std::nullopt;
    return esri + *body;
}

}  // namespace orbisk::projection::srs_input
