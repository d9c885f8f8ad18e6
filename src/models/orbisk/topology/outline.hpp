// The outline of one polygon (its exterior ring and holes) for the label
// search: the distance of a point from the nearest ring and whether the point
// lies in the polygon's interior, computed on the rings' coordinate arrays.
//
// The distance reproduces the geometry engine's (GEOS) point-to-ring distance
// bit for bit: the engine takes the smallest of its point-to-segment distances
// over the segments of the ring, each by one fixed formula; the minimum of
// those exact same values does not depend on the order in which segments are
// visited, so a tree of segment boxes may skip any segment that provably
// cannot be nearer than the best one found.  Skipping is done only with a
// margin far above the rounding of the formula, and only where no
// intermediate value can overflow or underflow; elsewhere every segment is
// measured.
//
// Containment is decided by counting the ring crossings of a ray from the
// point (upward edges include their start, downward edges their end), as the
// engine's point locator does, with the side of each crossed edge taken from
// a floating-point orientation whose sign is certain.  When a sign is not
// certain (the point lies on or within rounding distance of an edge), or the
// coordinates are out of the range where the certainty test holds, the answer
// is "undecided" and the caller asks the engine.
//
// Plain C++, no Python.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace orbisk::topology::outline {

// The engine's distance between two points.
inline double point_distance(double px, double py, double qx, double qy) {
    const double dx = px - qx;
    const double dy = py - qy;
    return std::sqrt(dx * dx + dy * dy);
}

// The engine's distance from point p to the segment a-b: the distance to the
// nearer end when the foot of the perpendicular falls outside the segment,
// else the perpendicular distance, each by the engine's own formula.
inline double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
    if (ax == bx && ay == by) return point_distance(px, py, ax, ay);
    const double len2 = (bx - ax) * (bx - ax) + (by - ay) * (by - ay);
    const double r = ((px - ax) * (bx - ax) + (py - ay) * (by - ay)) / len2;
    if (r <= 0.0) return point_distance(px, py, ax, ay);
    if (r >= 1.0) return point_distance(px, py, bx, by);
    const double s = ((ay - py) * (bx - ax) - (ax - px) * (by - ay)) / len2;
    return std::fabs(s) * std::sqrt(len2);
}

enum class Inside : std::int8_t { No = 0, Yes = 1, Undecided = -1 };

class Outline {
public:
    // Rings as flat x, y arrays (each ring closed, as the engine keeps it).
    void add_ring(const double* xy, std::size_t n) {
        ring_start_.push_back(x_.size());
        x_.reserve(x_.size() + n);
        y_.reserve(y_.size() + n);
        for (std::size_t i = 0; i < n; ++i) {
            x_.push_back(xy[2 * i]);
            y_.push_back(xy[2 * i + 1]);
        }
    }

