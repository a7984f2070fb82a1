#include "swap/swap_curve.h"

#include <array>
#include <cmath>
#include <limits>

#include "swap/cash_curve.h"
#include "swap/swap_state.h"

namespace kedo::swap {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double no_deposit_date = 9999999999.9;  // a deposit date from here on counts as none

// Column 0 of a curve, swap list or blend table, walked in ascending steps.
class DateCursor {
public:
    DateCursor() = default;
    DateCursor(const CurveView& view, double ceiling = infinity) : view_(&view), ceiling_(ceiling) {}

    bool has() const { return view_ && pos_ < view_->rows() && view_->at(pos_, 0) < ceiling_; }
    double date() const { return view_->at(pos_, 0); }
    std::size_t row() const { return pos_; }
    // Moves past every date not later than j.
    void pass(double j) {
        while (has() && date() <= j) ++pos_;
    }

private:
    const CurveView* view_ = nullptr;
    double ceiling_ = infinity;
    std::size_t pos_ = 0;
};

// The smallest current date of the cursors; infinity when none has a date
// (or only dates that are not numbers are left).
template <std::size_t N>
double next_date(const std::array<DateCursor, N>& cursors) {
    double j = infinity;
    for (const DateCursor& c : cursors)
        if (c.has() && c.date() < j) j = c.date();
    return j;
}

template <std::size_t N>
void pass_all(std::array<DateCursor, N>& cursors, double j) {
    for (DateCursor& c : cursors) c.pass(j);
}

// A cash curve takes part when it has rows, columns and a first date above 0.
bool takes_part(const CurveView& curve) { return !curve.empty() && curve.at(0, 0) > 0.0; }

// A blend table is used when it has rows and the five weight columns.
bool usable_blend(const CurveView& blend) { return blend.rows() > 0 && blend.columns() >= blend_columns; }

// The five class weights at a date: straight line between the blend dates,
// flat beyond them; all 0 without a usable table (or where a lookup fails).
std::array<double, class_count> weights_at(const CurveView& blend, double date) {
    std::array<double, class_count> w{};
    if (!usable_blend(blend)) return w;
    const ScalarArray at(date);
    for (std::size_t k = 0; k < class_count; ++k) {
        const NumArray* r = lookup_curve_column(at.get(), blend.array(), 0, no_spot_date, static_cast<int16_t>(k + 2));
        w[k] = r && element_count(r) == 1 ? r->values[0] : 0.0;
    }
    return w;
}

// The spot date of the first curve that has one.
template <std::size_t N>
double first_spot(const std::array<CurveView, N>& curves, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        if (!takes_part(curves[k])) continue;
        const double spot = curve_spot_date(curves[k].array());
        if (spot != no_spot_date) return spot;
    }
    return no_spot_date;
}

// The first `count` classes' factors at a date, each read only where it has
// weight: the weighted sum and the weight it carries.
struct Weighted {
    double sum = 0.0;
    double weight = 0.0;
};
template <std::size_t N>
Weighted weighted_factors(const std::array<CurveView, N>& curves, const std::array<double, class_count>& w,
                          double date, Technique technique, CurveKind kind) {
    Weighted out;
    for (std::size_t k = 0; k < N; ++k) {
        if (w[k] == 0.0) continue;
        out.sum += w[k] * discount_factor_at(date, curves[k], technique, kind);
        out.weight += w[k];
    }
    return out;
}

std::array<CurveView, cash_class_count> cash_views(const NumArray* const (&cash)[cash_class_count]) {
    return {CurveView(cash[0], 1), CurveView(cash[1], 1), CurveView(cash[2], 1), CurveView(cash[3], 1)};
}

}  // namespace

