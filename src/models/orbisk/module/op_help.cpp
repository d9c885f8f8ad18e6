// The texts an operation's row gives: its help text, in the module's layout,
// and the name a declared name is stored under in its class.
#include "module/op.hpp"

#include <cstring>
#include <string>

namespace orbisk {

std::string stored_name(const char* class_name, const char* declared) {
    std::size_t n = std::strlen(declared);
    if (n > 2 && declared[0] == '_' && declared[1] == '_' && !(declared[n - 1] == '_' && declared[n - 2] == '_')) {
        // Written as appends: GCC 12 warns falsely (-Wrestrict) on
        // "_" + std::string once this is inlined into a small file.
        std::string cls = class_name;
        std::size_t k = cls.find_first_not_of('_');
        std::string stored(1, '_');
        stored.append(cls, k);
        stored.append(declared);
        return stored;
    }
    return declared;
}

std::string help_text(const OpSpec& s) {
    std::string t = "\n        ";
    t += s.summary;
    t += "\n";
    if (s.notes) t += s.notes;
    for (const Param& p : s.params) {
        t += "        :param ";
        t += p.name;
        t += ": ";
        t += p.doc ? p.doc : "";
        t += "\n";
    }
    if (s.returns) {
        t += "        :return: ";
        t += s.returns;
        t += "\n";
    }
    t += "        ";
    return t;
}

}  // namespace orbisk
