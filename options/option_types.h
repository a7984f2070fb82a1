// The option codes and the inputs and results of one valuation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/error_value.h"
#include "frame/num_array.h"

namespace kedo::options {

// OptionClass: 0 a put, any other value a call; 2 is folded into 0 before use.
inline constexpr int16_t PUT = 0;
inline constexpr int16_t CALL = 1;

// PricingModel codes 0..11; the odd codes 1, 3, 5 and 7 are the tree models.
inline bool valid_model(int model) { return model >= 0 && model <= 11; }
inline bool is_tree_model(int model) { return model == 1 || model == 3 || model == 5 || model == 7; }
inline bool is_normal_model(int model) { return model >= 8 && model <= 11; }
// Models whose carry is 0 (futures and 100-minus prices).
inline bool zero_carry(int model) {
    return model == 2 || model == 3 || model == 6 || model == 7 || model == 10 || model == 11;
}
inline bool is_hundred_minus(int model) { return model == 6 || model == 7; }

// The dividend inputs of a valuation, read in row-major order. The arrays are
// borrowed; absent arrays have has_* false.
struct DividendSchedule {
    const double* amounts = nullptr;
    std::size_t amount_count = 0;
    bool has_amounts = false;
    const double* times = nullptr;
    std::size_t time_count = 0;
    bool has_times = false;
    const double* principal = nullptr;
    std::size_t principal_count = 0;
    int32_t type = 0;  // already its absolute value

    // Both arrays given with different element counts: every valuation fails.
    bool mismatched() const { return has_amounts && has_times && amount_count != time_count; }
    // Both given (and matching): the dividends take part.
    bool usable() const { return has_amounts && has_times && amount_count == time_count; }
    std::size_t count() const { return usable() ? amount_count : 0; }
    // Principal adjustment possible: exactly one element more than the times.
    bool principal_valid() const {
        return usable() && principal != nullptr && principal_count == time_count + 1;
    }
};

// Cash dividend types present-valued with the rate curve.
inline bool is_discounted_cash(int32_t type) { return type == 1 || type == 4; }
inline bool is_percentage(int32_t type) { return type == 2; }
// Types whose amount grows with the carry under the one-day shift.
inline bool grows_under_shift(int32_t type) { return type == 0 || type == 3; }

// Everything one valuation reads.
struct OptionInputs {
    const NumArray* rate = nullptr;      // interest-rate TermCurve
    double spot = 0.0;                   // S
    double strike = 0.0;                 // K
    const NumArray* vol = nullptr;       // volatility TermCurve
    double expiry = 0.0;                 // T in years
    const NumArray* div_rate = nullptr;  // dividend-rate TermCurve
    int16_t option_class = CALL;         // already folded (2 -> 0)
    int16_t model = 0;
    DividendSchedule dividends;
    int32_t basis = 0;       // InterestBasis
    int32_t steps = 0;       // tree steps, default already applied
    double spot_time = 0.0;  // ts >= 0
    double value_time = 0.0; // tv >= T
};

// The rate curves hold only finite numbers (a NaN or an infinite interest or
// dividend rate is not read as any rate).
bool rates_readable(const OptionInputs& in);

// The thirteen results of one valuation, in slot order.
enum class Quantity : int {
    price = 0,
    delta,
    gamma,
    rho,
    theta,
    theta2,
    kappa,
    fugit,
    elasticity,
    phi,
    intrinsic,
    delta_decay,
    delta_decay2,
};
inline constexpr std::size_t result_count = 13;

struct OptionResults {
    double slot[result_count];
    OptionResults() {
        for (double& v : slot) v = ERROR_VALUE;
    }
    double& operator[](Quantity q) { return slot[static_cast<int>(q)]; }
    double operator[](Quantity q) const { return slot[static_cast<int>(q)]; }
};

}  // namespace kedo::options
