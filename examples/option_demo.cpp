// Prices a few sample options through KEDOOPT's exported functions and prints
// the results: the worked example of the README.
#include <cstdio>

#include "frame/num_array.h"
#include "options/qpr_api.h"

int main() {
    std::printf("%-44s %12s %10s %10s %10s %10s\n", "option", "price", "delta", "gamma", "kappa", "theta");
    struct Row {
        const char* name;
        double r, s, k, vol, t, q;
        int16_t cls, model;
    };
    // The last two fields are the option class (1 call, 0 put) and the model. A model of -1 is a
    // marker for this loop alone and is not passed on to the pricing functions.
    const Row rows[] = {
        {"European call, spot 100, strike 100, 1y", 0.05, 100, 100, 0.20, 1.0, 0.00, 1, 0},
        {"European put, spot 100, strike 100, 1y", 0.05, 100, 100, 0.20, 1.0, 0.00, 0, 0},
        {"Future call (Black-76), F 19, K 19, 0.75y", 0.10, 19, 19, 0.28, 0.75, 0.00, 1, 2},
        {"American put, 42 steps, spot 100, K 110", 0.05, 100, 110, 0.25, 1.0, 0.00, 0, 1},
        {"American put, 1000 steps, spot 100, K 110", 0.05, 100, 110, 0.25, 1.0, 0.00, 0, -1},
        {"Call on 100-minus price 95, strike 94", 0.04, 95, 94, 0.20, 0.5, 0.00, 1, 6},
        {"Normal call, absolute vol 5, spot 100", 0.05, 100, 100, 5.00, 1.0, 0.00, 1, 9},
    };
    for (const Row& o : rows) {
        int16_t model = o.model;
        if (model < 0) {  // a fixed step count through the dated entry point
            // The step count is a setting kept between calls, so it must be in place before the
            // five calls below; the row is then priced as model 1.
            QPR_SETOPTSTEP(1000);
            model = 1;
        }
        std::printf("%-44s %12.6f %10.6f %10.6f %10.6f %10.6f\n", o.name,
                    QPR_PRICE(o.r, o.s, o.k, o.vol, o.t, o.q, o.cls, model),
                    QPR_DELTA(o.r, o.s, o.k, o.vol, o.t, o.q, o.cls, model),
                    QPR_GAMMA(o.r, o.s, o.k, o.vol, o.t, o.q, o.cls, model),
                    QPR_KAPPA(o.r, o.s, o.k, o.vol, o.t, o.q, o.cls, model),
                    QPR_THETA(o.r, o.s, o.k, o.vol, o.t, o.q, o.cls, model));
        // Puts the count back after each row, so the 1000 steps of the fifth row do not carry over
        // to later ones. The fourth row, labelled 42 steps, likewise runs after a reset to 42.
        QPR_SETOPTSTEP(42);
    }

    // A dated valuation: today, expiry and a cash dividend as serial dates.
    kedo::ScalarArray rate(0.05), vol(0.25), div_rate(0.0);
    // Half of the 365 days from 45000 to 45365, so the dividend of 2 falls at 45182.5, midway to
    // expiry.
    kedo::ScalarArray amount(2.0), date(45000.0 + 182.5);
    const double price = QPR_XPRICE(rate.get(), 100, 100, vol.get(), 45365, div_rate.get(), 1, 1, amount.get(),
                                    date.get(), nullptr, 0, 200, 1, 45000, 45000, 45365);
    std::printf("%-44s %12.6f\n", "American call, cash dividend 2 at 6 months", price);
    return 0;
}
