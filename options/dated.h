// Preparation of one valuation from the dated worksheet arguments: dates to
// times, clamping of the spot and value times, defaults and code folding.
#pragma once

#include <cstdint>
#include <vector>

#include "frame/num_array.h"
#include "options/option_types.h"

namespace kedo::options {

// The worksheet arguments shared by the dated (X) family.
struct DatedArguments {
    const NumArray* rate = nullptr;
    double spot = 0.0;
    double strike = 0.0;
    const NumArray* vol = nullptr;
    double expiry = 0.0;
    const NumArray* div_rate = nullptr;
    int16_t option_class = 0;
    int16_t model = 0;
    const NumArray* div_amounts = nullptr;
    const NumArray* div_dates = nullptr;
    const NumArray* principal = nullptr;
    int32_t basis = 0;
    int32_t steps = 0;
    int32_t div_type = 0;
    double today = 0.0;
    double spot_date = 0.0;
    double value_date = 0.0;
};

// OptionInputs with the storage of the converted dividend times.
struct PreparedInputs {
    OptionInputs in;
    std::vector<double> div_times;  // dividend dates turned into years
};

// Dates above 300 for today switch on date conversion (years of 365 days from
// today); the spot time is at least 0 and the value time at least the expiry.
// `out` must be freshly constructed.
void prepare_inputs(const DatedArguments& args, PreparedInputs& out);

// The same preparation for arguments already in years (today 0): the scalar
// families' path. `in` must be freshly constructed.
void prepare_year_inputs(const NumArray* rate, double spot, double strike, const NumArray* vol, double time,
                         const NumArray* div_rate, int16_t option_class, int16_t model,
                         const NumArray* div_amounts, const NumArray* div_times, OptionInputs& in);

}  // namespace kedo::options
