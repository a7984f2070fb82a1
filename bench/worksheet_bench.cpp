// Worksheets as users write them, timed: a generated 100,000-row option sheet
// (price, delta and the implied volatility of the price per row) evaluated
// on 1 and on 8 threads against the direct calls it makes; a 100,000-cell
// .xlsx workbook written and read; and the memory a sheet keeps when its
// formulas all read a range holding them, or when many arrays and many range
// readers share a sheet, at two sizes (linear when the bytes per row stay
// level).
//
// Goals: 8 threads at least 5 times quicker than 1 (x_parallel), one thread
// within 10 times the direct calls (x_direct). BM_ParallelFloors shows what
// eight threads give the direct calls alone and fresh memory alone in the
// same run, the floors that x_parallel is read against.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/host_functions.h"
#include "host/formula.h"
#include "host/host_state.h"
#include "host/sheet.h"
#include "host/worker_pool.h"
#include "host/workbook.h"
#include "kedo/kedoopt.h"

namespace {

constexpr int option_rows = 100000;

struct Row {
    double r, s, k, vol, t;
    int16_t cls;
};

const std::vector<Row>& rows() {
    static const std::vector<Row> all = [] {
        std::vector<Row> v;
        for (int i = 1; i <= option_rows; ++i)
            v.push_back({0.01 + 0.0001 * (i % 50), 80.0 + (i % 41), 100.0, 0.15 + 0.001 * (i % 30),
                         0.25 + 0.01 * (i % 20), static_cast<int16_t>(i % 2)});
        return v;
    }();
    return all;
}

const std::string& option_sheet() {
    static const std::string csv = [] {
        std::string s;
        char line[512];
        int n = 1;
        for (const Row& r : rows()) {
            std::snprintf(line, sizeof line,
                          "%.17g,%.17g,%.17g,%.17g,%.17g,\"=QPR_PRICE(A%d,B%d,C%d,D%d,E%d,0,%d,0)\","
                          "\"=QPR_DELTA(A%d,B%d,C%d,D%d,E%d,0,%d,0)\",\"=QPR_IMPLIEDVOL(A%d,B%d,C%d,F%d,E%d,0,%d,0,0)\"\n",
                          r.r, r.s, r.k, r.vol, r.t, n, n, n, n, n, r.cls, n, n, n, n, n, r.cls, n, n, n, n, n, r.cls);
            s += line;
            ++n;
        }
        return s;
    }();
    return csv;
}

const kedo::host::FunctionTable& functions() { return kedo::bench::addin_functions(); }

// Reads and evaluates the sheet; `evaluation` gets the seconds of the
// evaluation alone (dependency order and the calls).
double evaluate(const std::string& csv, unsigned threads, double* evaluation = nullptr) {
    kedo::host::Sheet sheet;
    std::string error;
    sheet.read_csv(csv, error, threads);
    const auto start = std::chrono::steady_clock::now();
    sheet.evaluate(functions(), threads);
    if (evaluation) *evaluation += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return sheet.value(option_rows - 1, 7).number;
}

// The calls of rows [first, last).
double direct_calls(std::size_t first = 0, std::size_t last = option_rows) {
    double sum = 0;
    for (std::size_t i = first; i < last; ++i) {
        const Row& r = rows()[i];
        const double price = QPR_PRICE(r.r, r.s, r.k, r.vol, r.t, 0, r.cls, 0);
        sum += price + QPR_DELTA(r.r, r.s, r.k, r.vol, r.t, 0, r.cls, 0) +
               QPR_IMPLIEDVOL(r.r, r.s, r.k, price, r.t, 0, r.cls, 0, 0);
    }
    return sum;
}

void BM_OptionSheet(benchmark::State& state) {
    functions();
    option_sheet();  // generated once, outside the timing
    const auto threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(evaluate(option_sheet(), threads));
    state.SetItemsProcessed(state.iterations() * option_rows * 3);
}
BENCHMARK(BM_OptionSheet)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OptionSheetDirectCalls(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(direct_calls());
    state.SetItemsProcessed(state.iterations() * option_rows * 3);
}
BENCHMARK(BM_OptionSheetDirectCalls)->Unit(benchmark::kMillisecond)->UseRealTime();

// One thread, eight threads and the direct calls in turn within each
// iteration, so that all three see the same load: whole runs (reading the
// CSV and evaluating, both on the threads) and the evaluations alone. The
// two sheet runs take turns at going first: a run straight after the other
// kind finds the pages the other gave back on other processors, and would
// otherwise always be the eight threads.
void BM_OptionSheetRatios(benchmark::State& state) {
    functions();
    option_sheet();
    double one = 0, eight = 0, direct = 0, one_evaluation = 0, eight_evaluation = 0;
    using clock = std::chrono::steady_clock;
    auto seconds = [](clock::time_point since) { return std::chrono::duration<double>(clock::now() - since).count(); };
    bool one_first = true;
    for (auto _ : state) {
        const unsigned order[2] = {one_first ? 1u : 8u, one_first ? 8u : 1u};
        for (unsigned threads : order) {
            const auto start = clock::now();
            benchmark::DoNotOptimize(evaluate(option_sheet(), threads, threads == 1 ? &one_evaluation : &eight_evaluation));
            (threads == 1 ? one : eight) += seconds(start);
        }
        one_first = !one_first;
        const auto start = clock::now();
        benchmark::DoNotOptimize(direct_calls());
        direct += seconds(start);
    }
    state.counters["x_parallel"] = one / eight;                             // goal: 5 or more
    state.counters["x_parallel_evaluation"] = one_evaluation / eight_evaluation;
    state.counters["x_direct"] = one / direct;                              // goal: 10 or less
    state.counters["x_direct_evaluation"] = one_evaluation / direct;
}
BENCHMARK(BM_OptionSheetRatios)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The sheet as `kedo sheet` meets it: each run in a process of its own (this
// program again, with --fresh-sheet THREADS), whose memory no earlier run has
// touched, one thread and eight in turn; the medians of the runs.
double fresh_process_seconds(unsigned threads) {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return 0;
    const std::string command = "'" + std::string(self, static_cast<std::size_t>(length)) + "' --fresh-sheet " + std::to_string(threads);
    FILE* child = popen(command.c_str(), "r");
    if (!child) return 0;
    double seconds = 0;
    if (std::fscanf(child, "%lf", &seconds) != 1) seconds = 0;
    pclose(child);
    return seconds;
}

void BM_OptionSheetFreshProcesses(benchmark::State& state) {
    std::vector<double> one, eight;
    for (auto _ : state) {
        one.push_back(fresh_process_seconds(1));
        eight.push_back(fresh_process_seconds(8));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["ms_one"] = 1e3 * median(one);
    state.counters["ms_eight"] = 1e3 * median(eight);
    state.counters["x_parallel"] = median(eight) > 0 ? median(one) / median(eight) : 0;  // goal: 5 or more
}
BENCHMARK(BM_OptionSheetFreshProcesses)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

// The evaluated option sheet written as CSV (kedo sheet -o out.csv), by a
// sheet read and evaluated on 1 and on 8 threads.
void BM_OptionSheetToCsv(benchmark::State& state) {
    const auto threads = static_cast<unsigned>(state.range(0));
    kedo::host::Sheet sheet;
    std::string error;
    sheet.read_csv(option_sheet(), error, threads);
    sheet.evaluate(functions(), threads);
    for (auto _ : state) benchmark::DoNotOptimize(sheet.to_csv().size());
    state.SetItemsProcessed(state.iterations() * option_rows * 8);
}
BENCHMARK(BM_OptionSheetToCsv)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the machine itself gives eight threads, for reading the ratios above:
// the sheet's direct calls split over eight threads against one, and fresh
// memory of the size the sheet holds first written and then given back,
// split the same way (the page faults and the release that a sheet read
// in a new process pays).
void BM_ParallelFloors(benchmark::State& state) {
    functions();
    const std::size_t bytes = std::size_t{110} << 20;  // about what the 8-thread sheet touches
    using clock = std::chrono::steady_clock;
    auto seconds = [](clock::time_point since) { return std::chrono::duration<double>(clock::now() - since).count(); };
    auto calls = [](unsigned threads) {
        std::vector<double> sums(threads, 0);
        kedo::host::WorkerPool::Team team(threads);
        const std::size_t n = rows().size(), workers = team.size();
        team.run([&](unsigned w) { sums[w] = direct_calls(n * w / workers, n * (w + 1) / workers); });
        return sums[0];
    };
    auto memory = [&](unsigned threads) {
        void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) return;
        char* const base = static_cast<char*>(block);
        kedo::host::WorkerPool::Team team(threads);
        const std::size_t workers = team.size(), slice = bytes / workers / 4096 * 4096;
        team.run([&](unsigned w) {
            char* const from = base + slice * w;
            char* const to = w + 1 == workers ? base + bytes : from + slice;
            for (char* p = from; p < to; p += 4096) *p = 1;
        });
        team.run([&](unsigned w) {
            char* const from = base + slice * w;
            madvise(from, static_cast<std::size_t>((w + 1 == workers ? base + bytes : from + slice) - from), MADV_DONTNEED);
        });
        munmap(block, bytes);
    };
    double calls_one = 0, calls_eight = 0, memory_one = 0, memory_eight = 0;
    for (auto _ : state) {
        auto start = clock::now();
        benchmark::DoNotOptimize(calls(1));
        calls_one += seconds(start);
        start = clock::now();
        benchmark::DoNotOptimize(calls(8));
        calls_eight += seconds(start);
        start = clock::now();
        memory(1);
        memory_one += seconds(start);
        start = clock::now();
        memory(8);
        memory_eight += seconds(start);
    }
    state.counters["x_calls"] = calls_one / calls_eight;
    state.counters["x_fresh_memory"] = memory_one / memory_eight;
    state.counters["ms_fresh_memory_one"] = 1e3 * memory_one / static_cast<double>(state.iterations());
    state.counters["ms_fresh_memory_eight"] = 1e3 * memory_eight / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ParallelFloors)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// 20,000 rows of three numbers and two formulas: 100,000 cells.
kedo::host::Sheet& workbook_sheet() {
    static kedo::host::Sheet sheet = [] {
        kedo::host::WorkbookInput in;
        in.sheets = {"Cells"};
        for (int r = 0; r < 20000; ++r) {
            for (int c = 0; c < 3; ++c) {
                kedo::host::CellInput cell;
                cell.row = r, cell.column = c, cell.number = r + 0.25 * c;
                in.cells.push_back(cell);
            }
            const std::string n = std::to_string(r + 1);
            const std::string formulas[] = {"A" + n + "*B" + n + "+C" + n, "ROUND(D" + n + "/7,4)"};
            for (int k = 0; k < 2; ++k) {
                kedo::host::CellInput cell;
                cell.row = r, cell.column = 3 + k;
                cell.kind = kedo::host::CellInput::Kind::formula;
                cell.text = formulas[k];
                in.cells.push_back(cell);
            }
        }
        kedo::host::Sheet s;
        std::string error;
        s.load(in, error);
        s.evaluate(functions());
        return s;
    }();
    return sheet;
}

const std::string workbook_path = "/tmp/kedo_worksheet_bench_" + std::to_string(getpid()) + ".xlsx";

void BM_XlsxWrite100000Cells(benchmark::State& state) {
    kedo::host::Sheet& sheet = workbook_sheet();
    std::string error;
    for (auto _ : state) benchmark::DoNotOptimize(kedo::host::write_xlsx(workbook_path, sheet, error));
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_XlsxWrite100000Cells)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_XlsxRead100000Cells(benchmark::State& state) {
    std::string error;
    kedo::host::write_xlsx(workbook_path, workbook_sheet(), error);
    for (auto _ : state) {
        kedo::host::WorkbookInput in;
        benchmark::DoNotOptimize(kedo::host::read_workbook(workbook_path, in, error));
        benchmark::DoNotOptimize(in.cells.size());
    }
    std::remove(workbook_path.c_str());
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_XlsxRead100000Cells)->Unit(benchmark::kMillisecond)->UseRealTime();

// The heap a sheet holds once evaluated, per row.
// The allocator's bytes in use: in its heap, and in blocks mapped on their
// own (large ones, by a threshold the allocator moves as blocks are freed).
std::size_t bytes_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

double retained_bytes_per_row(const std::string& csv, int rows) {
    const std::size_t before = bytes_in_use();
    kedo::host::Sheet sheet;
    std::string error;
    sheet.read_csv(csv, error);
    sheet.evaluate(functions());
    return static_cast<double>(bytes_in_use() - before) / rows;
}

// Every formula reads the range that holds them all (one cycle).
void BM_CycleSheetMemory(benchmark::State& state) {
    functions();
    const int rows = static_cast<int>(state.range(0));
    std::string csv;
    for (int i = 0; i < rows; ++i) csv += "=SUM(A$1:A$" + std::to_string(rows) + ")\n";
    double bytes = 0;
    for (auto _ : state) bytes = retained_bytes_per_row(csv, rows);
    state.counters["bytes_per_row"] = bytes;
}
BENCHMARK(BM_CycleSheetMemory)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(1);

// An array formula and a range reader on every row.
void BM_ArraysAndRangeReadersMemory(benchmark::State& state) {
    functions();
    const int rows = static_cast<int>(state.range(0));
    std::string csv;
    for (int i = 1; i <= rows; ++i) {
        const std::string n = std::to_string(i);
        csv += "1,2,=INDEX(A" + n + ":B" + n + ",1,0),,=SUM(C" + n + ":D" + n + ")\n";
    }
    double bytes = 0;
    for (auto _ : state) bytes = retained_bytes_per_row(csv, rows);
    state.counters["bytes_per_row"] = bytes;
}
BENCHMARK(BM_ArraysAndRangeReadersMemory)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--fresh-sheet") {
        functions();
        option_sheet();
        const auto start = std::chrono::steady_clock::now();
        evaluate(option_sheet(), static_cast<unsigned>(std::stoul(argv[2])));
        std::printf("%.9f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
