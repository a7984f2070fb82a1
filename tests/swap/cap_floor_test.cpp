// Caps, floors and collars on a curve: caplets and floorlets against Black-76
// values that QuantLib computed on the same schedule, forwards and discount
// factors (tests/data/cap_reference.csv); a collar with equal bounds is the
// FRA strip; periods fixing before spot are left out; the schedule
// generated forward; the derived columns; volatilities from a mean-reverting
// short rate; the options add-in's errors passed through; unusable terms.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/error_value.h"
#include "swap/curve_fixture.h"
#include "frame/num_array.h"
#include "kedo/kedoopt.h"
#include "kedo/kedoswap.h"

namespace {

constexpr double spot = 45306;  // Monday 15 January 2024
constexpr int cols = 8;

struct Period {
    double date, forward, df;
    double cap[4], floor[4];  // value, delta, gamma, vega of the undiscounted option per unit of forward
};

struct Reference {
    std::vector<std::vector<double>> nodes;  // date, df, zero yield
    double from = 0, to = 0, vol = 0, cap_strike = 0, floor_strike = 0, basis = 0;
    std::vector<Period> periods;
    double end_date = 0, end_df = 0;
    kedo::OwnedArray curve;
};

std::vector<double> numbers(std::istringstream& row) {
    std::vector<double> v;
    std::string field;
    while (std::getline(row, field, ',')) v.push_back(field.empty() ? 0.0 : std::stod(field));
    return v;
}

const Reference& reference() {
    static const Reference ref = [] {
        Reference r;
        std::ifstream in(std::string(KEDO_TEST_DATA_DIR) + "/cap_reference.csv");
        EXPECT_TRUE(in.good());
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream row(line);
            std::string kind;
            std::getline(row, kind, ',');
            if (kind == "node") {
                const auto v = numbers(row);
                r.nodes.push_back({v[0], v[1], v[0] == spot ? 0.0 : -std::log(v[1]) * 365 / (v[0] - spot)});
            } else if (kind == "terms") {
                const auto v = numbers(row);
                r.from = v[0], r.to = v[1], r.vol = v[2], r.cap_strike = v[3], r.floor_strike = v[4], r.basis = v[5];
            } else if (kind == "period") {
                const auto v = numbers(row);
                r.periods.push_back({v[0], v[1], v[2], {v[3], v[4], v[5], v[6]}, {v[7], v[8], v[9], v[10]}});
            } else if (kind == "end") {
                const auto v = numbers(row);
                r.end_date = v[0], r.end_df = v[2];
            }
        }
        r.nodes[0][2] = r.nodes[1][2];
        r.curve = swap_test::table(r.nodes);
        return r;
    }();
    return ref;
}

// A strip on the reference curve; the tests change what they need.
struct Strip {
    double from = reference().from, to = reference().to;
    int16_t freq = 4, rule = 1;
    double vol = reference().vol;
    int16_t type = 0;
    double lower = reference().floor_strike, upper = reference().cap_strike, basis = reference().basis;
    const NumArray* curve = reference().curve.get();
    int16_t technique = 2, kind = 1;
    double mean_rev = 0;

    // The table's rows without its zero padding (the totals row is last).
    std::vector<std::vector<double>> rows() const {
        const NumArray* a =
            QWR_CALC_CAPCOLFLR(from, to, freq, rule, vol, type, lower, upper, basis, curve, technique, kind, mean_rev);
        std::vector<std::vector<double>> out;
        EXPECT_EQ(a->columns, cols);
        EXPECT_GE(a->rows, 120);
        for (std::size_t r = 0; r < a->rows; ++r) {
            std::vector<double> row(a->values + r * cols, a->values + (r + 1) * cols);
            out.push_back(row);
        }
        // Schedule rows have a date; the totals row follows the last of them.
        std::size_t n = 0;
        while (n < out.size() && out[n][0] != 0) ++n;
        out.resize(n == 0 ? 0 : n + 1);
        return out;
    }
};

double sum(const std::vector<std::vector<double>>& rows, int column) {
    double s = 0;
    for (std::size_t r = 0; r + 1 < rows.size(); ++r) s += rows[r][column];
    return s;
}

