// kedo_fuzz: calls every function of every built add-in, through the host
// path, with generated adversarial arguments, and fails on a result that no
// worksheet function may return, a call past the time limit, a crash or a
// sanitizer report (each with the kedo call line that replays it), and on a
// reference call whose result the fuzzing changed.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/generator.h"
#include "fuzz/targets.h"
#include "host/session.h"

namespace kf = kedo::fuzz;
namespace kh = kedo::host;
using kh::Value;

// The weak attribute lets the driver link without a sanitizer runtime. The symbol's address is
// then null, so main tests the address before calling through it.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

// `calls` counts per function, not in total: 100 calls over 50 chosen functions make 5000.
// `time_limit` is in seconds and applies to a single call. `seed` and `max_elements` both shape
// the generated arguments, so a replay needs the same two values as the run it repeats.
struct Options {
    std::string lib_dir;
    std::string out_dir = ".";
    uint64_t seed = 1;
    uint64_t calls = 100;
    unsigned threads = 1;
    double time_limit = 10.0;
    std::size_t max_elements = 65535;
    std::string only;
    std::string replay;
    uint64_t replay_index = 0;
    bool reference = true;
    bool unlocked_only = false;
};

// main fills the options and the targets before it starts any thread. Afterwards they are only
// read, so the workers and the watchdog share them without a lock.
Options options;
std::vector<kf::Target> targets;

// Builds the arguments from the target and the index alone, so the same call can be rebuilt at any
// time. A tame call ignores `index` and `--seed` and draws from a fixed seed per function name,
// which gives the reference calls the same arguments whatever the seed of the run.
std::vector<Value> arguments_of(const kf::Target& t, uint64_t index, bool tame) {
    kf::ArgumentGenerator gen(tame ? kf::call_seed(0x5EED, t.name, 0) : kf::call_seed(options.seed, t.name, index),
                              tame, options.max_elements);
    std::vector<Value> args;
    // The first letter of the type text is the result, so arguments start at position 1: "BKI"
    // gives two arguments, a K and an I. The order of the draws matters, because each one advances
    // the same generator.
    for (std::size_t i = 1; i < t.type_text.size(); ++i) args.push_back(gen.argument(t.type_text[i]));
    return args;
}

// Generates the arguments again instead of taking them, because the crash handlers and the
// watchdog know just a target and an index. The printed command repeats the seed and the array
// bound, without which the index would stand for other arguments.
void print_replay(const kf::Target& t, uint64_t index) {
    const std::string line = kf::replay_line(t, arguments_of(t, index, false), options.out_dir);
    std::fprintf(stderr, "  replay: %s\n  or: kedo_fuzz --seed %llu --max-elements %zu --replay %s %llu\n",
                 line.c_str(), static_cast<unsigned long long>(options.seed), options.max_elements, t.name.c_str(),
                 static_cast<unsigned long long>(index));
}

// What each worker is calling, read by the watchdog and the crash handlers.
struct Worker {
    std::atomic<int64_t> started_ns{0};  // 0: between calls
    std::atomic<std::size_t> target{0};
    std::atomic<uint64_t> index{0};
    // Not atomic: the thread that makes the calls is the one that counts them, and main reads the
    // count after that thread is joined.
    uint64_t calls = 0;
};
// Sized once, before the watchdog and the pool start. The vector must not be resized after that,
// since `current` and the running threads refer to its elements.
std::vector<Worker> workers;
// Thread-local, so that a handler running on the thread that faulted finds the call of that thread
// and not of another worker.
thread_local Worker* current = nullptr;
// Claimed by the first fatal report, so that a sanitizer callback, the signal that follows it and
// the watchdog do not each print one.
std::atomic<bool> dying{false};

// The steady clock does not jump when the system time is set, which would otherwise look like an
// overrun.
int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void report_current(const char* what) {
    // The order of the tests matters: `dying` is claimed last, so a death on a thread with no call
    // under way leaves the flag free for a thread that has one to report.
    if (!current || current->started_ns.load() == 0 || dying.exchange(true)) return;
    const kf::Target& t = targets[current->target.load()];
    std::fprintf(stderr, "kedo_fuzz: FINDING: %s: %s in call %llu\n", t.name.c_str(), what,
                 static_cast<unsigned long long>(current->index.load()));
    print_replay(t, current->index.load());
    std::fflush(stderr);
}

void on_death() { report_current("sanitizer report"); }

void on_signal(int sig) {
    report_current(strsignal(sig));
    // With the default action back in place, raising the signal again ends the process by that
    // signal, so a parent process sees the true cause of death and not a normal exit.
    signal(sig, SIG_DFL);
    raise(sig);
}

