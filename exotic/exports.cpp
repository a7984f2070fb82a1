// Worksheet functions of the exotics add-in. Each reads its arguments, calls
// the internal routine and returns; no exception leaves this file.
#include <cmath>
#include <cstdint>

#include "kedo/kedoexot.h"

#include "exotic/dated_request.h"
#include "exotic/exotic_engine.h"
#include "exotic/exotic_implied.h"
#include "exotic/exotic_request.h"
#include "exotic/exotic_state.h"
#include "exotic/multi_asset.h"
#include "exotic/rainbow.h"
#include "exotic/sample_statistics.h"
#include "frame/error_value.h"
#include "frame/num_array.h"
#include "frame/rate_utils.h"
#include "frame/utility_exports.h"

using kedo::ERROR_VALUE;
using kedo::NumArray;
namespace ex = kedo::exotic;

// Turns worksheet calls into calls of the exotic engine and its companions, and hands back either
// a double or a pointer to an array block. The dated functions gather their arguments into a
// DatedRequest, while the single-value functions fill ExoticInputs directly with a time in years.
// Array results live in the one ExoticState, so a returned pointer shows the latest call's values
// and the next call that uses the same block overwrites them. The covariance store is also kept
// there, and has to be filled before the draws that rely on it.
KEDO_EXPORT_GETVERSION(QXR)
KEDO_EXPORT_POINTER_READERS(QXR)

namespace {

// The block's values laid out the other way round: a row becomes a column,
// and a matrix of paths its transpose.
void transpose(NumArray* block) {
    // Both dimensions are read before anything is written, because the copy below needs the old
    // shape after the values start to move.
    const std::size_t rows = block->rows, columns = block->columns;
    // A single row or column has the same linear order either way, so for those swapping the two
    // dimensions is enough.
    if (rows > 1 && columns > 1) {
        auto& scratch = ex::exotic_state().transpose_scratch;
        // The copy is needed because writing in place would overwrite elements not yet moved. The
        // scratch has the capacity of the shared result block, so a block that fits there fits
        // here.
        for (std::size_t i = 0; i < rows * columns; ++i) scratch[i] = block->values[i];
        // The new row width is the old row count. In a 2 by 3 block, the element at row 1, column
        // 0 moves from index 3 to index 0 * 2 + 1 = 1, and the one at row 0, column 2 from index 2
        // to index 4.
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t c = 0; c < columns; ++c) block->values[c * rows + r] = scratch[r * columns + c];
    }
    block->rows = static_cast<uint16_t>(columns);
    block->columns = static_cast<uint16_t>(rows);
}

// Values and shape are produced in the shared result block, which is returned by pointer and not
// copied. The transposition comes last because the engine fills the block in its row layout.
NumArray* calc_all(const ex::DatedArguments& args) {
    ex::ResultBlock block = ex::exotic_state().result_block();
    ex::DatedRequest request;
    if (!request.prepare(args)) {
        // The block can still hold an earlier call's values and shape, such as a path matrix or a
        // column, so it is reset before it stands for a failed request.
        block.reset_vector();
        return block.array;
    }
    ex::exotic_engine(request.inputs(), ex::ALL, block);
    if (request.column()) transpose(block.array);
    return block.array;
}

// The single-value functions: a local 13-value block (eight values preset to
// the error, the rest 0), dividend type 1, times in years. The path matrix of
// kind 11 does not fit such a block and is refused.
double single_value(int selector, std::size_t slot, double rate, double spot, double strike, double vol, double time,
                    double div_rate, int16_t option_class, int16_t model, const NumArray* exotic, int32_t steps,
                    int32_t simulations, const NumArray* div_amounts, const NumArray* div_times) {
    const int kind = ex::ExoticArray(exotic).kind();
    // The test is on the base kind, so it comes before the block is built and the engine is never
    // run for paths here.
    if (ex::base_kind(kind) == ex::PATHS) return ERROR_VALUE;
    kedo::FixedArray<ex::vector_slots> local(1, ex::vector_slots);
    // A slot the engine leaves unwritten comes back as preset: ERROR_VALUE for slots 0 to 7, and 0
    // for the others.
    for (std::size_t i = 0; i < ex::vector_slots; ++i) local[i] = i < 8 ? ERROR_VALUE : 0.0;
    ex::ResultBlock block{local.get(), ex::vector_slots};
    ex::ExoticInputs in;
    in.rate = rate;
    in.spot = spot;
    in.strike = strike;
    in.vol = vol;
    in.expiry = time;
    in.div_rate = div_rate;
    in.option_class = option_class;
    in.model = model;
    // The array pointers are borrowed from the caller, here and for the dividends below, and must
    // stay valid until the engine returns.
    in.exotic = exotic;
    in.steps = steps;
    in.simulations = simulations;
    in.div_amounts = div_amounts;
    in.div_times = div_times;
    in.div_type = 1;
    ex::exotic_engine(in, selector, block);
    // The selector says what the engine is asked for and the slot says which value is read, so the
    // two must be chosen as a pair.
    return block[slot];
}

