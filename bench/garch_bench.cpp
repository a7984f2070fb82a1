// Cost of the GARCH add-in's hot paths on 2500 simulated closes: one
// likelihood and one score pass of OGARCH against an inline GARCH(1,1)-M
// recursion computing the likelihood and its analytic scores in one loop,
// QHR_ESTIMATOR for each model (with its iterations and likelihood passes
// per fit), and QHR_NORMAL_RANDOM for 65,535 values against an inline loop
// of the same generator and sampler; QHR_CALC_PRICE for an OGARCH vanilla on
// 10,000 antithetic pairs of 252 steps against an inline loop of the same
// generator, one variance update and one log-price step per path step; and
// the single-precision lattice at 1000 steps against an inline induction
// over the same nodes, and the lattice routine on its AVX2 path against its
// scalar path. A summary of ratios follows the run; the targets are 2x their
// floors (1.5x for the lattice), on the medians of five repetitions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "bench/median.h"
#include "frame/vector_unit.h"
#include "garch/bhhh_estimator.h"
#include "garch/early_exercise.h"
#include "garch/garch_model.h"
#include "garch/qhr_api.h"
#include "garch/random.h"

namespace {

namespace gh = kedo::garch;

// 2500 closes give 2499 returns, which is the count per_return divides by.
constexpr std::size_t kCloses = 2500;
// The annual rate and volatility become per-close figures by way of the 252 closes a year: 0.05 /
// 252 for the rate and 0.16 * 0.16 / 252, about 1.02e-4, for the starting variance.
constexpr double kRate = 0.05, kCloses_per_year = 252.0, kStartVol = 0.16;
constexpr int kRandomCount = 65535;

// Parameters each series is simulated with, in the models' order.
const std::vector<double> kTrue[3] = {
    {2.0e-6, 0.08, 0.90, 0.05},
    {2.0e-6, 0.5, 0.06, 0.90, 0.05},
    {-0.276, 0.97, -0.05, 0.15, 0.05},
};

// Closes under the model's own recursion, driven by the add-in's sampler.
std::vector<double> simulate(int code) {
    // Model codes run from 1 to 3, so every table lookup subtracts one; a code of 0 would read
    // before the array.
    const std::vector<double>& th = kTrue[code - 1];
    // The fixed seed, shifted by the code, gives each model its own series and the same one on
    // every run.
    gh::TauswortheGenerator generator(20240613u + static_cast<uint32_t>(code));
    gh::NormalSampler sampler(generator);
    // c is the mean of |z| for a standard normal, about 0.798, so the absolute-value term of model
    // 3 averages zero.
    const double rf = kRate / kCloses_per_year, c = std::sqrt(2 / std::numbers::pi);
    // state is the variance for models 1 and 2 but the log variance for model 3, which starts at
    // its long-run mean: -0.276 / (1 - 0.97) = -9.2, and exp(-9.2) is about 1e-4, close to the
    // others' start.
    double state = code == 3 ? th[0] / (1 - th[1]) : 1e-4, z = 0.0;
    std::vector<double> prices = {100.0};
    // The loop makes 2999 steps. The first 500 only let the variance settle and add no price; the
    // other 2499 join the opening 100 to make 2500 closes.
    for (std::size_t t = 0; t + 1 < kCloses + 500; ++t) {
        // z is still the previous step's shock here, and zero on the first step, so the variance
        // depends on the past alone. Drawing the new z before this update would break that.
        if (code == 1) state = th[0] + (th[1] * z * z + th[2]) * state;
        if (code == 2) state = th[0] + (th[3] + th[2] * (z - th[1]) * (z - th[1])) * state;
        if (code == 3) state = th[0] + th[1] * state + th[2] * z + th[3] * (std::fabs(z) - c);
        const double h = code == 3 ? std::exp(state) : state, s = std::sqrt(h);
        z = sampler.next_normal();
        // The last parameter is the risk premium, added to the shock in units of s. The likelihood
        // floor below solves this same equation for z.
        if (t >= 500) prices.push_back(prices.back() * std::exp(rf + s * (z + th.back()) - h / 2));
    }
    return prices;
}

// The first call simulates all three series and later calls return the stored ones. Callers ask
// for them before their timing loops, so the simulation is not timed.
const std::vector<double>& closes(int code) {
    static const std::vector<double> series[3] = {simulate(1), simulate(2), simulate(3)};
    return series[code - 1];
}

std::vector<double> returns_of(const std::vector<double>& p) {
    std::vector<double> r;
    // Testing t + 1 < size instead of t < size - 1 keeps an empty series from wrapping the
    // unsigned size around.
    for (std::size_t t = 0; t + 1 < p.size(); ++t) r.push_back(std::log(p[t + 1] / p[t]));
    return r;
}

std::unique_ptr<gh::GarchModel> model_on(int code) {
    auto m = gh::create_model(code);
    const std::vector<double> r = returns_of(closes(code));
    // The starting variance and a zero starting shock are the values the inline floor begins with,
    // so both run the recursion from the same state.
    const gh::Vector v(1, kStartVol * kStartVol / kCloses_per_year), z(1, 0.0);
    m->set_data(gh::Vector(r.data(), r.size()), v, z, kRate, kCloses_per_year);
    return m;
}

// An inverted, iteration-invariant rate comes out as seconds of CPU time per item, in spite of the
// ns in the counter's name; RatioReporter multiplies by 1e9 when it collects it.
void per_return(benchmark::State& state) {
    state.counters["ns_per_return"] = benchmark::Counter(
        static_cast<double>(kCloses - 1), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The floor: the OGARCH recursion, its log-likelihood and its four analytic
// scores in one loop with everything in registers.
void Floor_InlineLikelihoodAndScores(benchmark::State& state) {
    const std::vector<double> r = returns_of(closes(1));
    const double w = 2e-6, a = 0.08, b = 0.9, lambda = 0.05, rf = kRate / kCloses_per_year;
    for (auto _ : state) {
        double h = kStartVol * kStartVol / kCloses_per_year, z = 0.0, sum = 0.0;
        double dh[4] = {0, 0, 0, 0}, dz[4] = {0, 0, 0, 0}, g[4] = {0, 0, 0, 0};
        for (double rt : r) {
            // The derivative of the next variance has a part through the old variance (bb) and a
            // part through the old shock (aa * h). dh, h and z must all still hold the previous
            // step's values until the line that updates h.
            const double bb = a * z * z + b, aa = 2 * a * z;
            for (int k = 0; k < 4; ++k) dh[k] = bb * dh[k] + aa * h * dz[k];
            // These are the direct derivatives with respect to w, a and b. lambda has none, as it
            // reaches the variance only through z.
            dh[0] += 1.0;
            dh[1] += z * z * h;
            dh[2] += h;
            h = w + bb * h;
            const double s = std::sqrt(h);
            // Recovers the shock from the return, the inverse of the price step in simulate.
            z = (rt - rf) / s + s / 2 - lambda;
            // Apart from a constant, this sum is minus twice the log-likelihood; the scores in g
            // are those of the log-likelihood itself, hence the halves there.
            sum += std::log(h) + z * z;
            // f is the derivative of z with respect to h, with the return eliminated by means of z
            // itself.
            const double f = (s - z - lambda) / (2 * h);
            for (int k = 0; k < 4; ++k) {
                // lambda, at index 3, is also subtracted directly in z, which adds the -1.
                dz[k] = dh[k] * f - (k == 3 ? 1.0 : 0.0);
                g[k] += -z * dz[k] - dh[k] / (2 * h);
            }
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(g);
    }
    per_return(state);
}
BENCHMARK(Floor_InlineLikelihoodAndScores)->Repetitions(5);

const gh::Vector& ogarch_theta() {
    // Built once, so the timed loops do not pay for making the parameter vector.
    static const gh::Vector theta(kTrue[0].data(), kTrue[0].size());
    return theta;
}

void OGarch_LogLikelihood(benchmark::State& state) {
    auto m = model_on(1);
    for (auto _ : state) benchmark::DoNotOptimize(m->log_likelihood(ogarch_theta()));
    per_return(state);
}
BENCHMARK(OGarch_LogLikelihood)->Repetitions(5);

void OGarch_TotalScore(benchmark::State& state) {
    auto m = model_on(1);
    for (auto _ : state) {
        const gh::Vector s = m->total_score(ogarch_theta());
        benchmark::DoNotOptimize(s[0]);
    }
    per_return(state);
}
BENCHMARK(OGarch_TotalScore)->Repetitions(5);

void QHR_ESTIMATOR_Model(benchmark::State& state) {
    const int code = static_cast<int>(state.range(0));
    const kedo::OwnedArray p = qhr::column(closes(code));
    double iterations = 0;
    for (auto _ : state) {
        const NumArray* r = QHR_ESTIMATOR(p.get(), code, kRate, kCloses_per_year, kStartVol, 0.0, nullptr);
        // A result that does not have two columns is shown as -1 iterations, and values[3] is not
        // read.
        iterations = r->columns == 2 ? r->values[3] : -1;
        benchmark::DoNotOptimize(iterations);
    }
    // The passes of one fit, counted on the model behind it.
    auto m = model_on(code);
    // Taking the difference leaves out passes counted before the fit. This fit runs on a model of
    // its own after the timing loop, so it adds nothing to the reported time.
    const long before = m->evaluations();
    gh::bhhh_fit(*m);
    state.counters["iterations"] = iterations;
    state.counters["likelihood_passes"] = static_cast<double>(m->evaluations() - before);
}
BENCHMARK(QHR_ESTIMATOR_Model)->ArgName("model")->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void per_value(benchmark::State& state) {
    state.counters["ns_per_value"] = benchmark::Counter(
        static_cast<double>(kRandomCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same two components and Leva's sampler written inline, for the floors.
struct InlineNormals {
    // The state is two words, one kept to 31 bits and the other to 29 by the masks below. Only s1
    // depends on the seed.
    uint32_t s1, s2 = 123456789u;
    explicit InlineNormals(uint32_t seed) : s1((seed ^ 987654321u) & 0x7FFFFFFFu) {}
    double uniform() {
        uint32_t t = ((s1 << 13) ^ s1) & 0x7FFFFFFFu;
        s1 = ((s1 << 12) ^ (t >> 19)) & 0x7FFFFFFFu;
        t = ((s2 << 2) ^ s2) & 0x1FFFFFFFu;
        s2 = ((s2 << 17) ^ (t >> 12)) & 0x1FFFFFFFu;
        // Shifting the 29-bit word by two lines it up with the 31-bit one; the factor is about
        // 2^-31, so the result lies in [0, 1) and can be exactly zero.
        return ((s2 << 2) ^ s1) * 4.656612873e-10;
    }
    double next() {
        for (;;) {
            const double u = uniform(), v = 1.71552777 * (uniform() - 0.5);
            const double x = u - 0.449871, y = std::fabs(v) + 0.386595;
            // q bounds the acceptance region from inside and outside, so the logarithm is needed
            // only between 0.27597 and 0.27846. With u = 0, q is at least 0.275978, just too large
            // for the quick test, and u != 0 closes the other one, so v / u never divides by zero.
            const double q = x * x + y * (0.196 * y - 0.25472 * x);
            if (q < 0.27597 || (q <= 0.27846 && u != 0.0 && v * v <= -4.0 * u * u * std::log(u))) return v / u;
        }
    }
};

// The floor: the generator and sampler inline.
void Floor_InlineGenerator(benchmark::State& state) {
    std::vector<double> out(kRandomCount);
    for (auto _ : state) {
        // Reseeding inside the loop makes every iteration do the same draws, with the same number
        // of rejections.
        InlineNormals normals(12345u);
        for (int i = 0; i < kRandomCount; ++i) out[i] = normals.next();
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    per_value(state);
}
BENCHMARK(Floor_InlineGenerator)->Repetitions(5);

void QHR_NORMAL_RANDOM_65535(benchmark::State& state) {
    for (auto _ : state) {
        const NumArray* r = QHR_NORMAL_RANDOM(kRandomCount, 12345);
        benchmark::DoNotOptimize(r->values[kRandomCount - 1]);
        benchmark::ClobberMemory();
    }
    per_value(state);
}
BENCHMARK(QHR_NORMAL_RANDOM_65535)->Repetitions(5);

// ---- GARCH Monte Carlo and the lattice ----

constexpr int kPairs = 10000, kPathSteps = 252, kLatticeSteps = 1000;
// The floor and the estimator column passed to QHR_CALC_PRICE share these values, so both run the
// same variance recursion.
const double kOmega = 2e-6, kAlpha = 0.08, kBeta = 0.9, kLambda = 0.05;

void per_path_step(benchmark::State& state) {
    // A pair is two paths, so the count is 2 * 10,000 * 252 = 5,040,000 path steps.
    state.counters["ns_per_path_step"] =
        benchmark::Counter(2.0 * kPairs * kPathSteps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The floor: per path step one normal deviate of the same generator and
// sampler, one OGARCH variance update and one log-price step, all inline.
void Floor_InlineGarchPathStep(benchmark::State& state) {
    for (auto _ : state) {
        InlineNormals normals(11u);
        double sum = 0.0;
        // The floor walks 20,000 separate paths, as many as 10,000 pairs hold, and draws a new
        // normal for each step of each path.
        for (int p = 0; p < 2 * kPairs; ++p) {
            double x = std::log(100.0), h = 0.2 * 0.2 / 252;
            for (int k = 0; k < kPathSteps; ++k) {
                const double z = normals.next();
                const double root = std::sqrt(h);
                // The price moves with the variance before its update. Updating h first would use
                // this step's shock in its own variance.
                x += -0.5 * h + root * z + 0.05 / 252;
                // The drift above is the plain riskless rate, with no premium; the premium enters
                // by shifting the shock in the variance instead.
                const double e = z - kLambda;
                h = kOmega + (kAlpha * e * e + kBeta) * h;
            }
            // The payoff is summed without discounting or averaging, since only the cost per step
            // matters here.
            sum += std::fmax(std::exp(x) - 100.0, 0.0);
        }
        benchmark::DoNotOptimize(sum);
    }
    per_path_step(state);
}
BENCHMARK(Floor_InlineGarchPathStep)->Repetitions(5)->Unit(benchmark::kMillisecond);

void QHR_CALC_PRICE_GarchVanilla(benchmark::State& state) {
    const kedo::OwnedArray rate = qhr::column({0.05});
    const kedo::OwnedArray estimator = qhr::column({1, 252, 0.2, kOmega, 0, kAlpha, kBeta, kLambda});
    const kedo::OwnedArray exotic = qhr::array(1, 5, {-1, 0, 0, 0, 11});
    for (auto _ : state) {
        const NumArray* r = QHR_CALC_PRICE(rate.get(), 100, 100, estimator.get(), 1, 0, 1, 0, exotic.get(),
                                           kPathSteps, kPairs, nullptr, nullptr, 1, 0, 0, 0, 0, 0);
        benchmark::DoNotOptimize(r->values[0]);
    }
    per_path_step(state);
}
BENCHMARK(QHR_CALC_PRICE_GarchVanilla)->Repetitions(5)->Unit(benchmark::kMillisecond);

void per_node(benchmark::State& state) {
    // Steps 0 to 1000 hold 1 to 1001 nodes, 1001 * 1002 / 2 = 501,501 in all.
    const double nodes = (kLatticeSteps + 1.0) * (kLatticeSteps + 2.0) / 2.0;
    state.counters["ns_per_node"] =
        benchmark::Counter(nodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The floor: the backward induction of an American put over the same nodes
// in single precision, inline.
void Floor_InlineFloatInduction(benchmark::State& state) {
    const int n = kLatticeSteps;
    const double dt = 1.0 / n, u = std::exp(0.2 * std::sqrt(dt));
    // Up and down moves cancel, so the whole tree needs only 2n + 1 distinct prices, with the spot
    // of 100 at index n.
    std::vector<float> level(2 * n + 1), value(n + 1);
    for (int k = 0; k <= 2 * n; ++k) level[k] = static_cast<float>(100.0 * std::pow(u, k - n));
    const float pu = 0.5f, pd = 0.5f, disc = static_cast<float>(std::exp(-0.05 * dt)), strike = 100.0f;
    for (auto _ : state) {
        // The induction overwrites value, so the payoffs at expiry are refilled on each iteration.
        for (int j = 0; j <= n; ++j) value[j] = std::max(strike - level[2 * j], 0.0f);
        for (int i = n; i-- > 0;) {
            // Step i starts at index n - i and its nodes lie two apart. For i = 1 the offset is
            // 999, and j = 0 and 1 read indices 999 and 1001, one move below and above the spot.
            const float* node = level.data() + (n - i);
            // j must rise: value[j + 1] still holds the later step's value when it is read, which
            // lets one array serve for both steps.
            for (int j = 0; j <= i; ++j)
                value[j] = std::max(disc * (pu * value[j + 1] + pd * value[j]), strike - node[2 * j]);
        }
        benchmark::DoNotOptimize(value[0]);
    }
    per_node(state);
}
BENCHMARK(Floor_InlineFloatInduction)->Repetitions(5);

void QHR_CALC_PRICE_Lattice1000(benchmark::State& state) {
    const kedo::OwnedArray rate = qhr::column({0.05}), vol = qhr::column({0.2});
    const kedo::OwnedArray exotic = qhr::column({-2});
    for (auto _ : state) {
        const NumArray* r = QHR_CALC_PRICE(rate.get(), 100, 100, vol.get(), 1, 0, 0, 20, exotic.get(), kLatticeSteps,
                                           0, nullptr, nullptr, 1, 0, 0, 0, 0, 0);
        benchmark::DoNotOptimize(r->values[0]);
    }
    per_node(state);
}
BENCHMARK(QHR_CALC_PRICE_Lattice1000)->Repetitions(5);

// The lattice routine behind the export, with the scalar path forced or not.
template <bool Scalar>
void Routine_Lattice1000(benchmark::State& state) {
    // A skipped run counts as an error, so ReportRuns drops it and the AVX2 comparison is not
    // printed.
    if (!Scalar && !kedo::frame::wide_lattice()) {
        state.SkipWithError("no AVX2 here");
        return;
    }
    kedo::garch::ConstantVolInputs in;
    in.spot = 100;
    in.strike = 100;
    in.vol = 0.2;
    in.rate = 0.05;
    in.expiry = 1;
    in.call = false;
    const std::vector<kedo::garch::ExerciseDividend> none;
    kedo::frame::force_scalar_lattice(Scalar);
    for (auto _ : state) benchmark::DoNotOptimize(kedo::garch::binomial_lattice(in, none, 1, kLatticeSteps));
    // Clears the switch again, so that benchmarks run afterwards are not held to the scalar path.
    kedo::frame::force_scalar_lattice(false);
    per_node(state);
}
// Finalize looks results up by these names, so a name changed here must be changed there too, or
// its ratio silently disappears.
BENCHMARK_TEMPLATE(Routine_Lattice1000, false)->Name("Lattice1000_Dispatched")->Repetitions(5);
BENCHMARK_TEMPLATE(Routine_Lattice1000, true)->Name("Lattice1000_Scalar")->Repetitions(5);

// Prints the ratios to the floors after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Only the single repetitions are kept; the library's own mean, median and deviation
            // rows would otherwise enter the samples.
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            // The name without the repetition count.
            std::string key = run.run_name.function_name;
            // Arguments keep the three models apart, as in QHR_ESTIMATOR_Model/model:1, while the
            // repetitions of one benchmark share a key.
            if (!run.run_name.args.empty()) key += "/" + run.run_name.args;
            for (const char* name : {"ns_per_return", "ns_per_value", "ns_per_path_step", "ns_per_node"}) {
                const auto c = run.counters.find(name);
                if (c != run.counters.end()) samples_[key].push_back(c->second.value * 1e9);
            }
            const auto it = run.counters.find("iterations");
            // The time is in the unit the benchmark was registered with, milliseconds for the
            // estimator. Both counters are set together there, so at() finds the second whenever
            // the first exists.
            if (it != run.counters.end())
                fits_[key] = {run.GetAdjustedRealTime(), it->second.value,
                                             run.counters.at("likelihood_passes").value};
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [name, v] : samples_) ns_[name] = kedo::bench::median(v);
        // Indexing the map gives 0 for a benchmark that did not run, for example under a filter,
        // and the tests for > 0 then leave out the section.
        const double floor = ns_["Floor_InlineLikelihoodAndScores"];
        // The floor computes likelihood and scores in one loop, so the two passes are added before
        // comparing. With a floor of 10 ns and passes of 8 and 11, the ratio is 1.9 and the target
        // is met.
        const double both = ns_["OGarch_LogLikelihood"] + ns_["OGarch_TotalScore"];
        if (floor > 0 && both > 0) {
            std::printf("\n%-52s %10s %8s %s\n", "OGARCH on 2499 returns", "ns/return", "ratio", "target");
            std::printf("%-52s %10.2f %8s\n", "inline likelihood and scores, one loop (floor)", floor, "1.0x");
            std::printf("%-52s %10.2f %7.2fx\n", "log_likelihood pass", ns_["OGarch_LogLikelihood"],
                        ns_["OGarch_LogLikelihood"] / floor);
            std::printf("%-52s %10.2f %7.2fx\n", "total_score pass", ns_["OGarch_TotalScore"],
                        ns_["OGarch_TotalScore"] / floor);
            const double ratio = both / floor;
            std::printf("%-52s %10.2f %7.2fx %s\n", "likelihood and score evaluation (both passes)", both, ratio,
                        ratio <= 2.0 ? "2.0x met" : "2.0x MISSED");
        }
        const double gen_floor = ns_["Floor_InlineGenerator"], gen = ns_["QHR_NORMAL_RANDOM_65535"];
        if (gen_floor > 0 && gen > 0) {
            std::printf("\n%-52s %10s %8s %s\n", "65,535 normal deviates", "ns/value", "ratio", "target");
            std::printf("%-52s %10.2f %8s\n", "inline generator and sampler (floor)", gen_floor, "1.0x");
            const double ratio = gen / gen_floor;
            std::printf("%-52s %10.2f %7.2fx %s\n", "QHR_NORMAL_RANDOM", gen, ratio,
                        ratio <= 2.0 ? "2.0x met" : "2.0x MISSED");
        }
        // Prints one comparison, or nothing if either median is missing or zero.
        const auto ratio_line = [&](const char* title, const char* unit, const char* floor_name, const char* floor_text,
                                    const char* name, const char* text, double target) {
            const double f = ns_[floor_name], v = ns_[name];
            if (!(f > 0 && v > 0)) return;
            std::printf("\n%-52s %10s %8s %s\n", title, unit, "ratio", "target");
            std::printf("%-52s %10.3f %8s\n", floor_text, f, "1.0x");
            const double ratio = v / f;
            std::printf("%-52s %10.3f %7.2fx %.1fx %s\n", text, v, ratio, target, ratio <= target ? "met" : "MISSED");
        };
        ratio_line("OGARCH vanilla, 10,000 pairs of 252 steps", "ns/step", "Floor_InlineGarchPathStep",
                   "inline draw, variance update, log-price step (floor)", "QHR_CALC_PRICE_GarchVanilla",
                   "QHR_CALC_PRICE per path step", 2.0);
        ratio_line("American put, single-precision lattice, 1000 steps", "ns/node", "Floor_InlineFloatInduction",
                   "inline induction over the same nodes (floor)", "QHR_CALC_PRICE_Lattice1000",
                   "QHR_CALC_PRICE per node", 1.5);
        // Here the scalar path is the base, so a target of 1.0 asks only that the dispatched path
        // be no slower.
        ratio_line("The lattice routine, AVX2 path against scalar path", "ns/node", "Lattice1000_Scalar",
                   "scalar path", "Lattice1000_Dispatched", "dispatched (AVX2) path", 1.0);
        if (!fits_.empty()) {
            std::printf("\n%-52s %10s %10s %10s\n", "QHR_ESTIMATOR on 2500 closes", "ms/fit", "iterations",
                        "L passes");
            for (const auto& [name, f] : fits_)
                std::printf("%-52s %10.2f %10.0f %10.0f\n", name.c_str(), f.ms, f.iterations, f.passes);
        }
    }

private:
    struct FitFigures {
        double ms, iterations, passes;
    };
    // ReportRuns fills samples_ and fits_ as benchmarks finish; Finalize reduces samples_ to the
    // medians in ns_, so ns_ is empty until then.
    std::map<std::string, std::vector<double>> samples_;
    std::map<std::string, double> ns_;
    std::map<std::string, FitFigures> fits_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    // This calls ReportRuns as results arrive and Finalize at the end. A missed target is only
    // printed and leaves the exit code at 0.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