std::atomic<uint64_t> findings{0};

// The lock keeps the message and its replay lines together when several workers report at once.
void finding(const kf::Target& t, uint64_t index, const std::string& what) {
    static std::mutex m;
    std::lock_guard<std::mutex> hold(m);
    // The counter goes on rising after the first 1000 findings, so the total at the end covers
    // those that are no longer printed.
    if (findings++ >= 1000) return;
    std::fprintf(stderr, "kedo_fuzz: FINDING: %s: %s in call %llu\n", t.name.c_str(), what.c_str(),
                 static_cast<unsigned long long>(index));
    print_replay(t, index);
}

// Calls first, first + stride, ... below `last` of one function.
void fuzz_target(Worker& w, std::size_t ti, uint64_t first, uint64_t stride, uint64_t last) {
    const kf::Target& t = targets[ti];
    // Counts within one call of this function. A single-threaded run thus passes on at most three
    // findings a function, while a threaded run starts again from zero in each round and worker.
    unsigned reported = 0;
    for (uint64_t i = first; i < last; i += stride) {
        const std::vector<Value> args = arguments_of(t, i, false);
        // The target and the index are stored before the start time. A reader that sees a non-zero
        // start time therefore finds the call it belongs to, not the one before. The arguments are
        // already built by then, so their generation does not count towards the time limit.
        w.target.store(ti);
        w.index.store(i);
        w.started_ns.store(now_ns());
        const Value v = kf::call_target(t, args);
        // Zero marks the worker as idle before the result is checked, so neither the check nor the
        // printing of a finding can be taken for a slow call.
        w.started_ns.store(0);
        ++w.calls;
        const std::string problem = kf::check_result(t, v);
        if (!problem.empty() && reported++ < 3) finding(t, i, problem);
    }
}

// Looks at every worker about every 50 ms, so an overrun is noticed up to roughly that much after
// the limit. It ends when main sets `done`.
void watchdog(std::atomic<bool>& done) {
    const auto limit = static_cast<int64_t>(options.time_limit * 1e9);
    while (!done.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (Worker& w : workers) {
            const int64_t s = w.started_ns.load();
            // `dying` is claimed only once a call is really over the limit, because the earlier
            // tests stop the evaluation. If another thread is already reporting a death, the
            // watchdog leaves the process to it.
            if (s == 0 || now_ns() - s < limit || dying.exchange(true)) continue;
            const kf::Target& t = targets[w.target.load()];
            std::fprintf(stderr, "kedo_fuzz: FINDING: %s: call %llu ran past the %g s limit\n", t.name.c_str(),
                         static_cast<unsigned long long>(w.index.load()), options.time_limit);
            print_replay(t, w.index.load());
            std::fflush(stderr);
            // The late call is still running and cannot be joined, so the process leaves at once,
            // without static destructors or exit handlers. Status 3 tells a time-out from findings
            // (1) and from usage or loading errors (2).
            _exit(3);
        }
    }
}

// Names compare without regard to case. The pointer leads into `targets` and holds as long as that
// vector is left alone.
const kf::Target* find_target(const std::string& name) {
    for (const kf::Target& t : targets)
        if (kh::upper(t.name) == kh::upper(name)) return &t;
    return nullptr;
}

// Puts the settings back to their load-time values, through their setters.
void restore_settings() {
    // This also turns multithread mode off, so a caller that wants it on has to set it after this
    // function has run.
    kf::set_multithread(options.lib_dir, 0);
    const std::pair<const char*, double> defaults[] = {
        {"QPR_SETOPTSTEP", 42}, {"QPR_VOL_TOL", 0.5}, {"QXR_VOL_TOL", 0.5}};
    for (const auto& [name, value] : defaults)
        if (const kf::Target* t = find_target(name)) kf::call_target(*t, {Value::of_number(value)});
}

bool same_bits(const Value& a, const Value& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case Value::Kind::number:
            // Compares bytes, not values: two NaNs with the same bits are equal here, although ==
            // would call them different, while 0.0 and -0.0 count as a change.
            return std::memcmp(&a.number, &b.number, sizeof a.number) == 0;
        case Value::Kind::text:
            return a.text() == b.text();
        case Value::Kind::error:
            return a.error == b.error;
        case Value::Kind::array:
            // The shape is compared first, which also makes sure that the loop finds the same
            // number of elements on both sides.
            if (a.rows() != b.rows() || a.columns() != b.columns()) return false;
            for (std::size_t i = 0; i < a.elements().size(); ++i)
                if (!same_bits(a.elements()[i], b.elements()[i])) return false;
            return true;
        default:
            return true;
    }
}

