// The operations of MapGrid: the parameters of each (the rows its class
// table refers to and its body reads by name) and its body.
#pragma once

#include "module/op.hpp"

namespace orbisk::mapgrid {

// MapGrid.__corner1000000(code): south-west corner of the 1:1,000,000 sheet
// with which a sheet code begins.
inline constexpr Param CORNER_PARAMS[] = {{"code", "str", REQUIRED, Test::Str, "图幅（新或旧）编号"}};
PyObject* corner1000000(Args& a);

// MapGrid.map(longitude, latitude, scale): new and old code and bounds of the
// sheet of a position.
inline constexpr Param MAP_PARAMS[] = {
    {"longitude", "float", REQUIRED, Test::Real, "十进制经度，定义域为：[-180 ～ +180]"},
    {"latitude", "float", REQUIRED, Test::Real, "十进制纬度，定义域为：[-90 ～ +90]"},
    {"scale", "int", "1000000", Test::Int, "比例尺分母，定义域为：[1000000（默认） ～ 500]"},
};
PyObject* map(Args& a);

// MapGrid.grid(north, south, west, east, zoom, summary): a lazy producer of
// the graticule lines of a view.
inline constexpr Param GRID_PARAMS[] = {
    {"north", "float", REQUIRED, Test::Real, "视窗北边界坐标（十进制纬度），定义域为：[-90 ～ +90]"},
    {"south", "float", REQUIRED, Test::Real, "视窗南边界坐标（十进制纬度），定义域为：[-90 ～ +90]"},
    {"west", "float", REQUIRED, Test::Real, "视窗西边界坐标（十进制经度），定义域为：[-180 ～ +180]"},
    {"east", "float", REQUIRED, Test::Real, "视窗东边界坐标（十进制经度），定义域为：[-180 ～ +180]"},
    {"zoom", "int", "0", Test::Int,
     "缩放级，默认：0。注：缩放级对应的比例尺为：小于等于5级=1∶1000000；6级=1∶500000；7级=1∶250000；8级=1∶200000；9级=1∶100000；10级=1∶50000；11级=1∶25000；12级=1∶10000；13级=1∶5000；14级=1∶2000；15级=1∶1000；大于等于16级=1∶500"},
    {"summary", "bool", "False", Test::None, "是否仅返回概要信息，默认：False"},
};
PyObject* grid(Args& a);

// MapGrid.parse(code): scale and bounds of a new or old sheet code.
inline constexpr Param PARSE_PARAMS[] = {
    {"code", "str", REQUIRED, Test::Str, "国家基本比例尺地形图分幅编号（忽略大小写）"},
};
PyObject* parse(Args& a);

}  // namespace orbisk::mapgrid
