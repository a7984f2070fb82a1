/*
 * Prices an exotic request by walking the spot through random steps and averaging path payoffs. A
 * setup built once per run holds everything constant (schedule, barriers, window, dividends) and
 * refuses unusable input before any draw. One path object is then reused: it is restarted for each
 * path, shown the price after each step, and asked at the end for either a touch payoff or an
 * expiry payoff. Generator, walk and dividend cursor advance together in the main loop, so the
 * order of draws, dividends and observations there is part of the result. Price and fugit are
 * written only after the last path.
 */
#include "exotic/exotic_monte_carlo.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "exotic/closed_form_exotic.h"
#include "exotic/exotic_random.h"
#include "exotic/option_calls.h"
#include "frame/error_value.h"

namespace kedo::exotic {

namespace {

constexpr int64_t max_steps = 5000;

// The clamp keeps the value inside the range llround can return, so an infinite ratio becomes a
// step that no path reaches. Halves round away from zero: 2.5 gives 3.
int64_t round_step(double x) { return static_cast<int64_t>(std::llround(std::clamp(x, -1e15, 1e15))); }

// A dividend paid on the paths at its step, taken off in mode 1.
struct PathDividend {
    int64_t step;
    double amount;
    double time;
};

// The averaging schedule of kinds 0 and 1: fixings still to come and where
// they fall.
struct Fixings {
    int64_t total = 0;     // N
    int64_t taken = 0;     // k, already in the average
    double average = 0.0;  // the average of those
    double start = 0.0;    // time of fixing number `first_index`
    double span = 0.0;     // time between the first and the last remaining fixing
    int64_t first_index = 0;
    int64_t intervals = 1;  // equal intervals from `start` to the last fixing
    int64_t steps = 1;
    double expiry = 1.0;

    // Step of the remaining fixing number j (0-based from the next one).
    int64_t step_of(int64_t j) const {
        // With 100 steps to an expiry of 1, start 0, span 1 and 4 intervals, j = 1 gives t = 0.25
        // and step 25.
        const double t = start + span * static_cast<double>(first_index + j) / static_cast<double>(intervals);
        return round_step(static_cast<double>(steps) * t / expiry);
    }
};

// Fills the schedule in one of three ways: a new average, a running one whose next fixing lies
// ahead, or a running one that began at or before today. False means the array is too short or its
// values are out of range.
bool fixings_of(const EngineRequest& rq, int64_t steps, Fixings& f) {
    const ExoticArray& e = rq.e;
    const double T = rq.in.expiry;
    const double n_fix = std::trunc(e.at(2));
    // Phrased positively and then negated so that NaN fails too; the upper bound keeps the cast
    // below in range.
    if (!(n_fix > 1.0 && n_fix < 1e9)) return false;
    f.total = static_cast<int64_t>(n_fix);
    f.steps = steps;
    f.expiry = T;
    const double start = e.at(1);
    if (rq.base == ASIAN_NEW) {
        if (e.size() < 3 || !(start >= 0.0 && start <= T)) return false;
        f.start = start;
        f.span = T - start;
        // Both ends are fixings, so 5 fixings from 0 to 1 leave 4 intervals and fall at 0, 0.25,
        // 0.5, 0.75 and 1.
        f.intervals = f.total - 1;
        return true;
    }
    if (e.size() < 4 || !(start <= T)) return false;
    f.average = e.at(3);
    if (start > 0.0) {
        if (e.size() < 6) return false;
        const double taken = std::trunc(e.at(5));
        if (!(taken >= 1.0 && taken < 1e9)) return false;
        f.taken = static_cast<int64_t>(taken);
        if (f.taken >= f.total) return false;
        // The remaining fixings spread evenly from the next one to expiry.
        f.start = start;
        f.span = T - start;
        f.intervals = std::max<int64_t>(f.total - f.taken - 1, 1);
        // A single remaining fixing falls at its own start time, not at expiry; the interval count
        // was held at 1 so that step_of never divides by zero.
        if (f.total - f.taken == 1) f.span = 0.0;
        return true;
    }
    // Counts the evenly spaced fixings up to and including today. With N = 5, start -0.5 and T =
    // 0.5 this is 4 * 0.5 + 1 = 3 (at -0.5, -0.25 and 0), and first_index 3 puts the next one at
    // 0.25.
    f.taken = static_cast<int64_t>(std::trunc(static_cast<double>(f.total - 1) * start / (start - T) + 1.0));
    f.start = start;
    f.span = T - start;
    f.intervals = f.total - 1;
    f.first_index = f.taken;
    return true;
}

// Everything a path needs that does not change from path to path.
struct PathSetup {
    int kind = EUROPEAN;  // the base kind
    bool call = true;
    double strike = 0.0;
    double spot = 0.0;
    double rate = 0.0;
    double expiry = 0.0;
    int64_t steps = 1;
    double dt = 0.0;
    // Window bounds are steps, both inclusive; without a window they span the whole path.
    int64_t window_start = 0;
    int64_t window_end = 0;
    double barrier = 0.0, lower = 0.0, upper = 0.0, rebate = 0.0;
    double payout = 0.0;  // digital amount, premium
    double discount = 1.0;
    Fixings fixings;
    double rungs[10] = {};
    double initial_lock = 0.0;
    std::vector<PathDividend> dividends;
    int32_t div_type = 1;
    VanillaCall underlying;  // compound
    // The underlying's div_times points at this array, so it has to stay alive while paths are
    // being valued.
    OwnedArray underlying_times;
    bool in_window(int64_t k) const { return k >= window_start && k <= window_end; }
};

// The state of one path and its payoff.
class Path {
public:
    explicit Path(const PathSetup& s) : s_(s) {}

