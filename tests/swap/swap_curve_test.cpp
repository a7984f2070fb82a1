// Final zero curves through QWR_CREATE_SWAPZERO, QWR_CALC_FINALZERO and
// QWR_BLEND: a 40-instrument curve against QuantLib's bootstrap of the same
// instruments (tests/data/swap_curve_reference.csv) and repricing its own
// instruments; the bootstrap identity of one par swap; the merge's ties,
// blend weights, averaging and end; failed swaps; swap shifts; the blend of
// five curves; and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "swap/curve_fixture.h"
#include "frame/num_array.h"
#include "kedo/kedoswap.h"

using swap_test::curve_rows;
using swap_test::CurveRow;
using swap_test::fresh_key;
using swap_test::table;

namespace {

constexpr double s = 45306;  // spot: Monday 15 January 2024
constexpr double y1 = 45672;  // 15 January 2025
constexpr double y2 = 46037;  // 15 January 2026

// Blend row: date and the weights of deposits, futures, FRAs, bills, swaps.
std::vector<double> weights(double date, double d, double f, double r, double b, double sw) {
    return {date, d, f, r, b, sw};
}

// Swap list row: maturity, rate (percent), coupons a year, start, target,
// equal coupon, business-day rule, accrual basis, coupon cycle.
std::vector<double> swap_row(double maturity, double rate, double cpa = 1, double type = 1, double target = 0,
                             double cycle = 1) {
    return {maturity, rate, cpa, s, target, 0, 3, type, cycle};
}

// A cash curve kept under a fresh key; the key as a 1 x 1 argument.
struct Stored {
    int32_t key;
    kedo::ScalarArray cell;
    explicit Stored(int32_t k) : key(k), cell(k) {}
    const kedo::NumArray* get() const { return cell.get(); }
};

Stored cash(const std::vector<std::vector<double>>& points, int16_t type = 0, double stub = 0) {
    const kedo::OwnedArray p = table(points);
    Stored k(fresh_key());
    QWR_CREATE_ZERO(p.get(), s, 360, stub, type, nullptr, k.key);
    return k;
}

double df_at(const kedo::NumArray* curve, double date, int16_t technique = 2, int16_t kind = 1) {
    const kedo::ScalarArray d(date);
    const kedo::NumArray* r = QWR_CALC_DF(d.get(), curve, technique, kind);
    return r && r->rows == 1 ? r->values[0] : -1.0;
}

double g(double rate, double days) { return swap_test::growth360(rate, days); }

// ---- the reference curve ----

struct Instrument {
    std::string kind;
    double start, end, quote;
};
struct Node {
    std::string kind;
    double date, df;
};
struct Reference {
    std::vector<Instrument> instruments;
    std::vector<Node> nodes;
};

const Reference& reference() {
    static const Reference r = [] {
        Reference out;
        std::ifstream in(std::string(KEDO_TEST_DATA_DIR) + "/swap_curve_reference.csv");
        EXPECT_TRUE(in.good());
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#' || line.rfind("kind,", 0) == 0) continue;
            std::stringstream ss(line);
            std::string kind, a, b, c;
            std::getline(ss, kind, ',');
            std::getline(ss, a, ',');
            std::getline(ss, b, ',');
            std::getline(ss, c, ',');
            if (kind == "node" || kind == "between") out.nodes.push_back({kind, std::stod(a), std::stod(c)});
            else out.instruments.push_back({kind, std::stod(a), std::stod(b), std::stod(c)});
        }
        return out;
    }();
    return r;
}

// The curve of the reference instruments: deposits, a futures strip from
// the last deposit's end (its factor the stub), swaps beyond the strip, each
// class fully weighted over its own dates.
struct ReferenceCurve {
    Stored deposits{0}, futures{0}, curve{0};
    double last_deposit = 0, last_future = 0;
    std::vector<Instrument> swaps;

