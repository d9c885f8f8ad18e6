// PROJ's library reached past GDAL: what this relies on and how that is
// checked is said in proj_bridge.hpp.
#include "module/proj_bridge.hpp"

#include <dlfcn.h>
#include <ogr_srs_api.h>

namespace orbisk {

void proj_database_authorities(std::set<std::string, std::less<>>& names) {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&OSRGetCRSInfoListFromDatabase), &info) && info.dli_fname) {
        if (void* gdal = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD)) {
            using Authorities = char** (*)(void*);
            using Destroy = void (*)(char**);
            auto authorities = reinterpret_cast<Authorities>(dlsym(gdal, "proj_get_authorities_from_database"));
            auto destroy = reinterpret_cast<Destroy>(dlsym(gdal, "proj_string_list_destroy"));
            if (authorities && destroy) {
                if (char** all = authorities(nullptr)) {
                    for (char** a = all; *a; ++a) names.emplace(*a);
                    destroy(all);
                }
            }
            dlclose(gdal);
        }
    }
}

}  // namespace orbisk
