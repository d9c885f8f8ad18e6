// The operations of Projection and ProjectionHelper: the parameters of each
// (the rows their class tables refer to and their bodies read by name) and
// their bodies.
//
// The map projections themselves are plain C++ in gauss_kruger.hpp,
// web_mercator.hpp, albers.hpp, lambert.hpp and zones.hpp (arithmetic with
// CPython's results and failures: module/pymath.hpp); the bodies do the argument
// handling, the registry lookups and the messages.
#pragma once

#include "module/op.hpp"

namespace orbisk::projection {

inline constexpr char CRS_DOC[] = "参考椭球体坐标系代号（1954、1980、1984、2000），缺省为2000";

// --- Projection (projection.cpp, angle.cpp) ----------------------------------

inline constexpr Param ANGLE_PARAMS[] = {
    {"deg", "float | str", "None", Test::None, "十进制角度（数值或文本），缺省为None"},
    {"dms", "float | str", "None", Test::None, "六十进制度分秒角度（数值或文本），缺省为None"},
    {"digit", "int | str", "None", Test::None, "输出保留的小数位数，缺省为None"},
};
PyObject* angle(Args& a);

inline constexpr Param ZONE_PARAMS[] = {
    {"longitude", "float", REQUIRED, Test::Real, "十进制经度（-180～+180）"},
    {"zoneCode", "int", "6", Test::Int, "投影带宽度：6表示六度带，3表示三度带，缺省为6"},
};
PyObject* zone(Args& a);

inline constexpr Param CENTRAL_MERIDIAN_PARAMS[] = {
    {"longitude", "float", "None", Test::FloatOrNone, "十进制经度，缺省为None"},
    {"zone", "int", "None", Test::IntOrNone, "投影带带号，缺省为None"},
    {"zoneCode", "int", "6", Test::Int, "投影带宽度：6表示六度带，3表示三度带，缺省为6"},
};
PyObject* central_meridian(Args& a);

inline constexpr Param WEB_MERCATOR_PARAMS[] = {
    {"longitude", "float", "None", Test::FloatOrNone, "十进制经度（正算），缺省为None"},
    {"latitude", "float", "None", Test::FloatOrNone, "十进制纬度（正算），缺省为None"},
    {"x", "float", "None", Test::FloatOrNone, "横坐标（反算），缺省为None"},
    {"y", "float", "None", Test::FloatOrNone, "纵坐标（反算），缺省为None"},
};
PyObject* web_mercator(Args& a);

inline constexpr Param GAUSS_KRUGER_PARAMS[] = {
    {"centralMeridian", "float", "None", Test::FloatOrNone, "中央子午线经度，缺省为None（依据经度按六度带计算）"},
    {"x", "float", "None", Test::FloatOrNone, "北向坐标x（米，反算），缺省为None"},
    {"y", "float", "None", Test::FloatOrNone, "东向坐标y（米，反算，可带投影带带号与500000米东偏移），缺省为None"},
    {"longitude", "float", "None", Test::FloatOrNone, "十进制经度（正算），缺省为None"},
    {"latitude", "float", "None", Test::FloatOrNone, "十进制纬度（正算），缺省为None"},
    {"crs", "int", "2000", Test::Int, CRS_DOC},
};
PyObject* gauss_kruger(Args& a);

// Albers and Lambert take the same parameters: a position forward, x and y
// inverse, the cone's meridian, origin and standard parallels.
inline constexpr Param CONIC_PARAMS[] = {
    {"longitude", "float", "None", Test::FloatOrNone, "十进制经度（正算），缺省为None"},
    {"latitude", "float", "None", Test::FloatOrNone, "十进制纬度（正算），缺省为None"},
    {"centralMeridian", "float", "0.0", Test::Real, "中央子午线经度，缺省为0.0"},
    {"originLatitude", "float", "0.0", Test::Real, "原点纬度，缺省为0.0"},
    {"parallel1", "float", "20.0", Test::Real, "第一标准纬线，缺省为20.0"},
    {"parallel2", "float", "50.0", Test::Real, "第二标准纬线，缺省为50.0"},
    {"x", "float", "None", Test::FloatOrNone, "横坐标（反算），缺省为None"},
    {"y", "float", "None", Test::FloatOrNone, "纵坐标（反算），缺省为None"},
    {"crs", "int", "2000", Test::Int, CRS_DOC},
};
PyObject* albers(Args& a);
PyObject* lambert(Args& a);

// --- ProjectionHelper --------------------------------------------------------

// WKT definitions (definition.cpp).
inline constexpr Param HELPER_DEFINITION_PARAMS[] = {
    {"projection", "str", "'GaussKruger'", Test::Str,
     "投影名称；支持：'GaussKruger'（默认）、'Lambert'、'Albers'、'WebMercator'"},
    {"crs", "int", "2000", Test::Int,
     "坐标参照系年代（1954=北京坐标系；1980=西安坐标系；1984=WGS84坐标系；2000=CGCS2000坐标系，省略或无效时取强取默认值：2000）"},
    {"centralMeridian", "float | None", "None", Test::None,
     "中央子午线经度（十进制度）；针对高斯投影和墨卡托投影，默认：0；其他投影默认：105，定义域为：[-180 ～ +180]"},
    {"originLatitude", "float", "0.0", Test::RealNamed, "原点纬度（十进制度）；默认值：0，定义域为：[-90 ～ +90]"},
    {"falseEasting", "float | None", "None", Test::None,
     "横轴平移量，通常是米制自然值前缀就，针对高斯投影而言，默认：500000，通用值前面不可携带投影带号；其他投影默认：0"},
    {"falseNorthing", "float", "0.0", Test::RealNamed, "纵轴平移量，米制，默认：0"},
    {"standard_parallel_1", "float", "25.0", Test::RealNamed, "下面第一标准纬线（如：25），定义域为：[-90 ～ +90]"},
    {"standard_parallel_2", "float", "47.0", Test::RealNamed, "上面第二标准纬线（如：47），定义域为：[-90 ～ +90]"},
};
PyObject* helper_definition(Args& a);

// The instances, which transform whole geometries through GDAL's osr
// (helper_init.cpp, helper_project.cpp, helper_batch.cpp).  The constructor
// as the class table runs it is helper_construct (helper_pickle.cpp):
// helper_init, with the arguments of a successful construction kept for
// pickling.
inline constexpr Param HELPER_INIT_PARAMS[] = {
    {"sourceProjection", "str | int", "None", Test::None,
     "原始投影（支持：wkt/proj4/epsg），默认采用经纬度无投影（EPSG:4326）格式。注：此参数内容通常可采用【definition】类函数获取，如果参数不符合规定，便抛出异常"},
    {"targetProjection", "str | int", "None", Test::None,
     "目标投影（支持：wkt/proj4/epsg），默认采用经纬度无投影（EPSG:4326）格式。注：此参数内容通常可采用【definition】类函数获取，如果参数不符合规定，便抛出异常"},
    {"sourceScale", "int", "1", Test::Int, "原始比例尺分母（不针对地理坐标系和球体墨卡托），默认：1"},
    {"targetScale", "int", "1", Test::Int, "目标比例尺分母（不针对地理坐标系和球体墨卡托），默认：1"},
};
PyObject* helper_construct(Args& a);
PyObject* helper_init(Args& a);

inline constexpr Param HELPER_PROJECT_PARAMS[] = {
    {"geometry", "dict", REQUIRED, Test::Dict,
     "几何字典参数中的【type】成员为几何类型名称（Point、MultiPoint、LineString、MultiLineString、Polygon、MultiPolygon、GeometryCollection），【coordinates】成员为符合GeoJson格式的几何坐标数组"},
};
PyObject* helper_project(Args& a);

// The pickling reduction's registration with copyreg, run once the class
// exists (helper_pickle.cpp).
bool register_helper_pickling(PyObject* cls);

}  // namespace orbisk::projection
