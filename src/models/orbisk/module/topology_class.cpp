// The class Topology: its help text and the table of its 34 operations.
#include "topology/topology.hpp"
#include "module/classes.hpp"

namespace orbisk {

namespace {

// The class help text, the third field of TOPOLOGY_CLASS; the leading newline and the trailing
// four spaces are part of the text.
const char DOC[] = "\n    几何要素拓扑类。支持拓扑创建、拓扑检查、面积与长度计算和诸多空间运算功能。\n    ";

// Type text shown for the geometry parameters (a, b, geometry, line, point, reference); TWO and
// ONE use it for every parameter they make.
constexpr const char* A = "dict | list | str";
// The same three type names in another order, shown only for the coordinates parameter of area,
// build and length.
constexpr const char* B = "str | list | dict";
// Result type text for check, which may return None as well as a dict (its return doc gives the
// cases).
constexpr const char* G = "dict | None";

// Parameter doc reused by every operation with a single geometry parameter named geometry, ONE
// included.
const char GEOM[] = "几何对象（GeoJson-geometry字典、坐标列表、可识别的几何文本或者shapely几何对象）";
// Doc of parameter a in TWO and in similarity; GB below is its counterpart for b.
const char GA[] = "几何对象a（GeoJson-geometry字典、坐标列表、可识别的几何文本或者shapely几何对象）";
const char GB[] = "几何对象b（GeoJson-geometry字典、坐标列表、可识别的几何文本或者shapely几何对象）";
// Doc of the crs parameter of area and length; the default it names agrees with the entries'
// default text "2000".
const char CRS[] = "参考椭球体坐标系代号（1954、1980、1984、2000），其他值按平面计算，缺省为2000";
// Return doc shared by the operations whose result type text is "shapely.geometry" and whose
// failures raise.
const char SHAPELY[] = "shapely几何对象，失败时抛出异常";
// Return doc shared by every predicate entry whose result type text is "bool".
const char BOOL[] = "真或假，失败时抛出异常";

// The result templates of check, one per result key.
const char CHECK_TEMPLATES[] =
    "        ● 点要素类返回的检查结果（重合点问题）模板如下：\n"
    "        'point': [\n"
    "            {'flag': 'Overlap', 'type': 'Point', 'coordinates': [x, y]} 或者 {'flag': 'Overlap', 'type': 'MultiPoint', 'coordinates': [[x, y],...]}\n"
    "        ]\n"
    "        ● 线要素类返回的检查结果（相邻重合点、自相交、互相交、悬挂节点和伪节点问题）模板如下：\n"
    "        'line': [\n"
    "            {'flag': 'Overlap', 'type': 'Point', 'coordinates': [x, y]} 或者 {'flag': 'Overlap', 'type': 'MultiPoint', 'coordinates': [[x, y],...]}\n"
    "            {'flag': 'DangleNode', 'type': 'Point', 'coordinates': [x, y]} 或者 {'flag': 'DangleNode', 'type': 'MultiPoint', 'coordinates': [[x, y],...]}\n"
    "            {'flag': 'PseudoNode', 'type': 'Point', 'coordinates': [x, y]} 或者 {'flag': 'PseudoNode', 'type': 'MultiPoint', 'coordinates': [[x, y],...]}\n"
    "            {'flag': 'SelfIntersection', 'type': 'Point', 'coordinates': [x, y]} 或者 {'flag': 'SelfIntersection', 'type': 'MultiPoint', 'coordinates': [[x, y],...]}\n"
    "            {'flag': 'Intersection', 'type': 'Point', 'coordinates': [x, y]} 或者 {'flag': 'Intersection', 'type': 'MultiPoint', 'coordinates': [[x, y],...]}\n"
    "        ]\n"
    "        注：封闭的线要素首尾点将视为伪节点，不按自相交问题对待\n"
    "        ● 面要素类返回的检查结果（相邻重合点、自相交、互相交、未封闭的悬挂节点问题）模板如下：\n"
    "        'polygon': [\n"
    "            {'flag': 'Overlap', 'type': 'Point', 'coordinates': [x, y]} 或者 {'flag': 'Overlap', 'type': 'MultiPoint', 'coordinates': [[x, y],...]}\n"
    "            {'flag': 'DangleNode', 'type': 'Point', 'coordinates': [x, y]} 或者 {'flag': 'DangleNode', 'type': 'MultiPoint', 'coordinates': [[x, y],...]}\n"
    "            {'flag': 'SelfIntersection', 'type': 'Point', 'coordinates': [x, y]} 或者 {'flag': 'SelfIntersection', 'type': 'MultiPoint', 'coordinates': [[x, y],...]}\n"
    "            {'flag': 'Intersection', 'type': 'Point', 'coordinates': [x, y]} 或者 {'flag': 'Intersection', 'type': 'MultiPoint', 'coordinates': [[x, y],...]}\n"
    "        ]\n";

// Builds one table entry for an operation on two geometries a and b, both required: #name gives
// the Python method name and engine_##name the function it runs. For TWO(contains, ...) that is
// {"contains", ..., nullptr, topology::engine_contains}. TWO(union, ...) works as well: the
// preprocessor takes the keyword union as a plain token, making "union" and
// topology::engine_union. The notes field is always nullptr here, and the caller picks the Ret,
// which relate sets to Ret::Str.
#define TWO(name, summary, result, ret, rdoc)                                                               \
    {#name, Kind::Class, {{"a", A, REQUIRED, Test::None, GA}, {"b", A, REQUIRED, Test::None, GB}}, result, ret, \
     summary, rdoc, nullptr, topology::engine_##name}
// Like TWO but with one required parameter named geometry and Ret fixed to Ret::None; clearance,
// convexHull, rectangle and repair use it.
#define ONE(name, summary, result, rdoc)                                                                        \
    {#name, Kind::Class, {{"geometry", A, REQUIRED, Test::None, GEOM}}, result, Ret::None, summary, rdoc, nullptr, \
     topology::engine_##name}

}  // namespace

// The class table: its name, the string "Geometry", DOC, a null field, then 34 operation entries.
// Each entry lists name, kind, parameters (name, type text, default text or REQUIRED, Test, doc),
// result type text, Ret, summary, return doc, optional notes and the function. Default texts are
// Python literals such as "8", "'round'" or "None". Only area, build, check and length call
// functions without the engine_ prefix. The mask default of check, 31, is 1+2+4+8+16, every listed
// bit, and 0 selects none. area, build and length use Ret::Dict, relate uses Ret::Str, triangulate
// and voronoiDiagram use Ret::List, and all others use Ret::None.
const ClassSpec TOPOLOGY_CLASS = {
    "Topology",
    "Geometry",
    DOC,
    nullptr,
    {
        {"area", Kind::Class,
         {{"coordinates", B, REQUIRED, Test::None, "多边形坐标串、GeoJson几何字典或者坐标列表"},
          {"crs", "int", "2000", Test::Int, CRS}},
         "dict", Ret::Dict,
         "由符合【WKT/WKB、GeoJson、自由/简约文本】格式的多边形坐标串或者符合GeoJson格式的几何字典或坐标列表计算其面积、周长与边界。若整个范围位于同一个六度投影带且指定的坐标系代号属于北京或西安或国家坐标系便按高斯-克吕格投影进行计算，否则尽可能按WGS84下的球体墨卡托投影计算",
         RET("包含面积（area）、周长（perimeter）、边界（boundary）与几何类型（type）的字典"), topology::AREA_NOTES,
         topology::area},
        {"buffer", Kind::Class,
         {{"geometry", A, REQUIRED, Test::None, GEOM},
          {"distance", "float", REQUIRED, Test::Real, "缓冲距离，正值向外扩张，负值向内收缩"},
          {"quad_segs", "int", "8", Test::Int, "四分之一圆弧的分段数，缺省为8"},
          {"cap_style", "shapely.BufferCapStyle", "'round'", Test::None, "端点样式：round、flat或square，缺省为round"},
          {"join_style", "shapely.BufferJoinStyle", "'round'", Test::None, "拐点样式：round、mitre或bevel，缺省为round"},
          {"mitre_limit", "float", "5.0", Test::Real, "斜接拐点的长度限值，缺省为5.0"},
          {"single_sided", "bool", "False", Test::None, "是否仅在单侧生成缓冲区，缺省为False"}},
         "shapely.geometry", Ret::None, "利用正负缓冲距离计算指定几何体的缓冲区。", SHAPELY, nullptr, topology::engine_buffer},
        {"build", Kind::Class,
         {{"coordinates", B, REQUIRED, Test::None,
           "符合【WKT/WKB、GeoJson、自由/简约文本】格式的多边形坐标串或者符合GeoJson格式的几何字典或坐标列表。注1：列表类型不识别【MultiPoint】和【MultiLineString】类型；注2：支持【GeometryCollection】类型，返回值是总边框和总中心位置。"}},
         "dict", Ret::Dict,
         "建立拓扑关系，返回结果主要包括通常用于标注几何体的拓扑内点、最大边框范围以及面积和长度与几何类型信息。",
         "由拓扑内点、拓扑边框、拓扑周长、拓扑面积、拓扑长度与几何类型等构成的字典对象。失败时抛出异常",
         "        其中，获取的拓扑内点位置具有几何构图合理性：多点以距离中心位置最近为准，多线以最长线段为准，多面以最大面积的多边形为准且有效回避“湖中岛”。\n",
         topology::build},
        {"check", Kind::Class,
         {{"geometries", "list", REQUIRED, Test::List, "GeoJSON几何字符串或字典对象以及列表对象的列表"},
          {"mask", "int", "31", Test::Int,
           "拓扑运算掩膜，暂支持的拓扑选项包括：1=00000001=Overlap-重合节点、2=00000010=DangleNode-悬挂节点、4=00000100=PseudoNode-伪节点、8=00001000=SelfIntersection-自相交节点、16=00010000=Intersection-互相交节点。省略时取默认值：31=检查所有项目; 0=不检查任何项目"}},
         G, Ret::None, "执行拓扑检查并返回检查结果。",
         "拓扑检查结果字典对象，不执行拓扑检查或者未发现拓扑问题时返回None，失败时抛出异常", CHECK_TEMPLATES,
         topology::check},
        ONE(clearance, "依据指定几何中的顶点密度计算最小容差距离，此距离是指如果移动顶点便会造成几何失真", "float",
            RET("最小容差距离（单点等不存在容差的几何返回0）")),
        {"clip", Kind::Class,
         {{"geometry", A, REQUIRED, Test::None, GEOM},
          {"west", "float", REQUIRED, Test::Real, "裁剪矩形的最小x（西边界）"},
          {"south", "float", REQUIRED, Test::Real, "裁剪矩形的最小y（南边界）"},
          {"east", "float", REQUIRED, Test::Real, "裁剪矩形的最大x（东边界）"},
          {"north", "float", REQUIRED, Test::Real, "裁剪矩形的最大y（北边界）"}},
         "shapely.geometry", Ret::None, "利用指定的矩形边界对指定的几何进行裁剪。裁剪后的几何可能不严格符合拓扑要求",
         SHAPELY, nullptr, topology::engine_clip},
        TWO(contains, "判断[a]几何是否将[b]几何完全包含。注：contains(a, b) == within(b, a)", "bool", Ret::None, BOOL),
        {"containsPoint", Kind::Class,
         {{"geometry", A, REQUIRED, Test::None, GEOM},
          {"longitude", "float", REQUIRED, Test::Real, "点的经度（或x）"},
          {"latitude", "float", REQUIRED, Test::Real, "点的纬度（或y）"}},
         "bool", Ret::None, "判断[geometry]几何是否包含点[longitude,latitude]几何", BOOL, nullptr, topology::engine_containsPoint},
        ONE(convexHull, "产生指定几何体的凸包几何对象", "shapely.geometry", SHAPELY),
        TWO(covers, "判断[a]几何是否将[b]几何完全覆盖", "bool", Ret::None, BOOL),
        TWO(crosses, "判断[a]几何与[b]几何在空间上是否交叉横跨", "bool", Ret::None, BOOL),
        TWO(difference, "获取[a]几何中与[b]几何不同的几何部件", "shapely.geometry", Ret::None, SHAPELY),
        {"distanceOnLine", Kind::Class,
         {{"line", A, REQUIRED, Test::None, "线几何对象（GeoJson-geometry字典、坐标列表、可识别的几何文本或者shapely几何对象）"},
          {"point", A, REQUIRED, Test::None, "点几何对象（GeoJson-geometry字典、坐标列表、可识别的几何文本或者shapely几何对象）"}}, "float",
         Ret::None, "返回从线起点出发至指定点的距离", RET("沿线距离"), nullptr, topology::engine_distanceOnLine},
        TWO(equals, "判断[a]几何是否与[b]几何视觉效果一致", "bool", Ret::None, BOOL),
        TWO(equal, "判断[a]几何是否与[b]几何严格一致", "bool", Ret::None, BOOL),
        TWO(intersection, "获取[a]几何与[b]几何的交点几何", "shapely.geometry", Ret::None,
            "shapely几何对象，空结果返回None，失败时抛出异常"),
        {"intersections", Kind::Class, {{"geometries", "list", REQUIRED, Test::List, "几何对象列表，其成员为GeoJson-geometry字典、坐标列表、可识别的几何文本或者shapely几何对象"}},
         "shapely.geometry", Ret::None, "获取[geometries]几何列表中的所有几何部件的交点",
         "shapely几何对象，空结果返回None，失败时抛出异常", nullptr, topology::engine_intersections},
        TWO(intersects,
            "判断[a]几何与[b]几何在空间上是否相交（包括：叠加、接壤、包含）。注：disjoint(A, B) == ~intersects(A, B)",
            "bool", Ret::None, BOOL),
        {"intersectsPoint", Kind::Class,
         {{"geometry", A, REQUIRED, Test::None, GEOM},
          {"longitude", "float", REQUIRED, Test::Real, "点的经度（或x）"},
          {"latitude", "float", REQUIRED, Test::Real, "点的纬度（或y）"}},
         "bool", Ret::None, "判断[geometry]几何是否与点[longitude,latitude]几何相交", BOOL, nullptr, topology::engine_intersectsPoint},
        {"length", Kind::Class,
         {{"coordinates", B, REQUIRED, Test::None, "折线坐标串、GeoJson几何字典或者坐标列表"},
          {"crs", "int", "2000", Test::Int, CRS}},
         "dict", Ret::Dict,
         "由符合【WKT/WKB、GeoJson、自由/简约文本】格式的折线坐标串或者符合GeoJson格式的几何字典或坐标列表计算其长度（或周长）及边界。",
         RET("包含长度（length）与边界（boundary）的字典"), topology::LENGTH_NOTES, topology::length},
        TWO(overlaps, "判断[a]几何与[b]几何在空间上是否重叠（重叠是指部分重合，如果完全重合就称为相等）", "bool",
            Ret::None, BOOL),
        {"pointOnLine", Kind::Class,
         {{"line", A, REQUIRED, Test::None, "线几何对象（GeoJson-geometry字典、坐标列表、可识别的几何文本或者shapely几何对象）"},
          {"distance", "float", REQUIRED, Test::Real, "与线起点的距离（线的坐标单位），负值表示自末点反向量算，超出线的两端时取该端点"}},
         "shapely.geometry.point", Ret::None, "返回与线起点（或末点）相距指定距离的插值点", RET("shapely点几何对象"),
         nullptr, topology::engine_pointOnLine},
        ONE(rectangle, "生成包含指定几何体的最小倾斜矩形几何部件", "shapely.geometry", SHAPELY),
        TWO(relate,
            "生成两几何体的“内部，边界，外部”三者构成的空间关系模型（Dimensionally Extended 9-Intersection Model - DE9IM) 的（3×3）矩阵表示形式",
            "str", Ret::Str, RET("DE-9IM矩阵字符串")),
        ONE(repair, "修复几何要素", "shapely.geometry", SHAPELY),
        TWO(shortest, "生成两个几何要素之间的最短线段，此线段从a至b由两个端点构成", "shapely.geometry", Ret::None,
            SHAPELY),
        {"similarity", Kind::Class,
         {{"a", A, REQUIRED, Test::None, GA}, {"b", A, REQUIRED, Test::None, GB},
          {"densify", "float", "None", Test::FloatOrNone, "线段加密取样密度（0～1之间），缺省为None（不加密）"}},
         "float", Ret::None, "计算两个几何要素之间的相似度，此值为a中的任意点与b中的最近点之间距离的最大值",
         RET("离散弗雷歇（Fréchet）距离"), nullptr, topology::engine_similarity},
        {"simplify", Kind::Class,
         {{"geometry", A, REQUIRED, Test::None, GEOM},
          {"tolerance", "float", REQUIRED, Test::Real, "抽稀容差距离"},
          {"preserveTopology", "bool", "True", Test::None, "是否保持拓扑关系，缺省为True"}},
         "shapely.geometry", Ret::None, "几何抽稀（采用 Douglas-Peucker 算法）", SHAPELY, nullptr, topology::engine_simplify},
        {"snap", Kind::Class,
         {{"geometry", A, REQUIRED, Test::None, GEOM},
          {"reference", A, REQUIRED, Test::None, "参考几何对象（GeoJson-geometry字典、坐标列表、可识别的几何文本或者shapely几何对象）"},
          {"tolerance", "float", REQUIRED, Test::Real, "捕捉容差距离"}},
         "shapely.geometry", Ret::None, "将指定的几何体捕捉到参考几何体的顶点。", SHAPELY,
         "        若没有顶点可捕捉，返回的几何与原几何相同；容差越大，捕捉后剩余的顶点越少。\n"
         "        捕捉过度可能产生无效几何，是否有效须由调用者自行检查。\n",
         topology::engine_snap},
        TWO(touches,
            "判断[a]几何与[b]几何在空间上是否接触（两几何的边界存在部分重叠现象，亦即存在公共点或者公共边）", "bool",
            Ret::None, BOOL),
        {"triangulate", Kind::Class,
         {{"geometry", A, REQUIRED, Test::None, GEOM},
          {"tolerance", "float", "0.0", Test::Real, "捕捉容差，用于提高计算的稳健性，0.0表示不捕捉，缺省为0.0"},
          {"edges", "bool", "False", Test::None, "是否返回三角形边线而非多边形，缺省为False"}},
         "list", Ret::List, "依据指定几何体的所有顶点生成德勒内三角几何（Delaunay triangulation）多边形部件",
         RET("shapely几何对象列表"), nullptr, topology::engine_triangulate},
        {"unions", Kind::Class,
         {{"geometries", "list", REQUIRED, Test::List, "几何对象列表，其成员为GeoJson-geometry字典、坐标列表、可识别的几何文本或者shapely几何对象"},
          {"gridSize", "float", "None", Test::FloatOrNone, "精度网格尺寸，缺省为None"},
          {"axis", "int", "None", Test::IntOrNone, "归并轴，缺省为None"},
          {"srid", "int", "None", Test::IntOrNone, "空间参照标识（SRID），缺省为None"}},
         "shapely.geometry", Ret::None,
         "获取[geometries]几何列表中的所有几何归并后的几何部件（可充当自动剪断线、多边形拆分等功能）",
         "shapely几何对象，空结果返回None，失败时抛出异常", nullptr, topology::engine_unions},
        TWO(union, "获取[a]几何与[b]几何合并后的几何部件", "shapely.geometry", Ret::None, SHAPELY),
        {"voronoiDiagram", Kind::Class,
         {{"geometry", A, REQUIRED, Test::None, GEOM},
          {"envelope", "shapely.geometry", "None", Test::None, "扩展范围（shapely几何对象），图形将扩展至覆盖其外包范围，缺省为None（不扩展）"},
          {"tolerance", "float", "0.0", Test::Real, "捕捉容差，用于提高计算的稳健性，0.0表示不捕捉，缺省为0.0"},
          {"edges", "bool", "False", Test::None, "是否返回边线而非多边形，缺省为False"}},
         "list", Ret::List, "利用指定几何体的顶点构造沃罗诺伊图（泰森多边形部件）", RET("shapely几何对象列表"), nullptr,
         topology::engine_voronoiDiagram},
    },
};

}  // namespace orbisk
