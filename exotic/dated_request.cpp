#include "exotic/dated_request.h"

#include <cmath>

#include "frame/interest_basis.h"

namespace kedo::exotic {

namespace {

// Arguments above this are dates, others times in years.
constexpr double date_threshold = 300.0;

// Dates to years from today in the copies: dividend dates, the averaging
// time of kinds 0 and 1, the underlying's life after expiry of kind 8, the
// window of the windowed kinds (only the elements the array has).
void dates_to_years(NumArray* e, NumArray* dates, double expiry_date, double today) {
    if (dates)
        for (std::size_t i = 0; i < element_count(dates); ++i) dates->values[i] = (dates->values[i] - today) / 365.0;
    const std::size_t n = element_count(e);
    if (n == 0) return;
    const int kind = ExoticArray(e).kind();
    if ((kind == ASIAN_NEW || kind == ASIAN_RUNNING) && n > 1) e->values[1] = (e->values[1] - today) / 365.0;
    if (kind == COMPOUND && n > 2) e->values[2] = (e->values[2] - expiry_date) / 365.0;
    if (is_windowed(kind))
        for (std::size_t i = 6; i <= 7 && i < n; ++i) e->values[i] = (e->values[i] - today) / 365.0;
}

}  // namespace

bool DatedRequest::prepare(const DatedArguments& a) {
    in_ = ExoticInputs{};
    column_ = a.div_type < 0;
    if (!exotic_.copy_of(a.exotic) || !amounts_.copy_of(a.div_amounts) || !dates_.copy_of(a.div_dates)) return false;
    int64_t type = magnitude(a.div_type);
    if (type == 0) type = 1;

    double expiry = a.expiry_date, spot_time = a.spot_date, value_time = a.value_date;
    if (a.today > date_threshold) {
        dates_to_years(exotic_.get(), dates_.get(), a.expiry_date, a.today);
        expiry = (a.expiry_date - a.today) / 365.0;
        spot_time = (a.spot_date - a.today) / 365.0;
        value_time = (a.value_date - a.today) / 365.0;
    }
    const double s = std::fmax(spot_time, 0.0), v = std::fmax(value_time, expiry);

    in_.rate = frame::rate_to_continuous(a.rate, expiry, a.basis, s, v);
    in_.spot = a.spot;
    in_.strike = a.strike;
    in_.vol = a.vol;
    in_.expiry = expiry;
    in_.div_rate = frame::rate_to_continuous(a.div_rate, expiry, a.basis, s, v);
    in_.option_class = a.option_class;
    in_.model = a.model;
    in_.exotic = exotic_.get();
    in_.steps = a.steps;
    in_.simulations = a.simulations;
    in_.div_amounts = amounts_.get();
    in_.div_times = dates_.get();
    in_.div_type = static_cast<int32_t>(type > INT32_MAX ? INT32_MAX : type);
    return true;
}

}  // namespace kedo::exotic
