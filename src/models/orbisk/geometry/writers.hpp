// Geometry writers and bridges: the other operations of Geometry.
#pragma once

#include "../module/op.hpp"

namespace orbisk::geometry {
}  // namespace orbisk::geometry
