// The functions the robustness driver calls: every registration the host
// recorded while loading the add-ins, and the exports that are not
// registered, from a table of their signatures. A call's result is checked
// against what a worksheet function may return.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frame/num_array.h"
#include "host/formula.h"
#include "host/host_state.h"
#include "host/invoke.h"
#include "host/value.h"

namespace kedo::fuzz {

struct Target {
    std::string name;   // worksheet name, or the export's name when it is not registered
    std::string addin;  // add-in file stem (KEDOOPT, ...)
    std::string type_text;
    bool registered = true;
    bool negative_infinity = false;           // documented failure value of the selection functions
    bool passes_through = false;              // returns the values it is given, infinities included
    bool changes_mode = false;                // switches multithread mode: not called by concurrent workers
    std::unique_ptr<host::Registration> own;  // registration made up for an unregistered export
    // Prepared by the host's function table: it takes the table's lock for
    // the add-ins that must be called one at a time and releases
    // multithread results.
    const host::Callable* callable = nullptr;
    bool serial() const { return callable->serial(); }
};

// The host's function table over the loaded add-ins (made by load_targets).
host::FunctionTable& function_table();

// Loads the add-ins of `lib_dir` as kedo does, then prepares a target for
// every registration and every unregistered export of the table. A
// registration that cannot be prepared, or an export of the table that a
// loaded add-in lacks, is listed in `problems` (the run fails on it).
std::vector<Target> load_targets(const std::string& lib_dir, std::vector<std::string>& problems);

// Switches multithread mode of every add-in that has one; returns the names
// of the switches turned.
std::vector<std::string> set_multithread(const std::string& lib_dir, int32_t flag);

// The empty string when `result` is a value the function may return (a
// finite number, the error value, negative infinity where documented, an
// array of those, a text, a host error); otherwise what is wrong with it.
std::string check_result(const Target& target, const host::Value& result);

// Calls the target through the host's function table.
host::Value call_target(const Target& target, const std::vector<host::Value>& args);

// The command that makes the same call: kedo call NAME ARG... with shell
// quoting; arrays too long for one command-line word are written to a CSV
// file under `dir` and passed as @file.
std::string replay_line(const Target& target, const std::vector<host::Value>& args, const std::string& dir);

}  // namespace kedo::fuzz