    // Builds the indexes once every ring is added.
    void finish() {
        ring_start_.push_back(x_.size());
        const std::size_t rings = ring_start_.size() - 1;
        seg_.reserve(x_.size());
        seg_ring_.reserve(x_.size());
        for (std::size_t r = 0; r < rings; ++r)
            for (std::size_t i = ring_start_[r]; i + 1 < ring_start_[r + 1]; ++i) {
                seg_.push_back(static_cast<std::uint32_t>(i));
                seg_ring_.push_back(static_cast<std::uint32_t>(r));
            }
        tame_ = !x_.empty();
        minx_ = miny_ = std::numeric_limits<double>::infinity();
        maxx_ = maxy_ = -std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < x_.size() && tame_; ++i) {
            if (!(std::fabs(x_[i]) <= LIMIT && std::fabs(y_[i]) <= LIMIT)) tame_ = false;
            minx_ = std::min(minx_, x_[i]);
            maxx_ = std::max(maxx_, x_[i]);
            miny_ = std::min(miny_, y_[i]);
            maxy_ = std::max(maxy_, y_[i]);
        }
        for (std::uint32_t i : seg_) {
            if (!tame_) break;
            const double dx = x_[i + 1] - x_[i], dy = y_[i + 1] - y_[i];
            const double len2 = dx * dx + dy * dy;
            // Very short segments make the formula's intermediate values
            // underflow, where its rounding is no longer bounded.
            const bool point = x_[i + 1] == x_[i] && y_[i + 1] == y_[i];
            if (!point && len2 < TINY) tame_ = false;
        }
        if (!tame_) return;
        extent_ = (maxx_ - minx_) + (maxy_ - miny_);
        cx_ = minx_ * 0.5 + maxx_ * 0.5;
        cy_ = miny_ * 0.5 + maxy_ * 0.5;
        // Segments are counted one by one until the search has made enough
        // cells for the bands to pay.
        all_.resize(seg_.size());
        for (std::size_t j = 0; j < seg_.size(); ++j) all_[j] = static_cast<std::uint32_t>(j);
        if (seg_.size() > SMALL) build_tree();
    }

    bool tame() const { return tame_; }
    std::size_t segments() const { return seg_.size(); }

    // Distance from (px, py) to the nearest ring, as the engine measures it:
    // infinity when no segment gives a number.
    double distance(double px, double py) {
        double best = std::numeric_limits<double>::infinity();
        if (!tame_ || !(std::fabs(px) <= LIMIT && std::fabs(py) <= LIMIT) || levels_.empty()) {
            for (std::uint32_t i : seg_) {
                const double d = segment_distance(px, py, x_[i], y_[i], x_[i + 1], y_[i + 1]);
                if (d < best) best = d;
            }
            return best;
        }
        const double scale = extent_ + std::fabs(px - cx_) + std::fabs(py - cy_);
        nearest(levels_.size() - 1, 0, px, py, 1e-12 * scale, best);
        return best;
    }

    // Whether (px, py) lies in the interior of the polygon: inside the
    // exterior ring, outside every hole, on no ring.
    Inside inside(double px, double py) {
        if (!tame_ || !(std::fabs(px) <= LIMIT && std::fabs(py) <= LIMIT)) return Inside::Undecided;
        if (!(px >= minx_ && px <= maxx_ && py >= miny_ && py <= maxy_)) return Inside::No;
        if (!slabs_built_) {
            if (seg_.size() <= SMALL) return count(all_.data(), all_.size(), px, py, false);
            if (++insides_ <= LAZY) {
                // The segments the ray towards +x may meet, from the box tree.
                ray_.clear();
                along_ray(levels_.size() - 1, 0, px, py);
                return count(ray_.data(), ray_.size(), px, py, false);
            }
            build_slabs(false, rows_);
            build_slabs(true, cols_);
            slabs_built_ = true;
        }
        const Slabs& a = rows_;
        const Slabs& b = cols_;
        const std::size_t ra = a.bins ? a.bin_of(py) : 0, rb = b.bins ? b.bin_of(px) : 0;
        const std::size_t na = a.bins ? a.start[ra + 1] - a.start[ra] : SIZE_MAX;
        const std::size_t nb = b.bins ? b.start[rb + 1] - b.start[rb] : SIZE_MAX;
        if (na == SIZE_MAX && nb == SIZE_MAX) return count(all_.data(), all_.size(), px, py, false);
        // The ray crossing fewer edges: along x (rows) or along y (columns,
        // counted with the axes swapped).
        if (na <= nb) return count(a.items.data() + a.start[ra], na, px, py, false);
        return count(b.items.data() + b.start[rb], nb, py, px, true);
    }

