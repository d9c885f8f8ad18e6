// The class Astronomy: help text, constants, the sun-event table and the
// operation table.
#include "../astronomy/astronomy.hpp"
#include "classes.hpp"

namespace orbisk {

namespace {

// Help text for the class, handed to ASTRONOMY_CLASS as its documentation entry; the trailing
// newline and indentation let it sit like an indented docstring body.
const char DOC[] =
    "\n"
    "    天文寻星计算类。支持太阳、月亮和静止轨道地球同步卫星基于地球参照系的相位参数计算。\n"
    "    太阳位置与日出日落等事件的计算依据 Jean Meeus《Astronomical Algorithms》及 Vladimir Agafonkin 的 SunCalc 公式；\n"
    "    月亮位置、月相与月出月落的计算依据《Astronomical Algorithms》第47、48章的简化月球理论；\n"
    "    地球同步卫星寻星方位角、仰角与视距的计算依据卫星地面站天线对星的经典球面几何方法。\n"
    "    ";

// Fills the class namespace `ns` with the shared values the operations read. It reads `math` from
// `globals`, so that module must already be bound there before this runs.
void prelude(py::dict ns, py::dict globals) {
    py::object pi = globals["math"].attr("pi");
    // Divides through the interpreter's own `PyNumber_TrueDivide`, so `_rad` is the same float
    // Python gets for math.pi / 180. `reinterpret_steal` takes over the new reference; a null
    // result means a Python error is pending, which the next line raises as `error_already_set`.
    py::object rad = py::reinterpret_steal<py::object>(PyNumber_TrueDivide(pi.ptr(), py::int_(180).ptr()));
    if (!rad) throw py::error_already_set();
    ns["_rad"] = rad;
    // Stored as a Python int, not a float, so arithmetic with it follows the interpreter's int
    // rules.
    ns["_J20000101"] = py::int_(2451545);
    // Reads `_rad` back out of `ns`, so it must be stored first. The product is about 0.0174533 ×
    // 23.4397 ≈ 0.409105; a null result raises like the division above.
    py::object alfa =
        py::reinterpret_steal<py::object>(PyNumber_Multiply(ns["_rad"].ptr(), py::float_(23.4397).ptr()));
    if (!alfa) throw py::error_already_set();
    ns["_alfa"] = alfa;
    // `_sunshine` becomes a list of six rows, each [angle, morning event name, evening event
    // name], kept in the order written below.
    py::list sunshine;
    const char* rows[6][3] = {
        {"-0.833", "sunrise", "sunset"},  {"-0.3", "sunriseEnd", "sunsetStart"},
        {"-6", "dawn", "dusk"},           {"-12", "nauticalDawn", "nauticalDusk"},
        {"-18", "nightEnd", "night"},     {"6", "morning", "evening"},
    };
    for (auto& r : rows) {
        py::list row;
        // Every cell, the angles included, is stored as a Python str, so whatever reads
        // `_sunshine` must convert the angle text itself.
        for (const char* t : r) row.append(py::str(t));
        sunshine.append(row);
    }
    ns["_sunshine"] = sunshine;
}

// classes.hpp, already included, defines RET with the same body; a redefinition is allowed only
// while the two stay token-for-token identical, so change both or neither.
#define RET(text) text "，失败时抛出异常"

// Notes appended to UTCtoJulian's help; the other notes blocks below do the same for sun, moon and
// geostationarySatellite.
const char JULIAN_NOTES[] =
    "        注1：year可以是年份整数、(年, 月, 日, 时, 分, 秒)元组、日期时间文本或者UTC日期时间对象；\n"
    "        注2：儒略日以1970-01-01 00:00:00 UTC为2440587.5。\n";

const char SUN_NOTES[] =
    "        # 示例：\n"
    "        # >>> orbisk.Astronomy.sun(101.75232400194169, 36.61087110483754, 2222, 2024, 7, 22, 4, 0, 0)  # 北京时间 2024-07-22 12:00:00\n"
    "        # 结果：\n"
    "        # {...}\n";

const char MOON_NOTES[] =
    "        # 示例：\n"
    "        # >>> orbisk.Astronomy.moon(101.75232400194169, 36.61087110483754, 2222, 2024, 7, 22, 14, 0, 0)  # 北京时间 2024-07-22 22:00:00\n"
    "        # 结果：\n"
    "        # {...}\n";

const char SAT_NOTES[] =
    "        # 示例：\n"
    "        # >>> orbisk.Astronomy.geostationarySatellite(101.75232400194169, 36.61087110483754, 2222, 140.0)\n"
    "        # 结果：\n"
    "        # {...}\n";

// Three parameter rows spliced into the parameter lists of sun, moon and geostationarySatellite.
// Each row is name, type text, default text or REQUIRED, test, and help; longitude and latitude
// are required, and elevation defaults to "0.0".
#define PLACE                                                                              \
    {"longitude", "float", REQUIRED, Test::Real, "地理经度（-180～+180）"},                \
        {"latitude", "float", REQUIRED, Test::Real, "地理纬度（-90～+90）"},               \
        {"elevation", "float", "0.0", Test::Real, "海拔高度（米，-10000～+10000），缺省为0.0"}
// Six time rows used by sun and moon. They carry Test::None, while UTCtoJulian's own month to
// second rows carry Test::Int or Test::Real.
#define WHEN                                                                                         \
    {"year", "int | None", "1970", Test::None, "UTC年份，None表示当前时间，缺省为1970"},              \
        {"month", "int | None", "1", Test::None, "UTC月份（1～12），缺省为1"},                       \
        {"day", "int | None", "1", Test::None, "UTC日（1～31），缺省为1"},                           \
        {"hour", "int | None", "0", Test::None, "UTC时（0～23），缺省为0"},                          \
        {"minute", "int | None", "0", Test::None, "UTC分（0～59），缺省为0"},                        \
        {"second", "float | None", "0.0", Test::None, "UTC秒（0～59.999999），缺省为0.0"}

}  // namespace

// Ties together the name, DOC, prelude and the operation rows. Each row lists name, kind,
// parameters, result type text, Ret, summary, result help, notes and implementing function. Rows
// whose names begin with two underscores leave summary, result help and notes as nullptr, and some
// leave parameter and result types null too.
const ClassSpec ASTRONOMY_CLASS = {
    "Astronomy",
    nullptr,
    DOC,
    prelude,
    {
        {"UTCtoJulian", Kind::Static,
         {{"year", "int | str | tuple | datetime", "1970", Test::None,
           "UTC年份，或者日期时间元组、文本、UTC日期时间对象，缺省为1970"},
          {"month", "int", "1", Test::Int, "UTC月份，缺省为1"},
          {"day", "int", "1", Test::Int, "UTC日，缺省为1"},
          {"hour", "int", "0", Test::Int, "UTC时，缺省为0"},
          {"minute", "int", "0", Test::Int, "UTC分，缺省为0"},
          {"second", "float", "0.0", Test::Real, "UTC秒，缺省为0.0"}},
         "float", Ret::None, "天文纪年（UTC公历-年月日时分秒）转儒略日。", RET("儒略日"), JULIAN_NOTES, astronomy::UTCtoJulian},
        {"JulianToUTC", Kind::Static,
         {{"julian", "float", "2440587.5", Test::Real, "儒略日，缺省为2440587.5（1970-01-01 00:00:00 UTC）"}},
         "datetime", Ret::None, "儒略日转天文纪年（UTC公历）", "UTC日期时间对象", nullptr, astronomy::JulianToUTC},
        {"__to2000Year", Kind::Class, {{"date", "datetime", REQUIRED, Test::None, nullptr}}, "float", Ret::None,
         nullptr, nullptr, nullptr, astronomy::to2000Year},
        {"__rightAscension", Kind::Class,
         {{"l", "float", REQUIRED, Test::Real, nullptr}, {"b", "float", REQUIRED, Test::Real, nullptr}}, "float",
         Ret::None, nullptr, nullptr, nullptr, astronomy::rightAscension},
        {"__declination", Kind::Class,
         {{"l", "float", REQUIRED, Test::Real, nullptr}, {"b", "float", REQUIRED, Test::Real, nullptr}}, "float",
         Ret::None, nullptr, nullptr, nullptr, astronomy::declination},
        {"__azimuth", Kind::Class,
         {{"H", nullptr, REQUIRED, Test::None, nullptr},
          {"phi", nullptr, REQUIRED, Test::None, nullptr},
          {"dec", nullptr, REQUIRED, Test::None, nullptr}},
         "float", Ret::None, nullptr, nullptr, nullptr, astronomy::azimuth},
        {"__altitude", Kind::Class,
         {{"H", nullptr, REQUIRED, Test::None, nullptr},
          {"phi", nullptr, REQUIRED, Test::None, nullptr},
          {"dec", nullptr, REQUIRED, Test::None, nullptr}},
         "float", Ret::None, nullptr, nullptr, nullptr, astronomy::altitude},
        {"__siderealTime", Kind::Class,
         {{"d", nullptr, REQUIRED, Test::None, nullptr}, {"lw", nullptr, REQUIRED, Test::None, nullptr}}, nullptr,
         Ret::None, nullptr, nullptr, nullptr, astronomy::siderealTime},
        {"__solarMeanAnomaly", Kind::Class, {{"d", nullptr, REQUIRED, Test::None, nullptr}}, nullptr, Ret::None,
         nullptr, nullptr, nullptr, astronomy::solarMeanAnomaly},
        {"__eclipticLongitude", Kind::Class, {{"M", nullptr, REQUIRED, Test::None, nullptr}}, nullptr, Ret::None,
         nullptr, nullptr, nullptr, astronomy::eclipticLongitude},
        {"__sunCoords", Kind::Class, {{"d", nullptr, REQUIRED, Test::None, nullptr}}, "tuple", Ret::None, nullptr,
         nullptr, nullptr, astronomy::sunCoords},
        {"sun", Kind::Class, {PLACE, WHEN}, "dict", Ret::None,
         "依据地理位置和UTC公历（协调世界时）计算太阳相位（真北方位角、水平面仰俯角、日出日落时间戳等）",
         RET("太阳相位结果字典"), SUN_NOTES, astronomy::sun},
        {"moon", Kind::Class, {PLACE, WHEN}, "dict", Ret::None, "依据地理位置和UTC公历（协调世界时）计算月亮相位",
         RET("月亮相位结果字典"), MOON_NOTES, astronomy::moon},
        {"geostationarySatellite", Kind::Class,
         {PLACE, {"satelliteLongitude", "float", "140.0", Test::Real, "地球同步卫星的经度，缺省为140.0"}}, "dict",
         Ret::None,
         "依据地面点位置（经度、纬度和海拔高度)以及地球同步卫星经度，计算卫星的真北方位角、仰角和视距",
         RET("包含方位角、仰角与视距的结果字典"), SAT_NOTES, astronomy::geostationarySatellite},
    },
};

}  // namespace orbisk
