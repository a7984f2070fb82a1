// The rate tree through its table: without mean reversion 2m + 1 nodes and
// branching 1/6, 2/3, 1/6; the fit of each level to the curve (the
// Arrow-Debreu prices of level m sum to P(0, m dt)); reach probabilities
// summing to 1; branches shifted where rates would go negative and turned
// by mean reversion, which caps the width; bond values at the root and, on
// a tree without volatility, of every bond type against their closed forms;
// the centre row; the failure values.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "frame/error_value.h"
#include "swap/curve_fixture.h"
#include "frame/num_array.h"
#include "kedo/kedoswap.h"
#include "swap/tree_fixture.h"

using swap_test::TermTree;

namespace {

constexpr double s = 45306;  // spot: Monday 15 January 2024
constexpr double input_failure = 99999999.9;

// A deposit curve of rising rates to 10 years, kept under a storage key.
const NumArray* rising_curve_key() {
    static const kedo::ScalarArray key = [] {
        const kedo::OwnedArray deposits = swap_test::table({{s, s + 30, 3.0},
                                                            {s, s + 91, 3.1},
                                                            {s, s + 182, 3.2},
                                                            {s, s + 365, 3.4},
                                                            {s, s + 730, 3.7},
                                                            {s, s + 1826, 4.1},
                                                            {s, s + 3652, 4.5}});
        QWR_CREATE_ZERO(deposits.get(), s, 365, 0, 0, nullptr, 4242);
        return kedo::ScalarArray(4242);
    }();
    return key.get();
}

// P(0, t) of the flat 5% or read off a curve at spot + 365 t.
double curve_factor(const NumArray* curve, double t) {
    if (curve == swap_test::flat_rate()) return std::exp(-0.05 * t);
    const kedo::ScalarArray d(s + 365 * t);
    return QWR_CALC_DF(d.get(), curve, 2, 1)->values[0];
}

double sum_column(const std::vector<std::vector<double>>& rows, int c) {
    double x = 0;
    for (const auto& r : rows) x += r[c];
    return x;
}

TEST(RateTree, WithoutMeanReversionEachLevelAddsTwoNodesAndBranchesEvenly) {
    for (int16_t m : {0, 1, 4, 8}) {
        SCOPED_TRACE(m);
        TermTree tree;
        tree.a = 0;
        tree.vol = 0.1;  // 0.5% absolute on the 5% rate: no rate goes negative
        tree.steps = m;
        const auto nodes = tree.nodes();
        ASSERT_EQ(nodes.size(), 2u * m + 1);
        EXPECT_EQ(tree.rows().size(), nodes.size() + 5);
        const double dx = std::sqrt(3.0) * std::sqrt(tree.dt) * 0.005;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const auto& n = nodes[i];
            EXPECT_EQ(n[2], 0.0);
            EXPECT_EQ(n[3], 1.0 / 6);
            EXPECT_EQ(n[4], 2.0 / 3);
            EXPECT_EQ(n[5], 1.0 / 6);
            EXPECT_EQ(n[6], 0.0);
            if (i > 0) {
                EXPECT_NEAR(nodes[i - 1][0] - n[0], dx, 1e-15);
            }
        }
        EXPECT_NEAR(sum_column(nodes, 1), 1.0, 1e-14);  // reach probabilities
    }
}

TEST(RateTree, ArrowDebreuPricesOfEachLevelDiscountToTheCurve) {
    const NumArray* key = rising_curve_key();
    for (const NumArray* curve : {swap_test::flat_rate(), key}) {
        for (int16_t model : {2, 3}) {
            for (int16_t m : {1, 7, 20}) {
                SCOPED_TRACE(testing::Message() << "model " << model << " level " << m);
                TermTree tree;
                tree.curve = curve;
                tree.model = model;
                tree.steps = m;
                const auto nodes = tree.nodes();
                EXPECT_NEAR(sum_column(nodes, 1), curve_factor(curve, m * tree.dt), 1e-14);
                // Models 0 and 1 show the reach probabilities of the same nodes.
                tree.model = model - 2;
                EXPECT_NEAR(sum_column(tree.nodes(), 1), 1.0, 1e-13);
            }
        }
    }
    // The first-order discretisation branches differently.
    TermTree exact, first_order;
    exact.steps = first_order.steps = 12;
    exact.a = first_order.a = 0.5;
    first_order.model = 1;
    EXPECT_NE(exact.nodes()[0][2 + 2], first_order.nodes()[0][2 + 2]);
}