private:
    static constexpr double LIMIT = 1e100;
    static constexpr double TINY = 1e-200;
    static constexpr std::size_t FAN = 8;
    static constexpr std::size_t SMALL = 16;  // segments below which no index pays
    static constexpr std::size_t LAZY = 32;   // containment queries answered before the bands are built

    struct Box {
        double minx, miny, maxx, maxy;
    };

    // Horizontal bands (or vertical ones, axes swapped): the segments whose
    // span across the band direction meets each band.
    struct Slabs {
        std::size_t bins = 0;
        double lo = 0.0, scale = 1.0;  // bands per unit
        std::vector<std::uint32_t> start;  // bins + 1 offsets into `items`
        std::vector<std::uint32_t> items;  // segment positions in seg_
        // Monotone in v, so a span [a, b] covers the band of every v in it.
        std::size_t bin_of(double v) const {
            double t = std::floor((v - lo) * scale);
            if (!(t >= 0.0)) return 0;
            if (t >= static_cast<double>(bins - 1)) return bins - 1;
            return static_cast<std::size_t>(t);
        }
    };

    void build_tree() {
        // Level 0: one box per segment, in ring order (neighbouring segments
        // lie near each other); each further level groups FAN boxes.
        std::vector<Box> level;
        level.reserve(seg_.size());
        for (std::uint32_t i : seg_)
            level.push_back({std::min(x_[i], x_[i + 1]), std::min(y_[i], y_[i + 1]), std::max(x_[i], x_[i + 1]),
                             std::max(y_[i], y_[i + 1])});
        if (level.empty()) return;
        levels_.push_back(std::move(level));
        while (levels_.back().size() > 1) {
            const std::vector<Box>& below = levels_.back();
            std::vector<Box> up;
            up.reserve(below.size() / FAN + 1);
            for (std::size_t i = 0; i < below.size(); i += FAN) {
                Box b = below[i];
                for (std::size_t j = i + 1; j < std::min(below.size(), i + FAN); ++j) {
                    b.minx = std::min(b.minx, below[j].minx);
                    b.miny = std::min(b.miny, below[j].miny);
                    b.maxx = std::max(b.maxx, below[j].maxx);
                    b.maxy = std::max(b.maxy, below[j].maxy);
                }
                up.push_back(b);
            }
            levels_.push_back(std::move(up));
        }
    }

    void along_ray(std::size_t lvl, std::size_t node, double px, double py) const {
        const Box& b = levels_[lvl][node];
        if (b.maxy < py || b.miny > py || b.maxx < px) return;
        if (lvl == 0) {
            ray_.push_back(static_cast<std::uint32_t>(node));
            return;
        }
        const std::size_t first = node * FAN;
        const std::size_t last = std::min(levels_[lvl - 1].size(), first + FAN);
        for (std::size_t k = first; k < last; ++k) along_ray(lvl - 1, k, px, py);
    }

    static double box_gap2(const Box& b, double px, double py) {
        const double dx = px < b.minx ? b.minx - px : (px > b.maxx ? px - b.maxx : 0.0);
        const double dy = py < b.miny ? b.miny - py : (py > b.maxy ? py - b.maxy : 0.0);
        return dx * dx + dy * dy;
    }

    // Depth-first over the box tree, nearer children first; a box is skipped
    // when even its nearest corner lies beyond the best distance by more than
    // the margin.
    void nearest(std::size_t lvl, std::size_t node, double px, double py, double margin, double& best) const {
        if (lvl == 0) {
            const std::uint32_t i = seg_[node];
            const double d = segment_distance(px, py, x_[i], y_[i], x_[i + 1], y_[i + 1]);
            if (d < best) best = d;
            return;
        }
        const std::vector<Box>& kids = levels_[lvl - 1];
        const std::size_t first = node * FAN;
        const std::size_t last = std::min(kids.size(), first + FAN);
        std::pair<double, std::size_t> order[FAN];
        std::size_t n = 0;
        for (std::size_t k = first; k < last; ++k) order[n++] = {box_gap2(kids[k], px, py), k};
        std::sort(order, order + n);
        for (std::size_t j = 0; j < n; ++j) {
            const double limit = best + margin + best * 1e-12;
            if (order[j].first > limit * limit) break;
            nearest(lvl - 1, order[j].second, px, py, margin, best);
        }
    }

    void build_slabs(bool swapped, Slabs& s) {
        const std::size_t n = seg_.size();
        if (n == 0) return;
        const double lo = swapped ? minx_ : miny_;
        const double hi = swapped ? maxx_ : maxy_;
        if (!(hi > lo)) return;
        std::size_t bins = static_cast<std::size_t>(2.0 * std::sqrt(static_cast<double>(n))) + 1;
        bins = std::min<std::size_t>(bins, 4096);
        std::vector<std::uint32_t> first(n), last(n);
        for (;;) {
            s.bins = bins;
            s.lo = lo;
            s.scale = static_cast<double>(bins) / (hi - lo);
            if (!(s.scale > 0.0 && std::isfinite(s.scale))) {
                s.bins = 0;
                return;
            }
            std::size_t total = 0;
            for (std::size_t j = 0; j < n; ++j) {
                const std::uint32_t i = seg_[j];
                const double a = swapped ? x_[i] : y_[i], b = swapped ? x_[i + 1] : y_[i + 1];
                first[j] = static_cast<std::uint32_t>(s.bin_of(std::min(a, b)));
                last[j] = static_cast<std::uint32_t>(s.bin_of(std::max(a, b)));
                total += last[j] - first[j] + 1;
            }
            // Long edges crossing many bands: fewer, wider bands.
            if (total <= 16 * n + 4096 || bins == 1) break;
            bins = bins / 2;
        }
        s.start.assign(s.bins + 1, 0);
        for (std::size_t j = 0; j < n; ++j)
            for (std::uint32_t k = first[j]; k <= last[j]; ++k) ++s.start[k + 1];
        for (std::size_t k = 0; k < s.bins; ++k) s.start[k + 1] += s.start[k];
        s.items.resize(s.start[s.bins]);
        std::vector<std::uint32_t> fill(s.start.begin(), s.start.end() - 1);
        for (std::size_t j = 0; j < n; ++j)
            for (std::uint32_t k = first[j]; k <= last[j]; ++k) s.items[fill[k]++] = static_cast<std::uint32_t>(j);
    }

    // Orientation of (p1, p2, q): +1 counter-clockwise, -1 clockwise, 0 when
    // the floating-point sign is not certain.
    static int orientation(double x1, double y1, double x2, double y2, double qx, double qy) {
        const double left = (x1 - qx) * (y2 - qy);
        const double right = (y1 - qy) * (x2 - qx);
        const double det = left - right;
        const double bound = 3.3306690738754716e-16 * (std::fabs(left) + std::fabs(right));
        if (std::fabs(det) <= 1e-280) return 0;
        if (det > bound) return 1;
        if (-det > bound) return -1;
        return 0;
    }

    // Crossing count of the ray from (px, py) towards +x over the segments of
    // one band; with `swapped` every coordinate is read as (y, x).
    Inside count(const std::uint32_t* items, std::size_t n, double px, double py, bool swapped) const {
        const std::size_t rings = ring_start_.size() - 1;
        // Parity per ring; only the rings whose parity turned odd are reset
        // afterwards, so a query costs nothing per untouched hole.
        std::vector<std::uint8_t>& odd = scratch_;
        if (odd.size() != rings) odd.assign(rings, 0);
        std::vector<std::uint32_t>& touched = touched_;
        touched.clear();
        const Inside verdict = crossings(items, n, px, py, swapped, odd, touched);
        bool any_hole = false;
        for (std::uint32_t r : touched) {
            if (r > 0 && odd[r]) any_hole = true;
        }
        const bool in_shell = odd[0] != 0;
        for (std::uint32_t r : touched) odd[r] = 0;
        if (verdict != Inside::Yes) return verdict;
        return in_shell && !any_hole ? Inside::Yes : Inside::No;
    }

    Inside crossings(const std::uint32_t* items, std::size_t n, double px, double py, bool swapped,
                     std::vector<std::uint8_t>& odd, std::vector<std::uint32_t>& touched) const {
        const std::vector<double>& X = swapped ? y_ : x_;
        const std::vector<double>& Y = swapped ? x_ : y_;
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint32_t j = items[k];
            const std::uint32_t i = seg_[j];
            const double y1 = Y[i], y2 = Y[i + 1];
            // Wholly above or below the ray: no crossing, vertex or level edge.
            if ((y1 > py && y2 > py) || (y1 < py && y2 < py)) continue;
            const double x1 = X[i], x2 = X[i + 1];
            if (x1 < px && x2 < px) continue;
            if (px == x2 && py == y2) return Inside::No;  // on a vertex
            if (y1 == py && y2 == py) {
                if (px >= std::min(x1, x2) && px <= std::max(x1, x2)) return Inside::No;  // on a level edge
                continue;
            }
            if ((y1 > py && y2 <= py) || (y2 > py && y1 <= py)) {
                int o = orientation(x1, y1, x2, y2, px, py);
                if (o == 0) return Inside::Undecided;
                if (y2 < y1) o = -o;
                if (o > 0) {
                    const std::uint32_t r = seg_ring_[j];
                    odd[r] ^= 1;
                    touched.push_back(r);
                }
            }
        }
        return Inside::Yes;  // decided: the parities tell
    }

    std::vector<double> x_, y_;
    std::vector<std::size_t> ring_start_;
    std::vector<std::uint32_t> seg_;       // first vertex of each segment
    std::vector<std::uint32_t> seg_ring_;  // ring of each segment
    bool tame_ = false;
    double minx_ = 0, miny_ = 0, maxx_ = 0, maxy_ = 0, extent_ = 0, cx_ = 0, cy_ = 0;
    std::vector<std::uint32_t> all_;        // every segment
    std::size_t insides_ = 0;
    bool slabs_built_ = false;
    std::vector<std::vector<Box>> levels_;  // levels_[0]: segments; back(): the root
    Slabs rows_, cols_;
    mutable std::vector<std::uint8_t> scratch_;
    mutable std::vector<std::uint32_t> touched_;
    mutable std::vector<std::uint32_t> ray_;
};

}  // namespace orbisk::topology::outline
