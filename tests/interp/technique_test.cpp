// The interpolation techniques through QLR_LOOKUP and QLR_LOOKUP_COLS, each
// against an independent value: the straight lines and exponential rules
// against their closed forms, the spline against a natural cubic spline
// computed elsewhere, the polynomial fits against a least-squares solution of
// the same design computed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frame/error_value.h"
#include "interp/qlr_api.h"

namespace {

using qlr::column;
using qlr::values_of;

// One lookup of the points against a node table; the values of the result,
// or an empty vector for the empty result.
std::vector<double> look(const std::vector<double>& points, const std::vector<double>& times,
                         const std::vector<double>& values, int16_t code) {
    auto p = column(points), t = column(times), v = column(values);
    const NumArray* r = QLR_LOOKUP(p.get(), t.get(), v.get(), code);
    if (qlr::is_empty_result(r)) return {};
    EXPECT_EQ(r->rows, points.size());
    return values_of(r);
}

double look1(double x, const std::vector<double>& times, const std::vector<double>& values, int16_t code) {
    const std::vector<double> r = look({x}, times, values, code);
    return r.empty() ? std::numeric_limits<double>::quiet_NaN() : r[0];
}

// Straight lines on nodes (1, 10), (2, 20), (4, 0): code 0 is flat outside
// the nodes, code 4 continues the end segments (slopes 10 and -10).
TEST(StraightLine, InsideOnNodesAndBothEnds) {
    const std::vector<double> t{1, 2, 4}, v{10, 20, 0};
    struct Case {
        double x;
        double flat, extrapolated;
    };
    const Case cases[] = {
        {-1.0, 10, -10}, {0.0, 10, 0},  {1.0, 10, 10}, {1.5, 15, 15},  {2.0, 20, 20},
        {3.0, 10, 10},   {3.5, 5, 5},   {4.0, 0, 0},   {5.0, 0, -10},  {14.0, 0, -100},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(look1(c.x, t, v, 0), c.flat) << c.x;
        EXPECT_DOUBLE_EQ(look1(c.x, t, v, 4), c.extrapolated) << c.x;
    }
    // On a node the node's value comes back exactly.
    for (std::size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(look1(t[i], t, v, 0), v[i]);
        EXPECT_EQ(look1(t[i], t, v, 4), v[i]);
    }
}

// Equal neighbouring times: a point on them takes the earlier node, and an
// end segment of zero width extrapolates flat at the earlier node.
TEST(StraightLine, EqualNeighbouringTimes) {
    const std::vector<double> t{0, 1, 1, 2}, v{0, 10, 20, 30};
    EXPECT_EQ(look1(1.0, t, v, 0), 10.0);
    EXPECT_EQ(look1(1.0, t, v, 4), 10.0);
    EXPECT_DOUBLE_EQ(look1(1.5, t, v, 4), 25.0);
    const std::vector<double> pair{1, 1}, pv{3, 5};
    EXPECT_NEAR(look1(2.0, pair, pv, 4), 3.0, 1e-20);
    EXPECT_NEAR(look1(0.0, pair, pv, 4), 3.0, 1e-20);
}

// Unsorted node times keep the scan: the first node at or above the point
// closes the bracket, wherever later nodes lie.
TEST(StraightLine, UnsortedTimesFollowTheScan) {
    const std::vector<double> t{0, 2, 1, 3}, v{0, 20, 10, 30};
    EXPECT_DOUBLE_EQ(look1(1.5, t, v, 4), 15.0);   // bracket (0, 2)
    EXPECT_DOUBLE_EQ(look1(2.5, t, v, 4), 25.0);   // bracket (1, 3): the scan passed 2 and 1
    EXPECT_DOUBLE_EQ(look1(0.5, t, v, 0), 5.0);
}

// Many points in one call, in any order, give what each point gives alone.
TEST(StraightLine, PointOrderDoesNotMatter) {
    std::vector<double> t, v;
    for (int i = 0; i < 40; ++i) {
        t.push_back(0.1 * i * i);
        v.push_back(std::sin(0.3 * i));
    }
    t[20] = t[21];  // a repeated time among ascending ones
    std::vector<double> points;
    for (int k = 0; k < 300; ++k) points.push_back(std::fmod(37.0 * k, 170.0) - 5.0);
    for (double x : {0.0, 4.9, 40.0, 42.1, 152.1, 160.0}) points.push_back(x);
    for (int16_t code : {0, 4}) {
        const std::vector<double> all = look(points, t, v, code);
        ASSERT_EQ(all.size(), points.size());
        for (std::size_t k = 0; k < points.size(); ++k) EXPECT_EQ(all[k], look1(points[k], t, v, code)) << points[k];
    }
}

// A one-node table (a 1 x 1 time array that names no slot) returns its value
// for every technique.
TEST(Techniques, OneNodeTable) {
    for (int16_t code : {0, 1, 2, 3, 4, -5, -103}) {
        for (double x : {-3.0, 2.5, 100.0}) EXPECT_EQ(look1(x, {2.5}, {7.25}, code), 7.25) << code << " " << x;
    }
}

TEST(Techniques, UnknownCodesGiveTheEmptyResult) {
    for (int16_t code : {5, 6, -21, -100, -121, 101, INT16_MIN, INT16_MAX})
        EXPECT_TRUE(look({1.0, 2.0}, {0, 1, 2, 3}, {1, 2, 3, 5}, code).empty()) << code;
}

// Code 2 keeps the forward rate constant between nodes: discount factors
// built from piecewise-constant forwards are reproduced at every point, and
// the end segments' forwards continue outside.
TEST(Exponential, ConstantForwardsBetweenNodes) {
    const std::vector<double> t{0.5, 1.0, 2.0, 5.0};
    const double f[] = {0.03, 0.04, 0.045};  // forward on each segment
    std::vector<double> df{std::exp(-0.02 * 0.5)};
    for (int s = 0; s < 3; ++s) df.push_back(df.back() * std::exp(-f[s] * (t[s + 1] - t[s])));
    auto expected = [&](double x) {
        int s = x <= t[1] ? 0 : x <= t[2] ? 1 : 2;
        return df[s] * std::exp(-f[s] * (x - t[s]));
    };
    for (double x : {0.1, 0.5, 0.75, 1.0, 1.3, 2.0, 3.3, 4.9, 5.0, 7.5}) {
        EXPECT_NEAR(look1(x, t, df, 2), expected(x), 1e-14) << x;
    }
    // The forward between two close points inside one segment is that segment's.
    const double a = look1(1.2, t, df, 2), b = look1(1.7, t, df, 2);
    EXPECT_NEAR(-std::log(b / a) / 0.5, f[1], 1e-12);
}

// Code 3 interpolates the zero rate linearly in time measured from the spot.
TEST(Exponential, InterpolatedForwardsFromTheSpot) {
    const std::vector<double> t{0.5, 1.0, 2.0, 5.0};
    const std::vector<double> z{0.02, 0.03, 0.035, 0.05};  // zero rates from the spot
    for (double spot : {0.0, 0.2}) {
        std::vector<double> df;
        for (std::size_t i = 0; i < t.size(); ++i) df.push_back(std::exp(-z[i] * (t[i] - spot)));
        auto zero_at = [&](double x) {
            std::size_t i = x <= t[1] ? 1 : x <= t[2] ? 2 : 3;
            const double u = (x - t[i - 1]) / (t[i] - t[i - 1]);
            return u * z[i] + (1 - u) * z[i - 1];
        };
        auto p = column({0.3, 0.7, 1.5, 2.0, 4.0, 6.0});
        auto tt = column(t), vv = column(df);
        const NumArray* r = QLR_LOOKUP_COLS(p.get(), tt.get(), vv.get(), 3, spot, 1);
        ASSERT_EQ(r->rows, 6);
        for (int k = 0; k < 6; ++k) {
            const double x = p.get()->values[k];
            EXPECT_NEAR(r->values[k], std::exp(-zero_at(x) * (x - spot)), 1e-14) << spot << " " << x;
        }
    }
    // Without a spot (QLR_LOOKUP) times up to 100 are measured from 0.
    std::vector<double> df0;
    for (std::size_t i = 0; i < t.size(); ++i) df0.push_back(std::exp(-z[i] * t[i]));
    EXPECT_NEAR(look1(1.5, t, df0, 3), std::exp(-0.0325 * 1.5), 1e-14);
}

// With serial dates and no spot, times are measured from the first node; the
// first segment, which touches the spot, falls back to constant forwards.
TEST(Exponential, SerialDatesMeasureFromTheFirstNode) {
    const std::vector<double> t{45000, 45100, 45300, 45700};
    const std::vector<double> z{0.0, 0.0001, 0.00012, 0.00015};  // per day
    std::vector<double> df;
    for (std::size_t i = 0; i < t.size(); ++i) df.push_back(std::exp(-z[i] * (t[i] - t[0])));
    const double x = 45200;  // middle of the second segment
    EXPECT_NEAR(look1(x, t, df, 3), std::exp(-0.00011 * 200), 1e-14);
    EXPECT_NEAR(look1(45050, t, df, 3), std::sqrt(df[1]), 1e-14);
    // An explicit spot below -99 is the same as none.
    auto p = column({45050, 45200, 45600}), tt = column(t), vv = column(df);
    const std::vector<double> from_cols = values_of(QLR_LOOKUP_COLS(p.get(), tt.get(), vv.get(), 3, -100.0, 1));
    EXPECT_EQ(from_cols, look({45050, 45200, 45600}, t, df, 3));
}

// The natural cubic spline against the committed reference table.
TEST(Spline, MatchesReferenceTable) {
    std::ifstream in(std::string(KEDO_TEST_DATA_DIR) + "/spline_reference.csv");
    ASSERT_TRUE(in) << "missing spline_reference.csv";
    struct Set {
        std::vector<double> t, v, x, y;
    };
    std::map<std::string, Set> sets;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line.rfind("set,", 0) == 0) continue;
        std::stringstream s(line);
        std::string name, role, xs, ys;
        std::getline(s, name, ',');
        std::getline(s, role, ',');
        std::getline(s, xs, ',');
        std::getline(s, ys, ',');
        Set& set = sets[name];
        (role == "node" ? set.t : set.x).push_back(std::stod(xs));
        (role == "node" ? set.v : set.y).push_back(std::stod(ys));
    }
    ASSERT_GE(sets.size(), 4u);
    for (const auto& [name, set] : sets) {
        const std::vector<double> got = look(set.x, set.t, set.v, 1);
        ASSERT_EQ(got.size(), set.y.size()) << name;
        for (std::size_t k = 0; k < got.size(); ++k)
            EXPECT_NEAR(got[k], set.y[k], 1e-10 * std::max(1.0, std::fabs(set.y[k]))) << name << " x=" << set.x[k];
    }
}

