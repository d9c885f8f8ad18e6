// The engine's (GEOS's) library reached past shapely: what it relies on and
// how that is checked is said in geos_bridge.hpp.  Nothing here changes a
// Python object or runs Python code beyond the capsule's import.
#include "module/geos_bridge.hpp"

#include <dlfcn.h>

#include <cstddef>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "module/errors.hpp"
#include "module/kept.hpp"

namespace orbisk::geos_bridge {

namespace {

// The engine's library, which its Python binding has loaded: the binding hands out its geometry pointers
// through its C API capsule, and the library's own functions read them.
// Each reading is the very call the binding makes for the attribute, without
// its per-call Python and array costs.  When anything is missing, or a call
// fails, the readings go through the binding instead.
struct Direct {
    using Ctx = void*;
    using Geom = void*;
    char (*get_geometry)(PyObject*, Geom*) = nullptr;
    Ctx ctx = nullptr;
    Geom (*exterior)(Ctx, Geom) = nullptr;
    int (*holes)(Ctx, Geom) = nullptr;
    Geom (*hole)(Ctx, Geom, int) = nullptr;
    void* (*coord_seq)(Ctx, Geom) = nullptr;
    int (*seq_size)(Ctx, void*, unsigned*) = nullptr;
    int (*seq_copy)(Ctx, void*, double*, int, int) = nullptr;
    Geom (*centroid)(Ctx, Geom) = nullptr;
    char (*is_empty)(Ctx, Geom) = nullptr;
    int (*get_x)(Ctx, Geom, double*) = nullptr;
    int (*get_y)(Ctx, Geom, double*) = nullptr;
    int (*area)(Ctx, Geom, double*) = nullptr;
    int (*length)(Ctx, Geom, double*) = nullptr;
    int (*bound[4])(Ctx, Geom, double*) = {nullptr, nullptr, nullptr, nullptr};
    void (*destroy)(Ctx, Geom) = nullptr;
    int (*type_id)(Ctx, Geom) = nullptr;
    char (*has_z)(Ctx, Geom) = nullptr;
    int (*members)(Ctx, Geom) = nullptr;
    Geom (*member)(Ctx, Geom, int) = nullptr;
    // The way back: building geometries, and shapely's maker of its object
    // around one (the capsule's first entry).  Optional: without them
    // nothing is built and the callers go through the binding.
    PyObject* (*make_object)(Geom, Ctx) = nullptr;
    void* (*seq_from)(Ctx, const double*, unsigned, int, int) = nullptr;
    Geom (*new_point)(Ctx, void*) = nullptr;
    Geom (*new_line)(Ctx, void*) = nullptr;
    Geom (*new_ring)(Ctx, void*) = nullptr;
    Geom (*new_polygon)(Ctx, Geom, Geom*, unsigned) = nullptr;
    Geom (*new_empty_polygon)(Ctx) = nullptr;
    Geom (*new_collection)(Ctx, int, Geom*, unsigned) = nullptr;
    Geom (*new_empty_collection)(Ctx, int) = nullptr;
    // The SRID of a geometry built or made again, and whether a geometry has
    // M values (which the parts do not hold: one is not made again without
    // its empty parts); has_m is missing from an engine without M values.
    int (*get_srid)(Ctx, Geom) = nullptr;
    void (*set_srid)(Ctx, Geom, int) = nullptr;
    char (*has_m)(Ctx, Geom) = nullptr;
    bool tried = false, ok = false, builds = false, strips = false;