    ReferenceCurve(int16_t technique, int16_t kind) {
        std::vector<std::vector<double>> dep, fut, sw;
        for (const Instrument& i : reference().instruments) {
            if (i.kind == "deposit") {
                dep.push_back({i.start, i.end, i.quote});
                last_deposit = i.end;
            } else if (i.kind == "future") {
                fut.push_back({i.start, i.end, i.quote});
                last_future = i.end;
            } else {
                sw.push_back(swap_row(i.end, i.quote));
                swaps.push_back(i);
            }
        }
        deposits = cash(dep);
        futures = cash(fut, 1, df_at(deposits.get(), last_deposit));
        const kedo::OwnedArray list = table(sw);
        const kedo::OwnedArray blend = table({weights(s, 1, 0, 0, 0, 0), weights(last_deposit, 1, 0, 0, 0, 0),
                                              weights(last_deposit + 1, 0, 1, 0, 0, 0),
                                              weights(last_future, 0, 1, 0, 0, 0),
                                              weights(last_future + 1, 0, 0, 0, 0, 1),
                                              weights(sw.back()[0], 0, 0, 0, 0, 1)});
        curve = Stored(fresh_key());
        QWR_CREATE_SWAPZERO(deposits.get(), futures.get(), nullptr, nullptr, list.get(), blend.get(), technique, kind,
                            0, nullptr, nullptr, curve.key);
    }
};

// Both bootstraps interpolate log-linearly in the discount factor between
// the same nodes, so they differ only by how closely each solves its swaps:
// QuantLib to 1e-12, ours until the swap is within 1e-6 of par per 1 of
// nominal, which moves a factor by less than that.
TEST(ReferenceCurve, AgreesWithAnIndependentBootstrapOfTheSameInstruments) {
    const ReferenceCurve c(2, 1);
    ASSERT_FALSE(reference().nodes.empty());
    double worst = 0;
    for (const Node& n : reference().nodes) {
        SCOPED_TRACE(n.kind + " " + std::to_string(n.date));
        const double ours = df_at(c.curve.get(), n.date);
        EXPECT_NEAR(ours, n.df, 1e-6);
        worst = std::max(worst, std::fabs(ours - n.df));
    }
    std::ostringstream text;
    text << std::scientific << worst;
    RecordProperty("largest_difference", text.str());
}

TEST(ReferenceCurve, RepricesEveryInstrument) {
    for (int16_t kind : {1, 2}) {
        SCOPED_TRACE(kind == 1 ? "read in discount factors" : "read in zero yields");
        // Straight lines on zero yields for kind 2; constant forwards on factors for kind 1.
        const int16_t technique = kind == 1 ? 2 : 0;
        const ReferenceCurve c(technique, kind);
        for (const Instrument& i : reference().instruments) {
            SCOPED_TRACE(i.kind + " to " + std::to_string(i.end));
            if (i.kind == "deposit") {
                EXPECT_NEAR(QWR_CALC_DEPOSIT(i.start, i.end, 360, c.curve.get(), technique, kind), i.quote / 100, 1e-6);
            } else if (i.kind == "future") {
                EXPECT_NEAR(QWR_CALC_FTR(i.start, i.end, 360, c.curve.get(), technique, kind), i.quote, 1e-6);
            } else {
                // The par swap on its own schedule: annual, backward, unadjusted, 30/360.
                EXPECT_NEAR(QWR_SWAP_EXACT(i.start, i.end, 1, 1, 3, 1, 0, c.curve.get(), technique, kind, 0, nullptr),
                            i.quote / 100, 1e-6);
            }
        }
    }
}

// ---- the bootstrap of one swap ----

// Annual 30/360 from spot: coupons of 0.05 on 15 January 2025 and 2026. On a
// curve of the spot row and the maturity row the coupon date is read
// log-linearly, whatever the technique asked for.
TEST(SwapBootstrap, OneParSwapMakesTheStartFactorTheSumOfItsFlows) {
    const kedo::OwnedArray list = table({swap_row(y2, 5.0)});
    const kedo::OwnedArray blend = table({weights(s, 0, 0, 0, 0, 1)});
    const auto rows = curve_rows(QWR_CREATE_SWAPZERO(nullptr, nullptr, nullptr, nullptr, list.get(), blend.get(), 0,
                                                     1, 0, nullptr, nullptr, 0));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].date, s);  // spot from the swap's start
    EXPECT_EQ(rows[0].df, 1.0);
    EXPECT_EQ(rows[1].date, y2);
    const double df = rows[1].df;
    const double log_linear = std::pow(df, (y1 - s) / (y2 - s));
    EXPECT_NEAR(1.0, df + 0.05 * log_linear + 0.05 * df, 1e-6);
    const double straight = 1 + (df - 1) * (y1 - s) / (y2 - s);
    EXPECT_GT(std::fabs(1.0 - (df + 0.05 * straight + 0.05 * df)), 1e-6);
    EXPECT_NEAR(rows[1].yield, -std::log(df) * 365 / (y2 - s), 1e-15);
}

