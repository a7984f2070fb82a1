/*
 * Values a request by choosing routes from its kind, model parity and selector, and by revaluing
 * shifted copies of the inputs for Greeks that no route gives directly. exotic_engine builds the
 * request and clears the block, and the routes write their slots; slots left unwritten keep the
 * cleared state. Bumped Greeks go through tree_price, thetas through either tree_price or
 * engine_price. The latter calls exotic_engine again with SEL_PRICE, the one selector that never
 * enters revaluation_route, and so the recursion ends there.
 */
#include "exotic/exotic_engine.h"

#include <algorithm>
#include <cmath>

#include "exotic/closed_form_exotic.h"
#include "exotic/exotic_monte_carlo.h"
#include "exotic/exotic_tree.h"
#include "exotic/garch_binding.h"
#include "frame/error_value.h"

namespace kedo::exotic {

namespace {

// bumped_rho and bumped_kappa carry factors worked out from rate_bump and vol_bump, so a change
// here needs one there.
constexpr double rate_bump = 0.0025;
constexpr double vol_bump = 0.02;
constexpr double delta_bump = 0.015;
constexpr double gamma_bump = 0.03;

// The method family a kind code belongs to.
enum class Route { none, lattice, american, closed_form, lookback, monte_carlo };

// The switch is on base but windowing is read off kind, so a windowed compound or ladder goes to
// Monte Carlo while the plain one goes to the lattice. A windowed kind without element 6, the
// first of its window, gets no route.
Route route_of(const EngineRequest& rq) {
    const int kind = rq.kind;
    if (is_windowed(kind) && rq.e.size() < 7) return Route::none;
    switch (rq.base) {
        case AMERICAN: return Route::american;
        case EUROPEAN:
        case DOWN_IN:
        case UP_IN:
        case DOWN_OUT:
        case UP_OUT:
        case UP_TOUCH:
        case DOWN_TOUCH:
        case DOUBLE_TOUCH:
        case DOUBLE_IN:
        case DOUBLE_OUT:
        case ASSET_DIGITAL: return Route::lattice;
        case COMPOUND:
        case LADDER: return is_windowed(kind) ? Route::monte_carlo : Route::lattice;
        case ASIAN_NEW:
        case ASIAN_RUNNING:
        case CONTINGENT:
        case CASH_DIGITAL: return Route::closed_form;
        case LOOKBACK: return Route::lookback;
        case TERMINAL:
        case PATHS: return Route::monte_carlo;
        default: return Route::none;
    }
}

bool inputs_in_range(const EngineRequest& rq) {
    return within_limits(rq.rate, rq.in.spot, rq.in.strike, rq.in.vol, rq.in.expiry, rq.in.div_rate);
}

double mean(double a, double b) { return is_error(a) || is_error(b) ? ERROR_VALUE : (a + b) / 2.0; }

// The lattice values, averaged over n and n + 1 steps with the pairing flag.
TreeValues paired_tree(const EngineRequest& rq) {
    // The second lattice takes n + 1 steps, so pairing stops at 4999 to keep both within 5000.
    const int64_t n = std::min<int64_t>(rq.steps, rq.pairing ? 4999 : 5000);
    TreeValues v = exotic_tree(rq, n);
    if (!rq.pairing || !v.ok) return v;
    const TreeValues w = exotic_tree(rq, n + 1);
    // When only the second lattice fails, the first stands alone.
    if (!w.ok) return v;
    v.price = mean(v.price, w.price);
    v.delta = mean(v.delta, w.delta);
    v.gamma = mean(v.gamma, w.gamma);
    v.fugit = mean(v.fugit, w.fugit);
    return v;
}

// Rebuilding the request lets the quantities make_request derives follow the bumped inputs.
double tree_price(const ExoticInputs& in) {
    const TreeValues v = paired_tree(make_request(in));
    return v.ok ? v.price : ERROR_VALUE;
}

// Works in a block of its own, so the caller's slots survive the nested run.
double engine_price(const ExoticInputs& in, double* fugit = nullptr) {
    FixedArray<vector_slots> local(1, vector_slots);
    ResultBlock block{local.get(), vector_slots};
    exotic_engine(in, SEL_PRICE, block);
    if (fugit) *fugit = block[FUGIT];
    return block[PRICE];
}

using Revalue = double (*)(const ExoticInputs&);

// Central differences of re-valuations; an error among them is the error.
double bumped_delta(const ExoticInputs& in, Revalue value) {
    // The bump is relative: a spot of 100 is valued at 101.5 and 98.5 and the difference divided
    // by 3. A zero spot gives no step to divide by.
    const double h = delta_bump * in.spot;
    if (h == 0.0) return ERROR_VALUE;
    ExoticInputs up = in, down = in;
    up.spot += h;
    down.spot -= h;
    const double vu = value(up), vd = value(down);
    if (is_error(vu) || is_error(vd)) return ERROR_VALUE;
    return finite_or_error((vu - vd) / (2.0 * h));
}

double bumped_gamma(const ExoticInputs& in, Revalue value) {
    const double h = gamma_bump * in.spot;
    if (h == 0.0) return ERROR_VALUE;
    ExoticInputs up = in, down = in;
    up.spot += h;
    down.spot -= h;
    // Each delta bumps by 1.5% of its own moved spot, so a spot of 100 costs four valuations:
    // 104.545 and 101.455 around 103, 98.455 and 95.545 around 97.
    const double du = bumped_delta(up, value), dd = bumped_delta(down, value);
    if (is_error(du) || is_error(dd)) return ERROR_VALUE;
    return finite_or_error((du - dd) / (2.0 * h));
}

double bumped_rho(const ExoticInputs& in, Revalue value) {
    ExoticInputs up = in, down = in;
    up.rate += rate_bump;
    down.rate -= rate_bump;
    const double vu = value(up), vd = value(down);
    if (is_error(vu) || is_error(vd)) return ERROR_VALUE;
    // Per percentage point of rate: 0.01 / (2 * 0.0025) = 2.
    return finite_or_error((vu - vd) * 2.0);
}

double bumped_kappa(const ExoticInputs& in, Revalue value) {
    ExoticInputs up = in, down = in;
    up.vol += vol_bump;
    down.vol -= vol_bump;
    const double vu = value(up), vd = value(down);
    if (is_error(vu) || is_error(vd)) return ERROR_VALUE;
    // Per volatility point: 0.01 / (2 * 0.02) = 1 / 4.
    return finite_or_error((vu - vd) / 4.0);
}

// The request one trading day on: dividends within the day taken off the
// spot today, every dividend time one day earlier, the life one day shorter;
// the spot held or grown with the carry over the day.
struct OneDayShift {
    // Its div_times points into times, so the shift must outlive the use of each request made by
    // with_spot.
    ExoticInputs in;
    OwnedArray times;
    double spot_held = 0.0;
    double forward_held = 0.0;
    double carry_factor = 1.0;
    bool ok = false;