// One ordinary call of every function, in table order, after the settings
// are restored.
std::vector<Value> reference_results() {
    // The settings are restored before the calls, so that each pass starts alike, and again after
    // them, because the calls go to the setters and mode switches too. Result i belongs to
    // targets[i], including targets that `--only` leaves out of the fuzzing.
    restore_settings();
    std::vector<Value> out;
    for (const kf::Target& t : targets) out.push_back(kf::call_target(t, arguments_of(t, 0, true)));
    restore_settings();
    return out;
}

// Returns 0 for an acceptable result, 1 for a finding and 2 for an unknown name. main calls it
// before it installs the handlers and the watchdog, so a replayed call runs without a time limit.
int replay() {
    const kf::Target* t = find_target(options.replay);
    if (!t) {
        std::fprintf(stderr, "kedo_fuzz: unknown function %s\n", options.replay.c_str());
        return 2;
    }
    const std::vector<Value> args = arguments_of(*t, options.replay_index, false);
    std::printf("%s\n", kf::replay_line(*t, args, options.out_dir).c_str());
    const Value v = kf::call_target(*t, args);
    std::printf("%s\n", kh::format_result(v).c_str());
    const std::string problem = kf::check_result(*t, v);
    if (!problem.empty()) std::printf("FINDING: %s\n", problem.c_str());
    return problem.empty() ? 0 : 1;
}

