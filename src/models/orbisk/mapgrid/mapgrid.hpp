// Bodies of the operations of this subsystem.
#pragma once

#include "module/op.hpp"

namespace orbisk::mapgrid {

// MapGrid.__corner1000000(code): south-west corner of the 1:1,000,000 sheet
// with which a sheet code begins.
PyObject* corner1000000(Args& a);

// MapGrid.map(longitude, latitude, scale): new and old code and bounds of the
// sheet of a position.
PyObject* map(Args& a);

// MapGrid.parse(code): scale and bounds of a new or old sheet code.
PyObject* parse(Args& a);

// MapGrid.grid(north, south, west, east, zoom, summary): a lazy producer of
// the graticule lines of a view.
PyObject* grid(Args& a);

}  // namespace orbisk::mapgrid
