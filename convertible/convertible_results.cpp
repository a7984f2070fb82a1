/*
 * Values a convertible bond and derives the requested figures from that valuation.
 * convertible_results() builds the unbumped terms, a Valuation runs the base tree in start(), and
 * value() then turns one code at a time into a figure. Bumped prices, the bond without conversion
 * and the yields are worked out on first demand and kept for later codes. ERROR_VALUE is passed on
 * by the small arithmetic helpers, so once the base tree has run, a failed piece spoils the
 * figures built on it and leaves the others.
 */
#include "convertible/convertible_results.h"

#include <cmath>
#include <optional>

#include "convertible/convertible_tree.h"
#include "convertible/yield_figures.h"
#include "frame/error_value.h"

namespace kedo::convertible {

namespace {

constexpr double delta_bump = 0.03;  // of the share price; gamma takes twice this as well
constexpr double vol_bump = 0.001;
constexpr double vega_scale = 10.0;  // per volatility point
constexpr double yield_bump = 0.01;

bool any_error(std::initializer_list<double> xs) {
    for (double x : xs)
        if (is_error(x)) return true;
    return false;
}

// a - b, ERROR_VALUE when either is.
double difference(double a, double b) { return any_error({a, b}) ? ERROR_VALUE : finite_or_error(a - b); }
double ratio_of(double a, double b) { return any_error({a, b}) || b == 0.0 ? ERROR_VALUE : finite_or_error(a / b); }

// The N-step price S + E + V of a run; ERROR_VALUE when any piece is.
double run_price(const TreeFigures& f) {
    if (!f.ok || any_error({f.straight_bond, f.conversion_option, f.root})) return ERROR_VALUE;
    return finite_or_error(f.straight_bond + f.conversion_option + f.root);
}

// One valuation: its base run, and the other runs and the yield figures as
// the codes ask for them, each worked out once.
class Valuation {
public:
    Valuation(const ConvertibleArguments& arguments, const ConvertibleTerms& base)
        : arguments_(arguments), base_(base) {}

    // Must return true before value() is called, since the codes read the figures_ and price_ set
    // here.
    bool start() {
        figures_ = convertible_tree(base_, base_.steps, true);
        if (!figures_.ok) return false;
        base_price_ = run_price(figures_);
        price_ = base_price_;
        if (base_.average) {
            const TreeFigures more = convertible_tree(base_, base_.steps + 1, true);
            if (!more.ok) return false;
            // Only the root value is averaged; S and E come from the N-step run. With S = 95, E =
            // 3 and roots 4.0 and 4.2 the price is 102.1. Testing base_price_ covers S, E and the
            // N-step root at once.
            price_ = any_error({base_price_, more.root})
                         ? ERROR_VALUE
                         : finite_or_error(figures_.straight_bond + figures_.conversion_option +
                                           (figures_.root + more.root) / 2.0);
        }
        return true;
    }

    double value(char code) {
        switch (code) {
            case 'P':
            case 'p':
                return price_;
            case 'S':
            case 's':
                return figures_.straight_bond;
            case 'E':
            case 'e':
                return figures_.conversion_option;
            case 'C':
            case 'c':
                return callable_bond();
            case 'V':
            case 'v':
                // Both sides are averaged over the same step counts, so the difference does not
                // mix an averaged price with a single run.
                return difference(price_, callable_bond());
            case 'T':
            case 't':
                return parity();
            case 'm':
                return difference(price_, parity());
            case 'M':
                return ratio_of(difference(price_, parity()), parity());
            case 'B':
            case 'b':
                // An error in price_ is caught through the numerator, and a zero divisor gives
                // ERROR_VALUE.
                return ratio_of(difference(price_, parity()), figures_.first_coupon - price_ * base_.div_yield);
            case 'R':
                return figures_.ratio_now;
            case 'r':
                return figures_.ratio_at_maturity;
            case 'd':
                return delta();
            case 'D':
                return in_shares(delta());
            case 'g':
                return gamma();
            case 'G':
                return in_shares(gamma());
            case 'K':
                // A price rise of 0.03 for the 0.001 bump becomes 0.3 per volatility point.
                return scaled(bumped(share_vol_run_, Bump{1.0, vol_bump, 0.0, 0.0}), vega_scale);
            case 'k':
                return scaled(bumped(rate_vol_run_, Bump{1.0, 0.0, vol_bump, 0.0}), vega_scale);
            case 'Z':
                // The plain price change for a shift of 0.01, not divided by the shift; z is the
                // same for a shift down, so the two usually differ in sign.
                return bumped(yield_up_run_, Bump{1.0, 0.0, 0.0, yield_bump});
            case 'z':
                return bumped(yield_down_run_, Bump{1.0, 0.0, 0.0, -yield_bump});
            case 'Y':
                return yields().yield;
            case 'y': {
                const double y = yields().yield;
                const int16_t cpa = arguments_.cpa;
                if (is_error(y) || cpa == 0) return y;
                // Restates the yield from once a year to cpa times a year: 0.05 with cpa = 2 gives
                // 2 * (sqrt(1.05) - 1), about 0.0494. With cpa = 0 the yield is returned as it is.
                return finite_or_error(cpa * (std::pow(1.0 + y, 1.0 / cpa) - 1.0));
            }
            case 'A':
            case 'a':
                return yields().accrued;
            default:
                return ERROR_VALUE;
        }
    }

private:
    double parity() const { return finite_or_error(figures_.ratio_now * base_.share_price); }

