// Writes tests/data/exotic_reference.csv: closed-form values of exotic options
// computed by QuantLib's analytic engines (Reiner-Rubinstein barriers, one-touch
// at hit, Ikeda-Kunitomo double barriers, Geske compounds, Goldman-Sosin-Gatto
// floating lookbacks, cash-or-nothing digitals, discrete geometric averages).
// Built by hand, never by the project's build:
//   g++ -std=c++17 -O1 tools/make_exotic_reference.cpp -lQuantLib -o /tmp/make_exotic_reference
//   /tmp/make_exotic_reference > tests/data/exotic_reference.csv
#include <ql/quantlib.hpp>

#include <cstdio>
#include <string>
#include <vector>

using namespace QuantLib;

namespace {

// Every expiry is today plus a whole number of days, and with actual/365 the time QuantLib uses is
// exactly the days / 365 that row() prints. Another day counter here would make the time column
// disagree with the values.
const Date today(15, January, 2024);
const DayCounter dc = Actual365Fixed();

struct Market {
    ext::shared_ptr<SimpleQuote> spot;
    ext::shared_ptr<GeneralizedBlackScholesProcess> process;
};

// Builds flat curves for one set of parameters. The process wants the dividend curve before the
// rate curve, the reverse of the r, q order used here; both handles have the same type, so a swap
// would compile and quietly give wrong values.
Market market(double S, double r, double q, double sigma) {
    Market m;
    m.spot = ext::make_shared<SimpleQuote>(S);
    Handle<YieldTermStructure> rate(ext::make_shared<FlatForward>(today, r, dc, Continuous));
    Handle<YieldTermStructure> div(ext::make_shared<FlatForward>(today, q, dc, Continuous));
    Handle<BlackVolTermStructure> vol(ext::make_shared<BlackConstantVol>(today, NullCalendar(), sigma, dc));
    m.process = ext::make_shared<BlackScholesMertonProcess>(Handle<Quote>(m.spot), div, rate, vol);
    return m;
}

// The same 1 for a call and 0 for a put is written to the class column, so the payoff and the row
// cannot disagree.
Option::Type type_of(int cls) { return cls != 0 ? Option::Call : Option::Put; }

// name, kind, class, S, K, r, q, sigma, T, e1, e2, e3, value
void row(const char* name, int kind, int cls, double S, double K, double r, double q, double sigma, int days,
         double e1, double e2, double e3, double value) {
    // 17 significant digits bring a double back unchanged when it is read again. The meaning of e1
    // to e3 depends on the row's name and is set by each caller.
    std::printf("%s,%d,%d,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g\n", name, kind, cls, S, K, r,
                q, sigma, days / 365.0, e1, e2, e3, value);
}

// Writes 48 rows for barriers watched continuously (four types, two classes, three strikes, two
// rebates), then eight for barriers watched at discrete steps.
void barriers() {
    const double S = 100, r = 0.08, q = 0.04, sigma = 0.25;
    const int days = 365;
    Market m = market(S, r, q, sigma);
    auto exercise = ext::make_shared<EuropeanExercise>(today + days);
    struct B {
        int kind;
        Barrier::Type type;
        double barrier;
    };
    // The spot of 100 lies between the barriers, so no option starts out already knocked in or
    // out. The first number is the kind written to the file and has to stay paired with its
    // barrier type.
    const B list[] = {{2, Barrier::DownIn, 95}, {3, Barrier::UpIn, 105}, {4, Barrier::DownOut, 95},
                      {5, Barrier::UpOut, 105}};
    for (const B& b : list)
        for (int cls : {1, 0})
            for (double K : {90.0, 100.0, 110.0})
                for (double rebate : {0.0, 3.0}) {
                    BarrierOption option(b.type, b.barrier, rebate,
                                         ext::make_shared<PlainVanillaPayoff>(type_of(cls), K), exercise);
                    option.setPricingEngine(ext::make_shared<AnalyticBarrierEngine>(m.process));
                    row("barrier", b.kind, cls, S, K, r, q, sigma, days, b.barrier, rebate, 0, option.NPV());
                }
    // Barriers watched at 50 equal steps: the continuous value with the barrier
    // moved away by exp(0.5826 sigma sqrt(dt)) (Broadie-Glasserman-Kou); e3 holds
    // the number of steps.
    const int watch = 50;
    // With a step of 1/50 year the exponent is 0.5826 * 0.25 * 0.14142 = 0.0206, so the shift is
    // about 1.0208.
    const double shift = std::exp(0.5826 * sigma * std::sqrt(days / 365.0 / watch));
    for (const B& b : list)
        for (int cls : {1, 0}) {
            const bool down = b.kind == 2 || b.kind == 4;
            // Away from the spot means lower for a down barrier and higher for an up barrier: 95
            // becomes about 93.06 and 105 about 107.19. This makes up for crossings between two
            // watch times, which discrete watching does not see.
            const double moved = down ? b.barrier / shift : b.barrier * shift;
            BarrierOption option(b.type, moved, 0.0, ext::make_shared<PlainVanillaPayoff>(type_of(cls), 100.0),
                                 exercise);
            option.setPricingEngine(ext::make_shared<AnalyticBarrierEngine>(m.process));
            // The row carries the contract's own barrier, not the moved one; the shift is only a
            // means to the value, and a reader who priced with the moved barrier would apply it
            // twice.
            row("discrete_barrier", b.kind, cls, S, 100.0, r, q, sigma, days, b.barrier, 0, watch, option.NPV());
        }
}

// Pays a fixed 10 the first time the barrier is reached within the year. The false passed to the
// exercise chooses payment at the touch rather than at expiry, which changes the discounting.
void one_touches() {
    const double S = 100, r = 0.05, q = 0.02, sigma = 0.2;
    const int days = 365;
    Market m = market(S, r, q, sigma);
    // Cash at the touch: a call-type payoff touches from below, a put-type one
    // from above.
    auto exercise = ext::make_shared<AmericanExercise>(today, today + days, false);
    struct T1 {
        int kind;
        double barrier;
    };
    // Kind 13 goes with barriers above the spot and 14 with those below. The pairing must hold, as
    // a call-type payoff whose strike lies under the spot would count as touched from the start.
    for (const T1& t : {T1{13, 110}, T1{14, 90}, T1{13, 125}, T1{14, 80}}) {
        const double cash = 10;
        VanillaOption option(ext::make_shared<CashOrNothingPayoff>(t.kind == 13 ? Option::Call : Option::Put,
                                                                   t.barrier, cash),
                             exercise);
        option.setPricingEngine(ext::make_shared<AnalyticDigitalAmericanEngine>(m.process));
        // One-touches take the barrier in the strike argument and pay e[1].
        row("touch", t.kind, 1, S, t.barrier, r, q, sigma, days, cash, 0, 0, option.NPV());
    }
}

// Knock-outs without a rebate that die on reaching either barrier. The lower and upper levels go
// to e1 and e2.
void double_barriers() {
    const double S = 100, r = 0.05, q = 0.02, sigma = 0.2;
    const int days = 365;
    Market m = market(S, r, q, sigma);
    auto exercise = ext::make_shared<EuropeanExercise>(today + days);
    // Barriers at powers of 1.2 and 1.25 from the spot, so that a lattice can
    // place nodes on both.
    const double pairs[][2] = {{100 / 1.2, 120}, {100 / 1.25, 125}, {100 / 1.2, 144}, {100 / 1.44, 120}};
    for (int cls : {1, 0})
        for (const auto& pair : pairs) {
            // The pairs are 83.33 and 120, 80 and 125, 83.33 and 144, and 69.44 and 120. The first
            // two are symmetric about the spot in the logarithm, the last two lopsided, and each
            // encloses both the spot and the strike of 100.
            const double lower = pair[0], upper = pair[1];
                DoubleBarrierOption option(DoubleBarrier::KnockOut, lower, upper, 0.0,
                                           ext::make_shared<PlainVanillaPayoff>(type_of(cls), 100.0), exercise);
                option.setPricingEngine(ext::make_shared<AnalyticDoubleBarrierEngine>(m.process));
                row("double_barrier", 17, cls, S, 100.0, r, q, sigma, days, lower, upper, 0, option.NPV());
            }
}

// Options on options in all four pairings of call and put. The mother's strike of 5 or 8 is a
// price paid or received for the daughter option, while the daughter's 100 is a strike on the
// asset itself.
void compounds() {
    const double S = 100, r = 0.05, q = 0.02, sigma = 0.25;
    const int mother_days = 182, daughter_days = 365;
    Market m = market(S, r, q, sigma);
    for (int mother : {1, 0})
        for (int daughter : {1, 0})
            for (double mother_strike : {5.0, 8.0}) {
                // Mother first, then daughter, each as payoff and exercise. The mother must expire
                // before the daughter; here 183 days are left after it, so e2 is 183 / 365, about
                // 0.501.
                CompoundOption option(ext::make_shared<PlainVanillaPayoff>(type_of(mother), mother_strike),
                                      ext::make_shared<EuropeanExercise>(today + mother_days),
                                      ext::make_shared<PlainVanillaPayoff>(type_of(daughter), 100.0),
                                      ext::make_shared<EuropeanExercise>(today + daughter_days));
                option.setPricingEngine(ext::make_shared<AnalyticCompoundOptionEngine>(m.process));
                // e[1] underlying strike, e[2] its life after this expiry, e[3] its class.
                row("compound", 8, mother, S, mother_strike, r, q, sigma, mother_days, 100.0,
                    (daughter_days - mother_days) / 365.0, daughter, option.NPV());
            }
}

void lookbacks() {
    const int days = 365;
    struct L {
        int cls;
        double S, extreme, r, q, sigma;
    };
    // For a call the extreme is the lowest price so far and for a put the highest, so it may not
    // lie above the spot for class 1 or below it for class 0. Equal values describe a lookback
    // that starts today.
    for (const L& l : {L{1, 100, 100, 0.05, 0.0, 0.2}, L{1, 120, 100, 0.10, 0.06, 0.3}, L{1, 100, 90, 0.05, 0.02, 0.25},
                       L{0, 100, 100, 0.05, 0.0, 0.2}, L{0, 120, 140, 0.10, 0.06, 0.3}, L{0, 100, 110, 0.05, 0.02, 0.25}}) {
        Market m = market(l.S, l.r, l.q, l.sigma);
        ContinuousFloatingLookbackOption option(l.extreme, ext::make_shared<FloatingTypePayoff>(type_of(l.cls)),
                                                ext::make_shared<EuropeanExercise>(today + days));
        option.setPricingEngine(ext::make_shared<AnalyticContinuousFloatingLookbackEngine>(m.process));
        // A floating lookback has no fixed strike, so the strike column carries the extreme.
        row("lookback", 7, l.cls, l.S, l.extreme, l.r, l.q, l.sigma, days, 0, 0, 0, option.NPV());
    }
}

// Pays 10 at expiry if the option ends in the money, judged on the final price alone. At one
// strike the call and put together always pay 10, so their two values add up to 10 exp(-0.05),
// about 9.512.
void digitals() {
    const int days = 365;
    const double S = 100, r = 0.05, q = 0.02, sigma = 0.2;
    Market m = market(S, r, q, sigma);
    for (int cls : {1, 0})
        for (double K : {90.0, 100.0, 115.0}) {
            VanillaOption option(ext::make_shared<CashOrNothingPayoff>(type_of(cls), K, 10.0),
                                 ext::make_shared<EuropeanExercise>(today + days));
            option.setPricingEngine(ext::make_shared<AnalyticEuropeanEngine>(m.process));
            row("digital", 12, cls, S, K, r, q, sigma, days, 10.0, 0, 0, option.NPV());
        }
}

void geometric_averages() {
    const int days = 365;
    const double S = 100, r = 0.05, q = 0.02, sigma = 0.3;
    Market m = market(S, r, q, sigma);
    struct A {
        int first_day, fixings;
    };
    // Each pair divides the remaining days evenly, with spacings of 300, 60, 30 and 1 day, so the
    // last fixing falls on expiry.
    for (const A& a : {A{65, 2}, A{65, 6}, A{65, 11}, A{5, 361}})
        for (int cls : {1, 0})
            for (double K : {95.0, 105.0}) {
                std::vector<Date> dates;
                // This is an integer division and needs at least two fixings. A remainder would
                // leave the last fixing short of expiry, and the row, which gives only the first
                // time and the count, would no longer describe the dates.
                const int spacing = (days - a.first_day) / (a.fixings - 1);
                for (int i = 0; i < a.fixings; ++i) dates.push_back(today + a.first_day + i * spacing);
                // No fixing has happened yet: the running product starts at 1, the neutral value
                // for a geometric average, with 0 past fixings.
                DiscreteAveragingAsianOption option(Average::Geometric, 1.0, 0, dates,
                                                    ext::make_shared<PlainVanillaPayoff>(type_of(cls), K),
                                                    ext::make_shared<EuropeanExercise>(today + days));
                option.setPricingEngine(ext::make_shared<AnalyticDiscreteGeometricAveragePriceAsianEngine>(m.process));
                // e[1] first fixing time, e[2] number of fixings.
                row("geometric_average", 0, cls, S, K, r, q, sigma, days, a.first_day / 365.0, a.fixings, 0,
                    option.NPV());
            }
}

}  // namespace

int main() {
    // Must come before any pricing. QuantLib judges expiry against this date, and with the clock's
    // date past the expiries the options would count as expired and be worth 0.
    Settings::instance().evaluationDate() = today;
    std::printf("# generated by tools/make_exotic_reference.cpp with QuantLib %s analytic engines\n", QL_VERSION);
    std::printf("name,kind,class,spot,strike,rate,div_rate,vol,time,e1,e2,e3,value\n");
    // Each function prints its own rows, so the order of the calls is the order of the file.
    barriers();
    one_touches();
    double_barriers();
    compounds();
    lookbacks();
    digitals();
    geometric_averages();
    return 0;
}