TEST(SwapBootstrap, ATargetValueIsReached) {
    // A one-period swap worth 0.01 per 1 of nominal: DF (1 + 0.05) - 1 = 0.01.
    const kedo::OwnedArray list = table({swap_row(y1, 5.0, 1, 1, 0.01)});
    const kedo::OwnedArray blend = table({weights(s, 0, 0, 0, 0, 1)});
    const auto rows = curve_rows(QWR_CREATE_SWAPZERO(nullptr, nullptr, nullptr, nullptr, list.get(), blend.get(), 2,
                                                     1, 0, nullptr, nullptr, 0));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(rows[1].df * 1.05 - 1.0, 0.01, 1e-6);
}

// ---- the merge ----

TEST(SwapCurveMerge, ABootstrappedRowIsAveragedWithTheCashClassesWeightedThere) {
    // Deposits and swaps weighted 1 each: the one-period swap solves to
    // 1/1.05 and the row takes the mean with the deposit's factor.
    const Stored deposits = cash({{s, y1, 4.0}, {s, s + 100, 4.0}});
    const kedo::OwnedArray list = table({swap_row(y1, 5.0)});
    const kedo::OwnedArray blend = table({weights(s, 1, 0, 0, 0, 1)});
    const auto rows = curve_rows(QWR_CREATE_SWAPZERO(deposits.get(), nullptr, nullptr, nullptr, list.get(),
                                                     blend.get(), 2, 1, 0, nullptr, nullptr, 0));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].df, 1.0);
    EXPECT_NEAR(rows[1].df, 1 / g(4.0, 100), 1e-15);
    EXPECT_EQ(rows[2].date, y1);
    EXPECT_NEAR(rows[2].df, (1 / g(4.0, 366) + 1 / 1.05) / 2, 1e-6);
}

TEST(SwapCurveMerge, ASwapMaturingOnAFuturesEndGivesOneRowFromTheSwap) {
    // 91-day swap, act/360, 4 percent, against a future ending the same day
    // at 5 percent; weighted 1 each, the row is their mean, not the future's.
    const Stored futures = cash({{s, s + 91, 95.0}}, 1);
    const kedo::OwnedArray list = table({swap_row(s + 91, 4.0, 4, 2)});
    const kedo::OwnedArray blend = table({weights(s, 0, 1, 0, 0, 1), weights(s + 91, 0, 1, 0, 0, 1)});
    const auto rows = curve_rows(QWR_CREATE_SWAPZERO(nullptr, futures.get(), nullptr, nullptr, list.get(),
                                                     blend.get(), 2, 1, 0, nullptr, nullptr, 0));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].date, s + 91);
    EXPECT_NEAR(rows[1].df, (1 / g(5.0, 91) + 1 / g(4.0, 91)) / 2, 1e-6);
}

TEST(SwapCurveMerge, EqualDatesOfSeveralClassesGiveOneWeightedRow) {
    const Stored deposits = cash({{s, s + 91, 5.0}});
    const Stored fras = cash({{s, s + 91, 6.0}});
    const kedo::OwnedArray blend = table({weights(s, 1, 0, 3, 0, 0)});
    const auto rows = curve_rows(QWR_CREATE_SWAPZERO(deposits.get(), nullptr, fras.get(), nullptr, nullptr,
                                                     blend.get(), 2, 1, 0, nullptr, nullptr, 0));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(rows[1].df, (1 / g(5.0, 91) + 3 / g(6.0, 91)) / 4, 1e-15);
}

// Deposits fully weighted to s + 100, FRAs from s + 200, a straight line
// between, flat beyond both ends. Once the blend table has no dates left
// and all weight is on the FRAs, their last date ends the merge: the
// deposit's later date gets no row.
TEST(SwapCurveMerge, BlendWeightsAreInterpolatedHeldFlatAndEndTheMerge) {
    const Stored deposits = cash({{s, s + 50, 5.0}, {s, s + 150, 5.0}, {s, s + 300, 5.0}});
    const Stored fras = cash({{s, s + 150, 6.0}, {s, s + 250, 6.0}});
    const kedo::OwnedArray blend = table({weights(s + 100, 1, 0, 0, 0, 0), weights(s + 200, 0, 0, 1, 0, 0)});
    const auto rows = curve_rows(QWR_CREATE_SWAPZERO(deposits.get(), nullptr, fras.get(), nullptr, nullptr,
                                                     blend.get(), 0, 1, 0, nullptr, nullptr, 0));
    const double deposit150 = 1 / g(5.0, 150), fra150 = 1 / g(6.0, 150), fra250 = 1 / g(6.0, 250);
    const double fra200 = fra150 + (fra250 - fra150) * 0.5;  // technique 0 on the FRA curve
    const std::vector<std::pair<double, double>> want = {
        {s, 1.0},
        {s + 50, 1 / g(5.0, 50)},
        {s + 100, df_at(deposits.get(), s + 100, 0)},
        {s + 150, (deposit150 + fra150) / 2},
        {s + 200, fra200},
        {s + 250, fra250},
    };
    ASSERT_EQ(rows.size(), want.size());
    for (std::size_t r = 0; r < want.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(rows[r].date, want[r].first);
        EXPECT_NEAR(rows[r].df, want[r].second, 1e-15);
    }
}

