// The kedo host against direct calls: a generated worksheet of 10,000 option
// formulas evaluated by kedo (CSV parsing, dependency order, argument
// conversion, the call through libffi, the result), and the same 10,000 calls
// made directly. Reports formulas per second and the ratio of the two times.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/host_functions.h"
#include "host/formula.h"
#include "host/host_state.h"
#include "host/sheet.h"
#include "kedo/kedoopt.h"

namespace {

constexpr int formula_count = 10000;

struct Row {
    double r, s, k, vol, t, q;
    int16_t cls, model;
    int function;  // 0 price, 1 delta, 2 gamma, 3 kappa
};

const char* const function_names[] = {"QPR_PRICE", "QPR_DELTA", "QPR_GAMMA", "QPR_KAPPA"};

const std::vector<Row>& rows() {
    static const std::vector<Row> all = [] {
        std::vector<Row> v;
        const int16_t models[] = {0, 2, 9};
        for (int i = 0; i < formula_count; ++i) {
            Row row{0.01 + 0.0001 * (i % 50), 80.0 + (i % 41), 100.0, 0.15 + 0.001 * (i % 30), 0.25 + 0.01 * (i % 20),
                    0.005 * (i % 3), static_cast<int16_t>(i % 2), models[(i / 2) % 3], i % 4};
            if (row.model == 9) row.vol *= 100.0;  // absolute volatility in price units
            v.push_back(row);
        }
        return v;
    }();
    return all;
}

// One row per option: the six inputs in A:F and the formula in G.
const std::string& worksheet() {
    static const std::string csv = [] {
        std::string s;
        char line[256];
        int n = 1;
        for (const Row& r : rows()) {
            std::snprintf(line, sizeof line, "%g,%g,%g,%g,%g,%g,\"=%s(A%d,B%d,C%d,D%d,E%d,F%d,%d,%d)\"\n", r.r, r.s,
                          r.k, r.vol, r.t, r.q, function_names[r.function], n, n, n, n, n, n, r.cls, r.model);
            s += line;
            ++n;
        }
        return s;
    }();
    return csv;
}

double direct_call(const Row& r) {
    switch (r.function) {
        case 0: return QPR_PRICE(r.r, r.s, r.k, r.vol, r.t, r.q, r.cls, r.model);
        case 1: return QPR_DELTA(r.r, r.s, r.k, r.vol, r.t, r.q, r.cls, r.model);
        case 2: return QPR_GAMMA(r.r, r.s, r.k, r.vol, r.t, r.q, r.cls, r.model);
        default: return QPR_KAPPA(r.r, r.s, r.k, r.vol, r.t, r.q, r.cls, r.model);
    }
}

const kedo::host::FunctionTable& functions() { return kedo::bench::addin_functions(); }

void BM_DirectCalls(benchmark::State& state) {
    for (auto _ : state) {
        double sum = 0;
        for (const Row& r : rows()) sum += direct_call(r);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * formula_count);
}
BENCHMARK(BM_DirectCalls)->Unit(benchmark::kMillisecond);

double evaluate_sheet() {
    kedo::host::Sheet sheet;
    std::string error;
    sheet.read_csv(worksheet(), error);
    sheet.evaluate(functions());
    return sheet.value(formula_count - 1, 6).number;
}

void BM_KedoSheet(benchmark::State& state) {
    functions();
    for (auto _ : state) benchmark::DoNotOptimize(evaluate_sheet());
    state.SetItemsProcessed(state.iterations() * formula_count);
}
BENCHMARK(BM_KedoSheet)->Unit(benchmark::kMillisecond);

// The sheet and the direct calls timed in turn within each iteration, so that
// both see the same load; x_direct is the ratio of the two totals.
void BM_KedoSheetAgainstDirect(benchmark::State& state) {
    functions();
    double sheet_seconds = 0, direct_seconds = 0;
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        auto start = clock::now();
        benchmark::DoNotOptimize(evaluate_sheet());
        sheet_seconds += std::chrono::duration<double>(clock::now() - start).count();
        start = clock::now();
        double sum = 0;
        for (const Row& r : rows()) sum += direct_call(r);
        benchmark::DoNotOptimize(sum);
        direct_seconds += std::chrono::duration<double>(clock::now() - start).count();
    }
    state.counters["sheet_formulas_per_s"] =
        static_cast<double>(state.iterations()) * formula_count / sheet_seconds;
    state.counters["x_direct"] = sheet_seconds / direct_seconds;
}
BENCHMARK(BM_KedoSheetAgainstDirect)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
