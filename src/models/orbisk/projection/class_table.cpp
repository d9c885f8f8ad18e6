// The classes Projection and ProjectionHelper: help texts, the spheroid
// record type CRS with the registry datum, and the operation tables.
#include "module/classes.hpp"
#include "module/errors.hpp"
#include "module/interned.hpp"
#include "module/ref.hpp"
#include "projection/bindings.hpp"

#include <initializer_list>
#include <utility>

namespace orbisk {

namespace {

const char DOC[] = "\n    几何要素坐标投影变换类，支持高斯-克吕格、球体墨卡托、阿尔勃斯、兰伯特投影正反算\n    ";

const char CRS_RECORD_DOC[] = "\n        参考椭球体-坐标参照系（Coordinate Reference System）概要结构\n        ";

// d[key] = value, as the interpreter stores an item; throws with the error
// set.
void set_item(PyObject* d, const char* key, PyObject* value) {
    // The key string is made here; a failed string creation or a failed store both throw ErrorSet
    // with the interpreter's error already set, so callers need no checks of their own, and Ref
    // releases the key on every path.
    Ref k(PyUnicode_FromString(key));
    if (!k || PyObject_SetItem(d, k.get(), value) < 0) throw ErrorSet();
}

// Stores a text value under a key; the new string is released on return, so the container ends up
// holding the only reference that this call adds.
void set_text(PyObject* d, const char* key, const char* text) {
    Ref v(PyUnicode_FromString(text));
    if (!v) throw ErrorSet();
    set_item(d, key, v.get());
}

// A new reference, or a throw with the error set.
Ref made(PyObject* o) {
    // A null result means the call that produced o failed and set the error, so the throw carries
    // that error; otherwise Ref takes ownership of the new reference.
    if (!o) throw ErrorSet();
    return Ref(o);
}

// Fills the namespace ns of Projection before the class is made: datum's annotation, the CRS
// record type and the datum registry. globals must hold a "dataclass" item, or the lookup raises
// KeyError and the whole prelude throws.
void prelude(PyObject* ns, PyObject* globals) {
    // The annotation is text only; nothing here checks the registry against it.
    Ref ann = made(PyDict_New());
    set_text(ann.get(), "datum", "dict[int | str, CRS]");
    set_item(ns, "__annotations__", ann.get());

    // The record type: a plain class with annotated fields, made a
    // data class by the interpreter's own dataclasses.dataclass.
    Ref cns = made(PyDict_New());
    // __module__ and __qualname__ make the record show up as Projection.CRS, nested in the class,
    // not as a top-level CRS.
    set_text(cns.get(), "__module__", "models.orbisk");
    set_text(cns.get(), "__qualname__", "Projection.CRS");
    set_text(cns.get(), "__doc__", CRS_RECORD_DOC);
    // Fields are annotated in the order a, f, name, spheroid, datum; the dataclass's generated
    // __init__ takes them in this order, which the positional "ddsss" call for each record relies
    // on.
    Ref fields = made(PyDict_New());
    const std::pair<const char*, const char*> annotated[] = {
        {"a", "float"}, {"f", "float"}, {"name", "str"}, {"spheroid", "str"}, {"datum", "str"}};
    for (const auto& [field, annotation] : annotated) set_text(fields.get(), field, annotation);
    set_item(cns.get(), "__annotations__", fields.get());
    // type("CRS", (), cns): the format "s()O" passes the name, an empty tuple of bases and the
    // namespace dict.
    Ref plain = made(PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyType_Type), "s()O", "CRS", cns.get()));
    Ref dataclass_name = made(PyUnicode_FromString("dataclass"));
    Ref dataclass = made(PyObject_GetItem(globals, dataclass_name.get()));
    // dataclass(plain) returns the decorated class, which is the one stored as CRS.
    Ref crs = made(PyObject_CallOneArg(dataclass.get(), plain.get()));
    set_item(ns, "CRS", crs.get());

    // The table gives the inverse flattening; the record stores f as 1.0 / inv_f (1954: 1 / 298.3,
    // about 0.0033523). aliases become text keys beside the integer code.
    struct Row {
        double a, inv_f;
        const char *name, *spheroid, *datum;
        std::initializer_list<const char*> aliases;
        int code;
    };
    // clang-format off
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
    // clang-format on
    // Each group is dict.fromkeys(keys, record); the groups are joined with |.
    // The codes are the module's own int objects, which the projections look
    // the records up with: the look-up then finds its key at once.
    const Interned& n = names();
    // Pairs each year with its interned int; a row whose code matched none of these would get only
    // its alias keys.
    const std::pair<int, PyObject*> codes[] = {
        {1954, n.key1954}, {1980, n.key1980}, {1984, n.key1984}, {2000, n.key2000}};
    // dict.fromkeys, looked up on the dict type, so every key of a group maps to the same record
    // object.
    Ref fromkeys = made(PyObject_GetAttr(reinterpret_cast<PyObject*>(&PyDict_Type), n.fromkeys));
    Ref datum;
    for (const Row& r : rows) {
        Ref rec = made(PyObject_CallFunction(crs.get(), "ddsss", r.a, 1.0 / r.inv_f, r.name, r.spheroid, r.datum));
        // Keys start with the code, then the aliases: the 1980 row gives (1980, "xian", "xi'an",
        // "xi an", "xian1980").
        Ref keys = made(PyList_New(0));
        for (const auto& [code, key] : codes)
            if (code == r.code && PyList_Append(keys.get(), key) < 0) throw ErrorSet();
        for (const char* k : r.aliases) {
            Ref alias = made(PyUnicode_FromString(k));
            if (PyList_Append(keys.get(), alias.get()) < 0) throw ErrorSet();
        }
        Ref key_tuple = made(PyList_AsTuple(keys.get()));
        Ref group = made(PyObject_CallFunctionObjArgs(fromkeys.get(), key_tuple.get(), rec.get(), nullptr));
        // The first group becomes datum; each later one is merged with dict | dict, which builds a
        // new dict in which a later group's value wins on a shared key. The four rows give 4 + 5 +
        // 4 + 3 = 16 keys.
        datum = datum ? made(PyNumber_Or(datum.get(), group.get())) : std::move(group);
    }
    // helper_definition reads this registry through the class it receives and falls back to the
    // key 2000 when crs is not found.
    set_item(ns, "datum", datum.get());
}

}  // namespace