TEST(SwapCurveMerge, WeightSharedBeyondTheBlendTableKeepsTheMergeGoing) {
    // Deposits and swaps weighted 1 each after the table: the deposits'
    // last date does not end the merge, and the swap still gets its row.
    const Stored deposits = cash({{s, s + 100, 5.0}});
    const kedo::OwnedArray list = table({swap_row(y1, 5.0)});
    const kedo::OwnedArray blend = table({weights(s, 1, 0, 0, 0, 1)});
    const auto rows = curve_rows(QWR_CREATE_SWAPZERO(deposits.get(), nullptr, nullptr, nullptr, list.get(),
                                                     blend.get(), 2, 1, 0, nullptr, nullptr, 0));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].date, y1);
}

TEST(SwapCurveMerge, DepositDatesFromTenBillionCountAsNone) {
    const kedo::OwnedArray curve = table({{s, 1.0, 0.0}, {s + 30, 0.996, 0.0}, {9999999999.9, 0.5, 0.0}});
    const kedo::OwnedArray blend = table({weights(s, 1, 0, 1, 0, 0)});
    // As deposits the last date is not merged; as FRAs it is.
    const auto as_deposits = curve_rows(QWR_CREATE_SWAPZERO(curve.get(), nullptr, nullptr, nullptr, nullptr,
                                                            blend.get(), 0, 1, 0, nullptr, nullptr, 0));
    ASSERT_EQ(as_deposits.size(), 2u);
    EXPECT_EQ(as_deposits[1].date, s + 30);
    const auto as_fras = curve_rows(QWR_CREATE_SWAPZERO(nullptr, nullptr, curve.get(), nullptr, nullptr, blend.get(),
                                                        0, 1, 0, nullptr, nullptr, 0));
    ASSERT_EQ(as_fras.size(), 3u);
    EXPECT_EQ(as_fras[2].date, 9999999999.9);
}

