// Yield to maturity and price of a fixed-coupon bond on a settlement date:
// coupons every 12 / CPA months counted back from the maturity, the first
// period broken by actual days, each cash flow discounted at the yield
// compounded once a year over its time in coupon periods / CPA, and the
// accrued interest since the last coupon date under an accrual basis.
#pragma once

#include <cstdint>

namespace kedo::yield {

// The bond as the caller gives it: coupons and redemption in the same price
// units (a coupon of 5 a year on a redemption of 100).
struct YieldBond {
    double value_date;     // settlement, a serial date
    int16_t cpa;           // coupons per annum: 1, 2, 3, 4, 6 or 12, or 0 for a single payment at maturity
    double coupon;         // coupon a year
    double maturity;       // a serial date after the value date
    double redemption;     // paid at maturity
    int16_t accrued_type;  // the accrual basis of the accrued interest
};

enum class YieldStatus : int {
    ok = 0,
    bad_bond = 1,  // dates, frequency, coupon or redemption that no bond has
    no_yield = 2,  // a price or yield that no solution has
    unknown_mode = 3,
};

// Everything worked out for one bond and one price or yield.
struct BondFigures {
    double yield = 0.0;  // compounded once a year, decimal
    double clean = 0.0;
    double dirty = 0.0;
    double accrued = 0.0;
    double accrued_days = 0.0;     // day count of the basis from the last coupon date
    double previous_coupon = 0.0;  // serial of the last coupon date (0 for a single payment)
    double next_coupon = 0.0;      // serial of the next payment
    double coupons = 0.0;          // payments still to come
    double years = 0.0;            // (maturity - value date) / 365
};

// The figures at a yield (above -1).
YieldStatus price_at_yield(const YieldBond& bond, double yield, BondFigures& out);

// The figures at a clean price (the dirty price less the accrued interest):
// the yield that discounts the cash flows to the dirty price, to full
// precision.
YieldStatus yield_of_price(const YieldBond& bond, double clean_price, BondFigures& out);

}  // namespace kedo::yield
