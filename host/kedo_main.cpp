// The kedo command: loads add-ins into the host stand-in, then lists their
// functions, calls one, or evaluates a worksheet or workbook.
#include <fnmatch.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <fstream>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "host/formula.h"
#include "host/host_state.h"
#include "host/session.h"
#include "host/sheet.h"
#include "host/workbook.h"

namespace kh = kedo::host;

namespace {

// Goes to standard output for --help and to standard error from usage(). The exit statuses it
// promises are the return values of list, call, sheet and main, so a change to either side needs
// the other.
constexpr const char* usage_text =
    "usage: kedo [--addin FILE]... list [PATTERN]\n"
    "       kedo [--addin FILE]... call NAME [ARG]...\n"
    "       kedo [--addin FILE]... sheet [-j N] FILE [-o OUT]\n"
    "Arguments of call: numbers, \"texts\", arrays [[1,2],[3,4]] or @file.csv; '' omits one.\n"
    "A sheet is a .csv file or an .xlsx or .ods workbook; -o writes .csv (- for standard output)\n"
    "or .xlsx, keeping the formulas. -j N evaluates on N threads (default: the machine's cores).\n"
    "Without --addin the add-ins of the lib directory next to this program are loaded.\n"
    "Exit status: 0 when all went well, 1 when a result or a cell is an error value or list\n"
    "matches nothing, 2 for a usage error or a file that cannot be read or written.\n";

// Returns the status for a usage error, so that a caller can end with `return usage()`.
int usage() {
    std::fputs(usage_text, stderr);
    return 2;
}

// A pattern with *, ? or [ has to match the whole name, while a plain one may stand anywhere in
// it: `swap` finds a name with SWAP in its middle, `swap*` only names that begin so. Case is
// ignored both ways, and an empty pattern matches every name.
bool matches(const std::string& name, const std::string& pattern) {
    if (pattern.empty()) return true;
    if (pattern.find_first_of("*?[") != std::string::npos)
        return fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
    return kh::upper(name).find(kh::upper(pattern)) != std::string::npos;
}

// A registration names its add-in by path, so the short name is looked up among the loaded
// add-ins; a path not found there is shown as it is.
std::string addin_name(const std::string& path) {
    for (const kh::LoadedAddin& a : kh::host_state().addins())
        if (a.path == path) return a.name;
    return path;
}

int list(const std::string& pattern) {
    std::size_t shown = 0;
    for (const kh::Registration& r : kh::host_state().registrations()) {
        if (!matches(r.function_text(), pattern)) continue;
        ++shown;
        std::string args = r.argument_text();
        // Puts a blank after each comma. The step of 2 passes the ", " just written: in "a,b" the
        // comma at 1 is replaced and the search goes on at 3. Without a step, find would return
        // the same comma forever.
        for (std::size_t i = 0; (i = args.find(',', i)) != std::string::npos; i += 2) args.replace(i, 1, ", ");
        std::printf("%s(%s)\n", r.function_text().c_str(), args.c_str());
        std::printf("    %s,%s", addin_name(r.addin).c_str(), r.category().c_str());
        if (r.procedure() != r.function_text()) std::printf(", procedure %s", r.procedure().c_str());
        std::printf(", type %s\n", r.type_text().c_str());
        if (!r.function_help().empty()) std::printf("    %s\n", r.function_help().c_str());
    }
    if (shown == 0) {
        std::fprintf(stderr, "kedo: no function matches %s\n", pattern.c_str());
        return 1;
    }
    return 0;
}

// Standard output gets just the result or the error value, and explanations go to standard error,
// so the output can be piped. Returns 2 when an argument cannot be read, which ends the command
// before the function is called.
int call(const kh::FunctionTable& functions, const std::string& name, const std::vector<std::string>& texts) {
    const kh::Callable* fn = functions.find(name);
    if (!fn) {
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
    // Only a notice: the call is still made, and Callable::call answers surplus arguments with
    // #VALUE!, which is then printed and gives status 1.
    if (args.size() > fn->arity())
        std::fprintf(stderr, "kedo: %s takes %zu arguments, %zu given\n", name.c_str(), fn->arity(), args.size());
    const kh::Value result = fn->call(args.data(), args.size());
    std::printf("%s\n", kh::format_result(result).c_str());
    return result.is_error() ? 1 : 0;
}

// Compares without regard to case, so DATA.XLSX counts as a workbook. The length test comes first
// because the subtraction after it would wrap around for a string shorter than the suffix.
bool ends_with(const std::string& s, const char* suffix) {
    const std::string t = kh::upper(s), u = kh::upper(suffix);
    return t.size() >= u.size() && t.compare(t.size() - u.size(), u.size(), u) == 0;
}

int sheet(const kh::FunctionTable& functions, const std::string& file, const std::string& output, unsigned threads) {
    kh::Sheet s;
    std::string error;
    // The name alone decides how the file is read; anything that is not .xlsx or .ods is taken as
    // CSV.
    if (ends_with(file, ".xlsx") || ends_with(file, ".ods")) {
        kh::WorkbookInput input;
        // load runs only when read_workbook has filled `input`; whichever of the two fails leaves
        // its message in `error`.
        if (!kh::read_workbook(file, input, error) || !s.load(input, error)) {
            std::fprintf(stderr, "kedo: %s: %s\n", file.c_str(), error.c_str());
            return 2;
        }
    } else {
        std::string csv;
        if (!kh::read_file(file, csv)) {
            std::fprintf(stderr, "kedo: cannot read %s\n", file.c_str());
            return 2;
        }
        if (!s.read_csv(csv, error, threads)) {
            std::fprintf(stderr, "kedo: %s: %s\n", file.c_str(), error.c_str());
            return 2;
        }
    }
    s.evaluate(functions, threads);
    for (const std::string& w : s.warnings()) std::fprintf(stderr, "kedo: %s: %s\n", file.c_str(), w.c_str());
    // Taken after evaluation and returned by each path that gets its output out. A failed write
    // returns 2 instead, even when cells hold errors too.
    const int status = s.has_errors() ? 1 : 0;
    if (output.empty()) {
        // Without -o each sheet is printed as a table; headings, with a blank line between sheets,
        // appear only when there is more than one.
        for (std::size_t k = 0; k < s.sheet_count(); ++k) {
            if (s.sheet_count() > 1) std::printf("%s== %s\n", k ? "\n" : "", s.sheet_name(k).c_str());
            std::fputs(s.to_table(static_cast<int>(k)).c_str(), stdout);
        }
        return status;
    }
    if (output == "-") {
        std::fputs(s.to_csv().c_str(), stdout);
        return status;
    }
    const bool written = ends_with(output, ".xlsx") ? kh::write_xlsx(output, s, error)
                                                    : kh::write_file_atomically(output, s.to_csv(), error);
    if (!written) {
        std::fprintf(stderr, "kedo: cannot write %s: %s\n", output.c_str(), error.c_str());
        return 2;
    }
    // to_csv writes a single sheet, so the rest of a workbook is missing from such a file. This is
    // a notice and leaves the status alone.
    if (s.sheet_count() > 1 && !ends_with(output, ".xlsx"))
        std::fprintf(stderr, "kedo: %s holds the first sheet only\n", output.c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<std::string> addins;
    std::size_t i = 0;
    // Options come before the verb; rfind with position 0 tests for a prefix. An --addin with no
    // file after it falls through to usage().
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
    // Checked before any add-in is loaded, so a mistyped verb is answered at once.
    if (verb != "list" && verb != "call" && verb != "sheet") return usage();

    std::vector<std::string> errors;
    const bool loaded = kh::load_addins(addins, kh::default_lib_dir(), errors);
    // Printed even when loading succeeded, since a default add-in that was skipped leaves a note
    // here without making load_addins fail.
    for (const std::string& e : errors) std::fprintf(stderr, "kedo: %s\n", e.c_str());
    if (!loaded) return 2;
    for (const std::string& m : kh::host_state().messages()) std::fprintf(stderr, "kedo: warning: %s\n", m.c_str());
    // Built only now because it is made from the registrations that loading the add-ins left in
    // the host state.
    const kh::FunctionTable functions(kh::host_state());
    for (const std::string& p : functions.problems()) std::fprintf(stderr, "kedo: warning: %s\n", p.c_str());

    if (verb == "list") {
        if (args.size() - i > 1) return usage();
        return list(i < args.size() ? args[i] : std::string());
    }
    if (verb == "call") {
        if (i >= args.size()) return usage();
        // args[i] is the function's name, so its arguments start one place later; there may be
        // none.
        return call(functions, args[i], std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end()));
    }
    std::string file, output;
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    for (; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size()) {
            output = args[++i];
        } else if (args[i].rfind("-j", 0) == 0 && args[i] != "-") {
            // Takes both -j8 and -j 8. With nothing after -j, `n` stays empty and is refused
            // below.
            const std::string n = args[i].size() > 2 ? args[i].substr(2) : i + 1 < args.size() ? args[++i] : "";
            char* end = nullptr;
            const long j = std::strtol(n.c_str(), &end, 10);
            // `end` must have reached the end of the text, so "8x" is refused. A number too large
            // for long comes back from strtol as its limit and fails the upper bound, so the cast
            // below stays in range.
            if (n.empty() || *end != '\0' || j < 1 || j > 1024) return usage();
            threads = static_cast<unsigned>(j);
        } else if (file.empty()) {
            file = args[i];
        } else {
            return usage();
        }
    }
    if (file.empty()) return usage();
    // Reading and evaluating rethrow a worker thread's exception on this thread, so memory that
    // runs out on any of them ends up here as status 2.
    try {
        return sheet(functions, file, output, threads);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "kedo: %s: the sheet does not fit in memory\n", file.c_str());
        return 2;
    }
}
