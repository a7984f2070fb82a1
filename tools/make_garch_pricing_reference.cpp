// Writes tests/data/garch_pricing_reference.csv: constant-volatility values
// computed by QuantLib for the GARCH add-in's closed forms and lattice:
// Black-Scholes-Merton vanillas and digitals, Reiner-Rubinstein barriers
// with rebates, one-touches paying at the hit, Goldman-Sosin-Gatto floating
// lookbacks, Geske compounds, and American options by finite differences
// (with a cash dividend under the escrowed-dividend model, the model the
// Roll-Geske-Whaley formula and the lattice assume).
// Built by hand, never by the project's build:
//   g++ -std=c++17 -O1 tools/make_garch_pricing_reference.cpp -lQuantLib -o /tmp/make_garch_pricing_reference
//   /tmp/make_garch_pricing_reference > tests/data/garch_pricing_reference.csv
#include <ql/quantlib.hpp>

#include <cstdio>
#include <vector>

using namespace QuantLib;

namespace {

// The date all curves start from and all expiries are counted from. As the day counter is
// actual/365, QuantLib's time to expiry equals the days / 365 printed in the time column.
const Date today(15, January, 2024);
const DayCounter dc = Actual365Fixed();

// One process serves all engines of a market. Its constructor takes the dividend curve before the
// rate curve, unlike the r, q order of the arguments; the two handles share a type, so the
// compiler would not notice a swap.
ext::shared_ptr<GeneralizedBlackScholesProcess> process(double S, double r, double q, double sigma) {
    Handle<Quote> spot(ext::make_shared<SimpleQuote>(S));
    Handle<YieldTermStructure> rate(ext::make_shared<FlatForward>(today, r, dc, Continuous));
    Handle<YieldTermStructure> div(ext::make_shared<FlatForward>(today, q, dc, Continuous));
    Handle<BlackVolTermStructure> vol(ext::make_shared<BlackConstantVol>(today, NullCalendar(), sigma, dc));
    return ext::make_shared<BlackScholesMertonProcess>(spot, div, rate, vol);
}

// Any class other than 0 counts as a call; the callers pass just 1 and 0 and print the same number
// in the class column.
Option::Type type_of(int cls) { return cls != 0 ? Option::Call : Option::Put; }

// name, kind, class, S, K, r, q, sigma, T (days / 365), e1, e2, e3, value
void row(const char* name, int kind, int cls, double S, double K, double r, double q, double sigma, int days,
         double e1, double e2, double e3, double value) {
    // 17 significant digits let a reader recover the same double. Callers give the life in days
    // and it is turned into years here only, while times in e1 and e2 are divided by 365 by the
    // callers themselves.
    std::printf("%s,%d,%d,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g\n", name, kind, cls, S, K, r, q,
                sigma, days / 365.0, e1, e2, e3, value);
}

// The inputs common to several contracts; strikes, barriers and rebates are chosen by each
// function.
struct Market {
    double S, r, q, sigma;
    int days;
};

// Prices a vanilla, a cash digital and an asset digital on the same inputs, so the rows can be
// checked against each other: a call is the asset row less K / 10 times the cash row, and a put
// the reverse. At a strike of 90 the call is asset - 9 * cash.
void vanillas_and_digitals() {
    for (const Market& m : {Market{100, 0.05, 0.02, 0.2, 365}, Market{80, 0.03, 0.0, 0.35, 182}}) {
        auto p = process(m.S, m.r, m.q, m.sigma);
        auto exercise = ext::make_shared<EuropeanExercise>(today + m.days);
        // Strikes scale with the spot, so the second market, with a spot of 80, uses 72, 80 and
        // 92.
        for (int cls : {1, 0})
            for (double K : {0.9 * m.S, m.S, 1.15 * m.S}) {
                VanillaOption vanilla(ext::make_shared<PlainVanillaPayoff>(type_of(cls), K), exercise);
                vanilla.setPricingEngine(ext::make_shared<AnalyticEuropeanEngine>(p));
                row("european", -1, cls, m.S, K, m.r, m.q, m.sigma, m.days, 0, 0, 0, vanilla.NPV());
                VanillaOption cash(ext::make_shared<CashOrNothingPayoff>(type_of(cls), K, 10.0), exercise);
                cash.setPricingEngine(ext::make_shared<AnalyticEuropeanEngine>(p));
                row("digital", 12, cls, m.S, K, m.r, m.q, m.sigma, m.days, 10.0, 0, 0, cash.NPV());
                // Pays the asset itself, so there is no cash amount to record and e1 stays 0,
                // unlike the 10 of the cash digital.
                VanillaOption asset(ext::make_shared<AssetOrNothingPayoff>(type_of(cls), K), exercise);
                asset.setPricingEngine(ext::make_shared<AnalyticEuropeanEngine>(p));
                row("digital", 18, cls, m.S, K, m.r, m.q, m.sigma, m.days, 0, 0, 0, asset.NPV());
            }
    }
}

// Runs 48 contracts in each of the two markets, the second without a dividend yield and with half
// the life.
void barriers() {
    struct B {
        int kind;
        Barrier::Type type;
        double barrier;
    };
    for (const Market& m : {Market{100, 0.08, 0.04, 0.25, 365}, Market{100, 0.03, 0.0, 0.35, 182}}) {
        auto p = process(m.S, m.r, m.q, m.sigma);
        auto exercise = ext::make_shared<EuropeanExercise>(today + m.days);
        // Both markets have a spot of 100, inside 90 and 112, so nothing is knocked in or out at
        // the start.
        const B list[] = {{2, Barrier::DownIn, 90}, {3, Barrier::UpIn, 112}, {4, Barrier::DownOut, 90},
                          {5, Barrier::UpOut, 112}};
        for (const B& b : list)
            for (int cls : {1, 0})
                for (double K : {85.0, 100.0, 120.0})
                    for (double rebate : {0.0, 2.5}) {
                        // The strikes 85 and 120 lie outside the barriers, which brings in the
                        // cases where strike and barrier change order. An up-and-out call struck
                        // at 120 must pass 112 before it can pay, so without a rebate it is worth
                        // nothing.
                        BarrierOption option(b.type, b.barrier, rebate,
                                             ext::make_shared<PlainVanillaPayoff>(type_of(cls), K), exercise);
                        option.setPricingEngine(ext::make_shared<AnalyticBarrierEngine>(p));
                        row("barrier", b.kind, cls, m.S, K, m.r, m.q, m.sigma, m.days, b.barrier, rebate, 0,
                            option.NPV());
                    }
    }
}

void one_touches() {
    for (const Market& m : {Market{100, 0.05, 0.02, 0.2, 365}, Market{100, 0.01, 0.03, 0.4, 91}}) {
        auto p = process(m.S, m.r, m.q, m.sigma);
        // The false asks for payment when the barrier is touched, not at expiry.
        auto exercise = ext::make_shared<AmericanExercise>(today, today + m.days, false);
        for (double H : {80.0, 95.0, 105.0, 130.0}) {
            // The side of the spot decides the kind: 105 and 130 are reached from below and give
            // 13, 80 and 95 from above and give 14. The payoff type below follows the same choice,
            // since a strike on the wrong side would count as already touched.
            const int kind = H > m.S ? 13 : 14;
            VanillaOption option(ext::make_shared<CashOrNothingPayoff>(kind == 13 ? Option::Call : Option::Put, H, 7.0),
                                 exercise);
            option.setPricingEngine(ext::make_shared<AnalyticDigitalAmericanEngine>(p));
            // The barrier goes in the strike argument, the amount in e[1].
            row("touch", kind, 1, m.S, H, m.r, m.q, m.sigma, m.days, 7.0, 0, 0, option.NPV());
        }
    }
}

void lookbacks() {
    struct L {
        int cls;
        double S, extreme, r, q, sigma;
        int days;
    };
    // The extreme is the lowest price so far for calls (85 under a spot of 100) and the highest
    // for puts (118 over it). Where it equals the spot, the lookback has only just begun.
    for (const L& l : {L{1, 100, 100, 0.05, 0.0, 0.2, 365}, L{1, 100, 85, 0.08, 0.03, 0.3, 182},
                       L{0, 100, 100, 0.05, 0.0, 0.2, 365}, L{0, 100, 118, 0.02, 0.05, 0.25, 273}}) {
        auto p = process(l.S, l.r, l.q, l.sigma);
        ContinuousFloatingLookbackOption option(l.extreme, ext::make_shared<FloatingTypePayoff>(type_of(l.cls)),
                                                ext::make_shared<EuropeanExercise>(today + l.days));
        option.setPricingEngine(ext::make_shared<AnalyticContinuousFloatingLookbackEngine>(p));
        // The extreme takes the strike column, as the payoff has no fixed strike.
        row("lookback", 7, l.cls, l.S, l.extreme, l.r, l.q, l.sigma, l.days, 0, 0, 0, option.NPV());
    }
}

void compounds() {
    const double S = 100, r = 0.05, q = 0.02, sigma = 0.25;
    // The underlying option has to outlive the compound: 274 days remain when the compound
    // expires. The row gives the full 456 / 365, about 1.249 years, and not those remaining days.
    const int days = 182, underlying_days = 456;
    auto p = process(S, r, q, sigma);
    for (int cls : {1, 0})
        for (int underlying : {1, 0})
            for (double K : {4.0, 9.0}) {
                // K is the price at which the underlying option changes hands, hence the small 4
                // and 9; the 100 is that option's own strike on the asset.
                CompoundOption option(ext::make_shared<PlainVanillaPayoff>(type_of(cls), K),
                                      ext::make_shared<EuropeanExercise>(today + days),
                                      ext::make_shared<PlainVanillaPayoff>(type_of(underlying), 100.0),
                                      ext::make_shared<EuropeanExercise>(today + underlying_days));
                option.setPricingEngine(ext::make_shared<AnalyticCompoundOptionEngine>(p));
                // e[1] underlying strike, e[2] its expiry in years from today, e[3] its class.
                row("compound", 8, cls, S, K, r, q, sigma, days, 100.0, underlying_days / 365.0, underlying,
                    option.NPV());
            }
}

// Values one American option on a grid, with at most one cash dividend. The result goes straight
// into the value column of americans().
double american(double S, double K, double r, double q, double sigma, int days, int cls, int dividend_day,
                double amount) {
    auto p = process(S, r, q, sigma);
    auto exercise = ext::make_shared<AmericanExercise>(today, today + days);
    std::vector<Date> dates;
    std::vector<Real> amounts;
    // An amount of 0 means no dividend: the lists stay empty and dividend_day is ignored, so the
    // same engine covers both cases.
    if (amount != 0.0) {
        dates.push_back(today + dividend_day);
        amounts.push_back(amount);
    }
    DividendVanillaOption option(ext::make_shared<PlainVanillaPayoff>(type_of(cls), K), exercise, dates, amounts);
    // Under the escrowed model the spot less the present value of the dividend is what diffuses.
    // For 4 paid after 182 days at 5% that is 100 - 3.90 = 96.10. The fine grid keeps the
    // discretisation error small, and the damping steps smooth the oscillations that the kink in
    // the payoff would start.
    option.setPricingEngine(MakeFdBlackScholesVanillaEngine(p)
                                .withTGrid(4000)
                                .withXGrid(4000)
                                .withDampingSteps(50)
                                .withCashDividendModel(FdBlackScholesVanillaEngine::Escrowed));
    return option.NPV();
}

void americans() {
    // Calls with one cash dividend (e[1] its time, e[2] its amount), no dividend yield.
    struct A {
        double S, K, r, sigma;
        int days, dividend_day;
        double amount;
    };
    // Every dividend falls before expiry. With a positive rate and no dividend yield, early
    // exercise of a call can pay only because of that dividend, so these rows test exactly that
    // decision.
    for (const A& a : {A{100, 100, 0.05, 0.25, 365, 182, 4.0}, A{100, 95, 0.08, 0.2, 182, 120, 3.0},
                       A{50, 50, 0.1, 0.3, 300, 250, 1.5}, A{100, 110, 0.05, 0.3, 365, 91, 1.0}})
        row("american", -2, 1, a.S, a.K, a.r, 0.0, a.sigma, a.days, a.dividend_day / 365.0, a.amount, 0,
            american(a.S, a.K, a.r, 0.0, a.sigma, a.days, 1, a.dividend_day, a.amount));
    // Puts and calls on the lattice: with a dividend yield, on a futures price
    // (dividend yield = rate, e[3] = 1), and a put with a cash dividend.
    struct L {
        // The futures field is only a label for e3 and never reaches american(); the futures
        // behaviour comes from setting q equal to r, which takes the drift out of the price. A row
        // marked 1 must therefore keep the two rates equal.
        int cls;
        double S, K, r, q, sigma;
        int days, dividend_day;
        double amount, futures;
    };
    for (const L& l : {L{0, 100, 100, 0.06, 0.0, 0.25, 365, 0, 0.0, 0}, L{0, 100, 110, 0.04, 0.02, 0.3, 182, 0, 0.0, 0},
                       L{1, 100, 100, 0.03, 0.07, 0.25, 365, 0, 0.0, 0}, L{0, 100, 100, 0.06, 0.06, 0.25, 365, 0, 0.0, 1},
                       L{1, 100, 95, 0.06, 0.06, 0.3, 273, 0, 0.0, 1}, L{0, 100, 100, 0.05, 0.0, 0.25, 365, 91, 3.0, 0}})
        row("american_lattice", -2, l.cls, l.S, l.K, l.r, l.q, l.sigma, l.days, l.dividend_day / 365.0, l.amount,
            l.futures, american(l.S, l.K, l.r, l.q, l.sigma, l.days, l.cls, l.dividend_day, l.amount));
}

}  // namespace

int main() {
    // Set before the first option is priced, because QuantLib compares expiries with this date and
    // gives expired options a value of 0.
    Settings::instance().evaluationDate() = today;
    // Recording the library version beside the figures tells a maintainer what produced them if a
    // rerun gives slightly different digits.
    std::printf("# generated by tools/make_garch_pricing_reference.cpp with QuantLib %s (analytic engines; "
                "American options by finite differences, escrowed cash dividends)\n",
                QL_VERSION);
    std::printf("name,kind,class,spot,strike,rate,div_rate,vol,time,e1,e2,e3,value\n");
    vanillas_and_digitals();
    barriers();
    one_touches();
    lookbacks();
    compounds();
    americans();
    return 0;
}
