#include "module/interned.hpp"

namespace orbisk::detail {

bool make_interned() {
    Interned& t = interned_table;
#define ORBISK_MAKE_NAME(id, text) \
    if (!t.id && !(t.id = PyUnicode_InternFromString(text))) return false;
    ORBISK_INTERNED_NAMES(ORBISK_MAKE_NAME)
#undef ORBISK_MAKE_NAME
#define ORBISK_MAKE_INT(id, value) \
    if (!t.id && !(t.id = PyLong_FromLong(value))) return false;
    ORBISK_INTERNED_INTS(ORBISK_MAKE_INT)
#undef ORBISK_MAKE_INT
    interned_ready = true;
    return true;
}

}  // namespace orbisk::detail
