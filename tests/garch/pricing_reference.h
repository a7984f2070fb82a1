// The rows of tests/data/garch_pricing_reference.csv (generated once by
// tools/make_garch_pricing_reference.cpp with QuantLib) as requests of
// QHR_CALC_PRICE.
#pragma once

#include <string>
#include <vector>

#include "garch/garch_data.h"
#include "garch/qhr_api.h"

namespace qhr {

// Turns the table's rows for one name into pricing requests. pricing_references copies the
// matching rows into structs in file order; request then builds a call from one of them, leaving
// out value, the result to compare with.
struct PricingReference {
    std::string name;
    int kind = 0, option_class = 1;
    double spot = 0, strike = 0, rate = 0, div_rate = 0, vol = 0, time = 0, e1 = 0, e2 = 0, e3 = 0, value = 0;

    // The request on a constant volatility under `model`, e[1..3] from the row.
    PriceCall request(int16_t model = 1) const {
        PriceCall c;
        c.rate = {rate};
        c.spot = spot;
        c.strike = strike;
        c.volatility = {vol};
        c.expiry = time;
        c.div_rate = div_rate;
        c.option_class = static_cast<int16_t>(option_class);
        c.model = model;
        // Four elements carry no seed and no window times, so a windowed kind such as 104 would be
        // refused with code 6.
        c.exotic = {static_cast<double>(kind), e1, e2, e3};
        return c;
    }
};

inline std::vector<PricingReference> pricing_references(const std::string& name) {
    std::vector<PricingReference> out;
    for (const auto& f : data::read_table("garch_pricing_reference.csv")) {
        // A name that matches no row gives an empty vector, so a loop over it checks nothing.
        if (f.size() < 13 || f[0] != name) continue;
        PricingReference r;
        r.name = f[0];
        r.kind = std::stoi(f[1]);
        r.option_class = std::stoi(f[2]);
        // The order must follow the columns: f[3] is spot, f[12] is value.
        double* fields[] = {&r.spot, &r.strike, &r.rate, &r.div_rate, &r.vol, &r.time, &r.e1, &r.e2, &r.e3, &r.value};
        for (std::size_t i = 0; i < 10; ++i) *fields[i] = std::stod(f[3 + i]);
        out.push_back(r);
    }
    return out;
}

}  // namespace qhr