    // Step 0; false when the path ends at once.
    bool start(double S) {
        // One object serves every path, so each field that observe changes is reset here.
        stopped_ = false;
        // A path that is never stopped counts its full length towards the fugit.
        stop_step_ = s_.steps;
        knocked_in_ = false;
        payoff_ = 0.0;
        fixings_done_ = 0;
        average_ = s_.fixings.average;
        taken_ = s_.fixings.taken;
        next_fixing_ = -1;
        // The strike serves as the extreme so far: a lookback call with strike 100, low 95 and
        // final price 103 pays 8 before discounting.
        extreme_ = s_.strike;
        locked_ = s_.initial_lock;
        if (s_.kind == ASIAN_NEW || s_.kind == ASIAN_RUNNING) next_fixing_ = s_.fixings.step_of(0);
        return observe(0, S);
    }

    // After the step that reaches step k (dividends taken); false when the
    // path has ended.
    bool observe(int64_t k, double S) {
        switch (s_.kind) {
            case ASIAN_NEW:
            case ASIAN_RUNNING:
                // A loop, because several fixings share a step when there are more fixings than
                // steps. An average of 100 over 2 fixings followed by a price of 106 becomes (2 *
                // 100 + 106) / 3 = 102.
                while (next_fixing_ == k && taken_ < s_.fixings.total) {
                    ++taken_;
                    average_ = (static_cast<double>(taken_ - 1) * average_ + S) / static_cast<double>(taken_);
                    ++fixings_done_;
                    next_fixing_ = s_.fixings.step_of(fixings_done_);
                }
                break;
            case DOWN_IN:
                if (s_.in_window(k) && S <= s_.barrier) knocked_in_ = true;
                break;
            case UP_IN:
                if (s_.in_window(k) && S >= s_.barrier) knocked_in_ = true;
                break;
            case DOUBLE_IN:
                if (s_.in_window(k) && (S <= s_.lower || S >= s_.upper)) knocked_in_ = true;
                break;
            case DOWN_OUT:
            case DOWN_TOUCH:
                if (s_.in_window(k) && S <= s_.barrier) return touch(k);
                break;
            case UP_OUT:
            case UP_TOUCH:
                if (s_.in_window(k) && S >= s_.barrier) return touch(k);
                break;
            case DOUBLE_TOUCH:
            case DOUBLE_OUT:
                if (s_.in_window(k) && (S <= s_.lower || S >= s_.upper)) return touch(k);
                break;
            case LOOKBACK: extreme_ = s_.call ? std::min(extreme_, S) : std::max(extreme_, S); break;
            case LADDER:
                // All rungs are scanned, so one large move locks the best rung it passed, whatever
                // their order. The lock only moves in the holder's favour.
                for (double rung : s_.rungs) {
                    if (s_.call ? (S >= rung && rung > locked_) : (S <= rung && rung < locked_)) locked_ = rung;
                }
                break;
            default: break;
        }
        return true;
    }

