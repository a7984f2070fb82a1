// The time grid of the simulation and pricing engine: the step, window,
// expiry and dividend points of a request, and the pieces in which a GARCH
// path walks each grid interval so that the variance is updated once per
// whole step (one GARCH period of T/n years).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "garch/garch_request.h"

namespace kedo::garch {

struct GridPoint {
    double time = 0.0;
    bool whole = true;      // false: a dividend point that only splits a step
    bool in_window = true;  // barriers and touches count here
    int dividend = -1;      // index of the dividend paid here, or -1
};

// A piece of a GARCH path: its length in steps and whether the variance is
// updated at its end.
struct Piece {
    double length;
    double root_length;
    bool update;
};

struct TimeGrid {
    std::vector<GridPoint> points;    // points[0] is time 0
    double step_length = 0.0;         // T/n years, one GARCH period
    // GARCH pieces: grid interval k (points k to k + 1) is walked in pieces
    // first_piece[k] .. first_piece[k + 1] - 1.
    std::vector<Piece> pieces;
    std::vector<std::size_t> first_piece;
    bool update_at_start = false;     // the period under way at time 0 has fully elapsed
    double elapsed = 0.0;             // part of that period before time 0, in steps

    std::size_t intervals() const { return points.empty() ? 0 : points.size() - 1; }
};

// Builds the grid of `request` with `steps` steps (0 counts as 1): n equal
// steps of T/n from 0 to T; with a window, n points spread evenly from the
// window start to its end (both ends included; one step gives the two
// ends), then expiry. Every dividend time becomes a point of its own unless
// it falls on one already there. With `garch_pieces` the pieces are laid
// out from the first-step fraction f: the period under way at time 0 has
// 1 - f of a step behind it, and period boundaries closer than 1e-6 of a
// step to a grid point are taken at that point. Returns 0, 15 (two dividends
// on one point) or 90 (a working array that cannot be allocated).
int build_grid(const GarchRequest& request, int64_t steps, bool garch_pieces, TimeGrid& grid);

}  // namespace kedo::garch
