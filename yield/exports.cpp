// The yield function of our stand-in for the outside yield add-in. It reads
// its arguments, calls the internal routine and returns; no exception leaves
// this file.
#include <cstdint>

#include "kedo/kedoyld.h"

#include "frame/num_array.h"
#include "frame/utility_exports.h"
#include "yield/bond_yield.h"
#include "yield/yield_result.h"

using kedo::NumArray;
namespace yd = kedo::yield;

// The figures of a bond at a yield (mode 1) or a clean price (mode 7): a
// column of 28 values in the add-in's static block, element 27 the status (0
// for success), 1 the yield compounded once a year, 7 the clean and 8 the
// dirty price.
extern "C" KEDO_API NumArray* QDR_YC_STR_RANGE(int16_t mode, double figure, double value_date, int16_t cpa,
                                               double coupon, double maturity, double redemption,
                                               int16_t accrued_type) {
    const yd::YieldBond bond{value_date, cpa, coupon, maturity, redemption, accrued_type};
    try {
        return yd::yield_curve_figures(mode, figure, bond);
    } catch (...) {
        return yd::yield_result(mode, yd::YieldStatus::bad_bond, yd::BondFigures{}, cpa);
    }
}
