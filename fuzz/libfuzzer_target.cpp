// libFuzzer target over the driver's generator: the input picks a function
// and the seed of its arguments, so coverage guidance steers the seeds
// towards new paths. A result no worksheet function may return aborts, and
// libFuzzer keeps the input; a crash, a sanitizer report or a time-out does
// the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/generator.h"
#include "fuzz/targets.h"
#include "host/session.h"

namespace kf = kedo::fuzz;

namespace {

std::vector<kf::Target>& targets() {
    static std::vector<kf::Target> loaded = [] {
        std::vector<std::string> problems;
        const char* dir = std::getenv("KEDO_LIB_DIR");
        std::vector<kf::Target> t = kf::load_targets(dir ? dir : kedo::host::default_lib_dir(), problems);
        for (const std::string& p : problems) std::fprintf(stderr, "kedo_libfuzzer: %s\n", p.c_str());
        if (!problems.empty()) std::abort();
        kf::function_table().set_parallel(true);  // heap results are released after each call
        return t;
    }();
    return loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<kf::Target>& all = targets();
    if (size < 10) return 0;
    uint16_t pick = 0;
    uint64_t seed = 0;
    std::memcpy(&pick, data, sizeof pick);
    std::memcpy(&seed, data + 2, sizeof seed);
    const kf::Target& t = all[pick % all.size()];
    if (t.changes_mode) return 0;
    // The rest of the input caps the array sizes, so that short inputs stay fast.
    const std::size_t max_elements = size > 10 ? 1 + data[10] * 257u : 64;
    kf::ArgumentGenerator gen(seed, false, max_elements);
    std::vector<kedo::host::Value> args;
    for (std::size_t i = 1; i < t.type_text.size(); ++i) args.push_back(gen.argument(t.type_text[i]));
    const kedo::host::Value v = kf::call_target(t, args);
    const std::string problem = kf::check_result(t, v);
    if (!problem.empty()) {
        std::fprintf(stderr, "kedo_libfuzzer: %s: %s\n  replay: %s\n", t.name.c_str(), problem.c_str(),
                     kf::replay_line(t, args, ".").c_str());
        std::abort();
    }
    return 0;
}
