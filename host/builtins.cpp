/*
 * Evaluates the operators and built-in worksheet functions of a spreadsheet formula on Value
 * operands. A caller turns a name into an id with find_builtin and passes that id to call_builtin,
 * which checks the argument count and dispatches on the Builtin enum; operators enter through
 * apply_operator, negate_value and percent_value, which go element by element for arrays. Failures
 * travel as error Values, not exceptions, while a shared message string keeps the first readable
 * reason. Both routes convert operands with number_of, so a text, boolean or empty cell reads as
 * the same number in each. Dates are serial day numbers that reproduce the spreadsheet's
 * fictitious 29 February 1900.
 */
#include "host/builtins.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kedo::host {

namespace {

// Upper argument limit of the functions that take a list; call_builtin enforces it.
constexpr std::size_t many = 255;

// Indexed by the numeric value of Builtin: find_builtin returns a position here and call_builtin
// casts it back to the enum. A new entry must therefore stand at the same place as its enumerator,
// or a name runs another function. The two numbers are the least and greatest argument counts.
constexpr BuiltinInfo infos[] = {
    {"SUM", 1, many, true, false},      {"PRODUCT", 1, many, true, false},  {"MIN", 1, many, true, false},
    {"MAX", 1, many, true, false},      {"AVERAGE", 1, many, true, false},  {"COUNT", 1, many, true, false},
    {"ABS", 1, 1, false, false},        {"SIGN", 1, 1, false, false},       {"EXP", 1, 1, false, false},
    {"LN", 1, 1, false, false},         {"LOG", 1, 2, false, false},        {"LOG10", 1, 1, false, false},
    {"SQRT", 1, 1, false, false},       {"POWER", 2, 2, false, false},      {"ROUND", 2, 2, false, false},
    {"ROUNDDOWN", 2, 2, false, false},  {"ROUNDUP", 2, 2, false, false},    {"INT", 1, 1, false, false},
    {"MOD", 2, 2, false, false},        {"IF", 1, 3, false, true},          {"IFERROR", 2, 2, false, true},
    {"AND", 1, many, true, false},      {"OR", 1, many, true, false},       {"NOT", 1, 1, false, false},
    {"ISERROR", 1, 1, false, false},    {"ISNUMBER", 1, 1, false, false},   {"DATE", 3, 3, false, false},
    {"YEAR", 1, 1, false, false},       {"MONTH", 1, 1, false, false},      {"DAY", 1, 1, false, false},
    {"WEEKDAY", 1, 2, false, false},    {"EDATE", 2, 2, false, false},      {"EOMONTH", 2, 2, false, false},
    {"INDEX", 2, 3, false, true},       {"ROWS", 1, 1, false, false},       {"COLUMNS", 1, 1, false, false},
    {"TRANSPOSE", 1, 1, false, true},   {"NA", 0, 0, false, false},         {"TRUE", 0, 0, false, false},
    {"FALSE", 0, 0, false, false},
};
// Catches a missing or surplus entry as long as false_ stays the last enumerator. It compares
// sizes only, so two swapped entries still compile.
static_assert(sizeof infos / sizeof infos[0] == static_cast<std::size_t>(Builtin::false_) + 1);

// Lets a 1 x 1 array stand for its only element; a larger array comes back unchanged, and callers
// then reject it as a non-scalar. The result refers into v, so it must not outlive v.
const Value& scalar(const Value& v) {
    return v.kind == Value::Kind::array && v.rows() == 1 && v.columns() == 1 ? v.elements()[0] : v;
}

// Accepts a number with blanks or tabs around it and an optional percent sign directly behind it:
// " 12% " is trimmed to "12%", strtod stops at the sign, and x becomes 0.12. Other trailing
// characters make the text no number.
bool text_number(const std::string& t, double& x) {
    std::size_t a = 0, b = t.size();
    while (a < b && (t[a] == ' ' || t[a] == '\t')) ++a;
    while (b > a && (t[b - 1] == ' ' || t[b - 1] == '\t')) --b;
    // A blank text is not a number, unlike an empty cell, which number_of reads as 0.
    if (a == b) return false;
    const std::string s = t.substr(a, b - a);
    char* end = nullptr;
    x = std::strtod(s.c_str(), &end);
    if (end && *end == '%' && end[1] == '\0') {
        x /= 100;
        return true;
    }
    // strtod must have used the whole text; the finite test turns down plain texts such as "1e999"
    // that overflow.
    return end && *end == '\0' && std::isfinite(x);
}

// The number a scalar operand stands for: empty is 0, a boolean 0 or 1, a
// text that reads as a number that number.
bool number_of(const Value& value, double& x, HostError& error) {
    // After this step an array kind means that there was not exactly one element, which has no
    // single number and gives #VALUE! below.
    const Value& v = scalar(value);
    switch (v.kind) {
        case Value::Kind::empty: x = 0; return true;
        case Value::Kind::number:
        // A boolean keeps its 0 or 1 in the same number field, so both kinds share this line.
        case Value::Kind::boolean: x = v.number; return true;
        case Value::Kind::text:
            if (text_number(v.text(), x)) return true;
            error = HostError::value;
            return false;
        // An error operand passes on its own code, so #N/A stays #N/A instead of turning into
        // #VALUE!.
        case Value::Kind::error: error = v.error; return false;
        case Value::Kind::array: error = HostError::value; return false;
    }
    error = HostError::value;
    return false;
}

// A number as & shows it: at most 15 significant digits, as a spreadsheet.
std::string text_of_number(double x) {
    char buf[40];
    // Fifteen digits hide binary rounding noise: 0.1 + 0.2 shows as 0.3. The sign, point, leading
    // zeros and exponent of this format fit well within 40 characters.
    std::snprintf(buf, sizeof buf, "%.15G", x);
    return buf;
}

// Numbers take the 15-digit form here; the other kinds are left to format_value.
std::string text_of(const Value& value) {
    const Value& v = scalar(value);
    switch (v.kind) {
        case Value::Kind::number: return text_of_number(v.number);
        default: return format_value(v);
    }
}

// The arguments of one call, read with the reason of a failed conversion.
class Arguments {
public:
    // Keeps a pointer to the caller's values and a reference to its message, so an object of this
    // class may live only as long as the call it serves.
    Arguments(int id, const Value* args, std::size_t count, std::string& message)
        : id_(id), args_(args), count_(count), message_(message) {}

