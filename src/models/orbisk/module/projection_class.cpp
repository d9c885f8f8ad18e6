// The classes Projection and ProjectionHelper: help texts, the spheroid
// record type CRS with the registry datum, and the operation tables.
#include "module/pybind.hpp"
#include "projection/projection.hpp"
#include "module/classes.hpp"
#include "module/interned.hpp"

#include <utility>

namespace orbisk {

namespace {

// Help text of the Projection class, placed in PROJECTION_CLASS's doc field below. It begins and
// ends with a newline and indentation, the layout of a docstring written inside a class body.
const char DOC[] = "\n    几何要素坐标投影变换类，支持高斯-克吕格、球体墨卡托、阿尔勃斯、兰伯特投影正反算\n    ";

// Help text of the record class CRS, set as its __doc__ in prelude before the class is made.
const char CRS_DOC[] = "\n        参考椭球体-坐标参照系（Coordinate Reference System）概要结构\n        ";

// Fills ns_dict with the annotation of datum, the record class CRS and the datum table.
// globals_dict must hold a callable under "dataclass", which is applied to the plain class. Any
// failure in the interpreter leaves a Python error set and throws py::error_already_set, so the
// namespace may then hold CRS without datum.
void prelude(PyObject* ns_dict, PyObject* globals_dict) {
    // Borrowed views of the caller's dictionaries: writes through ns land in ns_dict itself, and
    // each wrapper holds its own reference only for the duration of the call.
    py::dict ns = py::reinterpret_borrow<py::dict>(ns_dict);
    py::dict globals = py::reinterpret_borrow<py::dict>(globals_dict);
    py::dict ann;
    // The annotation is a string, so nothing is evaluated. The table built below is keyed both by
    // the module's int codes and by lower-case alias strings.
    ann["datum"] = "dict[int | str, CRS]";
    ns["__annotations__"] = ann;

    // The record type: a plain class with five annotated fields, made a
    // data class by the interpreter's own dataclasses.dataclass.
    py::dict cns;
    // With __module__ and __qualname__ set this way, the class reports itself as Projection.CRS of
    // models.orbisk. pickle finds a class by these two names.
    cns["__module__"] = "models.orbisk";
    cns["__qualname__"] = "Projection.CRS";
    cns["__doc__"] = CRS_DOC;
    // The dataclass takes its fields in annotation order, so this order (a, f, name, spheroid,
    // datum) is the order of the positional arguments in the crs(...) call in the loop below. The
    // annotations are strings, which dataclass accepts.
    py::dict fields;
    fields["a"] = "float";
    fields["f"] = "float";
    fields["name"] = "str";
    fields["spheroid"] = "str";
    fields["datum"] = "str";
    cns["__annotations__"] = fields;
    // type called with a name, a bases tuple and a namespace makes a new class; the empty tuple
    // leaves object as its only base.
    py::object type = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyType_Type));
    py::object plain = type(py::str("CRS"), py::tuple(), cns);
    // The class returned by dataclass, now with an __init__ built from the five annotations, is
    // the one stored as CRS.
    py::object crs = globals["dataclass"](plain);
    ns["CRS"] = crs;

