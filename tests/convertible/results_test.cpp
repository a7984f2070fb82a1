// The result codes of QVR_CONVERTIBLE_OPTION: each against its definition
// from runs made by hand, the layout (price alone, a column, a row with H,
// at most 30 values, unknown codes), the yield figures against the yield
// add-in, and the result blocks in static and multithread mode.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "convertible/qvr_api.h"
#include "yield/qdr_api.h"

namespace {

using qvr::Array;
using qvr::Convertible;

constexpr double error_value = -99999999.9;
bool is_error(double x) { return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(error_value); }

// The base convertible with a call schedule and dividends, so that every
// figure has something to show.
Convertible busy() {
    Convertible c;
    c.call_put = Array(2, 4, {103, 46402, 1, 120, 101, 46767, 1, 0});
    c.pv_divs = Array(1, 2, {0.8, 0.8});
    c.d_times = Array(1, 2, {45700, 46400});
    c.div = 0.01;
    c.fx = 1.25;
    c.share_px = 56.25;  // 45 in bond currency
    return c;
}

// The N-step price (no averaging) of a convertible changed by `change`.
template <class Change>
double n_step_price(Convertible c, Change change) {
    c.steps = static_cast<int16_t>(-std::abs(c.steps));
    change(c);
    return c.value("P");
}

TEST(ConvertibleCodes, EachFigureAgainstItsDefinition) {
    for (const int16_t steps : {int16_t(-30), int16_t(30)}) {
        SCOPED_TRACE(steps);
        Convertible c = busy();
        c.steps = steps;
        const std::vector<double> v = c.values("PSECVTmMBRrdDgGKkZz");
        ASSERT_EQ(v.size(), 19u);
        for (double x : v) EXPECT_FALSE(is_error(x)) << x;
        const double p = v[0], s = v[1], e = v[2], callable = v[3], parity = v[5], q0 = v[9], qt = v[10];

        // The pieces of the price and of the callable bond.
        Convertible without = c;
        without.conv_sch = Array();
        EXPECT_EQ(callable, without.value("P"));  // no conversion: the callable bond is the price
        EXPECT_EQ(v[4], p - callable);
        EXPECT_EQ(q0, 2.0);
        EXPECT_EQ(qt, 2.0);
        EXPECT_EQ(parity, q0 * 45.0);
        EXPECT_EQ(v[6], p - parity);
        EXPECT_EQ(v[7], (p - parity) / parity);
        EXPECT_EQ(v[8], (p - parity) / (4.0 - p * 0.01));  // c1 = 4
        EXPECT_GT(p, s);
        EXPECT_GT(e, 0.0);

        // Bumped runs, each against the N-step price.
        const double base = n_step_price(c, [](Convertible&) {});
        const double x = c.share_px;
        const double up3 = n_step_price(c, [&](Convertible& k) { k.share_px = 1.03 * x; });
        const double up6 = n_step_price(c, [&](Convertible& k) { k.share_px = 1.06 * x; });
        const double d = (up3 - base) / (0.03 * x);
        const double g = ((up6 - up3) / (0.03 * x) - d) / (0.03 * x);
        EXPECT_NEAR(v[11], d, 1e-12);
        EXPECT_NEAR(v[12], d * 1.25 / qt, 1e-12);
        EXPECT_NEAR(v[13], g, 1e-12);
        EXPECT_NEAR(v[14], g * 1.25 / qt, 1e-12);
        const double vol_up = n_step_price(c, [](Convertible& k) { k.share_vol = Array::scalar(0.301); });
        EXPECT_NEAR(v[15], (vol_up - base) * 10, 1e-10);
        const double rate_vol_up = n_step_price(c, [](Convertible& k) { k.yld_vol = 0.101; });
        EXPECT_NEAR(v[16], (rate_vol_up - base) * 10, 1e-10);
        // The flat 5% (compounded twice a year) shifted by a point on its
        // continuous rate.
        for (const double shift : {0.01, -0.01}) {
            const double shifted = n_step_price(
                c, [&](Convertible& k) { k.curve = Array::scalar(2 * std::expm1((2 * std::log(1.025) + shift) / 2)); });
            EXPECT_NEAR(v[shift > 0 ? 17 : 18], shifted - base, 1e-9);
        }
    }
}

TEST(ConvertibleCodes, ShiftsOfADatedCurveAddAPointToItsZeroYieldsAndReadThem) {
    Convertible c;
    c.steps = -30;
    std::vector<double> rows, up;
    const double days[] = {0, 182, 365, 730, 1095, 1461, 1827, 2557};
    const double yields[] = {0.045, 0.045, 0.047, 0.049, 0.05, 0.051, 0.052, 0.053};
    for (int i = 0; i < 8; ++i) {
        rows.insert(rows.end(), {c.value_date + days[i], std::exp(-yields[i] * days[i] / 365), yields[i]});
        up.insert(up.end(), {c.value_date + days[i], std::exp(-yields[i] * days[i] / 365), yields[i] + 0.01});
    }
    rows.insert(rows.end(), {0, 0, 0});  // a trailing zero row is no part of the curve
    c.curve = Array(9, 3, rows);
    const std::vector<double> v = c.values("PZ");
    Convertible shifted = c;
    shifted.curve = Array(8, 3, up);
    shifted.kind = 2;
    EXPECT_NEAR(v[1], shifted.value("P") - v[0], 1e-10);
    EXPECT_LT(v[1], 0.0);
}

TEST(ConvertibleCodes, WithoutConversionAtMaturityDeltaAndGammaStayPerShare) {
    Convertible c = busy();
    c.conv_sch = Array(1, 3, {45306, 46767, 2});  // no conversion in the last year
    const std::vector<double> v = c.values("rdDgG");
    EXPECT_EQ(v[0], 0.0);
    EXPECT_FALSE(is_error(v[1]));
    EXPECT_EQ(v[2], v[1]);
    EXPECT_FALSE(is_error(v[3]));
    EXPECT_EQ(v[4], v[3]);
    // Without conversion today there is no parity to set the premium
    // against.
    c.conv_sch = Array(1, 3, {46037, 47133, 2});
    const std::vector<double> w = c.values("TRmM");
    EXPECT_EQ(w[0], 0.0);
    EXPECT_EQ(w[1], 0.0);
    EXPECT_EQ(w[2], c.value("P"));
    EXPECT_TRUE(is_error(w[3]));
    // A break-even with no coupon and no dividend yield has nothing to earn.
    Convertible z;
    z.cpn = Array::scalar(0);
    EXPECT_TRUE(is_error(z.value("B")));
}

TEST(ConvertibleCodes, YieldAndAccruedComeFromTheYieldAddIn) {
    Convertible c = busy();
    c.value_date = 45397;  // 15 April 2024: a quarter of a year's coupon accrued
    const std::vector<double> v = c.values("PYyAa");
    const NumArray* r = QDR_YC_STR_RANGE(7, v[0], c.value_date, 2, 4, c.mat_date, 100, 4);
    ASSERT_EQ(r->values[qdr::status], 0);
    EXPECT_EQ(v[1], r->values[qdr::yield]);
    EXPECT_EQ(v[2], 2 * (std::pow(1 + v[1], 0.5) - 1));
    EXPECT_EQ(v[3], r->values[qdr::dirty] - r->values[qdr::clean]);
    EXPECT_EQ(v[3], 1.0);  // 91 of 182 days of a coupon of 2
    EXPECT_EQ(v[4], v[3]);
    // A zero coupon: the yield as it is.
    c.cpa = 0;
    const std::vector<double> z = c.values("Yy");
    EXPECT_EQ(z[0], z[1]);
    // A frequency the yield add-in has no schedule for: no figures.
    c.cpa = 5;
    for (double x : c.values("YyA")) EXPECT_TRUE(is_error(x));
}

TEST(ConvertibleCodes, TheAccruedInterestNeedsNoPrice) {
    // Dividends worth more than the share leave no conversion option, and
    // so no price and no yield; the accrued interest is still had.
    Convertible c;
    c.value_date = 45397;
    c.pv_divs = Array::scalar(50);
    c.d_times = Array::scalar(46000);
    const std::vector<double> v = c.values("PEYSA");
    EXPECT_TRUE(is_error(v[0]));
    EXPECT_TRUE(is_error(v[1]));
    EXPECT_TRUE(is_error(v[2]));
    EXPECT_FALSE(is_error(v[3]));
    EXPECT_EQ(v[4], 1.0);
}

TEST(ConvertibleLayout, ThePriceAloneAColumnARowAndAtMostThirtyValues) {
    const Convertible c;
    const double p = c.value("P");
    for (const char* empty : {"", static_cast<const char*>(nullptr), "H"}) {
        const NumArray* r = c.call(empty);
        ASSERT_EQ(r->rows, 1);
        ASSERT_EQ(r->columns, 1);
        EXPECT_EQ(r->values[0], p);
    }
    const NumArray* column = c.call("PTm");
    ASSERT_EQ(column->rows, 3);
    ASSERT_EQ(column->columns, 1);
    const std::vector<double> cv = qvr::values_of(column);
    EXPECT_EQ(cv[0], p);
    EXPECT_EQ(cv[1], 90.0);
    EXPECT_EQ(cv[2], p - 90.0);
    for (const char* row : {"PTmH", "HPTm", "PhTm"}) {
        SCOPED_TRACE(row);
        const NumArray* r = c.call(row);
        ASSERT_EQ(r->rows, 1);
        ASSERT_EQ(r->columns, 3);
        EXPECT_EQ(qvr::values_of(r), cv);
    }
    // 35 codes: the first 30 values; an H after them still makes a row.
    const std::string many = std::string(20, 'P') + std::string(15, 'T');
    const NumArray* cut = c.call(many.c_str());
    ASSERT_EQ(cut->rows, 30);
    ASSERT_EQ(cut->columns, 1);
    EXPECT_EQ(cut->values[19], p);
    EXPECT_EQ(cut->values[29], 90.0);
    const NumArray* cut_row = c.call((many + "H").c_str());
    ASSERT_EQ(cut_row->rows, 1);
    ASSERT_EQ(cut_row->columns, 30);
    // Anything else is a code too, and gives the error value in its place.
    const std::vector<double> odd = c.values("PX T1");
    ASSERT_EQ(odd.size(), 5u);
    EXPECT_EQ(odd[0], p);
    EXPECT_TRUE(is_error(odd[1]));
    EXPECT_TRUE(is_error(odd[2]));
    EXPECT_EQ(odd[3], 90.0);
    EXPECT_TRUE(is_error(odd[4]));
}

TEST(ConvertibleLayout, ATreeThatCannotBeBuiltMakesEveryFigureTheErrorValue) {
    Convertible c;
    c.mat_date = c.value_date;
    const std::vector<double> v = c.values("PSETRrAY");
    ASSERT_EQ(v.size(), 8u);
    for (double x : v) EXPECT_TRUE(is_error(x));
}

TEST(ConvertibleBlocks, StaticAndMultithreadResultsAndTheirRelease) {
    const Convertible c;
    ASSERT_EQ(QVR_MULTITHREAD(0), 0);
    NumArray* static_block = const_cast<NumArray*>(c.call("PT"));
    EXPECT_EQ(c.call("S"), static_block);  // reused by every call
    Convertible unordered;
    unordered.call_put = Array(2, 3, {102, 46402, 1, 103, 46037, 1});
    NumArray* error_block = const_cast<NumArray*>(unordered.call("P"));
    EXPECT_EQ(QVR_FREE(static_block), 0);
    EXPECT_EQ(QVR_FREE(error_block), 0);

    ASSERT_EQ(QVR_MULTITHREAD(5), 1);
    NumArray* first = const_cast<NumArray*>(c.call("PT"));
    NumArray* second = const_cast<NumArray*>(c.call("PT"));
    EXPECT_NE(first, second);
    EXPECT_NE(first, static_block);
    const std::vector<double> kept = qvr::values_of(second);
    EXPECT_EQ(QVR_FREE(first), 1);
    EXPECT_EQ(qvr::values_of(second), kept);
    EXPECT_EQ(QVR_FREE(second), 1);
    // The add-in's blocks are never released, and a null pointer is.
    EXPECT_EQ(QVR_FREE(static_block), 0);
    EXPECT_EQ(unordered.call("P"), error_block);
    EXPECT_EQ(QVR_FREE(error_block), 0);
    EXPECT_EQ(QVR_FREE(nullptr), 1);
    EXPECT_EQ(QVR_MULTITHREAD(0), 0);
    EXPECT_EQ(QVR_FREE(nullptr), 0);
    EXPECT_EQ(QVR_GETVERSION(), 800);
}

}  // namespace
