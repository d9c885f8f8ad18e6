// Well-known binary (WKB) in plain C++, without Python: hexadecimal text
// made bytes, and the layout of the one geometry the bytes hold, as a flat
// list of parts in reading order that the reader then turns into lists.
//
// The scan takes the forms that the engine reads the same way and that
// make a geometry it would give back: byte order 0 or 1 in every header, the
// seven types in ISO codes (1-7, plus 1000 for Z, 2000 for M, 3000 for ZM) or
// with EWKB's Z, M and SRID flags (not both ways at once), each member under
// its own header and dimension, counts that the bytes hold, no byte left
// over, a line of 0 or at least 2 vertices, rings of 0 or at least 3
// vertices whose last x and y equal their first (compared as doubles, so a
// NaN never closes a ring), and a polygon whose shell is empty only when it
// has no holes.  Anything else is not taken (scan gives false), and the
// caller hands the text to the engine, whose reading and refusals stand.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace orbisk::geometry::wkb {

// WKB's type codes; RING marks a polygon's ring among the parts.
enum Kind : std::uint8_t {
    RING = 0,
    POINT = 1,
    LINESTRING = 2,
    POLYGON = 3,
    MULTIPOINT = 4,
    MULTILINESTRING = 5,
    MULTIPOLYGON = 6,
    COLLECTION = 7,
};

// One geometry, ring or member, in reading order: a polygon is followed by
// its rings, a MultiPoint, MultiLineString, MultiPolygon or collection by its
// members (each with what follows it).
struct Part {
    Kind kind = RING;
    bool big = false;        // the values are big-endian
    bool z = false;          // the third value of a vertex is its z (an M value is never read)
    std::uint8_t stride = 2; // values per vertex: 2, 3 or 4
    std::uint32_t count = 0; // a point: 1, or 0 when x and y are NaN (WKB's empty point);
                              // a line or ring: vertices; a polygon: rings; others: members
    std::size_t at = 0;  // byte offset of the first vertex's first value
};

// The value of each byte as a hexadecimal digit, or 16 for none.
struct HexDigits {
    unsigned char value[256];
    constexpr HexDigits() : value() {
        for (int c = 0; c < 256; ++c) value[c] = 16;
        for (int c = '0'; c <= '9'; ++c) value[c] = static_cast<unsigned char>(c - '0');
        for (int c = 'a'; c <= 'f'; ++c) value[c] = static_cast<unsigned char>(c - 'a' + 10);
        for (int c = 'A'; c <= 'F'; ++c) value[c] = static_cast<unsigned char>(c - 'A' + 10);
    }
};
inline constexpr HexDigits HEX_DIGITS{};

template <class C>
inline unsigned hex_digit(C c) {
    const auto u = static_cast<std::uint32_t>(c);
    return u < 256 ? HEX_DIGITS.value[u] : 16u;
}

// The bytes of hexadecimal text `s` (n code units), into `out`; false for an
// empty text, an odd length or a character that is no hexadecimal digit.
template <class C>
bool from_hex(const C* s, std::size_t n, std::vector<unsigned char>& out) {
    if (n == 0 || n % 2 != 0) return false;
    out.resize(n / 2);
    unsigned bad = 0;
    for (std::size_t k = 0; k < n / 2; ++k) {
        const unsigned hi = hex_digit(s[2 * k]), lo = hex_digit(s[2 * k + 1]);
        bad |= hi | lo;
        out[k] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return bad < 16;
}

inline std::uint64_t swap64(std::uint64_t v) {
    v = ((v & 0x00000000FFFFFFFFull) << 32) | (v >> 32);
    v = ((v & 0x0000FFFF0000FFFFull) << 16) | ((v >> 16) & 0x0000FFFF0000FFFFull);
    return ((v & 0x00FF00FF00FF00FFull) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFull);
}

inline std::uint32_t swap32(std::uint32_t v) {
    v = (v << 16) | (v >> 16);
    return ((v & 0x00FF00FFu) << 8) | ((v >> 8) & 0x00FF00FFu);
}

// The unsigned 32-bit value at `p` in the given byte order.
inline std::uint32_t read_u32(const unsigned char* p, bool big) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return big != (std::endian::native == std::endian::big) ? swap32(v) : v;
}