    // inv_f is the inverse flattening and is stored as f = 1.0 / inv_f: for the WGS 84 row, 1 /
    // 298.257223563 ≈ 0.0033528. code picks the row's entry in codes below.
    struct Row {
        double a, inv_f;
        const char *name, *spheroid, *datum;
        std::initializer_list<const char*> aliases;
        int code;
    };
    // Four datums, one group of keys each; every alias is unique across the rows.
    const Row rows[] = {
        {6378245.0, 298.3, "1954 Beijing coordinate system", "Krassowsky 1940", "Krassowsky_1940",
         {"beijing", "peking", "beijing1954"}, 1954},
        {6378140.0, 298.257, "1980 Xi'an coordinate system", "IAG 1975", "IAG_1975",
         {"xian", "xi'an", "xi an", "xian1980"}, 1980},
        {6378137.0, 298.257223563, "1984 International geodetic coordinate system", "WGS 84", "WGS_1984",
         {"wgs", "wgs84", "wgs1984"}, 1984},
        {6378137.0, 298.257222101, "2000 National coordinate system", "GRS 1980", "GRS_1980",
         {"cgcs", "cgcs2000"}, 2000},
    };
    // Each group is dict.fromkeys(keys, record); the groups are joined with |.
    // The codes are the module's own int objects, which the projections look
    // the records up with: the look-up then finds its key at once.
    const Interned& names = interned_or_throw<py::error_already_set>();
    // Pairs each year with the module's own int object for it; a row's key from this table is
    // appended before its aliases.
    const std::pair<int, PyObject*> codes[] = {
        {1954, names.key1954}, {1980, names.key1980}, {1984, names.key1984}, {2000, names.key2000}};
    // Starts as a null object, so the first group is taken as it is and each later one is joined
    // to it.
    py::object datum;
    for (const Row& r : rows) {
        // Positional arguments in field order: a, f, name, spheroid, datum.
        py::object rec = crs(r.a, 1.0 / r.inv_f, r.name, r.spheroid, r.datum);
        py::list keys;
        for (const auto& [code, key] : codes)
            if (code == r.code) keys.append(py::reinterpret_borrow<py::object>(key));
        for (const char* k : r.aliases) keys.append(py::str(k));
        py::object dict_type = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyDict_Type));
        // dict.fromkeys maps every key to the one record object, so a code and its aliases share
        // the same instance.
        py::object group = dict_type.attr("fromkeys")(py::tuple(keys), rec);
        // PyNumber_Or is dict | dict here: a new dict, where a later group would win on a repeated
        // key. Its null result on failure is stolen and then caught by the check below. With no
        // key repeated, the four groups give 4 + 5 + 4 + 3 = 16 keys.
        datum = datum ? py::reinterpret_steal<py::object>(PyNumber_Or(datum.ptr(), group.ptr())) : group;
        if (!datum) throw py::error_already_set();
    }
    // Stored only after every group has been joined, so a throw in the loop leaves no partial
    // table under datum.
    ns["datum"] = datum;
}


// Shared help text of the crs parameter, used by CONIC_PARAMS and by gaussKruger.
const char CRS_PARAM[] = "参考椭球体坐标系代号（1954、1980、1984、2000），缺省为2000";

// Albers and Lambert take the same parameters: a position forward, x and y
// inverse, the cone's meridian, origin and standard parallels.
#define CONIC_PARAMS                                                                                 \
    {{"longitude", "float", "None", Test::FloatOrNone, "十进制经度（正算），缺省为None"},              \
     {"latitude", "float", "None", Test::FloatOrNone, "十进制纬度（正算），缺省为None"},               \
     {"centralMeridian", "float", "0.0", Test::Real, "中央子午线经度，缺省为0.0"},                    \
     {"originLatitude", "float", "0.0", Test::Real, "原点纬度，缺省为0.0"},                           \
     {"parallel1", "float", "20.0", Test::Real, "第一标准纬线，缺省为20.0"},                          \
     {"parallel2", "float", "50.0", Test::Real, "第二标准纬线，缺省为50.0"},                          \
     {"x", "float", "None", Test::FloatOrNone, "横坐标（反算），缺省为None"},                          \
     {"y", "float", "None", Test::FloatOrNone, "纵坐标（反算），缺省为None"},                          \
     {"crs", "int", "2000", Test::Int, CRS_PARAM}}

}  // namespace

