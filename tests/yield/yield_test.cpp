// The yield stand-in: yields and accrued interest against an independent
// computation (tests/data/yield_reference.csv, scipy's root search on the
// bond price formula), prices at a yield back to the price, the layout of
// the result, and the status of terms no bond has.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "yield/qdr_api.h"

namespace {

// The mode decides what the figure argument means: with 1 it is a yield and the call works out the
// price, with 7 it is a clean price and the call solves for the yield. Element 0 of the result
// repeats the mode.
constexpr int16_t price_of_yield = 1, yield_of_price = 7;

// Filled by position in the tests, so the field order matters: {45397, 2, 5, 47133, 100, 0} is
// value date, coupons per year, yearly coupon, maturity, redemption and accrued type. Dates are
// day serials; a cpa of 0 stands for a single payment at maturity.
struct Bond {
    double value_date;
    int16_t cpa;
    double coupon, maturity, redemption;
    int16_t type;
};

// Copies the elements out at once, so a test can hold the results of two calls without depending
// on how long the returned array lives.
std::vector<double> call(int16_t mode, double figure, const Bond& b) {
    const NumArray* r = QDR_YC_STR_RANGE(mode, figure, b.value_date, b.cpa, b.coupon, b.maturity, b.redemption, b.type);
    return std::vector<double>(r->values, r->values + kedo::element_count(r));
}

struct Reference {
    Bond bond;
    double clean, yield, accrued;
};

// Lines starting with '#' and blank lines are passed over; the first line left after that is the
// column header and is dropped, and each later one becomes a row.
std::vector<Reference> references() {
    std::ifstream in(std::string(KEDO_TEST_DATA_DIR) + "/yield_reference.csv");
    EXPECT_TRUE(in.good());
    std::vector<Reference> rows;
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (header) {
            header = false;
            continue;
        }
        // Blanks instead of commas let the stream extraction below split the fields. This needs
        // every column filled: an empty one would vanish and shift the rest to the left.
        for (char& c : line)
            if (c == ',') c = ' ';
        std::istringstream s(line);
        Reference r;
        s >> r.bond.value_date >> r.bond.cpa >> r.bond.coupon >> r.bond.maturity >> r.bond.redemption >> r.bond.type >>
            r.clean >> r.yield >> r.accrued;
        rows.push_back(r);
    }
    // The tests loop over these rows, so an empty or cut-off file would otherwise let them pass
    // without checking anything.
    EXPECT_GT(rows.size(), 10u);
    return rows;
}

TEST(YieldStandIn, YieldsAndAccruedMatchTheIndependentComputation) {
    for (const Reference& r : references()) {
        SCOPED_TRACE(testing::Message() << r.bond.value_date << " cpa " << r.bond.cpa << " type " << r.bond.type
                                        << " price " << r.clean);
        const std::vector<double> v = call(yield_of_price, r.clean, r.bond);
        // Stops the test before the fixed positions are read from a result that is too short.
        ASSERT_EQ(v.size(), qdr::count);
        EXPECT_EQ(v[qdr::status], 0.0);
        EXPECT_NEAR(v[qdr::yield], r.yield, 1e-13);
        // The tolerance grows with the size of the bond: 1e-10 for a redemption of 100.
        EXPECT_NEAR(v[qdr::dirty] - v[qdr::clean], r.accrued, 1e-12 * r.bond.redemption);
        EXPECT_EQ(v[qdr::clean], r.clean);
    }
}

TEST(YieldStandIn, APriceAtTheYieldOfAPriceIsThatPrice) {
    for (const Reference& r : references()) {
        SCOPED_TRACE(r.clean);
        // The yield fed back is the solved one, not the reference's, so the round trip measures
        // only how well the two modes agree with each other.
        const double y = call(yield_of_price, r.clean, r.bond)[qdr::yield];
        const std::vector<double> v = call(price_of_yield, y, r.bond);
        EXPECT_EQ(v[qdr::status], 0.0);
        EXPECT_EQ(v[qdr::yield], y);
        EXPECT_NEAR(v[qdr::clean], r.clean, 1e-12 * r.bond.redemption);
        EXPECT_NEAR(v[qdr::dirty] - v[qdr::clean], r.accrued, 1e-12 * r.bond.redemption);
    }
}

