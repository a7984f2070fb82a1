/*
 * Finds the functions that the fuzz drivers can call, calls them and judges what comes back.
 * load_targets has the host load the add-ins, makes a target of each registered worksheet
 * function, checks that the libraries export nothing unknown, and then adds the exports described
 * by hand in a table here. It must run first, because it creates the shared function table that
 * gives the targets their callables. After that a call goes through call_target, its result
 * through check_result, and its arguments through replay_line when it has to be repeated by hand.
 * set_multithread stands apart: it calls the mode switches directly in the loaded libraries.
 */
#include "fuzz/targets.h"

#include <dlfcn.h>
#include <elf.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "frame/error_value.h"
#include "host/session.h"

namespace kedo::fuzz {

using host::Value;

namespace {

// The exports that are not registered with the host: the utility exports,
// the compatibility readers, rounding and the yield stand-in. A pointer to a
// double is passed as an array (its first eight bytes are readable).
struct Unregistered {
    const char* addin;
    const char* procedure;
    // The result letter followed by one letter for each argument: "J" takes none, and "BKI"
    // returns a B and takes a K and an I. It has to match the real signature, since the call is
    // prepared from it.
    const char* type_text;
};

// An export that is not registered has to be listed here, or load_targets reports it as unknown
// and the driver refuses to run. A listed name that its library lacks is a problem as well. The
// suffix _MULTITHREAD has a meaning: set_multithread and `changes_mode` go by it.
constexpr Unregistered unregistered[] = {
    {"KEDOOPT", "QPR_GETVERSION", "J"},
    {"KEDOOPT", "QPR_MULTITHREAD", "JJ"},
    {"KEDOOPT", "QPR_FREE", "JK"},
    {"KEDOOPT", "QPR_KEDODPTOD", "BK"},
    {"KEDOOPT", "QPR_KEDOAPTOD", "BKI"},
    {"KEDOINT", "QLR_GETVERSION", "J"},
    {"KEDOINT", "QLR_MULTITHREAD", "JJ"},
    {"KEDOINT", "QLR_FREE", "JK"},
    {"KEDOINT", "QLR_KEDODPTOD", "BK"},
    {"KEDOINT", "QLR_KEDOAPTOD", "BKI"},
    {"KEDOINT", "QLR_ARRAY_ROWS", "JK"},
    {"KEDOINT", "QLR_ARRAY_COLS", "JK"},
    {"KEDOSWAP", "QWR_GETVERSION", "J"},
    {"KEDOSWAP", "QWR_RATIO", "BBK"},
    {"KEDOSWAP", "QWR_SZERO", "BBK"},
    {"KEDOSWAP", "QWR_SSWAP", "BBK"},
    {"KEDOSWAP", "QWR_ROUND", "BBI"},
    {"KEDOSWAP", "QWR_ROUNDDOWN", "BBI"},
    {"KEDOCONV", "QVR_GETVERSION", "J"},
    {"KEDOCONV", "QVR_MULTITHREAD", "JJ"},
    {"KEDOCONV", "QVR_FREE", "JK"},
    {"KEDOEXOT", "QXR_GETVERSION", "J"},
    {"KEDOEXOT", "QXR_KEDODPTOD", "BK"},
    {"KEDOEXOT", "QXR_KEDOAPTOD", "BKI"},
    {"KEDOEXOT", "QXR_CALC_ALL_SHORT", "KBBBBBBIIK"},
    {"KEDGARCH", "QHR_GETVERSION", "J"},
    {"KEDGARCH", "QHR_MULTITHREAD", "JJ"},
    {"KEDGARCH", "QHR_FREE", "JK"},
    {"KEDOYLD", "QDR_YC_STR_RANGE", "KIBBIBBBI"},
};

// Functions whose documented failure value is negative infinity.
const std::set<std::string> negative_infinity_functions = {"QPR_SINGLE", "QPR_DSINGLE", "QPR_XSINGLE"};

// Functions whose result is the values they were given (an array built from
// cells, the pointer readers): an infinity passed in comes back, as a
// barrier level without a bound may be meant.
bool passes_values_through(const std::string& name) {
    // The suffix tests cover the readers of every add-in, whatever their prefix. The comparison is
    // case-sensitive, so callers pass the name in upper case.
    return name == "QXR_BUILD_ARRAY" || name.ends_with("_KEDODPTOD") || name.ends_with("_KEDOAPTOD");
}

// Drops the directory and everything from the first dot on: "lib/KEDOOPT.so" becomes "KEDOOPT".
std::string stem(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

void* open_addin(const std::string& lib_dir, const std::string& addin) {
    // RTLD_NOLOAD yields a handle only if the library is already in the process and null
    // otherwise. Callers thus reach the copy the host uses, with its settings, and do not load one
    // by accident.
    return dlopen((lib_dir + "/" + addin + ".so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
}

bool acceptable_number(double x, bool negative_infinity) {
    // An infinity or a NaN passes only as an error value, or as negative infinity where the caller
    // allows it.
    return std::isfinite(x) || is_error(x) || (negative_infinity && x == -HUGE_VAL);
}

// The functions a shared library exports, read from its dynamic symbol
// table; empty when the file is not a 64-bit ELF library.
std::vector<std::string> exported_functions(const std::string& path) {
    std::vector<std::string> names;
    std::ifstream in(path, std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size is tested before the header is copied out. A file that cannot be opened gives an
    // empty image and ends here too, with no names.
    if (image.size() < sizeof(Elf64_Ehdr) || image.compare(0, SELFMAG, ELFMAG) != 0) return names;
    Elf64_Ehdr eh;
    // The structures are copied out of the image because a byte buffer does not promise the
    // alignment they need.
    std::memcpy(&eh, image.data(), sizeof eh);
    // The entry size must equal the structure's, since the headers below are indexed by that size.
    if (eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_shentsize != sizeof(Elf64_Shdr)) return names;
    // Copies section header i, or returns false if the index is beyond the header count or the
    // header would end past the file. With the table at offset 1000, header 2 starts at 1000 + 2 *
    // 64 = 1128.
    auto section = [&](std::size_t i, Elf64_Shdr& sh) {
        const std::size_t at = eh.e_shoff + i * sizeof(Elf64_Shdr);
        if (i >= eh.e_shnum || at + sizeof sh > image.size()) return false;
        std::memcpy(&sh, image.data() + at, sizeof sh);
        return true;
    };
    for (std::size_t i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh, strings;
        // For a dynamic symbol table, `sh_link` is the index of the string table that holds its
        // names. It is followed only after the type test, as it means something else in other
        // sections.
        if (!section(i, sh) || sh.sh_type != SHT_DYNSYM || !section(sh.sh_link, strings)) continue;
        if (sh.sh_offset + sh.sh_size > image.size() || strings.sh_offset + strings.sh_size > image.size()) continue;
        // The division counts whole entries, so a partial one at the end of the section is not
        // read.
        for (std::size_t k = 0; k + 1 <= sh.sh_size / sizeof(Elf64_Sym); ++k) {
            Elf64_Sym sym;
            std::memcpy(&sym, image.data() + sh.sh_offset + k * sizeof sym, sizeof sym);
            // Leaves out imports (undefined here), data and symbols that are local or weak, such
            // as the inline and template functions that a C++ library also exports. The test of
            // `st_name` keeps the length passed to strnlen below from wrapping round.
            if (sym.st_shndx == SHN_UNDEF || ELF64_ST_TYPE(sym.st_info) != STT_FUNC ||
                ELF64_ST_BIND(sym.st_info) != STB_GLOBAL || sym.st_name >= strings.sh_size)
                continue;
            const char* name = image.data() + strings.sh_offset + sym.st_name;
            // strnlen stops at the end of the string table even if the last name has no
            // terminating zero.
            names.emplace_back(name, strnlen(name, strings.sh_size - sym.st_name));
        }
    }
    return names;
}

// Exports that neither a registration, the table of unregistered exports nor
// the host's entry points (the add-in manager's calls) name.
void check_every_export_known(const std::string& lib_dir, const std::set<std::string>& procedures,
                              std::vector<std::string>& problems) {
    static const std::set<std::string> entry_points = {"xlAutoOpen",   "xlAutoClose",  "xlAutoAdd",
                                                       "xlAutoRemove", "xlAutoRegister", "xlAddInManagerInfo"};
    // A set, because an add-in has several rows in the table and may also be among the host's
    // defaults. Each library is then read once.
    std::set<std::string> addins;
    for (const char* a : host::default_addins) addins.insert(a);
    for (const Unregistered& u : unregistered) addins.insert(std::string(u.addin) + ".so");
    for (const std::string& file : addins) {
        const std::string path = lib_dir + "/" + file;
        // A library that is not there is passed over at this point; load_targets reports it when
        // it fails to open it for its unregistered exports.
        if (access(path.c_str(), R_OK) != 0) continue;
        for (const std::string& name : exported_functions(path)) {
            if (!procedures.count(name) && !entry_points.count(name))
                problems.push_back(file + " exports " + name +
                                   ", which is neither registered nor in the driver's table of unregistered exports");
        }
    }
}

}  // namespace

// Null until load_targets has run, so function_table must not be called earlier.
std::unique_ptr<host::FunctionTable> table;

host::FunctionTable& function_table() { return *table; }

std::vector<Target> load_targets(const std::string& lib_dir, std::vector<std::string>& problems) {
    std::vector<std::string> errors;
    host::load_addins({}, lib_dir, errors);
    for (const std::string& e : errors) problems.push_back(e);
    host::HostState& host = host::host_state();
    // Built after the add-ins are loaded, when the host state holds their registrations.
    table = std::make_unique<host::FunctionTable>(host);
    for (const std::string& p : table->problems()) problems.push_back("cannot read the registration of " + p);
    std::vector<Target> targets;
    std::set<std::string> seen;
    for (const host::Registration& reg : host.registrations()) {
        // Made just to test whether the registration can be called; the callable that the target
        // uses comes from the table.
        const host::Callable check(reg);
        if (!check.valid() || reg.function_text().empty()) {
            problems.push_back("cannot read the registration of " + reg.procedure() + " (" + reg.function_text() +
                               "): " + (check.valid() ? "no worksheet name" : check.problem()));
            continue;
        }
        const std::string key = host::upper(reg.function_text());
        // Names are compared in upper case, and a name registered twice becomes one target. Its
        // details come from what the host finds under that name, not from the registration at
        // hand, so the fuzzer calls what a worksheet would get.
        if (!seen.insert(key).second) continue;
        const host::Registration* latest = host.find(reg.function_text());
        Target t;
        t.name = latest->function_text();
        t.addin = stem(latest->addin);
        t.type_text = latest->type_text();
        t.negative_infinity = negative_infinity_functions.count(key) > 0;
        t.passes_through = passes_values_through(key);
        t.callable = table->find(t.name);
        if (!t.callable) {
            problems.push_back("the host's table has no " + t.name);
            continue;
        }
        targets.push_back(std::move(t));
    }
    // Tested before the unregistered exports are added, as they would hide that no worksheet
    // function was found.
    if (targets.empty()) problems.push_back("no registered function in " + lib_dir);
    // Collects the exported procedure names, not the worksheet names, because the check compares
    // them with library symbols. Registrations skipped above as duplicates count here too.
    std::set<std::string> procedures;
    for (const host::Registration& reg : host.registrations()) procedures.insert(reg.procedure());
    for (const Unregistered& u : unregistered) procedures.insert(u.procedure);
    check_every_export_known(lib_dir, procedures, problems);
    for (const Unregistered& u : unregistered) {
        void* handle = open_addin(lib_dir, u.addin);
        // Loads an add-in that the host has not loaded. RTLD_NOW makes a missing symbol fail here
        // and not in the middle of a fuzz call, and RTLD_LOCAL keeps its symbols from serving
        // other libraries. The handle stays open, so the address looked up below remains valid.
        if (!handle) handle = dlopen((lib_dir + "/" + u.addin + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            problems.push_back(std::string("cannot load ") + u.addin + " for " + u.procedure);
            continue;
        }
        void* address = dlsym(handle, u.procedure);
        if (!address) {
            problems.push_back(std::string(u.addin) + " does not export " + u.procedure);
            continue;
        }
        Target t;
        t.name = u.procedure;
        t.addin = u.addin;
        t.type_text = u.type_text;
        t.registered = false;
        t.passes_through = passes_values_through(u.procedure);
        // The driver leaves these out when it runs several threads, because a call in one worker
        // would switch the mode under the others.
        t.changes_mode = std::string(u.procedure).ends_with("_MULTITHREAD");
        // These exports have no registration with the host, so the target brings its own. It lives
        // on the heap, so its address stays the same when the target is moved into the vector and
        // when the vector grows.
        t.own = std::make_unique<host::Registration>();
        t.own->addin = lib_dir + "/" + u.addin + ".so";
        // The export's name fills both texts, as there is no separate worksheet name.
        t.own->texts[0] = t.own->texts[2] = u.procedure;
        t.own->texts[1] = u.type_text;
        t.own->address = address;
        t.callable = table->add(*t.own);
        if (!t.callable) {
            problems.push_back(std::string(u.procedure) + ": cannot prepare the call");
            continue;
        }
        targets.push_back(std::move(t));
    }
    return targets;
}

// Passes `flag` to the mode switch of each loaded add-in that has one and returns the names of
// those called. It goes past the function table, so no target or argument list is needed.
std::vector<std::string> set_multithread(const std::string& lib_dir, int32_t flag) {
    std::vector<std::string> turned;
    for (const Unregistered& u : unregistered) {
        if (!std::string(u.procedure).ends_with("_MULTITHREAD")) continue;
        void* handle = open_addin(lib_dir, u.addin);
        // The cast has to agree with the "JJ" of the table: one 32-bit integer in and one out. An
        // add-in that is not loaded gives a null handle and is skipped.
        auto fn = handle ? reinterpret_cast<int32_t (*)(int32_t)>(dlsym(handle, u.procedure)) : nullptr;
        if (!fn) continue;
        fn(flag);
        turned.push_back(u.procedure);
    }
    return turned;
}

// Returns an empty string for an acceptable result and otherwise the words for the finding.
std::string check_result(const Target& target, const Value& result) {
    // Comes before the look at the kind, so for these functions even an empty result is accepted.
    if (target.passes_through) return {};
    char buf[64];
    switch (result.kind) {
        case Value::Kind::number:
            if (acceptable_number(result.number, target.negative_infinity)) return {};
            std::snprintf(buf, sizeof buf, "returned %g", result.number);
            return buf;
        case Value::Kind::array: {
            const std::vector<Value>& e = result.elements();
            // Stops at the first bad element and numbers it from 1, row by row: element 5 of an
            // array with 3 columns is row 2, column 2. Negative infinity is refused here even for
            // the functions that may return it as a single number.
            for (std::size_t i = 0; i < e.size(); ++i)
                if (e[i].kind == Value::Kind::number && !acceptable_number(e[i].number, false)) {
                    std::snprintf(buf, sizeof buf, "returned %g in element %zu", e[i].number, i + 1);
                    return buf;
                }
            return {};
        }
        case Value::Kind::empty:
            return "returned nothing";
        default:
            return {};
    }
}

Value call_target(const Target& target, const std::vector<Value>& args) {
    return target.callable->call(args.data(), args.size());
}

namespace {

std::string number_word(double x) {
    // Spelled out by hand because printf may put a sign before nan. The word does not keep the
    // bits of the NaN.
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    char buf[40];
    // 17 significant digits are enough to read back exactly the same double; 0.1 is written as
    // 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", x);
    return buf;
}

// Inside single quotes the shell takes each character as it is except the quote itself. That one
// is written by closing the quotes, adding an escaped quote and opening them again: it's becomes
// 'it'\''s'.
std::string shell_quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

}  // namespace

// Besides returning the text, this writes a file to `dir` for each array too long for the command,
// so `dir` must exist and be writable.
std::string replay_line(const Target& target, const std::vector<Value>& args, const std::string& dir) {
    std::string line = "kedo call " + target.name;
    // The first line begins with #, so a shell that is given both lines takes it as a comment.
    if (!target.registered)
        line = "# " + target.name + " is not registered: call it with the same arguments of type " + target.type_text +
               "\nkedo call " + target.name;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Value& v = args[i];
        std::string word;
        switch (v.kind) {
            case Value::Kind::empty:
                word = "''";
                break;
            case Value::Kind::number:
            case Value::Kind::boolean:  // the generator makes none; a boolean calls as its number
                word = number_word(v.number);
                break;
            case Value::Kind::text:
                // The inner double quotes mark the argument as text: the text 12 becomes '"12"',
                // while the number is a bare 12.
                word = shell_quoted("\"" + v.text() + "\"");
                break;
            case Value::Kind::error:
                word = "''";
                break;
            case Value::Kind::array: {
                std::string a = "[";
                // Rows are nested and elements stored row by row: the rows 1, 2 and 3, 4 become
                // [[1,2],[3,4]].
                for (uint32_t r = 0; r < v.rows(); ++r) {
                    a += r ? ",[" : "[";
                    for (uint32_t c = 0; c < v.columns(); ++c)
                        a += (c ? "," : "") + number_word(v.elements()[r * v.columns() + c].number);
                    a += "]";
                }
                a += "]";
                if (v.rows() == 0) a = "[]";
                // Linux takes at most 128 KiB in one argument, so this bound leaves some room. The
                // break leaves the switch, so the file is written for longer arrays only.
                if (a.size() < 100000) {
                    word = shell_quoted(a);
                    break;
                }
                // Too long for one word of a command line: a CSV file.
                const std::string path = dir + "/" + target.name + "_arg" + std::to_string(i + 1) + ".csv";
                std::ofstream out(path);
                for (uint32_t r = 0; r < v.rows(); ++r) {
                    for (uint32_t c = 0; c < v.columns(); ++c)
                        out << (c ? "," : "") << number_word(v.elements()[r * v.columns() + c].number);
                    out << "\n";
                }
                word = shell_quoted("@" + path);
                break;
            }
        }
        line += " " + word;
    }
    return line;
}

}  // namespace kedo::fuzz
