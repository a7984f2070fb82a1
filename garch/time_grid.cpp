/*
 * Lays out the points in time at which a path is evaluated. Regular step, window and expiry points
 * are generated first, and the dividends are then merged into them in a single forward pass. On
 * request, each interval between neighbouring points is cut further at the boundaries of the
 * variance periods, which run on their own offset from time 0. A failure can leave the grid partly
 * filled.
 */
#include "garch/time_grid.h"

#include <algorithm>
#include <cmath>

#include "garch/working_arrays.h"

namespace kedo::garch {

namespace {

// Step, window and expiry points after time 0.
bool regular_points(const GarchRequest& rq, std::size_t n, std::vector<GridPoint>& out) {
    const double T = rq.expiry;
    std::size_t count = n + 1;
    if (rq.windowed) count = std::max<std::size_t>(n, 2) + 2;
    if (!reserve(out, count)) return false;
    // With a window, time 0 lies outside it and the window points follow separately.
    out.push_back(GridPoint{0.0, true, !rq.windowed, -1});
    if (!rq.windowed) {
        for (std::size_t k = 1; k <= n; ++k)
            out.push_back(GridPoint{k == n ? T : T * static_cast<double>(k) / static_cast<double>(n), true, true, -1});
        return true;
    }
    const double a = rq.window_start, b = rq.window_end;
    const std::size_t m = std::max<std::size_t>(n, 2);
    for (std::size_t k = 0; k < m; ++k) {
        // The last point is set to b itself rather than computed, which avoids rounding; m >= 2
        // keeps the divisor above 0. A window from 0.25 to 1 with n = 4 gives 0.25, 0.5, 0.75 and
        // 1.
        const double t = k + 1 == m ? b : a + (b - a) * static_cast<double>(k) / static_cast<double>(m - 1);
        out.push_back(GridPoint{t, true, true, -1});
    }
    if (b < T) out.push_back(GridPoint{T, true, false, -1});
    return true;
}

}  // namespace

int build_grid(const GarchRequest& rq, int64_t steps, bool garch_pieces, TimeGrid& grid) {
    grid = TimeGrid();
    const std::size_t n = static_cast<std::size_t>(std::max<int64_t>(steps, 1));
    const double T = rq.expiry;
    grid.step_length = T / static_cast<double>(n);
    std::vector<GridPoint> regular;
    if (!regular_points(rq, n, regular)) return code_draws;

    // Dividend points, merged in time order; one on (or within 1e-10 of the
    // life of) a point already there is paid at that point.
    const double same = 1e-10 * T;
    std::vector<GridPoint>& points = grid.points;
    if (!reserve(points, regular.size() + rq.dividends.size())) return code_draws;
    std::size_t next = 0;
    for (const GridPoint& p : regular) {
        // next only moves forward, so the dividends must be in ascending time order, starting no
        // earlier than time 0. One later than the last regular point is not placed.
        while (next < rq.dividends.size() && rq.dividends[next].time < p.time - same) {
            const double t = rq.dividends[next].time;
            if (points.back().dividend >= 0 && std::fabs(points.back().time - t) <= same) return code_dividend_point;
            const bool inside = !rq.windowed || (t >= rq.window_start && t <= rq.window_end);
            points.push_back(GridPoint{t, false, inside, static_cast<int>(next)});
            ++next;
        }
        points.push_back(p);
        while (next < rq.dividends.size() && std::fabs(rq.dividends[next].time - p.time) <= same) {
            if (points.back().dividend >= 0) return code_dividend_point;
            points.back().dividend = static_cast<int>(next);
            ++next;
        }
    }
    if (!garch_pieces) return code_ok;

    // Period boundaries at (j - elapsed) steps, j = 1, 2, ...
    const double dt = grid.step_length;
    const double snap = 1e-6 * dt;
    grid.elapsed = 1.0 - rq.first_fraction;
    std::size_t j = 1;
    const auto boundary = [&](std::size_t i) { return (static_cast<double>(i) - grid.elapsed) * dt; };
    // With first_fraction 0, elapsed is 1 and the first boundary falls on time 0, so it is
    // recorded as an update at the start and the next one lies a full step away.
    while (boundary(j) <= snap) {
        grid.update_at_start = true;
        ++j;
    }
    const std::size_t intervals = grid.intervals();
    // The extra entry marks the end of the last interval, so first_piece[k + 1] can be read for
    // every k.
    if (!allocate(grid.first_piece, intervals + 1)) return code_draws;
    if (!reserve(grid.pieces, intervals + n + 2)) return code_draws;
    for (std::size_t k = 0; k < intervals; ++k) {
        grid.first_piece[k] = grid.pieces.size();
        double from = points[k].time;
        const double to = points[k + 1].time;
        // For T = 1, n = 4 and first_fraction 0.25, boundaries lie at 0.0625, 0.3125 and so on;
        // each interval splits into a piece of 0.25 steps that ends in an update and one of 0.75
        // that does not.
        while (boundary(j) < to - snap) {
            const double length = (boundary(j) - from) / dt;
            grid.pieces.push_back(Piece{length, std::sqrt(length), true});
            from = boundary(j);
            ++j;
        }
        const double length = (to - from) / dt;
        grid.pieces.push_back(Piece{length, std::sqrt(length), false});
        // A boundary at the grid point is used up here, so the next interval does not open with a
        // sliver of a piece and a second update.
        while (boundary(j) <= to + snap) {
            grid.pieces.back().update = true;
            ++j;
        }
    }
    grid.first_piece[intervals] = grid.pieces.size();
    return code_ok;
}

}  // namespace kedo::garch