    // The payoff of a path that reached expiry at S_T (discounted unless the
    // kind says otherwise); ERROR_VALUE when a compound underlying fails.
    double expiry_payoff(double ST) {
        const double K = s_.strike;
        const bool call = s_.call;
        const double df = s_.discount;
        const auto vanilla = [&](double x) { return call ? std::max(x - K, 0.0) : std::max(K - x, 0.0); };
        switch (s_.kind) {
            case EUROPEAN: return df * vanilla(ST);
            case ASIAN_NEW:
            case ASIAN_RUNNING: return df * vanilla(average_);
            case DOWN_IN:
            case UP_IN:
            // The rebate of a knock-in is paid at expiry, hence discounted over the full life,
            // unlike the rebate in touch.
            case DOUBLE_IN: return df * (knocked_in_ ? vanilla(ST) : s_.rebate);
            // The final price is tested against the barrier whatever the window, so a path that
            // ends at or beyond it pays nothing even if the window closed earlier.
            case DOWN_OUT: return ST > s_.barrier ? df * vanilla(ST) : 0.0;
            case UP_OUT: return ST < s_.barrier ? df * vanilla(ST) : 0.0;
            case DOUBLE_OUT: return ST > s_.lower && ST < s_.upper ? df * vanilla(ST) : 0.0;
            case UP_TOUCH:
            case DOWN_TOUCH:
            case DOUBLE_TOUCH: return 0.0;
            case CONTINGENT:
                // The premium is due only in the money, so the payoff can be negative: strike 100,
                // premium 8 and final price 103 give -5 before discounting.
                if (call && ST > K) return df * (ST - K - s_.payout);
                if (!call && ST < K) return df * (K - ST - s_.payout);
                return 0.0;
            case LOOKBACK: return df * (call ? ST - extreme_ : extreme_ - ST);
            case COMPOUND: {
                // Works on a copy whose spot is the path's final price; the compound payoff then
                // treats the underlying option's value as the asset.
                VanillaCall u = s_.underlying;
                u.spot = ST;
                const double v = u(Vanilla::price);
                return is_error(v) ? ERROR_VALUE : df * vanilla(v);
            }
            case LADDER:
                // A call with strike 100 that locked 110 and ends at 105 pays 10 before
                // discounting.
                return df * (call ? std::max(std::max(ST, locked_) - K, 0.0) : std::max(K - std::min(ST, locked_), 0.0));
            case TERMINAL: return ST;
            case CASH_DIGITAL: return (call ? ST > K : ST < K) ? df * s_.payout : 0.0;
            case ASSET_DIGITAL: return (call ? ST > K : ST < K) ? df * ST : 0.0;
            default: return ERROR_VALUE;
        }
    }

