// The three valuation families: the D and simple wrappers against the X call,
// dates turned into years, the spot and value time rules, the class-2 fold,
// and bad input answered in band.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "frame/error_value.h"
#include "options/qpr_api.h"

namespace {

using kedo::FixedArray;
using kedo::ScalarArray;
using XFunction = double (*)(QPR_X_ARGS);
using DFunction = double (*)(QPR_D_ARGS);
using SFunction = double (*)(QPR_S_ARGS);

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Equal in all 64 bits, so that the error value and NaN compare too.
bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

struct Family {
    const char* name;
    XFunction x;
    DFunction d;
    SFunction s;
};

#define KEDO_FAMILY(SUFFIX) Family{#SUFFIX, QPR_X##SUFFIX, QPR_D##SUFFIX, QPR_##SUFFIX}
const Family families[] = {
    KEDO_FAMILY(PRICE),       KEDO_FAMILY(DELTA),        KEDO_FAMILY(GAMMA),      KEDO_FAMILY(RHO),
    KEDO_FAMILY(PHI),         KEDO_FAMILY(THETA),        KEDO_FAMILY(THETA2),     KEDO_FAMILY(KAPPA),
    KEDO_FAMILY(DELTA_DECAY), KEDO_FAMILY(DELTA_DECAY2), KEDO_FAMILY(ELASTICITY), KEDO_FAMILY(FUGIT),
};
#undef KEDO_FAMILY

// X-family arguments with scalar curves.
struct Dated {
    double rate = 0.05;
    double spot = 100.0;
    double strike = 95.0;
    double vol = 0.25;
    double expiry = 0.75;
    double div_rate = 0.01;
    int16_t option_class = 1;
    int16_t model = 0;
    const NumArray* amounts = nullptr;
    const NumArray* dates = nullptr;
    double today = 0.0;
    double spot_date = 0.0;
    double value_date = 0.0;