// Two nodes are too few for a spline: it acts as code 4. More than 200 nodes
// cannot be prepared: every point is 0.
TEST(Spline, NodeCountLimits) {
    EXPECT_DOUBLE_EQ(look1(3.0, {1, 2}, {10, 20}, 1), 30.0);
    std::vector<double> t, v;
    for (int i = 0; i < 200; ++i) {
        t.push_back(i);
        v.push_back(2.0 * i + 1.0);
    }
    EXPECT_NEAR(look1(50.5, t, v, 1), 102.0, 1e-9);  // a line is its own natural spline
    t.push_back(200);
    v.push_back(401);
    EXPECT_EQ(look({50.5, 3.0}, t, v, 1), (std::vector<double>{0.0, 0.0}));
}

// Least squares of the same design by modified Gram-Schmidt QR, written
// independently of the add-in's two solvers.
std::vector<double> least_squares(const std::vector<double>& x, const std::vector<double>& y, int degree) {
    const std::size_t n = x.size(), m = static_cast<std::size_t>(degree) + 1;
    std::vector<std::vector<double>> q(m, std::vector<double>(n));
    std::vector<std::vector<double>> r(m, std::vector<double>(m, 0.0));
    for (std::size_t k = 0; k < m; ++k)
        for (std::size_t i = 0; i < n; ++i) q[k][i] = std::pow(x[i], static_cast<double>(k));
    for (std::size_t k = 0; k < m; ++k) {
        for (std::size_t j = 0; j < k; ++j) {
            double d = 0;
            for (std::size_t i = 0; i < n; ++i) d += q[j][i] * q[k][i];
            r[j][k] = d;
            for (std::size_t i = 0; i < n; ++i) q[k][i] -= d * q[j][i];
        }
        double norm = 0;
        for (std::size_t i = 0; i < n; ++i) norm += q[k][i] * q[k][i];
        r[k][k] = std::sqrt(norm);
        for (std::size_t i = 0; i < n; ++i) q[k][i] /= r[k][k];
    }
    std::vector<double> qty(m, 0.0), a(m, 0.0);
    for (std::size_t k = 0; k < m; ++k)
        for (std::size_t i = 0; i < n; ++i) qty[k] += q[k][i] * y[i];
    for (std::size_t k = m; k-- > 0;) {
        double s = qty[k];
        for (std::size_t j = k + 1; j < m; ++j) s -= r[k][j] * a[j];
        a[k] = s / r[k][k];
    }
    return a;
}

