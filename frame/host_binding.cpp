/*
 * Builds argument cells for calls into the host and makes those calls. The temp_ functions take
 * cells from one static area that is handed out front to back, and host_call passes them to the
 * callback it looks up by name, then releases the whole area. Cells are therefore built just
 * before the call that uses them and must not be kept after it. A null cell, as a full area gives,
 * makes host_call fail without reaching the host.
 */
#include "frame/host_binding.h"

#include <algorithm>

#include "frame/library_loader.h"

namespace kedo::frame {

namespace {

// Not guarded: the host calls the lifecycle entry points on one thread.
struct Scratch {
    alignas(Cell) unsigned char bytes[scratch_bytes];
    std::size_t used = 0;
    Cell* at(std::size_t i) { return reinterpret_cast<Cell*>(bytes) + i; }
};

Scratch& scratch() {
    static Scratch area;
    return area;
}

constexpr int max_host_arguments = 32;

}  // namespace

// Byte 0 is kept for the length and a zero ends the text. The limit of 255 is the largest length
// one byte can hold.
StaticText::StaticText(std::string_view text) {
    const std::size_t n = std::min<std::size_t>(text.size(), 255);
    bytes_.reserve(n + 2);
    bytes_.push_back(' ');
    bytes_.insert(bytes_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    bytes_.push_back('\0');
}

unsigned char* StaticText::counted() {
    // The size without the length byte and the final zero: "abc" takes 5 bytes and counts 3. The
    // returned pointer is valid only while this object lives.
    bytes_[0] = static_cast<unsigned char>(bytes_.size() - 2);
    return bytes_.data();
}

std::string cell_text(const Cell* cell) {
    if (!cell || cell->kind != host_api::CellKind::text || !cell->text) return {};
    return std::string(reinterpret_cast<const char*>(cell->text) + 1, cell->text[0]);
}

Cell error_cell(int16_t code) {
    Cell c = empty_cell();
    c.kind = host_api::CellKind::error;
    c.error = code;
    return c;
}

Cell empty_cell() {
    Cell c;
    c.cells = nullptr;
    c.rows = 0;
    c.columns = 0;
    c.kind = host_api::CellKind::none;
    c.flags = 0;
    return c;
}

Cell* scratch_cells(std::size_t count) {
    Scratch& s = scratch();
    // Comparing with the space left avoids the overflow that used + count could have.
    if (count == 0 || count > scratch_capacity - s.used) return nullptr;
    Cell* first = s.at(s.used);
    // reset_scratch only moves the counter back, so old contents must be cleared here.
    for (std::size_t i = 0; i < count; ++i) first[i] = empty_cell();
    s.used += count;
    return first;
}

std::size_t scratch_used() { return scratch().used; }

void reset_scratch() { scratch().used = 0; }

Cell* temp_number(double value) {
    Cell* c = scratch_cells(1);
    if (c) {
        c->kind = host_api::CellKind::number;
        c->number = value;
    }
    return c;
}

Cell* temp_integer(int16_t value) {
    Cell* c = scratch_cells(1);
    if (c) {
        c->kind = host_api::CellKind::integer;
        c->integer = value;
    }
    return c;
}

Cell* temp_text(StaticText& text) {
    Cell* c = scratch_cells(1);
    if (c) {
        c->kind = host_api::CellKind::text;
        c->text = text.counted();
    }
    return c;
}

Cell* temp_array(std::size_t rows, std::size_t columns) {
    if (rows == 0 || columns == 0 || rows > 0xFFFF || columns > 0xFFFF) return nullptr;
    // One cell goes to the array header, so a full capacity of elements would not fit.
    if (rows * columns >= scratch_capacity) return nullptr;
    Cell* c = scratch_cells(1 + rows * columns);
    if (c) {
        c->kind = host_api::CellKind::array;
        c->rows = static_cast<uint16_t>(rows);
        c->columns = static_cast<uint16_t>(columns);
        c->cells = c + 1;
    }
    return c;
}

int host_call(int function, Cell* result, std::initializer_list<Cell*> arguments) {
    Cell* list[max_host_arguments];
    int count = 0;
    bool complete = arguments.size() <= max_host_arguments;
    for (Cell* a : arguments) {
        if (!a || count == max_host_arguments) {
            complete = false;
            break;
        }
        list[count++] = a;
    }
    int rc = host_api::call_failed;
    if (complete) {
        auto callback = reinterpret_cast<host_api::CallbackFn>(
            find_loaded_symbol(host_api::callback_library, host_api::callback_name));
        if (callback) rc = callback(function, result, count, list);
    }
    // Runs on failure too, so the cells of an abandoned call do not pile up. A result cell taken
    // from the scratch area would be free for reuse at once.
    reset_scratch();
    return rc;
}

}  // namespace kedo::frame
