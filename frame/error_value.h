// The suite's in-band numeric error value.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace kedo {

// Returned by a function whose inputs are invalid or whose numerics fail.
inline constexpr double ERROR_VALUE = -99999999.9;

// Callers test for the error by equality of all 64 bits, never by range or sign.
inline bool is_error(double x) {
    return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(ERROR_VALUE);
}

// A result that is not a finite number is reported as the error value.
inline double finite_or_error(double x) { return std::isfinite(x) ? x : ERROR_VALUE; }

}  // namespace kedo