    std::size_t count() const { return count_; }
    const Value& operator[](std::size_t i) const { return args_[i]; }
    // False both for an argument left off the end and for one that is an empty cell, so an
    // optional argument falls back to its default in either case.
    bool given(std::size_t i) const { return i < count_ && args_[i].kind != Value::Kind::empty; }

    // Argument i as a number; false with `error` set when it is not one.
    bool number(std::size_t i, double& x) {
        // An argument left off the end reads as 0. INDEX relies on this: without a column argument
        // its column becomes 0, which selects all columns.
        if (i >= count_) {
            x = 0;
            return true;
        }
        if (number_of(args_[i], x, error)) return true;
        // The text is added only for #VALUE!; an argument that holds another error, such as
        // #DIV/0!, explains itself through its code.
        if (error == HostError::value) not_a("number", i);
        return false;
    }
    void not_a(const char* what, std::size_t i) {
        // The first reason wins, so a later failure in the same formula does not replace it.
        // Positions are shown counting from 1.
        if (message_.empty())
            message_ = "argument " + std::to_string(i + 1) + " of " + builtin_info(id_).name + " is not a " + what;
    }
    // Holds the reason after number() or serial_argument() has returned false; callers read it
    // straight away to build their error Value.
    HostError error = HostError::value;

private:
    int id_;
    const Value* args_;
    std::size_t count_;
    std::string& message_;
};

// The common exit for arithmetic that can overflow or leave its domain: infinities and NaN become
// #NUM!, so they do not reach a cell as numbers.
Value number_result(double x) {
    if (std::isnan(x) || std::isinf(x)) return Value::of_error(HostError::num);
    return Value::of_number(x);
}

// x rounded as it is shown with 15 significant digits, so that 2.675 rounds
// as the decimal it was typed as.
double decimal_cleaned(double x) {
    // Zero and non-finite values need no cleaning and skip the round trip through text.
    if (x == 0 || !std::isfinite(x)) return x;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", x);
    return std::strtod(buf, nullptr);
}

// mode 0 rounds half away from zero, 1 toward zero, 2 away from zero.
Value round_to(double x, double digits, int mode) {
    // A fractional digit count is cut toward zero. Negative counts round to the left of the point,
    // and the power is taken of the absolute value so that such a count divides by an exact 100,
    // not multiplies by an inexact 0.01.
    const double d = std::trunc(digits);
    // A larger power of ten would overflow a double.
    if (std::fabs(d) > 308) return Value::of_error(HostError::num);
    const double p = std::pow(10.0, std::fabs(d));
    // Cleaning again after scaling removes the error of the multiplication: 1.005 * 100 gives
    // 100.49999999999999, which cleans to 100.5, rounds to 101 and returns 1.01. Without it the
    // result would be 1.00.
    const double scaled = decimal_cleaned(d >= 0 ? decimal_cleaned(x) * p : decimal_cleaned(x) / p);
    // Rounding away from zero works on the magnitude and then restores the sign: -1.21 to one
    // digit scales to -12.1, becomes 13 and then -13, and returns -1.3.
    double r = mode == 0 ? std::round(scaled) : mode == 1 ? std::trunc(scaled) : std::copysign(std::ceil(std::fabs(scaled)), scaled);
    r = d >= 0 ? r / p : r * p;
    return number_result(r);
}

// The zero bases are handled first because std::pow returns 1 for 0^0 and infinity for 0^-1, where
// the spreadsheet shows #NUM! and #DIV/0!. A negative base with a fractional exponent gives NaN
// and so #NUM! through number_result.
Value power_of(double a, double b) {
    if (a == 0 && b == 0) return Value::of_error(HostError::num);
    if (a == 0 && b < 0) return Value::of_error(HostError::div0);
    return number_result(std::pow(a, b));
}

// Days from 1 January 1970 in the Gregorian calendar. Years are counted from March, so the leap
// day falls at the end of a year and month lengths follow one linear formula; 400-year eras of
// 146097 days carry the leap rule. For 30 December 1899: era 4, year 299 of the era, day 304 of
// the year, hence 584388 + 109511 - 719468 = -25569.
long days_from_civil(long y, long m, long d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of days_from_civil, with the same March-based years. January and February belong to
// the preceding March year, so the last line adds one to the year for them.
void civil_from_days(long z, long& y, long& m, long& d) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    y = yoe + era * 400 + (m <= 2);
}

// Equals -25569, which makes 1 March 1900 (day -25508) serial 61. serial_of and date_of correct
// the earlier serials by one, and both must use this same base to stay inverse to each other.
const long day_of_serial_zero = days_from_civil(1899, 12, 30);  // for serials after 60
constexpr long largest_serial = 2958465;                         // 31 December 9999

// Reads argument i as a whole day: the range is tested first, giving #NUM! outside 0 to
// largest_serial, and then the time of day is cut off by floor.
bool serial_argument(Arguments& a, std::size_t i, long& serial) {
    double x = 0;
    if (!a.number(i, x)) return false;
    if (x < 0 || x > largest_serial) {
        a.error = HostError::num;
        return false;
    }
    serial = static_cast<long>(std::floor(x));
    return true;
}

// EDATE and EOMONTH share this path: the date becomes a running month count, the shift is added,
// and the day is put back within the new month. 31 January 2024 (45322) plus one month gives day
// min(31, 29), so 29 February 2024 (45351).
Value shifted_month(Arguments& a, bool to_month_end) {
    long serial = 0;
    double months = 0;
    if (!serial_argument(a, 0, serial) || !a.number(1, months)) return Value::of_error(a.error);
    // Ten thousand years either way already exceeds the range of serials; the limit also keeps the
    // conversion to long below within range.
    if (std::fabs(months) > 120000) return Value::of_error(HostError::num);
    long y, m, d;
    date_of(serial, y, m, d);
    const long total = y * 12 + (m - 1) + static_cast<long>(std::trunc(months));
    y = total / 12;
    m = total % 12 + 1;
    // The length of the month, found as the distance between its first day and the first day of
    // the next month; December looks to January of the following year.
    const long month_end = days_from_civil(m == 12 ? y + 1 : y, m == 12 ? 1 : m + 1, 1) - days_from_civil(y, m, 1);
    const double s = serial_of(y, m, to_month_end ? month_end : std::min(d, month_end));
    if (s < 0 || s > largest_serial) return Value::of_error(HostError::num);
    return Value::of_number(s);
}

// SUM, PRODUCT, MIN, MAX, AVERAGE and COUNT: numbers in ranges and arrays,
// and scalar arguments that convert; texts and booleans inside ranges are
// passed over.
Value aggregate(Builtin which, Arguments& a) {
    // One pass fills every accumulator and the switch at the end picks one. An overflow in an
    // accumulator that was not asked for has no effect, since only the chosen value is returned.
    double sum = 0, product = 1, lowest = HUGE_VAL, highest = -HUGE_VAL;
    std::size_t n = 0;
    auto take = [&](double x) {
        sum += x;
        product *= x;
        lowest = std::min(lowest, x);
        highest = std::max(highest, x);
        ++n;
    };
    for (std::size_t i = 0; i < a.count(); ++i) {
        const Value& v = a[i];
        // A 1 x 1 array also takes this branch, so the text "3" in a one-cell array is passed
        // over, while the same text given directly converts and counts as 3.
        if (v.kind == Value::Kind::array) {
            for (const Value& e : v.elements()) {
                if (e.kind == Value::Kind::number) take(e.number);
                else if (e.kind == Value::Kind::error && which != Builtin::count) return e;
            }
            continue;
        }
        if (v.kind == Value::Kind::empty) continue;
        double x = 0;
        // COUNT calls number_of directly instead of a.number, because an argument that does not
        // convert is merely uncounted and must leave no message behind.
        if (which == Builtin::count) {
            HostError ignored;
            if (number_of(v, x, ignored)) ++n;
            continue;
        }
        if (!a.number(i, x)) return Value::of_error(a.error);
        take(x);
    }
    switch (which) {
        case Builtin::sum: return number_result(sum);
        // With nothing taken, product, lowest and highest still hold their starting values 1 and
        // plus or minus infinity, so 0 is returned in their place.
        case Builtin::product: return number_result(n ? product : 0);
        case Builtin::min: return Value::of_number(n ? lowest : 0);
        case Builtin::max: return Value::of_number(n ? highest : 0);
        case Builtin::average: return n ? number_result(sum / static_cast<double>(n)) : Value::of_error(HostError::div0);
        default: return Value::of_number(static_cast<double>(n));
    }
}

// AND and OR: booleans and numbers, in ranges too; texts in ranges are
// passed over; no value at all is #VALUE!.
Value logical(bool all, Arguments& a) {
    // Starts from the neutral value, true for AND and false for OR. There is no early exit once
    // the outcome is settled: OR(TRUE, #N/A) still returns #N/A.
    bool result = all, any = false;
    for (std::size_t i = 0; i < a.count(); ++i) {
        const Value& v = a[i];
        auto take = [&](const Value& e) -> bool {
            bool t = false;
            HostError error;
            if (e.kind == Value::Kind::error) {
                a.error = e.error;
                return false;
            }
            // Returning true means "carry on": texts inside arrays and empty cells neither change
            // the result nor count as a value for the test at the end.
            if (e.kind != Value::Kind::number && e.kind != Value::Kind::boolean) return true;
            truth_of(e, t, error);
            any = true;
            result = all ? result && t : result || t;
            return true;
        };
        if (v.kind == Value::Kind::array) {
            for (const Value& e : v.elements())
                if (!take(e)) return Value::of_error(a.error);
            continue;
        }
        // A text given directly must read TRUE or FALSE in any case; otherwise it is an error,
        // unlike a text inside a range.
        if (v.kind == Value::Kind::text) {
            const std::string t = upper(v.text());
            if (t != "TRUE" && t != "FALSE") {
                a.not_a("logical value", i);
                return Value::of_error(HostError::value);
            }
            any = true;
            result = all ? result && t == "TRUE" : result || t == "TRUE";
            continue;
        }
        if (!take(v)) return Value::of_error(a.error);
    }
    if (!any) return Value::of_error(HostError::value);
    return Value::of_boolean(result);
}

Value index_of(Arguments& a) {
    const Value& v = a[0];
    if (v.kind == Value::Kind::error) return v;
    // A value that is not an array is treated as a 1 x 1 table.
    const uint32_t rows = v.kind == Value::Kind::array ? v.rows() : 1;
    const uint32_t columns = v.kind == Value::Kind::array ? v.columns() : 1;
    double r = 0, c = 0;
    if (!a.number(1, r) || !a.number(2, c)) return Value::of_error(a.error);
    r = std::trunc(r);
    c = std::trunc(c);
    // INDEX(row, n) picks the n-th element of a single row.
    if (rows == 1 && a.count() < 3) std::swap(r, c), r = r == 0 && c == 0 ? 0 : 1;
    // An index of 0 stands for the whole row or column, so only negative and too large ones are
    // #REF!. This test follows the swap above: for a single row of five, INDEX(row, 3) arrives
    // here as r = 1, c = 3.
    if (r < 0 || c < 0 || r > rows || c > columns) return Value::of_error(HostError::ref);
    auto element = [&](uint32_t i, uint32_t j) { return v.kind == Value::Kind::array ? v.elements()[i * columns + j] : v; };
    if (r > 0 && c > 0) return element(static_cast<uint32_t>(r) - 1, static_cast<uint32_t>(c) - 1);
    if (r > 0 && columns == 1) return element(static_cast<uint32_t>(r) - 1, 0);
    if (c > 0 && rows == 1) return element(0, static_cast<uint32_t>(c) - 1);
    // What remains selects a block, with 0 spanning its dimension: on a 3 x 2 table, r = 2 and c =
    // 0 give the 1 x 2 array of the second row, and two zeros copy the whole table.
    const uint32_t first_row = r > 0 ? static_cast<uint32_t>(r) - 1 : 0, row_count = r > 0 ? 1 : rows;
    const uint32_t first_col = c > 0 ? static_cast<uint32_t>(c) - 1 : 0, col_count = c > 0 ? 1 : columns;
    std::vector<Value> out;
    out.reserve(static_cast<std::size_t>(row_count) * col_count);
    for (uint32_t i = 0; i < row_count; ++i)
        for (uint32_t j = 0; j < col_count; ++j) out.push_back(element(first_row + i, first_col + j));
    return Value::of_array(row_count, col_count, std::move(out));
}

// Three-way comparison of two scalars as a spreadsheet orders them: numbers
// below texts below booleans; texts without regard to case.
int compare(const Value& x, const Value& y) {
    // Empty cells share rank 0 with numbers, but fill has replaced them before the ranks are
    // compared.
    auto rank = [](const Value& v) {
        return v.kind == Value::Kind::text ? 1 : v.kind == Value::Kind::boolean ? 2 : 0;
    };
    // An empty cell compares as 0 with a number, as "" with a text, as FALSE
    // with a boolean.
    Value a = x, b = y;
    auto fill = [](Value& e, const Value& other) {
        if (e.kind != Value::Kind::empty) return;
        if (other.kind == Value::Kind::text) e = Value::of_text("");
        else if (other.kind == Value::Kind::boolean) e = Value::of_boolean(false);
        else e = Value::of_number(0);
    };
    // Each side is filled from the original other operand, not from the already filled copy; two
    // empty cells both become 0 and compare equal.
    fill(a, y);
    fill(b, x);
    if (rank(a) != rank(b)) return rank(a) < rank(b) ? -1 : 1;
    if (rank(a) == 1) {
        const std::string s = upper(a.text()), t = upper(b.text());
        return s < t ? -1 : s > t ? 1 : 0;
    }
    // Booleans arrive here too and compare by their 0 or 1, so FALSE is below TRUE.
    return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
}

const char* operator_text(Operator op) {
    // The order must follow the Operator enumeration, because the value of op is the index.
    static constexpr const char* texts[] = {"=", "<>", "<", "<=", ">", ">=", "&", "+", "-", "*", "/", "^"};
    return texts[static_cast<int>(op)];
}

Value scalar_operator(Operator op, const Value& left, const Value& right, std::string& message) {
    const Value& l = scalar(left);
    const Value& r = scalar(right);
    // Errors go first and the left one wins, so even a comparison or a concatenation with an error
    // operand returns that error.
    if (l.kind == Value::Kind::error) return l;
    if (r.kind == Value::Kind::error) return r;
    if (op == Operator::concatenate) return Value::of_text(text_of(l) + text_of(r));
    // Relies on the six comparisons standing at the start of the Operator enumeration, up to
    // greater_equal; an operator inserted among them would be treated as a comparison.
    if (op <= Operator::greater_equal) {
        const int c = compare(l, r);
        switch (op) {
            case Operator::equal: return Value::of_boolean(c == 0);
            case Operator::not_equal: return Value::of_boolean(c != 0);
            case Operator::less: return Value::of_boolean(c < 0);
            case Operator::less_equal: return Value::of_boolean(c <= 0);
            case Operator::greater: return Value::of_boolean(c > 0);
            default: return Value::of_boolean(c >= 0);
        }
    }
    double a = 0, b = 0;
    HostError error = HostError::value;
    const bool left_ok = number_of(l, a, error);
    // The right operand is converted only when the left one succeeded, so left_ok is enough to
    // name the operand at fault.
    if (!left_ok || !number_of(r, b, error)) {
        if (message.empty())
            message = std::string("the ") + (left_ok ? "right" : "left") + " operand of " + operator_text(op) +
                      " is not a number";
        return Value::of_error(error);
    }
    switch (op) {
        case Operator::add: return number_result(a + b);
        case Operator::subtract: return number_result(a - b);
        case Operator::multiply: return number_result(a * b);
        // Tested before dividing, so 0/0 is #DIV/0! as well, and not the #NUM! that its NaN would
        // give.
        case Operator::divide: return b == 0 ? Value::of_error(HostError::div0) : number_result(a / b);
        default: return power_of(a, b);
    }
}

}  // namespace