// A swap that cannot be bootstrapped leaves its maturity to the cash classes
// weighted there, and no row when none is.
TEST(SwapCurveMerge, FailedSwapsContributeNothing) {
    const Stored deposits = cash({{s, s + 30, 5.0}, {s, s + 60, 5.0}, {s, y1, 5.0}});
    struct Case {
        const char* name;
        std::vector<double> swap;
        int16_t kind;
    };
    const Case cases[] = {
        {"a rate of -10 percent", swap_row(y1, -10.0), 1},
        {"no schedule (coupon cycle 9)", swap_row(y1, 5.0, 1, 1, 0, 9), 1},
        {"no schedule (maturity before start)", {y1, 5.0, 1, y1 + 10, 0, 0, 3, 1, 1}, 1},
        // Read in zero yields, a negative factor has yield 0 and reads back
        // as 1: the swap's value stops moving and the search gives up.
        {"no convergence", swap_row(y1, 5.0, 1, 1, -5.0), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kedo::OwnedArray list = table({c.swap});
        for (double deposit_weight : {1.0, 0.0}) {
            SCOPED_TRACE(deposit_weight);
            const kedo::OwnedArray blend =
                table({weights(s, 1, 0, 0, 0, 1), weights(s + 60, deposit_weight, 0, 0, 0, 1)});
            const auto rows = curve_rows(QWR_CREATE_SWAPZERO(deposits.get(), nullptr, nullptr, nullptr, list.get(),
                                                             blend.get(), 0, c.kind, 0, nullptr, nullptr, 0));
            ASSERT_FALSE(rows.empty());
            EXPECT_EQ(rows.front().date, s);
            if (deposit_weight == 0.0) {
                EXPECT_LT(rows.back().date, y1);  // no row for the maturity
                continue;
            }
            EXPECT_EQ(rows.back().date, y1);
            EXPECT_NEAR(rows.back().df, 1 / g(5.0, 366), 1e-12);
        }
    }
}

TEST(SwapCurveMerge, SwapShiftsMoveTheSwapRates) {
    const kedo::OwnedArray blend = table({weights(s, 0, 0, 0, 0, 1)});
    const kedo::OwnedArray base = table({swap_row(y1, 5.0), swap_row(y2, 5.5)});
    auto build = [&](const kedo::NumArray* list, const kedo::NumArray* shift) {
        return curve_rows(QWR_CREATE_SWAPZERO(nullptr, nullptr, nullptr, nullptr, list, blend.get(), 2, 1, 0, nullptr,
                                              shift, 0));
    };
    const kedo::ScalarArray every(0.25);
    const kedo::OwnedArray moved = table({swap_row(y1, 5.0 + 0.25), swap_row(y2, 5.5 + 0.25)});
    const kedo::OwnedArray per_row = table({{0.25, -0.5}});
    const kedo::OwnedArray moved_per_row = table({swap_row(y1, 5.0 + 0.25), swap_row(y2, 5.5 - 0.5)});
    struct Case {
        const char* name;
        const kedo::NumArray* list;
        const kedo::NumArray* shift;
        const kedo::NumArray* same_as;
    };
    const Case cases[] = {{"1 x 1 shifts every swap", base.get(), every.get(), moved.get()},
                          {"value k shifts swap k", base.get(), per_row.get(), moved_per_row.get()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shifted = build(c.list, c.shift);
        const auto expected = build(c.same_as, nullptr);
        ASSERT_EQ(shifted.size(), expected.size());
        for (std::size_t r = 0; r < shifted.size(); ++r) EXPECT_EQ(shifted[r].df, expected[r].df);
    }
}

// Swaps out of maturity order: a maturity before one already merged is
// passed over with it.
TEST(SwapCurveMerge, ASwapOutOfOrderIsDropped) {
    const kedo::OwnedArray blend = table({weights(s, 0, 0, 0, 0, 1)});
    const kedo::OwnedArray list = table({swap_row(y2, 5.5), swap_row(y1, 5.0)});
    const auto rows = curve_rows(QWR_CREATE_SWAPZERO(nullptr, nullptr, nullptr, nullptr, list.get(), blend.get(), 2, 1,
                                                     0, nullptr, nullptr, 0));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].date, y2);
}

TEST(SwapCurveMerge, TheCompatibilityCallIsTheSameBuildWithoutShiftOrKey) {
    const Stored deposits = cash({{s, s + 30, 5.0}, {s, s + 91, 5.1}});
    const kedo::OwnedArray list = table({swap_row(y1, 5.0), swap_row(y2, 5.2)});
    const kedo::OwnedArray blend = table({weights(s, 1, 0, 0, 0, 0), weights(s + 91, 1, 0, 0, 0, 0),
                                          weights(s + 92, 0, 0, 0, 0, 1)});
    const auto a = curve_rows(QWR_CALC_FINALZERO(deposits.get(), nullptr, nullptr, nullptr, list.get(), blend.get(),
                                                 2, 1, 0, nullptr));
    const auto b = curve_rows(QWR_CREATE_SWAPZERO(deposits.get(), nullptr, nullptr, nullptr, list.get(), blend.get(),
                                                  2, 1, 0, nullptr, nullptr, 0));
    ASSERT_EQ(a.size(), 5u);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t r = 0; r < a.size(); ++r) {
        EXPECT_EQ(a[r].date, b[r].date);
        EXPECT_EQ(a[r].df, b[r].df);
        EXPECT_EQ(a[r].yield, b[r].yield);
    }
}

// The merge stops at the 1666th row: a longer deposit table passed as it is.
TEST(SwapCurveMerge, TheResultStopsAtTheRowLimit) {
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < 1700; ++i) rows.push_back({s + i, std::exp(-0.05 * i / 365.0), 0.05});
    const kedo::OwnedArray deposits = table(rows);
    const kedo::OwnedArray blend = table({weights(s, 1, 0, 0, 0, 0)});
    const kedo::NumArray* r = QWR_CREATE_SWAPZERO(deposits.get(), nullptr, nullptr, nullptr, nullptr, blend.get(), 0,
                                                  1, 0, nullptr, nullptr, 0);
    EXPECT_EQ(r->rows, 1666u);
    EXPECT_EQ(r->values[3 * 1665], s + 1665);
}

