// Returns, residuals and volatilities of a fitted model, and the variance
// forecasts behind QHR_VOL.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "garch/garch_data.h"
#include "garch/qhr_api.h"
#include "garch/variance_forecast.h"

namespace {

// Checks the chain from closing prices to log returns, from returns and an estimator column to
// residuals and volatilities, and from the same column to forecast volatilities. Expected values
// are worked out in the tests from the model's recursion or a closed form, so the exports are not
// merely compared with themselves. The helpers res_vol and vol wrap plain vectors into arrays for
// the calls. Errors come back in the result itself: a status array where the export returns an
// array, and a number near -99999999 where it returns a double.
constexpr double closes = 252.0;

TEST(GarchReturns, LogReturnsUpToTheFirstClose) {
    struct Case {
        std::vector<double> prices;
        std::vector<double> returns;  // empty: status 29
    };
    // The series ends at the first price that is zero, negative or not a number, and later prices
    // are not picked up again: {100, 110, 0, 120} gives log(110/100) and nothing for 120. When no
    // return comes before that point, the result is status 29.
    const Case cases[] = {
        {{100, 110, 0, 120}, {std::log(1.1)}},
        {{100, 110, 121}, {std::log(1.1), std::log(1.1)}},
        {{100, -5, 120}, {}},
        {{0, 100, 120}, {}},
        {{100}, {}},
        {{100, 110, NAN, 120}, {std::log(1.1)}},
    };
    for (const Case& c : cases) {
        const auto p = qhr::column(c.prices);
        const NumArray* r = QHR_CLOSE_TO_RETURN(p.get());
        if (c.returns.empty()) {
            EXPECT_TRUE(qhr::is_status(r, 29)) << c.prices[0] << " " << c.prices.size();
        } else {
            ASSERT_EQ(r->columns, 1);
            // Exact comparison works because 110/100 and 121/110 are both exactly 1.1 before
            // rounding, so each quotient rounds to the same double as the literal.
            EXPECT_EQ(qhr::values_of(r), c.returns);
        }
    }
    // Elements in row-major order; an absent array gives no returns.
    const auto grid = qhr::array(2, 2, {100, 110, 121, 133.1});
    EXPECT_EQ(QHR_CLOSE_TO_RETURN(grid.get())->rows, 3);
    EXPECT_TRUE(qhr::is_status(QHR_CLOSE_TO_RETURN(nullptr), 29));
}

TEST(GarchReturns, MoreReturnsThanTheBlockHoldsKeepTheFirst6000) {
    std::vector<double> prices(7001);
    // The exponential keeps these prices positive, so the series of 7000 returns can be shortened
    // only by the block's limit and not by a bad price.
    for (std::size_t i = 0; i < prices.size(); ++i) prices[i] = 100.0 * std::exp(0.001 * std::sin(0.1 * i));
    const auto p = qhr::column(prices);
    const NumArray* r = QHR_CLOSE_TO_RETURN(p.get());
    ASSERT_EQ(r->rows, 6000);
    // The last kept return joins prices 5999 and 6000, which shows that the cut drops the end of
    // the series and not its beginning.
    EXPECT_EQ(r->values[5999], std::log(prices[6000] / prices[5999]));
}

// An estimator column for code 1 in the layout QHR_ESTIMATOR returns.
std::vector<double> ogarch_estimator() { return {1, closes, 0.18, 2e-6, 0, 0.08, 0.9, 0.05}; }

// After a failed call z holds the status number alone and vol is empty, so a test should know the
// call succeeded before it indexes vol.
struct ResVol {
    std::vector<double> z, vol;
};

ResVol res_vol(const NumArray* prices, const std::vector<double>& estimator, double v0, int16_t req,
               std::size_t columns = 1) {
    kedo::OwnedArray e(estimator.size(), columns);
    // Writes the estimator into the first column only. With two columns, element i goes to index 2
    // * i, so the closes per year land at index 2.
    for (std::size_t i = 0; i < estimator.size(); ++i) e.get()->values[i * columns] = estimator[i];
    const NumArray* r = QHR_RES_VOL(prices, 0.05, e.get(), v0, 0.0, req);
    if (r->columns != 2) return {{r->values[0]}, {}};
    return {qhr::column_of(r, 0), qhr::column_of(r, 1)};
}

TEST(GarchResiduals, VolatilityColumnByResultReq) {
    const std::vector<double> prices = qhr::data::series(1);
    const auto p = qhr::column(prices);
    // ResultReq selects the second column: 2 gives the variance per period, 1 its square root, and
    // 0 the square root scaled to a year.
    const ResVol variance = res_vol(p.get(), ogarch_estimator(), 0.16, 2);
    const ResVol per_period = res_vol(p.get(), ogarch_estimator(), 0.16, 1);
    const ResVol annual = res_vol(p.get(), ogarch_estimator(), 0.16, 0);
    ASSERT_EQ(variance.z.size(), prices.size() - 1);
    EXPECT_EQ(variance.z, annual.z);
    // By hand: h_0 from the initial variance and z0 = 0, then z_0.
    const double rf = 0.05 / closes;
    // The annual volatility 0.16 becomes a variance per close, 0.0256 / 252 = 1.016e-4. With z0 =
    // 0 the 0.08 term drops out, leaving h0 = 2e-6 + 0.9 * 1.016e-4, about 9.34e-5.
    const double h0 = 2e-6 + 0.9 * 0.16 * 0.16 / closes;
    EXPECT_DOUBLE_EQ(variance.vol[0], h0);
    const double r0 = std::log(prices[1] / prices[0]);
    // Solves the return equation r = rf + 0.05 * sqrt(h) - h / 2 + sqrt(h) * z for z. The 0.05
    // here is the estimator's last element; the interest rate, which is also 0.05, enters only
    // through rf.
    EXPECT_DOUBLE_EQ(variance.z[0], (r0 - rf) / std::sqrt(h0) + std::sqrt(h0) / 2 - 0.05);
    const double h1 = 2e-6 + (0.08 * variance.z[0] * variance.z[0] + 0.9) * h0;
    EXPECT_DOUBLE_EQ(variance.vol[1], h1);
    for (std::size_t t = 0; t < variance.vol.size(); t += 97) {
        // Exact equality ties the export to this order of operations: the annual figure is the
        // root of h * closes, and a product of two roots could differ in the last bit.
        EXPECT_EQ(per_period.vol[t], std::sqrt(variance.vol[t]));
        EXPECT_EQ(annual.vol[t], std::sqrt(variance.vol[t] * closes));
    }
}

TEST(GarchResiduals, TheWholeEstimatorResultServesAsEstimator) {
    const std::vector<double> prices = qhr::data::series(1);
    const auto p = qhr::column(prices);
    // Only the first column is read, with the code-1 zero row taken out; the
    // 7-row layout without it reads the same.
    const ResVol one_column = res_vol(p.get(), ogarch_estimator(), 0.16, 0);
    const ResVol two_columns = res_vol(p.get(), ogarch_estimator(), 0.16, 0, 2);
    const ResVol seven_rows = res_vol(p.get(), {1, closes, 0.18, 2e-6, 0.08, 0.9, 0.05}, 0.16, 0);
    EXPECT_EQ(one_column.vol, two_columns.vol);
    EXPECT_EQ(one_column.vol, seven_rows.vol);
    // And straight from QHR_ESTIMATOR's block.
    const NumArray* fit = QHR_ESTIMATOR(p.get(), 1, 0.05, closes, 0.16, 0.0, nullptr);
    ASSERT_EQ(fit->rows, 8);
    // The fitted block goes back in without a copy, so an estimator has to be readable in exactly
    // the shape QHR_ESTIMATOR returns, second column and zero row included.
    const NumArray* r = QHR_RES_VOL(p.get(), 0.05, fit, 0.16, 0.0, 0);
    EXPECT_EQ(r->rows, prices.size() - 1);
    EXPECT_EQ(r->columns, 2);
}

TEST(GarchResiduals, ZeroGammaGivesTheOGarchSeries) {
    const auto p = qhr::column(qhr::data::series(2));
    const ResVol one = res_vol(p.get(), {1, closes, 0.18, 2e-6, 0.08, 0.9, 0.05}, 0.16, 2);
    // Code 2 has one more parameter, placed between 2e-6 and 0.08. At zero its asymmetry vanishes
    // and both recursions must agree to the last bit.
    const ResVol two = res_vol(p.get(), {2, closes, 0.18, 2e-6, 0.0, 0.08, 0.9, 0.05}, 0.16, 2);
    EXPECT_EQ(one.z, two.z);
    EXPECT_EQ(one.vol, two.vol);
}

TEST(GarchResiduals, DefaultStartUsesTheEstimatorsLongRunVariance) {
    const auto p = qhr::column(qhr::data::series(1));
    const ResVol r = res_vol(p.get(), ogarch_estimator(), -1.0, 2);
    // A negative starting volatility selects 2e-6 / 0.02 = 1e-4, so the first variance is 2e-6 +
    // 0.9e-4 = 9.2e-5. Starting from the estimator's own 0.18 would give about 1.18e-4 instead.
    const double h_inf = 2e-6 / (1 - 0.08 - 0.9);
    EXPECT_DOUBLE_EQ(r.vol[0], 2e-6 + 0.9 * h_inf);  // z0 = 0 as well
}

TEST(GarchResiduals, EGarchVolatilitiesAreExponentials) {
    const auto p = qhr::column(qhr::data::series(3));
    const std::vector<double> e = {3, closes, 0.16, -0.276, 0.97, -0.05, 0.15, 0.05};
    const ResVol variance = res_vol(p.get(), e, 0.16, 2);
    // The recursion runs on the logarithm of the variance. With z0 = 0 the -0.05 term disappears,
    // but the size term still contributes 0 - sqrt(2 / pi), about -0.798, times 0.15. The sum is
    // about -9.314, a variance near 9.0e-5.
    const double g0 = -0.276 + 0.97 * std::log(0.16 * 0.16 / closes) + 0.15 * (0 - std::sqrt(2 / std::numbers::pi));
    EXPECT_DOUBLE_EQ(variance.vol[0], std::exp(g0));
}

TEST(GarchResiduals, MoreThan3000ReturnsKeepTheFirst3000Rows) {
    std::vector<double> prices(3501);
    for (std::size_t i = 0; i < prices.size(); ++i) prices[i] = 100.0 * std::exp(0.01 * std::sin(0.37 * i));
    const auto p = qhr::column(prices);
    const ResVol all = res_vol(p.get(), ogarch_estimator(), 0.16, 2);
    ASSERT_EQ(all.z.size(), 3000u);
    // 3001 prices make exactly 3000 returns. Equal results for the full and the shortened series
    // show that prices beyond the limit have no influence on the rows kept.
    std::vector<double> first(prices.begin(), prices.begin() + 3001);
    const auto q = qhr::column(first);
    const ResVol head = res_vol(q.get(), ogarch_estimator(), 0.16, 2);
    EXPECT_EQ(all.z, head.z);
    EXPECT_EQ(all.vol, head.vol);
}

TEST(GarchResiduals, BadEstimatorsGiveTheirStatus) {
    const auto p = qhr::column(qhr::data::series(1));
    // Three prices give two returns, which is too few even though the prices themselves are valid.
    const std::vector<double> short_prices = {100, 101, 102};
    const auto sp = qhr::column(short_prices);
    struct Case {
        const char* what;
        const NumArray* prices;
        std::vector<double> estimator;
        int status;
    };
    // A fractional model code is refused, not rounded, and 1e300 must be refused before it is
    // converted, since an int cannot hold it. Persistence of 0.5 + 0.5 = 1 is already
    // non-stationary, so the limit itself is excluded. Code 2 needs five parameters after the
    // volatility and gets three.
    const Case cases[] = {
        {"a 1 x 1 estimator", p.get(), {1}, 25},
        {"three elements", p.get(), {1, closes, 0.18}, 25},
        {"a model code of 1.5", p.get(), {1.5, closes, 0.18, 2e-6, 0.08, 0.9, 0.05}, 24},
        {"model 4", p.get(), {4, closes, 0.18, 2e-6, 0.08, 0.9, 0.05}, 24},
        {"a huge model code", p.get(), {1e300, closes, 0.18, 2e-6, 0.08, 0.9, 0.05}, 24},
        {"closes per year 0", p.get(), {1, 0, 0.18, 2e-6, 0.08, 0.9, 0.05}, 12},
        {"non-stationary", p.get(), {1, closes, 0.18, 2e-6, 0.5, 0.5, 0.05}, 25},
        {"not canonical", p.get(), {1, closes, 0.18, 2e-6, -0.08, 0.9, 0.05}, 25},
        {"too few parameters", p.get(), {2, closes, 0.18, 2e-6, 0.08, 0.9}, 25},
        {"too few returns", sp.get(), {1, closes, 0.18, 2e-6, 0.08, 0.9, 0.05}, 29},
    };
    for (const Case& c : cases) {
        const auto e = qhr::column(c.estimator);
        const NumArray* r = QHR_RES_VOL(c.prices, 0.05, e.get(), 0.16, 0.0, 0);
        EXPECT_TRUE(qhr::is_status(r, c.status)) << c.what << ": " << r->values[0];
    }
    EXPECT_TRUE(qhr::is_status(QHR_RES_VOL(p.get(), 0.05, nullptr, 0.16, 0.0, 0), 25));
}

// ---- QHR_VOL and the variance forecasts ----

double vol(const std::vector<double>& estimator, double t1, double t2) {
    const auto e = qhr::column(estimator);
    return QHR_VOL(e.get(), t1, t2);
}

TEST(GarchForecast, LongRunVolatilityWhenTheTimesAreEqual) {
    const double h_inf = 2e-6 / (1 - 0.08 - 0.9);
    EXPECT_DOUBLE_EQ(vol(ogarch_estimator(), 1, 1), std::sqrt(closes * h_inf));
    EXPECT_DOUBLE_EQ(vol(ogarch_estimator(), 0, 0), std::sqrt(closes * h_inf));
    // The asymmetry parameter 0.5 raises the weight of 0.08 by 1 + 0.5 * 0.5 = 1.25, so
    // persistence is 0.1 + 0.88 = 0.98 and the long-run variance is again 1e-4.
    const double h_inf2 = 2e-6 / (1 - 0.08 * 1.25 - 0.88);
    EXPECT_DOUBLE_EQ(vol({2, closes, 0.18, 2e-6, 0.5, 0.08, 0.88, 0.05}, 2, 2), std::sqrt(closes * h_inf2));
}

// Families 1 and 2: the average of E[h_{t+i}] = h_inf + P^i (h - h_inf) over
// i = 0 .. N - 1, summed term by term.
TEST(GarchForecast, AverageVarianceIsTheMeanOfTheExpectedVariances) {
    const double h1 = 0.18 * 0.18 / closes, h_inf = 2e-6 / (1 - 0.98);
    for (double t : {1.0 / closes, 0.1, 0.5, 1.0, 3.0}) {
        // A horizon is a whole number of closes and at least one: 0.1 years is 25.2 closes and
        // rounds to 25. The sum then starts with the current variance at i = 0.
        const double n = std::max(1.0, std::round(t * closes));
        double sum = 0.0;
        for (int i = 0; i < n; ++i) sum += h_inf + std::pow(0.98, i) * (h1 - h_inf);
        const double expected = std::sqrt(closes * sum / n);
        EXPECT_NEAR(vol(ogarch_estimator(), 0, t), expected, 1e-12) << t;
    }
}

TEST(GarchForecast, ForwardVolatilityBetweenTwoTimes) {
    const double s1 = vol(ogarch_estimator(), 0, 0.5), s2 = vol(ogarch_estimator(), 0, 1.5);
    // Variance times time adds up over adjoining intervals, so the part from 0.5 to 1.5 is the
    // difference of the two totals divided by its length, 1.0. The times are 126 and 378 closes,
    // so rounding plays no part.
    const double forward = std::sqrt((s2 * s2 * 1.5 - s1 * s1 * 0.5) / 1.0);
    EXPECT_DOUBLE_EQ(vol(ogarch_estimator(), 0.5, 1.5), forward);
    // The order of the times does not matter.
    EXPECT_EQ(vol(ogarch_estimator(), 1.5, 0.5), vol(ogarch_estimator(), 0.5, 1.5));
    const std::vector<double> e = {3, closes, 0.16, -0.276, 0.97, -0.05, 0.15, 0.05};
    EXPECT_EQ(vol(e, 2, 0.25), vol(e, 0.25, 2));
}

// Family 3 over two periods: (h + E[h_1])/2 with E[h_1] = h^b1 e^{b0 - b3 c}
// E[e^{b2 z + b3 |z|}] in closed form.
TEST(GarchForecast, EGarchTwoPeriodAverageInClosedForm) {
    const double b0 = -0.276, b1 = 0.97, b2 = -0.05, b3 = 0.15;
    const double h = 0.16 * 0.16 / closes;
    auto n = [](double x) { return 0.5 * std::erfc(-x / std::numbers::sqrt2); };
    // Splits the expectation at z = 0. For a standard normal z, the part of E[e^{az}] over z > 0
    // is e^{a^2/2} N(a), with a = b2 + b3 = 0.10 on the positive side and a = b3 - b2 = 0.20 on
    // the negative side. The sum is about 1.1335.
    const double mgf = std::exp((b2 + b3) * (b2 + b3) / 2) * n(b2 + b3) + std::exp((b3 - b2) * (b3 - b2) / 2) * n(b3 - b2);
    const double next = std::pow(h, b1) * std::exp(b0 - b3 * std::sqrt(2 / std::numbers::pi)) * mgf;
    const double expected = std::sqrt(closes * (h + next) / 2);
    const std::vector<double> e = {3, closes, 0.16, b0, b1, b2, b3, 0.05};
    EXPECT_NEAR(vol(e, 0, 2 / closes), expected, 1e-7 * expected);
    EXPECT_NEAR(vol(e, 0, 1 / closes), 0.16, 1e-15);  // one period: the starting volatility
}

TEST(GarchForecast, LongHorizonsSettle) {
    // An EGARCH horizon of a million years takes the settled term for the
    // rest of the sum instead of walking every period.
    const std::vector<double> e = {3, closes, 0.16, -0.276, 0.97, -0.05, 0.15, 0.05};
    // A million years is 252 million closes. Equal times ask for the long-run volatility, which
    // the average must approach as the starting variance loses its weight.
    const double far = vol(e, 0, 1e6), long_run = vol(e, 1, 1);
    EXPECT_NEAR(far, long_run, 1e-3 * long_run);
    EXPECT_NEAR(vol(ogarch_estimator(), 0, 1e6), vol(ogarch_estimator(), 1, 1), 1e-5);
}

TEST(GarchForecast, BadInputGivesItsStatus) {
    struct Case {
        const char* what;
        std::vector<double> estimator;
        double t1, t2;
        double expected;
    };
    // A status n comes back as -(99999999 + n / 100), so .04 is status 4. In the rounding-edge
    // case the start is 0.25 / 252 = 9.92e-4 per close; two closes average about 9.83e-4, and at
    // almost equal times the later total is the smaller, which would make the forward variance
    // negative.
    const Case cases[] = {
        {"a negative first time", ogarch_estimator(), -1, 1, -99999999.04},
        {"both times negative but different", ogarch_estimator(), -1, -2, -99999999.04},
        {"a time not a number", ogarch_estimator(), NAN, 1, -99999999.04},
        {"an infinite time", ogarch_estimator(), 0, INFINITY, -99999999.04},
        // 1.5 closes round up to 2 and just below to 1: under a falling
        // forecast the variance to the later time is the smaller one.
        {"two times on either side of a rounding edge", {1, closes, 0.5, 2e-6, 0, 0.08, 0.9, 0.05},
         (1.5 - 1e-9) / closes, 1.5 / closes, -99999999.04},
        {"three elements", {1, closes, 0.18}, 0, 1, -99999999.25},
        {"model 10", {10, closes, 0.18, 2e-6, 0.08, 0.9, 0.05}, 0, 1, -99999999.24},
        {"model 5", {5, closes, 0.18, 2e-6, 0.08, 0.9, 0.05}, 0, 1, -99999999.24},
        {"model 0.5", {0.5, closes, 0.18, 2e-6, 0.08, 0.9, 0.05}, 0, 1, -99999999.24},
        {"closes per year -1", {1, -1, 0.18, 2e-6, 0.08, 0.9, 0.05}, 0, 1, -99999999.12},
        {"persistence 1", {1, closes, 0.18, 2e-6, 0.1, 0.9, 0.05}, 0, 1, -99999999.25},
        {"a negative alpha", {1, closes, 0.18, 2e-6, -0.08, 0.9, 0.05}, 0, 1, -99999999.25},
        {"a negative volatility", {1, closes, -0.18, 2e-6, 0.08, 0.9, 0.05}, 0, 1, -99999999.26},
        {"EGARCH volatility 0", {3, closes, 0, -0.276, 0.97, -0.05, 0.15, 0.05}, 0, 1, -99999999.26},
        {"EGARCH beta1 1", {3, closes, 0.16, -0.276, 1.0, -0.05, 0.15, 0.05}, 0, 1, -99999999.25},
        // Factors above 1 with b next to 1: the long-run product never
        // settles, and its status stands in for the long-run volatility.
        {"an EGARCH long run that does not settle", {3, closes, 0.16, -0.3, 0.99999, 0, 0.5, 0.01}, 1, 1,
         -99999999.42},
    };
    for (const Case& c : cases) EXPECT_EQ(vol(c.estimator, c.t1, c.t2), c.expected) << c.what;
    EXPECT_EQ(QHR_VOL(nullptr, 0, 1), -99999999.25);
}

TEST(GarchForecast, VarianceModelCheck) {
    using kedo::garch::configure_variance_model;
    using kedo::garch::VarianceModel;
    const kedo::garch::Vector ogarch(std::vector<double>{2e-6, 0.08, 0.9, 0.05}.data(), 4);
    const double v = 1e-4, z = 0.0;
    VarianceModel m;
    // The hundreds digit of the code picks the family, as 211, 311 and 411 show below, and a
    // negative sign switches in_mean off.
    ASSERT_EQ(configure_variance_model(111, ogarch, &v, &z, m), 0);
    EXPECT_EQ(m.family, 1);
    EXPECT_TRUE(m.in_mean);
    EXPECT_DOUBLE_EQ(m.persistence, 0.98);
    EXPECT_EQ(configure_variance_model(-111, ogarch, &v, &z, m), 0);
    EXPECT_FALSE(m.in_mean);
    // The starting variance and residual are passed as pointers, and a null one has its own
    // status: 26 for the variance, 27 for the residual.
    EXPECT_EQ(configure_variance_model(111, ogarch, nullptr, &z, m), 26);
    EXPECT_EQ(configure_variance_model(111, ogarch, &v, nullptr, m), 27);
    EXPECT_EQ(configure_variance_model(411, ogarch, &v, &z, m), 24);
    EXPECT_EQ(configure_variance_model(211, ogarch, &v, &z, m), 25);  // four parameters for five
    const kedo::garch::Vector egarch(std::vector<double>{-0.3, 0.97, -0.03, 0.15, 0.01}.data(), 5);
    ASSERT_EQ(configure_variance_model(311, egarch, &v, &z, m), 0);
    // Family 3 keeps its state as a logarithm, here log(1e-4), about -9.21.
    EXPECT_DOUBLE_EQ(m.state, std::log(v));
    double average = 0.0;
    // Both calls use the family 3 model configured just above, so a zero argument is what they
    // refuse and not the model.
    EXPECT_EQ(kedo::garch::average_variance(m, v, 0, average), 4);
    EXPECT_EQ(kedo::garch::average_forecast_volatility(m, 1, 0, average), 12);
}

}  // namespace