// The double at `p` in the given byte order, bit for bit (NaN payloads
// included).
inline double read_double(const unsigned char* p, bool big) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if (big != (std::endian::native == std::endian::big)) v = swap64(v);
    double d;
    std::memcpy(&d, &v, 8);
    return d;
}

// Value k (0 x, 1 y, 2 z) of vertex i of part `p`.
inline double value(const unsigned char* b, const Part& p, std::size_t i, int k) {
    return read_double(b + p.at + (i * p.stride + static_cast<std::size_t>(k)) * 8, p.big);
}

namespace detail {

class Cursor {
public:
    Cursor(const unsigned char* b, std::size_t n) : b_(b), n_(n) {}
    std::size_t left() const { return n_ - pos_; }
    std::size_t pos() const { return pos_; }
    bool skip(std::size_t k) {
        if (left() < k) return false;
        pos_ += k;
        return true;
    }
    bool byte(unsigned char& v) {
        if (left() < 1) return false;
        v = b_[pos_++];
        return true;
    }
    bool u32(bool big, std::uint32_t& v) {
        if (left() < 4) return false;
        v = read_u32(b_ + pos_, big);
        pos_ += 4;
        return true;
    }
    // `count` vertices of `stride` values, held by the bytes left.
    bool vertices(std::uint32_t count, std::uint8_t stride) {
        const std::size_t size = std::size_t{8} * stride;
        if (count > left() / size) return false;
        pos_ += count * size;
        return true;
    }

private:
    const unsigned char* b_;
    std::size_t n_;
    std::size_t pos_ = 0;
};

// A ring the engine makes as written: empty, or at least 3 vertices with the
// last x and y equal to the first.
inline bool ring_taken(const unsigned char* b, const Part& r) {
    if (r.count == 0) return true;
    if (r.count < 3) return false;
    const std::size_t last = r.count - 1;
    return value(b, r, 0, 0) == value(b, r, last, 0) && value(b, r, 0, 1) == value(b, r, last, 1);
}

}  // namespace detail

// The parts of the geometry that bytes `b` (n of them) hold, into `parts`;
// false when the scan does not take them (see the top of this file).
inline bool scan(const unsigned char* b, std::size_t n, std::vector<Part>& parts) {
    parts.clear();
    detail::Cursor in(b, n);
    // The collections being read: members still to come and the kind they
    // must be (RING: any).
    struct Open {
        std::uint32_t left;
        Kind member;
    };
    std::vector<Open> open;
    do {
        Kind need = RING;
        if (!open.empty()) {
            need = open.back().member;
            --open.back().left;
        }
        unsigned char order = 0;
        std::uint32_t type = 0;
        if (!in.byte(order) || order > 1) return false;
        Part p;
        p.big = order == 0;
        if (!in.u32(p.big, type)) return false;
        const bool flag_z = (type & 0x80000000u) != 0, flag_m = (type & 0x40000000u) != 0;
        const bool srid = (type & 0x20000000u) != 0;
        const std::uint32_t code = type & 0x1FFFFFFFu, base = code % 1000, range = code / 1000;
        if (base < POINT || base > COLLECTION || range > 3 || ((flag_z || flag_m) && range != 0)) return false;
        if (need != RING && base != need) return false;
        if (srid && !in.skip(4)) return false;
        p.kind = static_cast<Kind>(base);
        p.z = flag_z || range == 1 || range == 3;
        const bool m = flag_m || range == 2 || range == 3;
        p.stride = static_cast<std::uint8_t>(2 + (p.z ? 1 : 0) + (m ? 1 : 0));
        switch (p.kind) {
        case POINT:
            p.at = in.pos();
            if (!in.vertices(1, p.stride)) return false;
            p.count = std::isnan(value(b, p, 0, 0)) && std::isnan(value(b, p, 0, 1)) ? 0 : 1;
            parts.push_back(p);
            break;
        case LINESTRING:
            if (!in.u32(p.big, p.count) || p.count == 1) return false;
            p.at = in.pos();
            if (!in.vertices(p.count, p.stride)) return false;
            parts.push_back(p);
            break;
        case POLYGON: {
            if (!in.u32(p.big, p.count) || p.count > in.left() / 4) return false;
            parts.push_back(p);
            for (std::uint32_t k = 0; k < p.count; ++k) {
                Part r = p;
                r.kind = RING;
                if (!in.u32(p.big, r.count)) return false;
                r.at = in.pos();
                if (!in.vertices(r.count, p.stride) || !detail::ring_taken(b, r)) return false;
                if (k == 0 && r.count == 0 && p.count > 1) return false;  // holes in an empty shell
                parts.push_back(r);
            }
            break;
        }
        default: {
            // A member takes at least a byte order and a type.
            if (!in.u32(p.big, p.count) || p.count > in.left() / 5) return false;
            parts.push_back(p);
            static constexpr Kind MEMBER[] = {POINT, LINESTRING, POLYGON, RING};
            if (p.count > 0) open.push_back({p.count, MEMBER[p.kind - MULTIPOINT]});
            break;
        }
        }
        while (!open.empty() && open.back().left == 0) open.pop_back();
    } while (!open.empty());
    return in.left() == 0;
}

