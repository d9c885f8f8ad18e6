// The operations of Geometry: the parameters of each (the rows its class
// table refers to and its body reads by name) and its body.
#pragma once

#include "module/op.hpp"

namespace orbisk::geometry {

// Annotations of the geometry arguments (Topology's too).
inline constexpr const char* GEOMETRY_ARG = "dict | list | str";
inline constexpr const char* COORDINATES_ARG = "str | list | dict";
inline constexpr const char* INT_OR_NONE = "int | None";
inline constexpr const char* XML_ARG = "str | etree._Element";
inline constexpr const char* ORIGIN_ARG = "str | tuple";

inline constexpr char GEOMETRY_DOC[] =
    "几何对象（GeoJson-geometry字典、坐标列表、GeoJSON/WKT/WKB等可识别的几何文本或者shapely几何对象）";
inline constexpr char ORIGIN_DOC[] =
    "变换原点：至多三个值的坐标元组、'center'（外包矩形中心）或'centroid'（几何质心），缺省为坐标原点(0, 0, 0)";

// The operations that take one geometry and nothing else.
inline constexpr Param GEOMETRY_PARAMS[] = {{"geometry", GEOMETRY_ARG, REQUIRED, Test::None, GEOMETRY_DOC}};

// --- Reading (reader.cpp) ------------------------------------------------------

// Geometry.loads(coordinates, code=-1): any accepted geometry form to a
// validated, normalised GeoJSON-geometry dictionary.
inline constexpr Param LOADS_PARAMS[] = {
    {"coordinates", COORDINATES_ARG, REQUIRED, Test::None,
     "几何坐标串、GeoJson-geometry字典、坐标列表或者shapely几何对象"},
    {"code", INT_OR_NONE, "-1", Test::None, "几何类型代码：-1或None自动识别、0点、1线、2多边形，缺省为-1"},
};
PyObject* loads(Args& a);

// Geometry.fromShapely(geometry): an engine geometry to the dictionary of
// its GeoJSON text.
inline constexpr Param FROM_SHAPELY_PARAMS[] = {
    {"geometry", "shapely.geometry", REQUIRED, Test::None, "shapely几何对象"},
};
PyObject* from_shapely(Args& a);

// --- Writing and the other readers -------------------------------------------

// dumps.cpp
inline constexpr Param DUMPS_PARAMS[] = {
    {"geometry", GEOMETRY_ARG, REQUIRED, Test::None, GEOMETRY_DOC},
    {"format", "str", "'json'", Test::Str,
     "输出格式（不区分大小写）：json/geojson（缺省）、wkt/wkb（wkb含SRID 4326）、gml或kml"},
};
PyObject* dumps(Args& a);

// kml_writer.cpp, kml_reader.cpp
PyObject* to_kml(Args& a);  // GEOMETRY_PARAMS
inline constexpr Param FROM_KML_PARAMS[] = {
    {"geometry", XML_ARG, REQUIRED, Test::None, "KML几何字符串或者lxml几何元素对象"},
};
PyObject* from_kml(Args& a);

// gml_writer.cpp, gml_reader.cpp
PyObject* to_gml(Args& a);  // GEOMETRY_PARAMS
inline constexpr Param FROM_GML_PARAMS[] = {
    {"geometry", XML_ARG, REQUIRED, Test::None, "GML-V3.2几何字符串或者lxml几何元素对象"},
};
PyObject* from_gml(Args& a);

// ogr_conversion.cpp
PyObject* to_ogr(Args& a);  // GEOMETRY_PARAMS
inline constexpr Param FROM_OGR_PARAMS[] = {
    {"geometry", "ogr.Geometry", REQUIRED, Test::None, "GDAL-ogr.Geometry几何对象"},
};
PyObject* from_ogr(Args& a);

// wkt_writer.cpp
PyObject* to_wkt(Args& a);  // GEOMETRY_PARAMS

// vertices.cpp
PyObject* swap_xy(Args& a);  // GEOMETRY_PARAMS
inline constexpr Param GET_XY_PARAMS[] = {
    {"geometry", GEOMETRY_ARG, REQUIRED, Test::None, GEOMETRY_DOC},
    {"endpoint", "bool", "True", Test::None, "是否仅提取线与多边形环的首末端点（仅对线与多边形要素有效），缺省为True"},
};
PyObject* get_xy(Args& a);

// engine_conversion.cpp: a geometry made the engine's, and what goes only
// through that conversion.
inline constexpr Param TO_SHAPELY_PARAMS[] = {
    {"geometry", GEOMETRY_ARG, REQUIRED, Test::None, GEOMETRY_DOC},
    {"srid", INT_OR_NONE, "4326", Test::None,
     "空间参照标识（SRID），缺省为4326（十进制经纬度），0表示未定义的参照系，None表示不设置SRID"},
};
PyObject* to_shapely(Args& a);

inline constexpr Param TO_WKB_PARAMS[] = {
    {"geometry", GEOMETRY_ARG, REQUIRED, Test::None, GEOMETRY_DOC},
    {"srid", INT_OR_NONE, "4326", Test::None,
     "空间参照标识（SRID），缺省为4326（十进制经纬度），0表示未定义的参照系，None表示不写入SRID"},
};
PyObject* to_wkb(Args& a);

inline constexpr Param TO_SVG_PARAMS[] = {
    {"geometry", GEOMETRY_ARG, REQUIRED, Test::None, GEOMETRY_DOC},
    {"scale_factor", "float", "1.0", Test::Real, "画笔宽度的缩放系数，缺省为1.0"},
    {"color", "str", "None", Test::StrOrNone,
     "十六进制颜色（如\"#66cc99\"），缺省为None：有效几何为\"#66cc99\"，无效几何为\"#ff3333\""},
    {"opacity", "float", "None", Test::FloatOrNone,
     "不透明度（0～1，须为浮点数），缺省为None：点为0.6，线与多边形为0.8；几何集合不使用此参数"},
};
PyObject* to_svg(Args& a);

inline constexpr Param ROTATE_PARAMS[] = {
    {"geometry", GEOMETRY_ARG, REQUIRED, Test::None, GEOMETRY_DOC},
    {"angle", "float", REQUIRED, Test::Real, "旋转角度（十进制度），正值为逆时针、负值为顺时针"},
    {"origin", ORIGIN_ARG, "(0, 0, 0)", Test::None, ORIGIN_DOC},
};
PyObject* rotate(Args& a);

inline constexpr Param SCALE_PARAMS[] = {
    {"geometry", GEOMETRY_ARG, REQUIRED, Test::None, GEOMETRY_DOC},
    {"xfact", "float", "1.0", Test::Real, "x方向缩放系数，缺省为1.0"},
    {"yfact", "float", "1.0", Test::Real, "y方向缩放系数，缺省为1.0"},
    {"zfact", "float", "1.0", Test::Real, "z方向缩放系数，缺省为1.0"},
    {"origin", ORIGIN_ARG, "(0, 0, 0)", Test::None, ORIGIN_DOC},
};
PyObject* scale(Args& a);

inline constexpr Param SKEW_PARAMS[] = {
    {"geometry", GEOMETRY_ARG, REQUIRED, Test::None, GEOMETRY_DOC},
    {"xs", "float", "0.0", Test::Real, "沿x方向的扭斜角度（十进制度，正值为逆时针、负值为顺时针），缺省为0.0"},
    {"ys", "float", "0.0", Test::Real, "沿y方向的扭斜角度（十进制度，正值为逆时针、负值为顺时针），缺省为0.0"},
    {"origin", ORIGIN_ARG, "(0, 0, 0)", Test::None, ORIGIN_DOC},
};
PyObject* skew(Args& a);

inline constexpr Param TRANSLATE_PARAMS[] = {
    {"geometry", GEOMETRY_ARG, REQUIRED, Test::None, GEOMETRY_DOC},
    {"xoff", "float", "0.0", Test::Real, "x方向平移量，缺省为0.0"},
    {"yoff", "float", "0.0", Test::Real, "y方向平移量，缺省为0.0"},
    {"zoff", "float", "0.0", Test::Real, "z方向平移量，缺省为0.0"},
};
PyObject* translate(Args& a);

}  // namespace orbisk::geometry
