// The swap add-in's version query and its copies of the shared rate and
// number utilities.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "frame/num_array.h"
#include "kedo/kedoswap.h"

TEST(SwapUtilities, Version) { EXPECT_EQ(QWR_GETVERSION(), 800); }

TEST(SwapUtilities, DisplayNumberFormats) {
    struct Case {
        double x;
        int16_t format;
        const char* expected;
    };
    const Case cases[] = {
        {1.5, 1, " 1.500"},
        {-0.25, 0, "-0.250000000000000"},
        {10.5, 2, " 10.16 "},
        {10.5, 3, " 10'16.0"},
        {-2.75, 4, "-2.48 "},
        {10.999, 2, " 11.00 "},  // carry, no suffix
        {0.5, 7, " 50.0"},
        {1.0, 8, "Invalid format type"},
        {1.0, -1, "Invalid format type"},
    };
    for (const Case& c : cases) EXPECT_STREQ(QWR_DISPLAY_NUMBER(c.x, c.format), c.expected) << c.x << " " << c.format;
}

// The text lives in the add-in's own buffer, reused by the next call.
TEST(SwapUtilities, DisplayNumberBuffer) {
    const char* first = QWR_DISPLAY_NUMBER(1.0, 1);
    const std::string kept = first;
    const char* second = QWR_DISPLAY_NUMBER(2.0, 1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(kept, " 1.000");
    EXPECT_STREQ(first, " 2.000");
}

// The basis is always a day count of the simple-interest year; unusable
// inputs give 0.
TEST(SwapUtilities, ContComp) {
    struct Case {
        const char* what;
        double spot, maturity, value, basis, rate, cont;
        double expected;
    };
    const Case cases[] = {
        {"a year at 5 percent on 365 days", 0, 365, 365, 365, 0.05, 365, std::log(1.05)},
        {"182 days on a 360-day year", 10, 182, 192, 360, 0.04, 365, 365 * std::log(1 + 0.04 * 182 / 360.0) / 182},
        {"2 is a two-day year, not a code", 0, 90, 90, 2, 0.05, 365, 365 * std::log(1 + 0.05 * 90 / 2.0) / 90},
        {"two years compound yearly", 0, 730, 730, 365, 0.05, 365, std::log(1.05)},
        {"basis below a day: no discount", 0, 365, 365, 0.5, 0.05, 365, 0},
        {"zero span", 100, 365, 100, 365, 0.05, 365, 0},
        {"no continuous basis", 0, 365, 365, 365, 0.05, 0, 0},
        {"no default continuous basis", 0, 365, 365, 365, 0.05, -365, 0},
        {"zero maturity", 0, 0, 365, 365, 0.05, 365, 0},
        {"discount not positive", 0, 365, 365, 365, -2, 365, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(QWR_CONTCOMP(c.spot, c.maturity, c.value, c.basis, c.rate, c.cont), c.expected, 1e-15) << c.what;
}