    // S plus the root value of the run without conversion (N and N + 1 steps
    // averaged as the price is).
    double callable_bond() {
        if (!callable_) {
            // Stored before the runs, so that a failure is remembered too and the trees are not
            // run again for the next code.
            callable_ = ERROR_VALUE;
            const TreeFigures a = convertible_tree(base_, base_.steps, false);
            double v = a.ok ? a.root : ERROR_VALUE;
            if (a.ok && base_.average) {
                const TreeFigures b = convertible_tree(base_, base_.steps + 1, false);
                v = b.ok && !any_error({a.root, b.root}) ? (a.root + b.root) / 2.0 : ERROR_VALUE;
            }
            if (!any_error({v, figures_.straight_bond})) callable_ = finite_or_error(figures_.straight_bond + v);
        }
        return *callable_;
    }

    // The N-step price of a run with one input changed, less the base run's.
    double bumped(std::optional<double>& memo, const Bump& bump) {
        // The memo does not record which bump filled it, so each memo member must be used with one
        // bump only. The comparison is with base_price_, not price_, because bumped runs use N
        // steps alone; against the average, the gap between N and N + 1 steps would be taken for
        // an effect of the bump.
        if (!memo) memo = difference(bumped_price(bump), base_price_);
        return *memo;
    }
    double bumped_price(const Bump& bump) const {
        // Built afresh from the arguments, so bumps do not add up and base_ stays unchanged.
        const ConvertibleTerms terms(arguments_, bump);
        if (terms.status != TermsStatus::ok) return ERROR_VALUE;
        return run_price(convertible_tree(terms, terms.steps, true));
    }
    static double scaled(double x, double k) { return is_error(x) ? x : finite_or_error(x * k); }

    // The share price moved by 3 and 6 percent.
    double step() const { return delta_bump * arguments_.share_price; }
    // The step is in the share's own currency. At a share price of 50 it is 1.5, so a price rise
    // of 1.8 gives a delta of 1.2. A share price of zero gives ERROR_VALUE.
    double delta() { return ratio_of(bumped(up3_run_, Bump{1.0 + delta_bump, 0.0, 0.0, 0.0}), step()); }
    // The slope from 3 to 6 percent up, less the slope from 0 to 3 percent, over the step. With
    // step 1.5 and rises of 1.8 and 3.75 the slopes are 1.2 and 1.3, so gamma is about 0.067. The
    // 3 percent run is shared with delta().
    double gamma() {
        const double up6 = bumped(up6_run_, Bump{1.0 + 2.0 * delta_bump, 0.0, 0.0, 0.0});
        const double up3 = bumped(up3_run_, Bump{1.0 + delta_bump, 0.0, 0.0, 0.0});
        return ratio_of(difference(ratio_of(difference(up6, up3), step()), delta()), step());
    }
    // A figure per share price turned into shares: times FX over the
    // conversion ratio at maturity (left as it is when that ratio is not
    // positive).
    double in_shares(double x) const {
        // A delta of 1.2 with FX 1 and a ratio of 2 becomes 0.6.
        const double r = figures_.ratio_at_maturity;
        if (is_error(x) || !(r > 0.0)) return x;
        return finite_or_error(x * base_.fx / r);
    }

    const YieldFigures& yields() {
        if (!yields_) {
            const YieldTerms t{arguments_.value_date, arguments_.cpa,        figures_.first_coupon,
                               arguments_.maturity,   base_.bond.redemption, arguments_.accrued_type};
            yields_ = yield_figures(price_, t);
        }
        return *yields_;
    }

    // Both are references, so the arguments and the base terms must outlive this object.
    const ConvertibleArguments& arguments_;
    const ConvertibleTerms& base_;
    TreeFigures figures_;
    double base_price_ = ERROR_VALUE;  // S + E + V of the N-step run, which bumped runs are set against
    double price_ = ERROR_VALUE;
    std::optional<double> callable_, up3_run_, up6_run_, share_vol_run_, rate_vol_run_, yield_up_run_, yield_down_run_;
    std::optional<YieldFigures> yields_;
};

}  // namespace

ResultRequest read_request(const char* text) {
    ResultRequest r;
    if (text)
        for (const char* p = text; *p; ++p) {
            // Tested before the limit, so an H takes no slot and still counts after 30 codes.
            // Other characters are kept even when unknown, which holds each value at its code's
            // position.
            if (*p == 'H' || *p == 'h')
                r.as_row = true;
            else if (r.codes.size() < max_result_values)
                r.codes.push_back(*p);
        }
    // Null, empty and H-only texts all end up here.
    if (r.codes.empty()) r.codes.push_back('P');
    return r;
}

ConvertibleResult convertible_results(const ConvertibleArguments& arguments, const ResultRequest& request) {
    ConvertibleResult out;
    out.as_row = request.as_row;
    const ConvertibleTerms base(arguments);
    if (base.status == TermsStatus::unordered_rows) {
        // Returns with no values at all, so callers must look at error_block before reading them.
        out.error_block = true;
        return out;
    }
    Valuation valuation(arguments, base);
    // With unpaired dividends the tree is not run.
    const bool ok = base.status == TermsStatus::ok && valuation.start();
    // One value per code even on failure, so the result keeps the requested size.
    for (char code : request.codes) out.values.push_back(ok ? valuation.value(code) : ERROR_VALUE);
    return out;
}

}  // namespace kedo::convertible
