/*
 * Plays the spreadsheet host for add-ins loaded as shared libraries. load() opens a library and
 * runs its xlAutoOpen, which calls back through Excel4v into call(), where functions, menus and
 * alerts are recorded. During an entry call caller_ tells which add-in is running, so its record
 * must exist before its code runs. A handler's refusal of a value is usually an error cell with
 * call_ok; call_failed means the request itself could not be handled. Text answers are buffers
 * owned here until the add-in frees them or the host ends.
 */
#include "host/host_state.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kedo::host {

using host_api::CellKind;

namespace {

// Cell text carries its length in the first byte: 3, a, b, c gives "abc". Null or non-text cells
// give an empty string.
std::string text_of(const Cell* c) {
    if (!c || c->kind != CellKind::text || !c->text) return {};
    return std::string(reinterpret_cast<const char*>(c->text) + 1, c->text[0]);
}

std::string trimmed(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && s[a] == ' ') ++a;
    while (b > a && s[b - 1] == ' ') --b;
    return s.substr(a, b - a);
}

// Menu names match as a host matches them: blanks around the name and case do
// not count.
bool same_menu(const std::string& a, const std::string& b) { return upper(trimmed(a)) == upper(trimmed(b)); }

// Leaves `out` unchanged on failure, which callers use to keep a default. Text is not converted
// here.
bool number_of(const Cell* c, double& out) {
    if (!c) return false;
    if (c->kind == CellKind::number) {
        out = c->number;
        return true;
    }
    if (c->kind == CellKind::integer) {
        out = c->integer;
        return true;
    }
    return false;
}

// A null result means that no answer is wanted. The cell is reset first so that no flag or pointer
// of an earlier answer remains.
void set_number(Cell* r, double v) {
    if (!r) return;
    *r = Cell{};
    r->kind = CellKind::number;
    r->number = v;
}

void set_error(Cell* r, int16_t code) {
    if (!r) return;
    *r = Cell{};
    r->kind = CellKind::error;
    r->error = code;
}

// Columns beyond the fifth are ignored, and missing ones stay empty.
MenuItem item_of(const Cell* cells, std::size_t columns) {
    MenuItem item;
    for (std::size_t j = 0; j < std::min<std::size_t>(columns, 5); ++j) item.texts[j] = text_of(&cells[j]);
    return item;
}