    bool init();
    bool coords(Geom ring, std::vector<double>& xy, std::size_t& n) const;
    bool read(PyObject* polygon_shape, double b[4], std::vector<double>& xy, std::vector<std::size_t>& sizes,
              double& cx, double& cy, double& len, double& area_out) const;
    bool vertices(Geom g, bool z, Part& part, std::vector<double>& values) const;
    bool walk(Geom root, std::vector<Part>& parts, std::vector<double>& values) const;
    Geom leaf(const Part& p, const std::vector<double>& values) const;
    Geom build(const std::vector<Part>& parts, const std::vector<double>& values) const;
    int empty_part(Geom root, bool& ring, std::size_t& depth) const;
    int holes_empty(Geom polygon) const;
};

// The directory two levels above a file (the binding's package directory's
// parent, where its bundled libraries lie too).
std::string grandparent(const std::string& path) {
    std::string d = path.substr(0, path.rfind('/'));
    return d.substr(0, d.rfind('/') + 1);
}

bool Direct::init() {
    if (tried) return ok;
    void** api = static_cast<void**>(import_capsule("shapely.lib", "_C_API", "shapely.lib._C_API"));
    if (!api && !clear_expected()) return false;  // interrupted or short of memory: tried again next time
    tried = true;
    if (!api) return false;
    get_geometry = reinterpret_cast<char (*)(PyObject*, Geom*)>(api[1]);
    // The engine library is looked up among the binding's own dependencies:
    // another build of it may be loaded in the process too (through GDAL),
    // and its functions must never see the binding's geometries.
    Dl_info where;
    if (!dladdr(api[1], &where) || !where.dli_fname) return false;
    const std::string binding = where.dli_fname;
    void* lib = dlopen(binding.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return false;
    auto sym = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
        return fn != nullptr;
    };
    Ctx (*init_r)() = nullptr;
    if (!sym(init_r, "GEOS_init_r") || !sym(exterior, "GEOSGetExteriorRing_r") ||
        !sym(holes, "GEOSGetNumInteriorRings_r") || !sym(hole, "GEOSGetInteriorRingN_r") ||
        !sym(coord_seq, "GEOSGeom_getCoordSeq_r") || !sym(seq_size, "GEOSCoordSeq_getSize_r") ||
        !sym(seq_copy, "GEOSCoordSeq_copyToBuffer_r") || !sym(centroid, "GEOSGetCentroid_r") ||
        !sym(is_empty, "GEOSisEmpty_r") || !sym(get_x, "GEOSGeomGetX_r") || !sym(get_y, "GEOSGeomGetY_r") ||
        !sym(area, "GEOSArea_r") || !sym(length, "GEOSLength_r") || !sym(bound[0], "GEOSGeom_getXMin_r") ||
        !sym(bound[1], "GEOSGeom_getYMin_r") || !sym(bound[2], "GEOSGeom_getXMax_r") ||
        !sym(bound[3], "GEOSGeom_getYMax_r") || !sym(destroy, "GEOSGeom_destroy_r") ||
        !sym(type_id, "GEOSGeomTypeId_r") || !sym(has_z, "GEOSHasZ_r") || !sym(members, "GEOSGetNumGeometries_r") ||
        !sym(member, "GEOSGetGeometryN_r"))
        return false;
    // Every function must come from the library bundled with the binding.
    const std::string home = grandparent(binding);
    void* fns[] = {
        reinterpret_cast<void*>(init_r),   reinterpret_cast<void*>(exterior),  reinterpret_cast<void*>(holes),
        reinterpret_cast<void*>(hole),     reinterpret_cast<void*>(coord_seq), reinterpret_cast<void*>(seq_size),
        reinterpret_cast<void*>(seq_copy), reinterpret_cast<void*>(centroid),  reinterpret_cast<void*>(is_empty),
        reinterpret_cast<void*>(get_x),    reinterpret_cast<void*>(get_y),     reinterpret_cast<void*>(area),
        reinterpret_cast<void*>(length),   reinterpret_cast<void*>(bound[0]),  reinterpret_cast<void*>(bound[1]),
        reinterpret_cast<void*>(bound[2]), reinterpret_cast<void*>(bound[3]),  reinterpret_cast<void*>(destroy),
        reinterpret_cast<void*>(type_id),  reinterpret_cast<void*>(has_z),     reinterpret_cast<void*>(members),
        reinterpret_cast<void*>(member)};
    std::string engine;
    for (void* f : fns) {
        Dl_info at;
        if (!dladdr(f, &at) || !at.dli_fname) return false;
        const std::string name = at.dli_fname;
        if (name.compare(0, home.size(), home) != 0 || name.find("geos") == std::string::npos) return false;
        if (engine.empty()) engine = name;
        if (name != engine) return false;
    }
    ctx = init_r();  // kept for the life of the process
    ok = ctx != nullptr;
    // The building functions, from that same library.
    make_object = reinterpret_cast<PyObject* (*)(Geom, Ctx)>(api[0]);
    void* makers[11] = {};
    builds = ok && make_object && sym(seq_from, "GEOSCoordSeq_copyFromBuffer_r") &&
             sym(new_point, "GEOSGeom_createPoint_r") && sym(new_line, "GEOSGeom_createLineString_r") &&
             sym(new_ring, "GEOSGeom_createLinearRing_r") && sym(new_polygon, "GEOSGeom_createPolygon_r") &&
             sym(new_empty_polygon, "GEOSGeom_createEmptyPolygon_r") &&
             sym(new_collection, "GEOSGeom_createCollection_r") &&
             sym(new_empty_collection, "GEOSGeom_createEmptyCollection_r") && sym(get_srid, "GEOSGetSRID_r") &&
             sym(set_srid, "GEOSSetSRID_r");
    if (builds) {
        makers[0] = reinterpret_cast<void*>(seq_from);
        makers[1] = reinterpret_cast<void*>(new_point);
        makers[2] = reinterpret_cast<void*>(new_line);
        makers[3] = reinterpret_cast<void*>(new_ring);
        makers[4] = reinterpret_cast<void*>(new_polygon);
        makers[5] = reinterpret_cast<void*>(new_empty_polygon);
        makers[6] = reinterpret_cast<void*>(new_collection);
        makers[7] = reinterpret_cast<void*>(new_empty_collection);
        makers[8] = reinterpret_cast<void*>(make_object);
        makers[9] = reinterpret_cast<void*>(get_srid);
        makers[10] = reinterpret_cast<void*>(set_srid);
        for (void* f : makers) {
            Dl_info at;
            // shapely's maker lies in the binding, the others in the engine.
            const std::string expected = f == reinterpret_cast<void*>(make_object) ? binding : engine;
            if (!dladdr(f, &at) || !at.dli_fname || expected != at.dli_fname) builds = false;
        }
    }
    // M values are known only to an engine that has them.
    strips = builds;
    Dl_info at;
    if (sym(has_m, "GEOSHasM_r") &&
        (!dladdr(reinterpret_cast<void*>(has_m), &at) || !at.dli_fname || engine != at.dli_fname))
        strips = false;
    return ok;
}

bool Direct::coords(Geom ring, std::vector<double>& xy, std::size_t& n) const {
    void* seq = coord_seq(ctx, ring);
    unsigned size = 0;
    if (!seq || !seq_size(ctx, seq, &size)) return false;
    const std::size_t at = xy.size();
    xy.resize(at + 2 * static_cast<std::size_t>(size));
    n = size;
    return size == 0 || seq_copy(ctx, seq, xy.data() + at, 0, 0) != 0;
}

// Bounds, rings, centroid, length and area of a non-empty engine polygon;
// false (no error set) to go through the binding instead.
bool Direct::read(PyObject* polygon_shape, double b[4], std::vector<double>& xy, std::vector<std::size_t>& sizes,
                  double& cx, double& cy, double& len, double& area_out) const {
    Geom g = nullptr;
    if (!get_geometry(polygon_shape, &g) || !g) return false;
    if (is_empty(ctx, g) != 0) return false;
    for (int i = 0; i < 4; ++i)
        if (!bound[i](ctx, g, &b[i])) return false;
    xy.clear();
    sizes.clear();
    Geom ring = exterior(ctx, g);
    const int count = holes(ctx, g);
    if (!ring || count < 0) return false;
    std::size_t n = 0;
    if (!coords(ring, xy, n)) return false;
    sizes.push_back(n);
    for (int i = 0; i < count; ++i) {
        Geom h = hole(ctx, g, i);
        if (!h || !coords(h, xy, n)) return false;
        sizes.push_back(n);
    }
    Geom c = centroid(ctx, g);
    if (!c) return false;
    const bool got = is_empty(ctx, c) == 0 && get_x(ctx, c, &cx) && get_y(ctx, c, &cy);
    destroy(ctx, c);
    return got && length(ctx, g, &len) && area(ctx, g, &area_out);
}

// The vertices of point, line or ring `g`, x, y (and z when `z`) each,
// appended to `values`; the part's count and first value's index.
bool Direct::vertices(Geom g, bool z, Part& part, std::vector<double>& values) const {
    void* seq = coord_seq(ctx, g);
    unsigned size = 0;
    if (!seq || !seq_size(ctx, seq, &size)) return false;
    const std::size_t stride = z ? 3 : 2;
    part.at = values.size();
    part.count = size;
    values.resize(part.at + stride * size);
    return size == 0 || seq_copy(ctx, seq, values.data() + part.at, z ? 1 : 0, 0) != 0;
}

// The engine's type ids (GEOSGeomTypes) and the WKB codes of Part::kind.
constexpr int POINT_ID = 0, LINESTRING_ID = 1, LINEARRING_ID = 2, POLYGON_ID = 3, COLLECTION_ID = 7;
constexpr int WKB_KIND[] = {1, 2, 2, 3, 4, 5, 6, 7};

bool Direct::walk(Geom root, std::vector<Part>& parts, std::vector<double>& values) const {
    // The geometries still to read, last first: a stack rather than a
    // recursion, so that nesting takes no C stack.
    std::vector<Geom> todo{root};
    while (!todo.empty()) {
        Geom g = todo.back();
        todo.pop_back();
        const int id = type_id(ctx, g);
        if (id < POINT_ID || id > COLLECTION_ID) return false;  // a curve: through the binding
        Part p;
        p.kind = WKB_KIND[id];
        const char z = has_z(ctx, g);
        if (z == 2) return false;
        p.z = z == 1;
        if (id == POINT_ID || id == LINESTRING_ID || id == LINEARRING_ID) {
            if (!vertices(g, p.z, p, values)) return false;
            parts.push_back(p);
            continue;
        }
        if (id == POLYGON_ID) {
            const char empty = is_empty(ctx, g);
            if (empty == 2) return false;
            const int n = empty ? 0 : holes(ctx, g);
            if (n < 0) return false;
            p.count = empty ? 0 : static_cast<std::uint32_t>(n) + 1;
            parts.push_back(p);
            for (std::uint32_t k = 0; k < p.count; ++k) {
                Geom ring = k == 0 ? exterior(ctx, g) : hole(ctx, g, static_cast<int>(k - 1));
                // Every ring in its polygon's dimension, as its WKB has it.
                if (!ring || has_z(ctx, ring) != z) return false;
                Part r;
                r.kind = 0;
                r.z = p.z;
                if (!vertices(ring, p.z, r, values)) return false;
                parts.push_back(r);
            }
            continue;
        }
        const int n = members(ctx, g);
        if (n < 0) return false;
        p.count = static_cast<std::uint32_t>(n);
        parts.push_back(p);
        for (int k = n - 1; k >= 0; --k) {
            Geom m = member(ctx, g, k);
            if (!m) return false;
            todo.push_back(m);
        }
    }
    return true;
}

// The engine's point, line or ring of part `p`; nullptr when its library
// refuses it (a ring not closed, or of 1 to 3 vertices) or lacks memory.
Direct::Geom Direct::leaf(const Part& p, const std::vector<double>& values) const {
    const std::size_t stride = p.z ? 3 : 2;
    if (p.kind == 1 && p.count > 1) return nullptr;
    if (p.count > 0 && (p.at > values.size() || stride * p.count > values.size() - p.at)) return nullptr;
    void* seq = seq_from(ctx, p.count ? values.data() + p.at : nullptr, p.count, p.z ? 1 : 0, 0);
    if (!seq) return nullptr;
    // Each maker owns the sequence from here on, whatever it answers.
    return p.kind == 0 ? new_ring(ctx, seq) : p.kind == 1 ? new_point(ctx, seq) : new_line(ctx, seq);
}

// The engine's type id that every child of a part of WKB kind `kind` has
// (a collection's: any but a ring, -1).
constexpr int CHILD_ID[] = {0, 0, 0, LINEARRING_ID, POINT_ID, LINESTRING_ID, POLYGON_ID, -1};

// The geometry of `parts`, built from the last part to the first: each part
// finds what follows it (its rings or members, in order) on top of `built`.
// nullptr when anything is refused, with everything built so far destroyed.
Direct::Geom Direct::build(const std::vector<Part>& parts, const std::vector<double>& values) const {
    std::vector<Geom> built, children;
    built.reserve(parts.size());
    auto give_up = [&]() -> Geom {
        for (Geom g : built) destroy(ctx, g);
        return nullptr;
    };
    for (std::size_t i = parts.size(); i-- > 0;) {
        const Part& p = parts[i];
        if (p.kind < 0 || p.kind > 7) return give_up();
        if (p.kind <= 2) {
            Geom g = leaf(p, values);
            if (!g) return give_up();
            built.push_back(g);
            continue;
        }
        // Its children: the last p.count built, the first of them on top.
        if (p.count > built.size()) return give_up();
        children.assign(built.rbegin(), built.rbegin() + p.count);
        for (Geom c : children) {
            const int id = type_id(ctx, c);
            if (CHILD_ID[p.kind] < 0 ? id == LINEARRING_ID : id != CHILD_ID[p.kind]) return give_up();
        }
        // The engine's empty polygon and collections have no z.
        if (p.count == 0 && p.z) return give_up();
        // The makers own the children from here on, whatever they answer.
        built.resize(built.size() - p.count);
        Geom g = p.count == 0  ? (p.kind == 3 ? new_empty_polygon(ctx) : new_empty_collection(ctx, p.kind))
                 : p.kind == 3 ? new_polygon(ctx, children[0], children.data() + 1, p.count - 1)
                               : new_collection(ctx, p.kind, children.data(), p.count);
        if (!g) return give_up();
        built.push_back(g);
    }
    if (built.size() != 1 || type_id(ctx, built[0]) == LINEARRING_ID) return give_up();
    return built[0];
}

// 1 when a hole of `polygon` is empty, 0 when none is, -1 when the engine
// cannot tell.
int Direct::holes_empty(Geom polygon) const {
    const int n = holes(ctx, polygon);
    if (n < 0) return -1;
    for (int k = 0; k < n; ++k) {
        Geom ring = hole(ctx, polygon, k);
        const char e = ring ? is_empty(ctx, ring) : 2;
        if (e != 0) return e == 1 ? 1 : -1;
    }
    return 0;
}

// Whether `root` holds an empty part (geos_bridge.hpp): 1, 0, 2 when it
// holds a curve (a member of a type beyond the seven), or -1 when the engine
// cannot tell; `ring` is set when a member is a linear ring, and `depth` to
// the deepest nesting of collections.  Members are walked from a stack,
// every one of them, so that a curve is found behind an empty part.
int Direct::empty_part(Geom root, bool& ring, std::size_t& depth) const {
    ring = false;
    depth = 0;
    const int id = type_id(ctx, root);
    if (id > COLLECTION_ID) return 2;
    if (id <= LINEARRING_ID) return id < 0 ? -1 : 0;
    if (id == POLYGON_ID) return holes_empty(root);
    int found = 0;
    std::vector<std::pair<Geom, std::size_t>> todo{{root, 1}};
    while (!todo.empty()) {
        const auto [g, level] = todo.back();
        todo.pop_back();
        if (level > depth) depth = level;
        const int n = members(ctx, g);
        if (n < 0) return -1;
        for (int k = 0; k < n; ++k) {
            Geom m = member(ctx, g, k);
            const int t = m ? type_id(ctx, m) : -1;
            if (t < 0) return -1;
            if (t > COLLECTION_ID) return 2;
            ring = ring || t == LINEARRING_ID;
            const char e = is_empty(ctx, m);
            if (e == 2) return -1;
            found = found || e == 1;
            if (t > POLYGON_ID) {
                todo.emplace_back(m, level + 1);  // an empty collection too: it may hold an empty curve
            } else if (t == POLYGON_ID && e == 0) {
                const int h = holes_empty(m);
                if (h < 0) return -1;
                found = found || h;
            }
        }
    }
    return found;
}

// The parts of `parts` (laid out as read_geometry lays them out) without the
// empty ones: a point, line, hole, polygon or collection without a vertex,
// ring or member left; the root and a polygon's exterior ring stay.  Each
// part's end and what is left of it are found from the last part to the
// first, then the kept parts are copied in order.
std::vector<Part> without_empty(const std::vector<Part>& parts) {
    const std::size_t n = parts.size();
    std::vector<std::size_t> end(n);
    std::vector<std::uint32_t> kept(n);
    std::vector<char> empty(n);
    for (std::size_t i = n; i-- > 0;) {
        const Part& p = parts[i];
        std::size_t j = i + 1;
        kept[i] = 0;
        if (p.kind >= 3) {
            for (std::uint32_t k = 0; k < p.count && j < n; ++k) {
                // A polygon's exterior ring stays whatever it holds.
                if (!empty[j] || (p.kind == 3 && k == 0)) ++kept[i];
                j = end[j];
            }
            empty[i] = kept[i] == 0;
        } else {
            empty[i] = p.count == 0;
        }
        end[i] = j;
    }
    std::vector<Part> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n;) {
        const bool exterior = i > 0 && parts[i].kind == 0 && parts[i - 1].kind == 3;
        if (i > 0 && empty[i] && !exterior) {
            i = end[i];
            continue;
        }
        out.push_back(parts[i]);
        if (parts[i].kind >= 3) out.back().count = kept[i];
        ++i;
    }
    return out;
}

Direct& direct = *new Direct;

// Hands engine geometry `g` over to a new object of the binding's (1), or
// destroys it when the binding cannot make one (0, or -1 with the error set).
int hand_over(Direct::Geom g, PyObject** out) {
    // shapely's maker owns the geometry once it answers with its object;
    // when it fails (short of memory) the geometry is still ours.
    *out = direct.make_object(g, direct.ctx);
    if (*out) return 1;
    direct.destroy(direct.ctx, g);
    return PyErr_Occurred() ? -1 : 0;
}

}  // namespace

