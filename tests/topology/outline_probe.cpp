// The label search's outline (topology/outline.hpp) on its own, for the tests
// that compare its distances and containment verdicts with the geometry
// engine's own bit for bit.  Built beside the module by CMake (the option
// ORBISK_TESTS), never installed: the shipped module exports nothing but its
// init function.
//
// Reads from standard input, in the machine's byte order:
//   uint64 rings, uint64 size of each ring, then each ring's x, y doubles;
//   uint64 n, then n points as x, y doubles.
// Writes to standard output:
//   n doubles, the distance of each point from the nearest ring;
//   n int32, whether each point is inside (1, 0, or -1 where the engine
//   would be asked);
//   one int32, 1 when the outline's indexes are in use ("tame").
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "topology/outline.hpp"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "outline_probe: %s\n", what);
    std::exit(2);
}

template <typename T>
void read(T* out, std::size_t count) {
    if (count != 0 && std::fread(out, sizeof(T), count, stdin) != count) fail("input too short");
}

std::uint64_t read_count() {
    std::uint64_t v = 0;
    read(&v, 1);
    // Far more than any test sends: a corrupt header fails here, not in an allocation.
    if (v > (std::uint64_t{1} << 32)) fail("count out of range");
    return v;
}

template <typename T>
void write(const T* data, std::size_t count) {
    if (count != 0 && std::fwrite(data, sizeof(T), count, stdout) != count) fail("cannot write the output");
}

}  // namespace

int main() {
    namespace outline = orbisk::topology::outline;
    outline::Outline o;
    const std::uint64_t rings = read_count();
    std::vector<std::uint64_t> sizes(rings);
    read(sizes.data(), sizes.size());
    std::vector<double> xy;
    for (const std::uint64_t size : sizes) {
        if (size > (std::uint64_t{1} << 32)) fail("ring size out of range");
        xy.resize(2 * size);
        read(xy.data(), xy.size());
        o.add_ring(xy.data(), size);
    }
    o.finish();

    const std::uint64_t n = read_count();
    std::vector<double> points(2 * n);
    read(points.data(), points.size());
    if (std::fgetc(stdin) != EOF) fail("input too long");

    std::vector<double> distance(n);
    std::vector<std::int32_t> inside(n);
    for (std::size_t k = 0; k < n; ++k) {
        distance[k] = o.distance(points[2 * k], points[2 * k + 1]);
        inside[k] = static_cast<std::int32_t>(o.inside(points[2 * k], points[2 * k + 1]));
    }
    const std::int32_t tame = o.tame() ? 1 : 0;
    write(distance.data(), distance.size());
    write(inside.data(), inside.size());
    write(&tame, 1);
    return std::fflush(stdout) == 0 ? 0 : 2;
}
