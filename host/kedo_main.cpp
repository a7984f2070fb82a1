// The kedo command: loads add-ins into the host stand-in, then lists their
// functions, calls one, or evaluates a worksheet.
#include <fnmatch.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "host/formula.h"
#include "host/host_state.h"
#include "host/session.h"
#include "host/sheet.h"

namespace kh = kedo::host;

namespace {

constexpr const char* usage_text =
    "usage: kedo [--addin FILE]... list [PATTERN]\n"
    "       kedo [--addin FILE]... call NAME [ARG]...\n"
    "       kedo [--addin FILE]... sheet FILE.csv [-o OUT.csv]\n"
    "Arguments of call: numbers, \"texts\", arrays [[1,2],[3,4]] or @file.csv; '' omits one.\n"
    "Without --addin the add-ins of the lib directory next to this program are loaded.\n";

// Exit status 2 stands for wrong usage, or input and output that fail; 1 is kept for a call whose
// result is a worksheet error.
int usage() {
    std::fputs(usage_text, stderr);
    return 2;
}

// A pattern with a wildcard must match the whole name, any other may occur anywhere in it; both
// ignore case. So "swap" finds every name containing it, but "swap*" only names that begin with
// it.
bool matches(const std::string& name, const std::string& pattern) {
    if (pattern.empty()) return true;
    if (pattern.find_first_of("*?[") != std::string::npos)
        return fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
    return kh::upper(name).find(kh::upper(pattern)) != std::string::npos;
}

std::string addin_name(const std::string& path) {
    for (const kh::LoadedAddin& a : kh::host_state().addins())
        if (a.path == path) return a.name;
    // Falls back to the path when no loaded add-in has exactly this one.
    return path;
}

int list(const std::string& pattern) {
    // Reads the host's registrations rather than the function table, in the order the host keeps
    // them.
    for (const kh::Registration& r : kh::host_state().registrations()) {
        if (!matches(r.function_text(), pattern)) continue;
        std::string args = r.argument_text();
        // The step of 2 passes over the comma and the new space, so the same comma is not found
        // again. In "a,b" the comma at 1 is replaced and the search goes on at 3.
        for (std::size_t i = 0; (i = args.find(',', i)) != std::string::npos; i += 2) args.replace(i, 1, ", ");
        std::printf("%s(%s)\n", r.function_text().c_str(), args.c_str());
        std::printf("    %s,%s", addin_name(r.addin).c_str(), r.category().c_str());
        if (r.procedure() != r.function_text()) std::printf(", procedure %s", r.procedure().c_str());
        std::printf(", type %s\n", r.type_text().c_str());
        if (!r.function_help().empty()) std::printf("    %s\n", r.function_help().c_str());
    }
    return 0;
}

int call(const kh::FunctionTable& functions, const std::string& name, const std::vector<std::string>& texts) {
    const kh::Callable* fn = functions.find(name);
    if (!fn) {
        // The error value goes to standard output, where a result would be, and the explanation to
        // standard error.
        std::printf("%s\n", kh::error_text(kh::HostError::name));
        std::fprintf(stderr, "kedo: unknown function %s\n", name.c_str());
        return 1;
    }
    std::vector<kh::Value> args;
    for (const std::string& t : texts) {
        kh::Value v;
        std::string error;
        if (!kh::parse_argument(t, functions, v, error)) {
            std::fprintf(stderr, "kedo: %s\n", error.c_str());
            return 2;
        }
        args.push_back(std::move(v));
    }
    // Only a note: the call below still runs, gives #VALUE! for the surplus and so ends with
    // status 1.
    if (args.size() > fn->arity())
        std::fprintf(stderr, "kedo: %s takes %zu arguments, %zu given\n", name.c_str(), fn->arity(), args.size());
    const kh::Value result = fn->call(args.data(), args.size());
    std::printf("%s\n", kh::format_result(result).c_str());
    return result.is_error() ? 1 : 0;
}

int sheet(const kh::FunctionTable& functions, const std::string& file, const std::string& output) {
    std::string csv;
    if (!kh::read_file(file, csv)) {
        std::fprintf(stderr, "kedo: cannot read %s\n", file.c_str());
        return 2;
    }
    kh::Sheet s;
    std::string error;
    if (!s.read_csv(csv, error)) {
        std::fprintf(stderr, "kedo: %s: %s\n", file.c_str(), error.c_str());
        return 2;
    }
    s.evaluate(functions);
    // Warnings leave the exit status alone; the sheet is still written.
    for (const std::string& w : s.warnings()) std::fprintf(stderr, "kedo: %s: %s\n", file.c_str(), w.c_str());
    // Without -o the sheet is printed as a table; "-o -" prints CSV to standard output instead of
    // writing a file.
    if (output.empty()) {
        std::fputs(s.to_table().c_str(), stdout);
        return 0;
    }
    if (output == "-") {
        std::fputs(s.to_csv().c_str(), stdout);
        return 0;
    }
    std::ofstream out(output, std::ios::binary);
    out << s.to_csv();
    // One test after the write also covers a file that could not be opened, as such a stream stays
    // failed.
    if (!out) {
        std::fprintf(stderr, "kedo: cannot write %s\n", output.c_str());
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<std::string> addins;
    std::size_t i = 0;
    // Options are read only before the verb, so later arguments starting with "--" belong to the
    // verb. An --addin without a file after it ends in the usage text.
    while (i < args.size() && args[i].rfind("--", 0) == 0) {
        if (args[i] == "--addin" && i + 1 < args.size()) {
            addins.push_back(args[i + 1]);
            i += 2;
        } else if (args[i] == "--help") {
            std::fputs(usage_text, stdout);
            return 0;
        } else {
            return usage();
        }
    }
    if (i >= args.size()) return usage();
    const std::string verb = args[i++];
    // Checked before loading, so a mistyped verb runs no add-in code.
    if (verb != "list" && verb != "call" && verb != "sheet") return usage();

    std::vector<std::string> errors;
    const bool loaded = kh::load_addins(addins, kh::default_lib_dir(), errors);
    // Printed even when loading succeeded, since default add-ins that were skipped are listed here
    // without being fatal.
    for (const std::string& e : errors) std::fprintf(stderr, "kedo: %s\n", e.c_str());
    if (!loaded) return 2;
    for (const std::string& m : kh::host_state().messages()) std::fprintf(stderr, "kedo: warning: %s\n", m.c_str());
    // Built after loading, because it takes its functions from what the add-ins have registered
    // with the host.
    const kh::FunctionTable functions(kh::host_state());
    for (const std::string& p : functions.problems()) std::fprintf(stderr, "kedo: warning: %s\n", p.c_str());

    if (verb == "list") {
        if (args.size() - i > 1) return usage();
        return list(i < args.size() ? args[i] : std::string());
    }
    if (verb == "call") {
        if (i >= args.size()) return usage();
        // Skips the function name at i; what follows are its arguments, possibly none.
        return call(functions, args[i], std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end()));
    }
    std::string file, output;
    for (; i < args.size(); ++i) {
        // The output option may come before or after the file name, and the last one given wins. A
        // second file name is refused.
        if (args[i] == "-o" && i + 1 < args.size()) output = args[++i];
        else if (file.empty()) file = args[i];
        else return usage();
    }
    if (file.empty()) return usage();
    return sheet(functions, file, output);
}