TEST(CapFloor, CapletsAndFloorletsAreBlack76OnTheScheduleForwardsAndFactors) {
    const Reference& ref = reference();
    ASSERT_EQ(ref.periods.size(), 8u);
    for (int16_t type : {0, 1, 2}) {
        SCOPED_TRACE(type);
        Strip strip;
        strip.type = type;
        const auto rows = strip.rows();
        ASSERT_EQ(rows.size(), ref.periods.size() + 2);  // the end date and the totals
        double totals[5] = {};
        for (std::size_t i = 0; i < ref.periods.size(); ++i) {
            SCOPED_TRACE(i);
            const Period& p = ref.periods[i];
            const auto& row = rows[i];
            EXPECT_EQ(row[0], p.date);
            EXPECT_NEAR(row[1], p.forward, 1e-15);
            EXPECT_NEAR(row[7], p.df, 1e-15);
            const double end = i + 1 < ref.periods.size() ? ref.periods[i + 1].df : ref.end_df;
            const double end_date = i + 1 < ref.periods.size() ? ref.periods[i + 1].date : ref.end_date;
            const double scale = (end_date - p.date) / ref.basis * end;
            const double t = (p.date - spot) / 365;
            double f[4];
            for (int k = 0; k < 4; ++k) f[k] = type == 0 ? p.cap[k] : type == 1 ? p.floor[k] : p.cap[k] - p.floor[k];
            // Value, the rate sensitivity delta - T value (quarterly periods),
            // gamma and vega, each on tau DF(end). The options add-in's normal
            // distribution is good to 1e-7; the reference gamma is a central
            // difference.
            EXPECT_NEAR(row[2], scale * f[0], 1e-8 * scale);
            EXPECT_NEAR(row[3], scale * (f[1] - t * f[0]), 2e-7 * scale);
            EXPECT_NEAR(row[4], scale * f[2], 1e-6 * std::fabs(scale * f[2]) + 1e-9);
            EXPECT_NEAR(row[6], scale * f[3], 1e-9 * scale);
            for (int k = 0; k < 5; ++k) totals[k] += row[2 + k];
        }
        const auto& end = rows[ref.periods.size()];
        EXPECT_EQ(end[0], ref.end_date);
        EXPECT_NEAR(end[7], ref.end_df, 1e-15);
        for (int c = 1; c <= 6; ++c) EXPECT_EQ(end[c], 0.0) << c;
        const auto& total = rows.back();
        EXPECT_EQ(total[0], 0.0);
        EXPECT_EQ(total[1], 0.0);
        EXPECT_EQ(total[7], 0.0);
        for (int k = 0; k < 5; ++k) EXPECT_NEAR(total[2 + k], totals[k], 1e-12 * (1 + std::fabs(totals[k]))) << k;
    }
}

// Cap minus floor at one strike is the forward minus the strike on every
// period: the FRA strip, with no volatility in it.
TEST(CapFloor, ACollarWithEqualBoundsIsTheFraStrip) {
    for (double strike : {0.03, 0.045}) {
        SCOPED_TRACE(strike);
        Strip strip;
        strip.type = 2;
        strip.lower = strip.upper = strike;
        const auto rows = strip.rows();
        ASSERT_GT(rows.size(), 3u);
        double fra = 0;
        for (std::size_t i = 0; i + 2 < rows.size(); ++i) {
            const double tau = (rows[i + 1][0] - rows[i][0]) / strip.basis;
            const double value = tau * rows[i + 1][7] * (rows[i][1] - strike);
            EXPECT_NEAR(rows[i][2], value, 1e-15);
            EXPECT_NEAR(rows[i][6], 0.0, 1e-15);  // no vega
            fra += value;
        }
        EXPECT_NEAR(rows.back()[2], fra, 1e-14);
        // The FRA revaluation of each period gives the same strip.
        double reval = 0;
        for (std::size_t i = 0; i + 2 < rows.size(); ++i)
            reval += QWR_REVAL_FRA(rows[i][0], rows[i + 1][0], strip.basis, strip.curve, 2, 1, strike, 1, 0);
        EXPECT_NEAR(rows.back()[2], reval, 1e-14);
    }
}

