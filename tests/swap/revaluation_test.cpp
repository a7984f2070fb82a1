// Swap legs, FRAs and margins valued on a curve, by identities: a par fixed
// leg with both exchanges is worth 0 on its effective date; a floater with a
// final exchange is worth DF(t_0) x nominal; margins, multipliers, known
// fixings, equal coupons, premiums and spreads each add what they should;
// the FRA settlement types; the margin's annuity.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "swap/curve_fixture.h"
#include "frame/num_array.h"
#include "kedo/kedoswap.h"

using swap_test::curve_table;
using swap_test::table;

namespace {

constexpr double s = 45306;  // spot: Monday 15 January 2024
constexpr double nominal = 1e6;

std::vector<double> every(double step, double last) { return swap_test::every(s, step, last); }

// 5 percent compounded `m` times a year, nodes every 73 days to 12 years.
kedo::OwnedArray curve_at(double rate, double m) {
    return curve_table(s, every(73, 4380), [=](double d) { return std::pow(1 + rate / m, -m * d / 365); });
}

const kedo::NumArray* curve() {
    static const kedo::OwnedArray c = curve_at(0.05, 2);
    return c.get();
}

double df(double date, const kedo::NumArray* c = curve()) {
    const kedo::ScalarArray d(date);
    return QWR_CALC_DF(d.get(), c, 2, 1)->values[0];
}

// A leg with every argument named; the tests change what they need.
struct Leg {
    double value = s, effective = s + 30, maturity = s + 30 + 1826, first = 0;
    int16_t cycle = 1, cpa = 2, rule = 1, hol_rule = 3, add_on_vd = 0, type = 0;
    double cpn = 0.05, nom = nominal;
    int16_t rounding = 0;
    double tax = 0;
    int16_t eq = 0, exchange = 0;
    double premium_date = 0, premium = 0;
    const kedo::NumArray* curr = curve();
    int16_t technique = 2, kind = 1;
    double margin = 0, mult = 1, spread = 0;

