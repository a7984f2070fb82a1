// Rate and number utilities through the options add-in's exports.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "frame/error_value.h"
#include "options/qpr_api.h"

using kedo::ERROR_VALUE;
using kedo::is_error;

namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double inf_value = std::numeric_limits<double>::infinity();

// Continuous rate on an L-day year over n days quoted per b days, from a
// growth factor over the span: ln(g) * L / b.
double from_growth(double g, double L, double b) { return std::log(g) * L / b; }

// Simple interest over n days (n >= 0) on a year of B days, compounding whole
// years once the span passes 370 days.
double simple_interest(double R, double n, double B) {
    if (n <= 370.0) return 1.0 + R * n / B;
    const double years = std::floor(n / 365.0);
    return std::pow(1.0 + R * 365.0 / B, years) * (1.0 + R * (n - 365.0 * years) / B);
}

}  // namespace

// --- QPR_CONTCOMP -----------------------------------------------------------

TEST(ContComp, WorkedExamplesAndErrors) {
    struct Case {
        double spot, maturity, value, basis, rate, cont;
        double expected;
    };
    const Case cases[] = {
        {0, 365, 365, 1, 0.05, 365, 0.05},          // continuous rate over a year is itself
        {0, 365, 365, 0, 0.05, 365, 0.05},          // code 0 is continuous too
        {10, 182, 20, 1, 0.05, 365, 10 * 0.05 / 182},  // a 10-day span quoted per 182 days
        {0, 0, 365, 1, 0.05, 365, ERROR_VALUE},     // no maturity
        {0, 0, 365, 2, 0.05, 365, ERROR_VALUE},
        {0, 0, 0, 4, 0.05, 365, ERROR_VALUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "basis " << c.basis << " maturity " << c.maturity);
        const double r = QPR_CONTCOMP(c.spot, c.maturity, c.value, c.basis, c.rate, c.cont);
        if (is_error(c.expected))
            EXPECT_TRUE(is_error(r)) << r;
        else
            EXPECT_NEAR(r, c.expected, 1e-15);
    }
}

// Each compounding code against the growth it stands for, over a short span
// and one beyond 370 days, on two continuous bases.
TEST(ContComp, EveryCodeMatchesItsGrowth) {
    const double R = 0.06;
    struct Case {
        double basis;
        double (*growth)(double R, double n, double L);
    };
    const Case cases[] = {
        {0, [](double R, double n, double L) { return std::exp(R * n / L); }},
        {1, [](double R, double n, double L) { return std::exp(R * n / L); }},
        {2, [](double R, double n, double) { return simple_interest(R, n, 360.0); }},
        {3, [](double R, double n, double) { return simple_interest(R, n, 365.0); }},
        {4, [](double R, double n, double L) { return std::pow(1.0 + R, n / L); }},
        {5, [](double R, double n, double L) { return std::pow(1.0 + R / 2.0, 2.0 * n / L); }},
        {6, [](double R, double n, double L) { return std::pow(1.0 + R / 4.0, 4.0 * n / L); }},
        {7, [](double R, double n, double L) { return std::pow(1.0 + R / 12.0, 12.0 * n / L); }},
        {8, [](double R, double n, double) { return simple_interest(R, n, 8.0); }},
        {252, [](double R, double n, double) { return simple_interest(R, n, 252.0); }},
        {365.25, [](double R, double n, double) { return simple_interest(R, n, 365.25); }},
        {-2, [](double R, double n, double) { return simple_interest(R, n, 360.0); }},   // sign ignored
        {1.4, [](double R, double n, double L) { return std::exp(R * n / L); }},        // rounds to 1
        {4.6, [](double R, double n, double L) { return std::pow(1.0 + R / 2.0, 2.0 * n / L); }},  // to 5
        {7.5, [](double R, double n, double) { return simple_interest(R, n, 7.5); }},   // to 8: a day count
    };
    const double spans[] = {91, 800};
    const double cont_bases[] = {365, 360};
    for (const auto& c : cases)
        for (double n : spans)
            for (double L : cont_bases) {
                SCOPED_TRACE(testing::Message() << "basis " << c.basis << " span " << n << " L " << L);
                const double b = 180;
                const double r = QPR_CONTCOMP(20, b, 20 + n, c.basis, R, L);
                EXPECT_NEAR(r, from_growth(c.growth(R, n, L), L, b), 1e-13);
            }
}

