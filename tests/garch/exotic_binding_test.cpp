// The exotics add-in's binding to this add-in, end to end: KEDOEXOT loads the
// built KEDGARCH by file name, and QXR_CALC_ALL with model 1000 + m prices
// what QHR_CALC_PRICE prices with model m.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "exotic/qxr_api.h"
#include "frame/error_value.h"
#include "garch/qhr_api.h"

namespace {

bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// QHR_CALC_PRICE as the binding calls it: 1 x 1 rate and volatility, times in
// years, interest convention 0.
double garch_price(const qxr::Request& rq, int16_t model) {
    qhr::PriceCall p;
    p.rate = {rq.rate};
    p.spot = rq.spot;
    p.strike = rq.strike;
    p.volatility = {rq.vol};
    p.expiry = rq.time;
    p.div_rate = rq.div_rate;
    p.option_class = rq.option_class;
    p.model = model;
    p.exotic = rq.exotic;
    p.steps = rq.steps;
    p.simulations = rq.simulations;
    p.div_amounts = rq.div_amounts;
    p.div_dates = rq.div_times;
    p.div_type = 1;
    const qhr::PriceCall::Result r = p.call();
    EXPECT_EQ(r.code, 0) << model;
    return r.price;
}

TEST(GarchExoticBinding, ModelsFromAThousandPriceAsTheGarchAddInDoes) {
    struct Case {
        const char* what;
        int16_t model;
        std::vector<double> exotic;
        int16_t option_class = 1;
        int32_t steps = 50, simulations = 500;
        std::vector<double> div_amounts = {}, div_times = {};
    };
    const Case cases[] = {
        {"closed-form vanilla", 1, {-1}},
        {"closed-form barrier watched at 50 dates", 1, {4, 90, 2}},
        {"closed-form one-touch", 1, {13, 5}, 1, 0},
        {"closed-form lookback put", 1, {7}, 0, 0},
        {"futures digital", 3, {12, 10}},
        {"American call with a dividend", 1, {-2}, 1, 0, 0, {2}, {0.5}},
        {"Monte Carlo vanilla", 0, {-1, 0, 0, 0, 17}},
        {"Monte Carlo futures barrier", 2, {5, 120, 1, 0, 17}},
        {"constant-volatility paths", 10, {3, 110, 0, 0, 17}, 0},
        {"futures paths, single", 12, {14, 5, 0, 0, 17}, 1, 30, -400},
        {"lattice put", 20, {-2}, 0, 200},
        {"futures lattice call", 22, {-2}, 1, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qxr::Request rq;
        rq.strike = 95;
        rq.div_rate = c.model == 1 && c.exotic[0] == -2 ? 0.0 : 0.01;
        rq.option_class = c.option_class;
        rq.model = static_cast<int16_t>(1000 + c.model);
        rq.exotic = c.exotic;
        rq.steps = c.steps;
        rq.simulations = c.simulations;
        rq.div_amounts = c.div_amounts;
        rq.div_times = c.div_times;
        const double expected = garch_price(rq, c.model);
        EXPECT_FALSE(kedo::is_error(expected));
        EXPECT_TRUE(same_bits(rq.all()[0], expected));
        EXPECT_TRUE(same_bits(rq.price(), expected));
    }
}

// A GARCH error reaches the exotics add-in as the error value, not as a
// price of 0.
TEST(GarchExoticBinding, GarchErrorsAreErrorValues) {
    qxr::Request rq;
    rq.model = 1004;  // model 4: no method
    EXPECT_TRUE(kedo::is_error(rq.price()));
    EXPECT_TRUE(kedo::is_error(rq.all()[0]));
    rq.model = 1001;
    rq.exotic = {-2};
    rq.option_class = 0;  // the closed-form early exercise values calls only
    EXPECT_TRUE(kedo::is_error(rq.price()));
    rq.option_class = 1;
    EXPECT_FALSE(kedo::is_error(rq.price()));
}

}  // namespace
