// Writes tests/data/swap_curve_reference.csv: a zero curve bootstrapped by
// QuantLib from 10 deposits, 8 futures and 22 par swaps, for the swap curve
// tests. Run once by hand; the build never compiles it.
//
//   g++ -std=c++17 -O1 tools/make_swap_curve_reference.cpp -lQuantLib -o /tmp/make_swap_curve_reference
//   /tmp/make_swap_curve_reference > tests/data/swap_curve_reference.csv
//
// The instruments are chosen so that the two bootstraps read the same
// curve: no holidays and unadjusted dates; deposits from spot on actual/360;
// a contiguous strip of futures from one IMM date to the next, starting on
// the last deposit's end; annual par
// swaps from spot on 30/360 with every date on the 15th, against a floating
// leg whose coupons telescope; discount factors interpolated log-linearly
// in time, which is log-linear in the date.
#include <ql/quantlib.hpp>

#include <cstdio>
#include <vector>

using namespace QuantLib;

int main() {
    const Date spot(15, January, 2024);
    Settings::instance().evaluationDate() = spot;
    const Calendar calendar = NullCalendar();

    // The last deposit ends on the first IMM date, 20 March 2024.
    const int deposit_days[10] = {1, 7, 14, 21, 28, 35, 42, 49, 56, 65};
    const double deposit_rates[10] = {5.30, 5.31, 5.32, 5.33, 5.34, 5.35, 5.36, 5.37, 5.37, 5.38};
    const double futures_prices[8] = {94.70, 94.80, 94.95, 95.10, 95.25, 95.40, 95.50, 95.60};
    const int swap_years[22] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 25, 27, 30};
    const double swap_rates[22] = {4.30, 4.20, 4.15, 4.12, 4.10, 4.10, 4.11, 4.12, 4.13, 4.14, 4.15,
                                   4.16, 4.17, 4.18, 4.18, 4.19, 4.19, 4.20, 4.20, 4.18, 4.15, 4.10};

    std::vector<ext::shared_ptr<RateHelper>> helpers;
    std::printf("# generator: tools/make_swap_curve_reference.cpp, QuantLib %s PiecewiseYieldCurve<Discount, LogLinear>"
                " (Actual365Fixed, accuracy 1e-12): DepositRateHelper, FuturesRateHelper, SwapRateHelper\n",
                QL_VERSION);
    std::printf("kind,start,end,quote\n");
    for (int i = 0; i < 10; ++i) {
        helpers.push_back(ext::make_shared<DepositRateHelper>(
            Handle<Quote>(ext::make_shared<SimpleQuote>(deposit_rates[i] / 100.0)), Period(deposit_days[i], Days), 0,
            calendar, Unadjusted, false, Actual360()));
        std::printf("deposit,%d,%d,%.2f\n", spot.serialNumber(), (spot + deposit_days[i]).serialNumber(),
                    deposit_rates[i]);
    }
    Date start = IMM::nextDate(spot, true);
    for (int i = 0; i < 8; ++i) {
        const Date end = IMM::nextDate(start, true);
        helpers.push_back(ext::make_shared<FuturesRateHelper>(
            Handle<Quote>(ext::make_shared<SimpleQuote>(futures_prices[i])), start, end, Actual360()));
        std::printf("future,%d,%d,%.2f\n", start.serialNumber(), end.serialNumber(), futures_prices[i]);
        start = end;
    }
    const auto index = ext::make_shared<IborIndex>("Annual", Period(1, Years), 0, EURCurrency(), calendar, Unadjusted,
                                                   false, Actual360());
    for (int i = 0; i < 22; ++i) {
        helpers.push_back(ext::make_shared<SwapRateHelper>(
            Handle<Quote>(ext::make_shared<SimpleQuote>(swap_rates[i] / 100.0)), Period(swap_years[i], Years), calendar,
            Annual, Unadjusted, Thirty360(Thirty360::BondBasis), index, Handle<Quote>(), 0 * Days,
            Handle<YieldTermStructure>(), 0));
        std::printf("swap,%d,%d,%.2f\n", spot.serialNumber(), (spot + Period(swap_years[i], Years)).serialNumber(),
                    swap_rates[i]);
    }

    PiecewiseYieldCurve<Discount, LogLinear> curve(spot, helpers, Actual365Fixed(), LogLinear(),
                                                   IterativeBootstrap<PiecewiseYieldCurve<Discount, LogLinear>>(1e-12));
    std::printf("kind,date,,discount factor\n");
    for (const Date& d : curve.dates()) std::printf("node,%d,,%.17g\n", d.serialNumber(), curve.discount(d));
    // Between the nodes, every 97 days to 30 years.
    const Date last = curve.maxDate();
    for (Date d = spot + 97; d < last; d += 97) std::printf("between,%d,,%.17g\n", d.serialNumber(), curve.discount(d));
    return 0;
}
