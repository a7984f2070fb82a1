// The array, selection and warrant functions, checked against the single-value
// functions of the same arguments: the closed forms agree slot by slot, the
// tree models agree except where the array takes its own one-day shift.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "options/qpr_api.h"

namespace {

// Failure value of the pricing functions, the array slots and the warrant function. The tests
// compare it with exact equality, so it must stay the very same double that the library returns.
constexpr double kError = -99999999.9;
// Failure value of the selection functions, which do not use kError.
const double kNegInf = -std::numeric_limits<double>::infinity();

// Writes the values in storage order and does no bounds check, so the list must not hold more than
// rows times cols numbers.
kedo::OwnedArray grid(std::size_t rows, std::size_t cols, std::initializer_list<double> values) {
    kedo::OwnedArray a(rows, cols);
    std::size_t i = 0;
    for (double v : values) a.get()->values[i++] = v;
    return a;
}
// The X functions take rate, volatility and yield as arrays, so a flat value travels as a 1 by 1
// block.
kedo::OwnedArray scalar(double v) { return grid(1, 1, {v}); }

// The 17 dated arguments of one option.
struct Deal {
    // The defaults describe a one-year call at the money under model 0, without dividends. A test
    // changes just the fields that its case is about.
    kedo::OwnedArray rate = scalar(0.05);
    double spot = 100.0;
    double strike = 100.0;
    kedo::OwnedArray vol = scalar(0.2);
    // A year fraction while today is 0, and a day number once today is set: expiry 36365 with
    // today 36000 is 365 / 365 = 1 year.
    double expiry = 1.0;
    kedo::OwnedArray div_rate = scalar(0.0);
    // 1 is a call and 0 a put. Class 2 is treated differently by the array and by the selection,
    // see IntrinsicCodeKeepsClassTwoAsACall.
    int16_t cls = 1;
    int16_t model = 0;
    kedo::OwnedArray amounts, dates, principal;
    int32_t basis = 0;
    int32_t steps = 0;
    // The sign also decides whether the array functions return a row or a column.
    int32_t div_type = 0;
    double today = 0.0;
    double spot_date = 0.0;
    double value_date = 0.0;
};

using XFn = double (*)(QPR_X_ARGS);

// Sends one Deal through whichever X function is given, so that array, selection and single-value
// results come from identical arguments.
double call(XFn f, const Deal& d) {
    return f(d.rate.get(), d.spot, d.strike, d.vol.get(), d.expiry, d.div_rate.get(), d.cls, d.model,
             d.amounts.get(), d.dates.get(), d.principal.get(), d.basis, d.steps, d.div_type, d.today, d.spot_date,
             d.value_date);
}

// The same arguments as call(), with the selection code in front.
double single(int16_t code, const Deal& d) {
    return QPR_XSINGLE(code, d.rate.get(), d.spot, d.strike, d.vol.get(), d.expiry, d.div_rate.get(), d.cls,
                       d.model, d.amounts.get(), d.dates.get(), d.principal.get(), d.basis, d.steps, d.div_type,
                       d.today, d.spot_date, d.value_date);
}

// A returned block, copied at once.
struct Block {
    // Kept to compare block identity and to pass to QPR_FREE. A Block does not own it and never
    // frees it; the values may change under it, while v stays as copied.
    NumArray* ptr = nullptr;
    int rows = 0;
    int cols = 0;
    std::vector<double> v;
};

// The copy is needed because the next array call may overwrite the same static block. A null
// result gives an empty v, so tests check the pointer or the size before they index.
Block read(NumArray* a) {
    Block b;
    b.ptr = a;
    if (!a) return b;
    b.rows = a->rows;
    b.cols = a->columns;
    b.v.assign(a->values, a->values + kedo::element_count(a));
    return b;
}

Block xarray(const Deal& d) {
    return read(QPR_XARRAY(d.rate.get(), d.spot, d.strike, d.vol.get(), d.expiry, d.div_rate.get(), d.cls,
                           d.model, d.amounts.get(), d.dates.get(), d.principal.get(), d.basis, d.steps,
                           d.div_type, d.today, d.spot_date, d.value_date));
}

// The order is the layout of the 13 returned values, and the selection code is the slot plus one:
// PRICE is slot 0 and code 1, INTRINSIC is slot 10 and code 11. Reordering the names would break
// both mappings.
enum Slot { PRICE, DELTA, GAMMA, RHO, THETA, THETA2, KAPPA, FUGIT, ELASTICITY, PHI, INTRINSIC, DECAY, DECAY2 };

// Array slot and the single-value function of the same quantity.
struct SlotFn {
    Slot slot;
    const char* name;
    XFn x;
};
// INTRINSIC has no entry because its function takes just spot, strike and class and does not fit
// XFn. The tests check that slot on its own.
const SlotFn kSlotFns[] = {
    {PRICE, "price", QPR_XPRICE},          {DELTA, "delta", QPR_XDELTA},
    {GAMMA, "gamma", QPR_XGAMMA},          {RHO, "rho", QPR_XRHO},
    {THETA, "theta", QPR_XTHETA},          {THETA2, "theta2", QPR_XTHETA2},
    {KAPPA, "kappa", QPR_XKAPPA},          {FUGIT, "fugit", QPR_XFUGIT},
    {ELASTICITY, "elasticity", QPR_XELASTICITY}, {PHI, "phi", QPR_XPHI},
    {DECAY, "delta decay", QPR_XDELTA_DECAY}, {DECAY2, "delta decay2", QPR_XDELTA_DECAY2},
};

struct Case {
    // Goes into the trace of a failing check, to tell which deal of the loop broke.
    std::string name;
    Deal deal;
};

// Model comes first, then class. Both are int16_t, so swapped arguments compile and quietly test
// another option: with(1, 0) is a put under model 1, with(0, 1) a call under model 0.
Deal with(int16_t model, int16_t cls) {
    Deal d;
    d.model = model;
    d.cls = cls;
    return d;
}

// Builds fresh deals on each call, so a test may move them out. Every model listed here must be a
// closed form, because the test on these cases expects FUGIT to equal the full time to expiry.
std::vector<Case> closed_form_cases() {
    std::vector<Case> cs;
    cs.push_back({"model 0 call", with(0, 1)});
    {
        // Dated put: spot and value dates away from today, two cash dividends
        // present-valued by the rate curve, a dividend yield.
        Deal d = with(0, 0);
        // Day numbers above 300 send the expected FUGIT through its dated branch. Spot and value
        // date both lie two days after today and expiry, so that span is 365 days as well.
        d.today = 36000;
        d.expiry = 36365;
        d.spot_date = 36002;
        d.value_date = 36367;
        d.div_rate = scalar(0.02);
        d.amounts = grid(1, 2, {1.5, 1.5});
        d.dates = grid(1, 2, {36100, 36280});
        d.div_type = 1;
        cs.push_back({"model 0 dated put with cash dividends", std::move(d)});
    }
    // Spot equals strike, so the intrinsic value is 0 whether class 2 is read as a call or as a
    // put.
    cs.push_back({"model 4 class 2", with(4, 2)});
    {
        Deal d = with(2, 1);
        // The rate values run as pairs of term and rate, 0.04 at 0.5 and 0.05 at 1. The default
        // expiry of 1 meets the second rate term and falls between the volatility terms 0.5 and
        // 1.5.
        d.rate = grid(2, 2, {0.5, 0.04, 1.0, 0.05});
        d.vol = grid(2, 3, {0.5, 0.0, 0.25, 1.5, 0.0, 0.2});
        d.strike = 95;
        cs.push_back({"model 2 futures call on term curves", std::move(d)});
    }
    {
        Deal d = with(6, 1);
        d.spot = 95;
        d.strike = 94;
        d.vol = scalar(0.3);
        cs.push_back({"model 6 hundred-minus call", std::move(d)});
    }
    cs.push_back({"model 8 normal put", with(8, 0)});
    {
        Deal d = with(9, 1);
        // An absolute volatility is in price units: 8 on a spot of 100 is about what 0.08 is as a
        // relative one.
        d.vol = scalar(8.0);
        d.amounts = grid(1, 1, {2.0});
        d.dates = grid(1, 1, {0.4});
        cs.push_back({"model 9 absolute normal call with dividend", std::move(d)});
    }
    {
        Deal d = with(11, 0);
        d.vol = scalar(8.0);
        cs.push_back({"model 11 normal futures put", std::move(d)});
    }
    {
        Deal d = with(0, 1);
        d.amounts = grid(1, 2, {1.0, 1.0});
        d.dates = grid(1, 2, {0.3, 0.7});
        d.principal = grid(1, 3, {100, 80, 60});
        d.div_type = 3;
        cs.push_back({"model 0 with principal", std::move(d)});
    }
    {
        Deal d = with(0, 0);
        d.basis = 5;
        d.div_rate = scalar(0.03);
        cs.push_back({"model 0 semiannual basis", std::move(d)});
    }
    return cs;
}

// Tree cases with spot time 0, where the array's shift and the single-value
// shift use the same dividend window.
std::vector<Case> tree_cases() {
    // Leave spot_date at 0 in these deals. With a lag, the array and the single-value delta decay2
    // can use different dividend windows, as TreeShiftKeepsTheOneDayDividendWindow shows.
    std::vector<Case> cs;
    cs.push_back({"model 1 American put", with(1, 0)});
    {
        Deal d = with(1, 1);
        d.amounts = grid(1, 1, {2.0});
        d.dates = grid(1, 1, {0.5});
        d.div_type = 1;
        cs.push_back({"model 1 call with cash dividend", std::move(d)});
    }
    {
        Deal d = with(5, 0);
        d.div_rate = scalar(0.03);
        d.steps = 51;
        cs.push_back({"model 5 put, dividend yield, odd steps", std::move(d)});
    }
    cs.push_back({"model 3 futures put", with(3, 0)});
    {
        Deal d = with(7, 1);
        d.spot = 95;
        d.strike = 94;
        d.vol = scalar(0.3);
        cs.push_back({"model 7 hundred-minus call", std::move(d)});
    }
    {
        Deal d = with(1, 0);
        d.steps = -60;
        cs.push_back({"model 1 single tree", std::move(d)});
    }
    {
        // The dividend falls on step 0 and is moved to step 2 by the clamp;
        // the deep call is exercised at once before it, so the clamped trees
        // would give another price and fugit.
        Deal d = with(1, 1);
        // With 40 steps over one year a step is 0.025, so a dividend at 0.001 lies inside the
        // first one. Strike 60 puts the call 40 in the money, which makes immediate exercise
        // worthwhile.
        d.strike = 60;
        d.amounts = grid(1, 1, {5.0});
        d.dates = grid(1, 1, {0.001});
        d.steps = 40;
        cs.push_back({"model 1 dividend moved by the clamp", std::move(d)});
    }
    return cs;
}

// Absolute near zero and relative for large values: an expected 0 allows 1e-10, an expected 99
// allows 1e-8.
double near_tolerance(double expected) { return 1e-10 * (1.0 + std::fabs(expected)); }

TEST(ResultArrayShape, SignOfDividendTypeChoosesTheShape) {
    struct ShapeCase {
        int32_t div_type;
        int16_t model;
        // Zero counts as not negative and gives a row. Model 12 is invalid, yet the shape still
        // follows the sign, so a caller can lay out the result before looking at the values.
        int rows, cols;
    } const cases[] = {{-1, 0, 13, 1}, {0, 0, 1, 13}, {1, 0, 1, 13}, {-3, 1, 13, 1}, {-1, 12, 13, 1}, {4, 12, 1, 13}};
    for (const ShapeCase& c : cases) {
        Deal d = with(c.model, 1);
        d.div_type = c.div_type;
        const Block b = xarray(d);
        ASSERT_NE(b.ptr, nullptr);
        EXPECT_EQ(b.rows, c.rows) << "type " << c.div_type << " model " << c.model;
        EXPECT_EQ(b.cols, c.cols) << "type " << c.div_type << " model " << c.model;
    }
    // The simple and dated wrappers have no dividend type argument, so their result is a row.
    const Block simple = read(QPR_ARRAY(0.05, 100, 100, 0.2, 1, 0, 1, 0));
    EXPECT_EQ(simple.rows, 1);
    EXPECT_EQ(simple.cols, 13);
    const Block dated = read(QPR_DARRAY(0.05, 100, 100, 0.2, 1, 0, 1, 0, nullptr, nullptr));
    EXPECT_EQ(dated.rows, 1);
    EXPECT_EQ(dated.cols, 13);
}

// Strikes 100 and 90 give different prices, so the overwrite is visible: the first pointer now
// shows the second price, while the copy made by read() still holds the first.
TEST(ResultArrayShape, StaticBlockIsSharedAndOverwritten) {
    const Block first = read(QPR_ARRAY(0.05, 100, 100, 0.2, 1, 0, 1, 0));
    const Block second = read(QPR_DARRAY(0.05, 100, 90, 0.2, 1, 0, 1, 0, nullptr, nullptr));
    EXPECT_EQ(first.ptr, second.ptr);
    EXPECT_EQ(first.ptr->values[PRICE], second.v[PRICE]);
    EXPECT_NE(first.v[PRICE], second.v[PRICE]);
    // A return of 0 means nothing was released; the static block is not the caller's to free.
    EXPECT_EQ(QPR_FREE(first.ptr), 0);
}

TEST(ResultArraySlots, ClosedFormSlotsEqualTheSingleValueFunctions) {
    for (const Case& c : closed_form_cases()) {
        SCOPED_TRACE(c.name);
        const Block b = xarray(c.deal);
        ASSERT_EQ(b.v.size(), 13u);
        for (const SlotFn& s : kSlotFns) {
            const double expected = call(s.x, c.deal);
            // Without this check, a failure on both sides would pass as agreement, since kError
            // equals kError.
            EXPECT_NE(expected, kError) << s.name;
            EXPECT_NEAR(b.v[s.slot], expected, near_tolerance(expected)) << s.name;
        }
        // The array treats class 2 as a put for the intrinsic slot, so the expected value needs
        // class 0 in its place.
        const int16_t folded = c.deal.cls == 2 ? 0 : c.deal.cls;
        EXPECT_EQ(b.v[INTRINSIC], QPR_INTRINSIC_VALUE(c.deal.spot, c.deal.strike, folded));
        // The 300 limit tells day numbers from year fractions. For a closed form there is no early
        // exercise, so the expected life is the whole time to expiry.
        const double t = c.deal.today > 300 ? (c.deal.expiry - c.deal.today) / 365.0 : c.deal.expiry;
        EXPECT_DOUBLE_EQ(b.v[FUGIT], t);
        // Recomputed from the array's own slots, so elasticity must be consistent with the delta
        // and price returned beside it.
        EXPECT_DOUBLE_EQ(b.v[ELASTICITY], c.deal.spot * b.v[DELTA] / b.v[PRICE]);
    }
}

// Unlike the closed forms, FUGIT is compared just with its single-value function, because early
// exercise can make the expected life shorter than the expiry.
TEST(ResultArraySlots, TreeSlotsEqualTheSingleValueFunctionsWithoutSpotLag) {
    for (const Case& c : tree_cases()) {
        SCOPED_TRACE(c.name);
        const Block b = xarray(c.deal);
        ASSERT_EQ(b.v.size(), 13u);
        for (const SlotFn& s : kSlotFns) {
            const double expected = call(s.x, c.deal);
            EXPECT_NE(expected, kError) << s.name;
            EXPECT_NEAR(b.v[s.slot], expected, near_tolerance(expected)) << s.name;
        }
        // The class goes in unfolded because tree_cases() holds classes 0 and 1 alone. A class 2
        // case would need the folding used for the closed forms.
        EXPECT_EQ(b.v[INTRINSIC], QPR_INTRINSIC_VALUE(c.deal.spot, c.deal.strike, c.deal.cls));
        EXPECT_DOUBLE_EQ(b.v[ELASTICITY], c.deal.spot * b.v[DELTA] / b.v[PRICE]);
        // For these two models both ways of shifting by a day give the same tree, so the slot
        // pairs must match to the last bit.
        if (c.deal.model == 3 || c.deal.model == 7) {
            EXPECT_EQ(b.v[THETA], b.v[THETA2]);
            EXPECT_EQ(b.v[DECAY], b.v[DECAY2]);
        }
    }
}

// With a spot lag the single-value delta decay2 also lets dividends paid
// within the lag lower the spot; the array keeps the one-day window, which
// for the zero-carry model 3 is the window of the forward-held delta decay.
TEST(ResultArraySlots, TreeShiftKeepsTheOneDayDividendWindow) {
    Deal d = with(3, 1);
    // One day is about 0.0027 years, so the dividend at 0.006 comes after the one-day window but
    // before the spot date at 0.01. Moving it out of that gap would make both windows agree and
    // the test would show nothing.
    d.spot_date = 0.01;
    d.amounts = grid(1, 1, {3.0});
    d.dates = grid(1, 1, {0.006});
    const Block b = xarray(d);
    const double decay_one_day = call(QPR_XDELTA_DECAY, d);
    const double decay_with_lag = call(QPR_XDELTA_DECAY2, d);
    EXPECT_NEAR(b.v[DECAY2], decay_one_day, near_tolerance(decay_one_day));
    // Proves that the two windows really give different numbers here; otherwise the match above
    // could hold by chance.
    EXPECT_GT(std::fabs(decay_with_lag - decay_one_day), 1e-4);
    EXPECT_NEAR(b.v[THETA2], call(QPR_XTHETA2, d), near_tolerance(b.v[THETA2]));
    EXPECT_EQ(b.v[THETA], b.v[THETA2]);
    EXPECT_EQ(b.v[DECAY], b.v[DECAY2]);
}

// The spot date is so close to expiry that the shifted value date falls
// before it and the shifted trees fail: the thetas keep the price, the delta
// decays become minus the delta (the single-value delta decay keeps the delta).
TEST(ResultArraySlots, FailedTreeShiftGivesPriceAndMinusDelta) {
    for (int16_t model : {int16_t{1}, int16_t{3}}) {
        Deal d = with(model, 0);
        // Moving expiry back one day gives about 1 - 0.0027 = 0.9973, which is earlier than 0.999.
        d.spot_date = 0.999;
        const Block b = xarray(d);
        SCOPED_TRACE(model);
        // The unshifted tree must have worked. If price and theta both held kError, the equality
        // checks below would pass without testing the shift.
        ASSERT_NE(b.v[PRICE], kError);
        ASSERT_NE(b.v[DELTA], kError);
        EXPECT_NEAR(b.v[PRICE], call(QPR_XPRICE, d), near_tolerance(b.v[PRICE]));
        for (Slot theta : {THETA, THETA2}) EXPECT_EQ(b.v[theta], b.v[PRICE]);
        for (Slot decay : {DECAY, DECAY2}) EXPECT_EQ(b.v[decay], -b.v[DELTA]);
        EXPECT_NEAR(call(QPR_XDELTA_DECAY2, d), b.v[DELTA], near_tolerance(b.v[DELTA]));
    }
}

TEST(ResultArraySlots, WrappersPassScalarsAsTheXArray) {
    using DFn = double (*)(QPR_D_ARGS);
    // Indexed by slot, so the order must follow Slot. The null entry is INTRINSIC, which the loop
    // skips.
    const DFn d_family[13] = {QPR_DPRICE, QPR_DDELTA,       QPR_DGAMMA,      QPR_DRHO,          QPR_DTHETA,
                              QPR_DTHETA2, QPR_DKAPPA,      QPR_DFUGIT,      QPR_DELASTICITY,   QPR_DPHI,
                              nullptr,     QPR_DDELTA_DECAY, QPR_DDELTA_DECAY2};
    const kedo::OwnedArray amounts = grid(1, 1, {2.0}), times = grid(1, 1, {0.5});
    // One closed form and one tree, so both paths through the wrappers are covered.
    for (int16_t model : {int16_t{2}, int16_t{1}}) {
        SCOPED_TRACE(model);
        const Block b = read(QPR_DARRAY(0.05, 100, 95, 0.25, 0.75, 0.01, 0, model, amounts.get(), times.get()));
        for (int i = 0; i < 13; ++i) {
            if (!d_family[i]) continue;
            const double expected = d_family[i](0.05, 100, 95, 0.25, 0.75, 0.01, 0, model, amounts.get(), times.get());
            EXPECT_NEAR(b.v[i], expected, near_tolerance(expected)) << "slot " << i;
        }
        const Block s = read(QPR_ARRAY(0.05, 100, 95, 0.25, 0.75, 0.01, 0, model));
        EXPECT_NEAR(s.v[PRICE], QPR_PRICE(0.05, 100, 95, 0.25, 0.75, 0.01, 0, model), 1e-10);
        EXPECT_NEAR(s.v[THETA2], QPR_THETA2(0.05, 100, 95, 0.25, 0.75, 0.01, 0, model), 1e-10);
    }
}

TEST(ResultArrayMultithread, EachCallGetsItsOwnBlock) {
    // Taken before the mode changes, to have the address of the static block for the comparisons
    // below.
    NumArray* static_block = read(QPR_ARRAY(0.05, 100, 100, 0.2, 1, 0, 1, 0)).ptr;
    // The call returns the mode now in force: 1 gives every result its own block, which the caller
    // must free.
    ASSERT_EQ(QPR_MULTITHREAD(1), 1);
    Deal d = with(0, 1);
    d.div_type = -1;
    NumArray* first = QPR_XARRAY(d.rate.get(), d.spot, 90, d.vol.get(), d.expiry, d.div_rate.get(), d.cls,
                                 d.model, nullptr, nullptr, nullptr, 0, 0, -1, 0, 0, 0);
    NumArray* second = QPR_DARRAY(0.05, 100, 110, 0.2, 1, 0, 1, 0, nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(first, static_block);
    EXPECT_NE(second, static_block);
    EXPECT_EQ(first->rows, 13);
    EXPECT_EQ(first->columns, 1);
    // Copied before the first block is freed, so that the loop below can show that the free left
    // the second block untouched.
    const Block kept = read(second);

    EXPECT_EQ(QPR_FREE(first), 1);
    EXPECT_EQ(second->rows, 1);
    EXPECT_EQ(second->columns, 13);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(second->values[i], kept.v[i]) << "slot " << i;
    EXPECT_EQ(second->values[PRICE], QPR_PRICE(0.05, 100, 110, 0.2, 1, 0, 1, 0));
    // The static block is still refused while multithread mode is on; 0 here against 1 for the
    // allocated blocks.
    EXPECT_EQ(QPR_FREE(static_block), 0);
    EXPECT_EQ(QPR_FREE(second), 1);
    // Back to the static block. The mode outlives the test, and the other tests read array results
    // without freeing them.
    EXPECT_EQ(QPR_MULTITHREAD(0), 0);
}

// The comparison is exact, not within a tolerance as for the array: a selection code must give the
// same double as the function it stands for.
TEST(ResultSelection, CodesOneToThirteenEqualTheSingleValueFunctions) {
    std::vector<Case> cs;
    for (Case& c : closed_form_cases()) cs.push_back(std::move(c));
    for (Case& c : tree_cases()) cs.push_back(std::move(c));
    for (const Case& c : cs) {
        SCOPED_TRACE(c.name);
        for (const SlotFn& s : kSlotFns) EXPECT_EQ(single(static_cast<int16_t>(s.slot + 1), c.deal), call(s.x, c.deal)) << s.name;
        // INTRINSIC + 1 is code 11. The class is passed as it is, because the selection does not
        // fold class 2.
        EXPECT_EQ(single(INTRINSIC + 1, c.deal), QPR_INTRINSIC_VALUE(c.deal.spot, c.deal.strike, c.deal.cls));
    }
}

// Spot 110 gives 10 from code 11 and 0 from the array slot; spot 90 gives 0 and 10. Both spots are
// needed, so that each side has to show a payoff other than zero.
TEST(ResultSelection, IntrinsicCodeKeepsClassTwoAsACall) {
    for (double spot : {110.0, 90.0}) {
        Deal d = with(0, 2);
        d.spot = spot;
        const double call_payoff = std::max(spot - 100.0, 0.0);
        const double put_payoff = std::max(100.0 - spot, 0.0);
        EXPECT_EQ(single(11, d), call_payoff) << spot;
        EXPECT_EQ(xarray(d).v[INTRINSIC], put_payoff) << spot;
        EXPECT_EQ(QPR_SINGLE(11, 0.05, spot, 100, 0.2, 1, 0, 2, 0), call_payoff) << spot;
    }
}

TEST(ResultSelection, SimpleAndDatedWrappersCallTheSelection) {
    using SFn = double (*)(QPR_S_ARGS);
    // A sample of codes, each paired with its function by the slot plus one rule; 8 is FUGIT and
    // 13 is DECAY2.
    const struct {
        int16_t code;
        SFn f;
    } simple[] = {{1, QPR_PRICE}, {2, QPR_DELTA}, {7, QPR_KAPPA}, {8, QPR_FUGIT}, {13, QPR_DELTA_DECAY2}};
    for (int16_t model : {int16_t{0}, int16_t{1}})
        for (const auto& s : simple)
            EXPECT_EQ(QPR_SINGLE(s.code, 0.05, 100, 100, 0.2, 1, 0, 1, model), s.f(0.05, 100, 100, 0.2, 1, 0, 1, model))
                << "code " << s.code << " model " << model;
    const kedo::OwnedArray amounts = grid(1, 1, {2.0}), times = grid(1, 1, {0.5});
    EXPECT_EQ(QPR_DSINGLE(3, 0.05, 100, 100, 0.2, 1, 0, 0, 1, amounts.get(), times.get()),
              QPR_DGAMMA(0.05, 100, 100, 0.2, 1, 0, 0, 1, amounts.get(), times.get()));
    EXPECT_EQ(QPR_DSINGLE(6, 0.05, 100, 100, 0.2, 1, 0, 0, 0, amounts.get(), times.get()),
              QPR_DTHETA2(0.05, 100, 100, 0.2, 1, 0, 0, 0, amounts.get(), times.get()));
}

TEST(ResultSelection, FailuresAreNegativeInfinity) {
    struct Failure {
        const char* name;
        int16_t code;
        Deal deal;
    };
    std::vector<Failure> fs;
    // Valid codes run from 1 to 15, so 16, 0 and -1 probe both ends of the range.
    fs.push_back({"code 16", 16, with(0, 1)});
    fs.push_back({"code 0", 0, with(0, 1)});
    fs.push_back({"code -1", -1, with(0, 1)});
    fs.push_back({"model 12", 1, with(12, 1)});
    fs.push_back({"model -1", 2, with(-1, 1)});
    fs.push_back({"model 12, code 5", 5, with(12, 0)});
    {
        Deal d = with(0, 1);
        d.spot = std::nan("");
        fs.push_back({"NaN spot", 1, std::move(d)});
    }
    {
        Deal d = with(1, 1);
        d.amounts = grid(1, 2, {1.0, 1.0});
        d.dates = grid(1, 1, {0.5});
        fs.push_back({"mismatched dividends", 6, std::move(d)});
    }
    {
        Deal d = with(0, 1);
        // Code 14 reads the option price from the volatility array. The three deals from here on
        // give it no array, an array without elements, and a price of 0.
        d.vol = kedo::OwnedArray();
        fs.push_back({"implied vol without a price array", 14, std::move(d)});
    }
    {
        Deal d = with(0, 1);
        d.vol = kedo::OwnedArray(0, 0);
        fs.push_back({"implied vol with an empty price array", 14, std::move(d)});
    }
    {
        Deal d = with(0, 1);
        d.vol = scalar(0.0);
        fs.push_back({"implied vol of price 0", 14, std::move(d)});
    }
    {
        Deal d = with(0, 1);
        // Code 15 reads the option price from the strike argument, so this is a price of -1, not a
        // strike.
        d.strike = -1.0;
        fs.push_back({"implied strike of a negative price", 15, std::move(d)});
    }
    for (const Failure& f : fs) EXPECT_EQ(single(f.code, f.deal), kNegInf) << f.name;
    // The simple and dated wrappers must hand on the same failure value.
    EXPECT_EQ(QPR_SINGLE(16, 0.05, 100, 100, 0.2, 1, 0, 1, 0), kNegInf);
    EXPECT_EQ(QPR_DSINGLE(0, 0.05, 100, 100, 0.2, 1, 0, 1, 0, nullptr, nullptr), kNegInf);
}

TEST(ResultSelection, ImpliedCodesRoundTrip) {
    struct RoundTrip {
        int16_t model;
        int16_t cls;
        double strike;
    } const cases[] = {{0, 1, 100}, {0, 0, 110}, {2, 1, 95}, {1, 0, 105}};
    // The library's own setting, divided by 100, serves as a fraction of the price. The check thus
    // follows the solver if the setting changes: a setting of 1 would allow an error of 0.01 on a
    // price of 1.
    const double tolerance = QPR_VOL_TOL(0) / 100.0;
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(::testing::Message() << "model " << c.model << " class " << c.cls);
        Deal d = with(c.model, c.cls);
        d.strike = c.strike;
        d.vol = scalar(0.25);
        const double price = call(QPR_XPRICE, d);

        // Code 14: the volatility argument carries the price.
        Deal by_price = with(c.model, c.cls);
        by_price.strike = c.strike;
        by_price.vol = scalar(price);
        const double sigma = single(14, by_price);
        // Stops here on failure, since the steps below would otherwise price an option with minus
        // infinity as its volatility.
        ASSERT_NE(sigma, kNegInf);
        EXPECT_EQ(sigma, QPR_XIMPLIEDVOL(d.rate.get(), d.spot, d.strike, price, d.expiry, d.div_rate.get(), d.cls,
                                         d.model, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0.0));
        Deal at_sigma = with(c.model, c.cls);
        at_sigma.strike = c.strike;
        at_sigma.vol = scalar(sigma);
        // Judges the repriced option rather than the distance of sigma from 0.25, because the
        // tolerance is applied to the price.
        EXPECT_LE(std::fabs(call(QPR_XPRICE, at_sigma) - price), tolerance * price);
        EXPECT_EQ(QPR_SINGLE(14, 0.05, 100, c.strike, price, 1, 0, c.cls, c.model), sigma);

        // Code 15: the strike argument carries the price.
        Deal by_strike = with(c.model, c.cls);
        by_strike.strike = price;
        by_strike.vol = scalar(0.25);
        const double strike = single(15, by_strike);
        ASSERT_NE(strike, kNegInf);
        EXPECT_EQ(strike, QPR_XIMPLIED_STRIKE(d.rate.get(), d.spot, price, d.vol.get(), d.expiry, d.div_rate.get(),
                                              d.cls, d.model, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0.0));
        Deal at_strike = with(c.model, c.cls);
        at_strike.strike = strike;
        at_strike.vol = scalar(0.25);
        EXPECT_LE(std::fabs(call(QPR_XPRICE, at_strike) - price), tolerance * price);
        EXPECT_EQ(QPR_SINGLE(15, 0.05, 100, price, 0.25, 1, 0, c.cls, c.model), strike);
    }
}

// Warrant terms: W warrants on k shares each, N shares issued.
struct Warrant {
    // The defaults are valid terms, so a test that uses Warrant{} fails through its Deal alone.
    double warrants = 100;
    double per_warrant = 1;
    double shares = 1000;
};

// Class and principal of the Deal are not passed on: the warrant is valued as a call whatever
// d.cls says.
double warrant(const Warrant& w, const Deal& d) {
    return QPR_WARRANT_DILUTION(w.warrants, w.per_warrant, w.shares, d.rate.get(), d.spot, d.strike, d.vol.get(),
                                d.expiry, d.div_rate.get(), d.model, d.amounts.get(), d.dates.get(), d.basis,
                                d.steps, d.div_type, d.today, d.spot_date, d.value_date);
}

// Prices the option that the warrant is built on: class fixed at 1, no principal, and the spot
// given by the caller in place of d.spot. It must keep matching the arguments sent by warrant(),
// or the fixed-point check compares different options.
double call_at(const Deal& d, double spot) {
    return QPR_XPRICE(d.rate.get(), spot, d.strike, d.vol.get(), d.expiry, d.div_rate.get(), 1, d.model,
                      d.amounts.get(), d.dates.get(), nullptr, d.basis, d.steps, d.div_type, d.today, d.spot_date,
                      d.value_date);
}

// Without volatility the call is its discounted forward intrinsic value,
// C(x) = x - K e^(-rT), so w = A (S + (W/N) w - K e^(-rT)) solves by hand to
// w = k (S - K e^(-rT)) for every W and N.
TEST(WarrantDilution, ZeroVolatilitySolvesByHand) {
    const Warrant terms[] = {{100, 1, 1000}, {100, 2, 1000}, {500, 0.5, 2000}};
    for (const Warrant& t : terms) {
        Deal d = with(0, 1);
        // Keeps the call in the money, so its value is the plain difference without the floor at
        // zero. For 100 warrants on 2 shares with 1000 issued: the difference is 120 - 95.123 =
        // 24.877, w is 49.754, and A = 2000 / 1200 gives 1.6667 * (24.877 + 4.975) = 49.754 again.
        d.spot = 120;
        d.vol = scalar(0.0);
        const double expected = t.per_warrant * (120.0 - 100.0 * std::exp(-0.05));
        EXPECT_NEAR(warrant(t, d), expected, 1e-8) << t.warrants << " x " << t.per_warrant << " / " << t.shares;
    }
}

// Checks the solver in two ways: the returned value must satisfy w = A C(S + (W/N) w), and a
// simple iteration from zero must end at the same number.
TEST(WarrantDilution, ValueIsTheFixedPointOfTheDilutedCall) {
    std::vector<Case> cs;
    cs.push_back({"model 0 at the money", with(0, 1)});
    {
        // Class 0 would be a put elsewhere. call_at() uses class 1, so the check holds just
        // because the warrant function ignores the class.
        Deal d = with(0, 0);
        d.vol = scalar(0.35);
        d.strike = 110;
        d.div_rate = scalar(0.02);
        cs.push_back({"model 0 out of the money, class ignored", std::move(d)});
    }
    {
        Deal d = with(1, 1);
        d.amounts = grid(1, 1, {3.0});
        d.dates = grid(1, 1, {0.5});
        cs.push_back({"model 1 with a dividend", std::move(d)});
    }
    {
        Deal d = with(0, 1);
        d.today = 36000;
        // 547 days after today, about 1.5 years, so the time is not a round year.
        d.expiry = 36365 + 182;
        d.amounts = grid(1, 1, {2.0});
        d.dates = grid(1, 1, {36200});
        d.div_type = 1;
        cs.push_back({"model 0 dated", std::move(d)});
    }
    const Warrant t{200, 1.5, 1000};
    // For these terms A = 1500 / (1000 + 300), about 1.154, and W/N = 0.2.
    const double a = t.shares * t.per_warrant / (t.shares + t.per_warrant * t.warrants);
    const double dilution = t.warrants / t.shares;
    for (const Case& c : cs) {
        SCOPED_TRACE(c.name);
        const double w = warrant(t, c.deal);
        ASSERT_NE(w, kError);
        EXPECT_GT(w, 0.0);
        EXPECT_NEAR(a * call_at(c.deal, c.deal.spot + dilution * w) - w, 0.0, 1e-8 * w);
        // Plain fixed-point iteration (a contraction: A (W/N) delta < 1).
        double x = 0.0;
        // A times W/N is about 0.23, so with a delta of at most 1 each round cuts the error to
        // less than a quarter. 200 rounds are far more than double precision needs.
        for (int i = 0; i < 200; ++i) x = a * call_at(c.deal, c.deal.spot + dilution * x);
        EXPECT_NEAR(w, x, 1e-7 * w);
    }
}

// Each row breaks a single term or the model and keeps the rest valid, so the error has one cause.
// The result is kError, not the minus infinity of the selection.
TEST(WarrantDilution, InvalidTermsGiveTheErrorValue) {
    const double nan = std::nan("");
    const struct {
        const char* name;
        Warrant terms;
        int16_t model;
    } cases[] = {
        {"no shares issued", {100, 1, 0}, 0},    {"no warrants", {0, 1, 1000}, 0},
        {"negative shares per warrant", {100, -1, 1000}, 0}, {"zero shares per warrant", {100, 0, 1000}, 0},
        {"negative shares issued", {100, 1, -1000}, 0}, {"NaN shares issued", {100, 1, nan}, 0},
        {"invalid model", {100, 1, 1000}, 12},
    };
    for (const auto& c : cases) EXPECT_EQ(warrant(c.terms, with(c.model, 1)), kError) << c.name;
    Deal d = with(0, 1);
    d.spot = nan;
    EXPECT_EQ(warrant(Warrant{}, d), kError);
    // The terms are valid here; the missing rate, volatility and yield arrays have to end in the
    // error value under model 1.
    EXPECT_EQ(QPR_WARRANT_DILUTION(100, 1, 1000, nullptr, 100, 100, nullptr, 1, nullptr, 1, nullptr, nullptr, 0, 0,
                                   0, 0, 0, 0),
              kError);
}

TEST(ResultArrayBadInput, FailedSlotsHoldTheErrorValue) {
    struct Bad {
        std::string name;
        Deal deal;
        // Slots left out of the comparison for this case. An empty list demands kError in all 13,
        // the intrinsic value included.
        std::vector<Slot> unchecked;
    };
    std::vector<Bad> bs;
    bs.push_back({"model 12", with(12, 1), {}});
    {
        Deal d = with(-1, 1);
        d.div_type = -1;
        bs.push_back({"model -1 vertical", std::move(d), {}});
    }
    {
        Deal d = with(0, 1);
        d.amounts = grid(1, 2, {1.0, 1.0});
        d.dates = grid(1, 1, {0.5});
        bs.push_back({"mismatched dividends", std::move(d), {}});
    }
    {
        Deal d = with(1, 1);
        d.amounts = grid(1, 1, {1.0});
        // Unlike the mismatched arrays above, this case leaves the intrinsic slot unchecked.
        bs.push_back({"tree with amounts but no dates", std::move(d), {INTRINSIC}});
    }
    {
        Deal d = with(1, 0);
        d.amounts = grid(1, 2, {1.0, 1.0});
        d.dates = grid(1, 2, {0.8, 0.4});
        bs.push_back({"tree with dividends in descending order", std::move(d), {INTRINSIC}});
    }
    {
        Deal d = with(0, 1);
        d.strike = -5;
        // FUGIT is left out as well for the closed form.
        bs.push_back({"negative strike", std::move(d), {INTRINSIC, FUGIT}});
    }
    {
        Deal d = with(1, 1);
        d.spot = std::nan("");
        // Only the intrinsic slot is left out: under the tree model FUGIT has to fail along with
        // the price.
        bs.push_back({"NaN spot, model 1", std::move(d), {INTRINSIC}});
    }
    for (int16_t model : {int16_t{0}, int16_t{8}}) {
        Deal d = with(model, 1);
        d.spot = std::nan("");
        bs.push_back({"NaN spot, model " + std::to_string(model), std::move(d), {INTRINSIC, FUGIT}});
    }
    for (const Bad& b : bs) {
        SCOPED_TRACE(b.name);
        const Block r = xarray(b.deal);
        ASSERT_NE(r.ptr, nullptr);
        ASSERT_EQ(r.v.size(), 13u);
        // Even a failed calculation returns a block in the shape that the dividend type asks for.
        EXPECT_EQ(r.rows, b.deal.div_type < 0 ? 13 : 1);
        for (int i = 0; i < 13; ++i) {
            // Plain enum values compare with the int index directly; this would not compile if
            // Slot became an enum class.
            if (std::find(b.unchecked.begin(), b.unchecked.end(), i) != b.unchecked.end()) continue;
            EXPECT_EQ(r.v[i], kError) << "slot " << i;
        }
    }
}

// With null curves the array must still return a full block whose price slot equals the
// single-value result, be that a price or kError. No slot may be NaN.
TEST(ResultArrayBadInput, NullCurvesStayInBand) {
    for (int16_t model : {int16_t{0}, int16_t{1}, int16_t{9}}) {
        SCOPED_TRACE(model);
        const Block r = read(QPR_XARRAY(nullptr, 100, 100, nullptr, 1, nullptr, 1, model, nullptr, nullptr, nullptr,
                                        0, 0, 0, 0, 0, 0));
        ASSERT_NE(r.ptr, nullptr);
        ASSERT_EQ(r.v.size(), 13u);
        const double price = QPR_XPRICE(nullptr, 100, 100, nullptr, 1, nullptr, 1, model, nullptr, nullptr, nullptr,
                                        0, 0, 0, 0, 0, 0);
        EXPECT_EQ(r.v[PRICE], price);
        for (double v : r.v) EXPECT_FALSE(std::isnan(v));
    }
}

}  // namespace