// A strip that started before spot: the period whose fixing is past has a
// zero row, and the totals are the later caplets', the last one included.
TEST(CapFloor, PeriodsFixingBeforeSpotAreLeftOut) {
    Strip started;
    started.from = spot - 30;
    started.to = started.from + 731;
    Strip later = started;
    const auto rows = started.rows();
    ASSERT_GT(rows.size(), 4u);
    EXPECT_LT(rows[0][0], spot);
    for (int c = 1; c <= 6; ++c) EXPECT_EQ(rows[0][c], 0.0) << c;
    EXPECT_GT(rows[0][7], 1.0);  // its factor is read before spot
    // The same strip from its first date after spot.
    later.from = rows[1][0];
    const auto rest = later.rows();
    ASSERT_EQ(rest.size(), rows.size() - 1);
    for (std::size_t i = 0; i < rest.size(); ++i)
        for (int c = 0; c < cols; ++c) EXPECT_EQ(rest[i][c], rows[i + 1][c]) << i << "," << c;
    // The last caplet is in the totals.
    EXPECT_GT(rows[rows.size() - 3][2], 0.0);
    EXPECT_EQ(rows.back()[2], sum(rows, 2));
    // A strip fixing on spot itself leaves its first period out too.
    Strip on_spot;
    on_spot.from = spot;
    on_spot.to = spot + 365;
    const auto first = on_spot.rows();
    ASSERT_GT(first.size(), 2u);
    EXPECT_EQ(first[0][0], spot);
    EXPECT_EQ(first[0][2], 0.0);
    EXPECT_GT(first[1][2], 0.0);
}

// Types 3 to 5 lay the dates out forward from the start: a broken last
// period instead of a broken first one.
TEST(CapFloor, TypesThreeToFiveGenerateTheScheduleForward) {
    Strip backward;
    backward.to = backward.from + 400;  // not a whole number of quarters
    Strip forward = backward;
    forward.type = 3;
    const auto b = backward.rows(), f = forward.rows();
    ASSERT_EQ(b.size(), f.size());
    const std::size_t n = b.size() - 1;
    EXPECT_EQ(b[0][0], backward.from);
    EXPECT_EQ(f[0][0], backward.from);
    EXPECT_EQ(b[n - 1][0], backward.to);
    EXPECT_EQ(f[n - 1][0], backward.to);
    EXPECT_LT(b[1][0] - b[0][0], 80);          // the short period first
    EXPECT_LT(f[n - 1][0] - f[n - 2][0], 80);  // or last
    for (int16_t type : {4, 5}) {
        Strip s = forward;
        s.type = type;
        Strip same = s;
        same.type = type - 3;
        EXPECT_NE(s.rows()[0][2], 0.0);
        EXPECT_NE(s.rows().back()[2], same.rows().back()[2]) << type;
    }
}

// Columns 3 and 5 from the options add-in's figures: delta - (P + T) price
// and theta2 - ln(1/DF(end)) price / (252 T), P being 1 for annual periods.
TEST(CapFloor, DerivedColumnsFollowTheOptionFiguresOfEachPeriod) {
    for (int16_t freq : {1, 2}) {
        SCOPED_TRACE(freq);
        Strip strip;
        strip.freq = freq;
        strip.to = strip.from + 1096;
        const auto rows = strip.rows();
        for (std::size_t i = 0; i + 2 < rows.size(); ++i) {
            const double tau = (rows[i + 1][0] - rows[i][0]) / strip.basis;
            const double end = rows[i + 1][7];
            const double t = (rows[i][0] - spot) / 365;
            const NumArray* o = QPR_DARRAY(0, rows[i][1], strip.upper, strip.vol, t, 0, 1, 2, nullptr, nullptr);
            const double price = o->values[0], delta = o->values[1], theta2 = o->values[5];
            const double whole = freq == 1 ? 1 : 0;
            EXPECT_NEAR(rows[i][3], tau * end * (delta - (whole + t) * price), 1e-14);
            EXPECT_NEAR(rows[i][5], tau * end * (theta2 - std::log(1 / end) * price / (t * 252)), 1e-16);
        }
    }
}

