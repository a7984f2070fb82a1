// The host's add-in interface as the add-ins and the host stand-in share it:
// the 16-byte value cell, the host function numbers, error codes and the
// callback signature.
#pragma once

#include <cstdint>

namespace kedo::host_api {

// What a value cell holds.
enum class CellKind : uint16_t {
    none = 0,     // nothing (also an omitted argument)
    number = 1,   // `number`
    text = 2,     // `text`: a counted string, length in the first byte
    integer = 3,  // `integer`: 16-bit
    error = 4,    // `error`: one of the error codes below
    array = 5,    // `cells`: rows x columns cells in row-major order
};

// Flag in `flags` marking a cell whose text or array the host allocated; such
// answers are handed back with host function `free`.
inline constexpr uint16_t host_owned = 1;

// One host value in 16 bytes: an 8-byte payload, the array shape, the kind.
struct Cell {
    union {
        double number;
        unsigned char* text;
        int16_t integer;
        int16_t error;
        Cell* cells;
    };
    uint16_t rows;
    uint16_t columns;
    CellKind kind;
    uint16_t flags;
};
static_assert(sizeof(Cell) == 16, "a host value cell is 16 bytes");

// Host function numbers the frame calls.
enum Function : int {
    set_name = 88,       // delete a worksheet name (given the name alone)
    register_function = 149,
    add_menu = 152,
    add_command = 153,
    get_bar = 182,       // position of a menu or command on a menu bar
    free_value = 16384,  // release a host-owned answer
    coerce = 16386,      // convert a value to the kind given as integer
    get_name = 16393,    // file name of the calling add-in
    alert = 32886,
};

// Error codes carried by error cells.
enum ErrorCode : int16_t {
    error_null = 0,
    error_div0 = 7,
    error_value = 15,  // #VALUE!
    error_ref = 23,
    error_name = 29,   // #NAME?
    error_num = 36,    // #NUM!
    error_na = 42,     // #N/A
};

// Return codes of the callback.
enum ReturnCode : int {
    call_ok = 0,
    call_failed = 32,  // also: host library or entry point not found
};

// The callback entry point: function number, result cell (may be null),
// argument count and argument cells.
using CallbackFn = int (*)(int function, Cell* result, int count, Cell** arguments);

// Name of the callback export and of the shared library that provides it.
inline constexpr const char* callback_name = "Excel4v";
inline constexpr const char* callback_library = "xlcall32.so";

}  // namespace kedo::host_api
