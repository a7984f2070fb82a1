/*
 * Discounts cash flows on zero curves, flow by flow on the first yield column or summed into one
 * total per column. Both entry points pass their arguments through read_curve, lower the technique
 * to what the node count can carry, read a yield at each flow time and discount with it. The
 * spline and fit storage comes from the shared interpolation state, so one curve has to be
 * finished before the next is prepared. A single yield that is too low replaces the whole result
 * with the empty one.
 */
#include "interp/zero_pv.h"

#include <cmath>
#include <cstddef>

#include "interp/interp_state.h"

namespace kedo::interp {

namespace {

// The test is strict, so -99 itself is still discounted: at frequency 1 the base is 1 - 0.99 =
// 0.01, and higher frequencies keep it further above zero.
constexpr double lowest_yield = -99.0;  // a yield below this empties the result

// The curve arguments after copying and slot resolution, with the checks both
// functions share; false when they cannot be used.
struct Curve {
    const NumArray* times = nullptr;
    const NumArray* flows = nullptr;
    const NumArray* zero_times = nullptr;
    const NumArray* zero_yields = nullptr;
    std::size_t n = 0;
    std::size_t count = 0;
};

// Times and flows are matched by element count, not by shape, so a row of times may go with a
// column of flows. Only the two curve arrays go through slot resolution.
bool read_curve(InterpState& st, int16_t frequency, const NumArray* times, const NumArray* flows,
                const NumArray* zero_times, const NumArray* zero_yields, Curve& c) {
    if (!times || !flows || !zero_times || !zero_yields) return false;
    c.times = st.detached(times);
    c.flows = st.detached(flows);
    c.zero_times = st.detached(zero_times);
    c.zero_yields = st.detached(zero_yields);
    if (!c.times || !c.flows || !c.zero_times || !c.zero_yields) return false;
    c.zero_times = st.slots.resolve_slot(c.zero_times);
    c.zero_yields = st.slots.resolve_slot(c.zero_yields);
    // Read after slot resolution, because n must describe the arrays that are interpolated.
    c.n = c.zero_times->rows;
    c.count = element_count(c.times);
    // The positive frequency also protects the later division by 100 * m.
    return c.n != 0 && c.zero_yields->rows == c.n && c.zero_yields->columns != 0 && c.zero_times->columns != 0 &&
           frequency > 0 && c.count == element_count(c.flows) && c.count > 0;
}

// A yield of 6 at frequency 2 gives 1.03^-2, about 0.9426, for t = 1.
double discount_factor(double t, double yield, int16_t frequency) {
    const double m = frequency;
    return std::pow(1.0 + yield / (100.0 * m), -m * t);
}

}  // namespace

NumArray* zero_pv(int16_t frequency, const NumArray* times, const NumArray* flows, const NumArray* zero_times,
                  const NumArray* zero_yields, Technique code) {
    InterpState& st = interp_state();
    Curve c;
    if (!read_curve(st, frequency, times, flows, zero_times, zero_yields, c) || c.count > result_capacity)
        return st.empty_result();
    code = adjust_technique(code, c.n);
    NodeTable table;
    if (!make_node_table(c.zero_times, c.zero_yields, 0, c.n, table)) return st.empty_result();
    CurveReader reader(st.spline, st.fit);
    if (!reader.prepare(table, code, default_spot)) return st.empty_result();

    // The flat loop below fills this shape exactly, since count equals the element count of the
    // flows.
    NumArray* out = st.result_shaped(c.flows->rows, c.flows->columns);
    for (std::size_t k = 0; k < c.count; ++k) {
        const double t = c.times->values[k];
        const double y = reader.at(t);
        if (y < lowest_yield) return st.empty_result();
        out->values[k] = c.flows->values[k] * discount_factor(t, y, frequency);
    }
    return out;
}

NumArray* zero_sens(int16_t frequency, const NumArray* times, const NumArray* flows, const NumArray* zero_times,
                    const NumArray* zero_yields, Technique code) {
    InterpState& st = interp_state();
    Curve c;
    if (!read_curve(st, frequency, times, flows, zero_times, zero_yields, c)) return st.empty_result();
    // One total per yield column, and the result buffer bounds the columns.
    const std::size_t curves = c.zero_yields->columns;
    if (curves > result_capacity) return st.empty_result();
    NumArray* out = st.result_shaped(1, curves);
    double* total = out->values;
    // The totals are accumulated, so they must start at zero.
    for (std::size_t j = 0; j < curves; ++j) total[j] = 0.0;

    // Trailing zero cash flows are not valued; the first one always is.
    std::size_t used = c.count;
    while (used > 1 && c.flows->values[used - 1] == 0.0) --used;

    code = adjust_technique(code, c.n);
    const double m = frequency;
    // Same discounting as discount_factor, written as a division by the growth factor.
    auto add = [&](std::size_t j, std::size_t k, double y) {
        const double t = c.times->values[k];
        total[j] += c.flows->values[k] / std::pow(1.0 + y / (100.0 * m), m * t);
    };

    switch (technique_kind(code)) {
        case TechniqueKind::point: {
            NodeTable first;
            if (!make_node_table(c.zero_times, c.zero_yields, 0, c.n, first)) return st.empty_result();
            // The spot depends on the node times alone, so one value serves all yield columns.
            const double spot = resolve_spot(default_spot, first);
            for (std::size_t k = 0; k < used; ++k) {
                const double t = c.times->values[k];
                Bracket b;
                // The bracket also depends only on the times and is shared by the columns. The
                // search needs two nodes; a single node supplies its yield directly.
                if (c.n > 1) b = find_bracket(first, t);
                for (std::size_t j = 0; j < curves; ++j) {
                    NodeTable curve = first;
                    // Moving the start by j while keeping the row stride selects column j: with 3
                    // columns, j = 1 reads elements 1, 4, 7.
                    curve.values = c.zero_yields->values + j;
                    const double y = c.n == 1 ? curve.value(0) : interpolate_in_bracket(curve, b, t, code, spot);
                    if (y < lowest_yield) return st.empty_result();
                    add(j, k, y);
                }
            }
            break;
        }
        case TechniqueKind::spline:
        case TechniqueKind::fit_normal:
        case TechniqueKind::fit_svd: {
            for (std::size_t j = 0; j < curves; ++j) {
                NodeTable curve;
                if (!make_node_table(c.zero_times, c.zero_yields, j, c.n, curve)) return st.empty_result();
                // Each column overwrites the same spline and fit storage, so the columns are the
                // outer loop here and a reader is used up before the next one is prepared.
                CurveReader reader(st.spline, st.fit);
                reader.prepare(curve, code, default_spot);
                for (std::size_t k = 0; k < used; ++k) {
                    const double y = reader.at(c.times->values[k]);
                    if (y < lowest_yield) return st.empty_result();
                    add(j, k, y);
                }
            }
            break;
        }
        case TechniqueKind::unknown:
            break;
    }
    return out;
}

}  // namespace kedo::interp
