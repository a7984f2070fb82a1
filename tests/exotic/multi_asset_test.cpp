// Correlated multi-asset draws: the Cholesky factor against numpy's, read from
// the upper triangle of a table or of the covariance store, pivots that are
// not positive, the correlation of many draws against the table, the shape of
// the forward prices, arguments left unchanged, bad tables, and the store's
// sizes, index swap and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "exotic/qxr_api.h"
#include "exotic/reference_table.h"
#include "frame/error_value.h"

namespace {

bool is_error(double x) { return kedo::is_error(x); }

struct Result {
    std::size_t rows = 0, columns = 0;
    std::vector<double> values;
};

Result copy(const NumArray* a) {
    Result r;
    r.rows = a->rows;
    r.columns = a->columns;
    r.values.assign(a->values, a->values + r.rows * r.columns);
    return r;
}

// One draw: forwards as a row, the table n x n (or none), the draws as a row.
Result draw(const std::vector<double>& forwards, const std::vector<double>* table, std::size_t n,
            const std::vector<double>& z) {
    const auto f = qxr::row(forwards), d = qxr::row(z);
    kedo::OwnedArray t;
    if (table) t = qxr::array(n, n, *table);
    return copy(QELT_MULTIASSET_MC(f.get(), table ? t.get() : nullptr, d.get()));
}

struct Matrix {
    std::size_t n = 0;
    std::vector<double> covariance, factor;  // row-major n x n
};

// tests/data/cholesky_reference.csv (numpy.linalg.cholesky).
std::map<std::string, Matrix> reference_matrices() {
    std::map<std::string, Matrix> out;
    std::vector<std::tuple<std::string, std::size_t, std::size_t, double, double>> cells;
    for (const std::string& line : qxr::data_lines("cholesky_reference.csv")) {
        std::istringstream s(line);
        std::string name;
        std::size_t i, j;
        double a, l;
        s >> name >> i >> j >> a >> l;
        cells.emplace_back(name, i, j, a, l);
        Matrix& m = out[name];
        m.n = std::max(m.n, i + 1);
    }
    for (auto& [name, m] : out) {
        m.covariance.assign(m.n * m.n, 0.0);
        m.factor.assign(m.n * m.n, 0.0);
    }
    for (const auto& [name, i, j, a, l] : cells) {
        Matrix& m = out[name];
        m.covariance[i * m.n + j] = a;
        m.factor[i * m.n + j] = l;
    }
    EXPECT_EQ(out.size(), 2u);
    return out;
}

// The factor as the draws show it: with unit forwards and the k-th unit
// draw, value c is exp(L[c][k]).
std::vector<double> factor_through_draws(std::size_t n, const std::vector<double>* table) {
    std::vector<double> l(n * n);
    const std::vector<double> ones(n, 1.0);
    for (std::size_t k = 0; k < n; ++k) {
        std::vector<double> z(n, 0.0);
        z[k] = 1.0;
        const Result r = draw(ones, table, n, z);
        for (std::size_t c = 0; c < n; ++c) l[c * n + k] = std::log(r.values[c]);
    }
    return l;
}

TEST(MultiAssetDraws, TheFactorIsNumpysCholeskyFactor) {
    for (const auto& [name, m] : reference_matrices()) {
        SCOPED_TRACE(name);
        const std::vector<double> l = factor_through_draws(m.n, &m.covariance);
        for (std::size_t i = 0; i < m.n * m.n; ++i) EXPECT_NEAR(l[i], m.factor[i], 1e-14) << i;
        // A general draw: F_c exp(sum_i L[c][i] z_i).
        const std::vector<double> forwards = {100, 50, 20, 80, 10}, z = {0.3, -1.2, 0.7, 2.1, -0.4};
        const Result r =
            draw({forwards.begin(), forwards.begin() + m.n}, &m.covariance, m.n, {z.begin(), z.begin() + m.n});
        for (std::size_t c = 0; c < m.n; ++c) {
            double e = 0.0;
            for (std::size_t i = 0; i <= c; ++i) e += m.factor[c * m.n + i] * z[i];
            EXPECT_NEAR(r.values[c] / (forwards[c] * std::exp(e)), 1.0, 1e-14) << c;
        }
    }
}

TEST(MultiAssetDraws, OnlyTheUpperTriangleIsReadFromATableOrTheStore) {
    const Matrix m = reference_matrices()["equities5"];
    const std::vector<double> forwards = {100, 50, 20, 80, 10}, z = {0.3, -1.2, 0.7, 2.1, -0.4};
    const Result from_table = draw(forwards, &m.covariance, m.n, z);
    std::vector<double> upper = m.covariance;
    for (std::size_t i = 0; i < m.n; ++i)
        for (std::size_t j = 0; j < i; ++j) upper[i * m.n + j] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(draw(forwards, &upper, m.n, z).values, from_table.values);
    // The store filled from either triangle: (i, j) with i > j lands on (j, i).
    ASSERT_EQ(QXR_INITIALISE_COVAR(static_cast<int32_t>(m.n)), 5);
    for (int32_t i = 0; i < 5; ++i)
        for (int32_t j = i; j < 5; ++j) {
            const double a = m.covariance[static_cast<std::size_t>(i) * m.n + static_cast<std::size_t>(j)];
            ASSERT_EQ((i + j) % 2 ? QXR_STORE_IN_COVAR(j, i, a) : QXR_STORE_IN_COVAR(i, j, a), 1);
        }
    EXPECT_EQ(draw(forwards, nullptr, 0, z).values, from_table.values);
    const auto empty = qxr::array(0, 0, {});
    const auto f = qxr::row(forwards), d = qxr::row(z);
    EXPECT_EQ(copy(QELT_MULTIASSET_MC(f.get(), empty.get(), d.get())).values, from_table.values);
    // Drawing from the store leaves it as it was.
    EXPECT_EQ(draw(forwards, nullptr, 0, z).values, from_table.values);
    QXR_INITIALISE_COVAR(0);
}

TEST(MultiAssetDraws, PivotsThatAreNotPositiveGiveZeroColumns) {
    const std::vector<double> f = {100, 50, 20}, z = {0.4, -1.1, 0.9};
    struct Case {
        const char* name;
        std::size_t n;
        std::vector<double> table;
        std::vector<double> exponents;  // sum_i L[c][i] z_i
    } cases[] = {
        // Two identical assets: the second pivot is 0, so the second asset
        // moves with the first alone and L[2][1] is 0.
        {"singular", 3, {1, 1, 0.5, 1, 1, 0.5, 0.5, 0.5, 1}, {0.4, 0.4, 0.5 * 0.4 + std::sqrt(0.75) * 0.9}},
        // Correlation 2: the pivot 1 - 4 is negative.
        {"negative pivot", 2, {1, 2, 2, 1}, {0.4, 2 * 0.4}},
        // A first variance of 0: the first column is 0, the second asset
        // keeps its own term.
        {"zero variance", 2, {0, 1, 1, 4}, {0.0, 2 * -1.1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = draw({f.begin(), f.begin() + c.n}, &c.table, c.n, {z.begin(), z.begin() + c.n});
        ASSERT_EQ(r.values.size(), c.n);
        for (std::size_t i = 0; i < c.n; ++i) EXPECT_NEAR(r.values[i] / (f[i] * std::exp(c.exponents[i])), 1.0, 1e-14);
    }
}

// Standard normal deviates by Box and Muller on a fixed 64-bit Mersenne
// twister: the same sequence on every platform.
class Normals {
public:
    double operator()() {
        if (has_spare_) {
            has_spare_ = false;
            return spare_;
        }
        const double u1 = (static_cast<double>(gen_() >> 11) + 0.5) / 9007199254740992.0;
        const double u2 = static_cast<double>(gen_() >> 11) / 9007199254740992.0;
        const double r = std::sqrt(-2.0 * std::log(u1)), t = 2.0 * M_PI * u2;
        spare_ = r * std::sin(t);
        has_spare_ = true;
        return r * std::cos(t);
    }

private:
    std::mt19937_64 gen_{20240115};
    double spare_ = 0.0;
    bool has_spare_ = false;
};

TEST(MultiAssetDraws, ManyDrawsHaveTheTablesCovariance) {
    const Matrix m = reference_matrices()["equities5"];
    const std::size_t n = m.n, draws = 20000;
    const std::vector<double> forwards = {100, 50, 20, 80, 10};
    const auto t = qxr::array(n, n, m.covariance), f = qxr::row(forwards);
    auto z = qxr::row(std::vector<double>(n));
    Normals normal;
    std::vector<double> sum(n, 0.0), cross(n * n, 0.0);
    for (std::size_t k = 0; k < draws; ++k) {
        for (std::size_t i = 0; i < n; ++i) z.get()->values[i] = normal();
        const NumArray* r = QELT_MULTIASSET_MC(f.get(), t.get(), z.get());
        std::vector<double> x(n);
        for (std::size_t i = 0; i < n; ++i) x[i] = std::log(r->values[i] / forwards[i]);
        for (std::size_t i = 0; i < n; ++i) {
            sum[i] += x[i];
            for (std::size_t j = 0; j < n; ++j) cross[i * n + j] += x[i] * x[j];
        }
    }
    const double N = static_cast<double>(draws);
    for (std::size_t i = 0; i < n; ++i) {
        const double vi = m.covariance[i * n + i];
        EXPECT_LT(std::fabs(sum[i] / N), 4.0 * std::sqrt(vi / N)) << i;
        for (std::size_t j = 0; j < n; ++j) {
            const double vj = m.covariance[j * n + j];
            const double cov = cross[i * n + j] / N - sum[i] / N * sum[j] / N;
            const double want = m.covariance[i * n + j];
            // Four standard errors of a sample covariance of normal variables.
            EXPECT_NEAR(cov, want, 4.0 * std::sqrt((vi * vj + want * want) / N)) << i << "," << j;
        }
    }
}

TEST(MultiAssetDraws, LeavesEveryArgumentAsItWas) {
    const Matrix m = reference_matrices()["rates3"];
    std::vector<double> table = m.covariance;
    table[3] = 7.0;  // a lower triangle that disagrees with the upper one
    const auto t = qxr::array(3, 3, table), f = qxr::row({1.0, 2.0, 3.0}), z = qxr::row({0.5, -0.5, 1.5});
    std::vector<unsigned char> before_t(sizeof(NumArray) + 9 * sizeof(double)), before_f(sizeof(NumArray) + 24),
        before_z(sizeof(NumArray) + 24);
    std::memcpy(before_t.data(), t.get(), before_t.size());
    std::memcpy(before_f.data(), f.get(), before_f.size());
    std::memcpy(before_z.data(), z.get(), before_z.size());
    const Result first = copy(QELT_MULTIASSET_MC(f.get(), t.get(), z.get()));
    EXPECT_EQ(std::memcmp(before_t.data(), t.get(), before_t.size()), 0);
    EXPECT_EQ(std::memcmp(before_f.data(), f.get(), before_f.size()), 0);
    EXPECT_EQ(std::memcmp(before_z.data(), z.get(), before_z.size()), 0);
    EXPECT_EQ(copy(QELT_MULTIASSET_MC(f.get(), t.get(), z.get())).values, first.values);
    // A previous result passed back as the forward prices.
    const NumArray* previous = QELT_MULTIASSET_MC(f.get(), t.get(), z.get());
    const Result again = copy(QELT_MULTIASSET_MC(previous, t.get(), z.get()));
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(again.values[c], first.values[c] * first.values[c] / (c + 1.0), 1e-12);
}

TEST(MultiAssetDraws, TheResultTakesTheShapeOfTheForwardPrices) {
    const std::vector<double> table = {0.04, 0.01, 0.01, 0.09};
    const auto t = qxr::array(2, 2, table), z = qxr::row({1.0, -1.0});
    const struct { std::size_t rows, columns; } shapes[] = {{1, 2}, {2, 1}, {2, 2}, {1, 5}};
    const Result plain = draw({100, 50}, &table, 2, {1.0, -1.0});
    for (const auto& s : shapes) {
        const auto f = qxr::array(s.rows, s.columns, {100, 50, 7, 8, 9});
        const Result r = copy(QELT_MULTIASSET_MC(f.get(), t.get(), z.get()));
        EXPECT_EQ(r.rows, s.rows);
        EXPECT_EQ(r.columns, s.columns);
        ASSERT_EQ(r.values.size(), s.rows * s.columns);
        EXPECT_EQ(r.values[0], plain.values[0]);
        EXPECT_EQ(r.values[1], plain.values[1]);
        // Forwards beyond the assets get no draw.
        for (std::size_t i = 2; i < r.values.size(); ++i) EXPECT_TRUE(is_error(r.values[i]));
    }
}

TEST(MultiAssetDraws, BadTablesAndShortArraysGiveErrorValues) {
    QXR_INITIALISE_COVAR(0);
    struct Case {
        const char* name;
        std::size_t forwards, table_rows, table_columns, draws;
    } cases[] = {
        {"not square", 3, 2, 3, 3},     {"square but wider", 3, 3, 4, 4},   {"short draws", 3, 3, 3, 2},
        {"short forwards", 2, 3, 3, 3}, {"no table, no store", 3, 0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = qxr::row(std::vector<double>(c.forwards, 100.0));
        const auto t = qxr::array(c.table_rows, c.table_columns, std::vector<double>(12, 0.04));
        const auto z = qxr::row(std::vector<double>(c.draws, 0.5));
        const Result r = copy(QELT_MULTIASSET_MC(f.get(), c.table_rows ? t.get() : nullptr, z.get()));
        EXPECT_EQ(r.values.size(), c.forwards);
        for (double x : r.values) EXPECT_TRUE(is_error(x));
    }
    // No forward prices: no shape to take, one error value.
    const auto t = qxr::array(1, 1, {0.04}), z = qxr::row({0.5});
    const auto no_values = qxr::array(0, 0, {});
    for (const NumArray* f : {static_cast<const NumArray*>(nullptr), static_cast<const NumArray*>(no_values.get())}) {
        const Result r = copy(QELT_MULTIASSET_MC(f, t.get(), z.get()));
        ASSERT_EQ(r.values.size(), 1u);
        EXPECT_TRUE(is_error(r.values[0]));
    }
    // More than 5,000 assets from the store.
    ASSERT_EQ(QXR_INITIALISE_COVAR(5001), 5001);
    const auto f = qxr::row(std::vector<double>(5001, 1.0));
    const auto many = qxr::row(std::vector<double>(5001, 0.0));
    const Result r = copy(QELT_MULTIASSET_MC(f.get(), nullptr, many.get()));
    EXPECT_EQ(r.values.size(), 5001u);
    for (double x : r.values) ASSERT_TRUE(is_error(x));
    EXPECT_EQ(QXR_INITIALISE_COVAR(0), 0);
}

TEST(CovarianceStore, SizesSwapsAndRefusals) {
    const std::vector<double> f = {1, 1, 1}, unit1 = {0, 1, 0};
    // Nothing stored yet: refusals.
    EXPECT_EQ(QXR_INITIALISE_COVAR(0), 0);
    EXPECT_EQ(QXR_STORE_IN_COVAR(0, 0, 1.0), 0);
    ASSERT_EQ(QXR_INITIALISE_COVAR(3), 3);
    for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(QXR_STORE_IN_COVAR(i, i, 1.0), 1);
    // Row 2, column 1 is stored at row 1, column 2: L[2][1] = 0.5.
    EXPECT_EQ(QXR_STORE_IN_COVAR(2, 1, 0.5), 1);
    EXPECT_NEAR(std::log(draw(f, nullptr, 0, unit1).values[2]), 0.5, 1e-15);
    EXPECT_EQ(QXR_STORE_IN_COVAR(1, 2, 0.3), 1);  // the same cell
    EXPECT_NEAR(std::log(draw(f, nullptr, 0, unit1).values[2]), 0.3, 1e-15);
    const struct {
        int32_t row, col;
    } refused[] = {{3, 0}, {0, 3}, {-1, 2}, {2, -1}, {-1, -1}, {5, 7}, {INT32_MIN, 0}, {0, INT32_MAX}};
    for (const auto& r : refused) EXPECT_EQ(QXR_STORE_IN_COVAR(r.row, r.col, 9.0), 0) << r.row << "," << r.col;
    EXPECT_NEAR(std::log(draw(f, nullptr, 0, unit1).values[2]), 0.3, 1e-15);
    // A new initialisation replaces the store with zeros.
    ASSERT_EQ(QXR_INITIALISE_COVAR(3), 3);
    EXPECT_EQ(draw(f, nullptr, 0, unit1).values, f);
    // Negative rows count as 0; too many rows give -1; either way no store.
    const struct { int32_t rows, answer; } sizes[] = {{-5, 0}, {INT32_MIN, 0}, {65536, -1}, {INT32_MAX, -1}};
    for (const auto& s : sizes) {
        ASSERT_EQ(QXR_INITIALISE_COVAR(3), 3);
        EXPECT_EQ(QXR_INITIALISE_COVAR(s.rows), s.answer) << s.rows;
        EXPECT_EQ(QXR_STORE_IN_COVAR(0, 0, 1.0), 0) << s.rows;
        EXPECT_TRUE(is_error(draw(f, nullptr, 0, unit1).values[0])) << s.rows;
    }
    EXPECT_EQ(QXR_INITIALISE_COVAR(1), 1);
    EXPECT_EQ(QXR_STORE_IN_COVAR(0, 0, 0.04), 1);
    EXPECT_NEAR(draw({2.0}, nullptr, 0, {1.0}).values[0], 2.0 * std::exp(0.2), 1e-14);
    QXR_INITIALISE_COVAR(0);
}

}  // namespace
