/*
 * Values averages, digital spreads and floating lookbacks by recasting each as vanilla valuations.
 * vanilla_of copies the request into a VanillaCall; each pricing function alters the fields that
 * differ, evaluates, and carries the results back by chain-rule factors, a strike difference or an
 * added premium. A vanilla result can be ERROR_VALUE, an ordinary double, so it is tested before
 * arithmetic and passed on.
 */
#include "exotic/closed_form_exotic.h"

#include <algorithm>
#include <cmath>

#include "frame/error_value.h"

namespace kedo::exotic {

namespace {

// a * b, or ERROR_VALUE when a is the error.
double scaled(double a, double b) { return is_error(a) ? ERROR_VALUE : a * b; }

// The value of `what` for a spread or difference of two valuations; an error
// in either gives the error.
double difference(double a, double b, double weight) {
    if (is_error(a) || is_error(b)) return ERROR_VALUE;
    return (a - b) * weight;
}

struct AverageTerms {
    double first_fixing = 0.0;  // t1
    int64_t fixings = 0;        // N
    int64_t taken = 0;          // k
    double average = 0.0;       // A
};

// The averaging parameters of kinds 0 and 1; false when out of range.
bool average_terms(const EngineRequest& rq, AverageTerms& a) {
    const ExoticArray& e = rq.e;
    const double T = rq.in.expiry;
    const double fixings = std::trunc(e.at(2));
    // Written as a negation so that NaN fails too; at least 2 fixings keep N - 1 off zero, and the
    // upper bound keeps the cast in range.
    if (!(fixings > 1.0 && fixings < 1e9)) return false;
    a.fixings = static_cast<int64_t>(fixings);
    if (rq.base == ASIAN_NEW) {
        if (e.size() < 3) return false;
        a.first_fixing = e.at(1);
        return a.first_fixing >= 0.0 && a.first_fixing <= T;
    }
    if (e.size() < 4 || !(e.at(1) <= T)) return false;
    a.average = e.at(3);
    const double start = e.at(1);
    if (start > 0.0) {
        if (e.size() < 6) return false;
        const double taken = std::trunc(e.at(5));
        if (!(taken >= 1.0 && taken < 1e9)) return false;
        a.taken = static_cast<int64_t>(taken);
        a.first_fixing = start;
        return true;
    }
    // The first fixing is today or past, so the count taken follows from even spacing up to
    // expiry: with N = 5, start = -0.5 and T = 0.5, trunc(4 * 0.5 + 1) = 3 are taken and the next
    // falls at -0.5 + 1 * 3 / 4 = 0.25.
    const double n1 = static_cast<double>(a.fixings - 1);
    a.taken = static_cast<int64_t>(std::trunc(n1 * start / (start - T) + 1.0));
    a.first_fixing = start + (T - start) * static_cast<double>(a.taken) / n1;
    return true;
}

}  // namespace

VanillaCall vanilla_of(const EngineRequest& rq) {
    VanillaCall v;
    v.rate = rq.rate;
    v.spot = rq.in.spot;
    v.strike = rq.in.strike;
    v.vol = rq.in.vol;
    v.expiry = rq.in.expiry;
    v.div_rate = rq.div_rate;
    v.option_class = rq.option_class;
    v.model = static_cast<int16_t>(rq.model.european_model());
    v.div_amounts = rq.in.div_amounts;
    v.div_times = rq.in.div_times;
    v.div_type = rq.in.div_type;
    return v;
}

VanillaCall compound_underlying(const EngineRequest& rq) {
    const ExoticArray& e = rq.e;
    const auto code = [](double x) { return static_cast<int16_t>(std::clamp(std::trunc(x), -32768.0, 32767.0)); };
    VanillaCall u;
    u.rate = rq.rate;
    u.strike = e.at(1);
    u.vol = e.has(6) ? e.at(6) : rq.in.vol;
    u.expiry = e.at(2);
    u.div_rate = rq.in.div_rate;
    u.option_class = code(e.at(3));
    u.model = e.has(5) ? code(e.at(5)) : static_cast<int16_t>(rq.model.base);
    // The 0.001 lifts a count held just under a whole number: 49.9995 gives 50, not 49.
    u.steps = e.has(7) ? static_cast<int32_t>(std::clamp(std::trunc(e.at(7) + 0.001), -1e9, 1e9)) : 42;
    u.div_type = rq.in.div_type;
    return u;
}

void average_price_option(const EngineRequest& rq, int selector, bool with_price, ResultBlock& out) {
    AverageTerms a;
    if (!average_terms(rq, a)) return;
    const double S = rq.in.spot, K = rq.in.strike, sigma = rq.in.vol, T = rq.in.expiry;
    const double r = rq.rate, q = rq.div_rate, t1 = a.first_fixing;
    const double N = static_cast<double>(a.fixings), k = static_cast<double>(a.taken);

    // Known fixings are a fixed sum, so they leave the average and come off the strike: with N =
    // 10, k = 4, A = 95 and K = S = 100, the strike becomes 62, the spot 60 and the ratio 0.6.
    double strike_a = K - k * a.average / N;
    const double spot_a = S * (N - k) / N;
    const double ratio = spot_a / S;
    // The remaining fixings lie on average (t1 + T) / 2 ahead, so the yield is set to leave only
    // that share of the carry: r = 0.05, q = 0.01 and t1 = 0 give q_a = 0.03, half the carry.
    const double q_a = rq.model.futures() ? 0.0 : r - (t1 / T + 1.0) * (r - q) / 2.0;

    const int64_t left = a.fixings - a.taken;
    double variance_time;
    // The 1/3 is the limit of the sum below for many fixings and spares a long loop; with one
    // fixing left the sum would divide by m - 1 = 0. Two fixings give 1 / (1 * 4) = 0.25 instead.
    if (left > 250 || left <= 1) {
        variance_time = t1 + (T - t1) / 3.0;
    } else {
        const double m = static_cast<double>(left);
        double squares = 0.0;
        for (int64_t i = 1; i < left; ++i) squares += static_cast<double>(i) * static_cast<double>(i);
        variance_time = t1 + (T - t1) * squares / ((m - 1.0) * m * m);
    }
    const double sigma_a = sigma * std::sqrt(variance_time / T);

    // Dividends paid before expiry fall on the remaining share of the average.
    OwnedArray scaled_amounts;
    const NumArray* amounts = rq.in.div_amounts;
    // Type 2 amounts are percentages of the spot, as floating_lookback reads them, and shrink with
    // it unaided. The others are scaled in a copy, because the array belongs to the request.
    if (rq.dividends.count() > 0 && rq.dividends.type != 2) {
        if (!scaled_amounts.copy_of(amounts)) return;
        for (std::size_t i = 0; i < rq.dividends.count(); ++i)
            if (rq.dividends.takes_part(i, T)) scaled_amounts.get()->values[i] *= ratio;
        amounts = scaled_amounts.get();
    }

    // A strike already covered by the fixings: exercise is certain.
    double certain = 0.0;
    if (strike_a <= 0.0) {
        if (rq.call()) certain = 1e-7 - strike_a;
        strike_a = 1e-7;
    }

    VanillaCall x = vanilla_of(rq);
    x.spot = spot_a;
    x.strike = strike_a;
    x.vol = sigma_a;
    x.div_rate = q_a;
    x.div_amounts = amounts;

    if (with_price && (selector == ALL || selector == SEL_PRICE)) {
        const double p = x(Vanilla::price);
        out[PRICE] = is_error(p) ? ERROR_VALUE : p + certain;
    }
    // The vanilla was valued at ratio * S, so one factor of ratio turns its slope into one in S,
    // and two turn its curvature.
    if (wants(selector, SEL_DELTA)) out[DELTA] = scaled(x(Vanilla::delta), ratio);
    if (wants(selector, SEL_GAMMA)) out[GAMMA] = scaled(x(Vanilla::gamma), ratio * ratio);
    double rho = ERROR_VALUE, kappa_e = ERROR_VALUE;
    if (selector == ALL || selector >= SEL_RHO) out[RHO] = rho = x(Vanilla::rho);
    if (selector == ALL || selector >= SEL_THETA) kappa_e = x(Vanilla::kappa);

    // The thetas of the adjusted vanilla miss the shrinking averaging period.
    const auto averaging_correction = [&] {
        // One day on, t1 / T falls and sigma_a with it; this is that fall times kappa. The square
        // root is sigma_a / sigma in the many-fixings limit, and 2.52 is 252 days over the 100
        // points of kappa.
        return (sigma * (kappa_e / 2.52) / 3.0 * (T - t1) / (T * T)) / std::sqrt(1.0 - (1.0 - t1 / T) * 2.0 / 3.0);
    };
    if (wants(selector, SEL_THETA)) {
        double theta = x(Vanilla::theta);
        if (left > 1 && !is_error(theta) && !is_error(kappa_e)) theta += averaging_correction();
        out[THETA] = theta;
    }
    if (wants(selector, SEL_THETA2)) {
        double theta2 = x(Vanilla::theta2);
        if (left > 1 && !is_error(theta2) && !is_error(kappa_e)) {
            theta2 += averaging_correction();
            // The averaged carry shrinks with t1 / T as well, priced here through rho; the futures
            // case holds q_a at 0 and has no such drift.
            if (!rq.model.futures() && !is_error(rho)) theta2 += rho * (r - q) * (T - t1) / (T * T) / 2.0 / 2.52;
        }
        out[THETA2] = theta2;
    }
    // Scaled only now, since the corrections above need the sensitivity to sigma_a itself.
    if (selector == ALL || selector >= SEL_THETA) out[KAPPA] = scaled(kappa_e, sigma_a / sigma);
}

void digital_spread(const EngineRequest& rq, bool digital, int selector, bool with_price, ResultBlock& out) {
    const double S = rq.in.spot, K = rq.in.strike;
    double eps = (S + K) * 1e-6;
    if (eps == 0.0) eps = 1e-10;
    const double weight = rq.e.at(1) / (2.0 * eps);
    // The weight is fixed before the sign flips, so a put's low leg gets the higher strike and low
    // less high is positive for either class. With S = K = 100 the strikes lie 0.0002 either side
    // of 100.
    if (!rq.call()) eps = -eps;

    VanillaCall low = vanilla_of(rq), high = low;
    low.strike = K - eps;
    high.strike = K + eps;
    const VanillaCall at = vanilla_of(rq);

    struct Item {
        Slot slot;
        Vanilla what;
        int selector;
    };
    static constexpr Item items[] = {
        {PRICE, Vanilla::price, SEL_PRICE}, {DELTA, Vanilla::delta, SEL_DELTA},
        {GAMMA, Vanilla::gamma, SEL_GAMMA}, {RHO, Vanilla::rho, SEL_RHO},
        {THETA, Vanilla::theta, SEL_THETA}, {THETA2, Vanilla::theta2, SEL_THETA2},
        {KAPPA, Vanilla::kappa, SEL_KAPPA},
    };
    for (const Item& item : items) {
        if (!wants(selector, item.selector)) continue;
        if (item.slot == PRICE && !with_price) continue;
        double v = difference(low(item.what), high(item.what), weight);
        // The contingent premium: the vanilla less the premium paid on exercise.
        if (!digital) v = difference(at(item.what), v, 1.0);
        out[item.slot] = v;
    }
}

double floating_lookback(const EngineRequest& rq) {
    const double S = rq.in.spot, sigma = rq.in.vol, T = rq.in.expiry, r = rq.rate;
    const Dividends& dv = rq.dividends;

    // Cash value at expiry of the dividends paid before it.
    double cash = 0.0;
    for (std::size_t i = 0; i < dv.count(); ++i) {
        if (!dv.takes_part(i, T)) continue;
        const double d = dv.amount(i), t = dv.time(i);
        if (dv.type == 1 || dv.type == 4)
            cash += d * std::exp(r * (T - t));
        else if (dv.type == 2)
            cash += S * d / 100.0 * std::exp(r * T);
        else
            cash += d * std::exp(r * T);
    }

    double extreme = rq.in.strike;
    if (extreme <= 0.0) extreme = 1e-11;
    // The running minimum of a call cannot lie above today's spot, nor a put's maximum below it.
    if (rq.call() && extreme > S) extreme = S;
    if (!rq.call() && extreme < S) extreme = S;

    VanillaCall x = vanilla_of(rq);
    x.strike = extreme;
    double price = x(Vanilla::price);
    if (is_error(price)) return ERROR_VALUE;

    // Discrete dividends act as an extra continuous yield on the extreme part.
    double b = rq.carry;
    // The test keeps the logarithm's argument positive; S = 100, T = 1 and cash = 3 lower b by ln
    // 1.03, about 0.0296.
    if (cash != 0.0 && cash / (S * T) > -1.0) b -= std::log(1.0 + cash / (S * T));
    // A zero b would make eta zero, and the extra premium divides by eta.
    if (b == 0.0) b = 1e-7;

    const double root_t = std::sqrt(T);
    const double eta = 2.0 * b / (sigma * sigma);
    const double a1 = (std::log(S / extreme) + (b + sigma * sigma / 2.0) * T) / (sigma * root_t);
    const double shift = 2.0 * b * root_t / sigma;
    const double ratio_power = std::pow(S / extreme, -eta);
    double extra;
    if (rq.call()) {
        extra = S * std::exp(-r * T) / eta *
                (ratio_power * normal_distribution(shift - a1) - std::exp(b * T) * normal_distribution(-a1));
    } else {
        extra = S * std::exp(-r * T) / eta *
                (std::exp(b * T) * normal_distribution(a1) - ratio_power * normal_distribution(a1 - shift));
    }
    // A NaN or negative premium fails this test and leaves the vanilla price standing.
    if (extra > 0.0) price += extra;
    return finite_or_error(price);
}

}  // namespace kedo::exotic
