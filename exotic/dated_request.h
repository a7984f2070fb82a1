// The dated form of an exotic request as the worksheet passes it: dates
// turned into years from today (in copies of the arrays), the dividend type's
// column flag read off its sign, and the quoted rates made continuous over
// the option life with the interest basis.
#pragma once

#include <cstdint>

#include "exotic/exotic_request.h"
#include "frame/num_array.h"

namespace kedo::exotic {

// The arguments of the dated worksheet functions, as received.
struct DatedArguments {
    double rate = 0.0;
    double spot = 0.0;
    double strike = 0.0;
    double vol = 0.0;
    double expiry_date = 0.0;
    double div_rate = 0.0;
    int16_t option_class = 1;
    int16_t model = 1;
    const NumArray* exotic = nullptr;
    int32_t steps = 0;
    int32_t simulations = 0;
    const NumArray* div_amounts = nullptr;
    const NumArray* div_dates = nullptr;
    int32_t div_type = 1;
    int32_t basis = 0;
    double today = 0.0;
    double spot_date = 0.0;
    double value_date = 0.0;
};

// The engine inputs of a dated request. It owns the converted copies of the
// arrays (an argument may be a result block that the run overwrites), so it
// must outlive every run on its inputs.
class DatedRequest {
public:
    // False when a copy cannot be made; the inputs are then unusable.
    bool prepare(const DatedArguments& args);
    const ExoticInputs& inputs() const { return in_; }
    // A negative dividend type asks for the result as a column.
    bool column() const { return column_; }

private:
    OwnedArray exotic_, amounts_, dates_;
    ExoticInputs in_;
    bool column_ = false;
};

}  // namespace kedo::exotic
