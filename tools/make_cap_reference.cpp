// Writes tests/data/cap_reference.csv: Black-76 caplets and floorlets on the
// quarterly schedule of a two-year strip, their forward rates and discount
// factors read off a log-linear discount curve, for the cap and floor
// tests. Run once by hand; the build never compiles it.
//
//   g++ -std=c++17 -O1 tools/make_cap_reference.cpp -lQuantLib -o /tmp/make_cap_reference
//   /tmp/make_cap_reference > tests/data/cap_reference.csv
//
// The schedule is generated backward from the end date on a calendar of
// Saturdays and Sundays, modified following, the end date unadjusted; the
// curve is interpolated log-linearly in the discount factor on actual/365
// times, which is log-linear in the date. Each period [t_i, t_i+1] has
// tau = days / 360, T = (t_i - spot) / 365, F = (DF_i / DF_i+1 - 1) / tau and
// a volatility of 20%; the figures are per unit of forward and undiscounted
// (delta dV/dF, gamma d2V/dF2 by a central difference of the delta, vega per
// volatility point), the caller scales them by tau DF_i+1.
#include <cmath>
#include <cstdio>
#include <ql/quantlib.hpp>
#include <vector>

using namespace QuantLib;

int main() {
    const Date spot(45306);  // Monday 15 January 2024
    Settings::instance().evaluationDate() = spot;
    // Zero rates (continuous, actual/365) at the curve nodes.
    const int node_days[] = {0, 91, 182, 365, 548, 730, 1095, 1826, 2557, 3652};
    const double zero_rates[] = {0.0530, 0.0530, 0.0521, 0.0498, 0.0472, 0.0455, 0.0430, 0.0410, 0.0405, 0.0410};
    std::vector<Date> dates;
    std::vector<DiscountFactor> dfs;
    for (std::size_t i = 0; i < std::size(node_days); ++i) {
        dates.push_back(spot + node_days[i]);
        dfs.push_back(std::exp(-zero_rates[i] * node_days[i] / 365.0));
    }
    const InterpolatedDiscountCurve<LogLinear> curve(dates, dfs, Actual365Fixed());

    const Date from(16, February, 2024), to(16, February, 2026);
    const Schedule schedule(from, to, Period(Quarterly), WeekendsOnly(), ModifiedFollowing, Unadjusted,
                            DateGeneration::Backward, false);
    const double vol = 0.20, cap_strike = 0.045, floor_strike = 0.040, basis = 360.0;

    std::printf(
        "# generator: tools/make_cap_reference.cpp, QuantLib %s: Schedule (WeekendsOnly, ModifiedFollowing, "
        "Backward), InterpolatedDiscountCurve<LogLinear> (Actual365Fixed), blackFormula, "
        "blackFormulaForwardDerivative, blackFormulaStdDevDerivative\n",
        QL_VERSION);
    std::printf("kind,date,discount factor\n");
    for (std::size_t i = 0; i < dates.size(); ++i) std::printf("node,%d,%.17g\n", dates[i].serialNumber(), dfs[i]);
    std::printf("strip,from,to,volatility,cap strike,floor strike,day basis\n");
    std::printf("terms,%d,%d,%.2f,%.3f,%.3f,%.0f\n", from.serialNumber(), to.serialNumber(), vol, cap_strike,
                floor_strike, basis);
    std::printf(
        "kind,date,forward,discount factor,cap value,cap delta,cap gamma,cap vega,floor value,floor delta,"
        "floor gamma,floor vega\n");
    const std::vector<Date>& d = schedule.dates();
    for (std::size_t i = 0; i + 1 < d.size(); ++i) {
        const double df0 = curve.discount(d[i]), df1 = curve.discount(d[i + 1]);
        const double tau = (d[i + 1] - d[i]) / basis;
        const double t = (d[i] - spot) / 365.0;
        const double f = (df0 / df1 - 1.0) / tau;
        const double sd = vol * std::sqrt(t);
        auto figures = [&](Option::Type type, double k, double out[4]) {
            const double h = 1e-5 * f;
            out[0] = blackFormula(type, k, f, sd);
            out[1] = blackFormulaForwardDerivative(type, k, f, sd);
            out[2] = (blackFormulaForwardDerivative(type, k, f + h, sd) -
                      blackFormulaForwardDerivative(type, k, f - h, sd)) /
                     (2.0 * h);
            out[3] = blackFormulaStdDevDerivative(k, f, sd) * std::sqrt(t) / 100.0;
        };
        double cap[4], floor[4];
        figures(Option::Call, cap_strike, cap);
        figures(Option::Put, floor_strike, floor);
        std::printf("period,%d,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g\n", d[i].serialNumber(), f,
                    df0, cap[0], cap[1], cap[2], cap[3], floor[0], floor[1], floor[2], floor[3]);
    }
    std::printf("end,%d,,%.17g\n", d.back().serialNumber(), curve.discount(d.back()));
    return 0;
}
