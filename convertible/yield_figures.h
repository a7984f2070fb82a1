// The yield to maturity and accrued interest of a convertible's price, from
// the outside yield add-in (QDR_YC_STR_RANGE, bound when KEDOCONV is loaded).
#pragma once

#include <cstdint>

#include "frame/num_array.h"

extern "C" kedo::NumArray* QDR_YC_STR_RANGE(int16_t mode, double figure, double value_date, int16_t cpa, double coupon,
                                            double maturity, double redemption, int16_t accrued_type);

namespace kedo::convertible {

// The bond the yield add-in is asked about.
struct YieldTerms {
    double value_date;
    int16_t cpa;
    double first_coupon;
    double maturity;
    double redemption;
    int16_t accrued_type;
};

// ERROR_VALUE where the yield add-in gives no figure.
struct YieldFigures {
    double yield;  // compounded once a year
    double accrued;
};

// The yield of the clean price (mode 7) and its accrued interest; when that
// call gives no accrued interest, the accrued interest of a price at the
// figure 10 (mode 1), which does not depend on the price. An ERROR_VALUE
// price asks for the accrued interest alone.
YieldFigures yield_figures(double price, const YieldTerms& terms);

}  // namespace kedo::convertible
