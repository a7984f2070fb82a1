// Term-structure reading of the rate, volatility and dividend-rate curves, the
// compounding codes that turn curve rates into effective rates, and the curve
// bumps of rho and phi, observed through the dated price.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "frame/error_value.h"
#include "frame/num_array.h"
#include "options/qpr_api.h"

namespace {

using XFn = double (*)(QPR_X_ARGS);

// A curve by its shape and row-major values.
struct Curve {
    std::size_t rows, cols;
    std::vector<double> v;
};
Curve flat(double x) { return {1, 1, {x}}; }

kedo::OwnedArray make(const Curve& c) {
    kedo::OwnedArray out(c.rows, c.cols);
    for (std::size_t i = 0; i < c.v.size(); ++i) out.get()->values[i] = c.v[i];
    return out;
}

// One option valued with the dated family; the curves are the only arrays.
struct Deal {
    Curve rate = flat(0.05);
    Curve vol = flat(0.2);
    Curve div_rate = flat(0.0);
    double spot = 100.0, strike = 95.0, expiry = 1.0;
    int16_t cls = 1, model = 0;
    int32_t basis = 0, steps = 0;
    double today = 0.0, spot_date = 0.0, value_date = 0.0;

    double operator()(XFn f) const {
        const kedo::OwnedArray r = make(rate), v = make(vol), q = make(div_rate);
        return f(r.get(), spot, strike, v.get(), expiry, q.get(), cls, model, nullptr, nullptr, nullptr, basis, steps,
                 0, today, spot_date, value_date);
    }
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

enum class Role { rate, vol, div_rate };
const char* role_name(Role r) { return r == Role::rate ? "rate" : r == Role::vol ? "vol" : "div rate"; }
void set(Deal& d, Role r, const Curve& c) { (r == Role::rate ? d.rate : r == Role::vol ? d.vol : d.div_rate) = c; }

TEST(TermCurve, ReadingAtExpiry) {
    // Each curve prices like the 1 x 1 constant of its reading at the expiry,
    // whether it is the rate, the volatility or the dividend rate. Expected
    // readings follow from linear interpolation between the bracketing rows,
    // with the first or last segment extended beyond the ends.
    const Curve two_point{2, 2, {0.5, 0.04, 1.0, 0.05}};
    const Curve three_col{2, 3, {0.5, 9.0, 0.04, 1.0, 9.0, 0.05}};
    const Curve four_col{2, 4, {0.5, 9.0, 0.04, 7.0, 1.0, 9.0, 0.05, 7.0}};
    const Curve four_point{4, 2, {0.25, 0.10, 0.5, 0.20, 1.0, 0.30, 2.0, 0.50}};
    const Curve dated{2, 2, {36000, 0.20, 36730, 0.30}};
    struct Case {
        const char* what;
        Curve curve;
        double t, expected;
    };
    const std::vector<Case> cases = {
        {"1 x 1 constant", flat(0.25), 3.0, 0.25},
        {"column: its first value", {3, 1, {0.25, 0.40, 0.50}}, 2.0, 0.25},
        {"one row of two", {1, 2, {5.0, 0.30}}, 0.5, 0.30},
        {"one row of three: column 2", {1, 3, {5.0, 0.90, 0.30}}, 0.5, 0.30},
        {"between the rows", two_point, 0.75, 0.045},
        {"on the first row", two_point, 0.5, 0.04},
        {"on the last row", two_point, 1.0, 0.05},
        {"beyond the last row: extended", two_point, 2.0, 0.07},
        {"before the first row: extended", two_point, 0.25, 0.035},
        {"three columns: column 1 ignored", three_col, 0.75, 0.045},
        {"three columns, extended", three_col, 2.0, 0.07},
        {"four columns: column 2", four_col, 0.75, 0.045},
        {"inner segment", four_point, 0.75, 0.25},
        {"second inner segment", four_point, 1.5, 0.40},
        {"on an inner row", four_point, 1.0, 0.30},
        {"beyond four rows", four_point, 3.0, 0.70},
        {"before four rows", four_point, 0.1, 0.04},
        {"equal times take the mean", {2, 2, {1.0, 0.2, 1.0, 0.3}}, 1.0, 0.25},
        {"date curve: first date + 365 t", dated, 1.0, 0.25},
        {"date curve, half a year", dated, 0.5, 0.225},
        {"date curve, extended", dated, 3.0, 0.35},
        {"first time 300 is in years", {2, 2, {300.0, 0.04, 400.0, 0.05}}, 1.0, 0.04 + 0.01 * (1.0 - 300.0) / 100.0},
    };
    for (const Case& c : cases)
        for (Role role : {Role::rate, Role::vol, Role::div_rate}) {
            Deal curve;
            curve.expiry = c.t;
            set(curve, role, c.curve);
            Deal constant = curve;
            set(constant, role, flat(c.expected));
            EXPECT_TRUE(near(curve(QPR_XPRICE), constant(QPR_XPRICE), 1e-12 * constant(QPR_XPRICE)))
                << c.what << " as " << role_name(role);
        }
}

TEST(TermCurve, DateCurveIsAnchoredAtItsOwnFirstDate) {
    // With today a date, the expiry becomes a time in years, and a date curve is
    // still read at its own first date + 365 t, not at today + 365 t.
    Deal d;
    d.today = 36500;
    d.expiry = 36865;
    d.vol = {2, 2, {36000, 0.20, 36730, 0.30}};
    Deal constant;
    constant.vol = flat(0.25);
    EXPECT_TRUE(near(d(QPR_XPRICE), constant(QPR_XPRICE), 1e-12));
}

TEST(TermCurve, RateBetweenSpotAndValueTimes) {
    // The effective rate is ln(G(tv) / G(ts)) / T: for continuous compounding
    // (c(tv) tv - c(ts) ts) / T. The spot time is at least 0 and the value time at
    // least the expiry.
    const Curve curve{2, 2, {0.5, 0.04, 1.0, 0.05}};
    struct Case {
        const char* what;
        double today, expiry, spot_date, value_date, rate;
    };
    const Case cases[] = {
        {"spot 0.5, value 1.5", 0, 1.0, 0.5, 1.5, 0.06 * 1.5 - 0.04 * 0.5},
        {"same in dates", 36000, 36365, 36182.5, 36547.5, 0.06 * 1.5 - 0.04 * 0.5},
        {"value before expiry is the expiry", 0, 1.0, 0.0, 0.5, 0.05},
        {"negative spot time is 0", 0, 0.75, -0.5, 0.0, 0.045},
        {"dates 0 with today a date: spot today, value at expiry", 36000, 36365, 0.0, 0.0, 0.05},
    };
    for (const Case& c : cases) {
        Deal d;
        d.rate = curve;
        d.today = c.today;
        d.expiry = c.expiry;
        d.spot_date = c.spot_date;
        d.value_date = c.value_date;
        Deal constant;
        constant.rate = flat(c.rate);
        constant.expiry = c.today > 300 ? (c.expiry - c.today) / 365.0 : c.expiry;
        EXPECT_TRUE(near(d(QPR_XPRICE), constant(QPR_XPRICE), 1e-11)) << c.what;
    }
}

TEST(InterestBasis, GrowthFactorsGiveTheEffectiveRate) {
    // With ts = 0 and tv = T the rate and the dividend rate act as ln(G(T)) / T,
    // continuously compounded. Simple interest (codes 2 and 3) runs on 365 t days
    // over a 360- or 365-day year, compounding whole years beyond 370 days.
    auto simple = [](double r, double t, double year) {
        const double days = 365.0 * t;
        if (days <= 370.0) return 1.0 + r * days / year;
        const double n = std::floor(t);
        return std::pow(1.0 + r * 365.0 / year, n) * (1.0 + r * (t - n) * 365.0 / year);
    };
    struct Case {
        int32_t basis;
        double t;
        double (*growth)(double r, double t);
    };
    const double r = 0.08, q = 0.03;
    const std::vector<Case> cases = {
        {0, 2.0, [](double x, double t) { return std::exp(x * t); }},
        {1, 2.0, [](double x, double t) { return std::exp(x * t); }},
        {4, 1.5, [](double x, double t) { return std::pow(1 + x, t); }},
        {4, 0.25, [](double x, double t) { return std::pow(1 + x, t); }},
        {5, 1.5, [](double x, double t) { return std::pow(1 + x / 2, 2 * t); }},
        {6, 1.5, [](double x, double t) { return std::pow(1 + x / 4, 4 * t); }},
        {7, 1.5, [](double x, double t) { return std::pow(1 + x / 12, 12 * t); }},
    };
    auto check = [](int32_t basis, double t, double gr, double gq) {
        Deal d;
        d.rate = flat(0.08);
        d.div_rate = flat(0.03);
        d.basis = basis;
        d.expiry = t;
        Deal continuous;
        continuous.rate = flat(gr > 0 ? std::log(gr) / t : 0.0);
        continuous.div_rate = flat(gq > 0 ? std::log(gq) / t : 0.0);
        continuous.expiry = t;
        for (XFn f : {QPR_XPRICE, QPR_XDELTA})
            EXPECT_TRUE(near(d(f), continuous(f), 1e-11)) << "basis " << basis << " t " << t;
    };
    for (const Case& c : cases) check(c.basis, c.t, c.growth(r, c.t), c.growth(q, c.t));
    for (double t : {0.5, 1.01, 2.5, 4.25}) {
        check(2, t, simple(r, t, 360.0), simple(q, t, 360.0));
        check(3, t, simple(r, t, 365.0), simple(q, t, 365.0));
    }
    // Codes outside the table give a growth factor of 0: r and q become 0.
    for (int32_t basis : {8, -1, 1000}) check(basis, 1.5, 0.0, 0.0);
}

TEST(InterestBasis, SpotTimeFactorDividesOut) {
    // Simple 365-day interest at 6%: G(2) = 1.06^2 over G(0.5) = 1.03 for an
    // expiry of 1.5 years between spot time 0.5 and value time 2.
    Deal d;
    d.rate = flat(0.06);
    d.basis = 3;
    d.expiry = 1.5;
    d.spot_date = 0.5;
    d.value_date = 2.0;
    Deal continuous;
    continuous.rate = flat(std::log(1.06 * 1.06 / 1.03) / 1.5);
    continuous.expiry = 1.5;
    EXPECT_TRUE(near(d(QPR_XPRICE), continuous(QPR_XPRICE), 1e-11));
}

TEST(CurveBumps, RhoAndPhiShiftEveryValueElement) {
    // Rho and phi add 0.0025 to every element outside the time column (or to a
    // 1 x 1 value): a curve then gives the sensitivity of the constant of its
    // reading. A single column of several rows is not bumped: its sensitivity is 0.
    struct Case {
        const char* what;
        Curve curve;
        double reading;  // at the expiry of 1.5 years
    };
    const std::vector<Case> cases = {
        {"1 x 1", flat(0.045), 0.045},
        {"two columns", {2, 2, {0.5, 0.04, 1.0, 0.05}}, 0.06},
        {"three columns", {2, 3, {0.5, 0.7, 0.04, 1.0, 0.8, 0.05}}, 0.06},
        {"one row of two", {1, 2, {3.0, 0.045}}, 0.045},
        {"date curve", {2, 2, {40000, 0.02, 40365, 0.04}}, 0.05},
    };
    for (const Case& c : cases)
        for (int16_t model : {0, 8, 1}) {
            Deal d;
            d.model = model;
            d.expiry = 1.5;
            d.steps = 40;
            d.rate = c.curve;
            d.div_rate = c.curve;
            Deal constant = d;
            constant.rate = flat(c.reading);
            constant.div_rate = flat(c.reading);
            EXPECT_TRUE(near(d(QPR_XRHO), constant(QPR_XRHO), 1e-10)) << c.what << " model " << model;
            EXPECT_TRUE(near(d(QPR_XPHI), constant(QPR_XPHI), 1e-10)) << c.what << " model " << model;
        }
    for (int16_t model : {0, 8, 1}) {
        Deal d;
        d.model = model;
        d.steps = 40;
        d.rate = {3, 1, {0.05, 0.06, 0.07}};
        d.div_rate = {3, 1, {0.01, 0.02, 0.03}};
        EXPECT_EQ(d(QPR_XRHO), 0.0) << "model " << model;
        EXPECT_EQ(d(QPR_XPHI), 0.0) << "model " << model;
    }
    // The tree models bump the volatility curve for kappa in the same way.
    Deal tree;
    tree.model = 1;
    tree.steps = 40;
    tree.vol = {2, 2, {0.5, 0.2, 1.0, 0.3}};
    Deal constant = tree;
    constant.vol = flat(0.3);
    EXPECT_TRUE(near(tree(QPR_XKAPPA), constant(QPR_XKAPPA), 1e-10));
}

}  // namespace

// A rate that is not a finite number, scalar or inside a curve, is not read
// as a zero rate: the valuation fails with the function's error result.
// kedo call QPR_PRICE nan 100 100 0.2 1 0 1 0 gave the zero-rate price.
TEST(UnreadableRates, NonFiniteRatesFailTheValuation) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        Curve rate, div_rate;
        int16_t model;
    };
    const Case cases[] = {
        {"NaN interest rate, closed form", flat(nan), flat(0.0), 0},
        {"NaN interest rate, tree", flat(nan), flat(0.0), 1},
        {"NaN dividend rate", flat(0.05), flat(nan), 0},
        {"-inf dividend rate", flat(0.05), flat(-inf), 0},
        {"+inf interest rate", flat(inf), flat(0.0), 1},
        {"NaN inside a rate curve", {2, 2, {0.5, 0.04, 2.0, nan}}, flat(0.0), 0},
        {"NaN time in a dividend curve", flat(0.05), {2, 2, {nan, 0.01, 2.0, 0.02}}, 1},
    };
    for (const Case& c : cases) {
        Deal d;
        d.rate = c.rate;
        d.div_rate = c.div_rate;
        d.model = c.model;
        for (XFn f : {QPR_XPRICE, QPR_XDELTA, QPR_XRHO, QPR_XPHI})
            EXPECT_TRUE(kedo::is_error(d(f))) << c.what << " gave " << d(f);
    }
    EXPECT_TRUE(kedo::is_error(QPR_PRICE(nan, 100, 100, 0.2, 1, 0, 1, 0)));
    EXPECT_TRUE(kedo::is_error(QPR_PRICE(0.05, 100, 100, 0.2, 1, -inf, 1, 0)));
    EXPECT_FALSE(kedo::is_error(QPR_PRICE(0.05, 100, 100, 0.2, 1, 0, 1, 0)));
}
