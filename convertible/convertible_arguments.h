// The arguments of a convertible valuation and the terms they give: times in
// years from the value date, the flat yield made continuous, the share price
// in bond currency, the call/put rows, the dividends paired with their
// dates, and the changes that the bumped revaluations make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "convertible/conversion_schedule.h"
#include "frame/num_array.h"
#include "swap/curve_reading.h"
#include "swap/tree_bond.h"

namespace kedo::convertible {

// The worksheet arguments, as passed.
struct ConvertibleArguments {
    double value_date;
    double yield_vol;  // proportional short-rate volatility
    double mean_reversion;
    int16_t steps;
    const NumArray* call_put;  // rows of (price, date, class, trigger)
    const NumArray* curve;     // a CurrencyArray, or 1 x 1 holding a flat yield
    int16_t technique;
    int16_t curve_kind;
    int16_t cpa;
    const NumArray* coupon;  // a rate, or rows of (rate, time in years)
    double maturity;
    double redemption;
    int16_t accrued_type;
    const NumArray* credit_spread;
    double share_price;  // in the share's own currency
    const NumArray* conversion;
    const NumArray* share_vol;  // a volatility, or rows of (vol, time in years)
    double div_yield;
    double fx;  // share currency per unit of bond currency
    double fx_vol;
    double fx_corr;
    const NumArray* bond_corr;  // a correlation, or rows of (correlation, short rate)
    double call_notice;         // days
    const NumArray* pv_divs;    // present values of discrete dividends, share currency
    const NumArray* div_dates;  // their dates, paired element by element
};

// What one bumped revaluation changes.
struct Bump {
    double share_factor = 1.0;  // the share price is multiplied by this
    double share_vol = 0.0;     // added to every share volatility
    double rate_vol = 0.0;      // added to the proportional rate volatility
    double zero_yield = 0.0;    // added to every zero yield; the curve is then read by yields
};

// A call (by the issuer) or put (by the holder) row.
struct CallPutRow {
    double price;
    double time;           // years from the value date
    int16_t option_class;  // 0 put, any other a call, 2 a call with an extra floor
    double trigger;        // soft-call level of the conversion value; 0 for none
    bool put() const { return option_class == 0; }
};

struct Dividend {
    double date;    // serial
    double amount;  // present value in bond currency
};

enum class TermsStatus {
    ok,
    unordered_rows,      // call/put dates not ascending: the error block
    unpaired_dividends,  // dividend values and dates of different sizes
};

// The terms of one valuation. It keeps the copies that a bump needs, and
// points into the arguments otherwise, so it is neither copied nor moved.
class ConvertibleTerms {
public:
    explicit ConvertibleTerms(const ConvertibleArguments& arguments, const Bump& bump = {});
    ConvertibleTerms(const ConvertibleTerms&) = delete;
    ConvertibleTerms& operator=(const ConvertibleTerms&) = delete;

    TermsStatus status = TermsStatus::ok;

    double value_date = 0.0;
    double maturity_date = 0.0;
    double years = 0.0;    // T
    int steps = 1;         // N = |steps|, at least 1
    bool average = false;  // also the N + 1 step run, averaged with the N step one

    double vol_today = 0.0;  // at least 1e-12
    double mean_reversion = 0.0;
    const NumArray* curve = nullptr;  // never null
    swap::Technique technique = 0;
    swap::CurveKind curve_kind = 1;
    swap::TreeBond bond{};  // the clean straight bond to maturity
    int16_t accrued_type = 0;

    double share_price = 0.0;  // S0 in bond currency
    double fx = 1.0;
    const NumArray* share_vol = nullptr;
    double fx_vol = 0.0;
    double fx_corr = 0.0;
    const NumArray* bond_corr = nullptr;
    double div_yield = 0.0;
    double notice_years = 0.0;
    std::vector<CallPutRow> rows;  // ascending in time
    std::vector<Dividend> dividends;
    ConversionSchedule conversion;

    // The effective share volatility at time t: the share's and the FX
    // rate's combined, sqrt(v^2 + fxv^2 - 2 rho v fxv), or v alone when that
    // radicand is not positive.
    double share_volatility(double t) const;
    // The dividends dated in (value date + 365 from, value date + 365 to].
    double dividends_between(double from, double to) const;

private:
    FixedArray<1> zero_{1, 1};  // stands for a missing coupon or curve
    FixedArray<1> flat_{1, 1};  // the flat yield, continuous
    OwnedArray bumped_curve_, bumped_vol_;
};

}  // namespace kedo::convertible
