// The binomial tree of the early-exercise models (1, 3, 5, 7) through the X
// family: step counts and the two-tree mean, the European floor, convergence,
// discrete dividends, fugit, the 100-minus tree and the tree Greeks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "frame/error_value.h"
#include "options/qpr_api.h"

namespace {

using kedo::ERROR_VALUE;
using kedo::FixedArray;
using kedo::ScalarArray;
using XFunction = double (*)(QPR_X_ARGS);

bool is_error(double x) { return kedo::is_error(x); }

// One valuation through the X family with times in years (today 0).
struct Option {
    double rate = 0.05;
    double spot = 100.0;
    double strike = 100.0;
    double vol = 0.2;
    double expiry = 1.0;
    double div_rate = 0.0;
    int16_t option_class = 1;
    int16_t model = 1;
    int32_t steps = 0;
    const NumArray* amounts = nullptr;
    const NumArray* times = nullptr;
    int32_t div_type = 0;
    double spot_date = 0.0;
    double value_date = 0.0;

    double operator()(XFunction f) const {
        const ScalarArray r(rate), v(vol), q(div_rate);
        return f(r.get(), spot, strike, v.get(), expiry, q.get(), option_class, model, amounts, times, nullptr, 0,
                 steps, div_type, 0.0, spot_date, value_date);
    }
    double price() const { return (*this)(QPR_XPRICE); }