// Spec of Projection: its name, nullptr where ProjectionHelper names Projection, its help text,
// the prelude above and the operation table. Each entry gives a name, a kind, its parameters
// (name, annotation, default written as Python source or REQUIRED, test, help), the return
// annotation, a Ret value, the help texts and the C++ function run. angle is the only static
// operation; the rest are class methods.
const ClassSpec PROJECTION_CLASS = {
    "Projection",
    nullptr,
    DOC,
    prelude,
    {
        {"angle", Kind::Static,
         {{"deg", "float | str", "None", Test::None, "十进制角度（数值或文本），缺省为None"},
          {"dms", "float | str", "None", Test::None, "六十进制度分秒角度（数值或文本），缺省为None"},
          {"digit", "int | str", "None", Test::None, "输出保留的小数位数，缺省为None"}},
         "float | str", Ret::None,
         "十进制角度与六十进制度分秒转换函数，优先识别十进制角度（deg），其次识别六十进制度分秒（dms）",
         RET("六十进制度分秒文本或者十进制角度"), nullptr, projection::angle},
        {"zone", Kind::Class,
         {{"longitude", "float", REQUIRED, Test::Real, "十进制经度（-180～+180）"},
          {"zoneCode", "int", "6", Test::Int, "投影带宽度：6表示六度带，3表示三度带，缺省为6"}},
         "int", Ret::None, "由指定经度计算六度带或者三度带带号（如果指定的经度恰好位于两个投影带的中间，便取右侧带号）",
         RET("投影带带号"), nullptr, projection::zone},
        {"centralMeridian", Kind::Class,
         {{"longitude", "float", "None", Test::FloatOrNone, "十进制经度，缺省为None"},
          {"zone", "int", "None", Test::IntOrNone, "投影带带号，缺省为None"},
          {"zoneCode", "int", "6", Test::Int, "投影带宽度：6表示六度带，3表示三度带，缺省为6"}},
         "float", Ret::None,
         "由指定的经度或者投影带带号计算所处6度或3度投影带中央子午线（经度）。如果同时指定了[longitude]和[zone]参数，将优先依据[longitude]参数计算中央子午线；如果两参数均未指定，便返回None",
         RET("中央子午线经度（六度带为浮点数，三度带为整数）"), nullptr, projection::central_meridian},
        {"webMercator", Kind::Class,
         {{"longitude", "float", "None", Test::FloatOrNone, "十进制经度（正算），缺省为None"},
          {"latitude", "float", "None", Test::FloatOrNone, "十进制纬度（正算），缺省为None"},
          {"x", "float", "None", Test::FloatOrNone, "横坐标（反算），缺省为None"},
          {"y", "float", "None", Test::FloatOrNone, "纵坐标（反算），缺省为None"}},
         "tuple", Ret::None,
         "球体墨卡托投影（WGS84坐标系）正反算函数，优先识别地理经纬度坐标（longitude、latitude）执行正算，其次识别直角坐标（x、y）并执行反算",
         RET("正算返回(x, y)，反算返回(longitude, latitude)"), nullptr, projection::web_mercator},
        {"gaussKruger", Kind::Class,
         {{"centralMeridian", "float", "None", Test::FloatOrNone, "中央子午线经度，缺省为None（依据经度按六度带计算）"},
          {"x", "float", "None", Test::FloatOrNone, "北向坐标x（米，反算），缺省为None"},
          {"y", "float", "None", Test::FloatOrNone, "东向坐标y（米，反算，可带投影带带号与500000米东偏移），缺省为None"},
          {"longitude", "float", "None", Test::FloatOrNone, "十进制经度（正算），缺省为None"},
          {"latitude", "float", "None", Test::FloatOrNone, "十进制纬度（正算），缺省为None"},
          {"crs", "int", "2000", Test::Int, CRS_PARAM}},
         "tuple", Ret::None,
         "高斯克吕格投影正反算函数，优先识别直角坐标（x、y）执行反算，其次识别地理经纬度坐标（longitude、latitude）并执行正算",
         RET("反算返回(longitude, latitude)，正算返回(带号的东向坐标y, 北向坐标x)"), nullptr, projection::gauss_kruger},
        {"albers", Kind::Class,
         CONIC_PARAMS,
         "tuple", Ret::None,
         "阿尔伯斯球体双标准纬线等积割圆锥投影正反算函数，优先识别地理经纬度坐标（longitude、latitude）执行正算，其次识别直角坐标（x、y）并执行反算",
         RET("正算返回(x, y)，反算返回(longitude, latitude)"), nullptr, projection::albers},
        {"lambert", Kind::Class,
         CONIC_PARAMS,
         "tuple", Ret::None,
         "兰伯特双标准纬线等角割圆锥投影正反算函数，优先识别地理经纬度坐标（longitude、latitude）执行正算，其次识别直角坐标（x、y）并执行反算",
         RET("正算返回(x, y)，反算返回(longitude, latitude)"), nullptr, projection::lambert},
    },
};

