// Bodies of the operations of this subsystem.
#pragma once

#include "../module/op.hpp"

namespace orbisk::astronomy {
}  // namespace orbisk::astronomy