// Compares exactly, so the name must come in capitals as in the table. The -1 for an unknown name
// must be handled by the caller: builtin_info and call_builtin index the table without a range
// check.
int find_builtin(std::string_view name) {
    for (std::size_t i = 0; i < sizeof infos / sizeof infos[0]; ++i)
        if (name == infos[i].name) return static_cast<int>(i);
    return -1;
}

const BuiltinInfo& builtin_info(int id) { return infos[id]; }

// The day is added to the first of the month, so it may lie outside the month: day 0 is the last
// day of the month before.
double serial_of(long year, long month, long day) {
    const long days = days_from_civil(year, month, 1) + day - 1;
    // Before 1 March 1900 the serials are one less: spreadsheets count a
    // 29 February 1900.
    const long serial = days - day_of_serial_zero;
    // 1 January 1900 lies two days after the base and gets serial 1, 28 February gets 59 and 1
    // March gets 61. Serial 60 does not come out of this function, as no real day belongs to it.
    return serial > 60 ? static_cast<double>(serial) : static_cast<double>(serial - 1);
}

// Undoes serial_of and adds the two serials without a calendar day: 60 reads as 29 February 1900
// and 0 as day 0 of January 1900. Serials below 60 are moved up by one to make up for the
// fictitious day.
void date_of(long serial, long& year, long& month, long& day) {
    if (serial == 60) {
        year = 1900, month = 2, day = 29;
        return;
    }
    if (serial == 0) {
        year = 1900, month = 1, day = 0;
        return;
    }
    civil_from_days(day_of_serial_zero + serial + (serial < 60 ? 1 : 0), year, month, day);
}

