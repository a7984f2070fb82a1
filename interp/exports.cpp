// Worksheet functions of the interpolation add-in. Each reads its arguments,
// calls the internal routine and returns; no exception leaves this file.
#include <cstdint>
#include <type_traits>

#include "kedo/kedoint.h"

#include "frame/error_value.h"
#include "frame/num_array.h"
#include "frame/utility_exports.h"
#include "interp/interp_state.h"
#include "interp/lookup.h"
#include "interp/zero_pv.h"

using kedo::NumArray;
namespace ip = kedo::interp;

KEDO_EXPORT_UTILITIES(QLR, ip::interp_state().results)

namespace {

// Turns an exception into the empty result. Building that result reshapes the shared buffer to 0 x
// 1, so the previous array is lost on a failure too.
template <typename F>
NumArray* guarded_array(F&& f) noexcept {
    try {
        return kedo::finite_elements(f());
    } catch (...) {
        return ip::interp_state().empty_result();
    }
}

// R is deduced from the fallback alone, so its type picks the branch: a double result is checked
// for finiteness, while the int16_t{0} of QLR_STORE keeps the status code as it is. A plain 0
// would make R an int.
template <typename F, typename R>
R guarded(F&& f, R fallback) noexcept {
    try {
        if constexpr (std::is_same_v<R, double>)
            return kedo::finite_or_error(f());
        else
            return f();
    } catch (...) {
        return fallback;
    }
}

}  // namespace

// Reads value column index 0. The default spot of -99.9 lies below -99, which makes the
// exponential techniques take their spot from the node times.
extern "C" KEDO_API NumArray* QLR_LOOKUP(const NumArray* points, const NumArray* times, const NumArray* values,
                                         int16_t technique) {
    return guarded_array([&] { return ip::lookup_column(points, times, values, technique, ip::default_spot, 0); });
}

// Here col counts from 1; lookup_cols subtracts 1 and answers 0 or a column beyond the value
// argument with the empty result.
extern "C" KEDO_API NumArray* QLR_LOOKUP_COLS(const NumArray* points, const NumArray* times,
                                              const NumArray* values, int16_t technique, double spot,
                                              int16_t col) {
    return guarded_array([&] { return ip::lookup_cols(points, times, values, technique, spot, col); });
}

extern "C" KEDO_API double QLR_TWO_WAY_LOOKUP(double column_value, double row_value, const NumArray* grid,
                                              int16_t technique) {
    return guarded([&] { return ip::two_way_lookup(column_value, row_value, grid, technique); },
                   kedo::ERROR_VALUE);
}

// An exception gives 0, the same answer as a refused store, so a caller needs to test only for 1.
extern "C" KEDO_API int16_t QLR_STORE(int16_t slot, const NumArray* array) {
    return guarded([&] { return ip::store_slot(slot, array); }, int16_t{0});
}

// Measures the array as passed: a 1 x 1 slot number counts as one row, whatever table that slot
// holds.
extern "C" KEDO_API int32_t QLR_ARRAY_ROWS(const NumArray* array) { return array ? array->rows : 0; }

extern "C" KEDO_API int32_t QLR_ARRAY_COLS(const NumArray* array) { return array ? array->columns : 0; }

extern "C" KEDO_API NumArray* QLR_ZERO_PV(int16_t frequency, const NumArray* times, const NumArray* flows,
                                          const NumArray* zero_times, const NumArray* zero_yields,
                                          int16_t technique) {
    return guarded_array([&] { return ip::zero_pv(frequency, times, flows, zero_times, zero_yields, technique); });
}

extern "C" KEDO_API NumArray* QLR_ZERO_SENS(int16_t frequency, const NumArray* times, const NumArray* flows,
                                            const NumArray* zero_times, const NumArray* zero_yields,
                                            int16_t technique) {
    return guarded_array(
        [&] { return ip::zero_sens(frequency, times, flows, zero_times, zero_yields, technique); });
}
