// PROJ's own library, reached past GDAL.
//
// GDAL's reader of spatial references consults PROJ's database for the
// authorities it knows, and GDAL has no call that lists them.  What this
// relies on, and how it is checked on first use (proj_bridge.cpp): the
// library that holds GDAL's OSRGetCRSInfoListFromDatabase (found by dladdr)
// resolves, through its own dependencies, PROJ's
// proj_get_authorities_from_database(PJ_CONTEXT*) and
// proj_string_list_destroy(PROJ_STRING_LIST), whose C signatures are stable
// since PROJ 6.  When either is missing, nothing is read and the caller
// falls back on GDAL's own database listing.
#pragma once

#include <functional>
#include <set>
#include <string>

namespace orbisk {

// Adds to `names` the authorities of the database of the PROJ library that
// GDAL is linked with; adds nothing when that library cannot be reached.
void proj_database_authorities(std::set<std::string, std::less<>>& names);

}  // namespace orbisk
