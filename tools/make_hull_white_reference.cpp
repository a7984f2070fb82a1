// Writes tests/data/hull_white_bond_option_reference.csv: analytic
// Hull-White prices of European options on zero-coupon bonds, for the rate
// tree tests. Run once by hand; the build never compiles it.
//
//   g++ -std=c++17 -O1 tools/make_hull_white_reference.cpp -lQuantLib -o /tmp/make_hull_white_reference
//   /tmp/make_hull_white_reference > tests/data/hull_white_bond_option_reference.csv
//
// The model is fitted to a flat curve of continuously compounded rate r on
// actual/365 times (P(0, t) = exp(-r t)); sigma is the absolute short-rate
// volatility; the option on a bond paying 1 at `bond` years expires at
// `expiry` years with strike K per 1 of face.
#include <cstdio>
#include <ql/quantlib.hpp>

using namespace QuantLib;

int main() {
    const Date today(15, January, 2024);
    Settings::instance().evaluationDate() = today;
    struct Case {
        double rate, a, sigma, expiry, bond, strike;
        Option::Type type;
    };
    const Case cases[] = {
        {0.05, 0.10, 0.010, 2.0, 5.0, 0.80, Option::Call},  // near the money forward
        {0.05, 0.10, 0.010, 2.0, 5.0, 0.86, Option::Put},  {0.03, 0.05, 0.012, 1.0, 10.0, 0.74, Option::Call},
        {0.04, 0.30, 0.015, 3.0, 4.0, 0.95, Option::Put},  {0.06, 0.02, 0.008, 0.5, 2.0, 0.91, Option::Call},
    };
    std::printf(
        "# generator: tools/make_hull_white_reference.cpp, QuantLib %s HullWhite::discountBondOption on "
        "FlatForward (Continuous, Actual365Fixed)\n",
        QL_VERSION);
    std::printf("rate,a,sigma,expiry,bond,strike,class,price\n");
    for (const Case& c : cases) {
        const Handle<YieldTermStructure> curve(
            ext::make_shared<FlatForward>(today, c.rate, Actual365Fixed(), Continuous, NoFrequency));
        const HullWhite model(curve, c.a, c.sigma);
        const double price = model.discountBondOption(c.type, c.strike, c.expiry, c.bond);
        std::printf("%.2f,%.2f,%.3f,%.1f,%.1f,%.2f,%d,%.17g\n", c.rate, c.a, c.sigma, c.expiry, c.bond, c.strike,
                    c.type == Option::Call ? 1 : 0, price);
    }
    return 0;
}