// Runs a function that yields the shared result block. An exception must not cross the C boundary,
// and one thrown inside the handler would end the process through noexcept.
template <typename F>
NumArray* guarded_block(F&& f) noexcept {
    try {
        return kedo::finite_elements(f());
    } catch (...) {
        // The block is fetched again because f may have thrown with it half written; the reset
        // discards those partial values.
        ex::ResultBlock block = ex::exotic_state().result_block();
        block.reset_vector();
        return block.array;
    }
}

// The counterpart for functions that return a double: an exception becomes ERROR_VALUE, and a
// normal result still passes through finite_or_error.
template <typename F>
double guarded(F&& f) noexcept {
    try {
        return kedo::finite_or_error(f());
    } catch (...) {
        return ERROR_VALUE;
    }
}

}  // namespace

extern "C" KEDO_API NumArray* QXR_CALC_ALL(double rate, double spot, double strike, double vol, double expiry_date,
                                           double div_rate, int16_t option_class, int16_t model,
                                           const NumArray* exotic, int32_t steps, int32_t simulations,
                                           const NumArray* div_amounts, const NumArray* div_dates, int32_t div_type,
                                           int32_t basis, double today, double spot_date, double value_date) {
    return guarded_block([&] {
        // The braces fill DatedArguments by position. Many neighbours are doubles, so a swapped
        // pair would compile silently; keep this order in step with the struct.
        return calc_all({rate, spot, strike, vol, expiry_date, div_rate, option_class, model, exotic, steps,
                         simulations, div_amounts, div_dates, div_type, basis, today, spot_date, value_date});
    });
}

extern "C" KEDO_API NumArray* QXR_CALC_ALL_SHORT(double rate, double spot, double strike, double vol, double time,
                                                 double div_rate, int16_t option_class, int16_t model,
                                                 const NumArray* exotic) {
    return guarded_block([&] {
        // The time takes the place of the expiry date, with basis and all three dates 0. The other
        // fixed values are 150 steps, 0 simulations, no dividends and dividend type 1.
        return calc_all({rate, spot, strike, vol, time, div_rate, option_class, model, exotic, 150, 0, nullptr,
                         nullptr, 1, 0, 0.0, 0.0, 0.0});
    });
}

// Stamps out exports that share one signature and differ only in selector and slot, so a parameter
// added here has to reach single_value as well.
#define KEDO_EXOTIC_SINGLE(NAME, SELECTOR, SLOT)                                                                   \
    extern "C" KEDO_API double NAME(double rate, double spot, double strike, double vol, double time,              \
                                    double div_rate, int16_t option_class, int16_t model, const NumArray* exotic,  \
                                    int32_t steps, int32_t simulations, const NumArray* div_amounts,               \
                                    const NumArray* div_times) {                                                   \
        return guarded([&] {                                                                                       \
            return single_value(SELECTOR, SLOT, rate, spot, strike, vol, time, div_rate, option_class, model,      \
                                exotic, steps, simulations, div_amounts, div_times);                               \
        });                                                                                                        \
    }

// The selector and slot go by the same name except for the fugit, which is read from its own slot
// after a price run.
KEDO_EXOTIC_SINGLE(QXR_CALC_PRICE, ex::SEL_PRICE, ex::PRICE)
KEDO_EXOTIC_SINGLE(QXR_CALC_DELTA, ex::SEL_DELTA, ex::DELTA)
KEDO_EXOTIC_SINGLE(QXR_CALC_GAMMA, ex::SEL_GAMMA, ex::GAMMA)
KEDO_EXOTIC_SINGLE(QXR_CALC_RHO, ex::SEL_RHO, ex::RHO)
KEDO_EXOTIC_SINGLE(QXR_CALC_THETA, ex::SEL_THETA, ex::THETA)
KEDO_EXOTIC_SINGLE(QXR_CALC_THETA2, ex::SEL_THETA2, ex::THETA2)
KEDO_EXOTIC_SINGLE(QXR_CALC_KAPPA, ex::SEL_KAPPA, ex::KAPPA)
KEDO_EXOTIC_SINGLE(QXR_CALC_FUGIT, ex::SEL_PRICE, ex::FUGIT)
#undef KEDO_EXOTIC_SINGLE

