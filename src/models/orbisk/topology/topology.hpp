// Bodies of the Topology operations (measurement, engine operations, build/check).
#pragma once

#include "../module/op.hpp"

namespace orbisk::topology {
}  // namespace orbisk::topology