double polynomial(const std::vector<double>& a, double x) {
    double s = 0;
    for (std::size_t k = a.size(); k-- > 0;) s = s * x + a[k];
    return s;
}

struct FitData {
    std::vector<double> t, v, points;
    FitData() {
        for (int i = 0; i < 15; ++i) {
            const double x = 0.2 * i + 0.05 * std::sin(3.0 * i);
            t.push_back(x);
            v.push_back(1.0 + 0.5 * x - 0.3 * x * x + 0.2 * std::cos(5.0 * x));
        }
        points = {-0.5, 0.0, 0.37, 1.1, 2.0, 2.85, 3.5};
    }
};

// Both fit methods against the independent solution, degrees 1 to 6, at
// points inside and outside the nodes.
TEST(PolynomialFit, MatchesIndependentLeastSquares) {
    const FitData d;
    for (int degree = 1; degree <= 6; ++degree) {
        const std::vector<double> a = least_squares(d.t, d.v, degree);
        const std::vector<double> normal = look(d.points, d.t, d.v, static_cast<int16_t>(-degree));
        const std::vector<double> svd = look(d.points, d.t, d.v, static_cast<int16_t>(-100 - degree));
        ASSERT_EQ(normal.size(), d.points.size());
        ASSERT_EQ(svd.size(), d.points.size());
        for (std::size_t k = 0; k < d.points.size(); ++k) {
            // The normal equations square the condition number of the design,
            // so they get the looser bound.
            const double expected = polynomial(a, d.points[k]);
            const double scale = std::max(1.0, std::fabs(expected));
            EXPECT_NEAR(normal[k], expected, 1e-7 * scale) << degree << " x=" << d.points[k];
            EXPECT_NEAR(svd[k], expected, 1e-10 * scale) << degree << " x=" << d.points[k];
        }
    }
}

