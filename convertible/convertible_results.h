// The result codes of a convertible valuation: which figures the caller asks
// for (one character each), the bumped revaluations they need (each worked
// out once per call), and their layout in one column, or one row with H.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "convertible/convertible_arguments.h"

namespace kedo::convertible {

inline constexpr std::size_t max_result_values = 30;

// The codes that give a value (at most 30, in order; the price alone when
// none is given) and whether the values are laid out as a row (an H or h
// anywhere in the text).
struct ResultRequest {
    std::string codes;
    bool as_row = false;
};
ResultRequest read_request(const char* text);

struct ConvertibleResult {
    bool error_block = false;  // call/put dates out of order
    std::vector<double> values;
    bool as_row = false;
};

// The values of the requested codes, ERROR_VALUE for an unknown code and for
// every figure whose inputs could not be had; every value ERROR_VALUE when
// the tree itself fails.
ConvertibleResult convertible_results(const ConvertibleArguments& arguments, const ResultRequest& request);

}  // namespace kedo::convertible
