/*
 * Normalises raw inputs into the form the engines read. make_request ties the helpers together: it
 * reads the kind, strips the window offset, decodes the model and derives the carry, while the
 * result block and dividend helpers serve the engines directly.
 */
#include "exotic/exotic_request.h"

#include <cmath>

namespace kedo::exotic {

void ResultBlock::reset_vector() {
    set_shape(1, vector_slots);
    for (std::size_t i = 0; i < vector_slots; ++i) array->values[i] = ERROR_VALUE;
}

void ResultBlock::set_shape(std::size_t rows, std::size_t columns) {
    array->rows = static_cast<uint16_t>(rows);
    array->columns = static_cast<uint16_t>(columns);
}

int ExoticArray::kind() const {
    if (n_ == 0) return invalid_kind;
    const double k = array_->values[0];
    // The range test also rejects NaN and keeps the cast to int defined.
    if (!(k > -1e6 && k < 1e6)) return invalid_kind;
    return static_cast<int>(std::trunc(k));
}

bool is_windowed(int kind) { return kind >= 102 && kind <= 117; }

int base_kind(int kind) { return is_windowed(kind) ? kind - window_offset : kind; }

DecodedModel decode_model(int model) {
    DecodedModel m;
    if (model >= 1000) {
        m.garch = true;
        m.base = model % 10;
        m.garch_code = model - 1000;
        return m;
    }
    // Flags are peeled off from the largest down: 112 gives Gaussian, then arithmetic, then base
    // 2.
    if (model >= 100) {
        m.gaussian = true;
        model -= 100;
    }
    if (model >= 10) {
        m.arithmetic = true;
        model -= 10;
    }
    m.base = model;
    return m;
}

bool within_limits(double rate, double spot, double strike, double vol, double expiry, double div_rate) {
    return rate >= -10.0 && rate <= 10.0 && div_rate >= -10.0 && div_rate <= 10.0 && spot > 0.0 &&
           strike >= 0.0 && expiry > 0.0 && expiry <= 100.0 && vol > 1e-11 && vol <= 10.0;
}

double dividend_adjust(double spot, double amount, double time, int32_t type, double rate, int mode) {
    if (type == 2) return spot * (1.0 - amount / 100.0);
    // With amount 5, rate 0.05 and time 1, this branch takes off about 4.76 in mode 0 and 5 in
    // mode 1; the last line takes off 5 and about 5.26.
    if (type == 1 || type == 4) return mode == 0 ? spot - amount * std::exp(-rate * time) : spot - amount;
    return mode == 0 ? spot - amount : spot - amount * std::exp(rate * time);
}

EngineRequest make_request(const ExoticInputs& in) {
    EngineRequest rq;
    rq.in = in;
    rq.e = ExoticArray(in.exotic);
    rq.kind = rq.e.kind();
    rq.base = base_kind(rq.kind);
    rq.model = decode_model(in.model);
    rq.option_class = in.option_class == 2 ? int16_t{0} : in.option_class;
    rq.steps = magnitude(in.steps == 0 ? 1 : in.steps);
    rq.pairing = in.simulations >= 0;
    rq.paths = magnitude(in.simulations);
    rq.rate = in.rate;
    rq.dividends = Dividends{in.div_amounts, in.div_times, in.div_type};
    // A futures price has no drift, so the dividend rate is set to the interest rate and the input
    // dividend rate is ignored.
    if (rq.model.futures()) {
        rq.div_rate = in.rate;
        rq.carry = 0.0;
    } else {
        rq.div_rate = in.div_rate;
        rq.carry = in.rate - in.div_rate;
    }
    return rq;
}

}  // namespace kedo::exotic
