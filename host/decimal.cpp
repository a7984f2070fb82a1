/*
 * Hands the text to std::from_chars; a value out of range also gives null.
 */
#include "host/decimal.h"

#include <charconv>

namespace kedo::host {

const char* read_decimal_by_library(const char* first, const char* last, double& x) {
    const auto r = std::from_chars(first, last, x);
    return r.ec == std::errc() ? r.ptr : nullptr;
}

}  // namespace kedo::host
