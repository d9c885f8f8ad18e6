// Sheet arithmetic of the national basic-scale map series (GB/T 13989-2012):
// the twelve scales, rows and columns of a position, sheet bounds, code
// formatting and the conversion of old-code marks into rows and columns.
//
// Plain C++ with no Python in it.  Every floating-point expression keeps the
// operand order and grouping of the Python expression it stands for, so that
// the doubles agree bit for bit with what CPython computes for that expression
// (int operands are converted to double exactly as CPython converts small ints).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstddef>

namespace orbisk::mapgrid {

// How a sheet is named within its parent in the old code.
enum class Mark : std::uint8_t {
    None,         // 1:1,000,000: no parent
    Quarter,      // "-" and a letter of "ABCD"
    Bracket,      // "-[", the number, "]"
    Paren2,       // "-(", the number as two digits, ")" (1:200,000)
    Number,       // "-" and the number
    Paren,        // "-(", the number, ")"
    Quarter5000,  // "-" and a letter of "abcd"
};

struct Level {
    long long scale;  // denominator
    int n;            // sheets along each axis of one 1:1,000,000 sheet
    int letter;       // position of the scale letter in "BCDEFGHIJK"; -1: no new code letter
    int digits;       // width of row and column in the new code
    int parent;       // index of the parent level; -1 for 1:1,000,000
    int k;            // sheets of this level along each axis of its parent
    Mark mark;
    double h, w;      // sheet height 4/n and width 6/n in degrees
};

inline constexpr int LEVEL_COUNT = 12;

// Largest scale first: the order in which a scale is matched.
inline constexpr Level LEVELS[LEVEL_COUNT] = {
    {1000000, 1, -1, 0, -1, 1, Mark::None, 4.0 / 1, 6.0 / 1},
    {500000, 2, 0, 3, 0, 2, Mark::Quarter, 4.0 / 2, 6.0 / 2},
    {250000, 4, 1, 3, 0, 4, Mark::Bracket, 4.0 / 4, 6.0 / 4},
    {200000, 6, -1, 0, 0, 6, Mark::Paren2, 4.0 / 6, 6.0 / 6},
    {100000, 12, 2, 3, 0, 12, Mark::Number, 4.0 / 12, 6.0 / 12},
    {50000, 24, 3, 3, 4, 2, Mark::Quarter, 4.0 / 24, 6.0 / 24},
    {25000, 48, 4, 3, 5, 2, Mark::Number, 4.0 / 48, 6.0 / 48},
    {10000, 96, 5, 3, 4, 8, Mark::Paren, 4.0 / 96, 6.0 / 96},
    {5000, 192, 6, 3, 7, 2, Mark::Quarter5000, 4.0 / 192, 6.0 / 192},
    {2000, 576, 7, 3, 8, 3, Mark::Number, 4.0 / 576, 6.0 / 576},
    {1000, 1152, 8, 4, 9, 2, Mark::Number, 4.0 / 1152, 6.0 / 1152},
    {500, 2304, 9, 4, 10, 2, Mark::Number, 4.0 / 2304, 6.0 / 2304},
};

inline constexpr const char MAPCODE[] = "ABCDEFGHIJKLMNOPQRSTUVW";  // row letters
inline constexpr const char MAPWORD[] = "ABCD";
inline constexpr const char MAPWORD5000[] = "abcd";
inline constexpr const char SCALECODE[] = "BCDEFGHIJK";
inline constexpr int MAPCODE_LEN = 23;

// Index in LEVELS of a scale denominator, -1 when it is not in the series.
inline int level_of_scale(long long scale) {
    for (int i = 0; i < LEVEL_COUNT; ++i)
        if (LEVELS[i].scale == scale) return i;
    return -1;
}

// Index in LEVELS of a scale letter (upper case) of a new code, -1 when none.
inline int level_of_letter(char32_t letter) {
    if (letter < U'B' || letter > U'K') return -1;
    int pos = static_cast<int>(letter - U'B');
    for (int i = 0; i < LEVEL_COUNT; ++i)
        if (LEVELS[i].letter == pos) return i;
    return -1;
}

// floor(x) for a finite x well within the range of long long (here the
// quotients of positions on the globe, at most a few thousand).
inline long long small_floor(double x) {
    long long i = static_cast<long long>(x);
    return static_cast<double>(i) > x ? i - 1 : i;
}

// Python's x % k for k > 0: never negative.
inline long long py_mod(long long x, long long k) {
    long long r = x % k;
    return r < 0 ? r + k : r;
}

// Python's x // k for k > 0.
inline long long py_floordiv(long long x, long long k) {
    long long q = x / k;
    return (x % k != 0 && x < 0) ? q - 1 : q;
}

// Python's float floor division a // b (the value, before int()).
inline double py_float_floordiv(double a, double b) {
    double mod = std::fmod(a, b);
    double div = (a - mod) / b;
    if (mod != 0.0) {
        if ((b < 0) != (mod < 0)) div -= 1.0;
    }
    double floordiv;
    if (div != 0.0) {
        floordiv = std::floor(div);
        if (div - floordiv > 0.5) floordiv += 1.0;
    } else {
        floordiv = std::copysign(0.0, a / b);
    }
    return floordiv;
}

// math.ceil / math.floor give whole numbers without a sign of zero.
inline double whole_ceil(double x) { return std::ceil(x) + 0.0; }
inline double whole_floor(double x) { return std::floor(x) + 0.0; }

// A latitude of a sheet edge kept on the globe: nothing reaches beyond a pole.
inline double clamp_latitude(double x) { return x > 90.0 ? 90.0 : (x < -90.0 ? -90.0 : x); }
inline long long clamp_latitude(long long x) { return x > 90 ? 90 : (x < -90 ? -90 : x); }

// ---------------------------------------------------------------------------
// The 1:1,000,000 sheet of a position.

struct Million {
    int row_index;    // position of the row letter in MAPCODE, 0 to 22
    bool south;       // southern hemisphere: code prefix "S"
    int column;       // 1 to 60
};

// `lon` and `lat` are within +/-180 and +/-90.  The band and the column are
// the floors of the exact quotients |lat| / 4 and lon / 6: |lat| / 4 is
// exact as it stands (or below 1), and the floor of lon / 6 is that of
// floor(lon) / 6, where a rounded lon / 6 would put the smallest negative
// longitudes into column 31, east of the meridian 0 that they lie west of.
// Longitude +180 would give column 61, which has no sheet; it belongs to the
// last column.
inline Million million_of(double lon, double lat) {
    Million m;
    m.row_index = static_cast<int>(small_floor(std::fabs(lat) / 4));
    m.south = lat < 0;
    int column = static_cast<int>(py_floordiv(small_floor(lon), 6)) + 31;
    m.column = column > 60 ? 60 : column;
    return m;
}

// South-west corner of a 1:1,000,000 sheet in whole degrees.  A southern
// sheet's south edge is the band's edge farther from the equator.
inline long long corner_west(long long column) { return (column - 1) * 6 - 180; }
inline long long corner_south(bool south, long long row_index) { return south ? -(4 + row_index * 4) : row_index * 4; }

// ---------------------------------------------------------------------------
// Rows and columns within a 1:1,000,000 sheet (row 1 at its northern edge,
// column 1 at its western edge, in both hemispheres).

// floor(x * m) of the exact product, for a finite x with |x * m| < 2^52 and
// a whole m >= 1.  The rounded product lies on the same side of every whole
// number as the exact one, except that it can round onto a whole number (from
// either side): only then is the exact product looked at, through the sign
// of one fused multiply-add (exact: x * m less a whole number is a multiple
// of the smallest double, so its rounding keeps its sign and its zero).
inline long long floor_times(double x, int m) {
    const double p = x * m, f = std::floor(p);
    if (p != f) return static_cast<long long>(f);
    return std::fma(x, m, -f) < 0 ? static_cast<long long>(f) - 1 : static_cast<long long>(f);
}

// Row and column floors of a position in a 1:1,000,000 sheet with its corner
// in whole degrees: floor(((lat - lat1M) * n) / 4) and
// floor(((lon - lon1M) * n) / 6) of the exact (rational) values, which are
// those of floor(lat * n) - lat1M * n divided by 4 or 6 in whole numbers.
// Every sheet line is a whole number of quarters or sixths of a degree times
// 1 / n, so the floors put a position on the side of each line where it
// lies, however close: computed on the rounded difference (lat - lat1M),
// a position a rounding step from a line could be carried across it, into a
// sheet whose bounds do not hold it (south of the equator and west of the
// meridian 0, where the difference from the corner is inexact).  The floors
// at n and at k n agree (the floor of a floor divided by k), so the sheets of
// one position nest and its old code names the sheet of its new code.
inline long long row_floor(double lat, long long lat1M, int n) {
    return py_floordiv(floor_times(lat, n) - lat1M * n, 4);
}
inline long long col_floor(double lon, long long lon1M, int n) {
    return py_floordiv(floor_times(lon, n) - lon1M * n, 6);
}

// The corner of a redefined lookup can be any number; a whole one (not far
// off the globe) is taken exactly as above.
inline bool whole_corner(double corner) { return corner == std::floor(corner) && std::fabs(corner) <= 0x1p40; }

// For any other corner: floor((d * n) / size), d the rounded difference of
// the position and the corner, of the exact product and quotient (size 4 or
// 6): the floor of the rounded arithmetic, moved by one where the rounding
// carried the quotient across a whole number.
inline double offset_floor(double d, int n, int size) {
    const double q = (d * n) / size, f = std::floor(q);
    // The rounded q is within |q| 2^-51 of the exact quotient: away from a
    // whole number by more than that, the floors agree.
    if (std::fabs(q) < 0x1p20 && q - f > 0x1p-30 && q - f < 1 - 0x1p-30) return f;
    if (!(std::fabs(f) < 0x1p50)) return f;  // NaN, infinite or far off the globe: as it is
    // f * size and the next multiple are exact, and the sign of one fused
    // multiply-add is that of the exact d * n less it.
    const double below = f * size;
    if (std::fma(d, n, -below) < 0) return f - 1;
    if (std::fma(d, n, -(below + size)) >= 0) return f + 1;
    return f;
}

// South edge of row r: lat1M + ((n - r) * 4.0) / n.
inline double row_south(double lat1M, int n, long long r) { return lat1M + (static_cast<double>(n - r) * 4.0) / n; }

struct RowCol {
    long long r, c;
};

// Row and column from the two floors.  A position on an edge between two
// sheets takes the sheet to its north or east; the limits keep positions on
// the outer edges (rounded onto them) inside the 1:1,000,000 sheet.  A
// position on the pole takes the sheet that touches the pole from the
// equator side: the sheet north of it would lie beyond the pole.
inline RowCol row_col(double lat, double lat1M, int n, long long row_fl, long long col_fl) {
    RowCol rc;
    rc.r = n - row_fl;
    if (rc.r == 0) rc.r = 1;
    rc.c = 1 + col_fl;
    if (rc.c > n) rc.c = n;
    if (rc.c < 1) rc.c = 1;
    if (lat == 90.0 && rc.r < n && row_south(lat1M, n, rc.r) >= 90.0) ++rc.r;
    return rc;
}

struct Bounds {
    double north, south, west, east;
};

// Bounds of sheet (r, c) at n sheets per axis; h and w are 4/n and 6/n.
// North and east are the south and west edges plus h and w (not recomputed
// from r - 1 and c: the two groupings can differ in the last bit).
inline Bounds sheet_bounds(double lon1M, double lat1M, long long n, long long r, long long c, double h, double w) {
    Bounds b;
    double dn = static_cast<double>(n);
    b.south = lat1M + (static_cast<double>(n - r) * 4.0) / dn;
    b.north = (lat1M + (static_cast<double>(n - r) * 4.0) / dn) + h;
    b.west = lon1M + (static_cast<double>(c - 1) * 6.0) / dn;
    b.east = (lon1M + (static_cast<double>(c - 1) * 6.0) / dn) + w;
    b.north = clamp_latitude(b.north);
    b.south = clamp_latitude(b.south);
    return b;
}

// Ordinal (from 0) of sheet (r, c) among the k x k sheets of its parent,
// row by row from the north-west.
inline long long ordinal_in_parent(long long r, long long c, long long k) {
    return py_mod(r - 1, k) * k + py_mod(c - 1, k);
}

// The same for rows and columns from 1 to n of the series (k one of its
// ratios): remainders by constants, which compile to multiplications.
inline unsigned series_mod(unsigned x, int k) {
    switch (k) {
    case 2: return x % 2;
    case 3: return x % 3;
    case 4: return x % 4;
    case 6: return x % 6;
    case 8: return x % 8;
    case 12: return x % 12;
    default: return x % static_cast<unsigned>(k);
    }
}
inline long long series_ordinal(long long r, long long c, int k) {
    return static_cast<long long>(series_mod(static_cast<unsigned>(r - 1), k) * static_cast<unsigned>(k) +
                                  series_mod(static_cast<unsigned>(c - 1), k));
}

// ---------------------------------------------------------------------------
// Code formatting.

// Digits of v, right-aligned at the end of buf[24]; returns where they start.
inline int format_int(char* buf, long long v) {
    int i = 24;
    if (v >= 0 && v <= 0xFFFFFFFFLL) {
        auto u = static_cast<unsigned>(v);
        do {
            buf[--i] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u);
        return i;
    }
    unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    do {
        buf[--i] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0) buf[--i] = '-';
    return i;
}

template <class Text>
void append_int(Text& s, long long v) {
    char buf[24];
    int i = format_int(buf, v);
    s.append(buf + i, static_cast<std::size_t>(24 - i));
}

// The integer right-aligned and filled with zeros on the left to `width`
// characters, as the format "{:0>Nd}" writes it (a wider number in full; the
// fill goes before a minus sign).
template <class Text>
void append_padded(Text& s, long long v, int width) {
    char buf[24];
    int i = format_int(buf, v);
    int len = 24 - i;
    if (len < width) s.append(static_cast<std::size_t>(width - len), '0');
    s.append(buf + i, static_cast<std::size_t>(len));
}

// ---------------------------------------------------------------------------
// A whole sheet of a position with the default code strings (the corner of
// its 1:1,000,000 sheet computed, not looked up).  Every number written here
// is small (rows and columns 1 to 2304, numbers within a parent 1 to 144,
// columns 1 to 60), so the codes are written straight into fixed buffers.

// v (0 to 9999) in decimal, filled with zeros on the left to `width` (1 to 4).
inline char* put_small(char* p, unsigned v, int width) {
    int digits = v >= 1000 ? 4 : v >= 100 ? 3 : v >= 10 ? 2 : 1;
    if (width < digits) width = digits;
    char* end = p + width;
    char* q = end;
    do {
        *--q = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (q > p);
    return end;
}

// Prefix, row letter and column of the 1:1,000,000 code: J50, or J-50 in
// the old form.
inline char* put_million(char* p, const Million& m, bool old_form) {
    if (m.south) *p++ = 'S';
    *p++ = MAPCODE[m.row_index];
    if (old_form) *p++ = '-';
    return put_small(p, static_cast<unsigned>(m.column), 2);
}

// The suffix that names ordinal q within the parent, after the parent's old
// code: "-A", "-[2]", "-(03)", "-5", "-(36)", "-c".
inline char* put_mark(char* p, Mark mark, unsigned q) {
    *p++ = '-';
    switch (mark) {
    case Mark::Quarter: *p++ = MAPWORD[q]; break;
    case Mark::Quarter5000: *p++ = MAPWORD5000[q]; break;
    case Mark::Bracket:
        *p++ = '[';
        p = put_small(p, q + 1, 1);
        *p++ = ']';
        break;
    case Mark::Paren2:
        *p++ = '(';
        p = put_small(p, q + 1, 2);
        *p++ = ')';
        break;
    case Mark::Paren:
        *p++ = '(';
        p = put_small(p, q + 1, 1);
        *p++ = ')';
        break;
    case Mark::Number: p = put_small(p, q + 1, 1); break;
    case Mark::None: break;
    }
    return p;
}

struct Sheet {
    char new_code[24], old_code[40];  // the longest codes have 13 and 21 characters
    int new_len, old_len;
    bool integer_bounds;  // 1:1,000,000: the bounds are the integers below
    long long inorth, isouth, iwest, ieast;
    Bounds b;
};

inline RowCol position_row_col(double lon, double lat, long long lon1M, long long lat1M, int n) {
    return row_col(lat, static_cast<double>(lat1M), n, row_floor(lat, lat1M, n), col_floor(lon, lon1M, n));
}

inline Sheet sheet_of(double lon, double lat, int level) {
    Million m = million_of(lon, lat);
    const Level& L = LEVELS[level];
    Sheet sh;
    long long lon1M = corner_west(m.column), lat1M = corner_south(m.south, m.row_index);
    char* old_end = put_million(sh.old_code, m, true);
    if (level == 0) {
        sh.new_len = static_cast<int>(put_million(sh.new_code, m, false) - sh.new_code);
        sh.old_len = static_cast<int>(old_end - sh.old_code);
        sh.integer_bounds = true;
        sh.inorth = clamp_latitude(lat1M + 4);
        sh.isouth = clamp_latitude(lat1M);
        sh.iwest = lon1M;
        sh.ieast = lon1M + 6;
        return sh;
    }
    sh.integer_bounds = false;
    double dlon1M = static_cast<double>(lon1M), dlat1M = static_cast<double>(lat1M);
    // The old code: the 1:1,000,000 code, then each level's mark within its
    // parent, from the largest scale of the chain down to this one.
    int chain[LEVEL_COUNT];
    int depth = 0;
    for (int l = level; l > 0; l = LEVELS[l].parent) chain[depth++] = l;
    // The rows and columns first: independent of one another, they overlap.
    RowCol rcs[LEVEL_COUNT];
    rcs[0] = position_row_col(lon, lat, lon1M, lat1M, L.n);  // chain[0] is this level
    for (int i = 1; i < depth; ++i) rcs[i] = position_row_col(lon, lat, lon1M, lat1M, LEVELS[chain[i]].n);
    const RowCol rc = rcs[0];
    while (depth > 0) {
        --depth;
        const Level& C = LEVELS[chain[depth]];
        old_end = put_mark(old_end, C.mark, static_cast<unsigned>(series_ordinal(rcs[depth].r, rcs[depth].c, C.k)));
    }
    sh.old_len = static_cast<int>(old_end - sh.old_code);
    if (L.letter < 0) {
        sh.new_len = 0;  // 1:200,000 has no new code: the old code stands for it
    } else {
        char* p = put_million(sh.new_code, m, false);
        *p++ = SCALECODE[L.letter];
        p = put_small(p, static_cast<unsigned>(rc.r), L.digits);
        p = put_small(p, static_cast<unsigned>(rc.c), L.digits);
        sh.new_len = static_cast<int>(p - sh.new_code);
    }
    sh.b = sheet_bounds(dlon1M, dlat1M, L.n, rc.r, rc.c, L.h, L.w);
    return sh;
}

// ---------------------------------------------------------------------------
// Old codes read back: each level turns its mark p into the row and column of
// the sheet within its 1:1,000,000 sheet, from its parent's row and column.
// The quotients are real: p - 0.5 or p + 0.5 divided by k, then the ceiling.

__attribute__((always_inline)) inline long long ceil_of(long long p, double offset, int k) {
    double x = (static_cast<double>(p) + offset) / k;
    if (!(x > -4.5e15 && x < 4.5e15)) return static_cast<long long>(std::ceil(x));
    long long i = static_cast<long long>(x);  // toward zero
    return static_cast<double>(i) < x ? i + 1 : i;
}

// For an integer p well inside the range of doubles the quotients have a
// simpler exact form: (p + 0.5) / k and (p - 0.5) / k are odd halves over
// k, never within rounding of an integer, so with p - 1 = q k + r (0 <= r < k)
// the ceiling of (p - 0.5) / k is q + 1, and for k = 2 the ceiling of
// (p + 0.5) / 2 is p // 2 + 1.  With k a constant the division is a
// multiplication; the real quotients stay for any other p.
inline constexpr long long EXACT_QUOTIENT_LIMIT = 1LL << 40;

inline bool exact_quotient_applies(long long p) { return p > -EXACT_QUOTIENT_LIMIT && p < EXACT_QUOTIENT_LIMIT; }

// x // K and x % K for x >= 0 in unsigned arithmetic, which the compiler
// turns into a multiplication (a signed quotient and remainder together
// become a hardware division, slow beside everything else here).
template <int K>
__attribute__((always_inline)) inline void divmod_nonnegative(long long x, long long& q, long long& r) {
    const unsigned long long u = static_cast<unsigned long long>(x);
    q = static_cast<long long>(u / K);
    r = static_cast<long long>(u % K);
}

template <int K>
__attribute__((always_inline)) inline RowCol number_in_series(RowCol parent, long long p) {
    long long q, r;
    if (p >= 1) {
        divmod_nonnegative<K>(p - 1, q, r);
    } else {
        q = py_floordiv(p - 1, K);
        r = p - 1 - q * K;
    }
    return {(parent.r - 1) * K + q + 1, (parent.c - 1) * K + r + 1};
}

// A lettered level (quarters, p the position 0 to 3 of the letter).
__attribute__((always_inline)) inline RowCol quarter_in(RowCol parent, long long p) {
    if (p >= 0 && p < EXACT_QUOTIENT_LIMIT) {
        long long q, r;
        divmod_nonnegative<2>(p, q, r);
        return {(parent.r - 1) * 2 + q + 1, (parent.c - 1) * 2 + r + 1};
    }
    if (exact_quotient_applies(p))
        return {(parent.r - 1) * 2 + py_floordiv(p, 2) + 1, (parent.c - 1) * 2 + py_mod(p, 2) + 1};
    return {(parent.r - 1) * 2 + ceil_of(p, 0.5, 2), (parent.c - 1) * 2 + py_mod(p, 2) + 1};
}

// A numbered level with k x k sheets in the parent (p counted from 1).
__attribute__((always_inline)) inline RowCol number_in(RowCol parent, long long p, int k) {
    if (exact_quotient_applies(p)) {
        switch (k) {
        case 2: return number_in_series<2>(parent, p);
        case 3: return number_in_series<3>(parent, p);
        case 4: return number_in_series<4>(parent, p);
        case 8: return number_in_series<8>(parent, p);
        case 12: return number_in_series<12>(parent, p);
        default: break;
        }
    }
    return {(parent.r - 1) * k + ceil_of(p, -0.5, k), (parent.c - 1) * k + py_mod(p - 1, k) + 1};
}

// 1:200,000 is counted without the real quotient.
inline RowCol number_200000(long long p) {
    long long row = py_floordiv(p - 1, 6) + 1;
    return {row, p - (row - 1) * 6};
}

}  // namespace orbisk::mapgrid