TEST(ContComp, DayCountEqualsItsCode) {
    const double spans[] = {30, 370, 371, 1000};
    for (double n : spans) {
        SCOPED_TRACE(n);
        EXPECT_DOUBLE_EQ(QPR_CONTCOMP(0, 365, n, 360, 0.05, 365), QPR_CONTCOMP(0, 365, n, 2, 0.05, 365));
        EXPECT_DOUBLE_EQ(QPR_CONTCOMP(0, 365, n, 365, 0.05, 365), QPR_CONTCOMP(0, 365, n, 3, 0.05, 365));
    }
}

TEST(ContComp, NonPositiveContinuousBasisMeans365) {
    for (double L : {0.0, -1.0, -360.0}) {
        SCOPED_TRACE(L);
        EXPECT_DOUBLE_EQ(QPR_CONTCOMP(0, 91, 91, 2, 0.05, L), QPR_CONTCOMP(0, 91, 91, 2, 0.05, 365));
        EXPECT_DOUBLE_EQ(QPR_CONTCOMP(0, 91, 91, 5, 0.05, L), QPR_CONTCOMP(0, 91, 91, 5, 0.05, 365));
    }
}

// Up to 370 days simple interest runs on; from 371 the first year compounds.
TEST(ContComp, SpansBeyond370DaysCompoundWholeYears) {
    const double R = 0.08;
    struct Case {
        double days, growth;
    };
    const Case cases[] = {
        {370, 1.0 + R * 370 / 365},
        {371, (1.0 + R) * (1.0 + R * 6 / 365)},
        {730, (1.0 + R) * (1.0 + R)},
        {1100, (1.0 + R) * (1.0 + R) * (1.0 + R) * (1.0 + R * 5 / 365)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        EXPECT_NEAR(QPR_CONTCOMP(0, 365, c.days, 3, R, 365), std::log(c.growth), 1e-14);
    }
}

// A span running backwards gives the negated rate for every code, on both
// sides of the 370-day limit.
TEST(ContComp, NegativeSpansNegateTheRate) {
    const double bases[] = {1, 2, 3, 4, 5, 6, 7, 250};
    const double spans[] = {1, 90, 370, 371, 900};
    for (double basis : bases)
        for (double n : spans) {
            SCOPED_TRACE(testing::Message() << "basis " << basis << " span " << n);
            const double forward = QPR_CONTCOMP(100, 365, 100 + n, basis, 0.05, 365);
            const double backward = QPR_CONTCOMP(100 + n, 365, 100, basis, 0.05, 365);
            EXPECT_GT(forward, 0.0);
            EXPECT_NEAR(backward, -forward, 1e-14);
        }
    EXPECT_EQ(QPR_CONTCOMP(5, 365, 5, 2, 0.05, 365), 0.0);  // zero span
}

TEST(ContComp, NonPositiveGrowthIsAnError) {
    struct Case {
        double value, basis, rate;
    };
    const Case cases[] = {
        {100, 2, -4.0},     // 1 - 4 * 100 / 360 < 0
        {360, 2, -1.0},     // exactly 0
        {400, 3, -1.5},     // the compounded year turns negative
        {91, 4, -2.0},      // (1 + R) < 0 under a fractional power
        {91, 7, -12.0},     // (1 + R/12) = 0
        {91, 300, -10.0},   // day-count year
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "basis " << c.basis << " rate " << c.rate);
        EXPECT_TRUE(is_error(QPR_CONTCOMP(0, 365, c.value, c.basis, c.rate, 365)));
    }
    EXPECT_TRUE(is_error(QPR_CONTCOMP(0, 365, 91, nan_value, 0.05, 365)));
}