// Stricter with texts than number_of: only TRUE and FALSE are accepted, so the text "1" is #VALUE!
// here although it converts to a number elsewhere. Any number other than 0 is true.
bool truth_of(const Value& value, bool& truth, HostError& error) {
    const Value& v = scalar(value);
    switch (v.kind) {
        case Value::Kind::empty: truth = false; return true;
        case Value::Kind::number:
        case Value::Kind::boolean: truth = v.number != 0; return true;
        case Value::Kind::text: {
            const std::string t = upper(v.text());
            if (t == "TRUE" || t == "FALSE") {
                truth = t == "TRUE";
                return true;
            }
            error = HostError::value;
            return false;
        }
        case Value::Kind::error: error = v.error; return false;
        case Value::Kind::array: error = HostError::value; return false;
    }
    return false;
}

Value apply_operator(Operator op, const Value& left, const Value& right, std::string& message) {
    // A 1 x 1 array counts as a single value; it is combined with every element of the other side,
    // and scalar_operator unwraps it.
    const bool la = left.kind == Value::Kind::array && left.rows() * left.columns() > 1;
    const bool ra = right.kind == Value::Kind::array && right.rows() * right.columns() > 1;
    if (!la && !ra) return scalar_operator(op, left, right, message);
    // Element by element; a single value goes with every element, and where
    // one array is smaller the missing elements are #N/A.
    const uint32_t rows = std::max(la ? left.rows() : 1u, ra ? right.rows() : 1u);
    const uint32_t columns = std::max(la ? left.columns() : 1u, ra ? right.columns() : 1u);
    // Returns a reference to avoid copying elements. When the position is outside the array, v
    // only fills the return value; the loop checks the missing flag and does not use it.
    auto element = [](const Value& v, bool is_array, uint32_t i, uint32_t j, bool& missing) -> const Value& {
        if (!is_array) return v;
        missing = i >= v.rows() || j >= v.columns();
        return missing ? v : v.elements()[static_cast<std::size_t>(i) * v.columns() + j];
    };
    std::vector<Value> out;
    out.reserve(static_cast<std::size_t>(rows) * columns);
    for (uint32_t i = 0; i < rows; ++i)
        for (uint32_t j = 0; j < columns; ++j) {
            bool lm = false, rm = false;
            const Value& l = element(left, la, i, j, lm);
            const Value& r = element(right, ra, i, j, rm);
            // Arrays are not stretched: a 2 x 1 plus a 1 x 3 array gives 2 x 3 results, of which
            // only the top left has both operands and the other five are #N/A.
            out.push_back(lm || rm ? Value::of_error(HostError::na) : scalar_operator(op, l, r, message));
        }
    return Value::of_array(rows, columns, std::move(out));
}