namespace {

// Help text of ProjectionHelper, with usage examples and their outputs. The closing note says an
// instance pickles as its construction arguments and is rebuilt from them, so the transformer is
// new and its failure count restarts.
const char HELPER_DOC[] =
    "\n"
    "    几何要素坐标投影助手类，支持高斯-克吕格、球体墨卡托、阿尔勃斯、兰伯特等投影正反算\n"
    "    用法示例：\n"
    "        orbisk.ProjectionHelper(\n"
    "            targetProjection=orbisk.ProjectionHelper.definition(projection='GaussKruger', centralMeridian=99)\n"
    "        ).project(\n"
    "            {'type': 'Point', 'coordinates': [100, 36]}\n"
    "        )\n"
    "        {'type': 'Point', 'coordinates': [590165.115456953, 3986005.1900442634]}\n"
    "\n"
    "        orbisk.ProjectionHelper(\n"
    "            targetProjection=orbisk.ProjectionHelper.definition(projection='GaussKruger', centralMeridian=99)\n"
    "        ).project(\n"
    "            {'type': 'MultiPoint', 'coordinates': [[98.52, 19.61], [100.22, 20.74], [100.97, 21.46]]}\n"
    "        )\n"
    "        {'type': 'MultiPoint', 'coordinates': [[449646.39107651, 2169263.3152799467], [627069.4918831721, 2294770.010626876], [704217.241296021, 2375292.866543003]]}\n"
    "\n"
    "        orbisk.ProjectionHelper(\n"
    "            targetProjection=orbisk.ProjectionHelper.definition(projection='GaussKruger', centralMeridian=99)\n"
    "        ).project(\n"
    "            {'type': 'LineString', 'coordinates': [[98.919, 44.4074], [98.923, 44.4075]]}\n"
    "        )\n"
    "        {'type': 'LineString', 'coordinates': [[493547.9177849664, 4919094.308987056], [493866.54958314006, 4919105.113591565]]}\n"
    "\n"
    "        orbisk.ProjectionHelper(\n"
    "            targetProjection=orbisk.ProjectionHelper.definition(projection='GaussKruger', centralMeridian=99)\n"
    "        ).project(\n"
    "            {'type': 'GeometryCollection', 'geometries': [{'type': 'Point', 'coordinates': [98.81, 37.24]}, {'type': 'LineString', 'coordinates': [[98.919, 44.4074], [98.923, 44.4075]]}, {'type': 'Polygon', 'coordinates': [[[99.38, 57.322], [100.43, 19.15], [100.194, 20.28], [99.38, 57.322]]]}]}\n"
    "        )\n"
    "        {'type': 'GeometryCollection', 'geometries': [{'type': 'Point', 'coordinates': [483141.07726688863, 4123163.065100722]}, {'type': 'LineString', 'coordinates': [[493547.9177849664, 4919094.308987056], [493866.54958314006, 4919105.113591565]]}, {'type': 'Polygon', 'coordinates': [[[522893.54108479613, 6355836.594960719], [650444.4843643629, 2118888.025401517], [624733.1105818641, 2243814.468236219], [522893.54108479613, 6355836.594960719]]]}]}\n"
    "\n"
    "    注：实例可序列化（pickle、cloudpickle），序列化的是其构造参数：反序列化时以相同参数重新构造实例，变换器为新建对象，GDAL对变换失败的计数从零开始；构造未成功的实例不可序列化。\n"
    "    ";

}  // namespace

