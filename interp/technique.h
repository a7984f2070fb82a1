// Interpolation techniques: the code table, the node search shared by all of
// them, the point rules, the natural cubic spline and the polynomial fits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/num_array.h"

namespace kedo::interp {

// Interpolation technique code as the worksheet passes it.
using Technique = int16_t;

namespace technique {
inline constexpr Technique straight_line = 0;               // flat outside the nodes
inline constexpr Technique cubic_spline = 1;                // natural cubic spline
inline constexpr Technique exponential_constant = 2;        // constant forwards
inline constexpr Technique exponential_interpolated = 3;    // interpolated forwards from the spot
inline constexpr Technique straight_line_extrapolated = 4;  // end segments continued
}  // namespace technique

inline constexpr std::size_t max_fit_nodes = 200;
inline constexpr int max_degree = 20;
inline constexpr double default_spot = -99.9;  // "no spot": taken from the node times

// How a (adjusted) code is evaluated.
enum class TechniqueKind { point, spline, fit_normal, fit_svd, unknown };

TechniqueKind technique_kind(Technique code);
// Polynomial degree of a fit code (-1..-20 or -101..-120); 0 for any other code.
int fit_degree(Technique code);

// Lowers a spline or fit that has too few nodes to something the nodes can
// carry; n is the number of nodes.
Technique adjust_technique(Technique code, std::size_t n);

// A node table: times from the first column of one array (its column count
// is the row stride), values from one column of another (possibly the same)
// array. The caller guarantees that both arrays have at least n rows, that
// the time array has a column and that `column` exists in the value array.
struct NodeTable {
    const double* times = nullptr;
    std::size_t time_stride = 1;
    const double* values = nullptr;
    std::size_t value_stride = 1;
    std::size_t n = 0;
    bool ascending = false;  // non-decreasing and free of NaN: bisection finds what the scan finds

    double time(std::size_t i) const { return times[i * time_stride]; }
    double value(std::size_t i) const { return values[i * value_stride]; }
};

// Builds the table over the first n rows; false when the arrays cannot carry
// it (a missing array, a time array without columns, too few rows, or a value
// column that does not exist).
bool make_node_table(const NumArray* times, const NumArray* values, std::size_t column, std::size_t n,
                     NodeTable& table);

// The bracketing pair of nodes for a point: j = i - 1 inside, and where the
// point lies against the table.
struct Bracket {
    enum Where { before, inside, after };
    std::size_t j = 0;
    std::size_t i = 0;
    Where where = before;
};

// The node search: the first i < n - 1 with x <= t_i, else n - 1. Needs n >= 2.
// `hint`, when given, holds the node found for the previous point and is
// updated; it only changes how fast the node is found.
Bracket find_bracket(const NodeTable& table, double x, std::size_t* hint = nullptr);

// The spot used by the exponential techniques: a spot below -99 means the
// first node time when that is a serial date (above 100), else 0.
double resolve_spot(double spot, const NodeTable& table);

// Techniques 0, 2, 3 and 4 at one point of a table of at least two nodes,
// with the bracket already found and the spot already resolved.
double interpolate_in_bracket(const NodeTable& table, const Bracket& b, double x, Technique code,
                              double resolved_spot);

// Techniques 0, 2, 3 and 4 at one point: the error value for an empty table,
// the single value for a one-node table.
double interpolate_point(const NodeTable& table, double x, Technique code, double spot);

// Natural cubic spline working storage, sized for max_fit_nodes.
struct SplineWork {
    std::size_t n = 0;
    bool empty = true;  // not prepared: every point evaluates to 0
    double t[max_fit_nodes];
    double v[max_fit_nodes];
    double y2[max_fit_nodes];
    double w[max_fit_nodes];
};

// Prepares the second derivatives; marks the spline empty when the table has
// fewer than 3 or more than max_fit_nodes nodes or a pivot vanishes.
void spline_prepare(const NodeTable& table, SplineWork& work);
double spline_evaluate(const SplineWork& work, double x);

// Working storage of the polynomial fits.
struct FitWork {
    int degree = 0;
    double coefficients[max_degree + 1] = {};
    // Normal equations.
    double normal[max_degree + 1][max_degree + 1];
    double rhs[max_degree + 1];
    int pivoted[max_degree + 1];
    // Singular-value decomposition of the design matrix.
    double design[max_fit_nodes][max_degree + 1];
    double v[max_degree + 1][max_degree + 1];
    double w[max_degree + 1];
    double rv1[max_degree + 1];
    double tmp[max_degree + 1];
};

// Least-squares polynomial of `degree` through the table. On any failure (bad
// node count or degree, non-finite data, a singular system, no convergence)
// every coefficient is zero and the result is false.
bool poly_fit_normal(const NodeTable& table, int degree, FitWork& work);
bool poly_fit_svd(const NodeTable& table, int degree, FitWork& work);
double poly_evaluate(const FitWork& work, double x);

// One technique prepared over one table for a call: the spline or fit is
// computed once, then evaluated at every point.
class CurveReader {
public:
    CurveReader(SplineWork& spline, FitWork& fit) : spline_(spline), fit_(fit) {}

    // False for a code that no technique has.
    bool prepare(const NodeTable& table, Technique code, double spot);
    double at(double x) const;

private:
    SplineWork& spline_;
    FitWork& fit_;
    NodeTable table_;
    TechniqueKind kind_ = TechniqueKind::unknown;
    Technique code_ = 0;
    double spot_ = default_spot;
    mutable std::size_t hint_ = 0;  // node search start for the next point
};

}  // namespace kedo::interp
