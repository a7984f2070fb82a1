/*
 * Registers an add-in's functions with the host, adds its menu and command, and answers the host's
 * later requests. The constructor turns the add-in's table into counted texts that stay in the
 * object, because argument cells only point at them. Each request builds its cells in the scratch
 * area and passes them to host_call, which empties that area, so cells must be built after the
 * previous host call and used by the next one. Host answers are read first and then released.
 * register_procedure and manager_info both return the address of result_, so a later call to
 * either overwrites the earlier answer.
 */
#include "frame/registration.h"

#include <cctype>
#include <string>

namespace kedo::frame {

using host_api::CellKind;

namespace {

// Strings and string views must not be built from a null pointer, so absent table texts become
// empty ones here.
const char* or_empty(const char* s) { return s ? s : ""; }

void set_text(Cell& cell, StaticText& text) {
    cell.kind = CellKind::text;
    cell.text = text.counted();
}

bool is_error(const Cell& c) { return c.kind == CellKind::error; }

// The title line without its leading blanks.
std::string_view trimmed_title(const char* title) {
    std::string_view t = or_empty(title);
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    return t;
}

// Compares a counted host text with a procedure name, ignoring case. The length byte is checked
// first, so a mere prefix does not match.
bool same_name(const Cell* name, std::string_view procedure) {
    if (!name || name->kind != CellKind::text || !name->text) return false;
    const std::size_t n = name->text[0];
    if (n != procedure.size()) return false;
    for (std::size_t i = 0; i < n; ++i) {
        // Characters start at index 1, after the length byte. They go through unsigned char
        // because toupper is undefined for negative values other than EOF.
        const auto a = static_cast<unsigned char>(name->text[i + 1]);
        const auto b = static_cast<unsigned char>(procedure[i]);
        if (std::toupper(a) != std::toupper(b)) return false;
    }
    return true;
}

}  // namespace

Cell* static_error_value() {
    static Cell value = error_cell(host_api::error_value);
    // The cell is shared by all callers, so it is set again on each call in case one of them
    // changed it.
    value = error_cell(host_api::error_value);
    return &value;
}

// table.texts must not be null, though the single strings in it may be.
AddinFrame::AddinFrame(const AddinTable& table)
    : menu_name_(menu_name),
      menu_before_(menu_before),
      version_command_(or_empty(table.texts->version_command)),
      status_text_(or_empty(table.texts->status_text)),
      display_name_(or_empty(table.texts->display_name)),
      menu_title_status_(or_empty(table.texts->menu_status)),
      result_(empty_cell()) {
    const AddinTexts& t = *table.texts;
    for (int i = 0; i < 4; ++i) {
        contact_[i] = StaticText(or_empty(t.contact[i]));
        contact_status_[i] = StaticText(contact_status[i]);
    }
    std::string message = or_empty(t.maker_line);
    message += '\n';
    message += thank_you_line;
    message += '\n';
    message += or_empty(t.alert_title);
    add_alert_ = StaticText(message);
    std::string removal = removal_prefix;
    removal += trimmed_title(t.alert_title);
    remove_alert_ = StaticText(removal);

    rows_.resize(table.row_count);
    for (std::size_t r = 0; r < table.row_count; ++r) {
        const RegistrationRow& row = table.rows[r];
        // The order here is the order of the host's arguments, and other methods rely on it:
        // register_procedure matches on index 0 and close deletes the name at index 2.
        const char* texts[row_text_count] = {
            row.procedure,        row.type_text,        row.function_text,    row.argument_text,
            row.macro_type,       row.category,         row.shortcut,         row.help_topic,
            row.function_help,    row.argument_help[0], row.argument_help[1], row.argument_help[2],
            row.argument_help[3], row.argument_help[4], row.argument_help[5]};
        for (std::size_t i = 0; i < row_text_count; ++i) rows_[r].text[i] = StaticText(or_empty(texts[i]));
    }
}

bool AddinFrame::get_file_name(Cell& name) {
    // Emptied first so that callers can test the kind even after a failed call. Whatever arrives
    // is theirs to release after its last use.
    name = empty_cell();
    return host_call(host_api::get_name, &name, {}) == host_api::call_ok && name.kind == CellKind::text;
}

// This is a host call too, so it empties the scratch area: build the next call's arguments after
// it, not before. The answer is cleared so that no stale pointer remains.
void AddinFrame::release(Cell& answer) {
    host_call(host_api::free_value, nullptr, {&answer});
    answer = empty_cell();
}

// Sends the file name followed by the row's texts. text_count must not exceed row_text_count, and
// the short form must supply at least seven texts, since it passes args[0] to args[7].
void AddinFrame::register_row(Cell& file_name, RowTexts& row, std::size_t text_count, Cell* answer) {
    // Built by hand: the argument count depends on how many texts go along.
    Cell* args[1 + row_text_count];
    args[0] = &file_name;
    Cell* texts = scratch_cells(text_count);
    if (!texts) {
        // No host call follows to empty the area, so it is done here. The answer keeps the value
        // its caller gave it.
        reset_scratch();
        return;
    }
    for (std::size_t i = 0; i < text_count; ++i) {
        set_text(texts[i], row.text[i]);
        args[i + 1] = &texts[i];
    }
    if (text_count == row_text_count) {
        host_call(host_api::register_function, answer,
                  {args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7], args[8], args[9],
                   args[10], args[11], args[12], args[13], args[14], args[15]});
    } else {
        host_call(host_api::register_function, answer,
                  {args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7]});
    }
}