// What the engine's WKB reader meets in bytes `b` (n of them), as far as
// they can be read: how deep it recurses, and whether it meets a curve (8 a
// circular string, 9-12 a compound curve, curve polygon, multicurve and
// multisurface), at any depth, of any dimension, empty or not.  Its reading
// is looser than the scan: a byte order other than 0 or 1 keeps the one
// before, only the low 16 bits of a type count, curves nest too, and a
// member's kind is checked only after the member is read.  So this follows
// that reading, not the scan's, which stops at the first part it does not
// take.
struct EngineReading {
    std::size_t depth = 0;  // the deepest nesting of members
    bool curve = false;
};

inline EngineReading engine_reading(const unsigned char* b, std::size_t n) {
    constexpr std::uint32_t CIRCULARSTRING = 8, MULTISURFACE = 12;
    detail::Cursor in(b, n);
    std::vector<std::uint32_t> open;  // members still to come at each level
    EngineReading read;
    bool big = std::endian::native == std::endian::big;
    do {
        if (!open.empty()) --open.back();
        unsigned char order = 0;
        std::uint32_t type = 0, count = 1;
        if (!in.byte(order)) break;
        if (order <= 1) big = order == 0;
        if (!in.u32(big, type)) break;
        const std::uint32_t code = (type & 0xFFFFu) % 1000, range = (type & 0xFFFFu) / 1000;
        const bool z = (type & 0x80000000u) != 0 || range == 1 || range == 3;
        const bool m = (type & 0x40000000u) != 0 || range == 2 || range == 3;
        const auto stride = static_cast<std::uint8_t>(2 + (z ? 1 : 0) + (m ? 1 : 0));
        if ((type & 0x20000000u) != 0 && !in.skip(4)) break;
        if (code < POINT || code > MULTISURFACE) break;
        read.curve = read.curve || code >= CIRCULARSTRING;
        if (code != POINT && !in.u32(big, count)) break;
        if (code == POINT || code == LINESTRING || code == CIRCULARSTRING) {
            if (!in.vertices(count, stride)) break;
        } else if (code == POLYGON) {
            std::uint32_t k = 0, size = 0;
            while (k < count && in.u32(big, size) && in.vertices(size, stride)) ++k;
            if (k < count) break;
        } else if (count > 0) {
            open.push_back(count);
            if (open.size() > read.depth) read.depth = open.size();
        }
        while (!open.empty() && open.back() == 0) open.pop_back();
    } while (!open.empty());
    return read;
}

}  // namespace orbisk::geometry::wkb