// Data drawn from a cubic is fitted exactly by a cubic, by either method.
TEST(PolynomialFit, RecoversAnExactCubic) {
    std::vector<double> t, v;
    auto cubic = [](double x) { return 2.0 - x + 0.5 * x * x - 0.25 * x * x * x; };
    for (int i = 0; i < 9; ++i) {
        t.push_back(0.5 * i - 1.0);
        v.push_back(cubic(t.back()));
    }
    for (int16_t code : {-3, -103}) {
        const std::vector<double> r = look({-2.0, 0.3, 1.7, 4.0}, t, v, code);
        ASSERT_EQ(r.size(), 4u);
        EXPECT_NEAR(r[0], cubic(-2.0), 1e-9) << code;
        EXPECT_NEAR(r[1], cubic(0.3), 1e-9) << code;
        EXPECT_NEAR(r[2], cubic(1.7), 1e-9) << code;
        EXPECT_NEAR(r[3], cubic(4.0), 1e-9) << code;
    }
}

// Few nodes lower the degree: three nodes give the quadratic through them,
// two nodes give the straight line with extrapolation.
TEST(PolynomialFit, DegreeLoweredForFewNodes) {
    const std::vector<double> t{0, 1, 3}, v{1, 3, 2};
    auto quadratic = [&](double x) {  // Lagrange form through the three nodes
        return v[0] * (x - 1) * (x - 3) / 3.0 + v[1] * x * (x - 3) / -2.0 + v[2] * x * (x - 1) / 6.0;
    };
    for (int16_t code : {-5, -20, -2, -103, -120}) {
        for (double x : {-1.0, 0.5, 2.0, 4.0}) EXPECT_NEAR(look1(x, t, v, code), quadratic(x), 1e-10) << code;
    }
    for (int16_t code : {-5, -1, -105, -101}) EXPECT_DOUBLE_EQ(look1(3.0, {1, 2}, {10, 20}, code), 30.0) << code;
    // A straight-line fit of three nodes is the regression line, not code 4.
    const std::vector<double> a = least_squares(t, v, 1);
    EXPECT_NEAR(look1(2.0, t, v, -1), polynomial(a, 2.0), 1e-12);
}

// More than 200 nodes, or a singular system, cannot be fitted: every point is 0.
TEST(PolynomialFit, FailuresEvaluateToZero) {
    std::vector<double> t, v;
    for (int i = 0; i < 201; ++i) {
        t.push_back(0.01 * i);
        v.push_back(1.0 + t.back());
    }
    EXPECT_EQ(look({0.5, 1.5}, t, v, -2), (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(look({0.5, 1.5}, t, v, -102), (std::vector<double>{0.0, 0.0}));
    t.pop_back();
    v.pop_back();
    EXPECT_NEAR(look1(0.5, t, v, -2), 1.5, 1e-9);
    // All node times equal: the normal equations are singular.
    EXPECT_EQ(look({1.0, 2.0}, {1, 1, 1, 1}, {1, 2, 3, 4}, -2), (std::vector<double>{0.0, 0.0}));
}

// NaN node times or values never read past the table: the result keeps the
// lookup shape for every technique, and fits of such data evaluate to 0.
TEST(BadInput, NonFiniteNodes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> t{0, nan, 2, 3, nan}, v{1, 2, nan, 4, 5};
    for (int16_t code : {0, 1, 2, 3, 4, -2, -102}) {
        const std::vector<double> r = look({-1.0, 0.5, nan, 2.5, 9.0}, t, v, code);
        EXPECT_EQ(r.size(), 5u) << code;
    }
    EXPECT_EQ(look({0.5}, t, v, -2), (std::vector<double>{0.0}));
    EXPECT_EQ(look({0.5}, t, v, -102), (std::vector<double>{0.0}));
    // A NaN lookup time lies nowhere on the curve: the error value.
    EXPECT_TRUE(kedo::is_error(look1(nan, {1, 2, 4}, {10, 20, 0}, 0)));
}

}  // namespace
