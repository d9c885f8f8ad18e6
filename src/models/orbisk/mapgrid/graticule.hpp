// The graticule of the sheet grid inside a map view: the state machine that
// produces its meridians and parallels one at a time.  Plain C++.
#pragma once

#include <cstdint>

#include "mapgrid/sheet.hpp"

namespace orbisk::mapgrid {

// The sheet scale that suits a zoom level and its grid spacings (the sheet
// width and height of that scale).
struct ZoomRow {
    long long scale;
    double dlng, dlat;
};

// `zoom` already limited to a long long range (any larger value selects the
// finest scale, any smaller the coarsest).
inline ZoomRow zoom_row(long long zoom) {
    int level;
    if (zoom >= 16)
        level = 11;        // 1:500
    else if (zoom >= 6)
        level = static_cast<int>(zoom) - 5;  // 6 -> 1:500,000 ... 15 -> 1:1,000
    else
        level = 0;                    // 1:1,000,000
    const Level& L = LEVELS[level];
    return {L.scale, L.w, L.h};
}

// The checks of a view, in the order they are made; a NaN fails them.
enum class ViewFault : std::uint8_t { None, North, South, NorthBelowSouth, West, East, EastBelowWest };

inline ViewFault check_view(double north, double south, double west, double east) {
    if (!(-90 <= north && north <= 90)) return ViewFault::North;
    if (!(-90 <= south && south <= 90)) return ViewFault::South;
    if (north < south) return ViewFault::NorthBelowSouth;
    if (!(-180 <= west && west <= 180)) return ViewFault::West;
    if (!(-180 <= east && east <= 180)) return ViewFault::East;
    if (east < west) return ViewFault::EastBelowWest;
    return ViewFault::None;
}

struct GridLine {
    bool meridian;  // else a parallel
    double x0, y0, x1, y1;
};

// Python's max(a, b) and min(a, b) for two floats: the first unless the
// second is strictly beyond it.
inline double py_max(double a, double b) { return b > a ? b : a; }
inline double py_min(double a, double b) { return b < a ? b : a; }

class Graticule {
public:
    Graticule(double north, double south, double west, double east, long long zoom)
        : north_(north), south_(south), west_(west), east_(east), zoom_(zoom) {}

    ViewFault check() const { return check_view(north_, south_, west_, east_); }

    // Chooses the scale and moves the edges outward onto the grid.
    void start() {
        ZoomRow z = zoom_row(zoom_);
        scale_ = z.scale;
        dlng_ = z.dlng;
        dlat_ = z.dlat;
        north_grid_ = whole_ceil(north_ / dlat_) * dlat_;
        south_grid_ = whole_floor(south_ / dlat_) * dlat_;
        west_grid_ = whole_floor(west_ / dlng_) * dlng_;
        east_grid_ = whole_ceil(east_ / dlng_) * dlng_;
        lng_ = west_grid_;
        lat_ = south_grid_;
        phase_ = Phase::Meridians;
    }

    long long scale() const { return scale_; }
    double dlng() const { return dlng_; }
    double dlat() const { return dlat_; }
    // Meridians and parallels of the grid between the moved-out edges.
    long long meridian_count() const {
        return static_cast<long long>(py_float_floordiv(east_grid_ - west_grid_, dlng_)) + 1;
    }
    long long parallel_count() const {
        return static_cast<long long>(py_float_floordiv(north_grid_ - south_grid_, dlat_)) + 1;
    }

    // The next line inside the view, false when there is none left.  The
    // positions advance by repeated addition of the step.
    bool next(GridLine& out) {
        if (phase_ == Phase::Meridians) {
            while (lng_ <= east_grid_) {
                double lng = lng_;
                lng_ = lng_ + dlng_;
                if (west_ <= lng && lng <= east_) {
                    out = {true, lng, py_max(south_grid_, south_), lng, py_min(north_grid_, north_)};
                    return true;
                }
            }
            phase_ = Phase::Parallels;
        }
        if (phase_ == Phase::Parallels) {
            while (lat_ <= north_grid_) {
                double lat = lat_;
                lat_ = lat_ + dlat_;
                if (south_ <= lat && lat <= north_) {
                    out = {false, py_max(west_grid_, west_), lat, py_min(east_grid_, east_), lat};
                    return true;
                }
            }
            phase_ = Phase::Done;
        }
        return false;
    }

private:
    enum class Phase : std::uint8_t { Meridians, Parallels, Done };
    double north_, south_, west_, east_;
    long long zoom_;
    long long scale_ = 0;
    double dlng_ = 0, dlat_ = 0;
    double north_grid_ = 0, south_grid_ = 0, west_grid_ = 0, east_grid_ = 0;
    double lng_ = 0, lat_ = 0;
    Phase phase_ = Phase::Done;
};

}  // namespace orbisk::mapgrid