void build_swap_curve(WorkingCurve& curve, const SwapCurveRequest& request, SwapCurveStats* stats) {
    if (!curve.ready()) return;
    curve.clear();
    const CurveReading& reading = request.reading;
    if (!valid_curve_kind(reading.kind)) return;

    const std::array<CurveView, cash_class_count> cash = cash_views(request.cash);
    const CurveView swaps(request.swaps, 1);
    const CurveView blend(request.blend, 1);
    const bool have_swaps = swaps.rows() > 0 && swaps.columns() >= swap_list_columns;
    double spot = first_spot(cash, cash_class_count);

    // Cursors: the four cash classes, the swap list, the blend table.
    constexpr std::size_t blend_cursor = class_count;
    std::array<DateCursor, class_count + 1> cursors;
    for (std::size_t k = 0; k < cash_class_count; ++k)
        if (takes_part(cash[k])) cursors[k] = DateCursor(cash[k], k == 0 ? no_deposit_date : infinity);
    if (have_swaps) cursors[swap_class] = DateCursor(swaps);
    if (usable_blend(blend)) cursors[blend_cursor] = DateCursor(blend);

    while (curve.rows() < max_curve_rows) {
        const double j = next_date(cursors);
        if (!(j < infinity)) break;
        const bool swap_date = cursors[swap_class].has() && cursors[swap_class].date() == j;
        const std::array<double, class_count> w = weights_at(blend, j);
        const Weighted cash_part = weighted_factors(cash, w, j, reading.technique, reading.kind);
        const double cash_sum = cash_part.sum;
        const double cash_weight = cash_part.weight;

        if (swap_date && w[swap_class] > 0.0 && j > spot) {
            const std::size_t row = cursors[swap_class].row();
            const SwapQuote quote = swap_quote(swaps, row, input_shift(request.swap_shift, row));
            const BootstrapOutcome o = bootstrap_swap(curve, quote, spot, reading);
            if (stats) {
                ++stats->bootstrapped;
                stats->solved += o.solved ? 1 : 0;
                stats->values += static_cast<std::size_t>(o.values);
            }
            double sum = cash_sum;
            double weight = cash_weight;
            if (o.solved) {
                sum += w[swap_class] * curve.df(curve.rows() - 1);
                weight += w[swap_class];
            }
            const double value = sum / (weight == 0.0 ? 1.0 : weight);
            // A swap that failed with no other class weighted at its
            // maturity leaves no row, as a date of no weight does.
            const bool keep = o.solved || cash_weight != 0.0;
            if (o.appended) {
                if (keep) curve.set_df(curve.rows() - 1, value);
                else curve.pop();
            } else if (keep && curve.room_for(1)) {
                curve.push(j, value);
            }
        } else if (cash_weight > 0.0) {
            curve.push(j, j == spot ? 1.0 : cash_sum / cash_weight);
        }

        pass_all(cursors, j);
        // Beyond the blend table the weights stay as they are: once all of
        // the weight is on one class and that class has no dates left,
        // nothing more can be weighted.
        double total = 0.0;
        for (double x : w) total += x;
        if (!cursors[blend_cursor].has() && total > 0.0) {
            std::size_t k = 0;
            while (k < class_count && w[k] != total) ++k;
            if (k < class_count && !cursors[k].has()) break;
        }
    }
    fill_zero_yields(curve.array());
}

NumArray* create_swap_curve(const SwapCurveRequest& request, int32_t key) {
    WorkingCurve curve;
    CurveStore& store = swap_state().curves;
    if (!curve.ready()) {
        store.store(key, nullptr);
        return curve_result(nullptr);
    }
    build_swap_curve(curve, request);
    store.store(key, curve.array());
    return curve_result(curve.array());
}

void blend_curves(WorkingCurve& curve, const BlendRequest& request) {
    if (!curve.ready()) return;
    curve.clear();
    if (!valid_curve_kind(request.kind)) return;
    const std::array<CurveView, class_count> curves = {
        CurveView(request.curves[0], 1), CurveView(request.curves[1], 1), CurveView(request.curves[2], 1),
        CurveView(request.curves[3], 1), CurveView(request.curves[4], 1)};
    const CurveView blend(request.blend, 1);
    const double spot = first_spot(curves, class_count);

    std::array<DateCursor, class_count + 1> cursors;
    for (std::size_t k = 0; k < class_count; ++k)
        if (takes_part(curves[k])) cursors[k] = DateCursor(curves[k]);
    if (usable_blend(blend)) cursors[class_count] = DateCursor(blend);

    while (curve.rows() < max_curve_rows) {
        const double j = next_date(cursors);
        if (!(j < infinity)) break;
        const Weighted all = weighted_factors(curves, weights_at(blend, j), j, request.technique, request.kind);
        curve.push(j, j == spot ? 1.0 : all.sum / (all.weight == 0.0 ? 1.0 : all.weight));
        pass_all(cursors, j);
    }
    fill_zero_yields(curve.array());
}

NumArray* blend_result(const BlendRequest& request) {
    WorkingCurve curve;
    if (!curve.ready()) return curve_result(nullptr);
    blend_curves(curve, request);
    return curve_result(curve.array());
}

}  // namespace kedo::swap
