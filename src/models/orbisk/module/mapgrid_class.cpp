// The class MapGrid: its help text, code strings and the table of its operations.
#include "../mapgrid/mapgrid.hpp"
#include "classes.hpp"

namespace orbisk {

namespace {

// The class's help text.
const char DOC[] =
    "\n"
    "    国际标准比例尺图幅分幅网格与编号类\n"
    "    支持比例尺：1∶1000000、1∶500000、1∶250000、1∶200000（非国际标准）、1∶100000、1∶50000、1∶25000、1∶10000、1∶5000、1∶2000、1∶1000、1∶500\n"
    "    算法依据《中华人民共和国国家标准 GB/T 13989-2012 国家基本比例尺地形图分幅和编号》（2012-06-29发布 2012-10-01实施）\n"
    "    ";

// The `_MapGrid__` prefix is the form Python's name mangling gives a double-underscore name inside
// class MapGrid. Code in the class that writes `__mapcode` therefore finds the first of these.
void prelude(py::dict ns, py::dict) {
    ns["_MapGrid__mapcode"] = "ABCDEFGHIJKLMNOPQRSTUVW";
    ns["_MapGrid__mapword"] = "ABCD";
    ns["_MapGrid__mapword5000"] = "abcd";
    ns["_MapGrid__scalecode"] = "BCDEFGHIJK";
}

// Adjacent string literals concatenate, so each result description gets the same suffix.
#define RET(text) text "，失败时抛出异常"

}  // namespace

// Kind::Class rows take the class as a leading receiver named cls, and the Kind::Static row takes
// none (see op_vectorcall and make_op). In each row, parameters with defaults follow the required
// ones, as make_op demands: grid's zoom and summary come after its four bounds.
const ClassSpec MAPGRID_CLASS = {
    "MapGrid",
    nullptr,
    DOC,
    prelude,
    {
        {"__corner1000000", Kind::Class, {{"code", "str", REQUIRED, Test::Str, "图幅新编号或旧编号"}}, "dict | None",
         Ret::None, "由图幅（新或旧）编号计算图幅左下角经度和纬度", RET("左下角经纬度字典，无法识别时返回None"),
         nullptr, nullptr},
        {"map", Kind::Class,
         {{"longitude", "float", REQUIRED, Test::Real, "十进制经度（-180～+180）"},
          {"latitude", "float", REQUIRED, Test::Real, "十进制纬度（-90～+90）"},
          {"scale", "int", "1000000", Test::Int, "比例尺分母，缺省为1000000"}},
         "dict", Ret::None,
         "由十进制经纬度位置和比例尺分母计算所在比例尺的图幅新旧编号（南半球冠以S前缀，北半球省略N前缀）与边框范围。注：如果指定位置恰好位于图幅边缘，将返回右上角图幅结果信息",
         RET("包含比例尺、新编号、旧编号与边框范围的字典"), nullptr, nullptr},
        {"grid", Kind::Static,
         {{"north", "float", REQUIRED, Test::Real, "视图窗口北边界纬度"},
          {"south", "float", REQUIRED, Test::Real, "视图窗口南边界纬度"},
          {"west", "float", REQUIRED, Test::Real, "视图窗口西边界经度"},
          {"east", "float", REQUIRED, Test::Real, "视图窗口东边界经度"},
          {"zoom", "int", "0", Test::Int, "缩放级，缺省为0"},
          {"summary", "bool", "False", Test::None, "是否输出网格摘要信息，缺省为False"}},
         "Iterator", Ret::None,
         "依据视图窗口边框范围和缩放级获取国家基本比例尺地形图分幅经纬网格线（适宜于GIS图形视窗呈现），视窗边界参数将充当经纬网线段的裁剪框",
         RET("经纬网格线记录的迭代器"), nullptr, nullptr},
        {"parse", Kind::Class, {{"code", "str", REQUIRED, Test::Str, "国家基本比例尺地形图图幅新编号或旧编号"}}, "dict",
         Ret::None, "由国家基本比例尺地形图分幅（新旧）编号解析图幅边界范围和比例尺信息",
         RET("包含比例尺与边框范围的字典"), nullptr, nullptr},
    },
};

}  // namespace orbisk