// Drops the directory and the last extension: /a/b.c.so gives b.c.
std::string base_name(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

// Changes ASCII letters only, whatever the locale; the results serve as lookup keys for names.
std::string upper(const std::string& s) {
    std::string u = s;
    for (char& ch : u)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return u;
}

// Pointers to add-ins are handed out and kept in caller_, so the vector must not reallocate.
// load() refuses an add-in once this capacity is used up.
HostState::HostState() { addins_.reserve(64); }

HostState::~HostState() {
    for (unsigned char* p : owned_) delete[] p;
}

HostState& host_state() {
    static HostState state;
    return state;
}

// Returns the existing record, without running xlAutoOpen again, when the file is already loaded.
// On failure it returns null and sets `error`.
const LoadedAddin* HostState::load(const std::string& path, std::string& error) {
    char resolved[4096];
    // Resolving links and relative parts gives each file one path, which both the duplicate check
    // below and do_register compare.
    if (!realpath(path.c_str(), resolved)) {
        error = "cannot find add-in " + path;
        return nullptr;
    }
    for (const LoadedAddin& a : addins_)
        if (a.path == resolved) return &a;
    if (addins_.size() == addins_.capacity()) {
        error = "too many add-ins";
        return nullptr;
    }
    void* handle = dlopen(resolved, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = "cannot load add-in " + path + ": " + (why ? why : "unknown error");
        return nullptr;
    }
    if (!dlsym(handle, "xlAutoOpen")) {
        dlclose(handle);
        error = path + " is not an add-in (no xlAutoOpen)";
        return nullptr;
    }
    // Must come before the entry call: xlAutoOpen registers functions, and do_register finds their
    // owner in addins_.
    addins_.push_back(LoadedAddin{resolved, base_name(resolved), handle});
    const LoadedAddin& added = addins_.back();
    call_entry(added, "xlAutoOpen");
    return &added;
}

// Returns false when the entry is not exported; the entry's own answer is ignored. The previous
// caller is put back afterwards, so entry calls may nest.
bool HostState::call_entry(const LoadedAddin& addin, const char* entry) {
    auto fn = reinterpret_cast<int (*)()>(dlsym(addin.handle, entry));
    if (!fn) return false;
    const LoadedAddin* previous = caller_;
    caller_ = &addin;
    fn();
    caller_ = previous;
    return true;
}

// Null means either that the entry is not exported or that it answered null.
Cell* HostState::call_entry(const LoadedAddin& addin, const char* entry, Cell* argument) {
    auto fn = reinterpret_cast<Cell* (*)(Cell*)>(dlsym(addin.handle, entry));
    if (!fn) return nullptr;
    const LoadedAddin* previous = caller_;
    caller_ = &addin;
    Cell* answer = fn(argument);
    caller_ = previous;
    return answer;
}

// Points into registrations_, so the result may dangle after a later registration or
// clear_records().
const Registration* HostState::find(const std::string& function_text) const {
    auto it = by_name_.find(upper(function_text));
    return it == by_name_.end() ? nullptr : &registrations_[it->second];
}

// A bar comes into being on first use with a Help menu, giving add-ins something to place their
// own menu before.
const std::vector<Menu>& HostState::bar(int number) {
    auto it = bars_.find(number);
    if (it == bars_.end()) {
        Menu help;
        help.title.texts[0] = "Help";
        it = bars_.emplace(number, std::vector<Menu>{help}).first;
    }
    return it->second;
}

// Loaded add-ins, text buffers and the id counter are kept, so ids given later do not repeat
// earlier ones.
void HostState::clear_records() {
    registrations_.clear();
    by_name_.clear();
    bars_.clear();
    alerts_.clear();
    names_.clear();
    call_log_.clear();
    messages_.clear();
}

void HostState::set_text_answer(Cell* result, const std::string& text) {
    if (!result) return;
    // The length has to fit in one byte, so longer text is cut at 255. The two extra bytes hold
    // that length and a closing zero.
    const std::size_t n = std::min<std::size_t>(text.size(), 255);
    auto* bytes = new unsigned char[n + 2];
    bytes[0] = static_cast<unsigned char>(n);
    std::memcpy(bytes + 1, text.data(), n);
    bytes[n + 1] = 0;
    // Recording the buffer lets free_value recognise it later, and lets the destructor release it
    // if the add-in never does.
    owned_.push_back(bytes);
    *result = Cell{};
    result->kind = CellKind::text;
    result->text = bytes;
    result->flags = host_api::host_owned;
}

int HostState::call(int function, Cell* result, int count, Cell** arguments) {
    // Logged before any check, so refused and unknown requests appear in the log too.
    call_log_.push_back(function);
    if (count < 0 || (count > 0 && !arguments)) return host_api::call_failed;
    // Handlers dereference their arguments without testing them, which relies on this loop.
    for (int i = 0; i < count; ++i)
        if (!arguments[i]) return host_api::call_failed;
    switch (function) {
        case host_api::get_name:
            // The name is known only while an add-in's entry is running.
            if (!caller_) return host_api::call_failed;
            set_text_answer(result, caller_->path);
            return host_api::call_ok;
        case host_api::register_function:
            return do_register(result, count, arguments);
        case host_api::get_bar:
            return do_get_bar(result, count, arguments);
        case host_api::add_menu:
            return do_add_menu(result, count, arguments);
        case host_api::add_command:
            return do_add_command(result, count, arguments);
        case host_api::set_name: {
            if (count < 1) return host_api::call_failed;
            names_.erase(upper(text_of(arguments[0])));
            // Answers 1 even when no such name existed.
            set_number(result, 1);
            return host_api::call_ok;
        }
        case host_api::alert: {
            if (count < 1) return host_api::call_failed;
            double type = 0;
            // A missing or non-numeric type leaves 0.
            number_of(count > 1 ? arguments[1] : nullptr, type);
            alerts_.push_back(Alert{text_of(arguments[0]), static_cast<int>(type)});
            set_number(result, 1);
            return host_api::call_ok;
        }
        case host_api::coerce:
            return do_coerce(result, count, arguments);
        case host_api::free_value:
            for (int i = 0; i < count; ++i) {
                Cell* c = arguments[i];
                if (c->kind != CellKind::text || !(c->flags & host_api::host_owned)) continue;
                // Only buffers still listed as owned are deleted, so a copy of a cell whose text
                // has already been freed is passed over.
                auto it = std::find(owned_.begin(), owned_.end(), c->text);
                if (it == owned_.end()) continue;
                delete[] *it;
                owned_.erase(it);
                c->text = nullptr;
                c->kind = CellKind::none;
                c->flags = 0;
            }
            return host_api::call_ok;
        default:
            return host_api::call_failed;
    }
}

// The first argument is the add-in's path, followed by up to 15 texts that describe the function.
// Answers the registration id, or an error value when there are too few arguments or the procedure
// is not found.
int HostState::do_register(Cell* result, int count, Cell** arguments) {
    if (count < 4) {
        set_error(result, host_api::error_value);
        return host_api::call_ok;
    }
    Registration reg;
    reg.addin = text_of(arguments[0]);
    reg.text_count = static_cast<std::size_t>(std::min(count - 1, 15));
    for (std::size_t i = 0; i < reg.text_count; ++i) reg.texts[i] = text_of(arguments[i + 1]);
    const LoadedAddin* owner = nullptr;
    // The path must equal the resolved one that get_name answers; another spelling of the same
    // file finds no owner.
    for (const LoadedAddin& a : addins_)
        if (a.path == reg.addin) owner = &a;
    if (owner) reg.address = dlsym(owner->handle, reg.procedure().c_str());
    if (!reg.address) {
        messages_.push_back((owner ? owner->name : reg.addin) + ": procedure " + reg.procedure() +
                            " of " + reg.function_text() + " is not exported");
        set_error(result, host_api::error_value);
        return host_api::call_ok;
    }
    // Registering a name again replaces the earlier registration of it.
    const std::string key = upper(reg.function_text());
    auto it = by_name_.find(key);
    // The same procedure of the same add-in keeps its id and place. Otherwise a new entry is
    // appended and the name points to it, while the old entry stays in the list, so positions held
    // in by_name_ remain right.
    if (it != by_name_.end() && registrations_[it->second].addin == reg.addin &&
        registrations_[it->second].procedure() == reg.procedure()) {
        reg.id = registrations_[it->second].id;
        registrations_[it->second] = reg;
    } else {
        reg.id = next_id_++;
        registrations_.push_back(reg);
        by_name_[key] = registrations_.size() - 1;
    }
    names_[key] = reg.function_text();
    set_number(result, reg.id);
    return host_api::call_ok;
}

// Answers a position counted from 1: the command's within the menu when the third argument is
// text, else the menu's within the bar. Anything not found gives #N/A.
int HostState::do_get_bar(Cell* result, int count, Cell** arguments) {
    double bar_number = 0;
    if (count < 3 || !number_of(arguments[0], bar_number)) return host_api::call_failed;
    const std::vector<Menu>& menus = bar(static_cast<int>(bar_number));
    const std::string menu = text_of(arguments[1]);
    for (std::size_t m = 0; m < menus.size(); ++m) {
        if (!same_menu(menus[m].title.texts[0], menu)) continue;
        if (arguments[2]->kind != CellKind::text) {
            set_number(result, static_cast<double>(m + 1));
            return host_api::call_ok;
        }
        const std::string command = text_of(arguments[2]);
        for (std::size_t c = 0; c < menus[m].commands.size(); ++c) {
            if (same_menu(menus[m].commands[c].texts[0], command)) {
                set_number(result, static_cast<double>(c + 1));
                return host_api::call_ok;
            }
        }
        break;
    }
    set_error(result, host_api::error_na);
    return host_api::call_ok;
}

int HostState::do_add_menu(Cell* result, int count, Cell** arguments) {
    double bar_number = 0;
    if (count < 2 || !number_of(arguments[0], bar_number)) return host_api::call_failed;
    const Cell* table = arguments[1];
    if (table->kind != CellKind::array || !table->cells || table->rows == 0 || table->columns == 0) {
        set_error(result, host_api::error_value);
        return host_api::call_ok;
    }
    // Called for its effect: it creates the bar with its Help menu, where bars_[] alone would
    // create an empty one.
    bar(static_cast<int>(bar_number));
    std::vector<Menu>& menus = bars_[static_cast<int>(bar_number)];
    Menu menu;
    // The table's first row is the menu's title, and each further row is a command.
    menu.title = item_of(table->cells, table->columns);
    for (std::size_t r = 1; r < table->rows; ++r)
        menu.commands.push_back(item_of(table->cells + r * table->columns, table->columns));
    // Without a matching menu to go before, the new one goes last. On a fresh bar, placing it
    // before Help gives at = 0 and the answer 1.
    std::size_t at = menus.size();
    if (count > 2 && arguments[2]->kind == CellKind::text) {
        const std::string before = text_of(arguments[2]);
        for (std::size_t m = 0; m < menus.size(); ++m)
            if (same_menu(menus[m].title.texts[0], before)) {
                at = m;
                break;
            }
    }
    menus.insert(menus.begin() + static_cast<std::ptrdiff_t>(at), menu);
    set_number(result, static_cast<double>(at + 1));
    return host_api::call_ok;
}

// Appends each row to the first menu of that name and answers the position of the last command:
// two rows added to a menu of two give 4.
int HostState::do_add_command(Cell* result, int count, Cell** arguments) {
    double bar_number = 0;
    if (count < 3 || !number_of(arguments[0], bar_number)) return host_api::call_failed;
    const Cell* row = arguments[2];
    if (row->kind != CellKind::array || !row->cells || row->columns == 0) {
        set_error(result, host_api::error_value);
        return host_api::call_ok;
    }
    bar(static_cast<int>(bar_number));
    const std::string name = text_of(arguments[1]);
    for (Menu& m : bars_[static_cast<int>(bar_number)]) {
        if (!same_menu(m.title.texts[0], name)) continue;
        for (std::size_t r = 0; r < row->rows; ++r) m.commands.push_back(item_of(row->cells + r * row->columns, row->columns));
        set_number(result, static_cast<double>(m.commands.size()));
        return host_api::call_ok;
    }
    set_error(result, host_api::error_value);
    return host_api::call_ok;
}

// Converts to an integer when the second argument asks for that kind, and to a number in other
// cases.
int HostState::do_coerce(Cell* result, int count, Cell** arguments) {
    if (count < 1) return host_api::call_failed;
    double target = static_cast<double>(CellKind::number);
    if (count > 1) number_of(arguments[1], target);
    const Cell* v = arguments[0];
    double x = 0;
    bool ok = number_of(v, x);
    if (!ok && v->kind == CellKind::text) {
        const std::string s = text_of(v);
        char* end = nullptr;
        x = std::strtod(s.c_str(), &end);
        // The whole text must be read: "12 " fails for its trailing blank, while strtod skips
        // leading ones.
        ok = !s.empty() && end && *end == '\0';
    }
    // An error cell passes through with its own code instead of becoming a general value error.
    if (v->kind == CellKind::error) {
        set_error(result, v->error);
        return host_api::call_ok;
    }
    // strtod also reads "inf" and "nan", which are refused here.
    if (!ok || !std::isfinite(x)) {
        set_error(result, host_api::error_value);
        return host_api::call_ok;
    }
    if (static_cast<int>(target) == static_cast<int>(CellKind::integer)) {
        // Checked before rounding, so that the result fits 16 bits. Halves then round away from
        // zero: 2.5 gives 3 and -2.5 gives -3.
        if (x < -32768.0 || x > 32767.0) {
            set_error(result, host_api::error_value);
            return host_api::call_ok;
        }
        *result = Cell{};
        result->kind = CellKind::integer;
        result->integer = static_cast<int16_t>(std::lround(x));
        return host_api::call_ok;
    }
    set_number(result, x);
    return host_api::call_ok;
}

}  // namespace kedo::host

// The C entry point add-ins call. Exceptions such as a failed allocation become call_failed, as
// they must not cross into code behind a C interface.
extern "C" KEDO_HOST_API int Excel4v(int function, kedo::host_api::Cell* result, int count,
                                     kedo::host_api::Cell** arguments) {
    try {
        return kedo::host::host_state().call(function, result, count, arguments);
    } catch (...) {
        return kedo::host_api::call_failed;
    }
}