// --- QPR_DISPLAY_NUMBER -----------------------------------------------------

TEST(DisplayNumber, Formats) {
    struct Case {
        double x;
        int16_t format;
        const char* text;
    };
    const Case cases[] = {
        {1.25, 0, " 1.250000000000000"},
        {-3.5, 0, "-3.500000000000000"},
        {-1.23456, 1, "-1.235"},
        {0.0, 1, " 0.000"},
        // ticks of 32: worked examples, the carry, and the rounding mark
        {10.5, 2, " 10.16 "},
        {10.999, 2, " 11.00 "},   // 31.968 ticks round to 32 and carry
        {10.01, 2, " 10.00+"},    // 0.32 ticks rounded down
        {10.02, 2, " 10.01-"},    // 0.64 ticks rounded up
        {10.005, 2, " 10.00 "},   // 0.16 ticks, close enough for no mark
        {-0.25, 2, "-0.08 "},
        {0.0, 2, " 0.00 "},
        // ticks of 64 and 100
        {-2.75, 4, "-2.48 "},
        {5.0, 4, " 5.00 "},
        {10.5, 6, " 10.50 "},
        {7.996, 6, " 8.00-"},     // 99.6 ticks round up by 0.4, then carry
        // decimal ticks
        {10.5, 3, " 10'16.0"},
        {0.999, 3, " 1'00.0"},    // 31.968 ticks round to 32.0 and carry
        {3.1, 5, " 3'06.4"},
        {10.257, 7, " 10'25.7"},
        {-12.75, 7, "-12'75.0"},
        // below one: the tick count alone
        {0.5, 3, " 16.0"},
        {-0.25, 5, "-16.0"},
        {0.005, 7, " 0.5"},
        // out of range
        {10.5, 8, "Invalid format type"},
        {10.5, -1, "Invalid format type"},
        {nan_value, 9, "Invalid format type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " format " << c.format);
        EXPECT_STREQ(QPR_DISPLAY_NUMBER(c.x, c.format), c.text);
    }
}

TEST(DisplayNumber, NonFiniteNumbersPrintShortInEveryFormat) {
    for (int16_t f = 0; f <= 7; ++f) {
        SCOPED_TRACE(f);
        EXPECT_STREQ(QPR_DISPLAY_NUMBER(nan_value, f), " nan");
        EXPECT_STREQ(QPR_DISPLAY_NUMBER(-nan_value, f), " nan");
        EXPECT_STREQ(QPR_DISPLAY_NUMBER(inf_value, f), " inf");
        EXPECT_STREQ(QPR_DISPLAY_NUMBER(-inf_value, f), "-inf");
    }
}

// The largest whole parts print in full and stay inside the add-in's buffer.
TEST(DisplayNumber, HugeNumbersPrintInFull) {
    struct Case {
        double x;
        int16_t format;
        char sign;
        const char* tail;
    };
    const Case cases[] = {
        {1e308, 0, ' ', ".000000000000000"},  {-1e308, 0, '-', ".000000000000000"},
        {DBL_MAX, 0, ' ', ".000000000000000"}, {-DBL_MAX, 1, '-', ".000"},
        {1e308, 2, ' ', ".00 "},               {-DBL_MAX, 4, '-', ".00 "},
        {DBL_MAX, 6, ' ', ".00 "},             {1e308, 3, ' ', "'00.0"},
        {-DBL_MAX, 5, '-', "'00.0"},           {DBL_MAX, 7, ' ', "'00.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " format " << c.format);
        const std::string text = QPR_DISPLAY_NUMBER(c.x, c.format);
        const std::size_t digits = 309;  // both 1e308 and the largest double have 309 whole digits
        ASSERT_EQ(text.size(), 1 + digits + std::strlen(c.tail));
        EXPECT_EQ(text[0], c.sign);
        EXPECT_EQ(text.substr(1, 3), c.x == 1e308 || c.x == -1e308 ? "100" : "179");
        EXPECT_EQ(text.substr(1 + digits), c.tail);
    }
    EXPECT_STREQ(QPR_DISPLAY_NUMBER(1e15 + 0.5, 2), " 1000000000000000.16 ");
}

TEST(DisplayNumber, ReturnsTheSameBufferEachCall) {
    const char* first = QPR_DISPLAY_NUMBER(1.0, 1);
    const char* second = QPR_DISPLAY_NUMBER(2.0, 1);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, " 2.000");
}

// --- QPR_MROUND and QPR_FRACT_TO_DEC ----------------------------------------

TEST(MRound, NearestAndTowardZero) {
    struct Case {
        double x, q, expected;
    };
    const Case cases[] = {
        {7.3, 0.5, 7.5},   {7.3, -0.5, 7.0},   {-7.3, 0.5, -7.5},  {-7.3, -0.5, -7.0},
        {7.25, 0.5, 7.5},  {-7.25, 0.5, -7.5},  // halves away from zero
        {7.2, 0.5, 7.0},   {7.99, -0.5, 7.5},
        {17.0, 5.0, 15.0}, {18.0, 5.0, 20.0},   {-18.0, -5.0, -15.0},
        {7.3, 0.0, 7.3},   {-7.3, 0.0, -7.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " to " << c.q);
        EXPECT_DOUBLE_EQ(QPR_MROUND(c.x, c.q), c.expected);
    }
    EXPECT_EQ(QPR_MROUND(0.0, 0.5), 0.0);
}

TEST(FractToDec, TwoDigitNumeratorOverFraction) {
    struct Case {
        double x, q, expected;
    };
    const Case cases[] = {
        {10.16, 32, 10.5},      // 10 16/32
        {-10.16, 32, -10.5},
        {99.08, 64, 99.125},    // 99 8/64
        {0.24, 32, 0.75},
        {10.5, 100, 10.5},      // hundredths read as themselves
        {10.16, 0, 10.16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " over " << c.q);
        EXPECT_NEAR(QPR_FRACT_TO_DEC(c.x, c.q), c.expected, 1e-12);
    }
}

// --- QPR_FWD_VOL ------------------------------------------------------------

TEST(FwdVol, ForwardVarianceAndItsFailures) {
    struct Case {
        double t1, v1, t2, v2, expected;
    };
    const Case cases[] = {
        {1, 0.2, 2, 0.25, std::sqrt(0.085)},       // (0.0625 * 2 - 0.04) / 1
        {2, 0.25, 1, 0.2, std::sqrt(0.085)},       // order of the two points does not matter
        {0, 0.3, 1, 0.2, 0.2},                     // from today: the term volatility
        {0.5, 0.2, 1.5, 0.2, 0.2},                 // flat term structure
        {1, 0.2, 1, 0.2, 0.2},                     // equal times, equal vols
        {1, 0.2, 1, 0.25, ERROR_VALUE},            // equal times, different vols
        {1, 0.3, 2, 0.2, ERROR_VALUE},             // negative forward variance
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.t1 << "," << c.v1 << "," << c.t2 << "," << c.v2);
        const double r = QPR_FWD_VOL(c.t1, c.v1, c.t2, c.v2);
        if (is_error(c.expected))
            EXPECT_TRUE(is_error(r)) << r;
        else
            EXPECT_NEAR(r, c.expected, 1e-15);
    }
}