Value negate_value(const Value& value, std::string& message) {
    double x = 0;
    HostError error = HostError::value;
    // Larger arrays go through the operator code, so an element that does not convert becomes an
    // error in its own place instead of failing the whole result.
    if (value.kind == Value::Kind::array && value.rows() * value.columns() > 1)
        return apply_operator(Operator::multiply, Value::of_number(-1), value, message);
    if (!number_of(value, x, error)) {
        if (error == HostError::value && message.empty()) message = "the operand of - is not a number";
        return Value::of_error(error);
    }
    return Value::of_number(-x);
}

Value percent_value(const Value& value, std::string& message) {
    if (value.kind == Value::Kind::array && value.rows() * value.columns() > 1)
        return apply_operator(Operator::divide, value, Value::of_number(100), message);
    double x = 0;
    HostError error = HostError::value;
    if (!number_of(value, x, error)) {
        if (error == HostError::value && message.empty()) message = "the operand of % is not a number";
        return Value::of_error(error);
    }
    return Value::of_number(x / 100);
}

// The id must come from find_builtin. Argument counts are checked before anything else, and the
// cases below depend on it: they read args[0] and other required arguments without testing count
// again.
Value call_builtin(int id, const Value* args, std::size_t count, std::string& message) {
    const BuiltinInfo& info = infos[id];
    if (count < info.min_arguments || count > info.max_arguments) {
        if (message.empty())
            message = std::string(info.name) + " takes " +
                      (info.min_arguments == info.max_arguments
                           ? std::to_string(info.min_arguments)
                           : std::to_string(info.min_arguments) + " to " + std::to_string(info.max_arguments)) +
                      " arguments, " + std::to_string(count) + " given";
        return Value::of_error(HostError::value);
    }
    Arguments a(id, args, count, message);
    const auto which = static_cast<Builtin>(id);
    double x = 0, y = 0;
    auto one = [&](double& out) { return a.number(0, out); };
    // Stops at the first argument that fails, so a.error belongs to the leftmost bad one.
    auto two = [&]() { return a.number(0, x) && a.number(1, y); };
    switch (which) {
        case Builtin::sum:
        case Builtin::product:
        case Builtin::min:
        case Builtin::max:
        case Builtin::average:
        case Builtin::count: return aggregate(which, a);
        case Builtin::abs: return one(x) ? Value::of_number(std::fabs(x)) : Value::of_error(a.error);
        case Builtin::sign: return one(x) ? Value::of_number(x > 0 ? 1 : x < 0 ? -1 : 0) : Value::of_error(a.error);
        case Builtin::exp: return one(x) ? number_result(std::exp(x)) : Value::of_error(a.error);
        case Builtin::ln:
            if (!one(x)) return Value::of_error(a.error);
            return x > 0 ? Value::of_number(std::log(x)) : Value::of_error(HostError::num);
        case Builtin::log:
            if (!one(x)) return Value::of_error(a.error);
            y = 10;
            if (a.given(1) && !a.number(1, y)) return Value::of_error(a.error);
            if (x <= 0 || y <= 0) return Value::of_error(HostError::num);
            if (y == 1) return Value::of_error(HostError::div0);
            // Base 10 uses log10 because the quotient of logarithms is not exact: ln 1000 / ln 10
            // comes out as 2.9999999999999996.
            return number_result(y == 10 ? std::log10(x) : std::log(x) / std::log(y));
        case Builtin::log10:
            if (!one(x)) return Value::of_error(a.error);
            return x > 0 ? Value::of_number(std::log10(x)) : Value::of_error(HostError::num);
        case Builtin::sqrt:
            if (!one(x)) return Value::of_error(a.error);
            return x >= 0 ? Value::of_number(std::sqrt(x)) : Value::of_error(HostError::num);
        case Builtin::power: return two() ? power_of(x, y) : Value::of_error(a.error);
        case Builtin::round: return two() ? round_to(x, y, 0) : Value::of_error(a.error);
        case Builtin::rounddown: return two() ? round_to(x, y, 1) : Value::of_error(a.error);
        case Builtin::roundup: return two() ? round_to(x, y, 2) : Value::of_error(a.error);
        // Rounds down, not toward zero: INT(-2.5) is -3, where ROUNDDOWN(-2.5, 0) is -2.
        case Builtin::int_: return one(x) ? Value::of_number(std::floor(x)) : Value::of_error(a.error);
        case Builtin::mod:
            if (!two()) return Value::of_error(a.error);
            if (y == 0) return Value::of_error(HostError::div0);
            // Floor gives the result the sign of the divisor: MOD(-3, 2) is -3 - 2 * (-2) = 1,
            // where std::fmod would return -1.
            return number_result(x - y * std::floor(x / y));
        case Builtin::if_: {
            bool t = false;
            HostError error = HostError::value;
            if (!truth_of(args[0], t, error)) {
                if (error == HostError::value) a.not_a("logical value", 0);
                return Value::of_error(error);
            }
            // The chosen branch is returned as it is, arrays and errors included. A branch that is
            // left out yields the truth value itself.
            if (t) return count > 1 ? args[1] : Value::of_boolean(true);
            return count > 2 ? args[2] : Value::of_boolean(false);
        }
        // Looks at a single value only; a larger array that contains errors is returned unchanged.
        case Builtin::iferror: return scalar(args[0]).kind == Value::Kind::error ? args[1] : args[0];
        case Builtin::and_: return logical(true, a);
        case Builtin::or_: return logical(false, a);
        case Builtin::not_: {
            bool t = false;
            HostError error = HostError::value;
            if (!truth_of(args[0], t, error)) {
                if (error == HostError::value) a.not_a("logical value", 0);
                return Value::of_error(error);
            }
            return Value::of_boolean(!t);
        }
        case Builtin::iserror: return Value::of_boolean(scalar(args[0]).kind == Value::Kind::error);
        case Builtin::isnumber: return Value::of_boolean(scalar(args[0]).kind == Value::Kind::number);
        case Builtin::date: {
            double m = 0, d = 0;
            if (!a.number(0, x) || !a.number(1, m) || !a.number(2, d)) return Value::of_error(a.error);
            long year = static_cast<long>(std::trunc(x));
            if (std::fabs(x) > 1e6 || std::fabs(m) > 1e7 || std::fabs(d) > 1e9) return Value::of_error(HostError::num);
            // Years below 1900 count from 1900, so 124 means 2024.
            if (year >= 0 && year < 1900) year += 1900;
            if (year < 0 || year > 9999) return Value::of_error(HostError::num);
            // Months and days beyond their range carry into the next unit.
            const long months = year * 12 + static_cast<long>(std::trunc(m)) - 1;
            // Division rounded down, so the month stays in 1 to 12 for negative counts too.
            // DATE(2024, 14, 1) has 24301 months, which gives year 2025 and month 2.
            const long y0 = months >= 0 ? months / 12 : (months - 11) / 12;
            // Days are added to the serial of the first of the month, not to the calendar date:
            // DATE(2024, 1, 32) is 45292 + 31 = 45323, 1 February. DATE(1900, 2, 29) likewise
            // gives 32 + 28 = 60, the fictitious leap day.
            const double s = serial_of(y0, months - y0 * 12 + 1, 1) + std::trunc(d) - 1;
            if (s < 0 || s > largest_serial) return Value::of_error(HostError::num);
            return Value::of_number(s);
        }
        case Builtin::year:
        case Builtin::month:
        case Builtin::day: {
            long serial = 0, yy, mm, dd;
            if (!serial_argument(a, 0, serial)) return Value::of_error(a.error);
            date_of(serial, yy, mm, dd);
            return Value::of_number(static_cast<double>(which == Builtin::year ? yy : which == Builtin::month ? mm : dd));
        }
        case Builtin::weekday: {
            long serial = 0;
            double type = 1;
            if (!serial_argument(a, 0, serial)) return Value::of_error(a.error);
            if (a.given(1) && !a.number(1, type)) return Value::of_error(a.error);
            // Serial 1 is counted a Sunday, as spreadsheets do.
            const long t = static_cast<long>(type);
            // Type 1 runs from Sunday = 1, type 2 from Monday = 1 and type 3 from Monday = 0.
            // Serial 1 therefore gives 1, 7 and 6; any other type is #NUM!.
            if (t == 1) return Value::of_number(static_cast<double>((serial + 6) % 7 + 1));
            if (t == 2) return Value::of_number(static_cast<double>((serial + 5) % 7 + 1));
            if (t == 3) return Value::of_number(static_cast<double>((serial + 5) % 7));
            return Value::of_error(HostError::num);
        }
        case Builtin::edate: return shifted_month(a, false);
        case Builtin::eomonth: return shifted_month(a, true);
        case Builtin::index: return index_of(a);
        case Builtin::rows:
        case Builtin::columns: {
            const Value& v = args[0];
            // An error argument is passed on instead of being measured as one cell; other single
            // values count as one row and one column.
            if (v.kind == Value::Kind::error) return v;
            if (v.kind != Value::Kind::array) return Value::of_number(1);
            return Value::of_number(which == Builtin::rows ? v.rows() : v.columns());
        }
        case Builtin::transpose: {
            const Value& v = args[0];
            if (v.kind != Value::Kind::array) return v;
            // Sized in advance because the loop below fills it out of order: element (i, j) goes
            // to place j * rows + i of the result, whose rows are the old columns.
            std::vector<Value> out(v.elements().size());
            for (uint32_t i = 0; i < v.rows(); ++i)
                for (uint32_t j = 0; j < v.columns(); ++j)
                    out[static_cast<std::size_t>(j) * v.rows() + i] = v.elements()[static_cast<std::size_t>(i) * v.columns() + j];
            return Value::of_array(v.columns(), v.rows(), std::move(out));
        }
        case Builtin::na: return Value::of_error(HostError::na);
        case Builtin::true_: return Value::of_boolean(true);
        case Builtin::false_: return Value::of_boolean(false);
    }
    return Value::of_error(HostError::value);
}

}  // namespace kedo::host
