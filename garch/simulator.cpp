/*
 * Simulates paths and lays them out as a table with a row of times on top. The arguments become a
 * request, the request a time grid, and the grid a list of kept points that fixes the columns; the
 * table is then cut to the shared result block before any path is run. During a run the path
 * engine reports to a recorder, which accumulates variance between kept points and writes one row
 * at a time.
 */
#include "garch/simulator.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "garch/garch_state.h"
#include "garch/garch_status.h"
#include "garch/path_simulation.h"
#include "garch/random.h"
#include "garch/working_arrays.h"
#include "garch/worksheet_arguments.h"

namespace kedo::garch {

namespace {

// Records one path row: the price at each kept point, or in volatility mode
// the realised volatility of each output interval.
class RowRecorder {
public:
    RowRecorder(const GarchRequest& rq, const TimeGrid& grid, const std::vector<std::size_t>& kept)
        : rq_(rq), grid_(grid), kept_(kept) {}

    // Has to be called before each path, since the column counter, the variance sum and the time
    // of the last kept point carry over otherwise.
    void start_row(double* row) {
        row_ = row;
        next_ = 0;
        sum_ = 0.0;
        previous_time_ = 0.0;
    }

    bool point(std::size_t k, double x) {
        if (k == 0) {
            row_[0] = rq_.volatility_mode ? initial_volatility() : rq_.spot;
            return true;
        }
        // Relies on kept_ being ascending and on points arriving in that order, because only the
        // next kept index is compared. A skipped point leaves the variance sum running, so its
        // interval counts towards the next kept point.
        if (next_ >= kept_.size() || kept_[next_] != k) return true;
        ++next_;
        double v = std::exp(x);
        if (rq_.volatility_mode) {
            if (!rq_.garch_paths) {
                v = rq_.volatility;
            } else {
                const double c = rq_.closes_per_year;
                const double t = grid_.points[k].time;
                const double periods = (t - previous_time_) * c;
                // Two pieces of length 1 with h = 0.0001 over 2/252 years at c = 252 give
                // sqrt(0.0002) / sqrt(2) * sqrt(252), about 0.159.
                v = std::sqrt(sum_) / std::sqrt(periods) * std::sqrt(c);
                previous_time_ = t;
                sum_ = 0.0;
            }
        }
        row_[next_] = v;
        return true;
    }

    // The squared piece length weighs the variance, as the volatility rows
    // have always been computed.
    void piece(double h, double d) { sum_ += h * d * d; }

private:
    double initial_volatility() const {
        if (!rq_.garch_paths) return rq_.volatility;
        return std::sqrt(rq_.variance.variance) * std::sqrt(rq_.closes_per_year);
    }