extern "C" KEDO_API double QXR_CONTCOMP(double days_to_spot, double days_to_maturity, double days_to_value,
                                        double mmkt_day_basis, double mmkt_rate, double cont_day_basis) {
    return kedo::frame::contcomp(days_to_spot, days_to_maturity, days_to_value, mmkt_day_basis, mmkt_rate,
                                 cont_day_basis);
}

extern "C" KEDO_API double QXR_IMPLIEDVOL(double rate, double spot, double strike, double option_price,
                                          double expiry_date, double div_rate, int16_t option_class, int16_t model,
                                          const NumArray* exotic, int32_t steps, int32_t simulations,
                                          const NumArray* div_amounts, const NumArray* div_dates, int32_t div_type,
                                          int32_t basis, double today, double spot_date, double value_date,
                                          double vol_tol) {
    return guarded([&] {
        ex::DatedRequest request;
        // The volatility is the unknown, so 0.0 fills its position; the observed option price goes
        // separately to the solver.
        if (!request.prepare({rate, spot, strike, 0.0, expiry_date, div_rate, option_class, model, exotic, steps,
                              simulations, div_amounts, div_dates, div_type, basis, today, spot_date, value_date}))
            return ERROR_VALUE;
        return ex::exotic_implied_vol(request.inputs(), option_price, vol_tol);
    });
}

extern "C" KEDO_API double QXR_VOL_TOL(double percent) {
    return guarded([&] { return ex::exotic_vol_tolerance(percent); });
}

extern "C" KEDO_API NumArray* QXR_RAINBOW(double rate1, double spot1, double vol1, double time, double yield1,
                                          int16_t model1, double rate2, double spot2, double vol2, double yield2,
                                          int16_t model2, double correlation, int32_t steps) {
    // This function has its own handler because a failure must be reported in the rainbow block,
    // not in the 13-value vector that guarded_block returns.
    auto& block = ex::exotic_state().rainbow;
    try {
        // The worksheet order puts time between the first asset's volatility and yield; here the
        // figures are regrouped as rate, spot, volatility, yield and model for each asset.
        ex::rainbow_grid(
            {{rate1, spot1, vol1, yield1, model1}, {rate2, spot2, vol2, yield2, model2}, time, correlation, steps},
            block);
    } catch (...) {
        // Zero rows mark a failed grid, the same shape the block has before its first use.
        block.shape(0, ex::rainbow_columns);
    }
    return kedo::finite_elements(block.get());
}

extern "C" KEDO_API NumArray* QELT_MULTIASSET_MC(const NumArray* forwards, const NumArray* table,
                                                 const NumArray* draws) {
    ex::ExoticState& state = ex::exotic_state();
    try {
        // The draws use the covariance store as earlier calls left it, and the result stays in
        // state.draws until the next call.
        return kedo::finite_elements(ex::correlated_draws(forwards, table, draws, state.covariance, state.draws));
    } catch (...) {
        // The error block comes from the same DrawsResult, so the shared result of QXR_CALC_ALL is
        // left alone.
        return state.draws.error_block();
    }
}

extern "C" KEDO_API int32_t QXR_INITIALISE_COVAR(int32_t rows) {
    return ex::exotic_state().covariance.initialise(rows);
}

extern "C" KEDO_API int32_t QXR_STORE_IN_COVAR(int32_t row, int32_t col, double value) {
    // Row and column are passed on as given, with no shift of index base here.
    return ex::exotic_state().covariance.store(row, col, value);
}

extern "C" KEDO_API double QXR_CALC_VOL(const NumArray* data, double interval, int16_t mode) {
    // Volatility, skewness and kurtosis share one routine and differ only in the Statistic asked
    // for, so a change to how data, interval or mode is read affects all three.
    return guarded([&] { return ex::sample_statistic(data, interval, mode, ex::Statistic::volatility); });
}

extern "C" KEDO_API double QXR_CALC_SKEW(const NumArray* data, double interval, int16_t mode) {
    return guarded([&] { return ex::sample_statistic(data, interval, mode, ex::Statistic::skewness); });
}

extern "C" KEDO_API double QXR_CALC_KURTOSIS(const NumArray* data, double interval, int16_t mode) {
    return guarded([&] { return ex::sample_statistic(data, interval, mode, ex::Statistic::kurtosis); });
}

extern "C" KEDO_API NumArray* QXR_BUILD_ARRAY(double p1, double p2, double p3, double p4, double p5, double p6,
                                              double p7, double p8) {
    auto& built = ex::exotic_state().built;
    const double values[8] = {p1, p2, p3, p4, p5, p6, p7, p8};
    // The shape is set again on every call because the block is shared and handed out by pointer.
    // A caller that needs two built arrays at once must copy the first.
    built.shape(8, 1);
    for (std::size_t i = 0; i < 8; ++i) built[i] = values[i];
    return built.get();
}