TEST(YieldStandIn, TheResultLaysOutTheScheduleSeenFromTheValueDate) {
    // 15 April 2024 into a semi-annual bond maturing 15 January 2029 with a
    // 5 coupon: last coupon 15 January 2024, next 15 July 2024, ten to come.
    const Bond b{45397, 2, 5, 47133, 100, 0};
    const std::vector<double> v = call(yield_of_price, 98.5, b);
    EXPECT_EQ(v[qdr::mode], 7);
    EXPECT_EQ(v[qdr::previous_coupon], 45306);
    EXPECT_EQ(v[qdr::next_coupon], 45488);
    EXPECT_EQ(v[qdr::coupons], 10);
    // Actual days would give 45397 - 45306 = 91, so this also tells the two day counts apart.
    EXPECT_EQ(v[qdr::accrued_days], 90);  // 30E/360: three months
    EXPECT_DOUBLE_EQ(v[qdr::years], (47133.0 - 45397.0) / 365.0);
    // The yield is compounded yearly and the periodic one twice a year, so (1 + p / 2)^2 = 1 + y.
    // A periodic yield of 5% goes with a yearly one of 1.025^2 - 1 = 5.0625%.
    EXPECT_NEAR(v[qdr::periodic_yield], 2 * (std::sqrt(1 + v[qdr::yield]) - 1), 1e-15);
    for (std::size_t i = qdr::accrued_days + 1; i < qdr::status; ++i) EXPECT_EQ(v[i], 0.0) << i;
    // A single payment: no previous coupon, one payment, the yield by
    // actual/365 years.
    const Bond zero{45397, 0, 0, 47133, 100, 3};
    const std::vector<double> z = call(yield_of_price, 80, zero);
    EXPECT_EQ(z[qdr::coupons], 1);
    EXPECT_EQ(z[qdr::previous_coupon], 0);
    // 80 grows to 100 over 1736 days, so the yield is 1.25^(365/1736) - 1, about 4.8%.
    EXPECT_NEAR(z[qdr::yield], std::pow(100.0 / 80.0, 365.0 / (47133 - 45397)) - 1, 1e-15);
    EXPECT_EQ(z[qdr::periodic_yield], z[qdr::yield]);
}

TEST(YieldStandIn, TermsNoBondHasAndFiguresNoYieldHasGiveAStatus) {
    // Three of the six months to the next coupon have run, so the accrued is half of 2.5, or 1.25.
    // A clean price of -1.25 therefore makes the dirty price exactly 0, the edge of the range a
    // yield exists for.
    const Bond good{45397, 2, 5, 47133, 100, 4};
    struct Case {
        const char* what;
        int16_t mode;
        double figure;
        Bond bond;
        double status;
    };
    const double nan = std::nan("");
    // Status 3 is an unknown mode, 1 is terms that describe no bond, and 2 is a price or yield
    // that cannot be used with good terms.
    const Case cases[] = {
        {"unknown mode", 3, 98, good, 3},
        {"maturity on the value date", yield_of_price, 98, {45397, 2, 5, 45397, 100, 4}, 1},
        {"maturity before it", yield_of_price, 98, {45397, 2, 5, 45000, 100, 4}, 1},
        {"five coupons a year", yield_of_price, 98, {45397, 5, 5, 47133, 100, 4}, 1},
        {"negative frequency", yield_of_price, 98, {45397, -2, 5, 47133, 100, 4}, 1},
        {"no redemption", yield_of_price, 98, {45397, 2, 5, 47133, 0, 4}, 1},
        {"negative coupon", yield_of_price, 98, {45397, 2, -5, 47133, 100, 4}, 1},
        {"no value date", yield_of_price, 98, {nan, 2, 5, 47133, 100, 4}, 1},
        {"a date out of range", yield_of_price, 98, {45397, 2, 5, 1e12, 100, 4}, 1},
        {"a dirty price of 0", yield_of_price, -1.25, good, 2},
        {"a price below minus the accrued", yield_of_price, -2, good, 2},
        {"an infinite price", yield_of_price, INFINITY, good, 2},
        {"a yield of -100 percent", price_of_yield, -1, good, 2},
        {"no yield", price_of_yield, nan, good, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<double> v = call(c.mode, c.figure, c.bond);
        ASSERT_EQ(v.size(), qdr::count);
        EXPECT_EQ(v[qdr::status], c.status);
        // The yield must be 0 on failure even in the mode that takes a yield, where a successful
        // call hands the figure back.
        EXPECT_EQ(v[qdr::yield], 0.0);
    }
}

}  // namespace