    Option steps_(int32_t n) const { Option o = *this; o.steps = n; return o; }
    Option spot_(double s) const { Option o = *this; o.spot = s; return o; }
    Option model_(int16_t m) const { Option o = *this; o.model = m; return o; }
    Option dividends_(const NumArray* a, const NumArray* t) const {
        Option o = *this;
        o.amounts = a;
        o.times = t;
        return o;
    }
};

// Restores the default step count that a test found.
class DefaultStepsGuard {
public:
    DefaultStepsGuard() : saved_(QPR_SETOPTSTEP(0)) {}
    ~DefaultStepsGuard() { QPR_SETOPTSTEP(saved_); }

private:
    int32_t saved_;
};

struct Quantity {
    const char* name;
    XFunction f;
};

const Quantity tree_outputs[] = {
    {"price", QPR_XPRICE}, {"delta", QPR_XDELTA}, {"gamma", QPR_XGAMMA}, {"fugit", QPR_XFUGIT}};

const Quantity all_quantities[] = {
    {"price", QPR_XPRICE},       {"delta", QPR_XDELTA},
    {"gamma", QPR_XGAMMA},       {"rho", QPR_XRHO},
    {"phi", QPR_XPHI},           {"theta", QPR_XTHETA},
    {"theta2", QPR_XTHETA2},     {"kappa", QPR_XKAPPA},
    {"delta decay", QPR_XDELTA_DECAY}, {"delta decay2", QPR_XDELTA_DECAY2},
    {"elasticity", QPR_XELASTICITY},   {"fugit", QPR_XFUGIT}};

// An at-the-money American put with a cash dividend half way: early exercise
// and a dividend segment, so every tree output depends on the step count.
class TreeSteps : public ::testing::Test {
protected:
    TreeSteps() {
        amount[0] = 2.0;
        when[0] = 0.5;
        put = Option{.rate = 0.06, .option_class = 0}.dividends_(amount.get(), when.get());
    }
    FixedArray<1> amount{1, 1}, when{1, 1};
    Option put;
};

TEST_F(TreeSteps, DefaultIsFortyTwo) { EXPECT_EQ(QPR_SETOPTSTEP(0), 42); }

// A positive count n runs trees of n/2 and n/2 - 1 steps and averages them; a
// negative count runs one tree of |n| steps; counts below 3 become 4 (even)
// or 3 (odd).
TEST_F(TreeSteps, CountsSelectTheTrees) {
    struct Case {
        int32_t steps;
        int32_t first;   // one-tree count
        int32_t second;  // 0: no second tree
    };
    const Case cases[] = {
        {0, -21, -20},  // the default 42
        {42, -21, -20},
        {84, -42, -41},
        {5, -4, -3},  // 2 and 1 steps, raised to 4 and 3
        {2, -3, -4},  // 1 and 0 steps
        {1, -4, -3},  // 0 and -1 steps
        {-1, -3, 0},
        {-2, -4, 0},
    };
    for (const Quantity& q : tree_outputs) {
        for (const Case& c : cases) {
            const double a = put.steps_(c.first)(q.f);
            const double expected = c.second == 0 ? a : (a + put.steps_(c.second)(q.f)) / 2.0;
            EXPECT_EQ(put.steps_(c.steps)(q.f), expected) << q.name << " steps " << c.steps;
        }
    }
    // -42 is one tree of 42 steps, not the 21/20 mean.
    EXPECT_NE(put.steps_(-42).price(), put.steps_(42).price());
}

TEST_F(TreeSteps, SetOptStepChangesTheDefault) {
    {
        DefaultStepsGuard guard;
        EXPECT_EQ(QPR_SETOPTSTEP(100), 100);
        EXPECT_EQ(QPR_SETOPTSTEP(0), 100);
        for (const Quantity& q : tree_outputs)
            EXPECT_EQ(put(q.f), (put.steps_(-50)(q.f) + put.steps_(-49)(q.f)) / 2.0) << q.name;
        // A negative default is one tree.
        EXPECT_EQ(QPR_SETOPTSTEP(-30), -30);
        EXPECT_EQ(put.price(), put.steps_(-30).price());
    }
    EXPECT_EQ(QPR_SETOPTSTEP(0), 42);
}

// Counts beyond 5000 are cut to 5000 (even) or 4999 (odd) per tree, so the
// extreme 32-bit counts are ordinary large trees.
TEST_F(TreeSteps, ExtremeCountsAreCapped) {
    const double single = put.steps_(-5000).price();
    EXPECT_EQ(put.steps_(INT32_MIN).price(), single);
    // INT32_MAX halves to 1073741823 and 1073741822: 4999 and 5000 steps.
    EXPECT_EQ(put.steps_(INT32_MAX).price(), put.steps_(10000).price());
    EXPECT_TRUE(std::isfinite(single));
}

// The tree price is the larger of the induction value and the European closed
// form of the same inputs (model 1 against 0, 3 against 2, 7 against 6).
TEST(TreeFloor, NeverBelowTheEuropeanValue) {
    struct Case {
        double spot, strike, div_rate;
        int16_t option_class, tree, european;
    };
    const Case cases[] = {
        {100, 100, 0.0, 1, 1, 0},   {100, 100, 0.0, 0, 1, 0}, {80, 100, 0.03, 1, 1, 0},
        {120, 100, 0.03, 0, 1, 0},  {100, 110, 0.0, 1, 3, 2}, {100, 90, 0.0, 0, 3, 2},
        {95, 94, 0.0, 1, 7, 6},     {95, 96, 0.0, 0, 7, 6},
    };
    for (const Case& c : cases) {
        const Option o{.spot = c.spot, .strike = c.strike, .div_rate = c.div_rate, .option_class = c.option_class};
        const double european = o.model_(c.european).price();
        for (int32_t steps : {0, -3, -4, 7, 200}) {
            const double tree = o.model_(c.tree).steps_(steps).price();
            EXPECT_GE(tree, european) << "model " << c.tree << " spot " << c.spot << " steps " << steps;
        }
    }
    // The 4-step tree of the at-the-money call undershoots: the closed form itself.
    const Option call{};
    EXPECT_EQ(call.steps_(-4).price(), call.model_(0).price());
}

// Hull, Options, Futures, and Other Derivatives, the American put example:
// S = K = 50, r = 10%, sigma = 40%, 5 months. The text gives 4.49 for the
// 5-step tree and 4.263, 4.272, 4.278, 4.283 for 30, 50, 100 and 500 steps.
TEST(AmericanPut, MatchesPublishedTreeValues) {
    const Option hull{.rate = 0.10, .spot = 50, .strike = 50, .vol = 0.40, .expiry = 5.0 / 12.0, .option_class = 0};
    struct Case {
        int32_t steps;
        double value, tolerance;  // half a unit of the last published digit
    };
    const Case cases[] = {{-5, 4.49, 0.005},    {-30, 4.263, 0.0005},  {-50, 4.272, 0.0005},
                          {-100, 4.278, 0.0005}, {-500, 4.283, 0.0005}};
    for (const Case& c : cases) EXPECT_NEAR(hull.steps_(c.steps).price(), c.value, c.tolerance) << c.steps;
}

// The two-tree value of the same put converges toward the single 5000-step
// tree, its error shrinking as the step count grows.
TEST(AmericanPut, ConvergesTowardTheFiveThousandStepTree) {
    const Option hull{.rate = 0.10, .spot = 50, .strike = 50, .vol = 0.40, .expiry = 5.0 / 12.0, .option_class = 0};
    const double reference = hull.steps_(-5000).price();
    double previous = std::numeric_limits<double>::infinity();
    for (int32_t steps : {200, 1000, 2000}) {
        const double error = std::fabs(hull.steps_(steps).price() - reference);
        EXPECT_LT(error, previous) << steps;
        previous = error;
    }
    EXPECT_LT(previous, 1e-3);
}

// Without dividends and with carry >= r (dividend rate <= 0) an American call
// is never exercised early: its fugit is the expiry and its value the European
// (Black-Scholes) value up to the tree error.
TEST(AmericanCall, NoEarlyExerciseWithoutDividends) {
    struct Case {
        double spot, div_rate;
    };
    const Case cases[] = {{80, 0.0}, {100, 0.0}, {120, 0.0}, {100, -0.02}, {120, -0.02}};
    for (const Case& c : cases) {
        const Option call{.spot = c.spot, .vol = 0.25, .div_rate = c.div_rate, .steps = 2000};
        EXPECT_NEAR(call(QPR_XFUGIT), 1.0, 1e-12) << c.spot;
        EXPECT_NEAR(call.price(), call.model_(0).price(), 2e-3) << c.spot;
    }
}

TEST(TreeFugit, DeepInTheMoneyPutIsExercisedEarly) {
    const Option deep{.rate = 0.10, .spot = 60, .option_class = 0};
    EXPECT_LT(deep(QPR_XFUGIT), 0.1);
    const Option at_the_money{.option_class = 0};
    const double fugit = at_the_money(QPR_XFUGIT);
    EXPECT_GT(fugit, 0.1);
    EXPECT_LT(fugit, 1.0);
    // Closed-form models report the expiry.
    EXPECT_EQ(at_the_money.model_(0)(QPR_XFUGIT), 1.0);
}

// Discrete dividends split the induction into segments at their steps.
class TreeDividends : public ::testing::Test {
protected:
    TreeDividends() {
        pair[0] = pair[1] = 2.0;
        one[0] = 2.0;
        half[0] = 0.5;
    }
    static FixedArray<2> times_of(double a, double b) {
        FixedArray<2> t(1, 2);
        t[0] = a;
        t[1] = b;
        return t;
    }
    FixedArray<2> pair{1, 2};
    FixedArray<1> one{1, 1}, half{1, 1};
};

// A large cash dividend late in the life: exercising just before it is worth
// about the European call to the dividend date without the dividend, far more
// than the European call that suffers the dividend.
TEST_F(TreeDividends, CashDividendMakesEarlyExerciseWorthwhile) {
    FixedArray<1> amount(1, 1), when(1, 1);
    amount[0] = 5.0;
    when[0] = 0.9;
    for (int32_t type : {0, 1}) {
        Option call = Option{.strike = 90, .steps = 400}.dividends_(amount.get(), when.get());
        call.div_type = type;
        const double american = call.price();
        EXPECT_GT(american, call.model_(0).price() + 1.0) << type;
        const double exercise_bound = QPR_PRICE(0.05, 100, 90, 0.2, 0.9, 0.0, 1, 0);
        EXPECT_GT(american, exercise_bound - 0.05) << type;
        EXPECT_LT(call(QPR_XFUGIT), 0.95) << type;
    }
}

TEST_F(TreeDividends, DescendingScheduleFailsTheTreeOnly) {
    const FixedArray<2> descending = times_of(0.75, 0.25), ascending = times_of(0.25, 0.75);
    const Option base{.option_class = 0};
    for (int16_t model : {1, 3, 5}) {
        EXPECT_TRUE(is_error(base.model_(model).dividends_(pair.get(), descending.get()).price())) << model;
        EXPECT_FALSE(is_error(base.model_(model).dividends_(pair.get(), ascending.get()).price())) << model;
    }
    for (int16_t model : {0, 2})
        EXPECT_EQ(base.model_(model).dividends_(pair.get(), descending.get()).price(),
                  base.model_(model).dividends_(pair.get(), ascending.get()).price())
            << model;
}

// Amounts without times (or times without amounts) fail a tree; a closed form
// values as if there were no dividends. Different element counts fail both.
TEST_F(TreeDividends, IncompleteOrMismatchedArrays) {
    const FixedArray<2> two_times = times_of(0.25, 0.75);
    const Option base{};
    for (int16_t model : {1, 3, 5}) {
        EXPECT_TRUE(is_error(base.model_(model).dividends_(one.get(), nullptr).price())) << model;
        EXPECT_TRUE(is_error(base.model_(model).dividends_(nullptr, half.get()).price())) << model;
    }
    for (int16_t model : {0, 2, 8}) {
        const double plain = base.model_(model).price();
        EXPECT_EQ(base.model_(model).dividends_(one.get(), nullptr).price(), plain) << model;
        EXPECT_EQ(base.model_(model).dividends_(nullptr, half.get()).price(), plain) << model;
    }
    for (int16_t model : {0, 1, 2, 3, 8})
        for (const Quantity& q : all_quantities)
            EXPECT_TRUE(is_error(base.model_(model).dividends_(one.get(), two_times.get())(q.f)))
                << model << " " << q.name;
}

// Under a 20-step tree of one year a dividend at 0.001 years falls on step 0.
// Delta and gamma come from trees that move it to step 2, so they equal those
// of the same type-0 dividend at 0.1 years (step 2), and stay close to the
// slope of the price, which keeps it at step 0.
TEST_F(TreeDividends, EarlyDividendIsMovedToStepTwoForDeltaAndGamma) {
    FixedArray<1> amount(1, 1), early(1, 1), step_two(1, 1);
    amount[0] = 3.0;
    early[0] = 0.001;
    step_two[0] = 0.1;
    for (int16_t cls : {0, 1}) {
        const Option o = Option{.option_class = cls, .steps = -20}.dividends_(amount.get(), early.get());
        const Option moved = o.dividends_(amount.get(), step_two.get());
        EXPECT_EQ(o(QPR_XDELTA), moved(QPR_XDELTA)) << cls;
        EXPECT_EQ(o(QPR_XGAMMA), moved(QPR_XGAMMA)) << cls;
        const double price = o.price(), delta = o(QPR_XDELTA);
        ASSERT_TRUE(std::isfinite(price) && !is_error(price));
        ASSERT_TRUE(std::isfinite(delta) && !is_error(delta));
        const double difference = (o.spot_(101).price() - o.spot_(99).price()) / 2.0;
        EXPECT_NEAR(delta, difference, 0.05) << cls;
    }
}

// The tree needs the value time strictly after the spot time.
TEST(TreeTimes, SpotTimeAtOrAfterValueTimeFails) {
    struct Case {
        double spot_date, value_date;  // years; the value time is at least the expiry 1
        bool fails;
    };
    const Case cases[] = {{1.0, 0.0, true}, {1.5, 0.0, true}, {1.2, 1.1, true}, {0.5, 0.0, false}, {1.0, 1.5, false}};
    for (const Case& c : cases) {
        Option o{};
        o.spot_date = c.spot_date;
        o.value_date = c.value_date;
        EXPECT_EQ(is_error(o.price()), c.fails) << c.spot_date << " " << c.value_date;
        EXPECT_FALSE(is_error(o.model_(0).price())) << c.spot_date << " " << c.value_date;
    }
}

TEST_F(TreeDividends, ModelFiveIsModelOne) {
    for (int16_t cls : {0, 1}) {
        const Option o = Option{.div_rate = 0.02, .option_class = cls}.dividends_(one.get(), half.get());
        for (const Quantity& q : all_quantities) {
            const double one_value = o.model_(1)(q.f);
            EXPECT_FALSE(is_error(one_value)) << q.name;
            EXPECT_EQ(o.model_(5)(q.f), one_value) << q.name << " class " << cls;
        }
    }
}

// Model 7 values a price quoted as 100 minus a rate as a model-3 tree on the
// rate with the class swapped: a call on 95 with strike 94 is a put on 5 with
// strike 6. Delta and delta decay are negated to stay derivatives with respect
// to the quoted price.
TEST(TreeModels, ModelSevenIsTheHundredMinusTree) {
    struct Case {
        const char* name;
        XFunction f;
        double sign;
    };
    const Case cases[] = {{"price", QPR_XPRICE, 1},         {"delta", QPR_XDELTA, -1},
                          {"gamma", QPR_XGAMMA, 1},         {"fugit", QPR_XFUGIT, 1},
                          {"kappa", QPR_XKAPPA, 1},         {"rho", QPR_XRHO, 1},
                          {"theta", QPR_XTHETA, 1},         {"delta decay", QPR_XDELTA_DECAY, -1}};
    for (int16_t cls : {0, 1}) {
        const Option quoted{.spot = 95, .strike = 94, .vol = 0.3, .option_class = cls, .model = 7};
        const Option rate{.spot = 5, .strike = 6, .vol = 0.3, .option_class = static_cast<int16_t>(cls == 0 ? 1 : 0),
                          .model = 3};
        for (const Case& c : cases) EXPECT_DOUBLE_EQ(quoted(c.f), c.sign * rate(c.f)) << c.name << " class " << cls;
    }
}

// Delta and gamma read off the nodes two steps from the root agree with
// central differences of the tree price at a high step count. The price of a
// tree moves in small jumps as the spot shifts the lattice, so the gamma
// difference uses a wide step.
TEST(TreeGreeks, DeltaAndGammaMatchDifferencesOfThePrice) {
    struct Case {
        double spot;
        int16_t option_class;
    };
    const Case cases[] = {{90, 0}, {100, 0}, {110, 0}, {90, 1}, {100, 1}, {110, 1}};
    for (const Case& c : cases) {
        const Option o{.spot = c.spot, .vol = 0.3, .div_rate = 0.02, .option_class = c.option_class, .steps = 2000};
        const double delta_step = 1.0, gamma_step = 4.0;
        const double delta = (o.spot_(c.spot + delta_step).price() - o.spot_(c.spot - delta_step).price()) /
                             (2 * delta_step);
        const double gamma = (o.spot_(c.spot + gamma_step).price() - 2 * o.price() +
                              o.spot_(c.spot - gamma_step).price()) /
                             (gamma_step * gamma_step);
        EXPECT_NEAR(o(QPR_XDELTA), delta, 1e-3) << c.spot << " class " << c.option_class;
        EXPECT_NEAR(o(QPR_XGAMMA), gamma, 1e-3) << c.spot << " class " << c.option_class;
    }
}

// Rho, phi and kappa of a tree model are (V(curve + 0.0025) - V(curve -
// 0.0025)) x 2 of the two-tree price; only the value column of a term curve
// moves.
TEST(TreeGreeks, CurveGreeksAreBumpDifferences) {
    constexpr double bump = 0.0025;
    // Two-column term curves: (time, value) rows.
    auto curve = [](double t0, double v0, double t1, double v1) {
        FixedArray<4> c(2, 2);
        c[0] = t0;
        c[1] = v0;
        c[2] = t1;
        c[3] = v1;
        return c;
    };
    struct Case {
        int16_t model, option_class;
        double spot, strike;
    };
    const Case cases[] = {{1, 0, 100, 100}, {1, 1, 100, 95}, {3, 0, 100, 105}, {7, 1, 95, 94}};
    const FixedArray<1> amounts = [] { FixedArray<1> a(1, 1); a[0] = 1.5; return a; }();
    const FixedArray<1> times = [] { FixedArray<1> a(1, 1); a[0] = 0.4; return a; }();
    for (const Case& c : cases) {
        const FixedArray<4> rate = curve(0.5, 0.04, 1.5, 0.05), vol = curve(0.5, 0.25, 1.5, 0.2),
                            dr = curve(0.5, 0.01, 1.5, 0.02);
        const FixedArray<4> rate_up = curve(0.5, 0.04 + bump, 1.5, 0.05 + bump),
                            rate_down = curve(0.5, 0.04 - bump, 1.5, 0.05 - bump),
                            vol_up = curve(0.5, 0.25 + bump, 1.5, 0.2 + bump),
                            vol_down = curve(0.5, 0.25 - bump, 1.5, 0.2 - bump),
                            dr_up = curve(0.5, 0.01 + bump, 1.5, 0.02 + bump),
                            dr_down = curve(0.5, 0.01 - bump, 1.5, 0.02 - bump);
        auto value = [&](XFunction f, const NumArray* r, const NumArray* v, const NumArray* q) {
            return f(r, c.spot, c.strike, v, 1.0, q, c.option_class, c.model, amounts.get(), times.get(), nullptr, 0,
                     0, 0, 0.0, 0.0, 0.0);
        };
        const double rho = (value(QPR_XPRICE, rate_up.get(), vol.get(), dr.get()) -
                            value(QPR_XPRICE, rate_down.get(), vol.get(), dr.get())) * 2.0;
        const double phi = (value(QPR_XPRICE, rate.get(), vol.get(), dr_up.get()) -
                            value(QPR_XPRICE, rate.get(), vol.get(), dr_down.get())) * 2.0;
        const double kappa = (value(QPR_XPRICE, rate.get(), vol_up.get(), dr.get()) -
                              value(QPR_XPRICE, rate.get(), vol_down.get(), dr.get())) * 2.0;
        EXPECT_EQ(value(QPR_XRHO, rate.get(), vol.get(), dr.get()), rho) << "model " << c.model;
        EXPECT_EQ(value(QPR_XPHI, rate.get(), vol.get(), dr.get()), phi) << "model " << c.model;
        EXPECT_EQ(value(QPR_XKAPPA, rate.get(), vol.get(), dr.get()), kappa) << "model " << c.model;
        EXPECT_NE(rho, 0.0);
        EXPECT_NE(kappa, 0.0);
    }
}

// Theta of a tree model is the price less the price of the inputs moved one
// trading day (dt = 0.003968254): expiry and value time dt earlier, the spot
// grown with the carry (theta) or held (theta2). Delta decay is the change of
// delta over the same move.
TEST(TreeGreeks, ThetaAndDeltaDecayAreOneTradingDayShifts) {
    constexpr double dt = 0.003968254;
    struct Case {
        int16_t model, option_class;
        double spot, strike, div_rate;
    };
    const Case cases[] = {{1, 0, 100, 100, 0.0}, {1, 1, 100, 95, 0.03}, {3, 0, 100, 105, 0.0}, {3, 1, 100, 95, 0.0}};
    for (const Case& c : cases) {
        const Option o{.spot = c.spot, .strike = c.strike, .div_rate = c.div_rate, .option_class = c.option_class,
                       .model = c.model};
        const double carry = c.model == 3 ? 0.0 : o.rate - o.div_rate;
        Option forward_held = o, spot_held = o;
        forward_held.expiry = spot_held.expiry = o.expiry - dt;
        forward_held.spot = o.spot * std::exp(carry * dt);
        const double v = o.price(), d = o(QPR_XDELTA);
        EXPECT_NEAR(o(QPR_XTHETA), v - forward_held.price(), 1e-10) << "model " << c.model;
        EXPECT_NEAR(o(QPR_XTHETA2), v - spot_held.price(), 1e-10) << "model " << c.model;
        EXPECT_NEAR(o(QPR_XDELTA_DECAY), forward_held(QPR_XDELTA) - d, 1e-10) << "model " << c.model;
        EXPECT_NEAR(o(QPR_XDELTA_DECAY2), spot_held(QPR_XDELTA) - d, 1e-10) << "model " << c.model;
        EXPECT_GT(o(QPR_XTHETA2), 0.0);
    }
}

}  // namespace