// --- cash and carry ---------------------------------------------------------

TEST(CashAndCarry, RelationsAgree) {
    struct Case {
        double r, t, cash, q;
    };
    const Case cases[] = {
        {0.05, 0.5, 100, 0.02}, {0.03, 2.0, 2500, 0.045}, {-0.01, 0.25, 40, 0.0}, {0.0, 10.0, 1, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << " " << c.t << " " << c.cash << " " << c.q);
        const double future = QPR_IMPLY_FUTURE(c.r, c.t, c.cash, c.q);
        EXPECT_NEAR(future, c.cash * std::exp((c.r - c.q) * c.t), 1e-12 * c.cash);
        const double cash = QPR_IMPLY_CASH(c.r, c.t, future, c.q);
        EXPECT_NEAR(cash, c.cash, 1e-12 * c.cash);
        EXPECT_NEAR(QPR_IMPLY_FUTURE(c.r, c.t, cash, c.q), future, 1e-12 * c.cash);
        EXPECT_NEAR(QPR_IMPLY_DIVRATE(c.r, c.t, c.cash, future), c.q, 1e-14);
    }
}

TEST(CashAndCarry, Failures) {
    struct Case {
        double r, t, cash, future;
    };
    const Case divrate_failures[] = {
        {0.05, 0.0, 100, 101}, {0.05, -1.0, 100, 101}, {0.05, 1.0, 0, 101},
        {0.05, 1.0, -100, 101}, {0.05, 1.0, 100, 0}, {0.05, 1.0, 100, -101},
    };
    for (const auto& c : divrate_failures) {
        SCOPED_TRACE(testing::Message() << "t " << c.t << " cash " << c.cash << " future " << c.future);
        EXPECT_TRUE(is_error(QPR_IMPLY_DIVRATE(c.r, c.t, c.cash, c.future)));
    }
    // A growth that underflows to 0 leaves no cash level.
    EXPECT_TRUE(is_error(QPR_IMPLY_CASH(0.0, 100.0, 100, 10.0)));
    EXPECT_GT(QPR_IMPLY_CASH(0.0, 50.0, 100, 10.0), 0.0);  // e^-500 is still a number
}