bool ready() { return direct.init(); }

bool read_polygon(PyObject* polygon_shape, double b[4], std::vector<double>& xy, std::vector<std::size_t>& sizes,
                  double& cx, double& cy, double& len, double& area_out) {
    return direct.read(polygon_shape, b, xy, sizes, cx, cy, len, area_out);
}

int build_geometry(const std::vector<Part>& parts, const std::vector<double>& values, PyObject** out) {
    *out = nullptr;
    if (!direct.builds) return 0;
    Direct::Geom g = nullptr;
    try {
        g = direct.build(parts, values);
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return -1;
    }
    if (!g) return 0;
    return hand_over(g, out);
}

int has_empty_part(PyObject* shape, std::size_t& depth) {
    depth = 0;
    Direct::Geom g = nullptr;
    if (!direct.get_geometry(shape, &g) || !g) return -1;
    bool ring = false;
    try {
        return direct.empty_part(g, ring, depth);
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return -3;
    }
}

int without_empty_parts(PyObject* shape, PyObject** out) {
    *out = nullptr;
    Direct::Geom source = nullptr;
    if (!direct.strips || !direct.get_geometry(shape, &source) || !source) return 0;
    if (direct.has_m && direct.has_m(direct.ctx, source) != 0) return 0;
    // A linear ring member, which the parts would make a line, goes through
    // the binding.
    bool ring = false;
    std::size_t depth = 0;
    try {
        if (direct.empty_part(source, ring, depth) != 1 || ring) return 0;
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return -1;
    }
    std::vector<Part> parts;
    std::vector<double> values;
    const int read = read_geometry(shape, parts, values);
    if (read <= 0) return read;
    Direct::Geom g = nullptr;
    try {
        const std::vector<Part> left = without_empty(parts);
        if (left.size() == parts.size() || (left.size() == 1 && left[0].kind >= 3 && left[0].count == 0)) return 0;
        g = direct.build(left, values);
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return -1;
    }
    if (!g) return 0;
    direct.set_srid(direct.ctx, g, direct.get_srid(direct.ctx, source));
    return hand_over(g, out);
}

bool read_srid(PyObject* shape, int& srid) {
    Direct::Geom g = nullptr;
    if (!direct.builds || !direct.get_geometry(shape, &g) || !g) return false;
    srid = direct.get_srid(direct.ctx, g);
    return true;
}

bool write_srid(PyObject* shape, int srid) {
    Direct::Geom g = nullptr;
    if (!direct.builds || !direct.get_geometry(shape, &g) || !g) return false;
    direct.set_srid(direct.ctx, g, srid);
    return true;
}

int read_geometry(PyObject* shape, std::vector<Part>& parts, std::vector<double>& values) {
    parts.clear();
    values.clear();
    Direct::Geom g = nullptr;
    if (!direct.get_geometry(shape, &g) || !g) return 0;
    try {
        return direct.walk(g, parts, values) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return -1;
    }
}

}  // namespace orbisk::geos_bridge