// Where a node's lowest child would have a negative rate its branch moves up
// (children j + 2, j + 1, j) when the moved branch still has probabilities
// in [0, 1] for the node's drift, and stays where it is otherwise; mean
// reversion turns the top branches down (children j, j - 1, j - 2) once a
// node drifts more than half a node, and so caps the width of the levels.
TEST(RateTree, BranchesShiftAboveZeroRatesAndTurnWithMeanReversion) {
    static const kedo::ScalarArray one_percent(0.01);
    auto probabilities = [](double e) {
        return std::vector<double>{1.0 / 6 + (e * e + e) / 2, 2.0 / 3 - e * e, 1.0 / 6 + (e * e - e) / 2};
    };
    // Without mean reversion a move up would leave the drift a whole node
    // below the middle child: the branch stays even, its lowest child below 0.
    TermTree flat;
    flat.curve = one_percent.get();
    flat.a = 0;
    flat.vol = 1.0;  // 1% absolute
    flat.steps = 6;
    const auto bottom = flat.nodes().back();
    EXPECT_LT(bottom[0] - std::sqrt(3.0) * std::sqrt(flat.dt) * 0.01, 0.0);
    EXPECT_EQ(std::vector<double>(bottom.begin() + 2, bottom.begin() + 7),
              (std::vector<double>{0, 1.0 / 6, 2.0 / 3, 1.0 / 6, 0}));

    // With mean reversion 0.5 on quarterly steps a node j below the centre
    // drifts up by eta = -M j nodes, M = e^{-a dt} - 1.
    TermTree reverting = flat;
    reverting.a = 0.5;
    reverting.centre = 20;  // the j = 0 node on row 20
    const auto rows = reverting.rows();
    const double m = std::expm1(-0.5 * 0.25);
    const double dx = std::sqrt(3.0) * std::sqrt(-std::expm1(-2 * 0.5 * 0.25) / (2 * 0.5)) * 0.01;
    const auto& one_below = rows[19 + 1];
    const auto& two_below = rows[19 + 2];
    ASSERT_LT(one_below[0] - dx, 0.0);
    ASSERT_LT(two_below[0] - dx, 0.0);
    // Two below: eta - 1 = -0.77 has probabilities, so the branch moves up.
    EXPECT_EQ(std::vector<double>(two_below.begin() + 2, two_below.begin() + 5), probabilities(-2 * m - 1));
    EXPECT_EQ(two_below[5], 0.0);
    // One below: eta - 1 = -0.88 has none, so it stays (children j + 1 to j - 1).
    EXPECT_EQ(one_below[2], 0.0);
    EXPECT_EQ(std::vector<double>(one_below.begin() + 3, one_below.begin() + 6), probabilities(-m));

    TermTree strong;
    strong.a = 1;
    strong.dt = 1;  // M = e^-1 - 1: a node off the centre drifts more than half a node
    strong.vol = 0.1;
    for (int16_t m : {1, 2, 10}) {
        strong.steps = m;
        const auto level = strong.nodes();
        ASSERT_EQ(level.size(), 3u) << m;
        const double e = std::expm1(-1.0) + 1;  // the top node's drift less the move of k = -1
        EXPECT_DOUBLE_EQ(level[0][4], 1.0 / 6 + (e * e + e) / 2);
        EXPECT_DOUBLE_EQ(level[0][5], 2.0 / 3 - e * e);
        EXPECT_DOUBLE_EQ(level[0][6], 1.0 / 6 + (e * e - e) / 2);
        EXPECT_EQ(level[0][3], 0.0);
    }
}

// At the root a zero-coupon bond is worth 100 P(0, T); a credit spread adds
// to its annually compounded zero rate; a coupon bond is its coupons'
// present value.
TEST(RateTree, BondsAtTheRootAreWorthTheirCurveValue) {
    const NumArray* key = rising_curve_key();
    for (const NumArray* curve : {swap_test::flat_rate(), key}) {
        TermTree zero;
        zero.curve = curve;
        zero.steps = 0;
        zero.years = 4.5;
        const double p = curve_factor(curve, 4.5);
        EXPECT_NEAR(zero.nodes()[0][7], 100 * p, 1e-12);
        const kedo::ScalarArray spread(0.01);
        zero.spread = spread.get();
        EXPECT_NEAR(zero.nodes()[0][7], 100 * std::pow(std::pow(p, -1 / 4.5) + 0.01, -4.5), 1e-12);

        TermTree bond = zero;
        bond.spread = nullptr;
        const kedo::ScalarArray coupon(6);
        bond.coupon = coupon.get();
        bond.cpa = 2;
        double pv = 100 * p;
        for (double t = 0.5; t <= 4.5; t += 0.5) pv += 3 * curve_factor(curve, t);
        EXPECT_NEAR(bond.nodes()[0][7], pv, 1e-11);
        // Coupon rows more than 999999.9 years from every coupon date never
        // match: no coupons, the redemption alone.
        const kedo::OwnedArray far = swap_test::table({{6, 2e6}, {7, -3e6}});
        bond.coupon = far.get();
        EXPECT_NEAR(bond.nodes()[0][7], 100 * p, 1e-12);
    }
}

