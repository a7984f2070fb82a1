#include <gtest/gtest.h>

#include "options/qpr_api.h"

TEST(ClosedForm, Smoke) {
    EXPECT_NEAR(QPR_PRICE(0.05, 100, 100, 0.2, 1, 0, 1, 0), 10.4506, 1e-3);
}
