#include "options/dated.h"

#include <cmath>

#include "options/option_state.h"

namespace kedo::options {

namespace {
constexpr double date_threshold = 300.0;
}

void prepare_inputs(const DatedArguments& args, PreparedInputs& out) {
    OptionInputs& in = out.in;
    in = OptionInputs{};
    in.rate = args.rate;
    in.spot = args.spot;
    in.strike = args.strike;
    in.vol = args.vol;
    in.div_rate = args.div_rate;
    in.option_class = args.option_class == 2 ? PUT : args.option_class;
    in.model = args.model;
    in.basis = args.basis;
    in.steps = args.steps == 0 ? options_state().default_steps : args.steps;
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
            out.div_times.resize(dv.time_count);
            for (std::size_t i = 0; i < dv.time_count; ++i)
                out.div_times[i] = (args.div_dates->values[i] - args.today) / 365.0;
            dv.times = out.div_times.data();
        } else {
            dv.times = args.div_dates->values;
        }
    }
    if (!(in.spot_time >= 0.0)) in.spot_time = 0.0;
    if (!(in.value_time >= in.expiry)) in.value_time = in.expiry;
}

}  // namespace kedo::options