int usage() {
    std::fputs(
        "usage: kedo_fuzz [--lib DIR] [--seed N] [--calls N] [--threads N] [--time-limit SECONDS]\n"
        "                 [--max-elements N] [--only NAME,...] [--unlocked-only] [--no-reference] [--out DIR]\n"
        "       kedo_fuzz [--seed N] [--max-elements N] --replay NAME INDEX\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    options.lib_dir = kh::default_lib_dir();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Steps `i` on to the option's value and returns null at the end of the command line.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        // The options without a value are tested first, because the third test already consumes
        // the next word as the value of whatever option follows.
        if (a == "--no-reference")
            options.reference = false;
        else if (a == "--unlocked-only")
            options.unlocked_only = true;
        else if (!(v = next()))
            return usage();
        else if (a == "--lib")
            options.lib_dir = v;
        else if (a == "--out")
            options.out_dir = v;
        else if (a == "--seed")
            options.seed = std::strtoull(v, nullptr, 10);
        else if (a == "--calls")
            options.calls = std::strtoull(v, nullptr, 10);
        else if (a == "--threads")
            options.threads = static_cast<unsigned>(std::strtoul(v, nullptr, 10));
        else if (a == "--time-limit")
            options.time_limit = std::strtod(v, nullptr);
        else if (a == "--max-elements")
            options.max_elements = std::strtoul(v, nullptr, 10);
        else if (a == "--only")
            options.only = v;
        else if (a == "--replay") {
            options.replay = v;
            const char* n = next();
            if (!n) return usage();
            options.replay_index = std::strtoull(n, nullptr, 10);
        } else
            return usage();
    }
    // strtoul gives 0 for a word that is no number, and the code below divides by the thread count
    // and uses workers[0].
    if (options.threads < 1) options.threads = 1;

    std::vector<std::string> problems;
    targets = kf::load_targets(options.lib_dir, problems);
    for (const std::string& p : problems) std::fprintf(stderr, "kedo_fuzz: %s\n", p.c_str());
    // A single problem stops the run, so that an add-in that failed to load is not mistaken for
    // one without findings.
    if (!problems.empty()) return 2;
    // Calls go as a multithreaded host makes them (its lock for the add-ins
    // called one at a time, each heap result released), in static mode until
    // the workers start.
    kf::function_table().set_parallel(true);
    kf::set_multithread(options.lib_dir, 0);
    if (!options.replay.empty()) return replay();

    if (&__sanitizer_set_death_callback) __sanitizer_set_death_callback(on_death);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(sig, on_signal);

    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // The commas on both sides make whole names match: `--only QPR_FREE` searches for
        // ",QPR_FREE," and so does not pick a function whose name merely begins that way.
        if (!options.only.empty() &&
            ("," + kh::upper(options.only) + ",").find("," + kh::upper(targets[i].name) + ",") == std::string::npos)
            continue;
        if (options.threads > 1 && targets[i].changes_mode) continue;  // the workers need multithread mode on
        // The functions that run without a lock: a lock taken by every
        // worker orders their other accesses too and hides races from the
        // thread checker.
        if (options.unlocked_only && targets[i].serial()) continue;
        chosen.push_back(i);
    }
    if (chosen.empty()) {
        std::fprintf(stderr, "kedo_fuzz: no function named %s\n", options.only.c_str());
        return 2;
    }

    std::vector<Value> before, before_again;
    if (options.reference) {
        // Two passes before the fuzzing show which functions give different results even without
        // it. Those are left out of the comparison at the end.
        before = reference_results();
        before_again = reference_results();
    }

    const bool concurrent = options.threads > 1;
    // Has to follow the reference passes, since each of them ends by switching the mode off.
    if (concurrent) kf::set_multithread(options.lib_dir, 1);
    workers = std::vector<Worker>(options.threads);
    std::atomic<bool> done{false};
    std::thread dog(watchdog, std::ref(done));
    const auto start = std::chrono::steady_clock::now();
    if (!concurrent) {
        current = &workers[0];
        for (std::size_t ti : chosen) fuzz_target(workers[0], ti, 0, 1, options.calls);
    } else {
        // Every worker calls every function, its share of the calls (call
        // i goes to worker i mod threads), in rounds of a few calls a
        // function, each worker starting its round at another function: the
        // same function and different ones, of every add-in, run at once.
        constexpr uint64_t round_calls = 8;
        std::vector<std::thread> pool;
        for (unsigned w = 0; w < options.threads; ++w)
            pool.emplace_back([&, w] {
                // Each pool thread sets its own `current`; without it the handlers would have no
                // call to report for that thread.
                current = &workers[w];
                const std::size_t n = chosen.size();
                // With 4 threads a round spans 32 indices, 8 for each worker: worker 1 takes 1, 5,
                // ... 29, then 33, 37 and so on. With 100 calls the last round is cut to 96 .. 99,
                // where worker 1 makes just call 97.
                const uint64_t span = round_calls * options.threads;
                for (uint64_t start = 0; start < options.calls; start += span) {
                    const uint64_t last = std::min<uint64_t>(options.calls, start + span);
                    // The starting points are spread evenly over the functions: with 10 functions
                    // and 4 threads the workers begin at 0, 2, 5 and 7, and the remainder wraps
                    // each of them round to the functions before its start.
                    for (std::size_t k = 0; k < n; ++k)
                        fuzz_target(workers[w], chosen[(k + w * n / options.threads) % n], start + w, options.threads,
                                    last);
                }
            });
        for (std::thread& p : pool) p.join();
    }
    // Measured before the watchdog is joined, because that may wait out its 50 ms sleep and would
    // lower the rate.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    done.store(true);
    dog.join();
    // The closing reference calls belong to no worker, so the handlers must not tie a crash in
    // them to a fuzz call.
    current = nullptr;

    uint64_t calls = 0;
    for (const Worker& w : workers) calls += w.calls;
    std::printf(
        "kedo_fuzz: %zu functions (%zu registered), %llu calls in %.1f s, %.0f calls/s, %u thread(s), seed %llu\n",
        chosen.size(),
        static_cast<std::size_t>(
            std::count_if(targets.begin(), targets.end(), [](const kf::Target& t) { return t.registered; })),
        static_cast<unsigned long long>(calls), seconds, calls / (seconds > 0 ? seconds : 1), options.threads,
        static_cast<unsigned long long>(options.seed));

    bool changed = false;
    if (options.reference) {
        // Runs after the workers have ended and puts the settings back first, so a difference
        // points to state that the fuzzing left behind elsewhere.
        const std::vector<Value> after = reference_results();
        std::size_t compared = 0;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (!same_bits(before[i], before_again[i])) {
                std::printf("kedo_fuzz: reference call of %s differs between two runs (a clock seed): not compared\n",
                            targets[i].name.c_str());
                continue;
            }
            ++compared;
            if (same_bits(before[i], after[i])) continue;
            changed = true;
            std::fprintf(stderr, "kedo_fuzz: FINDING: %s: the reference call gives %s after the fuzzing, %s before\n",
                         targets[i].name.c_str(), kh::format_result(after[i]).c_str(),
                         kh::format_result(before[i]).c_str());
            std::fprintf(stderr, "  reference: %s\n",
                         kf::replay_line(targets[i], arguments_of(targets[i], 0, true), options.out_dir).c_str());
        }
        std::printf("kedo_fuzz: %zu reference calls give the same bits before and after: %s\n", compared,
                    changed ? "no" : "yes");
    }
    if (findings > 0)
        std::fprintf(stderr, "kedo_fuzz: %llu finding(s)\n", static_cast<unsigned long long>(findings.load()));
    // A changed reference call is not counted in `findings` but fails the run just the same.
    return findings > 0 || changed ? 1 : 0;
}
