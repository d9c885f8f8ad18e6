// Geometry reader: Geometry.loads and Geometry.fromShapely.
#pragma once

#include "../module/op.hpp"

namespace orbisk::geometry {
}  // namespace orbisk::geometry