// The closed forms on a tree without volatility, where every node of level
// N prices as the curve does from time t = N dt: P(t, T) = e^{-r (T - t)}.
struct BondCase {
    const char* what;
    int16_t type, cpa;
    double years;
    bool coupon_table, spread_table;
};

// The nearest row (value, time) to x, skipping rows of two zeros.
double nearest(const std::vector<std::vector<double>>& rows, double x) {
    double best = 0, d = 999999.9;
    bool found = false;
    for (const auto& r : rows) {
        if (r[0] == 0 && r[1] == 0) continue;
        const double e = std::fabs(r[1] - x);
        if (found ? e < d : e <= d) found = true, d = e, best = r[0];
    }
    return best;
}

double closed_form(const BondCase& c, double t, const std::vector<std::vector<double>>& coupons,
                   const std::vector<std::vector<double>>& spreads, double redemption) {
    const double r = 0.05;
    const double maturity = c.type % 2 ? c.years : t + c.years;
    if (c.type < 1 || c.type > 8 || maturity < t) return 0;
    const double m = c.cpa > 0 ? c.cpa : 1;
    const double spread = c.spread_table ? nearest(spreads, t) : 0;
    auto price = [&](double when) {
        const double p = std::exp(-r * (when - t));
        const double y = when - t;
        return spread == 0 || y == 0 ? p : std::pow(std::pow(p, -1 / (m * y)) + spread / m, -m * y);
    };
    auto rate = [&](double when) { return c.coupon_table ? nearest(coupons, when) : 5.0; };
    std::vector<double> times;
    double phi = 1;
    if (c.cpa <= 0) {
        times.push_back(maturity);
    } else {
        const double x = std::round((maturity - t) * c.cpa * 1e9) / 1e9;
        const double n = std::trunc(x);
        phi = x - n;
        const int count = phi > 0 || n == 0 ? static_cast<int>(n) + 1 : static_cast<int>(n);
        if (!(phi > 0 || n == 0)) phi = 1;
        for (int i = count - 1; i >= 0; --i) times.push_back(maturity - i / m);
    }
    const double w = c.cpa > 0 ? 1 / m : 1;
    double sum = 0;
    for (double when : times) sum += w * (c.type <= 4 ? rate(when) : 1) * price(when);
    if (c.type <= 4) {
        double v = sum + redemption * price(maturity);
        if ((c.type == 3 || c.type == 4) && c.cpa > 0) v -= (1 - phi) * rate(times[0]) / c.cpa;
        return v;
    }
    double annuity = sum;
    if (c.cpa > 0) annuity -= (1 - phi) / c.cpa;
    double v = (1 - price(maturity)) / annuity;
    if (c.type >= 7) v *= price(times[0]) * w * 100;
    return v;
}

TEST(RateTree, EveryBondTypeAtTheNodesOfATreeWithoutVolatility) {
    const std::vector<std::vector<double>> coupons = {{4, 1.5}, {0, 0}, {6, 3}};
    const std::vector<std::vector<double>> spreads = {{0.01, 0}, {0.02, 5}};
    const kedo::OwnedArray coupon_table = swap_test::table(coupons), spread_table = swap_test::table(spreads);
    const BondCase cases[] = {
        {"fixed dirty", 1, 2, 3.3, false, false},         {"rolling dirty", 2, 2, 2.3, false, false},
        {"fixed clean", 3, 2, 3.3, true, false},          {"rolling clean", 4, 4, 2.3, true, true},
        {"fixed swap rate", 5, 2, 3.3, false, false},     {"rolling swap rate", 6, 1, 2.3, false, true},
        {"fixed coupon", 7, 2, 3.3, false, false},        {"rolling coupon", 8, 4, 2.0, false, false},
        {"zero-coupon clean", 3, 0, 3.3, false, true},    {"swap coupon, one payment", 7, 0, 3.3, false, false},
        {"fixed, whole periods", 3, 2, 3.0, true, false}, {"matured", 1, 2, 0.5, false, false},
        {"unknown type", 9, 2, 3.3, false, false},
    };
    for (const BondCase& c : cases) {
        SCOPED_TRACE(c.what);
        TermTree tree;
        tree.vol = 0;
        tree.steps = 4;  // t = 1
        tree.type = c.type;
        tree.cpa = c.cpa;
        tree.years = c.years;
        const kedo::ScalarArray five(5);
        tree.coupon = c.coupon_table ? coupon_table.get() : five.get();
        tree.spread = c.spread_table ? spread_table.get() : nullptr;
        const auto rows = tree.rows();
        ASSERT_EQ(rows.size(), 9u + 5);
        const double expected = closed_form(c, 1.0, coupons, spreads, tree.redemption);
        for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(rows[i][7], expected, 1e-12 * (1 + std::fabs(expected))) << i;
    }
}

