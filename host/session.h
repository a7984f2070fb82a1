// What the kedo command, its tests and its benchmark share: loading the
// add-ins and reading command-line values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/formula.h"
#include "host/value.h"

namespace kedo::host {

// The add-ins loaded when none is named, in this order.
inline constexpr const char* default_addins[] = {"KEDOOPT.so",  "KEDOINT.so",  "KEDOSWAP.so",
                                                 "KEDOCONV.so", "KEDOEXOT.so", "KEDGARCH.so"};

// The add-ins next to the running program: lib/kedo beside its bin directory
// when installed, else lib.
std::string default_lib_dir();

// Loads `files`, or when it is empty the default add-ins of `lib_dir` that
// exist. Returns false when a named file cannot be loaded or nothing was
// loaded; `errors` lists what could not be loaded.
bool load_addins(const std::vector<std::string>& files, const std::string& lib_dir,
                 std::vector<std::string>& errors);

// A command-line argument: "" is omitted, [[1,2],[3,4]] or [1,2] an array,
// @file.csv an array read from a CSV file, "text" a text, a number a number,
// anything else a text. False with `error` set for a malformed array or an
// unreadable file.
bool parse_argument(std::string_view text, const FunctionTable& functions, Value& out, std::string& error);

// A result as kedo call prints it: a number, a text, an error, or an array as
// an aligned table.
std::string format_result(const Value& v);

bool read_file(const std::string& path, std::string& contents);

}  // namespace kedo::host
