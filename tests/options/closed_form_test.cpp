// Closed-form prices, analytic and derived Greeks, option and model codes,
// dividend schedules and bad input of the options add-in, through its exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "frame/error_value.h"
#include "frame/num_array.h"
#include "options/qpr_api.h"

namespace {

using kedo::ERROR_VALUE;
using XFn = double (*)(QPR_X_ARGS);
using SFn = double (*)(QPR_S_ARGS);

// ---------------------------------------------------------------------------
// Independent references: exact normal functions, generalised Black-Scholes
// with cost of carry b, and the Bachelier (normal) price.

double cdf(double x) { return 0.5 * std::erfc(-x / std::numbers::sqrt2); }
double pdf(double x) { return std::exp(-x * x / 2.0) / std::sqrt(2.0 * std::numbers::pi); }

double black_scholes(bool call, double s, double k, double t, double r, double b, double v) {
    const double sd = v * std::sqrt(t);
    const double d1 = (std::log(s / k) + (b + v * v / 2.0) * t) / sd;
    const double d2 = d1 - sd;
    if (call) return s * std::exp((b - r) * t) * cdf(d1) - k * std::exp(-r * t) * cdf(d2);
    return k * std::exp(-r * t) * cdf(-d2) - s * std::exp((b - r) * t) * cdf(-d1);
}

// Forward s e^(bT), absolute volatility w per square-root year.
double bachelier(bool call, double s, double k, double t, double r, double b, double w) {
    const double f = s * std::exp(b * t);
    const double sd = w * std::sqrt(t);
    const double d = (f - k) / sd;
    const double c = std::exp(-r * t) * ((f - k) * cdf(d) + sd * pdf(d));
    return call ? c : c - std::exp(-r * t) * (f - k);
}

// ---------------------------------------------------------------------------
// Arguments of the dated (X) family, held by value so that a test can copy and
// change them; NumArrays are built at call time.

struct Arr {
    bool present = false;
    std::size_t rows = 0, cols = 0;
    std::vector<double> v;
};
Arr none() { return {}; }
Arr scalar(double x) { return {true, 1, 1, {x}}; }
Arr row(std::initializer_list<double> xs) { return {true, 1, xs.size(), xs}; }
Arr empty_array() { return {true, 0, 0, {}}; }

kedo::OwnedArray make(const Arr& a) {
    kedo::OwnedArray out;
    if (!a.present) return out;
    out.reset(a.rows, a.cols);
    for (std::size_t i = 0; i < a.v.size(); ++i) out.get()->values[i] = a.v[i];
    return out;
}

struct Deal {
    Arr rate = scalar(0.05);
    double spot = 100.0, strike = 100.0;
    Arr vol = scalar(0.2);
    double expiry = 1.0;
    Arr div_rate = scalar(0.0);
    int16_t cls = 1, model = 0;
    Arr amounts, times, principal;
    int32_t basis = 0, steps = 0, type = 0;
    double today = 0.0, spot_date = 0.0, value_date = 0.0;

