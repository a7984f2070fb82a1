// Calls into the host: the counted static texts, the scratch area of value
// cells that arguments are built in, and the callback lookup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "frame/host_interface.h"

namespace kedo::frame {

using host_api::Cell;

// A static text stored with one leading byte that receives its length just
// before the text is handed to the host. Texts longer than 255 characters are
// cut to 255.
class StaticText {
public:
    StaticText() : StaticText(std::string_view{}) {}
    explicit StaticText(std::string_view text);

    // The counted string: length byte, then the characters.
    unsigned char* counted();
    std::string_view view() const {
        return {reinterpret_cast<const char*>(bytes_.data()) + 1, bytes_.size() - 2};
    }

private:
    std::vector<unsigned char> bytes_;  // length slot, characters, NUL
};

// Characters of a counted string, or empty when the cell is not a text.
std::string cell_text(const Cell* cell);

// A cell of the given kind for results and answers kept outside the scratch area.
Cell error_cell(int16_t code);
Cell empty_cell();

// The scratch area: 1024 bytes of 16-byte cells, emptied after every host call.
inline constexpr std::size_t scratch_bytes = 1024;
inline constexpr std::size_t scratch_capacity = scratch_bytes / sizeof(Cell);

// The next free cells of the scratch area; null when the request does not fit.
Cell* scratch_cells(std::size_t count);
std::size_t scratch_used();
void reset_scratch();

Cell* temp_number(double value);
Cell* temp_integer(int16_t value);
Cell* temp_text(StaticText& text);
// An array cell followed by rows x columns element cells (all empty).
Cell* temp_array(std::size_t rows, std::size_t columns);

// Calls host function `function`, looking the callback up in the host library
// at every call. Reports call_failed, and calls nothing, when the library or its
// entry point is not in the process or when an argument cell is missing (the
// scratch area was full). The scratch area is emptied afterwards in every case.
int host_call(int function, Cell* result, std::initializer_list<Cell*> arguments);

}  // namespace kedo::frame
