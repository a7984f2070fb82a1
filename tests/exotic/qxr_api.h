// Test helpers for KEDOEXOT (its declarations come from the public header): a small
// request builder for the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "frame/num_array.h"

#include "kedo/kedoexot.h"

// Tests reach the library through C-linkage prototypes and hand it arrays they build with `array`
// and `row`. `Request` holds one set of inputs and turns it into a call for a single figure, the
// full vector or an implied volatility, building fresh argument arrays for each call. The
// parameter list below is shared by the single-figure prototypes and `SingleFunction`, so one call
// operator can serve them; a change in its order must be repeated in that operator, where
// neighbouring doubles would swap without a compile error.
#define QXR_SINGLE_ARGS                                                                                  \
    double rate, double spot, double strike, double vol, double time, double div_rate, int16_t option_class, \
        int16_t model, const NumArray *exotic, int32_t steps, int32_t simulations, const NumArray *div_amounts, \
        const NumArray *div_times

namespace qxr {

using SingleFunction = double (*)(QXR_SINGLE_ARGS);

// A caller-owned array of rows x columns filled row by row.
inline kedo::OwnedArray array(std::size_t rows, std::size_t columns, const std::vector<double>& values) {
    kedo::OwnedArray a(rows, columns);
    // Both bounds matter: surplus values are dropped, so 12 values for a 2 x 3 array fill 6 cells,
    // and a short list leaves the remaining cells as constructed.
    for (std::size_t i = 0; i < values.size() && i < rows * columns; ++i) a.get()->values[i] = values[i];
    return a;
}
inline kedo::OwnedArray row(const std::vector<double>& values) { return array(1, values.size(), values); }

// One exotic request in years; the defaults are an at-the-money call.
struct Request {
    double rate = 0.05;
    double spot = 100.0;
    double strike = 100.0;
    double vol = 0.2;
    // `all` and `implied` pass this as the expiry date with today at 0, so it remains a length in
    // years.
    double time = 1.0;
    double div_rate = 0.0;
    int16_t option_class = 1;
    int16_t model = 1;
    std::vector<double> exotic = {-1};
    int32_t steps = 100;
    int32_t simulations = 0;
    std::vector<double> div_amounts;
    std::vector<double> div_times;

    double operator()(SingleFunction f) const {
        // The arrays are named locals because the call receives raw pointers into them, which must
        // stay valid until it returns. An empty vector is passed as null instead of a 1 x 0 array.
        const auto e = row(exotic);
        const auto a = row(div_amounts), t = row(div_times);
        return f(rate, spot, strike, vol, time, div_rate, option_class, model, exotic.empty() ? nullptr : e.get(),
                 steps, simulations, div_amounts.empty() ? nullptr : a.get(),
                 div_times.empty() ? nullptr : t.get());
    }
    // The full vector (QXR_CALC_ALL in years, dividend type 1, basis 0), copied.
    std::vector<double> all(int32_t div_type = 1) const {
        const auto e = row(exotic);
        const auto a = row(div_amounts), t = row(div_times);
        const NumArray* r = QXR_CALC_ALL(rate, spot, strike, vol, time, div_rate, option_class, model,
                                         exotic.empty() ? nullptr : e.get(), steps, simulations,
                                         div_amounts.empty() ? nullptr : a.get(),
                                         div_times.empty() ? nullptr : t.get(), div_type, 0, 0.0, 0.0, 0.0);
        // The cast widens the row count before multiplying, and the copy keeps the values
        // independent of the returned block.
        return std::vector<double>(r->values, r->values + static_cast<std::size_t>(r->rows) * r->columns);
    }
    double price() const { return (*this)(QXR_CALC_PRICE); }
    // The volatility at which this request (its own volatility ignored) is
    // worth `target`, in years, dividend type 1, basis 0.
    double implied(double target, double vol_tol) const {
        const auto e = row(exotic);
        const auto a = row(div_amounts), t = row(div_times);
        // `target` takes the position that `vol` has in the pricing calls.
        return QXR_IMPLIEDVOL(rate, spot, strike, target, time, div_rate, option_class, model,
                              exotic.empty() ? nullptr : e.get(), steps, simulations,
                              div_amounts.empty() ? nullptr : a.get(), div_times.empty() ? nullptr : t.get(), 1, 0,
                              0.0, 0.0, 0.0, vol_tol);
    }
};

}  // namespace qxr
