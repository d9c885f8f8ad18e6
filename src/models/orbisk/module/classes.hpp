// The class tables, each defined in its subsystem (<subsystem>/class_table.cpp)
// and declared here, in the order the module creates the classes, for the
// module's making (init.cpp); and what the tables' rows share.
#pragma once

#include "module/op.hpp"

// The closing words of a result's help line: what the result is, and that a
// failure raises.
#define RET(text) text "，失败时抛出异常"

namespace orbisk {

extern const ClassSpec GEOMETRY_CLASS;
extern const ClassSpec TOPOLOGY_CLASS;
extern const ClassSpec MAPGRID_CLASS;
extern const ClassSpec PROJECTION_CLASS;
extern const ClassSpec PROJECTIONHELPER_CLASS;
extern const ClassSpec ASTRONOMY_CLASS;

}  // namespace orbisk
