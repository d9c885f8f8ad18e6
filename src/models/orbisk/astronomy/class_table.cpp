// The class Astronomy: help text, constants, the sun-event table and the
// operation table.
#include "module/pybind.hpp"
#include "astronomy/bindings.hpp"
#include "astronomy/pylayer.hpp"
#include "module/classes.hpp"

namespace orbisk {

namespace {

// The help text of the class. The leading newline and the trailing indentation give it the layout
// of an indented Python docstring.
const char DOC[] =
    "\n"
    "    天文寻星计算类。支持太阳、月亮和静止轨道地球同步卫星基于地球参照系的相位参数计算。\n"
    "    太阳位置与日出日落等事件的计算依据 Jean Meeus《Astronomical Algorithms》及 Vladimir Agafonkin 的 SunCalc 公式；\n"
    "    月亮位置、月相与月出月落的计算依据《Astronomical Algorithms》第47、48章的简化月球理论；\n"
    "    地球同步卫星寻星方位角、仰角与视距的计算依据卫星地面站天线对星的经典球面几何方法。\n"
    "    ";

// Fills the class namespace with the constants the formulas read: `_rad`, `_J20000101`, `_alfa`
// and the sun-event table. It must run before any operation that reads them.
void prelude(PyObject* ns_dict, PyObject* globals_dict) {
    py::dict ns = py::reinterpret_borrow<py::dict>(ns_dict);
    py::dict globals = py::reinterpret_borrow<py::dict>(globals_dict);
    const Interned& n = names();
    astronomy::take_datetime_api();
    // `pi` comes from whatever object the module global `math` is bound to, so `_rad` follows a
    // rebound `math`.
    py::object pi = globals[py::handle(n.math)].attr(py::handle(n.pi));
    // `_rad` = pi / 180, the factor that turns degrees into radians. A null result means the
    // division set an exception, which ErrorSet carries out.
    py::object rad = py::reinterpret_steal<py::object>(PyNumber_TrueDivide(pi.ptr(), py::int_(180).ptr()));
    if (!rad) throw ErrorSet();
    ns[astronomy::stored_text(astronomy::N_rad)] = rad;
    // 2451545 is stored as an int, not a float. It is the Julian day number the day counts are
    // measured from.
    ns[astronomy::stored_text(astronomy::N_J20000101)] = py::int_(2451545);
    // Reads `_rad` back from the namespace, so `_alfa` is built from exactly the stored object.
    // `_alfa` = `_rad` × 23.4397, the obliquity in radians (about 0.40909994, the value DMath
    // keeps as `alfa_`).
    py::object alfa = py::reinterpret_steal<py::object>(
        PyNumber_Multiply(ns[astronomy::stored_text(astronomy::N_rad)].ptr(), py::float_(23.4397).ptr()));
    if (!alfa) throw ErrorSet();
    ns[astronomy::stored_text(astronomy::N_alfa)] = alfa;
    // Each row is [altitude in degrees as text, name of the rising event, name of the setting
    // event]. For example, -0.833 gives sunrise and sunset, and 6 gives morning and evening,
    // matching the heights in SUN_NOTES.
    py::list sunshine;
    // clang-format off
    const char* rows[6][3] = {
        {"-0.833", "sunrise", "sunset"},  {"-0.3", "sunriseEnd", "sunsetStart"},
        {"-6", "dawn", "dusk"},           {"-12", "nauticalDawn", "nauticalDusk"},
        {"-18", "nightEnd", "night"},     {"6", "morning", "evening"},
    };
    // clang-format on
    for (auto& r : rows) {
        // Each row becomes a Python list of three str objects, and the whole table a list of those
        // lists.
        py::list row;
        for (const char* t : r) row.append(py::str(t));
        sunshine.append(row);
    }
    // The table is stored under the interned `sunshine` name, not through stored_text like the
    // three constants.
    ns[py::handle(n.sunshine)] = sunshine;
}

// Appended to the help of UTCtoJulian. The indentation matches the docstring layout DOC uses.
const char JULIAN_NOTES[] =
    "        注1：UTC即协调世界时，原称格林尼治平时（GMT）；1582-10-15之前按儒略历计算；\n"
    "        注2：1970-01-01 00:00:00 UTC（北京时间08:00:00）的儒略日为2440587.5。\n";

// Example output of `sun`. Its parameter order and its event order, with unreached events last as
// None, document what the sun body returns.
const char SUN_NOTES[] =
    "        # 示例：\n"
    "        # >>> orbisk.Astronomy.sun(101.75232400194169, 36.61087110483754, 2222, 2024, 7, 22, 4, 0, 0)  # 北京时间 2024-07-22 12:00:00\n"
    "        # 结果：\n"
    "        # {'Body': 'Sun',  # 天体\n"
    "        #  'TimeStamp': {'UTC': '2024-07-22 04:00:00+00:00',  # UTC时间\n"
    "        #                'ServerDateTime': '2024-07-22 12:00:00+08:00',  # 服务器本地时间（此处为东八区）\n"
    "        #                'ServerTimeZone': 'CST'},  # 服务器时区名称\n"
    "        #  'Location': {'Longitude': 101.75232400194169,  # 经度\n"
    "        #               'Latitude': 36.61087110483754,  # 纬度\n"
    "        #               'Elevation': 2222.0},  # 海拔高度（米）\n"
    "        #  'Azimuth': 127.74113964795328,  # 真北方位角（度，顺时针）\n"
    "        #  'Altitude': 66.12070428489565,  # 水平面仰俯角（度，太阳中心，不含大气折射）\n"
    "        #  'Distance': 149598000,  # 日地距离（千米）\n"
    "        #  'Phase': {'midnight': '2024-07-21 17:20:33.406157+00:00',  # 午夜（太阳下中天）\n"
    "        #            'nightEnd': '2024-07-21 20:16:13.217144+00:00',  # 天文晨光始（-18度）\n"
    "        #            'nauticalDawn': '2024-07-21 20:56:43.765055+00:00',  # 航海晨光始（-12度）\n"
    "        #            'dawn': '2024-07-21 21:33:26.242346+00:00',  # 民用晨光始（-6度）\n"
    "        #            'sunrise': '2024-07-21 22:03:09.763230+00:00',  # 日出（-0.833度）\n"
    "        #            'sunriseEnd': '2024-07-21 22:06:09.262196+00:00',  # 日出结束（-0.3度）\n"
    "        #            'morning': '2024-07-21 22:40:41.599416+00:00',  # 晨间（6度）\n"
    "        #            'noon': '2024-07-22 05:20:33.406157+00:00',  # 正午（太阳上中天）\n"
    "        #            'evening': '2024-07-22 12:00:25.212898+00:00',  # 傍晚（6度）\n"
    "        #            'sunsetStart': '2024-07-22 12:34:57.550119+00:00',  # 日落开始（-0.3度）\n"
    "        #            'sunset': '2024-07-22 12:37:57.049085+00:00',  # 日落（-0.833度）\n"
    "        #            'dusk': '2024-07-22 13:07:40.569968+00:00',  # 民用昏影终（-6度）\n"
    "        #            'nauticalDusk': '2024-07-22 13:44:23.047260+00:00',  # 航海昏影终（-12度）\n"
    "        #            'night': '2024-07-22 14:24:53.595170+00:00'}}  # 天文昏影终（-18度）\n"
    "        # 注：事件时间均为UTC，按时间先后排列；当日太阳达不到的高度（如极昼、极夜）对应的事件为None，排在最后。\n";

// Example output of `moon`. It shows the phase fields and the Rise/Set/AlwaysUp/AlwaysDown keys
// the moon body builds.
const char MOON_NOTES[] =
    "        # 示例：\n"
    "        # >>> orbisk.Astronomy.moon(101.75232400194169, 36.61087110483754, 2222, 2024, 7, 22, 14, 0, 0)  # 北京时间 2024-07-22 22:00:00\n"
    "        # 结果：\n"
    "        # {'Body': 'Moon',  # 天体\n"
    "        #  'TimeStamp': {'UTC': '2024-07-22 14:00:00+00:00',  # UTC时间\n"
    "        #                'ServerDateTime': '2024-07-22 22:00:00+08:00',  # 服务器本地时间（此处为东八区）\n"
    "        #                'ServerTimeZone': 'CST'},  # 服务器时区名称\n"
    "        #  'Location': {'Longitude': 101.75232400194169,  # 经度\n"
    "        #               'Latitude': 36.61087110483754,  # 纬度\n"
    "        #               'Elevation': 2222.0},  # 海拔高度（米，暂未参与计算）\n"
    "        #  'Azimuth': 120.79256273582314,  # 真北方位角（度，顺时针）\n"
    "        #  'Altitude': 5.8997720191911736,  # 水平面仰俯角（度，含大气折射）\n"
    "        #  'Distance': 369969.80133619666,  # 地月距离（千米）\n"
    "        #  'Phase': {'parallacticAngle': -47.37708070122644,  # 星位角（度）\n"
    "        #            'fraction': 0.9833872391333955,  # 月面被照亮的比例\n"
    "        #            'phaseName': '残月',  # 月相名称\n"
    "        #            'angle': 88.17110226541216,  # 亮边位置角（度）\n"
    "        #            'Rise': '2024-07-23 13:58:53.804315+00:00',  # 此后24小时内的月出时间（UTC），没有则为None\n"
    "        #            'Set': '2024-07-22 23:49:05.982344+00:00',  # 此后24小时内的月落时间（UTC），没有则为None\n"
    "        #            'AlwaysUp': False,  # 24小时内始终在地平线之上\n"
    "        #            'AlwaysDown': False}}  # 24小时内始终在地平线之下\n";

// Example output of `geostationarySatellite`. There is no time stamp, only the place, the
// satellite longitude and the three look angles.
const char SAT_NOTES[] =
    "        # 示例：\n"
    "        # >>> orbisk.Astronomy.geostationarySatellite(101.75232400194169, 36.61087110483754, 2222, 140.0)\n"
    "        # 结果：\n"
    "        # {'Body': 'Geostationary Satellite',  # 天体\n"
    "        #  'Location': {'Longitude': 101.75232400194169,  # 经度\n"
    "        #               'Latitude': 36.61087110483754,  # 纬度\n"
    "        #               'Elevation': 2222.0},  # 海拔高度（米）\n"
    "        #  'Satellite Longitude': 140.0,  # 卫星经度\n"
    "        #  'Azimuth': 127.2003766284867,  # 真北方位角（度，顺时针）\n"
    "        #  'Altitude': 31.575385865111475,  # 仰角（度，负值表示在水平面以下）\n"
    "        #  'Distance': 38447.30012331335}  # 视距（千米）\n";

}  // namespace

// Each row gives the Python name, the binding kind, the parameter table, the return-type text, the
// return shape, the summary, the return text, the notes and the C++ body. The `__` rows are helper
// steps without help text. `__sunCoords` is the only row that declares Ret::Tuple.
const ClassSpec ASTRONOMY_CLASS = {
    "Astronomy",
    nullptr,
    DOC,
    prelude,
    {
        {"UTCtoJulian", Kind::Static, astronomy::UTC_TO_JULIAN_PARAMS, "float", Ret::None,
         "天文纪年（UTC公历-年月日时分秒）转儒略日。", RET("儒略日（自公元前4713年1月1日正午起算的日数）"),
         JULIAN_NOTES, astronomy::utc_to_julian},
        {"JulianToUTC", Kind::Static, astronomy::JULIAN_TO_UTC_PARAMS, "datetime", Ret::None,
         "儒略日转天文纪年（UTC公历）", "UTC日期时间对象", nullptr, astronomy::julian_to_utc},
        {"__to2000Year", Kind::Class, astronomy::TO_2000_YEAR_PARAMS, "float", Ret::None, nullptr, nullptr, nullptr,
         astronomy::to_2000_year},
        {"__rightAscension", Kind::Class, astronomy::ECLIPTIC_PARAMS, "float", Ret::None, nullptr, nullptr, nullptr,
         astronomy::right_ascension},
        {"__declination", Kind::Class, astronomy::ECLIPTIC_PARAMS, "float", Ret::None, nullptr, nullptr, nullptr,
         astronomy::declination},
        {"__azimuth", Kind::Class, astronomy::HORIZONTAL_PARAMS, "float", Ret::None, nullptr, nullptr, nullptr,
         astronomy::azimuth},
        {"__altitude", Kind::Class, astronomy::HORIZONTAL_PARAMS, "float", Ret::None, nullptr, nullptr, nullptr,
         astronomy::altitude},
        {"__siderealTime", Kind::Class, astronomy::SIDEREAL_TIME_PARAMS, nullptr, Ret::None, nullptr, nullptr, nullptr,
         astronomy::sidereal_time},
        {"__solarMeanAnomaly", Kind::Class, astronomy::DAY_PARAMS, nullptr, Ret::None, nullptr, nullptr, nullptr,
         astronomy::solar_mean_anomaly},
        {"__eclipticLongitude", Kind::Class, astronomy::ECLIPTIC_LONGITUDE_PARAMS, nullptr, Ret::None, nullptr, nullptr,
         nullptr, astronomy::ecliptic_longitude},
        {"__sunCoords", Kind::Class, astronomy::DAY_PARAMS, "tuple", Ret::Tuple, nullptr, nullptr, nullptr,
         astronomy::sun_coords},
        {"sun", Kind::Class, astronomy::SUN_PARAMS, "dict", Ret::None,
         "依据地理位置和UTC公历（协调世界时）计算太阳相位（真北方位角、水平面仰俯角、日出日落时间戳等）",
         RET("太阳相位结果字典"), SUN_NOTES, astronomy::sun},
        {"moon", Kind::Class, astronomy::MOON_PARAMS, "dict", Ret::None,
         "依据地理位置和UTC公历（协调世界时）计算月亮相位", RET("月亮相位结果字典"), MOON_NOTES, astronomy::moon},
        {"geostationarySatellite", Kind::Class, astronomy::GEOSTATIONARY_SATELLITE_PARAMS, "dict", Ret::None,
         "依据地面点位置（经度、纬度和海拔高度)以及地球同步卫星经度，计算卫星的真北方位角、仰角和视距",
         RET("包含方位角、仰角与视距的结果字典"), SAT_NOTES, astronomy::geostationary_satellite},
    },
};

}  // namespace orbisk
