// Reading decimal numbers from sheet and formula text, with a quick path for
// the short plain decimals that worksheets are made of.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kedo::host {

// Reads the number at the start of [first, last) with std::from_chars (the
// general format): the end of what it read, or null when no number starts
// there.
const char* read_decimal_by_library(const char* first, const char* last, double& x);

// The same reading as read_decimal_by_library, quicker for plain decimals:
// a number of at most 15 digits is exact in a double, and so is a power of
// ten up to 10^15, so one division gives the correctly rounded value.
inline const char* read_decimal(const char* first, const char* last, double& x) {
    static constexpr double exact_powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    const char* p = first;
    const bool negative = p != last && *p == '-';
    if (negative) ++p;
    // Leading zeros count as digits here: such numbers merely take the
    // library's path sooner.
    uint64_t mantissa = 0;
    const char* const integer = p;
    for (; p != last && is_digit(*p); ++p) mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
    std::ptrdiff_t digits = p - integer;
    int scale = 0;  // power of ten the mantissa is multiplied by
    if (p != last && *p == '.') {
        const char* const fraction = ++p;
        for (; p != last && is_digit(*p); ++p) mantissa = mantissa * 10 + static_cast<uint64_t>(*p - '0');
        digits += p - fraction;
        scale = -static_cast<int>(p - fraction);
    }
    // Beyond 15 digits the mantissa may not be exact (or may have wrapped);
    // exponents go to the library too. So the scale is 10^-15 at the least.
    if (digits == 0 || digits > 15 || (p != last && (*p == 'e' || *p == 'E')))
        return read_decimal_by_library(first, last, x);
    const double value = scale < 0 ? static_cast<double>(mantissa) / exact_powers[-scale]
                                   : static_cast<double>(mantissa);
    x = negative ? -value : value;
    return p;
}

}  // namespace kedo::host
