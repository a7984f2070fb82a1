// The lifecycle entry points that the host calls, written once and driven by
// each add-in's registration table and texts.
#pragma once

#include <cstddef>
#include <vector>

#include "frame/host_binding.h"
#include "frame/host_interface.h"
#include "frame/utility_exports.h"

namespace kedo::frame {

// One registered worksheet function: the 15 texts handed to the host's
// register function, in its order.
struct RegistrationRow {
    const char* procedure;      // exported symbol
    const char* type_text;      // result letter, then one letter per argument
    const char* function_text;  // worksheet name
    const char* argument_text;  // comma-separated argument names
    const char* macro_type;     // "1": worksheet function
    const char* category;
    const char* shortcut;
    const char* help_topic;
    const char* function_help;
    const char* argument_help[6];
};
inline constexpr std::size_t row_text_count = 15;
// Texts of a row that xlAutoRegister hands on (procedure to shortcut).
inline constexpr std::size_t short_row_text_count = 7;

// The per-add-in texts of the menu, the alerts and the add-in manager.
struct AddinTexts {
    const char* version_command;  // command added to the menu
    const char* status_text;      // status-bar text of that command
    const char* alert_title;      // third line of the add alert
    const char* display_name;     // name shown by the add-in manager
    const char* maker_line;       // first line of the add alert
    const char* menu_status;      // status-bar text of the menu title
    const char* contact[4];       // phone, fax, e-mail, web-site lines
};

// The texts of one add-in with the deployer's maker and contact lines, which
// are the same for every add-in of the suite.
constexpr AddinTexts addin_texts(const char* version_command, const char* status_text, const char* alert_title,
                                 const char* display_name) {
    return AddinTexts{version_command,
                      status_text,
                      alert_title,
                      display_name,
                      " KEDO derivatives analytics",
                      " KEDO derivatives analytics add-ins",
                      {"Phone: ask your system administrator", "Fax: ask your system administrator",
                       "E-mail: ask your system administrator", "Web site: ask your system administrator"}};
}

struct AddinTable {
    const RegistrationRow* rows;
    std::size_t row_count;
    const AddinTexts* texts;
};

// Texts common to every add-in.
inline constexpr const char* menu_name = " QELT";
inline constexpr const char* menu_before = " Help";
inline constexpr const char* thank_you_line = "         Thank you for using our software ";
inline constexpr const char* removal_prefix = " Thank you for using ";
inline constexpr const char* contact_status[4] = {"Phone", "Fax", "E-mail", "Web site"};
inline constexpr int menu_bars[2] = {1, 3};

// The lifecycle of one add-in over its table; the static texts are kept here
// with their length slots.
class AddinFrame {
public:
    explicit AddinFrame(const AddinTable& table);

    int open();
    int close();
    Cell* register_procedure(const Cell* name);
    int add();
    int remove();
    Cell* manager_info(const Cell* action);

private:
    struct RowTexts {
        StaticText text[row_text_count];
    };
    bool get_file_name(Cell& name);
    void release(Cell& answer);
    void register_row(Cell& file_name, RowTexts& row, std::size_t text_count, Cell* answer);
    void add_menu_if_missing(int bar);
    void add_command_if_missing();

    std::vector<RowTexts> rows_;
    StaticText menu_name_, menu_before_, version_command_, status_text_, display_name_;
    StaticText menu_title_status_, contact_[4], contact_status_[4], empty_;
    StaticText add_alert_, remove_alert_;
    Cell result_;  // answer handed back to the host by the entry points returning a value
};

// Runs `f` and maps any escaping exception to `fallback`.
template <typename F, typename R>
R guarded_entry(F&& f, R fallback) noexcept {
    try {
        return f();
    } catch (...) {
        return fallback;
    }
}

Cell* static_error_value();

}  // namespace kedo::frame

// Defines the six lifecycle entry points of the add-in over TABLE_EXPRESSION
// (an expression of type const kedo::frame::AddinTable&).
#define KEDO_ADDIN_ENTRY_POINTS(TABLE_EXPRESSION)                                                      \
    namespace {                                                                                        \
    ::kedo::frame::AddinFrame* kedo_addin_frame() noexcept {                                           \
        try {                                                                                          \
            static ::kedo::frame::AddinFrame frame(TABLE_EXPRESSION);                                  \
            return &frame;                                                                             \
        } catch (...) {                                                                                \
            return nullptr;                                                                            \
        }                                                                                              \
    }                                                                                                  \
    }                                                                                                  \
    extern "C" KEDO_API int xlAutoOpen() {                                                             \
        auto* f = kedo_addin_frame();                                                                  \
        return f ? ::kedo::frame::guarded_entry([f] { return f->open(); }, 1) : 1;                     \
    }                                                                                                  \
    extern "C" KEDO_API int xlAutoClose() {                                                            \
        auto* f = kedo_addin_frame();                                                                  \
        return f ? ::kedo::frame::guarded_entry([f] { return f->close(); }, 1) : 1;                    \
    }                                                                                                  \
    extern "C" KEDO_API ::kedo::host_api::Cell* xlAutoRegister(::kedo::host_api::Cell* name) {         \
        auto* f = kedo_addin_frame();                                                                  \
        if (!f) return ::kedo::frame::static_error_value();                                            \
        return ::kedo::frame::guarded_entry([f, name] { return f->register_procedure(name); },         \
                                            ::kedo::frame::static_error_value());                      \
    }                                                                                                  \
    extern "C" KEDO_API int xlAutoAdd() {                                                              \
        auto* f = kedo_addin_frame();                                                                  \
        return f ? ::kedo::frame::guarded_entry([f] { return f->add(); }, 1) : 1;                      \
    }                                                                                                  \
    extern "C" KEDO_API int xlAutoRemove() {                                                           \
        auto* f = kedo_addin_frame();                                                                  \
        return f ? ::kedo::frame::guarded_entry([f] { return f->remove(); }, 1) : 1;                   \
    }                                                                                                  \
    extern "C" KEDO_API ::kedo::host_api::Cell* xlAddInManagerInfo(::kedo::host_api::Cell* action) {   \
        auto* f = kedo_addin_frame();                                                                  \
        if (!f) return ::kedo::frame::static_error_value();                                            \
        return ::kedo::frame::guarded_entry([f, action] { return f->manager_info(action); },           \
                                            ::kedo::frame::static_error_value());                      \
    }
