// The exotic request: its inputs, the ExoticArray layout and its kinds, the
// model code decoding, the result vector and selectors, the dividend inputs
// and the conversion of quoted rates to continuous ones.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "frame/error_value.h"
#include "frame/num_array.h"

namespace kedo::exotic {

// ExoticResult slots and the selector codes that ask for them alone.
enum Slot : std::size_t { PRICE = 0, DELTA, GAMMA, RHO, THETA, THETA2, KAPPA, FUGIT };
inline constexpr std::size_t vector_slots = 13;
inline constexpr std::size_t block_capacity = 5000;

// GreekSelector: 0 all values, 1 price and fugit, 2..7 delta, gamma, rho,
// theta, theta2, kappa.
enum Selector : int { ALL = 0, SEL_PRICE, SEL_DELTA, SEL_GAMMA, SEL_RHO, SEL_THETA, SEL_THETA2, SEL_KAPPA };
inline bool wants(int selector, int own) { return selector == ALL || selector == own; }

// One trading day in years, the shift of the thetas.
inline constexpr double one_day = 0.00396825;

// Exotic kind codes (e[0]); windowed kinds are the base kind plus 100.
enum Kind : int {
    AMERICAN = -2,
    EUROPEAN = -1,
    ASIAN_NEW = 0,
    ASIAN_RUNNING = 1,
    DOWN_IN = 2,
    UP_IN = 3,
    DOWN_OUT = 4,
    UP_OUT = 5,
    CONTINGENT = 6,
    LOOKBACK = 7,
    COMPOUND = 8,
    LADDER = 9,
    TERMINAL = 10,
    PATHS = 11,
    CASH_DIGITAL = 12,
    UP_TOUCH = 13,
    DOWN_TOUCH = 14,
    DOUBLE_TOUCH = 15,
    DOUBLE_IN = 16,
    DOUBLE_OUT = 17,
    ASSET_DIGITAL = 18,
};
inline constexpr int window_offset = 100;
inline constexpr int invalid_kind = 1 << 20;

// The result block an engine run writes: a NumArray image with room for
// `capacity` values (at least the 13 of the vector).
struct ResultBlock {
    NumArray* array = nullptr;
    std::size_t capacity = 0;

    double& operator[](std::size_t i) { return array->values[i]; }
    double operator[](std::size_t i) const { return array->values[i]; }
    // Shapes the block as the 1 x 13 vector with every value ERROR_VALUE.
    void reset_vector();
    void set_shape(std::size_t rows, std::size_t columns);
};

// ExoticArray: the number array read as one flat list e[0..n-1].
class ExoticArray {
public:
    explicit ExoticArray(const NumArray* a) : array_(a), n_(element_count(a)) {}
    std::size_t size() const { return n_; }
    bool empty() const { return n_ == 0; }
    bool has(std::size_t i) const { return i < n_; }
    double at(std::size_t i, double fallback = 0.0) const { return i < n_ ? array_->values[i] : fallback; }
    // e[0] truncated to an integer; invalid_kind when it is not a usable number.
    int kind() const;
    const NumArray* array() const { return array_; }

private:
    const NumArray* array_;
    std::size_t n_;
};

// The base kind of a windowed code 102..117 (itself otherwise), and whether
// the code is a windowed one that carries its window (n >= 7 elements).
int base_kind(int kind);
bool is_windowed(int kind);

// The model code decoded: GARCH (1000 and above), Gaussian draws (100),
// arithmetic walk (10), and the base PricingModel 0..5.
struct DecodedModel {
    bool garch = false;
    bool gaussian = false;
    bool arithmetic = false;
    int base = 0;
    int garch_code = 0;  // model - 1000, what the GARCH add-in receives

    bool valid_base() const { return base >= 0 && base <= 5; }
    bool odd() const { return base % 2 != 0; }
    // Futures price models: carry 0, dividend rate equal to the interest rate.
    bool futures() const { return base == 2 || base == 3; }
    // The lattice / closed-form model of the same family (0 -> 1, 2 -> 3, 4 -> 5).
    int odd_model() const { return base % 2 != 0 ? base : base + 1; }
    // The options add-in's European model of the family (1 -> 0, 3 -> 2, 5 -> 4).
    int european_model() const { return base % 2 != 0 ? base - 1 : base; }
};
DecodedModel decode_model(int model);

// The inputs of one engine run: continuous rates, years.
struct ExoticInputs {
    double rate = 0.0;
    double spot = 0.0;
    double strike = 0.0;
    double vol = 0.0;
    double expiry = 0.0;
    double div_rate = 0.0;
    int16_t option_class = 1;
    int16_t model = 1;
    const NumArray* exotic = nullptr;
    int64_t steps = 0;
    int64_t simulations = 0;
    const NumArray* div_amounts = nullptr;
    const NumArray* div_times = nullptr;
    int32_t div_type = 1;
};

// The engine's input limits of the closed forms and the Monte Carlo (the
// lattice applies the same ranges itself).
bool within_limits(double rate, double spot, double strike, double vol, double expiry, double div_rate);

// Dividend amounts and times of a request, read in row-major order. Both
// absent means none; different element counts make the request fail.
struct Dividends {
    const NumArray* amounts = nullptr;
    const NumArray* times = nullptr;
    int32_t type = 1;

    std::size_t count() const { return element_count(amounts); }
    bool mismatched() const { return element_count(amounts) != element_count(times); }
    double amount(std::size_t i) const { return amounts->values[i]; }
    double time(std::size_t i) const { return times->values[i]; }
    // A dividend takes part when 0 < t <= T and its amount is not 0.
    bool takes_part(std::size_t i, double expiry) const {
        const double t = time(i);
        return t > 0.0 && t <= expiry && amount(i) != 0.0;
    }
};

// A dividend D paid at t taken off the price S: mode 0 today, mode 1 at the
// moment it is paid (types 1 and 4 paid at their time, 2 percentages, other
// types cash already in today's money).
double dividend_adjust(double spot, double amount, double time, int32_t type, double rate, int mode);

// |x| as a 64-bit value without overflow for the most negative 32-bit code.
inline int64_t magnitude(int64_t x) { return x < 0 ? -x : x; }

}  // namespace kedo::exotic

namespace kedo::exotic {

// A request as the engine reads it: the inputs as received (the recursive
// runs change some of them and normalise again), and their normalised form.
struct EngineRequest {
    ExoticInputs in;
    ExoticArray e{nullptr};
    int kind = invalid_kind;  // the code as given, windowed codes included
    int base = invalid_kind;  // the kind without its window offset
    DecodedModel model;
    int16_t option_class = 1;  // 2 folded into 0
    int64_t steps = 1;         // |steps|, 0 read as 1
    int64_t paths = 0;         // |simulations|
    bool pairing = true;       // simulations >= 0: paired trees, antithetic paths
    double rate = 0.0;
    double div_rate = 0.0;     // the interest rate for futures models
    double carry = 0.0;        // 0 for futures models, else r - q
    Dividends dividends;

    bool call() const { return option_class != 0; }
    // Dividend arrays of different sizes, an empty exotic array or no steps.
    bool unusable() const { return dividends.mismatched() || e.empty() || steps < 1; }
};

EngineRequest make_request(const ExoticInputs& in);

}  // namespace kedo::exotic
