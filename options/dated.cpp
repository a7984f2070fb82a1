/*
 * Fills an OptionInputs from raw worksheet arguments, ready for the valuation routines to read.
 * prepare_inputs handles dates and the wide argument set; prepare_year_inputs does the shorter job
 * for times already in years. Both keep the caller's array pointers instead of copying the values,
 * so those arrays must outlive the inputs.
 */
#include "options/dated.h"

#include <cmath>

#include "options/option_state.h"

namespace kedo::options {

namespace {
constexpr double date_threshold = 300.0;
}

void prepare_inputs(const DatedArguments& args, PreparedInputs& out) {
    OptionInputs& in = out.in;  // freshly constructed by the caller
    in.rate = args.rate;
    in.spot = args.spot;
    in.strike = args.strike;
    in.vol = args.vol;
    in.div_rate = args.div_rate;
    in.option_class = args.option_class == 2 ? PUT : args.option_class;
    in.model = args.model;
    in.basis = args.basis;
    in.steps = args.steps == 0 ? options_state().default_steps.load(std::memory_order_relaxed) : args.steps;
    // Widened to 64 bits so that negating the smallest 32-bit value cannot overflow: -2147483648
    // becomes 2147483647, and -3 becomes 3.
    const int64_t type = args.div_type;
    in.dividends.type = static_cast<int32_t>(type < 0 ? (-type > INT32_MAX ? INT32_MAX : -type) : type);

    DividendSchedule& dv = in.dividends;
    if (args.div_amounts) {
        dv.has_amounts = true;
        dv.amounts = args.div_amounts->values;
        dv.amount_count = element_count(args.div_amounts);
    }
    if (args.principal) {
        dv.principal = args.principal->values;
        dv.principal_count = element_count(args.principal);
    }

    // Today alone decides for all the dates: today 45000 and expiry 45365 give 1.0 year, while a
    // today of exactly 300 leaves the values as years.
    const bool dated = args.today > date_threshold;
    if (dated) {
        in.expiry = (args.expiry - args.today) / 365.0;
        in.spot_time = (args.spot_date - args.today) / 365.0;
        in.value_time = (args.value_date - args.today) / 365.0;
    } else {
        in.expiry = args.expiry;
        in.spot_time = args.spot_date;
        in.value_time = args.value_date;
    }
    if (args.div_dates) {
        dv.has_times = true;
        dv.time_count = element_count(args.div_dates);
        if (dated) {
            // Sized before data() is taken, because a later resize could move the storage that
            // dv.times points to.
            out.div_times.resize(dv.time_count);
            for (std::size_t i = 0; i < dv.time_count; ++i)
                out.div_times[i] = (args.div_dates->values[i] - args.today) / 365.0;
            dv.times = out.div_times.data();
        } else {
            dv.times = args.div_dates->values;
        }
    }
    // The negated tests also catch NaN. A value date of 0 with today 45000 gives about -123.3
    // years and is raised to the expiry.
    if (!(in.spot_time >= 0.0)) in.spot_time = 0.0;
    if (!(in.value_time >= in.expiry)) in.value_time = in.expiry;
}

void prepare_year_inputs(const NumArray* rate, double spot, double strike, const NumArray* vol, double time,
                         const NumArray* div_rate, int16_t option_class, int16_t model,
                         const NumArray* div_amounts, const NumArray* div_times, OptionInputs& in) {
    // The dated preparation with today, spot and value dates 0, basis 0,
    // default steps, dividend type 0 and no principal.
    in.rate = rate;
    in.spot = spot;
    in.strike = strike;
    in.vol = vol;
    in.div_rate = div_rate;
    in.option_class = option_class == 2 ? PUT : option_class;
    in.model = model;
    in.basis = 0;
    in.steps = options_state().default_steps.load(std::memory_order_relaxed);
    in.expiry = time;
    in.spot_time = 0.0;
    // The same clamp as in prepare_inputs for a value date of 0: time 0.5 gives 0.5, and a
    // negative time gives 0.
    in.value_time = 0.0 >= time ? 0.0 : time;
    DividendSchedule& dv = in.dividends;
    dv.type = 0;
    if (div_amounts) {
        dv.has_amounts = true;
        dv.amounts = div_amounts->values;
        dv.amount_count = element_count(div_amounts);
    }
    if (div_times) {
        dv.has_times = true;
        dv.times = div_times->values;
        dv.time_count = element_count(div_times);
    }
}

}  // namespace kedo::options
