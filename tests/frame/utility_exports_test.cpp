#include <gtest/gtest.h>

#include "options/qpr_api.h"

TEST(Utility, Version) { EXPECT_EQ(QPR_GETVERSION(), 800); }
