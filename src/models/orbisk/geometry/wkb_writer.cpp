// toWkb's extended WKB of a dictionary's parts, in hexadecimal digits
// (wkb_writer.hpp): the size worked out first, then every byte written
// straight into the str as two digits.  No recursion: the dimension of a
// collection is gathered from its members in one pass from the last part
// back, the text written in one pass forward.
#include "geometry/wkb_writer.hpp"

#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "geometry/wkb_scan.hpp"

namespace orbisk::geometry {

namespace {

using geos_bridge::Part;

constexpr std::uint32_t FLAG_Z = 0x80000000u, FLAG_SRID = 0x20000000u;
constexpr std::uint64_t NAN_BITS = 0x7FF8000000000000ull;  // the NaN the engine writes for a missing value

// Bytes as upper-case hexadecimal digits, written into a str's buffer.
class HexOut {
public:
    explicit HexOut(Py_UCS1* at) : at_(at) {}
    void byte(unsigned v) {
        static constexpr char DIGITS[] = "0123456789ABCDEF";
        at_[0] = static_cast<Py_UCS1>(DIGITS[(v >> 4) & 0xF]);
        at_[1] = static_cast<Py_UCS1>(DIGITS[v & 0xF]);
        at_ += 2;
    }
    // Little-endian, whatever this machine's order.
    void u32(std::uint32_t v) {
        for (int k = 0; k < 4; ++k) byte((v >> (8 * k)) & 0xFF);
    }
    void bits(std::uint64_t v) {
        for (int k = 0; k < 8; ++k) byte(static_cast<unsigned>((v >> (8 * k)) & 0xFF));
    }
    void real(double d) {
        std::uint64_t v;
        std::memcpy(&v, &d, 8);
        bits(v);
    }

private:
    Py_UCS1* at_;
};

// Whether each part has a z anywhere: its own for a point, line or ring,
// its rings' or members' for the others.
std::vector<unsigned char> dimensions(const std::vector<Part>& parts) {
    std::vector<unsigned char> z(parts.size()), below;
    below.reserve(parts.size());
    for (std::size_t i = parts.size(); i-- > 0;) {
        const Part& p = parts[i];
        bool any = p.z;
        if (p.kind >= wkb::POLYGON) {
            // Its rings or members lie above it, the first on top.
            for (std::uint32_t k = 0; k < p.count && !below.empty(); ++k) {
                any = any || below.back();
                below.pop_back();
            }
        }
        z[i] = any;
        below.push_back(any);
    }
    return z;
}

}  // namespace

PyObject* write_wkb_hex(const ShapeParts& shape, std::int32_t srid) {
    const std::vector<Part>& parts = shape.parts;
    std::vector<unsigned char> z, cut;
    try {
        z = dimensions(parts);
        cut.assign(parts.size(), 0);
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    for (std::size_t r : shape.reclosed) cut[r] = 1;
    // The size, with the dimension of the rings of the polygon last met.
    std::size_t bytes = srid != 0 ? 4 : 0;
    std::size_t ring_values = 2;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Part& p = parts[i];
        const std::size_t values = z[i] ? 3 : 2;
        switch (p.kind) {
        case wkb::RING: bytes += 4 + 8 * ring_values * (p.count - cut[i]); break;
        case wkb::POINT: bytes += 5 + 8 * values; break;
        case wkb::LINESTRING: bytes += 9 + 8 * values * p.count; break;
        case wkb::POLYGON: ring_values = values; [[fallthrough]];
        default: bytes += 9; break;
        }
    }
    if (bytes > static_cast<std::size_t>(PY_SSIZE_T_MAX / 2)) return PyErr_NoMemory();
    PyObject* text = PyUnicode_New(static_cast<Py_ssize_t>(2 * bytes), 127);
    if (!text) return nullptr;
    HexOut out(PyUnicode_1BYTE_DATA(text));
    const double* v = shape.values.data();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Part& p = parts[i];
        const std::size_t stride = p.z ? 3 : 2;
        if (p.kind != wkb::RING) {
            out.byte(1);
            std::uint32_t type = static_cast<std::uint32_t>(p.kind) | (z[i] ? FLAG_Z : 0);
            if (i == 0 && srid != 0) type |= FLAG_SRID;
            out.u32(type);
            if (i == 0 && srid != 0) out.u32(static_cast<std::uint32_t>(srid));
        }
        switch (p.kind) {
        case wkb::POINT:
            if (p.count == 0) {
                out.bits(NAN_BITS);
                out.bits(NAN_BITS);
                if (z[i]) out.bits(NAN_BITS);
            } else {
                for (std::size_t k = 0; k < stride; ++k) out.real(v[p.at + k]);
            }
            break;
        case wkb::LINESTRING:
            out.u32(p.count);
            for (std::size_t k = 0; k < stride * p.count; ++k) out.real(v[p.at + k]);
            break;
        case wkb::POLYGON:
            ring_values = z[i] ? 3 : 2;
            out.u32(p.count);
            break;
        case wkb::RING: {
            const std::uint32_t count = p.count - cut[i];
            out.u32(count);
            for (std::uint32_t j = 0; j < count; ++j) {
                const double* at = v + p.at + stride * j;
                out.real(at[0]);
                out.real(at[1]);
                if (ring_values == 3) {
                    if (p.z)
                        out.real(at[2]);
                    else
                        out.bits(NAN_BITS);
                }
            }
            break;
        }
        default: out.u32(p.count); break;
        }
    }
    return text;
}

}  // namespace orbisk::geometry
