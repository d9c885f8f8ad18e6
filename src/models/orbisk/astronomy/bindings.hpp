// The operations of Astronomy: the parameters of each (the rows its class
// table refers to and its body reads by name) and its body.
#pragma once

#include "module/op.hpp"

namespace orbisk::astronomy {

// --- Julian days (steps.cpp) ---------------------------------------------------

inline constexpr Param UTC_TO_JULIAN_PARAMS[] = {
    {"year", "int | str | tuple | datetime", "1970", Test::None,
     "UTC年份，缺省为1970；也可以是(年, 月, 日, 时, 分, 秒)元组、日期时间文本或UTC时区的日期时间对象，"
     "此时忽略其后的参数，不符合要求时抛出异常"},
    {"month", "int", "1", Test::Int, "UTC月份，缺省为1"},
    {"day", "int", "1", Test::Int, "UTC日，缺省为1"},
    {"hour", "int", "0", Test::Int, "UTC时，缺省为0"},
    {"minute", "int", "0", Test::Int, "UTC分，缺省为0"},
    {"second", "float", "0.0", Test::Real, "UTC秒，缺省为0.0"},
};
// The body reads these six rows by name. When `year` is a tuple, a text or a date-time, the fields
// come from it alone. Otherwise `month` through `minute` must pass the integer test and `second`
// the real test.
PyObject* utc_to_julian(Args& a);

// The default 2440587.5 is the Julian day of 1970-01-01 00:00:00 UTC. The body turns it back into
// a UTC date-time object.
inline constexpr Param JULIAN_TO_UTC_PARAMS[] = {
    {"julian", "float", "2440587.5", Test::Real, "儒略日，缺省为2440587.5（1970-01-01 00:00:00 UTC）"},
};
PyObject* julian_to_utc(Args& a);

// --- The private sky steps (steps.cpp) -------------------------------------------

inline constexpr Param TO_2000_YEAR_PARAMS[] = {{"date", "datetime", REQUIRED, Test::None, nullptr}};
// Its single `date` row is required and unchecked, so the body receives whatever object is passed.
PyObject* to_2000_year(Args& a);

// rightAscension, declination: ecliptic longitude and latitude.
inline constexpr Param ECLIPTIC_PARAMS[] = {
    {"l", "float", REQUIRED, Test::Real, nullptr},
    {"b", "float", REQUIRED, Test::Real, nullptr},
};
// Both steps share ECLIPTIC_PARAMS, so each takes the same required reals `l` and `b` in that
// order.
PyObject* right_ascension(Args& a);
PyObject* declination(Args& a);

// azimuth, altitude: hour angle, latitude and declination.
inline constexpr Param HORIZONTAL_PARAMS[] = {
    {"H", nullptr, REQUIRED, Test::None, nullptr},
    {"phi", nullptr, REQUIRED, Test::None, nullptr},
    {"dec", nullptr, REQUIRED, Test::None, nullptr},
};
// None of the three rows has a type text or a test. Any objects reach the formula, which decides
// what it accepts.
PyObject* azimuth(Args& a);
PyObject* altitude(Args& a);

inline constexpr Param SIDEREAL_TIME_PARAMS[] = {
    {"d", nullptr, REQUIRED, Test::None, nullptr},
    {"lw", nullptr, REQUIRED, Test::None, nullptr},
};
// `d` and `lw` are both required and untested, and they are passed to the formula as given.
PyObject* sidereal_time(Args& a);

// solarMeanAnomaly, sunCoords: a day number.
inline constexpr Param DAY_PARAMS[] = {{"d", nullptr, REQUIRED, Test::None, nullptr}};
// Both steps take one required, untested day number `d`.
PyObject* solar_mean_anomaly(Args& a);
PyObject* sun_coords(Args& a);

inline constexpr Param ECLIPTIC_LONGITUDE_PARAMS[] = {{"M", nullptr, REQUIRED, Test::None, nullptr}};
// The single required `M` row is untested.
PyObject* ecliptic_longitude(Args& a);

// --- The sun, the moon and the satellite (sun.cpp, moon.cpp, satellite.cpp) ----

// The observer's place.
inline constexpr Param PLACE_PARAMS[] = {
    {"longitude", "float", REQUIRED, Test::Real, "地理经度（-180～+180）"},
    {"latitude", "float", REQUIRED, Test::Real, "地理纬度（-90～+90）"},
    {"elevation", "float", "0.0", Test::Real, "海拔高度（米，-10000～+10000），缺省为0.0"},
};
// It has the same names, order, tests and default as PLACE_PARAMS. Only the elevation help text
// differs, so the moon's signature matches the sun's.
inline constexpr Param MOON_PLACE_PARAMS[] = {
    {"longitude", "float", REQUIRED, Test::Real, "地理经度（-180～+180）"},
    {"latitude", "float", REQUIRED, Test::Real, "地理纬度（-90～+90）"},
    {"elevation", "float", "0.0", Test::Real, "海拔高度（米），暂未参与计算，缺省为0.0"},
};

// The instant.
inline constexpr Param WHEN_PARAMS[] = {
    {"year", "int | None", "1970", Test::None, "UTC年份（1～9999），None表示取当前UTC时间的年份，缺省为1970"},
    {"month", "int | None", "1", Test::None, "UTC月份（1～12），None表示取当前UTC时间的月份，缺省为1"},
    {"day", "int | None", "1", Test::None, "UTC日（1～31），None表示取当前UTC时间的日，缺省为1"},
    {"hour", "int | None", "0", Test::None, "UTC时（0～23），None表示取当前UTC时间的时，缺省为0"},
    {"minute", "int | None", "0", Test::None, "UTC分（0～59），None表示取当前UTC时间的分，缺省为0"},
    {"second", "float | None", "0.0", Test::None, "UTC秒（0～59.999999），None表示取当前UTC时间的整秒，缺省为0.0"},
};

// The default is 140.0 degrees. The range in the help text is not enforced by the Real test here.
inline constexpr Param SATELLITE_LONGITUDE_PARAMS[] = {
    {"satelliteLongitude", "float", "140.0", Test::Real, "地球同步卫星的经度（-180～+180），缺省为140.0"},
};

// The place rows come first and the instant rows after them. The positional order is therefore
// longitude, latitude, elevation, year, month, day, hour, minute, second, as in the sun example
// `sun(101.75…, 36.61…, 2222, 2024, 7, 22, 4, 0, 0)`.
inline constexpr auto SUN_PARAMS = join_params(PLACE_PARAMS, WHEN_PARAMS);
PyObject* sun(Args& a);

// This has the same order as SUN_PARAMS. Only the elevation help text differs.
inline constexpr auto MOON_PARAMS = join_params(MOON_PLACE_PARAMS, WHEN_PARAMS);
PyObject* moon(Args& a);

// The place comes first, then the satellite longitude. There are no instant rows, because the
// result does not depend on time.
inline constexpr auto GEOSTATIONARY_SATELLITE_PARAMS = join_params(PLACE_PARAMS, SATELLITE_LONGITUDE_PARAMS);
PyObject* geostationary_satellite(Args& a);

}  // namespace orbisk::astronomy