// With a mean reversion each period takes the forward-rate volatility of
// its fixing and length from QWR_RATEVOL.
TEST(CapFloor, AMeanReversionTakesEachPeriodsVolatilityFromTheShortRate) {
    Strip strip;
    strip.mean_rev = 0.1;
    strip.vol = 0.25;
    const auto rows = strip.rows();
    Strip flat;
    flat.vol = 0.25;
    const auto plain = flat.rows();
    for (std::size_t i = 0; i + 2 < rows.size(); ++i) {
        const double tau = (rows[i + 1][0] - rows[i][0]) / strip.basis;
        const double t = (rows[i][0] - spot) / 365;
        const double v = QWR_RATEVOL(0.25, 0.1, t, tau, 0, 0, strip.curve, 2, 1);
        const NumArray* o = QPR_DARRAY(0, rows[i][1], strip.upper, v, t, 0, 1, 2, nullptr, nullptr);
        EXPECT_NEAR(rows[i][2], tau * rows[i + 1][7] * o->values[0], 1e-15) << i;
        EXPECT_NE(rows[i][2], plain[i][2]);
    }
}

// A forward at or below zero has no Black value: the options add-in's error
// value stands in the period's row and in the totals of those columns.
TEST(CapFloor, TheOptionsAddInsErrorsArePassedThrough) {
    // Discount factors rising after a year: negative forwards from there.
    const std::vector<double> dates = {spot, spot + 365, spot + 730, spot + 1095};
    const std::vector<double> factors = {1, 0.97, 0.975, 0.98};
    const kedo::OwnedArray curve =
        swap_test::curve_table(spot, dates, [&](double days) { return factors[static_cast<int>(days / 365)]; });
    Strip strip;
    strip.curve = curve.get();
    strip.from = spot + 90;
    strip.to = spot + 90 + 731;
    const auto rows = strip.rows();
    ASSERT_GT(rows.size(), 6u);
    EXPECT_FALSE(kedo::is_error(rows[0][2]));
    const auto& late = rows[rows.size() - 3];
    EXPECT_LT(late[1], 0.0);
    for (int c = 2; c <= 6; ++c) {
        EXPECT_TRUE(kedo::is_error(late[c])) << c;
        EXPECT_TRUE(kedo::is_error(rows.back()[c])) << c;
    }
    EXPECT_LT(late[7], 1.0);
}

TEST(CapFloor, UnusableTermsGiveTheEmptyResult) {
    struct Case {
        const char* what;
        void (*change)(Strip&);
    };
    const Case cases[] = {
        {"day basis 0", [](Strip& s) { s.basis = 0; }},
        {"negative day basis", [](Strip& s) { s.basis = -360; }},
        {"curve kind 3", [](Strip& s) { s.kind = 3; }},
        {"type 6", [](Strip& s) { s.type = 6; }},
        {"type -1", [](Strip& s) { s.type = -1; }},
        {"no frequency", [](Strip& s) { s.freq = 0; }},
        {"no curve", [](Strip& s) { s.curve = nullptr; }},
        {"one date", [](Strip& s) { s.to = s.from; }},
        {"more than 624 dates",
         [](Strip& s) {
             s.freq = 12;
             s.to = 64331;
         }},  // 16 February 2076: 625 dates
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Strip s;
        c.change(s);
        const NumArray* a = QWR_CALC_CAPCOLFLR(s.from, s.to, s.freq, s.rule, s.vol, s.type, s.lower, s.upper, s.basis,
                                               s.curve, s.technique, s.kind, s.mean_rev);
        ASSERT_EQ(a->columns, cols);
        ASSERT_EQ(a->rows, 120);
        for (std::size_t i = 0; i < 120u * cols; ++i) ASSERT_EQ(a->values[i], 0.0) << i;
    }
    // 624 dates still make a table: monthly from 16 February 2024 to
    // 16 January 2076.
    Strip longest;
    longest.freq = 12;
    longest.to = 64300;
    EXPECT_EQ(longest.rows().size(), 624u + 1);
}

}  // namespace