TEST(SwapCurveBadInput, EmptyResultsAndDroppedRows) {
    const Stored deposits = cash({{s, s + 30, 5.0}});
    const kedo::OwnedArray list = table({swap_row(y1, 5.0)});
    const kedo::OwnedArray narrow_list = table({{y1, 5.0, 1, s, 0, 0, 3, 1}});
    const kedo::OwnedArray blend = table({weights(s, 1, 0, 0, 0, 1)});
    const kedo::OwnedArray narrow_blend = table({{s, 1, 0, 0, 0}});
    struct Case {
        const char* name;
        const kedo::NumArray *list, *blend;
        int16_t kind;
        std::size_t rows;
    };
    const Case cases[] = {
        {"curve kind 0", list.get(), blend.get(), 0, 0},
        {"curve kind 3", list.get(), blend.get(), 3, 0},
        {"no blend table: no weight anywhere", list.get(), nullptr, 1, 0},
        {"a blend table of 5 columns is no table", list.get(), narrow_blend.get(), 1, 0},
        {"a swap list of 8 columns has no swaps", narrow_list.get(), blend.get(), 1, 2},
        {"the full build", list.get(), blend.get(), 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t key = fresh_key();
        const auto rows = curve_rows(QWR_CREATE_SWAPZERO(deposits.get(), nullptr, nullptr, nullptr, c.list, c.blend,
                                                         2, c.kind, 0, nullptr, nullptr, key));
        EXPECT_EQ(rows.size(), c.rows);
        // What was built is kept under the key, the empty result too.
        const kedo::ScalarArray stored(key);
        EXPECT_EQ(df_at(stored.get(), s + 10) != -1.0, c.rows != 0);
    }
    // Curves given as a key that was never stored, or ranges of no rows:
    // nothing is read from them, so every weighted row has factor 0.
    const kedo::ScalarArray unknown(123456789);
    const kedo::OwnedArray no_rows(0, 3);
    const auto none = curve_rows(QWR_CREATE_SWAPZERO(unknown.get(), no_rows.get(), nullptr, nullptr, nullptr,
                                                     blend.get(), 2, 1, 0, nullptr, nullptr, 0));
    for (const CurveRow& r : none) EXPECT_EQ(r.df, 0.0);
}

// ---- five curves blended ----

TEST(Blend, FiveCurvesWeightedDateByDate) {
    const double rates[5] = {0.04, 0.045, 0.05, 0.055, 0.06};
    const std::vector<std::vector<double>> dates = {
        {s, s + 30, s + 365}, {s, s + 91}, {s + 182}, {s, s + 400}, {s, s + 730}};
    std::vector<kedo::OwnedArray> curves;
    for (int k = 0; k < 5; ++k) curves.push_back(swap_test::curve_table(s, dates[k], swap_test::continuous_discount(rates[k])));
    const double w[5] = {0.1, 0.2, 0.3, 0.15, 0.25};
    const kedo::OwnedArray blend = table({weights(s + 500, w[0], w[1], w[2], w[3], w[4])});
    const auto rows = curve_rows(QWR_BLEND(curves[0].get(), curves[1].get(), curves[2].get(), curves[3].get(),
                                           curves[4].get(), blend.get(), 0, 1));
    // Every date of the five curves and the blend table, once.
    const std::vector<double> merged = {s, s + 30, s + 91, s + 182, s + 365, s + 400, s + 500, s + 730};
    ASSERT_EQ(rows.size(), merged.size());
    for (std::size_t r = 0; r < merged.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(rows[r].date, merged[r]);
        double sum = 0;
        for (int k = 0; k < 5; ++k) sum += w[k] * df_at(curves[k].get(), merged[r], 0);
        EXPECT_NEAR(rows[r].df, merged[r] == s ? 1.0 : sum, 1e-15);
    }
    // Without weights the factors are 0 but for the spot row.
    const auto bare = curve_rows(QWR_BLEND(curves[0].get(), curves[1].get(), curves[2].get(), curves[3].get(),
                                           curves[4].get(), nullptr, 0, 1));
    ASSERT_EQ(bare.size(), 7u);
    EXPECT_EQ(bare[0].df, 1.0);
    for (std::size_t r = 1; r < bare.size(); ++r) EXPECT_EQ(bare[r].df, 0.0);
    // An invalid curve kind gives the empty result.
    EXPECT_EQ(curve_rows(QWR_BLEND(curves[0].get(), nullptr, nullptr, nullptr, nullptr, blend.get(), 0, 5)).size(), 0u);
}

}  // namespace
