// The worksheet's own functions and operators (SUM, IF, DATE, + and &, ...),
// with their usual spreadsheet meaning. Dates are serial day numbers, day 1
// being 1 January 1900, with the 29 February 1900 that spreadsheets count.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/formula.h"
#include "host/value.h"

namespace kedo::host {

enum class Builtin : int {
    sum, product, min, max, average, count, abs, sign, exp, ln, log, log10, sqrt, power, round, rounddown, roundup,
    int_, mod, if_, iferror, and_, or_, not_, iserror, isnumber, date, year, month, day, weekday, edate, eomonth,
    index, rows, columns, transpose, na, true_, false_
};

struct BuiltinInfo {
    const char* name;
    std::size_t min_arguments;
    std::size_t max_arguments;
    bool reads_ranges;  // a cell reference argument is read as a 1 x 1 range (SUM skips a text in it)
    bool may_give_array;
};

// The built-in function of an upper-case name, or -1.
int find_builtin(std::string_view name);
const BuiltinInfo& builtin_info(int id);

// Calls a built-in function on evaluated arguments (IF and IFERROR included,
// for callers that evaluate every argument). A #VALUE! that a conversion
// caused sets `message` to the argument and function it came from.
Value call_builtin(int id, const Value* args, std::size_t count, std::string& message);

// The operators on evaluated operands; arrays combine element by element.
Value apply_operator(Operator op, const Value& left, const Value& right, std::string& message);
Value negate_value(const Value& v, std::string& message);
Value percent_value(const Value& v, std::string& message);

// True when a value counts as true for IF, AND and OR; false with `error` set
// when it cannot (a text, an error).
bool truth_of(const Value& v, bool& truth, HostError& error);

// Serial day numbers and calendar dates as spreadsheets count them.
double serial_of(long year, long month, long day);
void date_of(long serial, long& year, long& month, long& day);

}  // namespace kedo::host