    double operator()(XFunction f) const {
        const ScalarArray r(rate), v(vol), q(div_rate);
        return f(r.get(), spot, strike, v.get(), expiry, q.get(), option_class, model, amounts, dates, nullptr, 0, 0,
                 0, today, spot_date, value_date);
    }
};

// Models 6 and 7 quote the price as 100 minus a rate.
Dated market_for(int16_t model, int16_t option_class) {
    Dated d{.option_class = option_class, .model = model};
    if (model == 6 || model == 7) {
        d.spot = 95.0;
        d.strike = 94.0;
    }
    return d;
}

// The D and simple families wrap their scalars as 1 x 1 curves and call the X
// function with no principal, basis 0, default steps, type 0 and dates 0.
TEST(WrapperFamilies, EqualTheXCallBitForBit) {
    FixedArray<2> amounts(1, 2), times(1, 2);
    amounts[0] = 1.0;
    amounts[1] = 1.5;
    times[0] = 0.3;
    times[1] = 0.6;
    for (int16_t model = 0; model <= 12; ++model) {
        for (int16_t cls : {0, 1}) {
            Dated x = market_for(model, cls);
            for (const Family& f : families) {
                const double simple = f.s(x.rate, x.spot, x.strike, x.vol, x.expiry, x.div_rate, cls, model);
                x.amounts = x.dates = nullptr;
                EXPECT_TRUE(same_bits(simple, x(f.x))) << f.name << " model " << model << " class " << cls;
                const double with_dividends = f.d(x.rate, x.spot, x.strike, x.vol, x.expiry, x.div_rate, cls, model,
                                                  amounts.get(), times.get());
                x.amounts = amounts.get();
                x.dates = times.get();
                EXPECT_TRUE(same_bits(with_dividends, x(f.x))) << f.name << " model " << model << " class " << cls;
            }
        }
    }
    // The textbook at-the-money call (Hull): r 5%, sigma 20%, one year, 10.4506.
    EXPECT_NEAR(QPR_PRICE(0.05, 100, 100, 0.2, 1, 0, 1, 0), 10.4506, 1e-4);
}

// A today above 300 makes the expiry, spot, value and dividend dates serial
// days, turned into years of 365 days from today.
TEST(DatedInputs, SerialDatesBecomeYears) {
    struct Case {
        double expiry, spot_date, value_date, dividend;  // serial days, today 36000
        double t, ts, tv, dividend_time;                 // the same in years
    };
    const Case cases[] = {
        // Spot and value dates 0 lie before today: ts 0, tv the expiry.
        {36365, 0, 0, 36182.5, 1.0, 0.0, 0.0, 0.5},
        {36365, 36073, 36547.5, 36182.5, 1.0, 0.2, 1.5, 0.5},
        // A value date before expiry is ignored.
        {36182.5, 35900, 36100, 36073, 0.5, 0.0, 0.0, 0.2},
    };
    FixedArray<1> amount(1, 1), dated(1, 1), years(1, 1);
    amount[0] = 2.0;
    for (const Case& c : cases) {
        dated[0] = c.dividend;
        years[0] = c.dividend_time;
        for (int16_t model : {0, 1, 8}) {
            const Dated by_date{.expiry = c.expiry, .model = model, .amounts = amount.get(), .dates = dated.get(),
                                .today = 36000, .spot_date = c.spot_date, .value_date = c.value_date};
            const Dated by_years{.expiry = c.t, .model = model, .amounts = amount.get(), .dates = years.get(),
                                 .spot_date = c.ts, .value_date = c.tv};
            for (const Family& f : families)
                EXPECT_TRUE(same_bits(by_date(f.x), by_years(f.x))) << f.name << " model " << model << " expiry " << c.expiry;
            if (model == 0) {
                EXPECT_EQ(by_date(QPR_XFUGIT), c.t);
            }
        }
    }
}

// The spot time is at least 0 (a negative or NaN spot time is 0) and the value
// time at least the expiry; within those bounds both change the rates.
TEST(DatedInputs, SpotAndValueTimesAreClamped) {
    struct Case {
        double spot_date, value_date;
    };
    const Case same_as_zero[] = {{-0.3, 0}, {nan, 0}, {-inf, 0}, {0, 0.5}, {0, -2}, {0, nan}, {0, 0.75}, {nan, nan}};
    const Case moved[] = {{0.2, 0}, {0, 1.5}};
    for (int16_t model : {0, 1, 9}) {
        const Dated base{.model = model};
        for (const Case& c : same_as_zero) {
            Dated o = base;
            o.spot_date = c.spot_date;
            o.value_date = c.value_date;
            for (const Family& f : families)
                EXPECT_TRUE(same_bits(o(f.x), base(f.x)))
                    << f.name << " model " << model << " spot " << c.spot_date << " value " << c.value_date;
        }
        for (const Case& c : moved) {
            Dated o = base;
            o.spot_date = c.spot_date;
            o.value_date = c.value_date;
            EXPECT_NE(o(QPR_XPRICE), base(QPR_XPRICE)) << "model " << model << " spot " << c.spot_date;
        }
    }
}

// Class 2 is a put everywhere except in QPR_INTRINSIC_VALUE, which gives the
// call payoff for it.
TEST(OptionClass, TwoIsAPutExceptForTheIntrinsicValue) {
    FixedArray<1> amount(1, 1), when(1, 1);
    amount[0] = 1.5;
    when[0] = 0.4;
    for (int16_t model : {0, 1, 2, 3, 6, 7, 8, 9}) {
        Dated put = market_for(model, 0);
        put.amounts = amount.get();
        put.dates = when.get();
        Dated two = put;
        two.option_class = 2;
        for (const Family& f : families)
            EXPECT_TRUE(same_bits(two(f.x), put(f.x))) << f.name << " model " << model;
    }
    struct Case {
        double spot, strike;
        int16_t option_class;
        double payoff;
    };
    const Case cases[] = {{110, 100, 2, 10}, {90, 100, 2, 0}, {110, 100, 0, 0},
                          {90, 100, 0, 10},  {110, 100, 1, 10}, {90, 100, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(QPR_INTRINSIC_VALUE(c.spot, c.strike, c.option_class), c.payoff)
            << c.spot << " class " << c.option_class;
}

// Unusable numbers, absent curves and mismatched dividend arrays come back in
// band: the error value or a finite number, never NaN or infinity, never a
// crash.
TEST(BadInput, AnswersInBand) {
    FixedArray<2> two(1, 2);
    two[0] = two[1] = 1.0;
    FixedArray<1> one(1, 1), bad_time(1, 1);
    one[0] = 0.5;
    bad_time[0] = nan;
    struct Case {
        const char* name;
        void (*change)(Dated&);
        bool price_fails;  // for the lognormal models 0 and 1
    };
    const Case cases[] = {
        {"spot NaN", [](Dated& d) { d.spot = nan; }, true},
        {"spot +inf", [](Dated& d) { d.spot = inf; }, true},
        {"spot -inf", [](Dated& d) { d.spot = -inf; }, true},
        {"strike NaN", [](Dated& d) { d.strike = nan; }, true},
        {"strike 0", [](Dated& d) { d.strike = 0; }, true},
        {"vol NaN", [](Dated& d) { d.vol = nan; }, true},
        {"vol inf", [](Dated& d) { d.vol = inf; }, false},
        {"rate NaN", [](Dated& d) { d.rate = nan; }, false},
        {"rate inf", [](Dated& d) { d.rate = inf; }, false},
        {"div rate NaN", [](Dated& d) { d.div_rate = nan; }, false},
        {"expiry negative", [](Dated& d) { d.expiry = -1; }, true},
        {"expiry 1e308", [](Dated& d) { d.expiry = 1e308; }, false},
    };
    for (int16_t model : {0, 1, 3, 7, 8, 9}) {
        for (const Case& c : cases) {
            Dated o = market_for(model, 1);
            c.change(o);
            if (c.price_fails && (model == 0 || model == 1)) {
                EXPECT_TRUE(kedo::is_error(o(QPR_XPRICE))) << c.name << " model " << model;
            }
            for (const Family& f : families) {
                const double v = o(f.x);
                EXPECT_TRUE(kedo::is_error(v) || std::isfinite(v)) << c.name << " " << f.name << " model " << model;
            }
        }
    }
    // Absent curves read 0; a dividend time that is not a number takes no part.
    const NumArray* none = nullptr;
    for (int16_t model : {0, 1, 8}) {
        for (const Family& f : families) {
            const double v = f.x(none, 100, 95, none, 0.75, none, 1, model, one.get(), bad_time.get(), nullptr, 0, 0, 0,
                                 0, 0, 0);
            EXPECT_TRUE(kedo::is_error(v) || std::isfinite(v)) << f.name << " model " << model;
            const Dated mismatched{.model = model, .amounts = two.get(), .dates = one.get()};
            EXPECT_TRUE(kedo::is_error(mismatched(f.x))) << f.name << " model " << model;
        }
    }
}

}  // namespace