// Projection has no base, and its prelude builds CRS and datum before the class exists. angle is
// static, and the other operations are class methods. albers and lambert share one parameter table
// and differ only in their bodies.
const ClassSpec PROJECTION_CLASS = {
    "Projection",
    nullptr,
    DOC,
    prelude,
    {
        {"angle", Kind::Static, projection::ANGLE_PARAMS, "float | str", Ret::None,
         "十进制角度与六十进制度分秒转换函数，优先识别十进制角度（deg），其次识别六十进制度分秒（dms）",
         RET("六十进制度分秒文本或者十进制角度"), nullptr, projection::angle},
        {"zone", Kind::Class, projection::ZONE_PARAMS, "int", Ret::Int,
         "由指定经度计算六度带或者三度带带号（如果指定的经度恰好位于两个投影带的中间，便取右侧带号）",
         RET("投影带带号"), nullptr, projection::zone},
        {"centralMeridian", Kind::Class, projection::CENTRAL_MERIDIAN_PARAMS, "float", Ret::None,
         "由指定的经度或者投影带带号计算所处6度或3度投影带中央子午线（经度）。如果同时指定了[longitude]和[zone]参数，将优先依据[longitude]参数计算中央子午线；如果两参数均未指定，便返回None",
         RET("中央子午线经度（六度带为浮点数，三度带为整数）"), nullptr, projection::central_meridian},
        {"webMercator", Kind::Class, projection::WEB_MERCATOR_PARAMS, "tuple", Ret::Tuple,
         "球体墨卡托投影（WGS84坐标系）正反算函数，优先识别地理经纬度坐标（longitude、latitude）执行正算，其次识别直角坐标（x、y）并执行反算",
         RET("正算返回(x, y)，反算返回(longitude, latitude)"), nullptr, projection::web_mercator},
        {"gaussKruger", Kind::Class, projection::GAUSS_KRUGER_PARAMS, "tuple", Ret::Tuple,
         "高斯克吕格投影正反算函数，优先识别直角坐标（x、y）执行反算，其次识别地理经纬度坐标（longitude、latitude）并执行正算",
         RET("反算返回(longitude, latitude)，正算返回(带号的东向坐标y, 北向坐标x)"), nullptr, projection::gauss_kruger},
        {"albers", Kind::Class, projection::CONIC_PARAMS, "tuple", Ret::Tuple,
         "阿尔伯斯球体双标准纬线等积割圆锥投影正反算函数，优先识别地理经纬度坐标（longitude、latitude）执行正算，其次识别直角坐标（x、y）并执行反算",
         RET("正算返回(x, y)，反算返回(longitude, latitude)"), nullptr, projection::albers},
        {"lambert", Kind::Class, projection::CONIC_PARAMS, "tuple", Ret::Tuple,
         "兰伯特双标准纬线等角割圆锥投影正反算函数，优先识别地理经纬度坐标（longitude、latitude）执行正算，其次识别直角坐标（x、y）并执行反算",
         RET("正算返回(x, y)，反算返回(longitude, latitude)"), nullptr, projection::lambert},
    },
};

namespace {

// The examples run definition, then project; the closing note states that only the constructor's
// arguments are pickled.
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

// Its base is Projection, so definition, called on this class, finds the inherited datum registry.
// There is no prelude here. __init__ runs helper_construct, and register_helper_pickling runs once
// the class exists.
const ClassSpec PROJECTIONHELPER_CLASS = {
    "ProjectionHelper",
    "Projection",
    HELPER_DOC,
    nullptr,
    {
        {"definition", Kind::Class, projection::HELPER_DEFINITION_PARAMS, "str", Ret::Str,
         "定义投影参数。针对中国陆域采用的高斯克吕格（通用横轴墨卡托）投影、双标准纬线阿尔博斯等积或兰伯特等角割圆锥投影以及球体墨卡托投影，可依据指定的参考椭球坐标系代号、中央子午线等参数创建投影变换器所需的投影参数",
         "投影变换器所需的投影字符串（wkt格式）。失败时抛出异常", nullptr, projection::helper_definition},
        {"__init__", Kind::Instance, projection::HELPER_INIT_PARAMS, nullptr, Ret::None,
         "初始化函数。如果原始与目标投影一致时变换器将设置为：None", nullptr, nullptr, projection::helper_construct},
        {"project", Kind::Instance, projection::HELPER_PROJECT_PARAMS, "dict", Ret::None, "坐标几何投影变换",
         "符合【GeoJson-geometry】格式的字典类型对象，字典中的【type】成员为几何类型名称，【coordinates】成员为符合GeoJson格式的几何坐标数组，失败时抛出异常",
         nullptr, projection::helper_project},
    },
    projection::register_helper_pickling,
};

}  // namespace orbisk