    explicit OneDayShift(const EngineRequest& rq) : in(rq.in) {
        double spot = rq.in.spot;
        if (!times.copy_of(rq.in.div_times)) return;
        const Dividends& dv = rq.dividends;
        for (std::size_t i = 0; i < dv.count(); ++i) {
            // A dividend due within the day has no positive time left after the shift, so its
            // effect goes into the spot here.
            const double t = dv.time(i);
            if (t > 0.0 && t <= one_day && dv.amount(i) != 0.0)
                spot = dividend_adjust(spot, dv.amount(i), t, dv.type, rq.rate, 0);
            times.get()->values[i] = t - one_day;
        }
        in.div_times = times.get();
        in.expiry = rq.in.expiry - one_day;
        carry_factor = std::exp(rq.carry / 252.0);
        spot_held = spot;
        forward_held = spot * carry_factor;
        ok = true;
    }
    ExoticInputs with_spot(double s) const {
        ExoticInputs shifted = in;
        shifted.spot = s;
        return shifted;
    }
};

// price less the shifted value; the price itself when only the shifted
// value fails.
double decay(double price, double shifted) {
    if (is_error(price)) return ERROR_VALUE;
    return is_error(shifted) ? price : price - shifted;
}

// The thetas of the lattice route or the re-valuation route, from `value`
// of the shifted requests.
void thetas(const EngineRequest& rq, int selector, double price, Revalue value, ResultBlock& out) {
    const OneDayShift shift(rq);
    if (!shift.ok) return;
    double theta = ERROR_VALUE;
    if (selector == ALL || selector == SEL_THETA) {
        theta = decay(price, value(shift.with_spot(shift.forward_held)));
        out[THETA] = theta;
    }
    // With a carry factor of exactly 1 both spots agree, so ALL reuses theta and saves a
    // valuation; SEL_THETA2 alone has no theta to reuse and must value.
    if (selector == SEL_THETA2 || (selector == ALL && shift.carry_factor != 1.0))
        out[THETA2] = decay(price, value(shift.with_spot(shift.spot_held)));
    else if (selector == ALL)
        out[THETA2] = theta;
}

void bumped_greeks(const ExoticInputs& in, int selector, ResultBlock& out) {
    if (wants(selector, SEL_DELTA)) out[DELTA] = bumped_delta(in, tree_price);
    if (wants(selector, SEL_GAMMA)) out[GAMMA] = bumped_gamma(in, tree_price);
    if (wants(selector, SEL_RHO)) out[RHO] = bumped_rho(in, tree_price);
    if (wants(selector, SEL_KAPPA)) out[KAPPA] = bumped_kappa(in, tree_price);
}

// Lattice kinds: price, delta, gamma and fugit from the (paired) lattice,
// the thetas by the one-day shift, rho and kappa by bumping the lattice.
void lattice_route(const EngineRequest& rq, int selector, ResultBlock& out) {
    double price = ERROR_VALUE;
    // Rho and kappa revalue by themselves, so a request for one of them skips this lattice; the
    // thetas need its price to subtract from.
    if (selector <= SEL_GAMMA || selector == SEL_THETA || selector == SEL_THETA2) {
        const TreeValues v = paired_tree(rq);
        price = v.price;
        if (selector == ALL || selector == SEL_PRICE) {
            out[PRICE] = v.price;
            out[FUGIT] = v.fugit;
        }
        if (wants(selector, SEL_DELTA)) out[DELTA] = v.delta;
        if (wants(selector, SEL_GAMMA)) out[GAMMA] = v.gamma;
    }
    if (selector == ALL || selector == SEL_THETA || selector == SEL_THETA2)
        thetas(rq, selector, price, tree_price, out);
    if (wants(selector, SEL_RHO)) out[RHO] = bumped_rho(rq.in, tree_price);
    if (wants(selector, SEL_KAPPA)) out[KAPPA] = bumped_kappa(rq.in, tree_price);
}

void monte_carlo_price(const EngineRequest& rq, int selector, ResultBlock& out) {
    if (selector != ALL && selector != SEL_PRICE) return;
    if (!inputs_in_range(rq)) return;
    // With ALL an earlier route may already have filled these slots; clearing them keeps a run
    // that writes nothing from leaving another method's figures.
    out[PRICE] = ERROR_VALUE;
    out[FUGIT] = ERROR_VALUE;
    exotic_monte_carlo(rq, out);
}

// Kind 7 and GARCH requests for anything but the price alone.
void revaluation_route(const EngineRequest& rq, int selector, ResultBlock& out) {
    ExoticInputs in = rq.in;
    if (rq.kind == LOOKBACK) {
        // The extreme is set to the spot once, before any bump, so the shifted and bumped copies
        // start from the same strike.
        if (rq.call() && in.strike > in.spot) in.strike = in.spot;
        if (!rq.call() && in.strike < in.spot) in.strike = in.spot;
    }
    out.reset_vector();
    const EngineRequest moved = make_request(in);
    if (selector == ALL || selector == SEL_THETA || selector == SEL_THETA2) {
        double fugit = ERROR_VALUE;
        const double price = engine_price(in, &fugit);
        // The lambda is needed because engine_price has a second, defaulted parameter, and a
        // function pointer type does not carry defaults.
        thetas(moved, selector, price, [](const ExoticInputs& x) { return engine_price(x); }, out);
        // Only ALL asked for the price; a theta request used it just as a starting point.
        if (selector == ALL) {
            out[PRICE] = price;
            out[FUGIT] = fugit;
        }
    }
    bumped_greeks(in, selector, out);
}

}  // namespace

ResultBlock& exotic_engine(const ExoticInputs& in, int selector, ResultBlock& out) {
    if (!out.array) return out;
    const EngineRequest rq = make_request(in);
    if (rq.unusable()) {
        out.reset_vector();
        return out;
    }
    // SEL_PRICE is let through because revaluation_route comes back here with it; without that
    // exception the calls would never end.
    if ((rq.kind == LOOKBACK || rq.model.garch) && selector != SEL_PRICE) {
        revaluation_route(rq, selector, out);
        return out;
    }
    out.reset_vector();
    if (rq.model.garch) {
        out[PRICE] = garch_price(rq.in, rq.model.garch_code);
        return out;
    }
    if (!rq.model.valid_base()) return out;
    const bool odd = rq.model.odd();

    switch (route_of(rq)) {
        case Route::none: break;
        case Route::american:
            if (odd || selector != SEL_PRICE) lattice_route(rq, selector, out);
            break;
        case Route::lattice:
            if (odd) {
                lattice_route(rq, selector, out);
            } else {
                // The lattice goes first: with ALL it writes a price that the Monte Carlo step
                // replaces when the inputs are in range, while the lattice Greeks stay.
                if (selector != SEL_PRICE) lattice_route(rq, selector, out);
                monte_carlo_price(rq, selector, out);
            }
            break;
        case Route::closed_form: {
            if (!inputs_in_range(rq)) break;
            // Exercise comes only at expiry, so the expected life is the whole life.
            out[FUGIT] = rq.in.expiry;
            const bool digital = rq.base == CASH_DIGITAL;
            if (rq.base == ASIAN_NEW || rq.base == ASIAN_RUNNING)
                average_price_option(rq, selector, odd, out);
            else
                digital_spread(rq, digital, selector, odd, out);
            // The closed forms got odd as with_price, so for even models the price slot is still
            // unfilled here.
            if (!odd) monte_carlo_price(rq, selector, out);
            break;
        }
        case Route::lookback:
            if (selector != ALL && selector != SEL_PRICE) break;
            if (odd) {
                if (!inputs_in_range(rq)) break;
                out[FUGIT] = rq.in.expiry;
                out[PRICE] = floating_lookback(rq);
            } else {
                monte_carlo_price(rq, selector, out);
            }
            break;
        case Route::monte_carlo: monte_carlo_price(rq, selector, out); break;
    }
    return out;
}

}  // namespace kedo::exotic
