// Julian days in doubles: UTC calendar fields to a Julian day and back, and
// the time-stamp text of an instant.
//
// These are the fast forms for ordinary values (integer fields that fit a
// machine word, finite Julian days in the calendar's range).  They compute
// exactly what the interpreter computes with its own numbers for such values:
// integers stay exact, `int()` truncates, each true division is one rounded
// double division and the time of day is added as three separate terms.  For
// anything outside their range the Python layer takes the interpreter's own
// arithmetic instead.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "astronomy/dmath.hpp"

namespace orbisk::astronomy::julian {

// A UTC instant as the date-time class holds it.
struct Fields {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, microsecond = 0;
};

// Truncation toward zero of a double of magnitude below 2^62 (the range of
// the fast forms), inline: the same value as std::trunc.
inline double trunc_small(double x) { return static_cast<double>(static_cast<long long>(x)); }

// modf for the same range: the fraction is exact as x - trunc(x).
inline double modf_small(double x, double* ip) {
    *ip = trunc_small(x);
    return x - *ip;
}

// Integer fields small enough for the machine-word form: every intermediate
// value then stays exact.
inline bool small_int(long long v) { return v > -(1LL << 31) && v < (1LL << 31); }

// Julian day of year, month, day, hour, minute (integers) and second (real).
// January and February count as months 13 and 14 of the year before; the
// Gregorian correction applies from 1582-10-15 on, the Julian calendar
// before it.
inline double utc_to_julian(long long year, long long month, long long day, long long hour, long long minute,
                            double second) {
    if (month == 1 || month == 2) {
        month = month + 12;
        year = year - 1;
    }
    long long ty = static_cast<long long>(trunc_small(365.25 * static_cast<double>(year + 4712)));
    long long tm = static_cast<long long>(trunc_small(30.61 * static_cast<double>(month + 1)));
    double jd = static_cast<double>(ty + tm + day) - 63.5;
    if (year > 1582 || (year == 1582 && month > 10) || (year == 1582 && month == 10 && day >= 15)) {
        long long B = 2 - static_cast<long long>(trunc_small(static_cast<double>(year) / 100.0)) +
                      static_cast<long long>(trunc_small(static_cast<double>(year) / 400.0));
        jd = jd + static_cast<double>(B);
    }
    jd = jd + static_cast<double>(hour) / 24.0;
    jd = jd + (static_cast<double>(minute) / 60.0) / 24.0;
    jd = jd + ((second / 60.0) / 60.0) / 24.0;
    return jd;
}

inline double utc_to_julian(const Fields& f) {
    return utc_to_julian(f.year, f.month, f.day, f.hour, f.minute, static_cast<double>(f.second));
}

inline bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

inline int days_in_month(int y, int m) {
    static const int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return (m == 2 && is_leap(y)) ? 29 : DAYS[m - 1];
}

// True when the date-time class accepts these fields.
inline bool valid(const Fields& f) {
    return f.year >= 1 && f.year <= 9999 && f.month >= 1 && f.month <= 12 && f.day >= 1 &&
           f.day <= days_in_month(f.year, f.month) && f.hour >= 0 && f.hour <= 23 && f.minute >= 0 && f.minute <= 59 &&
           f.second >= 0 && f.second <= 59 && f.microsecond >= 0 && f.microsecond <= 999999;
}

// The UTC fields of a Julian day.  Returns false when the doubles leave the
// range in which this form is exact, or when the fields are not a date-time
// of years 1 to 9999 (the caller then lets the interpreter's arithmetic and
// the date-time class report the failure).
inline bool julian_to_utc(double julian, Fields& out) {
    double x = julian + 0.5;
    if (!std::isfinite(x) || std::fabs(x) > 1e15) return false;
    double count;
    double re = modf_small(x, &count);
    if (count >= 2299161) {
        double a = trunc_small(((count + 10) - 2268993) / 36524.25);
        count = (count + 10) + a - trunc_small((a + 3) / 4);
    }
    double Y = trunc_small(count / 365.25) - 4712;
    double y = Y;
    double muYD = 0;
    for (int guard = 0;; ++guard) {
        if (guard > 8) return false;
        muYD = count - trunc_small((y + 4712) * 365.25) - 1;
        if (muYD >= 59) break;
        y = y - 1;
    }
    double m = trunc_small((muYD + 1 + 63) / 30.61) - 1;
    double M = m > 12 ? m - 12 : m;
    double D = trunc_small(muYD - trunc_small(30.61 * (m + 1)) + 63 + 1);
    double hh, mm;
    re = modf_small(re * 24, &hh);
    re = modf_small(re * 60, &mm);
    double ss = re * 60;
    double ms = ((ss - trunc_small(ss)) * 1000) * 1000;
    if (!(Y >= 1 && Y <= 9999 && M >= 1 && M <= 12 && D >= 1 && D <= 31)) return false;
    out.year = static_cast<int>(Y);
    out.month = static_cast<int>(M);
    out.day = static_cast<int>(D);
    out.hour = static_cast<int>(trunc_small(hh));
    out.minute = static_cast<int>(trunc_small(mm));
    out.second = static_cast<int>(trunc_small(ss));
    out.microsecond = static_cast<int>(trunc_small(ms));
    return valid(out);
}

// Writes the standard text of an aware date-time: "YYYY-MM-DD HH:MM:SS",
// ".ffffff" only when the microsecond is not zero, then the UTC offset given
// in seconds as ±HH:MM (":SS" when the offset has seconds).  Returns the length.
inline int format_timestamp(char* buf, const Fields& f, long offset_seconds = 0) {
    char* p = buf;
    auto put2 = [&p](int v) {
        *p++ = static_cast<char>('0' + v / 10);
        *p++ = static_cast<char>('0' + v % 10);
    };
    int y = f.year;
    *p++ = static_cast<char>('0' + y / 1000);
    *p++ = static_cast<char>('0' + y / 100 % 10);
    *p++ = static_cast<char>('0' + y / 10 % 10);
    *p++ = static_cast<char>('0' + y % 10);
    *p++ = '-';
    put2(f.month);
    *p++ = '-';
    put2(f.day);
    *p++ = ' ';
    put2(f.hour);
    *p++ = ':';
    put2(f.minute);
    *p++ = ':';
    put2(f.second);
    if (f.microsecond) {
        *p++ = '.';
        int us = f.microsecond;
        for (int k = 5; k >= 0; --k) {
            p[k] = static_cast<char>('0' + us % 10);
            us /= 10;
        }
        p += 6;
    }
    long off = offset_seconds;
    *p++ = off < 0 ? '-' : '+';
    if (off < 0) off = -off;
    long oh = off / 3600, om = off / 60 % 60, os = off % 60;
    if (oh >= 100) {
        p += std::snprintf(p, 8, "%ld", oh);
    } else {
        put2(static_cast<int>(oh));
    }
    *p++ = ':';
    put2(static_cast<int>(om));
    if (os) {
        *p++ = ':';
        put2(static_cast<int>(os));
    }
    *p = '\0';
    return static_cast<int>(p - buf);
}

// Days since 1970-01-01 to a proleptic Gregorian civil date.
inline void civil_from_days(long long z, int& y, int& m, int& d) {
    z += 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long yy = yoe + era * 400;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// Proleptic Gregorian civil date to days since 1970-01-01.
inline long long days_from_civil(int y, int m, int d) {
    long long yy = y - (m <= 2);
    long long era = (yy >= 0 ? yy : yy - 399) / 400;
    long long yoe = yy - era * 400;
    long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Seconds since 1970-01-01 00:00:00 of the fields (microseconds left out).
inline long long epoch_seconds(const Fields& f) {
    return days_from_civil(f.year, f.month, f.day) * 86400LL + f.hour * 3600LL + f.minute * 60LL + f.second;
}

// The fields of a count of seconds since the epoch (microsecond set to us).
inline Fields from_epoch_seconds(long long s, int us = 0) {
    long long days = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
    long long rem = s - days * 86400;
    Fields f;
    civil_from_days(days, f.year, f.month, f.day);
    f.hour = static_cast<int>(rem / 3600);
    f.minute = static_cast<int>(rem / 60 % 60);
    f.second = static_cast<int>(rem % 60);
    f.microsecond = us;
    return f;
}

}  // namespace orbisk::astronomy::julian