// Spec of ProjectionHelper: it names Projection where PROJECTION_CLASS has nullptr, and it has no
// prelude. definition is a class method returning a str (Ret::Str); __init__ and project are
// instance methods, and __init__ has no return annotation.
const ClassSpec PROJECTIONHELPER_CLASS = {
    "ProjectionHelper",
    "Projection",
    HELPER_DOC,
    nullptr,
    {
        {"definition", Kind::Class,
         {{"projection", "str", "'GaussKruger'", Test::Str,
           "投影名称；支持：'GaussKruger'（默认）、'Lambert'、'Albers'、'WebMercator'"},
          {"crs", "int", "2000", Test::Int,
           "坐标参照系年代（1954=北京坐标系；1980=西安坐标系；1984=WGS84坐标系；2000=CGCS2000坐标系，省略或无效时取强取默认值：2000）"},
          {"centralMeridian", "float | None", "None", Test::None,
           "中央子午线经度（十进制度）；针对高斯投影和墨卡托投影，默认：0；其他投影默认：105，定义域为：[-180 ～ +180]"},
          {"originLatitude", "float", "0.0", Test::Real, "原点纬度（十进制度）；默认值：0，定义域为：[-90 ～ +90]"},
          {"falseEasting", "float | None", "None", Test::None,
           "横轴平移量，通常是米制自然值前缀就，针对高斯投影而言，默认：500000，通用值前面不可携带投影带号；其他投影默认：0"},
          {"falseNorthing", "float", "0.0", Test::Real, "纵轴平移量，米制，默认：0"},
          {"standard_parallel_1", "float", "25.0", Test::Real, "下面第一标准纬线（如：25），定义域为：[-90 ～ +90]"},
          {"standard_parallel_2", "float", "47.0", Test::Real, "上面第二标准纬线（如：47），定义域为：[-90 ～ +90]"}},
         "str", Ret::Str,
         "定义投影参数。针对中国陆域采用的高斯克吕格（通用横轴墨卡托）投影、双标准纬线阿尔博斯等积或兰伯特等角割圆锥投影以及球体墨卡托投影，可依据指定的参考椭球坐标系代号、中央子午线等参数创建投影变换器所需的投影参数",
         "投影变换器所需的投影字符串（wkt格式）。失败时抛出异常", nullptr, projection::helper_definition},
        {"__init__", Kind::Instance,
         {{"sourceProjection", "str | int", "None", Test::None,
           "原始投影（支持：wkt/proj4/epsg），默认采用经纬度无投影（EPSG:4326）格式。注：此参数内容通常可采用【definition】类函数获取，如果参数不符合规定，便抛出异常"},
          {"targetProjection", "str | int", "None", Test::None,
           "目标投影（支持：wkt/proj4/epsg），默认采用经纬度无投影（EPSG:4326）格式。注：此参数内容通常可采用【definition】类函数获取，如果参数不符合规定，便抛出异常"},
          {"sourceScale", "int", "1", Test::Int, "原始比例尺分母（不针对地理坐标系和球体墨卡托），默认：1"},
          {"targetScale", "int", "1", Test::Int, "目标比例尺分母（不针对地理坐标系和球体墨卡托），默认：1"}},
         nullptr, Ret::None, "初始化函数。如果原始与目标投影一致时变换器将设置为：None", nullptr, nullptr,
         projection::helper_construct},
        {"project", Kind::Instance,
         {{"geometry", "dict", REQUIRED, Test::Dict,
           "几何字典参数中的【type】成员为几何类型名称（Point、MultiPoint、LineString、MultiLineString、Polygon、MultiPolygon、GeometryCollection），【coordinates】成员为符合GeoJson格式的几何坐标数组"}},
         "dict", Ret::None, "坐标几何投影变换",
         "符合【GeoJson-geometry】格式的字典类型对象，字典中的【type】成员为几何类型名称，【coordinates】成员为符合GeoJson格式的几何坐标数组，失败时抛出异常",
         nullptr, projection::helper_project},
    },
};

}  // namespace orbisk