    double operator()(XFn f) const {
        const kedo::OwnedArray r = make(rate), v = make(vol), q = make(div_rate), a = make(amounts), t = make(times),
                               p = make(principal);
        return f(r.get(), spot, strike, v.get(), expiry, q.get(), cls, model, a.get(), t.get(), p.get(), basis, steps,
                 type, today, spot_date, value_date);
    }
};

struct XExport {
    const char* name;
    XFn fn;
};
const XExport x_exports[] = {
    {"XPRICE", QPR_XPRICE},
    {"XDELTA", QPR_XDELTA},
    {"XGAMMA", QPR_XGAMMA},
    {"XRHO", QPR_XRHO},
    {"XPHI", QPR_XPHI},
    {"XTHETA", QPR_XTHETA},
    {"XTHETA2", QPR_XTHETA2},
    {"XKAPPA", QPR_XKAPPA},
    {"XDELTA_DECAY", QPR_XDELTA_DECAY},
    {"XFUGIT", QPR_XFUGIT},
    {"XDELTA_DECAY2", QPR_XDELTA_DECAY2},
    {"XELASTICITY", QPR_XELASTICITY},
};

struct SExport {
    const char* name;
    SFn fn;
};
const SExport s_exports[] = {
    {"PRICE", QPR_PRICE},
    {"DELTA", QPR_DELTA},
    {"GAMMA", QPR_GAMMA},
    {"RHO", QPR_RHO},
    {"PHI", QPR_PHI},
    {"THETA", QPR_THETA},
    {"THETA2", QPR_THETA2},
    {"KAPPA", QPR_KAPPA},
    {"DELTA_DECAY", QPR_DELTA_DECAY},
    {"FUGIT", QPR_FUGIT},
    {"DELTA_DECAY2", QPR_DELTA_DECAY2},
    {"ELASTICITY", QPR_ELASTICITY},
};

// Closeness that never lets two failures pass as equal: the reference must be a
// finite number that is not the error value.
::testing::AssertionResult near(double actual, double expected, double tol) {
    if (kedo::is_error(expected) || !std::isfinite(expected))
        return ::testing::AssertionFailure() << "reference is not a value: " << expected;
    if (std::fabs(actual - expected) <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " differs from " << expected << " by " << actual - expected
                                         << " (tolerance " << tol << ")";
}

bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

bool zero_carry(int model) {
    return model == 2 || model == 3 || model == 6 || model == 7 || model == 10 || model == 11;
}

// A scalar market for the simple family.
struct Market {
    double r, s, k, vol, t, q;
};

// ---------------------------------------------------------------------------
// Prices

TEST(ClosedFormPrice, PublishedExamples) {
    struct Case {
        const char* source;
        Market m;
        int16_t cls, model;
        double expected, tol;
    };
    const Case cases[] = {
        // Hull, Options, Futures and Other Derivatives, Black-Scholes-Merton worked example: c = 4.76, p = 0.81.
        {"Hull BSM call", {0.10, 42, 40, 0.2, 0.5, 0}, 1, 0, 4.76, 0.005},
        {"Hull BSM put", {0.10, 42, 40, 0.2, 0.5, 0}, 0, 0, 0.81, 0.005},
        {"Hull BSM put, model 4", {0.10, 42, 40, 0.2, 0.5, 0}, 0, 4, 0.81, 0.005},
        // Hull, stock index option with dividend yield 3%: c = 51.83.
        {"Hull index call", {0.08, 930, 900, 0.2, 2.0 / 12.0, 0.03}, 1, 0, 51.83, 0.005},
        // Hull, Black's model, put on crude oil futures: p = 1.12.
        {"Hull Black-76 put", {0.09, 20, 20, 0.25, 4.0 / 12.0, 0}, 0, 2, 1.12, 0.005},
        // Hull, the Greek letters example (S 49, K 50, 20 weeks): c = 2.40.
        {"Hull Greeks call", {0.05, 49, 50, 0.2, 20.0 / 52.0, 0}, 1, 0, 2.40, 0.005},
        // Haug, The Complete Guide to Option Pricing Formulas, generalised BSM: c = 2.1334.
        {"Haug BSM call", {0.08, 60, 65, 0.3, 0.25, 0}, 1, 0, 2.1334, 5e-5},
        // Haug, index put with dividend yield 5%: p = 2.4648.
        {"Haug index put", {0.10, 100, 95, 0.2, 0.5, 0.05}, 0, 0, 2.4648, 5e-5},
        // Haug, Black-76 on a futures price: c = p = 1.7011; the dividend rate plays no part.
        {"Haug Black-76 call", {0.10, 19, 19, 0.28, 0.75, 0}, 1, 2, 1.7011, 5e-5},
        {"Haug Black-76 put", {0.10, 19, 19, 0.28, 0.75, 0.07}, 0, 2, 1.7011, 5e-5},
    };
    for (const Case& c : cases) {
        const Market& m = c.m;
        EXPECT_TRUE(near(QPR_PRICE(m.r, m.s, m.k, m.vol, m.t, m.q, c.cls, c.model), c.expected, c.tol)) << c.source;
    }
}

// Markets for the identity checks: at, in and out of the money, carry up and down.
const Market markets[] = {
    {0.05, 100, 100, 0.20, 1.00, 0.00},
    {0.03, 110, 95, 0.35, 0.40, 0.06},
    {0.08, 85, 100, 0.15, 2.50, 0.02},
    {-0.01, 100, 103, 0.25, 0.10, 0.00},
};

TEST(ClosedFormPrice, LognormalModelsMatchGeneralisedBlackScholes) {
    // Reference: Black-Scholes with carry b = r - q (models 0, 4) or b = 0 (Black-76,
    // model 2), with the exact normal distribution function.
    for (const Market& m : markets)
        for (int16_t model : {0, 2, 4})
            for (int16_t cls : {0, 1}) {
                const double b = zero_carry(model) ? 0.0 : m.r - m.q;
                const double expected = black_scholes(cls == 1, m.s, m.k, m.t, m.r, b, m.vol);
                EXPECT_TRUE(near(QPR_PRICE(m.r, m.s, m.k, m.vol, m.t, m.q, cls, model), expected, 1e-6 * m.s))
                    << "model " << model << " class " << cls << " S " << m.s;
            }
}

TEST(ClosedFormPrice, PutCallParity) {
    // C - P = S e^((b-r)T) - K e^(-rT), for every closed-form model; for model 6
    // the parity holds on the quoted price with b = 0.
    for (const Market& m : markets)
        for (int16_t model : {0, 2, 4, 6, 8, 9, 10, 11}) {
            const bool absolute = model == 9 || model == 11;
            const double vol = absolute ? m.vol * m.s : m.vol;
            const double s = model == 6 ? m.s - 20.0 : m.s;  // quoted prices below 100
            const double k = model == 6 ? m.k - 20.0 : m.k;
            const double b = zero_carry(model) ? 0.0 : m.r - m.q;
            const double call = QPR_PRICE(m.r, s, k, vol, m.t, m.q, 1, model);
            const double put = QPR_PRICE(m.r, s, k, vol, m.t, m.q, 0, model);
            const double parity = s * std::exp((b - m.r) * m.t) - k * std::exp(-m.r * m.t);
            EXPECT_TRUE(near(call - put, parity, 1e-9 * m.s)) << "model " << model << " S " << s;
        }
}

TEST(ClosedFormPrice, NormalModelsMatchBachelier) {
    // Reference: the Bachelier price on the forward computed here; models 8 and 10
    // quote the volatility relative to the spot, 9 and 11 in price units.
    for (const Market& m : markets)
        for (int16_t model : {8, 9, 10, 11})
            for (int16_t cls : {0, 1}) {
                const bool absolute = model == 9 || model == 11;
                const double vol = absolute ? m.vol * 90.0 : m.vol;
                const double w = absolute ? vol : vol * m.s;
                const double b = zero_carry(model) ? 0.0 : m.r - m.q;
                const double expected = bachelier(cls == 1, m.s, m.k, m.t, m.r, b, w);
                EXPECT_TRUE(near(QPR_PRICE(m.r, m.s, m.k, vol, m.t, m.q, cls, model), expected, 1e-6 * m.s))
                    << "model " << model << " class " << cls << " S " << m.s;
            }
}

TEST(ClosedFormPrice, ZeroVolatilityIsDiscountedForwardIntrinsic) {
    // Without volatility every closed form pays e^(-rT) max(F - K, 0) for a call
    // and e^(-rT) max(K - F, 0) for a put, F = S e^(bT).
    const double r = 0.05, q = 0.02, t = 0.8;
    for (int16_t model : {0, 2, 4, 8, 9, 10, 11})
        for (int16_t cls : {0, 1})
            for (double k : {90.0, 110.0}) {
                const double f = 100.0 * std::exp((zero_carry(model) ? 0.0 : r - q) * t);
                const double payoff = cls == 1 ? f - k : k - f;
                const double expected = std::exp(-r * t) * std::max(payoff, 0.0);
                EXPECT_TRUE(near(QPR_PRICE(r, 100, k, 0.0, t, q, cls, model), expected, 1e-10))
                    << "model " << model << " class " << cls << " K " << k;
            }
}

TEST(ClosedFormPrice, HundredMinusPriceIsOptionOnRate) {
    // A call on a price of 95 struck at 94 is a put on a rate of 5 struck at 6 (and
    // the other way round); the delta changes sign, the other Greeks do not.
    struct Case {
        double price, strike;
        int16_t cls;
    };
    const Case cases[] = {{95, 94, 1}, {95, 94, 0}, {97.5, 98, 1}, {92, 92, 0}};
    for (const Case& c : cases) {
        const int16_t rate_cls = c.cls == 1 ? 0 : 1;
        const double rs = 100.0 - c.price, rk = 100.0 - c.strike;
        EXPECT_DOUBLE_EQ(QPR_PRICE(0.04, c.price, c.strike, 0.3, 0.75, 0.01, c.cls, 6),
                         QPR_PRICE(0.04, rs, rk, 0.3, 0.75, 0.01, rate_cls, 2));
        EXPECT_DOUBLE_EQ(QPR_DELTA(0.04, c.price, c.strike, 0.3, 0.75, 0.01, c.cls, 6),
                         -QPR_DELTA(0.04, rs, rk, 0.3, 0.75, 0.01, rate_cls, 2));
        for (SFn f : {QPR_GAMMA, QPR_KAPPA, QPR_THETA, QPR_THETA2, QPR_RHO})
            EXPECT_DOUBLE_EQ(f(0.04, c.price, c.strike, 0.3, 0.75, 0.01, c.cls, 6),
                             f(0.04, rs, rk, 0.3, 0.75, 0.01, rate_cls, 2));
    }
    // Hundred-minus spot or strike of 100 or more cannot be valued.
    EXPECT_EQ(QPR_PRICE(0.04, 100, 94, 0.3, 0.75, 0, 1, 6), ERROR_VALUE);
    EXPECT_EQ(QPR_PRICE(0.04, 95, 101, 0.3, 0.75, 0, 1, 6), ERROR_VALUE);
}

TEST(ClosedFormPrice, TreeModelsApproachClosedFormsWithoutEarlyExercise) {
    // Where early exercise is worth nothing the tree models converge on the
    // closed form of the same carry: a call without dividends (model 1 vs 0),
    // options on futures or 100-minus prices at a zero rate (3 vs 2, 7 vs 6).
    struct Case {
        int16_t tree, closed, cls;
        double r, s, k;
    };
    const Case cases[] = {
        {1, 0, 1, 0.05, 100, 100}, {5, 0, 1, 0.05, 105, 100}, {3, 2, 0, 0.0, 100, 110},
        {3, 2, 1, 0.0, 100, 90},   {7, 6, 1, 0.0, 95, 94},    {7, 6, 0, 0.0, 96, 95},
    };
    for (const Case& c : cases) {
        Deal tree;
        tree.rate = scalar(c.r);
        tree.spot = c.s;
        tree.strike = c.k;
        tree.cls = c.cls;
        tree.model = c.tree;
        tree.steps = 2000;
        Deal closed = tree;
        closed.model = c.closed;
        EXPECT_TRUE(near(tree(QPR_XPRICE), closed(QPR_XPRICE), 2e-3)) << "tree model " << c.tree;
    }
}

// ---------------------------------------------------------------------------
// Option and model codes

TEST(OptionCodes, ClassTwoIsPutOtherNonZeroClassesAreCalls) {
    for (int16_t model : {0, 1, 6, 8, 11}) {
        Deal put;
        put.model = model;
        put.spot = model == 6 ? 95.0 : 100.0;
        put.strike = model == 6 ? 94.0 : 100.0;
        put.amounts = row({1.0});
        put.times = row({0.5});
        put.cls = 0;
        Deal two = put, call = put, five = put;
        two.cls = 2;
        call.cls = 1;
        five.cls = 5;
        for (const XExport& e : x_exports) {
            EXPECT_TRUE(same_bits(two(e.fn), put(e.fn))) << e.name << " model " << model;
            EXPECT_TRUE(same_bits(five(e.fn), call(e.fn))) << e.name << " model " << model;
        }
    }
    // The intrinsic value export does not fold class 2: it is the call payoff.
    EXPECT_EQ(QPR_INTRINSIC_VALUE(110, 100, 2), 10.0);
    EXPECT_EQ(QPR_INTRINSIC_VALUE(110, 100, 0), 0.0);
    EXPECT_EQ(QPR_INTRINSIC_VALUE(90, 100, 0), 10.0);
    EXPECT_EQ(QPR_INTRINSIC_VALUE(90, 100, 1), 0.0);
}

TEST(OptionCodes, ModelFourIsModelZeroAndFiveIsOne) {
    for (int16_t cls : {0, 1}) {
        Deal zero;
        zero.cls = cls;
        zero.div_rate = scalar(0.02);
        zero.amounts = row({1.5, 2.0});
        zero.times = row({0.3, 0.8});
        Deal four = zero;
        four.model = 4;
        Deal one = zero;
        one.model = 1;
        Deal five = zero;
        five.model = 5;
        for (const XExport& e : x_exports) {
            EXPECT_TRUE(same_bits(four(e.fn), zero(e.fn))) << e.name << " class " << cls;
            EXPECT_TRUE(same_bits(five(e.fn), one(e.fn))) << e.name << " class " << cls;
        }
    }
}

TEST(OptionCodes, InvalidModelFailsEveryQuantity) {
    for (int16_t model : {int16_t{12}, int16_t{-1}, int16_t{100}, std::numeric_limits<int16_t>::min()}) {
        Deal d;
        d.model = model;
        for (const XExport& e : x_exports) EXPECT_EQ(d(e.fn), ERROR_VALUE) << e.name << " model " << model;
        for (const SExport& e : s_exports)
            EXPECT_EQ(e.fn(0.05, 100, 100, 0.2, 1, 0, 1, model), ERROR_VALUE) << e.name << " model " << model;
        EXPECT_EQ(QPR_DPRICE(0.05, 100, 100, 0.2, 1, 0, 1, model, nullptr, nullptr), ERROR_VALUE);
    }
}

TEST(OptionCodes, FamiliesAgree) {
    // The simple and D families are the X family with 1 x 1 curves, times in years
    // and no principal.
    const kedo::ScalarArray r(0.05), v(0.2), q(0.01);
    kedo::OwnedArray amounts(1, 2), times(1, 2);
    amounts.get()->values[0] = 1.0;
    amounts.get()->values[1] = 2.0;
    times.get()->values[0] = 0.25;
    times.get()->values[1] = 0.75;
    EXPECT_TRUE(same_bits(
        QPR_PRICE(0.05, 100, 100, 0.2, 1, 0.01, 1, 0),
        QPR_XPRICE(r.get(), 100, 100, v.get(), 1, q.get(), 1, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0)));
    EXPECT_TRUE(same_bits(QPR_DTHETA(0.05, 100, 100, 0.2, 1, 0.01, 0, 8, amounts.get(), times.get()),
                          QPR_XTHETA(r.get(), 100, 100, v.get(), 1, q.get(), 0, 8, amounts.get(), times.get(), nullptr,
                                     0, 0, 0, 0, 0, 0)));
}

// ---------------------------------------------------------------------------
// Greeks

// Price of the simple family as a function of one market input.
double price(const Market& m, int16_t cls, int16_t model) {
    return QPR_PRICE(m.r, m.s, m.k, m.vol, m.t, m.q, cls, model);
}

TEST(ClosedFormGreeks, AnalyticGreeksMatchCentralDifferences) {
    // Delta and gamma against differences in the spot; kappa per volatility point
    // (per price unit for the absolute-volatility models 9 and 11); rho and phi
    // per rate point against the derivative in r and q; theta and theta2 of the
    // lognormal models against the derivative in T with the forward, resp. the
    // spot, held, per trading day.
    for (const Market& base : markets)
        for (int16_t model : {0, 2, 4, 6, 8, 9, 10, 11})
            for (int16_t cls : {0, 1}) {
                Market m = base;
                if (model == 6) {
                    m.s -= 15.0;
                    m.k -= 15.0;
                }
                if (model == 9 || model == 11) m.vol *= m.s;
                const std::string where =
                    "model " + std::to_string(model) + " class " + std::to_string(cls) + " S " + std::to_string(m.s);
                auto at = [&](auto change) {
                    Market x = m;
                    change(x);
                    return price(x, cls, model);
                };
                const double v = price(m, cls, model);
                const double scale = m.s;

                // Steps and tolerances in units of the spread of the underlying: the
                // fixed approximation of N differs from the exact density by up to
                // 3e-6 in slope, which the spread magnifies.
                const double spread = m.s * std::sqrt(m.t) * (model == 9 || model == 11 ? m.vol / m.s : m.vol);
                const double hs = 1e-3 * spread;
                const double up = at([&](Market& x) { x.s += hs; });
                const double down = at([&](Market& x) { x.s -= hs; });
                EXPECT_TRUE(near(QPR_DELTA(m.r, m.s, m.k, m.vol, m.t, m.q, cls, model), (up - down) / (2 * hs),
                                 1e-5 * m.s / spread))
                    << where;
                const double hg = 1e-2 * spread;
                const double gup = at([&](Market& x) { x.s += hg; });
                const double gdown = at([&](Market& x) { x.s -= hg; });
                const double gamma = (gup - 2 * v + gdown) / (hg * hg);
                EXPECT_TRUE(near(QPR_GAMMA(m.r, m.s, m.k, m.vol, m.t, m.q, cls, model), gamma, 3e-3 * gamma + 1e-9))
                    << where;

                const double hv = 1e-4 * m.vol;
                const double per = (model == 9 || model == 11) ? 1.0 : 0.01;
                const double dv =
                    (at([&](Market& x) { x.vol += hv; }) - at([&](Market& x) { x.vol -= hv; })) / (2 * hv);
                EXPECT_TRUE(near(QPR_KAPPA(m.r, m.s, m.k, m.vol, m.t, m.q, cls, model), dv * per, 1e-7 * scale))
                    << where;

                const double hr = 1e-5;
                const double dr = (at([&](Market& x) { x.r += hr; }) - at([&](Market& x) { x.r -= hr; })) / (2 * hr);
                EXPECT_TRUE(near(QPR_RHO(m.r, m.s, m.k, m.vol, m.t, m.q, cls, model), dr * 0.01, 2e-6 * scale))
                    << where;
                const double dq = (at([&](Market& x) { x.q += hr; }) - at([&](Market& x) { x.q -= hr; })) / (2 * hr);
                EXPECT_TRUE(near(QPR_PHI(m.r, m.s, m.k, m.vol, m.t, m.q, cls, model), dq * 0.01, 2e-6 * scale))
                    << where;
                if (zero_carry(model)) {
                    EXPECT_EQ(QPR_PHI(m.r, m.s, m.k, m.vol, m.t, m.q, cls, model), 0.0) << where;
                }

                if (model >= 8) continue;
                const double ht = 1e-5;
                const double b = zero_carry(model) ? 0.0 : m.r - m.q;
                const double forward = m.s * std::exp(b * m.t);
                auto held_forward = [&](double t) {
                    return at([&](Market& x) {
                        x.t = t;
                        x.s = forward * std::exp(-b * t);
                    });
                };
                const double theta = (held_forward(m.t + ht) - held_forward(m.t - ht)) / (2 * ht) / 252.0;
                EXPECT_TRUE(near(QPR_THETA(m.r, m.s, m.k, m.vol, m.t, m.q, cls, model), theta, 1e-8 * scale)) << where;
                const double theta2 =
                    (at([&](Market& x) { x.t += ht; }) - at([&](Market& x) { x.t -= ht; })) / (2 * ht) / 252.0;
                EXPECT_TRUE(near(QPR_THETA2(m.r, m.s, m.k, m.vol, m.t, m.q, cls, model), theta2, 1e-8 * scale))
                    << where;
            }
}

TEST(ClosedFormGreeks, PublishedGreekLetters) {
    // Hull, the Greek letters example (S 49, K 50, r 5%, vol 20%, 20 weeks, call):
    // delta 0.522, gamma 0.066, vega 12.1 per unit of vol, theta -4.31 per year
    // (spot held), rho 8.91 per unit of rate.
    const Market m{0.05, 49, 50, 0.2, 20.0 / 52.0, 0};
    auto call = [&](SFn f) { return f(m.r, m.s, m.k, m.vol, m.t, m.q, 1, 0); };
    EXPECT_TRUE(near(call(QPR_DELTA), 0.522, 5e-4));
    EXPECT_TRUE(near(call(QPR_GAMMA), 0.066, 5e-4));
    EXPECT_TRUE(near(call(QPR_KAPPA), 12.1 / 100, 5e-4));
    EXPECT_TRUE(near(call(QPR_THETA2), 4.31 / 252, 0.005 / 252));
    EXPECT_TRUE(near(call(QPR_RHO), 8.91 / 100, 0.005 / 100));
}

TEST(ClosedFormGreeks, ElasticityIsDeltaTimesSpotOverPrice) {
    for (const Market& m : markets)
        for (int16_t model : {0, 2, 8, 9})
            for (int16_t cls : {0, 1}) {
                const double vol = model == 9 ? m.vol * m.s : m.vol;
                const double delta = QPR_DELTA(m.r, m.s, m.k, vol, m.t, m.q, cls, model);
                const double v = QPR_PRICE(m.r, m.s, m.k, vol, m.t, m.q, cls, model);
                EXPECT_TRUE(near(QPR_ELASTICITY(m.r, m.s, m.k, vol, m.t, m.q, cls, model), delta * m.s / v,
                                 1e-12 * std::fabs(delta * m.s / v)))
                    << "model " << model << " class " << cls;
            }
    // A price that is not positive (here a principal ratio of -1) divides by 1e-11.
    Deal d;
    d.amounts = row({1.0});
    d.times = row({0.5});
    d.principal = row({1.0, -1.0});
    const double delta = d(QPR_XDELTA);
    ASSERT_LT(d(QPR_XPRICE), 0.0);
    EXPECT_TRUE(near(d(QPR_XELASTICITY), delta * 100.0 / 1e-11, 1e-9 * std::fabs(delta * 100.0 / 1e-11)));
}

TEST(ClosedFormGreeks, FugitOfClosedFormIsExpiry) {
    for (int16_t model : {0, 2, 4, 6, 8, 9, 10, 11}) {
        EXPECT_EQ(QPR_FUGIT(0.05, 95, 94, 0.2, 0.75, 0, 1, model), 0.75) << model;
        EXPECT_EQ(QPR_FUGIT(0.05, 95, 94, 0.2, 0.0, 0, 0, model), 0.0) << model;
    }
    Deal dated;  // today 36000, expiry 36365: one year
    dated.today = 36000;
    dated.expiry = 36365;
    EXPECT_EQ(dated(QPR_XFUGIT), 1.0);
}

// ---------------------------------------------------------------------------
// One-day shift: theta and theta2 of the non-analytic models, delta decay and
// delta decay2 of every model, rebuilt here from their definition.

constexpr double trading_day = 0.003968254;

// The deal moved one trading day on (constant 1 x 1 rates, basis 0, times in
// years): dividends paid within the window lower the spot, cash amounts of types
// 0 and 3 grow with the carry, times and expiry move back by the day.
Deal shifted(const Deal& d, bool spot_held, bool decay2_window) {
    Deal s = d;
    const double t = d.expiry;
    const double dt = t > trading_day ? trading_day : t - 1e-6;
    const double r = d.rate.v[0], q = d.div_rate.v[0];
    const double g = std::exp((zero_carry(d.model) ? 0.0 : r - q) * dt);
    const double window = decay2_window ? dt + d.spot_date : dt;
    const int32_t type = d.type < 0 ? -d.type : d.type;
    double spot = d.spot;
    for (std::size_t i = d.times.v.size(); i-- > 0;) {
        double& amount = s.amounts.v[i];
        double& ti = s.times.v[i];
        if (ti > 0.0 && ti <= window) {
            if (type == 1 || type == 4)
                spot -= amount * std::exp(-r * ti);
            else if (type == 2)
                spot *= 1.0 - amount / 100.0;
            else
                spot -= amount;
        }
        if (type == 0 || type == 3) amount *= g;
        ti -= dt;
    }
    s.spot = spot_held ? spot : spot * g;
    s.expiry = t - dt;
    s.value_date = std::max(d.value_date, t) - dt;
    return s;
}

TEST(OneDayShift, MatchesItsDefinition) {
    struct Case {
        const char* what;
        int16_t model, cls;
        double expiry;
        int32_t type;
        std::vector<double> amounts, times, principal;
        double ratio;  // principal ratio of the unshifted schedule
    };
    const std::vector<Case> cases = {
        {"no dividends", 0, 1, 1.0, 0, {}, {}, {}, 1.0},
        {"cash dividends grow with the carry", 0, 0, 1.0, 0, {2.0, 1.0}, {0.5, 0.9}, {}, 1.0},
        {"dividend within the day, type 0", 0, 1, 0.5, 0, {1.0, 2.0}, {0.002, 0.3}, {}, 1.0},
        {"dividend within the day, type 1", 2, 1, 0.5, 1, {3.0}, {0.003}, {}, 1.0},
        {"percentage within the day", 0, 0, 0.5, 2, {4.0, 1.0}, {0.001, 0.25}, {}, 1.0},
        {"type 3 grows like type 0", 8, 1, 1.0, 3, {2.0}, {0.5}, {}, 1.0},
        {"type 4 does not grow", 8, 0, 1.0, 4, {2.0}, {0.5}, {}, 1.0},
        {"negative type is its absolute value", 9, 1, 1.0, -3, {2.0}, {0.5}, {}, 1.0},
        {"expiry shorter than a day", 10, 1, 0.002, 0, {}, {}, {}, 1.0},
        {"expiry shorter than a day, model 0", 0, 0, 0.002, 0, {}, {}, {}, 1.0},
        {"principal ratio applied once more", 8, 1, 1.0, 0, {1.0, 1.0}, {0.4, 0.8}, {100, 90, 80}, 0.8},
        {"principal ratio, model 6", 6, 1, 1.0, 2, {1.0}, {0.4}, {100, 50}, 0.5},
        {"tree, no dividends", 1, 0, 1.0, 0, {}, {}, {}, 1.0},
        {"tree, cash dividend", 3, 1, 0.6, 0, {1.0}, {0.3}, {}, 1.0},
        {"tree 100-minus", 7, 0, 0.6, 0, {}, {}, {}, 1.0},
        {"tree model 5", 5, 1, 0.6, 1, {2.0}, {0.002}, {}, 1.0},
        {"tree, principal not applied once more", 1, 1, 1.0, 0, {1.0, 1.0}, {0.4, 0.8}, {100, 90, 80}, 0.8},
    };
    for (const Case& c : cases) {
        Deal d;
        d.model = c.model;
        d.cls = c.cls;
        d.expiry = c.expiry;
        d.type = c.type;
        d.div_rate = scalar(0.02);
        d.steps = 60;
        if (c.model == 6 || c.model == 7) {
            d.spot = 95.0;
            d.strike = 94.0;
        }
        if (c.model == 9 || c.model == 11) d.vol = scalar(20.0);
        if (!c.amounts.empty()) {
            d.amounts = {true, 1, c.amounts.size(), c.amounts};
            d.times = {true, 1, c.times.size(), c.times};
        }
        if (!c.principal.empty()) d.principal = {true, 1, c.principal.size(), c.principal};
        const bool tree = c.model == 1 || c.model == 3 || c.model == 5 || c.model == 7;
        const double ratio = tree ? 1.0 : c.ratio;
        const Deal fwd = shifted(d, false, false);
        const Deal spot = shifted(d, true, true);
        const double tol = 1e-10;
        EXPECT_TRUE(near(d(QPR_XDELTA_DECAY), (fwd(QPR_XDELTA) - d(QPR_XDELTA)) * ratio, tol)) << c.what;
        EXPECT_TRUE(near(d(QPR_XDELTA_DECAY2), (spot(QPR_XDELTA) - d(QPR_XDELTA)) * ratio, tol)) << c.what;
        if (c.model == 0 || c.model == 2 || c.model == 4 || c.model == 6) continue;
        const Deal spot_theta = shifted(d, true, false);
        EXPECT_TRUE(near(d(QPR_XTHETA), (d(QPR_XPRICE) - fwd(QPR_XPRICE)) * ratio, tol)) << c.what;
        EXPECT_TRUE(near(d(QPR_XTHETA2), (d(QPR_XPRICE) - spot_theta(QPR_XPRICE)) * ratio, tol)) << c.what;
    }
}

TEST(OneDayShift, DecayTwoWindowReachesBeyondSpotTime) {
    // With the spot time beyond expiry, delta decay2 takes in a dividend paid after
    // expiry but within a day of the spot time; delta decay does not.
    Deal d;
    d.expiry = 0.5;
    d.spot_date = 0.6;
    d.value_date = 1.1;
    d.amounts = row({3.0});
    d.times = row({0.603});
    d.cls = 0;
    const Deal spot = shifted(d, true, true);
    ASSERT_LT(spot.spot, d.spot);
    EXPECT_TRUE(near(d(QPR_XDELTA_DECAY2), spot(QPR_XDELTA) - d(QPR_XDELTA), 1e-10));
    const Deal fwd = shifted(d, false, false);
    EXPECT_TRUE(near(d(QPR_XDELTA_DECAY), fwd(QPR_XDELTA) - d(QPR_XDELTA), 1e-10));
}

TEST(OneDayShift, FailureRules) {
    // The unshifted valuation fails: the result is the error value.
    struct Case {
        const char* what;
        int16_t model;
        double strike, expiry;
    };
    const Case failing[] = {
        {"normal model, negative expiry", 8, 100, -0.5},
        {"normal model on futures, negative expiry", 11, 100, -0.5},
        {"lognormal, zero strike", 0, 0, 1.0},
        {"lognormal, negative expiry", 2, 100, -1.0},
    };
    for (const Case& c : failing) {
        Deal d;
        d.model = c.model;
        d.strike = c.strike;
        d.expiry = c.expiry;
        for (XFn f : {QPR_XTHETA, QPR_XTHETA2, QPR_XDELTA_DECAY, QPR_XDELTA_DECAY2})
            EXPECT_EQ(d(f), ERROR_VALUE) << c.what;
    }
    // Only the shifted valuation fails: a dividend larger than the spot, paid after
    // expiry but inside the decay2 window, leaves no positive spot. Delta decay2
    // then returns the unshifted delta.
    Deal d;
    d.expiry = 0.5;
    d.spot_date = 1.0;
    d.value_date = 1.5;
    d.amounts = row({150.0});
    d.times = row({0.7});
    ASSERT_NE(d(QPR_XDELTA), ERROR_VALUE);
    EXPECT_EQ(d(QPR_XDELTA_DECAY2), d(QPR_XDELTA));
    EXPECT_NE(d(QPR_XDELTA_DECAY), d(QPR_XDELTA));
}

// ---------------------------------------------------------------------------
// Dividend schedules

TEST(Dividends, PublishedDiscreteDividendExample) {
    // Hull, European call with two dividends of 0.5 in two and five months
    // (S 40, K 40, r 9%, vol 30%, six months): c = 3.67.
    Deal d;
    d.rate = scalar(0.09);
    d.spot = 40;
    d.strike = 40;
    d.vol = scalar(0.3);
    d.expiry = 0.5;
    d.amounts = row({0.5, 0.5});
    d.times = row({2.0 / 12.0, 5.0 / 12.0});
    d.type = 1;
    EXPECT_TRUE(near(d(QPR_XPRICE), 3.67, 0.005));
}

TEST(Dividends, EachTypeAdjustsTheSpot) {
    // Every schedule equals the same option on the adjusted spot without dividends:
    // types 1 and 4 present-valued by the growth factor G(t) of the rate curve,
    // type 2 a percentage, other types cash in today's money; dividends at or
    // before today and after expiry are ignored.
    const double r = 0.06;
    struct Case {
        const char* what;
        int32_t type, basis;
        std::vector<double> amounts, times;
        double adjusted;
    };
    const std::vector<Case> cases = {
        {"type 1, continuous", 1, 0, {2, 3}, {0.25, 1.0}, 100 - 2 * std::exp(-r * 0.25) - 3 * std::exp(-r)},
        {"type 4, continuous", 4, 0, {2, 3}, {0.25, 1.0}, 100 - 2 * std::exp(-r * 0.25) - 3 * std::exp(-r)},
        {"type -1, sign ignored", -1, 0, {2}, {0.5}, 100 - 2 * std::exp(-r * 0.5)},
        {"type 1, annual basis", 1, 4, {2}, {0.5}, 100 - 2 / std::pow(1 + r, 0.5)},
        {"type 1, simple 360", 1, 2, {2}, {0.5}, 100 - 2 / (1 + r * 182.5 / 360)},
        {"type 1, basis outside the table skips it", 1, 9, {2}, {0.5}, 100},
        {"type 2, percentages", 2, 0, {10, 5}, {0.2, 0.6}, 100 * 0.9 * 0.95},
        {"type -2, percentage", -2, 0, {10}, {0.2}, 90},
        {"type 0, cash today", 0, 0, {2, 3}, {0.25, 1.0}, 95},
        {"type 3, cash today", 3, 0, {2, 3}, {0.25, 1.0}, 95},
        {"type 7, cash today", 7, 0, {2, 3}, {0.25, 1.0}, 95},
        {"outside (0, T] ignored", 0, 0, {2, 3, 4, 5}, {-0.1, 0.0, 1.0001, 2.0}, 100},
        {"zero amount", 1, 0, {0}, {0.5}, 100},
        {"2 x 2 schedule read in row order", 0, 0, {1, 2, 3, 4}, {0.1, 0.2, 0.3, 3.0}, 94},
    };
    for (const Case& c : cases) {
        for (int16_t model : {0, 8}) {
            Deal d;
            d.rate = scalar(r);
            d.basis = c.basis;
            d.model = model;
            d.type = c.type;
            const bool square = c.amounts.size() == 4;
            d.amounts = {true, square ? 2u : 1u, square ? 2u : c.amounts.size(), c.amounts};
            d.times = {true, 1, c.times.size(), c.times};
            Deal plain = d;
            plain.amounts = none();
            plain.times = none();
            plain.spot = c.adjusted;
            EXPECT_TRUE(near(d(QPR_XPRICE), plain(QPR_XPRICE), 1e-10)) << c.what << " model " << model;
            EXPECT_TRUE(near(d(QPR_XDELTA), plain(QPR_XDELTA), 1e-10)) << c.what << " model " << model;
        }
    }
}

TEST(Dividends, DatesAreConvertedFromToday) {
    // With today 36000 a dividend dated 36182.5 is paid at half a year.
    Deal dated;
    dated.today = 36000;
    dated.expiry = 36365;
    dated.amounts = row({2.0});
    dated.times = row({36182.5});
    dated.type = 1;
    Deal years;
    years.amounts = row({2.0});
    years.times = row({0.5});
    years.type = 1;
    EXPECT_TRUE(near(dated(QPR_XPRICE), years(QPR_XPRICE), 1e-12));
    EXPECT_TRUE(near(QPR_DPRICE(0.05, 100, 100, 0.2, 1, 0, 1, 0, make(row({2.0})).get(), make(row({0.5})).get()),
                     QPR_PRICE(0.05, 98, 100, 0.2, 1, 0, 1, 0), 1e-12));
}

TEST(Dividends, MismatchedCountsFailEveryQuantity) {
    Deal d;
    d.amounts = row({1.0, 2.0});
    d.times = row({0.5});
    for (int16_t model : {0, 1, 8}) {
        d.model = model;
        for (const XExport& e : x_exports) EXPECT_EQ(d(e.fn), ERROR_VALUE) << e.name << " model " << model;
    }
    // Amounts without times (or times without amounts): the closed forms value
    // without dividends.
    Deal plain;
    Deal amounts_only = plain;
    amounts_only.amounts = row({5.0});
    Deal times_only = plain;
    times_only.times = row({0.5});
    EXPECT_EQ(amounts_only(QPR_XPRICE), plain(QPR_XPRICE));
    EXPECT_EQ(times_only(QPR_XPRICE), plain(QPR_XPRICE));
}

TEST(Dividends, PrincipalRatioScalesPriceAndGreeks) {
    // Ratio = principal after the last dividend paid in (0, T] over the principal
    // after the last dividend paid at or before today (element 0 when none).
    struct Case {
        const char* what;
        std::vector<double> amounts, times, principal;
        double ratio;
    };
    const std::vector<Case> cases = {
        {"two dividends in the life", {1, 1}, {0.25, 0.5}, {100, 90, 80}, 0.8},
        {"a past dividend sets the start", {1, 1}, {-0.1, 0.5}, {100, 90, 80}, 80.0 / 90.0},
        {"the last dividend after expiry", {1, 1}, {0.25, 2.0}, {100, 90, 80}, 0.9},
        {"a zero amount does not end", {1, 0}, {0.25, 0.5}, {100, 90, 80}, 0.9},
        {"only past dividends", {1, 1}, {-0.5, -0.1}, {100, 90, 80}, 1.0},
        {"a zero start principal", {1, 1}, {-0.1, 0.5}, {100, 0, 80}, 1.0},
        {"wrong principal count", {1, 1}, {0.25, 0.5}, {100, 90}, 1.0},
        {"too many principal elements", {1, 1}, {0.25, 0.5}, {100, 90, 80, 70}, 1.0},
    };
    for (const Case& c : cases)
        for (int16_t model : {0, 6, 9}) {
            Deal d;
            d.model = model;
            if (model == 6) {
                d.spot = 95;
                d.strike = 94;
            }
            if (model == 9) d.vol = scalar(20.0);
            d.amounts = row({c.amounts[0], c.amounts[1]});
            d.times = row({c.times[0], c.times[1]});
            Deal plain = d;
            d.principal = {true, c.principal.size(), 1, c.principal};
            for (XFn f : {QPR_XPRICE, QPR_XDELTA, QPR_XGAMMA, QPR_XKAPPA, QPR_XTHETA, QPR_XRHO}) {
                // The one-day-shift theta of the normal models scales the difference
                // of two scaled values once more.
                const double ratio = model == 9 && f == QPR_XTHETA ? c.ratio * c.ratio : c.ratio;
                EXPECT_TRUE(near(d(f), plain(f) * ratio, 1e-12 * std::fabs(plain(f)) + 1e-14))
                    << c.what << " model " << model;
            }
        }
}

// ---------------------------------------------------------------------------
// Bad input never crashes and gives the error value or a finite number.

TEST(BadInput, NonFiniteAndDegenerateInputsStayInBand) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        void (*apply)(Deal&, double);
    };
    const Case cases[] = {
        {"spot", [](Deal& d, double x) { d.spot = x; }},
        {"strike", [](Deal& d, double x) { d.strike = x; }},
        {"vol", [](Deal& d, double x) { d.vol = scalar(x); }},
        {"rate", [](Deal& d, double x) { d.rate = scalar(x); }},
        {"div rate", [](Deal& d, double x) { d.div_rate = scalar(x); }},
        {"expiry", [](Deal& d, double x) { d.expiry = x; }},
        {"spot date", [](Deal& d, double x) { d.spot_date = x; }},
        {"value date", [](Deal& d, double x) { d.value_date = x; }},
        {"dividend amount",
         [](Deal& d, double x) {
             d.amounts = row({x});
             d.times = row({0.5});
         }},
        {"dividend time",
         [](Deal& d, double x) {
             d.amounts = row({1.0});
             d.times = row({x});
         }},
        {"curve time",
         [](Deal& d, double x) {
             d.vol = {true, 2, 2, {x, 0.2, 1.0, 0.3}};
         }},
    };
    for (const Case& c : cases)
        for (double x : {nan, inf, -inf, 0.0, -1.0, 1e300})
            for (int16_t model = 0; model <= 11; ++model) {
                Deal d;
                d.model = model;
                d.steps = 20;
                c.apply(d, x);
                for (const XExport& e : x_exports) {
                    if (e.fn == QPR_XFUGIT && c.what == std::string("expiry")) continue;
                    const double v = d(e.fn);
                    EXPECT_TRUE(v == ERROR_VALUE || std::isfinite(v))
                        << e.name << " " << c.what << " = " << x << " model " << model << ": " << v;
                }
            }
}

