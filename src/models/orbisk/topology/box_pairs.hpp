// The pairs of boxes that meet, found through a tree of boxes instead of
// comparing every pair: for each box i in order, the later boxes j > i whose
// closed extents touch or overlap it, in increasing order of j.  A box whose
// extent is unknown meets every other box.
//
// The tree packs the known boxes sort-tile-recursively (slices by centre x,
// each slice by centre y, groups of FAN), so that a query visits only the
// groups near its box; for a set of boxes of even density it costs about
// the logarithm of their number plus the number of boxes it meets.
//
// Plain C++, no Python.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orbisk::topology::box_pairs {

struct Box {
    double minx, miny, maxx, maxy;
    bool known;
};

// Whether two known boxes are apart: separated along x or along y.  Boxes
// that share only an edge or a corner meet.
inline bool apart(const Box& a, const Box& b) {
    return a.maxx < b.minx || b.maxx < a.minx || a.maxy < b.miny || b.maxy < a.miny;
}

class Finder {
public:
    explicit Finder(const std::vector<Box>& boxes) : boxes_(boxes) {
        std::vector<std::uint32_t> items;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].known)
                items.push_back(static_cast<std::uint32_t>(i));
            else
                unknown_.push_back(static_cast<std::uint32_t>(i));
        }
        pack(items);
    }

    // The boxes j > i that meet box i, in increasing order, into `out`.
    void later_meeting(std::size_t i, std::vector<std::uint32_t>& out) const {
        out.clear();
        const Box& b = boxes_[i];
        if (!b.known) {
            for (std::size_t j = i + 1; j < boxes_.size(); ++j) out.push_back(static_cast<std::uint32_t>(j));
            return;
        }
        if (!levels_.empty()) visit(levels_.size() - 1, 0, b, i, out);
        for (auto it = std::upper_bound(unknown_.begin(), unknown_.end(), static_cast<std::uint32_t>(i));
             it != unknown_.end(); ++it)
            out.push_back(*it);
        std::sort(out.begin(), out.end());
    }

private:
    static constexpr std::size_t FAN = 8;

    struct Node {
        Box box;
        std::uint32_t first, count;  // children in the level below (or items at level 0)
    };

    static double centre(double lo, double hi) {
        const double c = lo * 0.5 + hi * 0.5;
        return std::isnan(c) ? 0.0 : c;  // infinite extents: any place in the order will do
    }

    void pack(std::vector<std::uint32_t>& items) {
        const std::size_t n = items.size();
        if (n == 0) return;
        // Sort-tile-recursive order: vertical slices by centre x, each slice
        // by centre y.
        auto cx = [&](std::uint32_t k) { return centre(boxes_[k].minx, boxes_[k].maxx); };
        auto cy = [&](std::uint32_t k) { return centre(boxes_[k].miny, boxes_[k].maxy); };
        std::sort(items.begin(), items.end(), [&](std::uint32_t a, std::uint32_t b) { return cx(a) < cx(b); });
        const std::size_t leaves = (n + FAN - 1) / FAN;
        const std::size_t slices = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(leaves))));
        const std::size_t per_slice = slices * FAN;
        for (std::size_t at = 0; at < n; at += per_slice) {
            auto end = items.begin() + static_cast<std::ptrdiff_t>(std::min(n, at + per_slice));
            std::sort(items.begin() + static_cast<std::ptrdiff_t>(at), end,
                      [&](std::uint32_t a, std::uint32_t b) { return cy(a) < cy(b); });
        }
        order_ = items;
        // Level 0 groups FAN items; every further level groups FAN nodes.
        std::vector<Node> level;
        for (std::size_t at = 0; at < n; at += FAN) {
            const std::size_t m = std::min(FAN, n - at);
            Node node{boxes_[order_[at]], static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(m)};
            for (std::size_t k = at + 1; k < at + m; ++k) grow(node.box, boxes_[order_[k]]);
            level.push_back(node);
        }
        levels_.push_back(std::move(level));
        while (levels_.back().size() > 1) {
            const std::vector<Node>& below = levels_.back();
            std::vector<Node> up;
            for (std::size_t at = 0; at < below.size(); at += FAN) {
                const std::size_t m = std::min(FAN, below.size() - at);
                Node node{below[at].box, static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(m)};
                for (std::size_t k = at + 1; k < at + m; ++k) grow(node.box, below[k].box);
                up.push_back(node);
            }
            levels_.push_back(std::move(up));
        }
    }

    static void grow(Box& b, const Box& o) {
        b.minx = std::min(b.minx, o.minx);
        b.miny = std::min(b.miny, o.miny);
        b.maxx = std::max(b.maxx, o.maxx);
        b.maxy = std::max(b.maxy, o.maxy);
    }

    // A node apart from the query box holds no box that meets it.
    void visit(std::size_t lvl, std::size_t node, const Box& q, std::size_t i, std::vector<std::uint32_t>& out) const {
        const Node& n = levels_[lvl][node];
        if (apart(n.box, q)) return;
        if (lvl == 0) {
            for (std::uint32_t k = n.first; k < n.first + n.count; ++k) {
                const std::uint32_t j = order_[k];
                if (j > i && !apart(boxes_[j], q)) out.push_back(j);
            }
            return;
        }
        for (std::uint32_t k = n.first; k < n.first + n.count; ++k) visit(lvl - 1, k, q, i, out);
    }

    const std::vector<Box>& boxes_;
    std::vector<std::uint32_t> unknown_;    // boxes of unknown extent, in increasing order
    std::vector<std::uint32_t> order_;      // known boxes in packing order
    std::vector<std::vector<Node>> levels_;  // levels_[0]: groups of boxes; back(): the root
};

}  // namespace orbisk::topology::box_pairs