    double value_of() const {
        return QWR_REVAL_SWAP_LEG(value, effective, maturity, first, cycle, cpa, rule, hol_rule, nullptr, nullptr,
                                  nullptr, add_on_vd, type, cpn, nom, rounding, tax, eq, exchange, premium_date,
                                  premium, curr, technique, kind, margin, mult, spread);
    }
    // The same schedule for the exact queries (valued from the effective date).
    double par_rate() const {
        return QWR_SWAP_EXACT(effective, maturity, cycle, cpa, rule, type, 0, curr, technique, kind, hol_rule, nullptr);
    }
    double annuity(double with_spread = 0) const {
        return QWR_ANNUITY_EXACT(effective, maturity, cycle, cpa, rule, type, 0, curr, technique, kind, hol_rule,
                                 nullptr, with_spread);
    }
};

TEST(SwapLeg, AParFixedLegWithBothExchangesIsWorthNothingOnItsEffectiveDate) {
    Leg leg;
    leg.value = leg.effective;
    leg.add_on_vd = 1;  // the initial exchange on the value date counts
    leg.exchange = 3;
    leg.cpn = leg.par_rate();
    ASSERT_GT(leg.cpn, 0.04);
    EXPECT_NEAR(leg.value_of(), 0.0, 1e-8 * nominal);
    // Without the add-on the initial exchange is already past.
    leg.add_on_vd = 0;
    EXPECT_NEAR(leg.value_of(), nominal * df(leg.effective), 1e-8 * nominal);
    // Off par the coupons' present value is left: (c - par) x annuity.
    leg.add_on_vd = 1;
    leg.cpn += 0.01;
    EXPECT_NEAR(leg.value_of(), 0.01 * nominal * leg.annuity(), 1e-8 * nominal);
}

// Forward-starting floaters on actual/360 and actual/365: each forward rate
// is the period's own, so the coupons telescope to DF(t_0) - DF(t_n).
TEST(SwapLeg, AFloaterWithAFinalExchangeIsWorthItsStartFactor) {
    for (int16_t type : {2, 3}) {
        SCOPED_TRACE(type);
        Leg leg;
        leg.effective = s + 45;
        leg.maturity = s + 45 + 1096;
        leg.cpa = 4;
        leg.type = type;
        leg.eq = -1;
        leg.cpn = 0;
        leg.exchange = 2;
        const double start = df(leg.effective), end = df(leg.maturity);
        EXPECT_NEAR(leg.value_of(), nominal * start, 1e-9 * nominal);
        // A margin earns its annuity, a multiplier scales the forward rates.
        leg.margin = 0.001;
        EXPECT_NEAR(leg.value_of(), nominal * start + 0.001 * nominal * leg.annuity(), 1e-9 * nominal);
        leg.margin = 0;
        leg.mult = 2;
        EXPECT_NEAR(leg.value_of(), nominal * end + 2 * nominal * (start - end), 1e-9 * nominal);
        // A known first fixing replaces the first forward rate.
        leg.mult = 1;
        leg.cpn = 0.04;
        const kedo::NumArray* dates = QWR_CREATEDATES(leg.value, leg.effective, leg.maturity, 0, 1, 4, 1, 3, nullptr,
                                                      nullptr, nullptr, 0);
        const double t0 = dates->values[0], t1 = dates->values[1];
        ASSERT_EQ(t0, leg.effective);
        const double first = QWR_ACCRUED(t0, t1, type, 0.04, 1.0, 0, 0, 0, 4);
        EXPECT_NEAR(leg.value_of(), nominal * df(t1) * (1 + first), 1e-9 * nominal);
    }
}

TEST(SwapLeg, EqualCouponsPremiumsAndFailedSchedules) {
    Leg leg;
    leg.eq = 1;  // each coupon rate / cpa
    const kedo::NumArray* dates =
        QWR_CREATEDATES(leg.value, leg.effective, leg.maturity, 0, 1, 2, 1, 3, nullptr, nullptr, nullptr, 0);
    std::vector<double> t;
    for (std::size_t i = 0; i < dates->rows && dates->values[i] != 0; ++i) t.push_back(dates->values[i]);
    ASSERT_EQ(t.size(), 11u);
    double sum = 0;
    for (std::size_t k = 1; k < t.size(); ++k) sum += df(t[k]);
    EXPECT_NEAR(leg.value_of(), 0.025 * nominal * sum, 1e-8 * nominal);

    // A premium after the value date is added at its date; on the value
    // date only with the add-on.
    leg.eq = 0;
    const double coupons = leg.value_of();
    leg.premium = 5000;
    leg.premium_date = s + 100;
    EXPECT_NEAR(leg.value_of(), coupons + 5000 * df(s + 100), 1e-8 * nominal);
    leg.premium_date = leg.value;
    EXPECT_NEAR(leg.value_of(), coupons, 1e-8 * nominal);
    leg.add_on_vd = 1;
    EXPECT_NEAR(leg.value_of(), coupons + 5000, 1e-8 * nominal);

    // No schedule (coupon cycle 7): the exchanges alone.
    Leg broken;
    broken.cycle = 7;
    broken.exchange = 3;
    EXPECT_NEAR(broken.value_of(), nominal * (df(broken.maturity) - df(broken.effective)), 1e-8 * nominal);
}

// The 5 percent semi-annual curve with a spread of 1 percent compounded
// semi-annually is the 6 percent curve: for coupons and principal alike.
TEST(SwapLeg, ASpreadIsAddedToTheZeroRateCompoundedCpaTimesAYear) {
    const kedo::OwnedArray six = curve_at(0.06, 2);
    Leg leg;
    leg.exchange = 3;
    leg.spread = 0.01;
    Leg plain = leg;
    plain.spread = 0;
    plain.curr = six.get();
    EXPECT_NEAR(leg.value_of(), plain.value_of(), 1e-7 * nominal);
    // A spread of -1 or below leaves the coupons alone.
    leg.exchange = 0;
    leg.spread = -1.5;
    Leg base;
    EXPECT_EQ(leg.value_of(), base.value_of());
}

TEST(SwapLeg, UnusableCurvesGiveZero) {
    const kedo::OwnedArray two_columns = table({{s, 1.0}, {s + 4000, 0.6}});
    struct Case {
        const char* name;
        const kedo::NumArray* curve;
        int16_t kind;
    };
    const Case cases[] = {
        {"no curve", nullptr, 1}, {"curve kind 0", curve(), 0}, {"curve kind 3", curve(), 3}, {"yields off two columns", two_columns.get(), 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Leg leg;
        leg.exchange = 3;
        leg.curr = c.curve;
        leg.kind = c.kind;
        EXPECT_EQ(leg.value_of(), 0.0);
    }
}

TEST(Fra, SettlementTypes) {
    const double from = s + 90, to = s + 180, traded = 0.045;
    const double forward = QWR_CALC_FRA(from, to, 360, curve(), 2, 1);
    const double settlement = (forward - traded) * 90 * nominal / 360;
    ASSERT_GT(std::fabs(settlement), 100.0);
    struct Case {
        int16_t type;
        double value;
    };
    const Case cases[] = {{0, df(to) * settlement}, {1, df(from) * settlement}, {2, settlement}, {3, 0.0}, {-1, 0.0}};
    for (const Case& c : cases)
        EXPECT_NEAR(QWR_REVAL_FRA(from, to, 360, curve(), 2, 1, traded, nominal, c.type), c.value, 1e-9 * nominal)
            << c.type;
    EXPECT_EQ(QWR_REVAL_FRA(from, to, 0, curve(), 2, 1, traded, nominal, 2), 0.0);
    // An unusable curve gives 0, the undiscounted type too (its forward rate
    // cannot be read).
    for (int16_t type : {0, 2}) {
        EXPECT_EQ(QWR_REVAL_FRA(from, to, 360, nullptr, 2, 1, traded, nominal, type), 0.0);
        EXPECT_EQ(QWR_REVAL_FRA(from, to, 360, curve(), 2, 3, traded, nominal, type), 0.0);
    }
}

TEST(Margin, TheAnnuityOfOnePercentOn100AndTheMarginThatGivesAValue) {
    const Leg leg;
    auto margin = [&](double spread, double fwd_reval, const kedo::NumArray* c) {
        return QWR_CALC_MARGIN(leg.effective, leg.maturity, leg.cycle, leg.cpa, leg.rule, leg.type, 0, c, 2, 1,
                               leg.hol_rule, nullptr, spread, fwd_reval);
    };
    for (double spread : {0.0, 0.002}) {
        SCOPED_TRACE(spread);
        const double annuity = margin(spread, -999, curve());
        EXPECT_NEAR(annuity, 100 * leg.annuity(spread), 1e-12);
        EXPECT_NEAR(margin(spread, 12345.0, curve()), 12345.0 / annuity, 1e-12);
    }
    EXPECT_EQ(margin(0, -999, nullptr), 0.0);
    EXPECT_EQ(margin(0, 12345.0, nullptr), 0.0);
}

}  // namespace
