// The class Topology: its help text and the table of its operations.
#include "topology/bindings.hpp"
#include "module/classes.hpp"

namespace orbisk {

namespace {

// Help text of the class, handed to TOPOLOGY_CLASS as its third field. It starts with a newline
// and ends with a newline plus four spaces, so the description sits on its own indented line.
const char DOC[] = "\n    几何要素拓扑类。支持拓扑创建、拓扑检查、面积与长度计算和诸多空间运算功能。\n    ";

// The result of check.
constexpr const char* CHECK_RESULT = "dict | None";

// Return text shared by every row that answers a shapely geometry without a None case. Operations
// whose empty result comes back as None (intersection, intersections, unions) spell out their own
// return text instead of this one.
const char SHAPELY[] = "shapely几何对象，失败时抛出异常";
// Return text shared by the true/false predicates, both the TWO rows (contains, covers, crosses,
// equals, equal, intersects, overlaps, touches) and the point tests containsPoint and
// intersectsPoint.
const char BOOL[] = "真或假，失败时抛出异常";

// The notes and worked examples of area and length.
const char AREA_NOTES[] =
    "        注1：coordinates可以是WKT/WKB、GeoJSON文本或自由/简约坐标文本，GeoJSON几何字典（仅读取其coordinates成员），坐标列表，或者shapely几何对象；\n"
    "        注2：单个环（顶点列表）按单环多边形计算；多边形（环的列表）中面积最大的环为外环，其余各环为内环（洞），面积为外环面积减去各内环面积，周长与边界取自外环；多多边形（多边形的列表）的面积与周长为各多边形之和，边界为其合并范围，类型为MultiPolygon；\n"
    "        注3：列表与字典对象将被就地修改：未闭合的环追加其首顶点而闭合，删除重复顶点，最大的环移至首位，外环调整为逆时针、内环为顺时针（以反向的新列表替换原环；单个环参数本身不反向）；失败时已做的修改保留；\n"
    "        注4：crs为1954、1980、1984、2000时按该参考椭球计算（平方米、米）：环的经度范围不超过6度时按高斯-克吕格投影，否则不跨赤道时按Albers等积投影（两条标准纬线位于环的纬度范围之内；其面积或周长与椭球面大地线多边形相差超过1%时改按大地线多边形计算），跨赤道时按椭球面大地线多边形计算；跨越180度经线的环换算到连续的经度范围后计算；crs为其他整数（如0）时不作投影，按坐标原单位在平面上计算；边界总是采用输入坐标的单位；\n"
    "        注5：各边是投影平面上连接投影后顶点的直线，而非椭球面大地线，误差随距中央经线的距离与边长而增大（经线方向跨数十度的边可使面积偏小百分之几），方法切换处（环宽6度、跨分带线、跨赤道）结果会跳变千分之几；需要按大地线边计算时请先加密顶点（沿经线与短纬线可用shapely.segmentize按度加密，斜边请用pyproj.Geod.npts沿大地线加密）。\n"
    "\n"
    "        # >>> orbisk.Topology.area([[0, 0], [4, 0], [4, 3], [0, 3]], crs=0)\n"
    "        # {'area': 12.0, 'perimeter': 14.0, 'boundary': {'west': 0.0, 'south': 0.0, 'east': 4.0, 'north': 3.0}, 'type': 'Polygon'}\n"
    "        # >>> orbisk.Topology.area([[[0, 0], [1, 0], [1, 1], [0, 1]], [[0, 0], [10, 0], [10, 10], [0, 10]]], crs=0)['area']\n"
    "        # 99.0\n"
    "\n";

// Notes for length, written like AREA_NOTES: each line is indented eight spaces and ends in a
// newline, with a blank line after the example. In the example, crs=0 means no projection, so the
// segment from (0,0) to (3,4) measures sqrt(3*3+4*4) = 5. The boundary is the minimum and maximum
// of x and y over the vertices.
const char LENGTH_NOTES[] =
    "        注1：coordinates可以是WKT/WKB、GeoJSON文本或自由/简约坐标文本，GeoJSON几何字典（仅读取其coordinates成员），坐标列表，或者shapely几何对象；\n"
    "        注2：单条线（顶点列表）计算其长度；多线或多边形（线或环的列表）的长度为各线（环）长度之和，边界为其合并范围；环须闭合（末顶点与首顶点相同）才能得到周长；\n"
    "        注3：列表与字典对象中的重复顶点将被就地删除；\n"
    "        注4：crs为1954、1980、1984、2000时每条线段按该参考椭球计算（米）：两端点经度相差不超过6度时（跨越180度经线的线段按连续的经度计）在高斯-克吕格投影平面上计算，否则沿椭球面大地线计算；crs为其他整数（如0）时按坐标原单位在平面上计算；\n"
    "        注5：在高斯-克吕格平面上计算的线段取投影后两端点间的直线长度，而非沿椭球面大地线，相对误差主要随距中央经线的距离增大（约3度处千分之一）而与线段长短关系不大，线段跨越分带线或经度差超过6度时结果会跳变（至多约千分之一）。\n"
    "\n"
    "        # >>> orbisk.Topology.length([[0, 0], [3, 4]], crs=0)\n"
    "        # {'length': 5.0, 'boundary': {'west': 0.0, 'south': 0.0, 'east': 3.0, 'north': 4.0}}\n"
    "\n";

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

// The rows of the operations on two geometries and on one.
#define TWO(name, body, summary, result, ret, rdoc) \
    {name, Kind::Class, topology::PAIR_PARAMS, result, ret, summary, rdoc, nullptr, topology::body}
// ONE builds a row for an operation on a single geometry: it uses GEOMETRY_PARAMS, fixes the
// return kind to Ret::None and leaves the notes empty. TWO uses PAIR_PARAMS and takes the return
// kind as an argument, because relate answers Ret::Str. In both macros the summary argument comes
// before the result-type text, but the row stores the result type first. Keep that order in mind
// when converting a macro row into an explicit brace row. The body name is resolved inside the
// topology namespace.
#define ONE(name, body, summary, result, rdoc) \
    {name, Kind::Class, topology::GEOMETRY_PARAMS, result, Ret::None, summary, rdoc, nullptr, topology::body}

}  // namespace

// Spec of the class: its name "Topology", the name "Geometry", the help text, a null fourth field,
// then one row per operation. An explicit row reads as follows: the Python name, Kind::Class, the
// Param array, the result-type text, the return kind, the summary, the return text, the notes
// (nullptr for none) and the C++ body. The return kind is Ret::Dict for area, build and length,
// Ret::List for triangulate and voronoiDiagram, Ret::Str for relate, and Ret::None for every other
// row. A body's name can differ from its Python name, for example union maps to union_ because
// union is a C++ keyword, and containsPoint maps to contains_point.
const ClassSpec TOPOLOGY_CLASS = {
    "Topology",
    "Geometry",
    DOC,
    nullptr,
    {
        {"area", Kind::Class, topology::AREA_PARAMS, "dict", Ret::Dict,
         "由符合【WKT/WKB、GeoJson、自由/简约文本】格式的多边形坐标串或者符合GeoJson格式的几何字典或坐标列表计算其面积、周长与边界。若整个范围位于同一个六度投影带且指定的坐标系代号属于北京或西安或国家坐标系便按高斯-克吕格投影进行计算，否则尽可能按WGS84下的球体墨卡托投影计算",
         RET("包含面积（area）、周长（perimeter）、边界（boundary）与几何类型（type）的字典"), AREA_NOTES,
         topology::area},
        {"buffer", Kind::Class, topology::BUFFER_PARAMS, "shapely.geometry", Ret::None,
         "利用正负缓冲距离计算指定几何体的缓冲区。", SHAPELY, nullptr, topology::buffer},
        {"build", Kind::Class, topology::BUILD_PARAMS, "dict", Ret::Dict,
         "建立拓扑关系，返回结果主要包括通常用于标注几何体的拓扑内点、最大边框范围以及面积和长度与几何类型信息。",
         "由拓扑内点、拓扑边框、拓扑周长、拓扑面积、拓扑长度与几何类型等构成的字典对象。失败时抛出异常",
         "        其中，获取的拓扑内点位置具有几何构图合理性：多点以距离中心位置最近为准，多线以最长线段为准，多面以最大面积的多边形为准且有效回避“湖中岛”。\n"
         "        注：拓扑周长、拓扑面积与拓扑长度均不作投影，在平面上按输入坐标的单位计算（经纬度输入时面积为平方度、长度为度）；需要平方米与米时请用area或length。\n",
         topology::build},
        {"check", Kind::Class, topology::CHECK_PARAMS, CHECK_RESULT, Ret::None, "执行拓扑检查并返回检查结果。",
         "拓扑检查结果字典对象，不执行拓扑检查或者未发现拓扑问题时返回None，失败时抛出异常", CHECK_TEMPLATES,
         topology::check},
        ONE("clearance", clearance, "依据指定几何中的顶点密度计算最小容差距离，此距离是指如果移动顶点便会造成几何失真",
            "float", RET("最小容差距离（单点等不存在容差的几何返回0）")),
        {"clip", Kind::Class, topology::CLIP_PARAMS, "shapely.geometry", Ret::None,
         "利用指定的矩形边界对指定的几何进行裁剪。裁剪后的几何可能不严格符合拓扑要求", SHAPELY, nullptr,
         topology::clip},
        TWO("contains", contains, "判断[a]几何是否将[b]几何完全包含。注：contains(a, b) == within(b, a)", "bool",
            Ret::None, BOOL),
        {"containsPoint", Kind::Class, topology::POINT_TEST_PARAMS, "bool", Ret::None,
         "判断[geometry]几何是否包含点[longitude,latitude]几何", BOOL, nullptr, topology::contains_point},
        ONE("convexHull", convex_hull, "产生指定几何体的凸包几何对象", "shapely.geometry", SHAPELY),
        TWO("covers", covers, "判断[a]几何是否将[b]几何完全覆盖", "bool", Ret::None, BOOL),
        TWO("crosses", crosses, "判断[a]几何与[b]几何在空间上是否交叉横跨", "bool", Ret::None, BOOL),
        TWO("difference", difference, "获取[a]几何中与[b]几何不同的几何部件", "shapely.geometry", Ret::None, SHAPELY),
        {"distanceOnLine", Kind::Class, topology::DISTANCE_ON_LINE_PARAMS, "float", Ret::None,
         "返回从线起点出发至指定点的距离", RET("沿线距离"), nullptr, topology::distance_on_line},
        TWO("equals", equals, "判断[a]几何是否与[b]几何视觉效果一致", "bool", Ret::None, BOOL),
        TWO("equal", equal, "判断[a]几何是否与[b]几何严格一致", "bool", Ret::None, BOOL),
        TWO("intersection", intersection, "获取[a]几何与[b]几何的交点几何", "shapely.geometry", Ret::None,
            "shapely几何对象，空结果返回None，失败时抛出异常"),
        {"intersections", Kind::Class, topology::INTERSECTIONS_PARAMS, "shapely.geometry", Ret::None,
         "获取[geometries]几何列表中的所有几何部件的交点", "shapely几何对象，空结果返回None，失败时抛出异常", nullptr,
         topology::intersections},
        TWO("intersects", intersects,
            "判断[a]几何与[b]几何在空间上是否相交（包括：叠加、接壤、包含）。注：disjoint(A, B) == ~intersects(A, B)",
            "bool", Ret::None, BOOL),
        {"intersectsPoint", Kind::Class, topology::POINT_TEST_PARAMS, "bool", Ret::None,
         "判断[geometry]几何是否与点[longitude,latitude]几何相交", BOOL, nullptr, topology::intersects_point},
        {"length", Kind::Class, topology::LENGTH_PARAMS, "dict", Ret::Dict,
         "由符合【WKT/WKB、GeoJson、自由/简约文本】格式的折线坐标串或者符合GeoJson格式的几何字典或坐标列表计算其长度（或周长）及边界。",
         RET("包含长度（length）与边界（boundary）的字典"), LENGTH_NOTES, topology::length},
        TWO("overlaps", overlaps, "判断[a]几何与[b]几何在空间上是否重叠（重叠是指部分重合，如果完全重合就称为相等）",
            "bool", Ret::None, BOOL),
        {"pointOnLine", Kind::Class, topology::POINT_ON_LINE_PARAMS, "shapely.geometry.point", Ret::None,
         "返回与线起点（或末点）相距指定距离的插值点", RET("shapely点几何对象"), nullptr, topology::point_on_line},
        ONE("rectangle", rectangle, "生成包含指定几何体的最小倾斜矩形几何部件", "shapely.geometry", SHAPELY),
        TWO("relate", relate,
            "生成两几何体的“内部，边界，外部”三者构成的空间关系模型（Dimensionally Extended 9-Intersection Model - DE9IM) 的（3×3）矩阵表示形式",
            "str", Ret::Str, RET("DE-9IM矩阵字符串")),
        ONE("repair", repair, "修复几何要素", "shapely.geometry", SHAPELY),
        TWO("shortest", shortest, "生成两个几何要素之间的最短线段，此线段从a至b由两个端点构成", "shapely.geometry",
            Ret::None, SHAPELY),
        {"similarity", Kind::Class, topology::SIMILARITY_PARAMS, "float", Ret::None,
         "计算两个几何要素之间的相似度，此值为a中的任意点与b中的最近点之间距离的最大值",
         RET("离散弗雷歇（Fréchet）距离"), nullptr, topology::similarity},
        {"simplify", Kind::Class, topology::SIMPLIFY_PARAMS, "shapely.geometry", Ret::None,
         "几何抽稀（采用 Douglas-Peucker 算法）", SHAPELY, nullptr, topology::simplify},
        {"snap", Kind::Class, topology::SNAP_PARAMS, "shapely.geometry", Ret::None,
         "将指定的几何体捕捉到参考几何体的顶点。", SHAPELY,
         "        若没有顶点可捕捉，返回的几何与原几何相同；容差越大，捕捉后剩余的顶点越少。\n"
         "        捕捉过度可能产生无效几何，是否有效须由调用者自行检查。\n",
         topology::snap},
        TWO("touches", touches,
            "判断[a]几何与[b]几何在空间上是否接触（两几何的边界存在部分重叠现象，亦即存在公共点或者公共边）", "bool",
            Ret::None, BOOL),
        {"triangulate", Kind::Class, topology::TRIANGULATE_PARAMS, "list", Ret::List,
         "依据指定几何体的所有顶点生成德勒内三角几何（Delaunay triangulation）多边形部件", RET("shapely几何对象列表"),
         nullptr, topology::triangulate},
        {"unions", Kind::Class, topology::UNIONS_PARAMS, "shapely.geometry", Ret::None,
         "获取[geometries]几何列表中的所有几何归并后的几何部件（可充当自动剪断线、多边形拆分等功能）",
         "shapely几何对象，空结果返回None，失败时抛出异常", nullptr, topology::unions},
        TWO("union", union_, "获取[a]几何与[b]几何合并后的几何部件", "shapely.geometry", Ret::None, SHAPELY),
        {"voronoiDiagram", Kind::Class, topology::VORONOI_DIAGRAM_PARAMS, "list", Ret::List,
         "利用指定几何体的顶点构造沃罗诺伊图（泰森多边形部件）", RET("shapely几何对象列表"), nullptr,
         topology::voronoi_diagram},
    },
};

}  // namespace orbisk