    bool stopped() const { return stopped_; }
    int64_t stop_step() const { return stop_step_; }
    double touch_payoff() const { return payoff_; }

private:
    // Ends the path and fixes its payoff at once, discounted only to the step of the touch.
    // Returning false lets observe pass the end straight on to the caller.
    bool touch(int64_t k) {
        stopped_ = true;
        stop_step_ = k;
        payoff_ = k == 0 ? s_.rebate : s_.rebate * std::exp(-s_.rate * static_cast<double>(k) * s_.dt);
        return false;
    }

    // Held by reference: the setup must be complete before the first path and outlive this object.
    const PathSetup& s_;
    bool stopped_ = false;
    int64_t stop_step_ = 0;
    bool knocked_in_ = false;
    double payoff_ = 0.0;
    int64_t fixings_done_ = 0;
    int64_t taken_ = 0;
    int64_t next_fixing_ = -1;
    double average_ = 0.0;
    double extreme_ = 0.0;
    double locked_ = 0.0;
};

// Translates the request into a PathSetup. Steps and dt come first because the window, the fixings
// and the dividends are all converted to steps with them.
bool prepare(const EngineRequest& rq, PathSetup& s) {
    const ExoticArray& e = rq.e;
    const int kind = rq.base;
    if (kind < EUROPEAN || kind > ASSET_DIGITAL) return false;
    if (is_windowed(rq.kind) && e.size() < 7) return false;
    s.kind = kind;
    s.call = rq.call();
    s.strike = rq.in.strike;
    s.spot = rq.in.spot;
    s.rate = rq.rate;
    s.expiry = rq.in.expiry;
    s.steps = rq.steps;
    s.dt = rq.in.expiry / static_cast<double>(rq.steps);
    s.discount = std::exp(-rq.rate * rq.in.expiry);
    s.window_start = 0;
    s.window_end = s.steps;
    if (is_windowed(rq.kind)) {
        s.window_start = round_step(e.at(6) / s.dt);
        // Without an end element the window stays open to the last step.
        if (e.has(7)) s.window_end = round_step(e.at(7) / s.dt);
    }
    switch (kind) {
        case ASIAN_NEW:
        case ASIAN_RUNNING:
            if (!fixings_of(rq, s.steps, s.fixings)) return false;
            break;
        case DOWN_IN:
        case UP_IN:
        case DOWN_OUT:
        case UP_OUT:
            if (e.size() < 3) return false;
            s.barrier = e.at(1);
            s.rebate = e.at(2);
            break;
        case UP_TOUCH:
        case DOWN_TOUCH:
            // For the single touch kinds the strike itself is the barrier, and the rebate moves up
            // to e[1].
            s.barrier = rq.in.strike;
            s.rebate = e.at(1);
            break;
        case DOUBLE_TOUCH:
            // The two barriers may be given in either order.
            s.lower = std::min(rq.in.strike, e.at(1));
            s.upper = std::max(rq.in.strike, e.at(1));
            s.rebate = e.at(2);
            break;
        case DOUBLE_IN:
        case DOUBLE_OUT:
            if (e.size() < 4) return false;
            s.lower = std::min(e.at(1), e.at(2));
            s.upper = std::max(e.at(1), e.at(2));
            s.rebate = e.at(3);
            break;
        case CONTINGENT:
        case CASH_DIGITAL: s.payout = e.at(1); break;
        case COMPOUND: {
            if (e.size() < 4) return false;
            s.underlying = compound_underlying(rq);
            VanillaCall& u = s.underlying;
            u.div_amounts = rq.in.div_amounts;
            // The times are shifted below, so they are copied to leave the request's own array
            // unchanged.
            if (!s.underlying_times.copy_of(rq.in.div_times)) return false;
            // The underlying is valued at the compound's expiry, so its dividend times count from
            // there: 0.8 with an expiry of 0.5 becomes 0.3.
            for (std::size_t i = 0; i < element_count(s.underlying_times.get()); ++i)
                s.underlying_times.get()->values[i] -= rq.in.expiry;
            u.div_times = s.underlying_times.get();
            break;
        }
        case LADDER: {
            // Index 4 is skipped because e[4] holds the seed. A rung missing from the array
            // defaults to the strike, which adds nothing to the payoff.
            static constexpr std::size_t rungs[] = {2, 3, 5, 6, 7, 8, 9, 10, 11, 12};
            for (std::size_t i = 0; i < 10; ++i) s.rungs[i] = e.at(rungs[i], rq.in.strike);
            s.initial_lock = e.at(1);
            if (s.initial_lock == 0.0) s.initial_lock = rq.in.strike;
            break;
        }
        default: break;
    }
    // Dividends in the order listed; a later one on an earlier step is refused.
    const Dividends& dv = rq.dividends;
    s.div_type = dv.type;
    int64_t last = 0;
    for (std::size_t i = 0; i < dv.count(); ++i) {
        if (!dv.takes_part(i, rq.in.expiry)) continue;
        const int64_t step = round_step(dv.time(i) / s.dt);
        // The walk pays dividends with a cursor that only moves forward, so steps must not
        // decrease: times 0.5 then 0.2 are refused, while two dividends on one step are fine.
        if (step < last) return false;
        last = step;
        s.dividends.push_back({step, dv.amount(i), dv.time(i)});
    }
    return true;
}

// The draws and the walk of one run.
struct Walk {
    bool gaussian = false;
    bool arithmetic = false;
    double growth = 1.0;  // G
    double s = 0.0;       // sigma sqrt(dt)
    double up = 1.0, down = 1.0;
    ExoticLcg lcg;
    PolarNormal normals;

