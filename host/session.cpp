/*
 * Finds and loads the add-ins, reads files whole, and turns command-line words into values and
 * results back into text. Loading comes first: it fills the shared host state, from which the
 * caller then builds the FunctionTable that parse_argument needs. An argument that names a CSV
 * file goes through read_file into a temporary Sheet, is evaluated with those same functions and
 * is copied out as an array. Failures come back as false with a message for the caller to print,
 * except from read_file, which gives no message.
 */
#include "host/session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host/host_state.h"
#include "host/sheet.h"

namespace kedo::host {

std::string default_lib_dir() {
    char buf[4096];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "lib";
    std::string exe(buf, static_cast<std::size_t>(n));
    const std::size_t slash = exe.find_last_of('/');
    // The path is taken from the program's own directory: /opt/kedo/bin/kedo gives
    // /opt/kedo/bin/../lib. The current directory does not matter unless readlink failed above.
    const std::string lib = (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/../lib";
    // An installed kedo keeps the add-ins in lib/kedo; the build tree in lib.
    return access((lib + "/kedo/KEDOOPT.so").c_str(), R_OK) == 0 ? lib + "/kedo" : lib;
}

// The two modes differ in strictness. Defaults may be missing or fail as long as one loads; a
// named file that fails makes the result false, though the others are still tried, so `errors`
// tells of all failures at once and those that loaded stay loaded.
bool load_addins(const std::vector<std::string>& files, const std::string& lib_dir,
                 std::vector<std::string>& errors) {
    HostState& host = host_state();
    std::size_t loaded = 0;
    if (files.empty()) {
        // Add-ins not built yet, or not loadable, are passed over with a note.
        for (const char* name : default_addins) {
            const std::string path = lib_dir + "/" + name;
            // A default add-in that is not there is passed over without a note; only one that
            // exists and fails to load gets one.
            if (access(path.c_str(), R_OK) != 0) continue;
            std::string error;
            if (host.load(path, error)) ++loaded;
            else errors.push_back("skipped: " + error);
        }
        if (loaded == 0) errors.push_back("no add-in found in " + lib_dir);
        return loaded > 0;
    }
    for (const std::string& f : files) {
        std::string error;
        if (!host.load(f, error)) errors.push_back(error);
    }
    return errors.empty();
}

// Reads straight into the string, sized once from the file's length (a
// stream copied through a string stream took as long as evaluating a large
// sheet on eight threads); a pipe or a file that grows is read on in steps.
bool read_file(const std::string& path, std::string& contents) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Closes the descriptor on each way out, including an exception from resize.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat st {};
    // open succeeds on a directory when reading only, so it is turned away here.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return false;
    std::string text;
    std::size_t size = 0;
    // The extra byte leaves room for the read that finds the end: a file of 100 bytes gets 101,
    // the first read fills 100 and the next returns 0 without the buffer being doubled.
    text.resize(S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 65536);
    for (;;) {
        // The buffer must never be full at the read below: a read of 0 bytes returns 0 and would
        // pass for the end of the file.
        if (size == text.size()) text.resize(2 * text.size());
        const ssize_t n = read(fd, text.data() + size, text.size() - size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    text.resize(size);
    // `contents` changes only on success; a failed read leaves it as it was.
    contents = std::move(text);
    return true;
}

namespace {

// True only when the whole text is a number, so "12abc" fails. The copy gives strtod the
// terminating zero that a string_view lacks. `x` may be written even when the result is false.
bool parse_number(std::string_view t, double& x) {
    if (t.empty()) return false;
    const std::string s(t);
    char* end = nullptr;
    x = std::strtod(s.c_str(), &end);
    return end && *end == '\0';
}

// [[1,2],[3,4]] or [1,2]: rows of numbers, all of one length.
bool parse_array(std::string_view t, Value& out, std::string& error) {
    std::vector<std::vector<double>> rows;
    std::size_t i = 0;
    auto blanks = [&] {
        while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    };
    // Reads one bracketed row from `i` and leaves `i` just past its closing bracket. An empty
    // place, as in [1,,2] or [1,], fails because parse_number refuses an empty text.
    auto row = [&](std::vector<double>& values) -> bool {
        if (i >= t.size() || t[i] != '[') return false;
        ++i;
        blanks();
        // An empty row is let through here; the checks at the end refuse it, either as an empty
        // first row or for its length.
        if (i < t.size() && t[i] == ']') {
            ++i;
            return true;
        }
        while (i < t.size()) {
            blanks();
            const std::size_t start = i;
            while (i < t.size() && t[i] != ',' && t[i] != ']' && t[i] != ' ') ++i;
            double x = 0;
            if (!parse_number(t.substr(start, i - start), x)) return false;
            values.push_back(x);
            blanks();
            if (i < t.size() && t[i] == ',') {
                ++i;
                continue;
            }
            if (i < t.size() && t[i] == ']') {
                ++i;
                return true;
            }
            return false;
        }
        return false;
    };
    blanks();
    // Looks past the first bracket: a second one right after it means a list of rows, anything
    // else a single row.
    std::size_t probe = i + 1;
    while (probe < t.size() && t[probe] == ' ') ++probe;
    bool ok = true;
    if (probe < t.size() && t[probe] == '[') {
        ++i;  // outer bracket
        while (true) {
            blanks();
            rows.emplace_back();
            if (!row(rows.back())) {
                ok = false;
                break;
            }
            blanks();
            if (i < t.size() && t[i] == ',') {
                ++i;
                continue;
            }
            if (i < t.size() && t[i] == ']') {
                ++i;
                break;
            }
            ok = false;
            break;
        }
    } else {
        rows.emplace_back();
        ok = row(rows.back());
    }
    blanks();
    // `i` must have reached the end, so text after the closing bracket, as in [1,2]x, is
    // malformed.
    if (!ok || i != t.size() || rows.empty() || rows[0].empty()) {
        error = "malformed array " + std::string(t);
        return false;
    }
    for (const auto& r : rows)
        if (r.size() != rows[0].size()) {
            error = "rows of different lengths in " + std::string(t);
            return false;
        }
    if (rows.size() > 0xFFFF || rows[0].size() > 0xFFFF) {
        error = "array too large";
        return false;
    }
    std::vector<Value> elements;
    for (const auto& r : rows)
        for (double x : r) elements.push_back(Value::of_number(x));
    // Elements are stored row by row: [[1,2],[3,4]] becomes 1, 2, 3, 4 with 2 rows and 2 columns.
    out = Value::of_array(static_cast<uint32_t>(rows.size()), static_cast<uint32_t>(rows[0].size()),
                          std::move(elements));
    return true;
}

}  // namespace

// The order of the tests decides the type: brackets, @ and quotes are looked at before numbers,
// and what is left is a text.
bool parse_argument(std::string_view text, const FunctionTable& functions, Value& out, std::string& error) {
    out = Value{};
    if (text.empty()) return true;
    if (text[0] == '[') return parse_array(text, out, error);
    if (text[0] == '@') {
        const std::string path(text.substr(1));
        std::string csv;
        if (!read_file(path, csv)) {
            error = "cannot read " + path;
            return false;
        }
        Sheet sheet;
        if (!sheet.read_csv(csv, error)) return false;
        // The CSV may hold formulas, so it is evaluated before its values are taken.
        sheet.evaluate(functions);
        const int rows = sheet.rows(), columns = sheet.columns();
        if (rows == 0 || columns == 0) {
            error = path + " holds no values";
            return false;
        }
        if (rows > 0xFFFF || columns > 0xFFFF) {
            error = path + " is too large for an array";
            return false;
        }
        std::vector<Value> elements;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) elements.push_back(sheet.value(r, c));
        out = Value::of_array(static_cast<uint32_t>(rows), static_cast<uint32_t>(columns), std::move(elements));
        return true;
    }
    // Quotes keep a number as text: "12" in quotes gives the text 12. The length test stops a lone
    // quote from serving as both ends.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        out = Value::of_text(std::string(text.substr(1, text.size() - 2)));
        return true;
    }
    double x = 0;
    if (parse_number(text, x)) {
        out = Value::of_number(x);
        return true;
    }
    out = Value::of_text(std::string(text));
    return true;
}

std::string format_result(const Value& v) {
    if (v.kind != Value::Kind::array) return format_value(v);
    std::vector<std::string> cells;
    const std::size_t columns = v.columns(), rows = v.rows();
    std::vector<std::size_t> width(columns, 0);
    for (std::size_t i = 0; i < v.elements().size(); ++i) {
        cells.push_back(format_value(v.elements()[i]));
        // Elements lie row by row, so i % columns is the column, and each width grows to its
        // longest cell.
        width[i % columns] = std::max(width[i % columns], cells.back().size());
    }
    std::string out;
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < columns; ++c) {
            const std::string& t = cells[r * columns + c];
            if (c) out += "  ";
            // Cells are aligned to the right: [[1,20],[300,4]] has widths 3 and 2, so the 1 gets
            // two blanks before it and the 4 gets one.
            out += std::string(width[c] - t.size(), ' ') + t;
        }
        if (r + 1 < rows) out += '\n';
    }
    return out;
}

}  // namespace kedo::host