// 47 steps of 3/47 years end a rounding error before 3 years: the level
// still counts the coupons of 3 years, not a fifth one due at once.
TEST(RateTree, ALevelARoundingErrorOffACouponDateCountsItsCoupons) {
    TermTree tree;
    tree.vol = 0;
    tree.dt = 3.0 / 47;
    tree.steps = 47;
    ASSERT_NE(47 * tree.dt, 3.0);
    tree.cpa = 2;
    const kedo::ScalarArray coupon(5);
    tree.coupon = coupon.get();
    double dirty = 100 * std::exp(-0.05 * 2);
    for (int k = 1; k <= 4; ++k) dirty += 2.5 * std::exp(-0.05 * 0.5 * k);
    for (int16_t type : {1, 3}) {  // no accrued coupon either
        tree.type = type;
        EXPECT_NEAR(tree.nodes()[0][7], dirty, 1e-11) << type;
    }
}

// Zero rows before the table put the j = 0 node on row Centre Row (counted
// from 1); as many rows plus five follow; no padding to 120 rows.
TEST(RateTree, TheCentreRowPlacesTheZeroNode) {
    TermTree tree;
    tree.vol = 0.1;
    tree.steps = 6;  // 13 nodes, 7 of them at j >= 0
    struct Case {
        int16_t centre;
        std::size_t leading;
    };
    for (const Case& c : {Case{10, 3}, Case{7, 0}, Case{2, 0}, Case{-4, 0}, Case{107, 100}, Case{108, 0}}) {
        SCOPED_TRACE(c.centre);
        tree.centre = c.centre;
        const auto rows = tree.rows();
        ASSERT_EQ(rows.size(), 2 * c.leading + 13 + 5);
        for (std::size_t r = 0; r < c.leading; ++r)
            for (double x : rows[r]) EXPECT_EQ(x, 0.0);
        // The node rows, highest rate first, with j = 0 the 7th of them.
        const auto nodes = tree.nodes();
        EXPECT_EQ(rows[c.leading], nodes.front());
        EXPECT_EQ(rows[c.leading + 6], nodes[6]);
        for (std::size_t r = c.leading + 13; r < rows.size(); ++r)
            for (double x : rows[r]) EXPECT_EQ(x, 0.0);
    }
}

TEST(RateTree, FailureValues) {
    struct Case {
        const char* what;
        void (*change)(TermTree&);
        double value;
    };
    static const kedo::ScalarArray negative_rate(-0.01);
    static const NumArray* negative = negative_rate.get();
    const Case cases[] = {
        {"time step 0", [](TermTree& t) { t.dt = 0; }, input_failure},
        {"negative time step", [](TermTree& t) { t.dt = -0.5; }, input_failure},
        {"negative steps", [](TermTree& t) { t.steps = -1; }, input_failure},
        {"negative volatility", [](TermTree& t) { t.vol = -0.2; }, input_failure},
        {"a negative short rate makes a negative volatility", [](TermTree& t) { t.curve = negative; }, input_failure},
        {"more nodes than rows", [](TermTree& t) { t.a = 0, t.vol = 0.001, t.steps = 263, t.centre = 364; },
         kedo::ERROR_VALUE},
        {"more coupons than a bond value takes", [](TermTree& t) { t.cpa = 12, t.years = 6000; }, kedo::ERROR_VALUE},
        {"a curve kind that cannot be read", [](TermTree& t) { t.curve = rising_curve_key(), t.kind = 3; },
         kedo::ERROR_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TermTree tree;
        c.change(tree);
        EXPECT_EQ(tree.single(), c.value);
    }
    // 525 nodes still fit the 625 rows after 100 leading rows.
    TermTree widest;
    widest.a = 0;
    widest.vol = 0.001;
    widest.steps = 262;
    widest.centre = 363;
    EXPECT_EQ(widest.rows().size(), 625u);
    // Steps 0 is the root alone; an empty time interval is a step of a year.
    TermTree root;
    root.steps = 0;
    EXPECT_EQ(root.nodes().size(), 1u);
    TermTree year;
    year.dt = 1;
    const NumArray* empty = nullptr;
    const NumArray* with_empty = QWR_CREATE_TERM_TREE(year.vol, year.a, empty, year.steps, 0, 0, year.curve, 2, 1, 0,
                                                      nullptr, year.years, year.redemption, 1, nullptr);
    const std::vector<double> first(with_empty->values, with_empty->values + 8);
    EXPECT_EQ(first, year.rows()[0]);
}

}  // namespace
