// The vectors and packed matrices of the estimator, its Cholesky inversion,
// and the line search on functions whose minimum is known.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "garch/line_search.h"
#include "garch/linear_algebra.h"

// The allocation-failure tests ask for more memory than exists: under the
// address sanitizer such a request must come back empty, as it does without.
// The sanitizer runtime looks this up in the program's exported symbols.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace kedo::garch {
namespace {

TEST(GarchVectors, ValueSemantics) {
    Vector a(3, 1.5);
    Vector b = a;
    b[0] = 2.0;
    EXPECT_EQ(a[0], 1.5);
    Vector big(100, 0.25);  // on the heap
    Vector copy = big;
    copy[99] = 1.0;
    EXPECT_EQ(big[99], 0.25);
    Vector moved = std::move(copy);
    EXPECT_EQ(moved.size(), 100u);
    EXPECT_EQ(moved[99], 1.0);
    a = big;
    EXPECT_EQ(a.size(), 100u);
    a = Vector(2, 7.0);
    EXPECT_EQ(a.size(), 2u);
    EXPECT_EQ(a[1], 7.0);
}

TEST(GarchVectors, FailedAllocationsReportAndLeaveEmpty) {
    testing::internal::CaptureStdout();
    Vector small(5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // only a real failure writes
    testing::internal::CaptureStdout();
    Vector v(SIZE_MAX / 16);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERR: failure in allocating array\n");
    EXPECT_TRUE(v.empty());
    testing::internal::CaptureStdout();
    PackedMatrix m(SIZE_MAX / 64);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERR: failure allocating array\n");
    EXPECT_EQ(m.dim(), 0u);
    testing::internal::CaptureStdout();
    PackedMatrix wraps(SIZE_MAX / 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERR: failure allocating array\n");
    EXPECT_EQ(wraps.dim(), 0u);
}

TEST(GarchPackedMatrix, OuterProductsAndProducts) {
    PackedMatrix m(3);
    const double s[3] = {1, 2, 3};
    m.add_outer(s);
    m.add_outer(s);
    m.scale(0.5);
    EXPECT_EQ(m.at(2, 1), 6.0);
    EXPECT_EQ(m.at(1, 2), 6.0);
    EXPECT_EQ(m.data()[5], 9.0);  // (2, 2) is the last of the packed triangle
    double y[3];
    m.multiply(s, y);
    EXPECT_EQ(y[0], 14.0);
    EXPECT_EQ(y[2], 42.0);
}

TEST(GarchPackedMatrix, CholeskyInverse) {
    // Source: a symmetric positive definite matrix and its inverse, checked
    // by M M^-1 = I.
    const double values[4][4] = {{4, 2, 0.6, 0.2}, {2, 5, 1, 0.5}, {0.6, 1, 3, 0.4}, {0.2, 0.5, 0.4, 2}};
    PackedMatrix m(4), inverse;
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j <= i; ++j) m.at(i, j) = values[i][j];
    ASSERT_TRUE(cholesky_inverse(m, inverse));
    ASSERT_EQ(inverse.dim(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j) {
            double sum = 0;
            for (std::size_t k = 0; k < 4; ++k) sum += values[i][k] * inverse.at(k, j);
            EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-14) << i << j;
        }
}

TEST(GarchPackedMatrix, NotPositiveDefiniteIsRefused) {
    struct Case {
        const char* what;
        double a, b, c;  // [[a, b], [b, c]]
    };
    const Case cases[] = {
        {"singular", 1, 1, 1}, {"indefinite", 1, 2, 1}, {"zero", 0, 0, 0}, {"negative pivot", -1, 0, 1},
        {"not a number", NAN, 0, 1},
    };
    for (const Case& c : cases) {
        PackedMatrix m(2), inverse;
        m.at(0, 0) = c.a;
        m.at(1, 0) = c.b;
        m.at(1, 1) = c.c;
        EXPECT_FALSE(cholesky_inverse(m, inverse)) << c.what;
    }
}

// Runs the search on f until done; returns the last step evaluated and
// counts the evaluations.
double minimise(double (*f)(double), double tolerance, int& evaluations) {
    LineSearch search(tolerance);
    evaluations = 0;
    double last = 0;
    for (int pass = 0; pass < 300 && !search.done(); ++pass) {
        last = search.requested();
        search.feed(f(last));
        ++evaluations;
    }
    return last;
}

TEST(GarchLineSearch, FindsTheMinimumOfAParabolaAndBeyond) {
    struct Case {
        const char* what;
        double (*f)(double);
        double minimum;
    };
    const Case cases[] = {
        {"inside the first bracket", [](double x) { return (x - 3.7) * (x - 3.7); }, 3.7},
        {"beyond it, by expansion", [](double x) { return (x - 60.0) * (x - 60.0) + 2; }, 60.0},
        {"behind the start", [](double x) { return (x + 4.0) * (x + 4.0); }, -4.0},
        {"a quartic", [](double x) { return std::pow(x - 1.3, 4) + 0.1 * (x - 1.3) * (x - 1.3); }, 1.3},
        {"a smooth non-parabola", [](double x) { return std::cosh(x - 0.8); }, 0.8},
    };
    for (const Case& c : cases) {
        for (double tolerance : {1e-3, 1e-6}) {
            int evaluations = 0;
            const double x = minimise(c.f, tolerance, evaluations);
            EXPECT_NEAR(x, c.minimum, 20 * tolerance * std::max(1.0, std::fabs(c.minimum)))
                << c.what << " at " << tolerance;
            EXPECT_LT(evaluations, 60) << c.what;
        }
    }
}

TEST(GarchLineSearch, FlatStartMovesTheSecondPointOut) {
    LineSearch search(1e-3);
    EXPECT_EQ(search.requested(), 0.0);
    search.feed(1.0);
    EXPECT_EQ(search.requested(), 10.0);
    search.feed(1.0);  // as flat as the start: b moves out to 10 + G 10
    EXPECT_DOUBLE_EQ(search.requested(), 10.0 + LineSearch::expansion * 10.0);
    EXPECT_TRUE(search.bracketing());
    search.feed(0.5);
    EXPECT_TRUE(search.bracketing());
}

}  // namespace
}  // namespace kedo::garch
