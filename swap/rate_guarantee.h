// Interest-rate guarantees: a single Black option on the forward
// money-market rate of one period, discounted as a FRA settles.
#pragma once

#include <cstdint>

#include "frame/num_array.h"
#include "swap/currency_array.h"

namespace kedo::swap {

struct GuaranteeTerms {
    double from;
    double to;
    double day_basis;
    const NumArray* curve;
    Technique technique;
    CurveKind kind;
    double strike;         // a decimal rate like the forward
    int16_t option_class;  // of the options add-in: 0 a floor (put), 1 a cap (call)
    int16_t fra_type;      // 0 discounted from the end, 1 from the start, 2 not at all
    double years_to_expiry;
    double volatility;
};

// p D (to - from) nominal / basis, with p the option's price on the
// period's forward rate and D the settlement discount. 0 for an unreadable
// curve, a basis of 0 or an unknown FRA type; the options add-in's error
// value passed through.
double reval_guarantee(const GuaranteeTerms& terms, double nominal);

// The options add-in's thirteen results for the option (the price an
// annualised rate) with price to kappa times D, in that add-in's own result
// block; unchanged when its price is the error value. The 1 x 13 error
// block for an unknown FRA type.
NumArray* guarantee_figures(const GuaranteeTerms& terms);

}  // namespace kedo::swap