void AddinFrame::add_menu_if_missing(int bar) {
    Cell position = empty_cell();
    const int rc = host_call(host_api::get_bar, &position,
                             {temp_integer(static_cast<int16_t>(bar)), temp_text(menu_name_), temp_number(0)});
    // An error answer to a successful call means the menu is absent; if the call itself failed,
    // nothing is added. This is read before release clears the cell.
    const bool missing = rc == host_api::call_ok && is_error(position);
    release(position);
    if (!missing) return;

    Cell* bar_number = temp_number(bar);
    Cell* table = temp_array(5, 5);
    Cell* before = temp_text(menu_before_);
    // Without room for the table the pointer stays null, and host_call then reports failure
    // without calling the host.
    if (table) {
        Cell* c = table->cells;
        // All 25 cells start as the same empty text, and only columns 0 and 3 are then replaced.
        // In row 1 those are c[5] and c[8].
        for (int i = 0; i < 25; ++i) set_text(c[i], empty_);
        set_text(c[0], menu_name_);
        set_text(c[3], menu_title_status_);
        for (int r = 1; r < 5; ++r) {
            set_text(c[r * 5], contact_[r - 1]);
            set_text(c[r * 5 + 3], contact_status_[r - 1]);
        }
    }
    Cell answer = empty_cell();
    host_call(host_api::add_menu, &answer, {bar_number, table, before});
    release(answer);
}

void AddinFrame::add_command_if_missing() {
    Cell position = empty_cell();
    // Only bar 1 is asked, and its answer decides for all the bars in the loop below.
    const int rc = host_call(host_api::get_bar, &position,
                             {temp_integer(1), temp_text(menu_name_), temp_text(version_command_)});
    const bool missing = rc == host_api::call_ok && is_error(position);
    release(position);
    if (!missing) return;
    for (int bar : menu_bars) {
        // Built anew for each bar, because the host calls of the previous round emptied the
        // scratch area.
        Cell* bar_number = temp_number(bar);
        Cell* menu = temp_text(menu_name_);
        Cell* command = temp_array(1, 5);
        if (command) {
            Cell* c = command->cells;
            set_text(c[0], version_command_);
            set_text(c[1], empty_);
            set_text(c[2], empty_);
            set_text(c[3], status_text_);
            set_text(c[4], empty_);
        }
        Cell answer = empty_cell();
        host_call(host_api::add_command, &answer, {bar_number, menu, command});
        release(answer);
    }
}

int AddinFrame::open() {
    Cell file_name;
    const bool have_name = get_file_name(file_name);
    if (have_name) {
        // A failed row does not stop the others; the answers are not needed.
        for (RowTexts& row : rows_) {
            Cell answer = empty_cell();
            register_row(file_name, row, row_text_count, &answer);
            release(answer);
        }
    }
    // Menus are added even when the file name could not be obtained. They come before the command,
    // which is placed in the menu by name.
    for (int bar : menu_bars) add_menu_if_missing(bar);
    add_command_if_missing();
    if (file_name.kind != CellKind::none) release(file_name);
    return 1;
}

int AddinFrame::close() {
    for (RowTexts& row : rows_) host_call(host_api::set_name, nullptr, {temp_text(row.text[2])});
    return 1;
}

Cell* AddinFrame::register_procedure(const Cell* name) {
    for (RowTexts& row : rows_) {
        if (!same_name(name, row.text[0].view())) continue;
        Cell file_name;
        // Set beforehand so that a missing file name or a full scratch area still returns an error
        // cell. The first matching row ends the search.
        result_ = error_cell(host_api::error_value);
        if (get_file_name(file_name)) register_row(file_name, row, short_row_text_count, &result_);
        if (file_name.kind != CellKind::none) release(file_name);
        return &result_;
    }
    result_ = error_cell(host_api::error_value);
    return &result_;
}

int AddinFrame::add() {
    host_call(host_api::alert, nullptr, {temp_text(add_alert_), temp_number(2)});
    return 1;
}

int AddinFrame::remove() {
    host_call(host_api::alert, nullptr, {temp_text(remove_alert_), temp_number(2)});
    return 1;
}

Cell* AddinFrame::manager_info(const Cell* action) {
    result_ = error_cell(host_api::error_value);
    if (!action) return &result_;
    Cell code = empty_cell();
    // The host takes non-const cells, so the caller's cell is copied. Coercion lets a number 1.0
    // count as code 1; any other code leaves the error in place.
    Cell source = *action;
    const int rc = host_call(host_api::coerce, &code,
                             {&source, temp_integer(static_cast<int16_t>(CellKind::integer))});
    const bool is_one = rc == host_api::call_ok && code.kind == CellKind::integer && code.integer == 1;
    release(code);
    if (is_one) {
        result_ = empty_cell();
        result_.kind = CellKind::text;
        // The text belongs to the object, so the pointer remains valid after the return.
        result_.text = display_name_.counted();
    }
    return &result_;
}

}  // namespace kedo::frame
