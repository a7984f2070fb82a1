// Worksheet functions of the convertibles add-in and its copies of the
// shared utilities. Each reads its arguments, calls the internal routine and
// returns; no exception leaves this file.
#include <cstdint>

#include "kedo/kedoconv.h"

#include "convertible/convertible_arguments.h"
#include "convertible/convertible_implied.h"
#include "convertible/convertible_results.h"
#include "convertible/convertible_state.h"
#include "frame/error_value.h"
#include "frame/num_array.h"
#include "frame/utility_exports.h"

using kedo::NumArray;
namespace cv = kedo::convertible;

// The multithread and free exports work on the one ResultMode held in the add-in's state, the
// settings that also decide whether a result is a fresh heap block or the static one, so both must
// name the same object.
KEDO_EXPORT_GETVERSION(QVR)
KEDO_EXPORT_MULTITHREAD(QVR, cv::convertible_state().results)
KEDO_EXPORT_FREE(QVR, cv::convertible_state().results)

extern "C" KEDO_API NumArray* QVR_CONVERTIBLE_OPTION(
    const char* return_req, double value_date, double yld_vol, double mean_rev, int16_t steps,
    const NumArray* call_put_array, const NumArray* trs_yield_curr, int16_t tech, int16_t curve, int16_t cpa,
    const NumArray* cpn, double mat_date, double redem_px, int16_t accrued_type, const NumArray* credit_spread,
    double share_px, const NumArray* conv_sch, const NumArray* share_vol, double div, double fx, double fx_vol,
    double fx_corr, const NumArray* bond_corr, double call_notice, const NumArray* pv_divs, const NumArray* d_times) {
    // Fetched before the try block because the handler below needs it too.
    cv::ConvertibleState& state = cv::convertible_state();
    try {
        // Members are filled by position, so this list must follow the declaration order of
        // ConvertibleArguments; two neighbouring doubles exchanged would still compile. The arrays
        // are borrowed pointers, used only during this call.
        const cv::ConvertibleArguments a{
            value_date, yld_vol,  mean_rev, steps,        call_put_array, trs_yield_curr, tech,     curve,     cpa,
            cpn,        mat_date, redem_px, accrued_type, credit_spread,  share_px,       conv_sch, share_vol, div,
            fx,         fx_vol,   fx_corr,  bond_corr,    call_notice,    pv_divs,        d_times};
        const cv::ConvertibleResult r = cv::convertible_results(a, cv::read_request(return_req));
        // Tested before the values are laid out: call/put dates out of order give the 1 x 1 block
        // however many codes were asked for, and H has no effect on it.
        if (r.error_block) return state.error_block();
        return state.result(r.values, r.as_row);
    } catch (...) {
        // Any exception ends here, not just a failed allocation. The block is a member of the
        // state, so no new array is needed to report the failure.
        return state.allocation_failure();
    }
}

extern "C" KEDO_API double QVR_IMPLIEDVOL(double val_date, double yld_vol, double mean_rev, int16_t steps,
                                          const NumArray* call_puts, const NumArray* trs_yield_curr, int16_t tech,
                                          int16_t curve, int16_t cpa, const NumArray* cpn, double mat_date,
                                          double redem_px, int16_t acc_type, const NumArray* credit_spread,
                                          double share_px, const NumArray* conv_sch, double convertible_px, double div,
                                          double fx, double fx_vol, double fx_corr, const NumArray* bond_corr,
                                          double call_notice, const NumArray* pv_divs, const NumArray* d_times,
                                          double vol_tol, double vol_guess) {
    try {
        // The null sits in the share_vol position, since the search supplies that figure itself.
        // The target price, tolerance and starting guess are not terms of the bond and go to the
        // search separately.
        const cv::ConvertibleArguments a{
            val_date, yld_vol,  mean_rev, steps,     call_puts,     trs_yield_curr, tech,     curve,   cpa,
            cpn,      mat_date, redem_px, acc_type,  credit_spread, share_px,       conv_sch, nullptr, div,
            fx,       fx_vol,   fx_corr,  bond_corr, call_notice,   pv_divs,        d_times};
        return cv::convertible_implied_vol(a, convertible_px, vol_tol, vol_guess);
    } catch (...) {
        // An exception gives the same figure as a search that fails to converge, so the caller
        // cannot tell the two apart.
        return kedo::ERROR_VALUE;
    }
}
