// The exotic lattice: barriers against Reiner-Rubinstein as the steps grow
// (at step counts that put a node layer on the barrier), in-out parity,
// one-touches and double knock-outs against their closed forms, the knock-in
// at once, ladders as sums of their knock-outs, compounds against Geske, the
// step rules, an invalid branch probability and discrete dividends.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "exotic/qxr_api.h"
#include "exotic/reference_table.h"
#include "frame/error_value.h"
#include "options/qpr_api.h"

namespace {

using kedo::ScalarArray;
using qxr::Request;

bool is_error(double x) { return kedo::is_error(x); }
bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// One lattice, no pairing.
Request from(const qxr::Reference& ref) {
    Request rq = qxr::request_from(ref);
    rq.simulations = -1;
    return rq;
}

// The largest step count whose node layer j away from the spot lies at or
// beyond the barrier: the lattice then knocks at the barrier itself.
int32_t steps_on(double spot, double barrier, double vol, double time, int layer) {
    const double distance = std::fabs(std::log(spot / barrier));
    return static_cast<int32_t>(std::floor(layer * layer * vol * vol * time / (distance * distance)));
}

double european(const Request& rq) {
    const ScalarArray r(rq.rate), v(rq.vol), q(rq.div_rate);
    return QPR_XPRICE(r.get(), rq.spot, rq.strike, v.get(), rq.time, q.get(), rq.option_class, 0, nullptr, nullptr,
                      nullptr, 0, 0, 1, 0, 0, 0);
}

TEST(ExoticLattice, BarriersApproachReinerRubinsteinAsTheStepsGrow) {
    for (const auto& ref : qxr::reference_rows("barrier")) {
        const bool knock_in = ref.kind == 2 || ref.kind == 3;
        if (knock_in && ref.e2 != 0) continue;  // knock-in rebates: see the parity test
        SCOPED_TRACE(testing::Message() << "kind " << ref.kind << " class " << ref.option_class << " strike "
                                        << ref.strike << " rebate " << ref.e2);
        Request rq = from(ref);
        rq.steps = steps_on(ref.spot, ref.e1, ref.vol, ref.time, 3);
        const double coarse = std::fabs(rq.price() - ref.value);
        rq.steps = steps_on(ref.spot, ref.e1, ref.vol, ref.time, 6);
        const double fine = std::fabs(rq.price() - ref.value);
        EXPECT_LT(coarse, 0.03);
        EXPECT_LT(fine, 0.004);
    }
}

TEST(ExoticLattice, KnockInPlusKnockOutIsTheVanilla) {
    for (int16_t cls : {1, 0}) {
        for (double barrier : {90.0, 110.0}) {
            const int in_kind = barrier < 100 ? 2 : 3, out_kind = in_kind + 2;
            Request in, out;
            in.option_class = out.option_class = cls;
            in.div_rate = out.div_rate = 0.02;
            in.steps = out.steps = 150;
            in.exotic = {static_cast<double>(in_kind), barrier, 0};
            out.exotic = {static_cast<double>(out_kind), barrier, 0};
            EXPECT_NEAR(in.price() + out.price(), european(in), 1e-9) << cls << " " << barrier;
            // With a rebate R the knock-in is R e^{-r f} + vanilla - knock-out(R paid at the touch).
            in.exotic[2] = out.exotic[2] = 2.5;
            in.simulations = out.simulations = -1;
            out.exotic = {static_cast<double>(out_kind), barrier, 2.5};
            const double life = out(QXR_CALC_FUGIT);
            EXPECT_NEAR(in.price(), 2.5 * std::exp(-in.rate * life) + european(in) - out.price(), 1e-9);
            EXPECT_EQ(in(QXR_CALC_FUGIT), in.time);
            EXPECT_LT(life, in.time);
        }
    }
}

TEST(ExoticLattice, OneTouchesMatchTheirClosedForm) {
    for (const auto& ref : qxr::reference_rows("touch")) {
        SCOPED_TRACE(testing::Message() << "kind " << ref.kind << " barrier " << ref.strike);
        Request rq = from(ref);
        rq.exotic = {static_cast<double>(ref.kind), ref.e1};
        rq.steps = steps_on(ref.spot, ref.strike, ref.vol, ref.time, 12);
        EXPECT_NEAR(rq.price(), ref.value, 0.01 * ref.value);
    }
}

TEST(ExoticLattice, DoubleKnockOutsMatchIkedaKunitomo) {
    for (const auto& ref : qxr::reference_rows("double_barrier")) {
        SCOPED_TRACE(testing::Message() << "class " << ref.option_class << " " << ref.e1 << " " << ref.e2);
        Request rq = from(ref);
        rq.exotic = {17, ref.e2, ref.e1, 0};  // the barriers in either order
        rq.steps = steps_on(ref.spot, ref.e1, ref.vol, ref.time, 24);
        EXPECT_NEAR(rq.price(), ref.value, 0.01 * ref.value + 0.005);
    }
}

TEST(ExoticLattice, ADownAndInWhoseBarrierIsAboveTheSpotIsTheVanilla) {
    Request in;
    in.exotic = {2, 105, 3};
    in.steps = 120;
    EXPECT_NEAR(in.price(), european(in), 1e-9);
    const ScalarArray r(in.rate), v(in.vol), q(in.div_rate);
    const double vanilla_delta =
        QPR_XDELTA(r.get(), 100, 100, v.get(), 1, q.get(), 1, 0, nullptr, nullptr, nullptr, 0, 0, 1, 0, 0, 0);
    EXPECT_NEAR(in(QXR_CALC_DELTA), vanilla_delta, 1e-9);
    // Its Monte Carlo price is the vanilla's Monte Carlo price, path for path.
    Request mc_in = in, mc_vanilla = in;
    mc_in.model = mc_vanilla.model = 100;
    mc_in.simulations = mc_vanilla.simulations = 300;
    mc_in.exotic = {2, 105, 3, 0, 9};
    mc_vanilla.exotic = {-1, 0, 0, 0, 9};
    EXPECT_TRUE(same_bits(mc_in.price(), mc_vanilla.price()));
}

TEST(ExoticLattice, ALadderIsTheSumOfItsKnockOutsInForwardValue) {
    // A call struck at 100 with rungs 105, 110, 120: up-and-outs at each rung
    // paying the rung's gain, and a plain call on the last level, each valued
    // at rate 0 and dividend rate q - r, then discounted.
    const double r = 0.05, q = 0.01, T = 1;
    Request ladder;
    ladder.rate = r;
    ladder.div_rate = q;
    ladder.steps = 90;
    ladder.simulations = -1;
    ladder.exotic = {9, 0, 105, 110, 0, 120, 120, 120, 120, 120, 120, 120, 120};
    struct Part {
        double strike, barrier, rebate;
    };
    const Part parts[] = {{100, 105, 5}, {105, 110, 5}, {110, 120, 10}, {120, 9999999999.0, 9999999999.0 - 120}};
    double sum = 0;
    for (const Part& p : parts) {
        Request c = ladder;
        c.rate = 0;
        c.div_rate = q - r;
        c.strike = p.strike;
        c.exotic = {5, p.barrier, p.rebate};
        sum += c.price();
    }
    EXPECT_NEAR(ladder.price(), sum / std::exp(r * T), 1e-9);
    // A rung already passed (at or below the spot) adds its gain directly.
    Request passed = ladder;
    passed.spot = 107;
    const double direct = 5.0;
    double rest = 0;
    for (const Part& p : {Part{105, 110, 5}, Part{110, 120, 10}, Part{120, 9999999999.0, 9999999999.0 - 120}}) {
        Request c = passed;
        c.rate = 0;
        c.div_rate = q - r;
        c.strike = p.strike;
        c.exotic = {5, p.barrier, p.rebate};
        rest += c.price();
    }
    EXPECT_NEAR(passed.price(), (direct + rest) / std::exp(r * T), 1e-9);
    EXPECT_EQ(ladder(QXR_CALC_FUGIT), T);
}

TEST(ExoticLattice, CompoundsApproachGeske) {
    for (const auto& ref : qxr::reference_rows("compound")) {
        SCOPED_TRACE(testing::Message() << "class " << ref.option_class << " on class " << ref.e3 << " strike "
                                        << ref.strike);
        Request rq = from(ref);
        // Underlying struck at e[1], living e[2] after expiry, of class e[3],
        // valued by the European closed form (model 0 in e[5]).
        rq.exotic = {8, ref.e1, ref.e2, ref.e3, 1, 0};
        rq.steps = 200;
        const double coarse = std::fabs(rq.price() - ref.value);
        rq.steps = 800;
        const double fine = std::fabs(rq.price() - ref.value);
        EXPECT_LT(coarse, 0.006);
        EXPECT_LT(fine, 0.0015);
    }
}

TEST(ExoticLattice, StepCountsKeepTheirParityWithinThreeToFiveThousand) {
    Request rq;
    rq.exotic = {4, 90, 0};
    rq.simulations = -1;
    const auto price_at = [&](int32_t steps) {
        Request s = rq;
        s.steps = steps;
        return s.price();
    };
    EXPECT_TRUE(same_bits(price_at(2), price_at(4)));
    EXPECT_TRUE(same_bits(price_at(-2), price_at(4)));
    EXPECT_TRUE(same_bits(price_at(1), price_at(3)));
    // Above 5,000 the request is capped at 5,000 steps, or 4,999 with the
    // pairing of 4,999 and 5,000.
    EXPECT_TRUE(same_bits(price_at(10001), price_at(5000)));
    rq.simulations = 0;
    EXPECT_TRUE(same_bits(price_at(10001), price_at(4999)));
}

TEST(ExoticLattice, ABranchProbabilityOutsideZeroToOneFails) {
    Request rq;
    rq.rate = 5;
    rq.vol = 0.01;
    rq.steps = 10;
    rq.exotic = {4, 50, 0};
    for (double x : rq.all()) EXPECT_TRUE(is_error(x));
}

TEST(ExoticLattice, TheAmericanIsWorthAtLeastTheEuropeanAndMatchesTheOptionsTree) {
    Request american, euro;
    american.option_class = euro.option_class = 0;
    american.steps = euro.steps = 400;
    american.exotic = {-2};
    euro.exotic = {-1};
    const double a = american.price(), e = euro.price();
    EXPECT_GT(a, e);
    EXPECT_NEAR(e, european(euro), 0.01);
    const ScalarArray r(0.05), v(0.2), q(0.0);
    const double tree = QPR_XPRICE(r.get(), 100, 100, v.get(), 1, q.get(), 0, 1, nullptr, nullptr, nullptr, 0, 800,
                                   1, 0, 0, 0);
    EXPECT_NEAR(a, tree, 0.01);
    EXPECT_LT(american(QXR_CALC_FUGIT), 1.0);
}

TEST(ExoticLattice, DiscreteDividendsComeOffTheSpotInEscrow) {
    // A European call on the lattice with cash dividends (present-valued type 1,
    // today's money type 3) and a percentage dividend, against the options
    // add-in's closed form.
    for (int32_t type : {1, 3, 2}) {
        Request rq;
        rq.steps = 400;
        rq.div_amounts = {2.0, 1.5};
        rq.div_times = {0.3, 0.7};
        const auto e = qxr::row({-1});
        const auto a = qxr::row(rq.div_amounts), t = qxr::row(rq.div_times);
        const double lattice = QXR_CALC_ALL(0.05, 100, 100, 0.2, 1, 0, 1, 1, e.get(), 400, 0, a.get(), t.get(), type,
                                            0, 0, 0, 0)->values[0];
        const ScalarArray r(0.05), v(0.2), q(0.0);
        const double closed = QPR_XPRICE(r.get(), 100, 100, v.get(), 1, q.get(), 1, 0, a.get(), t.get(), nullptr, 0,
                                         0, type, 0, 0, 0);
        EXPECT_NEAR(lattice, closed, 0.01) << type;
    }
}

}  // namespace