    double step(double S) {
        if (gaussian) {
            const double z = normals(lcg);
            return arithmetic ? S * growth * (1.0 + s * z) : S * growth * std::exp(s * z);
        }
        // Integers 0 to 357012 move down and the other 357012 move up, an almost even split.
        // Mirroring swaps the sides except for the middle integer 357012, which maps to itself.
        return lcg.next() < binary_split ? S * down : S * up;
    }
};

}  // namespace

void exotic_monte_carlo(const EngineRequest& rq, ResultBlock& out) {
    if (rq.steps > max_steps) return;
    PathSetup setup;
    if (!prepare(rq, setup)) return;
    const int64_t n = setup.steps;

    Walk walk;
    walk.gaussian = rq.model.gaussian;
    walk.arithmetic = rq.model.arithmetic;
    walk.s = rq.in.vol * std::sqrt(setup.dt);
    const double carry_growth = std::exp(rq.carry * setup.dt);
    if (walk.arithmetic) {
        walk.growth = carry_growth;
        walk.up = carry_growth * (1.0 + walk.s);
        walk.down = carry_growth * (1.0 - walk.s);
    } else {
        // Dividing by cosh makes the mean of the up and down factors equal the carry growth, since
        // exp(s) and exp(-s) average to cosh(s); the arithmetic factors above have that mean
        // already.
        walk.growth = carry_growth / std::cosh(walk.s);
        walk.up = walk.growth * std::exp(walk.s);
        walk.down = walk.growth * std::exp(-walk.s);
    }

    const SeedChoice seed = choose_seed(rq.e.has(4), rq.e.at(4));
    walk.lcg.reset(seed.seed);
    walk.lcg.set_antithetic(seed.antithetic);

    const bool cycle_mode = rq.paths == 0;
    // The path count is per half: simulations of 1000 run 2000 paths, -1000 runs 1000.
    const int64_t halves = rq.pairing ? 2 : 1;
    // Remaining fixings are charged as work because observe may loop over many of them in a single
    // step.
    const int64_t fixing_work = rq.base == ASIAN_NEW || rq.base == ASIAN_RUNNING
                                    ? setup.fixings.total - setup.fixings.taken
                                    : 0;
    const double planned = cycle_mode ? static_cast<double>(cycle_path_cap) : static_cast<double>(rq.paths * halves);
    // In the full-cycle mode this allows at most 1400 steps when there are no fixings, as 1428050
    // * 1401 exceeds 2e9.
    if (planned * static_cast<double>(n + fixing_work) > max_path_steps) return;
    // The generator counts returns to its seed only once the counter is non-zero, so it is set
    // before the first draw.
    if (cycle_mode) walk.lcg.set_cycles(rq.pairing ? 1 : 3);

    // Kind 11: whole rows of n + 1 prices while they fit in the block.
    const bool paths_kind = rq.base == PATHS;
    const std::size_t columns = static_cast<std::size_t>(n) + 1;
    const std::size_t room = std::min(out.capacity, block_capacity);
    // With 99 steps a row takes 100 values and a block of 5000 holds 50 rows; with 5000 steps not
    // even one row fits.
    const std::size_t max_rows = columns <= room ? room / columns : 0;
    if (paths_kind && max_rows == 0) return;
    std::size_t rows = 0;

    Path path(setup);
    double sum = 0.0, life = 0.0;
    int64_t count = 0;
    bool switched = false;
    // Restarts the same sequence with the mirroring flipped. The spare normal must be dropped: it
    // carries the first half's sign and would shift every later draw by one.
    const auto switch_halves = [&] {
        walk.lcg.set_antithetic(!walk.lcg.antithetic());
        walk.lcg.reset(seed.seed);
        walk.normals.clear();
        switched = true;
    };

    for (;;) {
        if (cycle_mode) {
            // The cycle count is looked at only between paths, so a path during which the sequence
            // wraps is still completed.
            if (walk.lcg.cycles() > 3 || count >= cycle_path_cap) break;
            if (rq.pairing && !switched && walk.lcg.cycles() >= 2) switch_halves();
        } else {
            if (count == rq.paths && rq.pairing && !switched) switch_halves();
            if (count >= rq.paths * halves) break;
        }
        if (paths_kind && rows >= max_rows) break;

        double* row = paths_kind ? &out[rows * columns] : nullptr;
        double S = setup.spot;
        std::size_t next_div = 0;
        const auto pay_dividends = [&](int64_t k) {
            // Relies on the non-decreasing steps that prepare enforces; a dividend whose step was
            // passed over would block all later ones.
            while (next_div < setup.dividends.size() && setup.dividends[next_div].step == k) {
                const PathDividend& d = setup.dividends[next_div++];
                S = dividend_adjust(S, d.amount, d.time, setup.div_type, setup.rate, 1);
            }
        };
        if (row) row[0] = S;
        // The starting price is observed before any dividend that rounds to step 0 is taken off.
        bool alive = path.start(S);
        pay_dividends(0);
        for (int64_t k = 1; k <= n; ++k) {
            S = walk.step(S);
            // Dividends come off before the observation, so barriers, fixings and rungs see the
            // price after payment.
            pay_dividends(k);
            if (row) {
                row[k] = S;
            } else if (alive) {
                // A path that has ended still takes its draws, so that every
                // path keeps its place in the sequence and the mirrored half
                // repeats the first half draw for draw.
                alive = path.observe(k, S);
            }
        }
        ++count;
        if (paths_kind) {
            ++rows;
            continue;
        }
        double payoff;
        if (path.stopped()) {
            payoff = path.touch_payoff();
        } else {
            payoff = path.expiry_payoff(S);
            if (is_error(payoff)) return;
        }
        sum += payoff;
        // Stop steps are summed here and turned into years at the end: paths stopping at 40 and
        // 100 with dt 0.01 give a fugit of 0.7.
        life += static_cast<double>(path.stop_step());
    }

    if (paths_kind) {
        out.set_shape(rows, columns);
        return;
    }
    if (count == 0) return;
    out[PRICE] = finite_or_error(sum / static_cast<double>(count));
    out[FUGIT] = finite_or_error(life / static_cast<double>(count) * setup.dt);
}

}  // namespace kedo::exotic