    // Held by reference, so the request, the grid and the kept list must outlive the recorder.
    const GarchRequest& rq_;
    const TimeGrid& grid_;
    const std::vector<std::size_t>& kept_;
    double* row_ = nullptr;
    std::size_t next_ = 0;
    double sum_ = 0.0;
    double previous_time_ = 0.0;
};

}  // namespace

// The caller must provide room in out for (paths + 1) * (kept.size() + 1) values, as no capacity
// is checked here.
int simulate_paths(const GarchRequest& rq, const TimeGrid& grid, const std::vector<std::size_t>& kept,
                   std::size_t paths, double* out) {
    PathEngine engine;
    if (const int c = engine.prepare(rq, grid)) return c;
    const std::size_t columns = kept.size() + 1;
    out[0] = 0.0;
    for (std::size_t i = 0; i < kept.size(); ++i) out[i + 1] = grid.points[kept[i]].time;
    std::vector<double> draws;
    if (!allocate(draws, engine.draws_per_path())) return code_draws;
    TauswortheGenerator generator(rq.seed);
    NormalSampler sampler(generator);
    RowRecorder recorder(rq, grid, kept);
    double shock = 0.0;
    for (std::size_t p = 0; p < paths; ++p) {
        // Odd paths of an antithetic run reuse the draws of the path before them with the sign
        // reversed, so the buffer must stay unchanged between the two.
        const bool second = rq.antithetic && p % 2 == 1;
        if (!second)
            for (double& z : draws) z = sampler.next_normal();
        recorder.start_row(out + (p + 1) * columns);
        if (const int c = engine.run(draws.data(), draws.size(), second ? -1.0 : 1.0, recorder, shock)) return c;
    }
    return code_ok;
}

NumArray* simulator_result(const NumArray* rate, double spot, const NumArray* volatility, double expiry,
                           double div_rate, int16_t model, int32_t seed, double window_start, double window_end,
                           int32_t steps, int32_t simulations, const NumArray* div_amounts,
                           const NumArray* div_dates, int16_t div_type, int32_t convention, double today,
                           double spot_date, double value_date, double trading_hours) {
    GarchState& state = garch_state();
    ResultBlock block = state.series_block();
    if (!block) return state.allocation_failure();
    const auto fail = [&](int c) { return block.single(encode_status(c)); };

    EngineArguments a;
    a.pricing = false;
    a.model = model;
    a.steps = steps;
    WorksheetArguments w{rate,     spot,       volatility, expiry,    div_rate,   div_amounts,  div_dates,
                         div_type, convention, today,      spot_date, value_date, trading_hours};
    if (const int c = prepare_shared(w, a)) return fail(c);

    const uint32_t s = wants_clock_seed(seed) ? state.clock_seed() : static_cast<uint32_t>(seed);
    // Both window times 0 (as given) ask for no window.
    const bool window = window_start != 0.0 || window_end != 0.0;
    a.exotic = {static_cast<double>(kind_simulation), 0.0, 0.0, 0.0, static_cast<double>(s)};
    if (window) {
        double start = window_start, end = window_end;
        if (in_dates(today)) {
            if (start != 0.0) start = years_from(start, today);
            if (end != 0.0) end = years_from(end, today);
        }
        // The order of these adjustments matters: an empty or reversed window is first given a
        // small positive length, then the end is raised to its minimum, and only then is a
        // negative start clipped to 0.
        if (start >= end) start = end - 1.1e-7;
        if (end < 1.1e-6) end = 1.1e-6;
        if (start < 0.0) start = 0.0;
        // The grid has a point at time 0 already, so a window from 0 starts one step later: an end
        // of 1 with 4 steps gives 0.25.
        if (start == 0.0 && steps > 0) start = end / steps;
        a.exotic[0] = 100 + kind_simulation;
        a.exotic.push_back(start);
        a.exotic.push_back(end);
    }
    // Halved and rounded up because paths come in pairs, so 7 becomes 4. The sum is formed in 64
    // bits, where the largest 32-bit count plus 1 does not overflow; counts below 1 are passed on
    // unchanged.
    a.simulations = simulations >= 1 ? (static_cast<int64_t>(simulations) + 1) / 2 : simulations;

    GarchRequest rq;
    if (const int c = make_request(a, rq)) return fail(c);
    TimeGrid grid;
    if (const int c = build_grid(rq, rq.steps, rq.garch_paths, grid)) return fail(c);

    // The points kept for output: every point but time 0, less the dividend
    // points that only split a step unless the dividend type is negative.
    std::vector<std::size_t> kept;
    if (!reserve(kept, grid.points.size())) return fail(code_draws);
    for (std::size_t k = 1; k < grid.points.size(); ++k)
        if (grid.points[k].whole || rq.keep_all_points) kept.push_back(k);
    const std::size_t columns = kept.size() + 1;
    // Beyond a 16-bit count, or not even the time row fits the block.
    if (columns > 0xFFFF || columns > block.capacity) return fail(code_steps);
    const double total = rq.antithetic ? 2.0 * static_cast<double>(rq.paths) : static_cast<double>(rq.paths);
    if (total + 1.0 > 65535.0) return fail(code_simulations);

    // Cut to the block: as many rows as fit, pairs kept whole.
    std::size_t rows = std::min<std::size_t>(static_cast<std::size_t>(total) + 1, block.capacity / columns);
    // Cannot wrap below 0, since columns <= block.capacity makes rows at least 1. With a capacity
    // of 6000 and 1201 columns, 4 rows fit; an antithetic run then drops the unpaired third path
    // and returns 3 rows.
    std::size_t paths = rows - 1;
    if (rq.antithetic && paths % 2 == 1) --paths;
    rows = paths + 1;
    if (const int c = simulate_paths(rq, grid, kept, paths, block.values())) return fail(c);
    // The time row is written in years and becomes dates only here: 0.5 turns into today + 182.5.
    if (in_dates(today))
        for (std::size_t i = 0; i < columns; ++i) block.values()[i] = today + 365.0 * block.values()[i];
    return block.shaped(rows, columns);
}

}  // namespace kedo::garch
