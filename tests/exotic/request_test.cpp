// The exotic request through the exports: the vector and its selectors, the
// column form, the entry rules (steps, pairing, empty arrays, models), the
// routing of every kind and model parity, the dated form and its rate
// conversion, bad input, and the utility exports.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "exotic/qxr_api.h"
#include "frame/error_value.h"

namespace {

using kedo::ERROR_VALUE;
using qxr::Request;

bool is_error(double x) { return kedo::is_error(x); }
// Stricter than ==: 0.0 and -0.0 count as different, while two NaNs with the same bits count as
// equal, so two identical error values match as well.
bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// A request of each kind with usable parameters; windowed codes carry the
// window [0.2, 0.8] in e[6], e[7]. e[4] is the seed.
Request of_kind(int kind, int16_t model, double seed = 3) {
    // What is not set here or in the switch keeps the default of Request, so the tests below also
    // rest on those defaults.
    Request rq;
    rq.model = model;
    rq.steps = 30;
    // The count is positive, which leaves the pairing of lattices on: a lattice price from this
    // request is the mean of 30 and 31 steps.
    rq.simulations = 200;
    // A windowed code takes the parameters of its plain kind: 104 becomes 4. Codes 100 and 101 are
    // not reduced, so they fall to the default case, as do kinds such as -1, 7 and 18.
    const int base = kind >= 102 ? kind - 100 : kind;
    std::vector<double> p;
    switch (base) {
        case 0: p = {0.2, 12, 0}; break;
        case 1: p = {0.1, 12, 101, seed, 3}; break;
        case 2:
        case 4: p = {90, 1, 0}; break;
        case 3:
        case 5: p = {115, 1, 0}; break;
        case 6: p = {5, 0, 0}; break;
        case 8: p = {100, 0.5, 1, seed, 0}; break;
        case 9: p = {0, 105, 110, seed, 115, 120}; break;
        case 12: p = {10, 0, 0}; break;
        case 13: rq.strike = 115; p = {10, 0, 0}; break;
        case 14: rq.strike = 85; p = {10, 0, 0}; break;
        case 15: rq.strike = 85; p = {115, 10, 0}; break;
        case 16:
        case 17: p = {80, 120, 1}; break;
        default: p = {0, 0, 0}; break;
    }
    // The kind goes to element 0, so each value listed in the switch lands one place later: p[0]
    // becomes e[1].
    rq.exotic = {static_cast<double>(kind)};
    for (double x : p) rq.exotic.push_back(x);
    // Short lists are padded so that element 4 exists before the seed is written there. Kind 4
    // gives {4, 90, 1, 0}, grows to five elements and ends as {4, 90, 1, 0, 3}; the longer lists
    // keep what follows element 4.
    rq.exotic.resize(std::max<std::size_t>(rq.exotic.size(), 5), 0.0);
    rq.exotic[4] = seed;
    // The window is written last and replaces what the kind put there: 109 loses the 120 that kind
    // 9 has in e[6].
    if (kind >= 102) {
        rq.exotic.resize(8, 0.0);
        rq.exotic[6] = 0.2;
        rq.exotic[7] = 0.8;
    }
    return rq;
}

// The size is checked fatally before the slots are indexed. Slots 8 to 12 must be errors under
// both model parities, even where the request itself succeeds.
TEST(ExoticVector, HoldsThirteenValuesWithTheUnusedSlotsAlwaysErrors) {
    for (int kind : {-2, -1, 0, 4, 7, 12}) {
        for (int16_t model : {1, 0}) {
            const std::vector<double> v = of_kind(kind, model).all();
            ASSERT_EQ(v.size(), 13u);
            for (std::size_t i = 8; i < 13; ++i) EXPECT_TRUE(is_error(v[i])) << kind << " slot " << i;
            // Kind -2 under an even model is left out of the check on slot 0, as its routing has a
            // test of its own below.
            if (kind != -2 || model == 1) {
                EXPECT_FALSE(is_error(v[0])) << kind << " model " << model;
            }
        }
    }
}

// Only the shape may change: the 13 values keep their order, with one column in place of one row.
// The null dividend arrays match the request, to which no dividends were added.
TEST(ExoticVector, ANegativeDividendTypeGivesTheSameValuesAsAColumn) {
    const Request rq = of_kind(4, 1);
    const std::vector<double> row = rq.all(1);
    const auto e = qxr::row(rq.exotic);
    const NumArray* r = QXR_CALC_ALL(rq.rate, rq.spot, rq.strike, rq.vol, rq.time, rq.div_rate, rq.option_class,
                                     rq.model, e.get(), rq.steps, rq.simulations, nullptr, nullptr, -1, 0, 0, 0, 0);
    EXPECT_EQ(r->rows, 13);
    EXPECT_EQ(r->columns, 1);
    for (std::size_t i = 0; i < 13; ++i) EXPECT_TRUE(same_bits(r->values[i], row[i])) << i;
}

TEST(ExoticVector, EachSingleValueFunctionGivesItsSlotOfTheVector) {
    // Pairs an export with the slot of the vector it must repeat; the array below is therefore
    // also a record of the vector's layout from price to fugit.
    struct Single {
        qxr::SingleFunction f;
        std::size_t slot;
    };
    const Single singles[] = {{QXR_CALC_PRICE, 0}, {QXR_CALC_DELTA, 1}, {QXR_CALC_GAMMA, 2}, {QXR_CALC_RHO, 3},
                              {QXR_CALC_THETA, 4}, {QXR_CALC_THETA2, 5}, {QXR_CALC_KAPPA, 6}, {QXR_CALC_FUGIT, 7}};
    // Kind -2 is missing on purpose, since under even models its price alone is an error although
    // the vector has a number in that slot.
    for (int kind : {-1, 4, 3, 0, 12, 6, 7}) {
        for (int16_t model : {1, 0}) {
            Request rq = of_kind(kind, model);
            rq.div_rate = 0.02;
            const std::vector<double> v = rq.all();
            for (const Single& s : singles) {
                // Exact equality means the single functions and the vector must take the same
                // route with the same steps and pairing; a separate approximation of one greek
                // would show here.
                EXPECT_TRUE(same_bits(rq(s.f), v[s.slot])) << "kind " << kind << " model " << model << " slot "
                                                            << s.slot << ": " << rq(s.f) << " vs " << v[s.slot];
            }
        }
    }
}

TEST(ExoticEntry, MissingOrEmptyExoticArraysAndModelsAboveFiveGiveOnlyErrors) {
    // Two different absences are tested: a request whose exotic elements were cleared, and further
    // down a valid pointer to an array with no rows.
    Request none = of_kind(-1, 1);
    none.exotic.clear();
    // Models 6, 7 and 116 are refused, although other tests here use 100 successfully, so the
    // limit of five also holds for codes above 100.
    Request base_six = of_kind(-1, 6), flagged_six = of_kind(-1, 116), garch_like = of_kind(4, 7);
    for (const Request* rq : {&none, &base_six, &flagged_six, &garch_like})
        for (double x : rq->all()) EXPECT_TRUE(is_error(x));
    const auto empty = qxr::array(0, 1, {});
    EXPECT_TRUE(is_error(QXR_CALC_PRICE(0.05, 100, 100, 0.2, 1, 0, 1, 1, empty.get(), 50, 0, nullptr, nullptr)));
}

TEST(ExoticEntry, StepSignsAreIgnoredAndTheSimulationSignSetsThePairing) {
    // Kind 4 under model 1 is a lattice price, so changing 200 simulations to 1000 alters nothing;
    // of that argument only the sign counts here.
    Request rq = of_kind(4, 1);
    rq.steps = 50;
    const double paired = rq.price();
    rq.steps = -50;
    EXPECT_TRUE(same_bits(rq.price(), paired));
    rq.simulations = 1000;
    EXPECT_TRUE(same_bits(rq.price(), paired));
    // Pairing off: one lattice; pairing on: the mean of n and n + 1 steps.
    rq.simulations = -1000;
    // The step count is set back to plus 50 and then 51, the two lattices that the paired price of
    // 50 steps is made of.
    rq.steps = 50;
    const double single50 = rq.price();
    rq.steps = 51;
    const double single51 = rq.price();
    // The bits can agree only if the pairing adds the two prices and halves the sum in the same
    // way; halving by 2.0 adds no rounding in the normal range.
    EXPECT_TRUE(same_bits(paired, (single50 + single51) / 2.0));
    // Without this check the test would also pass if the sign had no effect and the prices for 50
    // and 51 steps happened to be equal.
    EXPECT_FALSE(same_bits(single50, paired));
}

TEST(ExoticEntry, DividendArraysOfDifferentSizesFail) {
    // Two amounts against one time leave no valid match, so the whole vector is refused rather
    // than the extra amount dropped.
    Request rq = of_kind(-1, 1);
    rq.div_amounts = {1, 1};
    rq.div_times = {0.5};
    for (double x : rq.all()) EXPECT_TRUE(is_error(x));
}

// The method a request reaches, told apart by what its price depends on: the
// lattice on the steps, the Monte Carlo engine on the seed, a closed form on
// neither.
enum class Method { lattice, monte_carlo, closed_form, none };

Method method_of(int kind, int16_t model) {
    // The three requests differ in one thing at a time: b has another seed than a, and c has 31
    // steps in place of 30.
    Request a = of_kind(kind, model, 3), b = of_kind(kind, model, 4), c = of_kind(kind, model, 3);
    c.steps = 31;
    const double pa = a.price(), pb = b.price(), pc = c.price();
    // Errors are sorted out first, because three equal errors would otherwise look like a closed
    // form.
    if (is_error(pa)) return Method::none;
    // The seed is tested before the steps because a simulated price may move with the step count
    // as well and would then be taken for a lattice.
    if (!same_bits(pa, pb)) return Method::monte_carlo;
    if (!same_bits(pa, pc)) return Method::lattice;
    return Method::closed_form;
}

// EXPECT_EQ on two const char pointers compares addresses, not characters. The routing test relies
// on both sides coming from this function, where one enumerator returns one and the same literal.
const char* name(Method m) {
    switch (m) {
        case Method::lattice: return "lattice";
        case Method::monte_carlo: return "Monte Carlo";
        case Method::closed_form: return "closed form";
        default: return "none";
    }
}

TEST(ExoticRouting, EveryKindAndParityReachesItsMethod) {
    // The expected routes of one kind: the price's method under an odd and an even model, and
    // whether a delta exists. Price and delta are separate because one can exist without the
    // other.
    struct Case {
        int kind;
        Method odd, even;
        bool greeks;  // delta from the single-value function
    };
    const Method L = Method::lattice, M = Method::monte_carlo, C = Method::closed_form, N = Method::none;
    // Two rows show the difference: -2 has no price under even models but does have a delta, and
    // 107 has a closed-form price but no delta. Where even an odd model leads to Monte Carlo, as
    // for 10 and 108 to 110, no delta is expected. Kind 11 is left to the tests of bad input.
    const Case cases[] = {
        {-2, L, N, true},   {-1, L, M, true},   {0, C, M, true},    {1, C, M, true},    {2, L, M, true},
        {3, L, M, true},    {4, L, M, true},    {5, L, M, true},    {6, C, M, true},    {7, C, M, true},
        {8, L, M, true},    {9, L, M, true},    {10, M, M, false},  {12, C, M, true},   {13, L, M, true},
        {14, L, M, true},   {15, L, M, true},   {16, L, M, true},   {17, L, M, true},   {18, L, M, true},
        {102, L, M, true},  {103, L, M, true},  {104, L, M, true},  {105, L, M, true},  {106, C, M, true},
        {107, C, M, false}, {108, M, M, false}, {109, M, M, false}, {110, M, M, false}, {112, C, M, true},
        {113, L, M, true},  {114, L, M, true},  {115, L, M, true},  {116, L, M, true},  {117, L, M, true},
        {19, N, N, false},  {-3, N, N, false},  {100, N, N, false}, {101, N, N, false}, {118, N, N, false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(name(method_of(k.kind, 1)), name(k.odd)) << "kind " << k.kind << " odd model";
        EXPECT_EQ(name(method_of(k.kind, 0)), name(k.even)) << "kind " << k.kind << " even model";
        // The delta's availability must not depend on parity, so two odd and two even models share
        // one expectation; these are also the models not used for the price above.
        for (int16_t model : {3, 2, 5, 4}) {
            const double delta = of_kind(k.kind, model)(QXR_CALC_DELTA);
            EXPECT_EQ(is_error(delta), !k.greeks) << "kind " << k.kind << " model " << model;
        }
    }
}

TEST(ExoticRouting, TheAmericanUnderEvenModelsHasTheLatticeVectorButNoPriceAlone) {
    const Request even = of_kind(-2, 0), odd = of_kind(-2, 1);
    EXPECT_TRUE(is_error(even.price()));
    const std::vector<double> v = even.all(), w = odd.all();
    // Slot 0 is included, so the vector under an even model carries the lattice price that the
    // single function just refused.
    for (std::size_t i = 0; i < 8; ++i) EXPECT_TRUE(same_bits(v[i], w[i])) << i;
}

TEST(ExoticRouting, EvenModelsKeepTheLatticeOrClosedFormGreeksBesideTheMonteCarloPrice) {
    // One kind of each sort: 4 has lattice greeks and 12 has closed-form greeks.
    for (int kind : {4, 12}) {
        const std::vector<double> odd = of_kind(kind, 1).all(), even = of_kind(kind, 0).all();
        // Slots 1 to 6 must be the very same doubles. Slot 0 is the one that changes method and is
        // checked separately below.
        for (std::size_t i = 1; i < 7; ++i) EXPECT_TRUE(same_bits(odd[i], even[i])) << kind << " slot " << i;
        EXPECT_FALSE(same_bits(odd[0], even[0]));
        // The band is wide because only 200 simulations are asked for: for a price of 5 it allows
        // 0.1 * 5 + 0.3 = 0.8 either way. The line before has already shown that the two prices
        // are not the same number.
        EXPECT_NEAR(even[0], odd[0], 0.1 * std::fabs(odd[0]) + 0.3);
    }
}

TEST(ExoticRouting, WindowedKindsNeedSevenElementsAndAMissingEndMeansExpiry) {
    Request full = of_kind(104, 1);
    // Moving the end from 0.8 to 1.0 puts it at expiry, which is the end a seven-element array
    // must be given by default.
    full.exotic[7] = 1.0;
    Request seven = full;
    seven.exotic.resize(7);
    Request six = full;
    // Six elements stop at e[5], so the window's start in e[6] is gone as well, and for that there
    // is no default under either parity.
    six.exotic.resize(6);
    EXPECT_TRUE(same_bits(seven.price(), full.price()));
    for (int16_t model : {1, 0}) {
        six.model = model;
        for (double x : six.all()) EXPECT_TRUE(is_error(x));
    }
    // A window that covers the whole life is the plain knock-out.
    Request whole = full;
    whole.exotic[6] = 0.0;
    Request plain = of_kind(4, 1);
    // A tolerance is used here because the windowed and the plain kind are separate codes that
    // need only agree in value, not in each rounding.
    EXPECT_NEAR(whole.price(), plain.price(), 1e-12);
}

TEST(ExoticRouting, TheLookbackIsValuedFromTheSpotWhenItsExtremeLiesOnTheWrongSide) {
    // For this kind the strike carries the extreme reached so far. The two requests differ in
    // nothing else, so equal bits show that 110 is replaced by the spot before any slot is
    // computed.
    Request above = of_kind(7, 1), at = of_kind(7, 1);
    above.strike = 110;  // a minimum above the spot
    at.strike = 100;
    const std::vector<double> v = above.all(), w = at.all();
    for (std::size_t i = 0; i < 8; ++i) EXPECT_TRUE(same_bits(v[i], w[i])) << i;
}

TEST(ExoticDates, TheDatedFormEqualsTheSameRequestInYears) {
    const double today = 45000;
    // An average-price call starting in 73 days, and a dividend in 146 days.
    const auto e_dates = qxr::row({0, today + 73, 6});
    const auto e_years = qxr::row({0, 73 / 365.0, 6});
    const auto amounts = qxr::row({2.0}), dates = qxr::row({today + 146}), times = qxr::row({146 / 365.0});
    const NumArray* d = QXR_CALC_ALL(0.05, 100, 100, 0.2, today + 365, 0.01, 1, 1, e_dates.get(), 50, 0,
                                     amounts.get(), dates.get(), 1, 0, today, today, today + 365);
    // The values are copied before the second call, because both calls return a pointer to the
    // same result block.
    const std::vector<double> dated(d->values, d->values + 13);
    const NumArray* y = QXR_CALC_ALL(0.05, 100, 100, 0.2, 1.0, 0.01, 1, 1, e_years.get(), 50, 0, amounts.get(),
                                     times.get(), 1, 0, 0, 0, 0);
    // Slots beyond the greeks are errors on both sides, so this loop also relies on the error
    // value being an ordinary number whose difference from itself is zero.
    for (std::size_t i = 0; i < 13; ++i) EXPECT_NEAR(dated[i], y->values[i], 1e-12) << i;

    // A compound's underlying life is counted from expiry, a window from today.
    const auto c_dates = qxr::row({8, 100, today + 365 + 146, 1, 3, 0});
    const auto c_years = qxr::row({8, 100, 146 / 365.0, 1, 3, 0});
    // The underlying's date 45511 less the expiry 45365 leaves 146 days, or 0.4 years. Measured
    // from today it would be 511 days, or 1.4, and the two prices would no longer agree.
    const double dated_compound = QXR_CALC_ALL(0.05, 100, 5, 0.2, today + 365, 0, 1, 1, c_dates.get(), 40, 0,
                                               nullptr, nullptr, 1, 0, today, 0, 0)->values[0];
    EXPECT_NEAR(dated_compound,
                QXR_CALC_ALL(0.05, 100, 5, 0.2, 1, 0, 1, 1, c_years.get(), 40, 0, nullptr, nullptr, 1, 0, 0, 0, 0)
                    ->values[0],
                1e-12);
}

TEST(ExoticDates, AnEmptyDividendDateIsInThePastAndIgnored) {
    const double today = 45000;
    const auto e = qxr::row({-1});
    // A date of 0 stands for an empty cell. Against a today of 45000 it lies before the valuation,
    // so the amount of 3 must have no effect, down to the last bit.
    const auto amounts = qxr::row({3.0}), dates = qxr::row({0.0});
    const double with = QXR_CALC_ALL(0.05, 100, 100, 0.2, today + 365, 0, 1, 1, e.get(), 40, 0, amounts.get(),
                                     dates.get(), 1, 0, today, 0, 0)->values[0];
    const double without =
        QXR_CALC_ALL(0.05, 100, 100, 0.2, today + 365, 0, 1, 1, e.get(), 40, 0, nullptr, nullptr, 1, 0, today, 0, 0)
            ->values[0];
    EXPECT_TRUE(same_bits(with, without));
}

TEST(ExoticDates, QuotedRatesBecomeContinuousOverTheLife) {
    const auto e = qxr::row({12, 10});
    // Annual compounding of 5 % is a continuous ln(1.05); simple interest on
    // 365 days over half a year is ln(1 + 0.05 / 2) / 0.5.
    struct Case {
        int32_t basis;
        double time, continuous;
    };
    // The continuous rates are about 0.04879 for basis 4 over one year and 0.04939 for basis 3
    // over half a year, while basis 0 takes 0.05 as it stands. The half year matters for simple
    // interest, whose continuous rate depends on the life.
    for (const Case& c : {Case{4, 1.0, std::log(1.05)}, Case{3, 0.5, std::log(1.025) / 0.5}, Case{0, 1.0, 0.05}}) {
        const double quoted =
            QXR_CALC_ALL(0.05, 100, 100, 0.2, c.time, 0, 1, 1, e.get(), 40, 0, nullptr, nullptr, 1, c.basis, 0, 0, 0)
                ->values[0];
        // The comparison call uses basis 0, so the rate worked out by hand goes in unconverted.
        const double direct =
            QXR_CALC_ALL(c.continuous, 100, 100, 0.2, c.time, 0, 1, 1, e.get(), 40, 0, nullptr, nullptr, 1, 0, 0, 0, 0)
                ->values[0];
        EXPECT_NEAR(quoted, direct, 1e-12) << c.basis;
    }
}

TEST(ExoticShort, UsesOneHundredAndFiftyStepsAndNoDividends) {
    const auto e = qxr::row({4, 90, 0});
    const NumArray* s = QXR_CALC_ALL_SHORT(0.05, 100, 100, 0.2, 1, 0, 1, 1, e.get());
    // Copied first for the same reason as in the dated test: the longer form writes its result to
    // the block that the short form returned.
    const std::vector<double> short_form(s->values, s->values + 13);
    const NumArray* a = QXR_CALC_ALL(0.05, 100, 100, 0.2, 1, 0, 1, 1, e.get(), 150, 0, nullptr, nullptr, 1, 0, 0, 0, 0);
    for (std::size_t i = 0; i < 13; ++i) EXPECT_TRUE(same_bits(short_form[i], a->values[i])) << i;
}

TEST(ExoticBadInput, GivesErrorValuesAndNeverWritesPastTheBlock) {
    struct Case {
        const char* what;
        Request rq;
    };
    std::vector<Case> cases;
    // The request is taken by value, so each case keeps its own copy while r is overwritten for
    // the next one.
    const auto add = [&](const char* what, Request rq) { cases.push_back({what, rq}); };
    Request r;
    // Each case starts again from a usable request and then breaks it, so nothing carries over
    // from the line before. Here e[2] is missing; the array {4, 90, 0} of the short-form test has
    // it and is priced.
    r = of_kind(4, 1); r.exotic = {4, 90}; add("knock-out without a rebate element", r);
    r = of_kind(16, 1); r.exotic = {16, 80, 120}; add("double knock-in without its rebate", r);
    r = of_kind(0, 1); r.exotic = {0, 0.2}; add("average without a fixing count", r);
    r = of_kind(0, 1); r.exotic = {0, 0.2, 1}; add("one fixing", r);
    // The first fixing at 1.5 years lies beyond the life of the request, so no fixing could be
    // taken before expiry.
    r = of_kind(0, 1); r.exotic = {0, 1.5, 12}; add("first fixing after expiry", r);
    r = of_kind(1, 1); r.exotic = {1, 0.2, 12, 100}; add("running average without fixings taken", r);
    r = of_kind(8, 1); r.exotic = {8, 100, 0.5}; add("compound without the underlying's class", r);
    r = of_kind(-1, 1); r.spot = 0; add("zero spot", r);
    r = of_kind(-1, 1); r.vol = 0; add("zero volatility", r);
    r = of_kind(-1, 1); r.time = 101; add("life above 100 years", r);
    r = of_kind(-1, 1); r.rate = 11; add("rate above 10", r);
    r = of_kind(-1, 1); r.spot = std::numeric_limits<double>::quiet_NaN(); add("spot not a number", r);
    r = of_kind(-1, 0); r.simulations = std::numeric_limits<int32_t>::max(); add("a huge simulation count", r);
    // This needs a case besides the largest count because the magnitude of the smallest int32_t,
    // 2147483648, does not fit the type, so the sign cannot simply be dropped by negating it.
    r = of_kind(-1, 0); r.simulations = std::numeric_limits<int32_t>::min(); add("the most negative count", r);
    r = of_kind(-1, 0); r.steps = 6000; add("Monte Carlo steps above 5000", r);
    // The sizes match here, unlike in the pairing test above; what is refused is a time of 0.3
    // after one of 0.6.
    r = of_kind(-1, 0); r.div_amounts = {1, 1}; r.div_times = {0.6, 0.3}; add("dividends out of order", r);
    // Kind 11 yields a matrix through QXR_CALC_ALL, which a function returning one double cannot
    // deliver.
    r = of_kind(11, 0); add("kind 11 in a single value", r);
    r = of_kind(111, 0); add("windowed kind 11 in a single value", r);
    // No integer type in use here can hold 1e300, and converting it would be undefined in C++, so
    // it has to be refused while it is still a double.
    r = of_kind(-1, 1); r.exotic = {1e300}; add("a kind beyond any code", r);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(is_error(c.rq.price()));
    }
}

TEST(ExoticBadInput, KindElevenFillsWholeRowsOfTheFiveThousandValueBlockOnly) {
    Request rq = of_kind(11, 100);
    rq.steps = 100;
    rq.simulations = 1000;
    const auto e = qxr::row(rq.exotic);
    const NumArray* r = QXR_CALC_ALL(rq.rate, rq.spot, rq.strike, rq.vol, rq.time, 0, 1, 100, e.get(), 100, 1000,
                                     nullptr, nullptr, 1, 0, 0, 0, 0);
    // A row has 100 steps plus the start, so 101 values. 49 rows take 4949 of the 5000 places and
    // a fiftieth would need 5050, so 49 come back although 1000 simulations were asked for.
    EXPECT_EQ(r->rows, 49);
    EXPECT_EQ(r->columns, 101);
    // The matrix is stored row by row, so i * 101 is the first value of row i, where each path
    // starts at 100.
    for (std::size_t i = 0; i < 49; ++i) EXPECT_EQ(r->values[i * 101], 100.0) << "row " << i;
    // Rows longer than the block: no matrix, the vector of errors.
    const NumArray* wide = QXR_CALC_ALL(rq.rate, rq.spot, rq.strike, rq.vol, rq.time, 0, 1, 100, e.get(), 5000, 10,
                                        nullptr, nullptr, 1, 0, 0, 0, 0);
    // With 5000 steps a row would need 5001 values, so not even one fits. The shape is checked
    // fatally before 13 values are read.
    ASSERT_EQ(wide->rows, 1);
    ASSERT_EQ(wide->columns, 13);
    for (std::size_t i = 0; i < 13; ++i) EXPECT_TRUE(is_error(wide->values[i]));
}

TEST(ExoticBadInput, TheResultBlockPassedBackAsAnArgumentIsReadBeforeItIsOverwritten) {
    // The vector of a European call used as its own exotic array: e[0] is the
    // price, no kind; then a block whose first value is a kind code.
    const auto e = qxr::row({-1});
    NumArray* block = QXR_CALC_ALL(0.05, 100, 100, 0.2, 1, 0, 1, 1, e.get(), 40, 0, nullptr, nullptr, 1, 0, 0, 0, 0);
    // Writing -1 over the price turns the result block into an exotic array with a valid kind in
    // element 0, the same kind as in e.
    block->values[0] = -1;
    const double expected = QXR_CALC_PRICE(0.05, 100, 100, 0.2, 1, 0, 1, 1, e.get(), 40, 0, nullptr, nullptr);
    // The block is argument and result at once. Had the call cleared or filled it before reading
    // element 0, the kind would be lost and the price would differ from expected, which was
    // computed from the separate array e.
    const double again =
        QXR_CALC_ALL(0.05, 100, 100, 0.2, 1, 0, 1, 1, block, 40, 0, nullptr, nullptr, 1, 0, 0, 0, 0)->values[0];
    EXPECT_TRUE(same_bits(again, expected));
}

TEST(ExoticUtilities, VersionPointerReadersAndTheContinuousRate) {
    EXPECT_EQ(QXR_GETVERSION(), 800);
    const auto a = qxr::array(2, 3, {1, 2, 3, 4, 5, 6});
    // The index counts from 1 through the rows in turn: the last of the 2 by 3 values is number 6,
    // so 7 is past the end and 0 is before the start.
    EXPECT_EQ(QXR_KEDOAPTOD(a.get(), 6), 6.0);
    for (int16_t index : {7, 0, -1}) EXPECT_TRUE(is_error(QXR_KEDOAPTOD(a.get(), index)));
    EXPECT_TRUE(is_error(QXR_KEDOAPTOD(nullptr, 1)));
    const double x = 2.5;
    EXPECT_EQ(QXR_KEDODPTOD(&x), 2.5);
    EXPECT_TRUE(is_error(QXR_KEDODPTOD(nullptr)));
    EXPECT_DOUBLE_EQ(QXR_CONTCOMP(0, 365, 365, 1, 0.05, 365), 0.05);
    // A day basis of 360 and one of 2 must select the same convention, so the results are compared
    // bit by bit.
    EXPECT_TRUE(same_bits(QXR_CONTCOMP(0, 182, 182, 360, 0.05, 365), QXR_CONTCOMP(0, 182, 182, 2, 0.05, 365)));
    // Spot and maturity fall on the same day, which leaves a period of no length to convert a rate
    // over.
    EXPECT_TRUE(is_error(QXR_CONTCOMP(0, 0, 182, 2, 0.05, 365)));
}

}  // namespace