// Arguments that make a utility's arithmetic overflow or lose its number
// give the error value, never an infinity or a NaN that the host would show
// as a number error: found by the robustness driver (kedo call QPR_MROUND
// nan 0.25, kedo call QPR_IMPLY_DIVRATE 0.05 1 0 100, ...).
TEST(RateUtilities, NonFiniteOutcomesAreTheErrorValue) {
    struct Case {
        const char* what;
        double value;
    };
    const Case cases[] = {
        {"QPR_MROUND(nan, 0.25)", QPR_MROUND(nan_value, 0.25)},
        {"QPR_MROUND(inf, 0)", QPR_MROUND(inf_value, 0.0)},
        {"QPR_MROUND(1e308, 1e-300)", QPR_MROUND(1e308, 1e-300)},
        {"QPR_FRACT_TO_DEC(nan, 8)", QPR_FRACT_TO_DEC(nan_value, 8.0)},
        {"QPR_FRACT_TO_DEC(nan, 0)", QPR_FRACT_TO_DEC(nan_value, 0.0)},
        {"QPR_FWD_VOL(1e-300, 1e308, 1, 0.2)", QPR_FWD_VOL(1e-300, 1e308, 1.0, 0.2)},
        {"QPR_IMPLY_FUTURE(1e308, 1e308, 100, 0)", QPR_IMPLY_FUTURE(1e308, 1e308, 100.0, 0.0)},
        {"QPR_IMPLY_CASH(0.05, 1, inf, 0)", QPR_IMPLY_CASH(0.05, 1.0, inf_value, 0.0)},
        {"QPR_IMPLY_DIVRATE(0.05, 1, 0, 100)", QPR_IMPLY_DIVRATE(0.05, 1.0, 0.0, 100.0)},
        {"QPR_CONTCOMP(0, 1e-300, 1e308, 1, 1e308, 365)", QPR_CONTCOMP(0.0, 1e-300, 1e308, 1.0, 1e308, 365.0)},
        {"QPR_CONTCOMP(0, 90, 90, 2, nan, 365)", QPR_CONTCOMP(0.0, 90.0, 90.0, 2.0, nan_value, 365.0)},
    };
    for (const Case& c : cases) EXPECT_TRUE(is_error(c.value)) << c.what << " gave " << c.value;
    // Ordinary values are untouched.
    EXPECT_DOUBLE_EQ(QPR_MROUND(1.37, 0.25), 1.25);
    EXPECT_DOUBLE_EQ(QPR_IMPLY_FUTURE(0.05, 1.0, 100.0, 0.0), 100.0 * std::exp(0.05));
}