TEST(BadInput, NullAndEmptyArraysReadAsZero) {
    // Absent curves and 0 x 0 (or 0-wide) arrays read as 0: a zero rate and
    // dividend rate, and a zero volatility that prices the discounted forward
    // intrinsic value. Empty dividend arrays mean no dividends.
    Deal zero;
    zero.rate = scalar(0.0);
    zero.vol = scalar(0.0);
    zero.div_rate = scalar(0.0);
    zero.strike = 90;
    const Arr empties[] = {none(), empty_array(), Arr{true, 0, 3, {}}, Arr{true, 4, 0, {}}};
    for (const Arr& e : empties)
        for (int16_t model : {0, 2, 8, 9}) {
            Deal d = zero;
            d.model = model;
            d.rate = e;
            d.vol = e;
            d.div_rate = e;
            Deal ref = zero;
            ref.model = model;
            EXPECT_EQ(d(QPR_XPRICE), ref(QPR_XPRICE)) << "model " << model << " rows " << e.rows;
            EXPECT_TRUE(near(d(QPR_XPRICE), 10.0, 1e-12)) << "model " << model;
            Deal div = ref;
            div.amounts = e;
            div.times = e;
            EXPECT_EQ(div(QPR_XPRICE), ref(QPR_XPRICE)) << "model " << model;
            for (const XExport& x : x_exports) {
                const double v = d(x.fn);
                EXPECT_TRUE(v == ERROR_VALUE || std::isfinite(v)) << x.name;
            }
        }
}

}  // namespace
