/*
 * Produces pseudo-random worksheet arguments that can be reproduced from a seed. call_seed folds a
 * run seed, a function name and a call index into one number fit to seed an ArgumentGenerator,
 * whose argument method turns a type letter into a number, code, array or text. The draws come
 * from the one random_ member, so their order and count are part of the result: adding, dropping
 * or swapping one changes the values after it. Tame mode keeps to plausible inputs, while the
 * other mode mixes in edge cases and wrong kinds.
 */
#include "fuzz/generator.h"

#include <cmath>
#include <limits>
#include <vector>

namespace kedo::fuzz {

using host::Value;

// SplitMix64: the state advances by an odd constant modulo 2^64, so it passes through all 2^64
// values before repeating. The shifts and multiplications below are each invertible, so different
// states give different outputs.
uint64_t Random::next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t call_seed(uint64_t seed, const std::string& name, uint64_t index) {
    uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a of the name
    // The unsigned type keeps bytes above 127 from being sign-extended into the high bits of the
    // hash, so the seed does not depend on whether plain char is signed.
    for (unsigned char c : name) h = (h ^ c) * 0x100000001B3ull;
    // The multiplier is odd, so different indices give different products modulo 2^64, and for one
    // seed and name no two calls share a result. The single draw that follows scatters the seeds
    // of neighbouring indices.
    Random r(seed ^ h ^ (index * 0xD1B54A32D192ED03ull));
    return r.next();
}

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// Numbers that sit on the edges of what the functions read: signs, zero,
// tiny and huge magnitudes, the integer limits codes are converted through,
// and the date serials where calendars turn (1, the false leap day 60 and
// 61, the last date 2958465, and the largest long codes).
constexpr double edge_numbers[] = {0.0,
                                   -0.0,
                                   1.0,
                                   -1.0,
                                   0.5,
                                   1e-300,
                                   1e308,
                                   -1e308,
                                   inf,
                                   -inf,
                                   std::numeric_limits<double>::quiet_NaN(),
                                   2147483648.0,
                                   -2147483649.0,
                                   65536.0,
                                   1.0,
                                   60.0,
                                   61.0,
                                   2958465.0,
                                   2147483640.0,
                                   2147483647.0};

// Values a trader would type: rates, prices, volatilities, times, serials.
constexpr double tame_numbers[] = {0.05, 100.0, 95.0, 0.2, 1.0, 0.5, 0.03, 2.0, 0.0, 45000.0, 45365.0, 110.0, 0.25};

}  // namespace

// The limit is clamped to 1..65535, so a request of 0 still allows one element.
ArgumentGenerator::ArgumentGenerator(uint64_t seed, bool tame, std::size_t max_elements)
    : random_(seed),
      tame_(tame),
      max_elements_(max_elements < 1       ? 1
                    : max_elements > 65535 ? 65535
                                           : max_elements) {}

double ArgumentGenerator::tame_number() { return tame_numbers[random_.below(std::size(tame_numbers))]; }

double ArgumentGenerator::number_value() {
    if (tame_) return tame_number();
    // Three of the eight equally weighted cases go to the edge table, the other five get one each.
    switch (random_.below(8)) {
        case 0:
        case 1:
        case 2:
            return edge_numbers[random_.below(std::size(edge_numbers))];
        case 3:
            return tame_number();
        case 4:
            // Gives -50 to 149; the cast to a signed type comes before the subtraction, so that
            // draws below 50 turn negative instead of wrapping.
            return static_cast<double>(static_cast<int64_t>(random_.below(200)) - 50);  // small whole numbers
        case 5:
            return (random_.unit() - 0.5) * 2e5;  // serials and prices
        case 6:
            return random_.unit();
        default: {
            // Any magnitude of a finite double; the draws in a fixed order,
            // so that every compiler generates the same value.
            const double mantissa = random_.unit() * 2.0 - 1.0;
            // Runs from -1074 to 1023. With a mantissa of magnitude at most 1 the result cannot
            // overflow, and the lowest exponents reach subnormals and zero.
            const int exponent = static_cast<int>(random_.below(2098)) - 1074;
            return std::ldexp(mantissa, exponent);
        }
    }
}

Value ArgumentGenerator::number() { return Value::of_number(number_value()); }

// Half the draws that are not tame fall in -5..34, a quarter cover the signed 16-bit range, and
// the rest are picked values on and just beyond the 16-bit limits. Codes travel as doubles, so a
// value such as 32768 can be passed even though a signed 16-bit integer cannot hold it.
Value ArgumentGenerator::short_code() {
    if (tame_) return Value::of_number(static_cast<double>(random_.below(3)));
    switch (random_.below(4)) {
        case 0:
        case 1:
            return Value::of_number(static_cast<double>(static_cast<int>(random_.below(40)) - 5));  // every small code
        case 2:
            return Value::of_number(static_cast<double>(static_cast<int>(random_.below(65536)) - 32768));
        default: {
            constexpr double edges[] = {32767.0, -32768.0, 32768.0, 65535.0, 65536.0, -1.0, 0.0, 1000.0, 10000.0};
            return Value::of_number(edges[random_.below(std::size(edges))]);
        }
    }
}

Value ArgumentGenerator::long_code() {
    if (tame_) return Value::of_number(static_cast<double>(random_.below(3)));
    switch (random_.below(4)) {
        case 0:
        case 1:
            return Value::of_number(static_cast<double>(static_cast<int>(random_.below(40)) - 5));
        case 2:
            // The remainder 0..4294967295 shifted by 2^31 covers exactly the signed 32-bit range;
            // the 64-bit type holds it before the shift.
            return Value::of_number(
                static_cast<double>(static_cast<int64_t>(random_.next() % 4294967296ull) - 2147483648ll));
        default: {
            // Unlike the short edges, these all fit the signed 32-bit range.
            constexpr double edges[] = {2147483647.0, -2147483648.0, 2147483640.0, 65536.0,
                                        100000.0,     2958465.0,     45000.0};
            return Value::of_number(edges[random_.below(std::size(edges))]);
        }
    }
}

// The shape is settled first, then one fill style for the whole array, then the elements row by
// row. A null value and a 0 x 0 array are separate cases and return before any element is drawn.
Value ArgumentGenerator::array() {
    std::size_t rows = 1, columns = 1;
    if (tame_) {
        rows = 1 + random_.below(5);
        columns = 1 + random_.below(2);
    } else {
        switch (random_.below(8)) {
            case 0:
                return Value{};  // null
            case 1:
                return Value::of_array(0, 0, {});  // 0 x 0
            case 2:
                break;  // 1 x 1
            case 3:
                rows = 1, columns = 1 + random_.below(40);
                break;  // one row
            case 4:
                rows = 1 + random_.below(40), columns = 1;
                break;  // one column
            case 5:
                rows = 1 + random_.below(12), columns = 1 + random_.below(12);
                break;
            case 6:
                rows = 1 + random_.below(600), columns = 1 + random_.below(4);
                break;
            default:
                // Up to the largest count the image holds, rarely: long arrays
                // make slow calls.
                if (random_.chance(50))
                    rows = max_elements_;
                else
                    columns = max_elements_ < 256 ? max_elements_ : 256;
                break;
        }
        // Columns are kept and rows give way: 600 x 4 under a limit of 1000 becomes 250 x 4. At
        // least one row remains when the division gives 0.
        if (rows * columns > max_elements_) rows = max_elements_ / columns ? max_elements_ / columns : 1;
    }
    std::vector<Value> elements;
    elements.reserve(rows * columns);
    const unsigned style = tame_ ? 0 : static_cast<unsigned>(random_.below(4));
    // Starting point of the running sum in style 0. It is drawn for the other styles too, although
    // they overwrite it, so making it conditional would change the elements generated from a given
    // seed.
    double x = tame_ ? 45000.0 : number_value();
    for (std::size_t i = 0; i < rows * columns; ++i) {
        switch (style) {
            case 0:
                // A tame array has yearly serials in its first column and 0.05 in the second:
                // 45365, 0.05, 45730, 0.05 and so on. Otherwise each element adds a small step to
                // the last; a start of 1e308 absorbs the steps and repeats, and a NaN or infinite
                // start fills the whole array.
                x = tame_ ? (i % columns == 0 ? 45000.0 + 365.0 * static_cast<double>(i / columns + 1) : 0.05)
                          : x + random_.unit();
                break;  // sorted, as dates and times are
            case 1:
                x = number_value();
                break;  // anything
            case 2:
                x = (random_.unit() - 0.3) * 100.0;
                break;  // unsorted, some negative
            default:
                // Mostly orderly data, the element's own index, with an occasional arbitrary
                // number in between.
                x = random_.chance(10) ? number_value() : static_cast<double>(i);
                break;
        }
        elements.push_back(Value::of_number(x));
    }
    return Value::of_array(static_cast<uint32_t>(rows), static_cast<uint32_t>(columns), std::move(elements));
}

Value ArgumentGenerator::text() {
    if (tame_) return Value::of_text("");
    switch (random_.below(6)) {
        case 0:
            return Value::of_text("");
        case 1:
            return Value::of_text(std::string(255, 'A'));
        case 2:
            return Value::of_text(std::string(100000, 'x'));
        case 3:
            return Value::of_text("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x88 \xFF\xFE");  // UTF-8 and stray bytes
        case 4: {
            std::string s;
            const std::size_t n = random_.below(40);
            // Bytes run from 1 to 255; leaving out 0 keeps the text whole for code that stops at a
            // terminator.
            for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(1 + random_.below(255));
            return Value::of_text(s);
        }
        default: {
            // Besides plain names and day-count texts there are digits passed as text and printf
            // conversions, which would show up if a text were used as a format string.
            constexpr const char* words[] = {"PRICE",  "DELTA",   "ABCDEFGH", "1",         "-1",
                                             "30/360", "ACT/365", "%s%n",     "0123456789"};
            return Value::of_text(words[random_.below(std::size(words))]);
        }
    }
}

Value ArgumentGenerator::argument(char letter) {
    if (!tame_) {
        // A cell that is blank, or of another kind than the function reads.
        const uint64_t r = random_.below(100);
        // Out of 100 draws, 4 give a blank, 2 a text and 2 a number, whatever the letter; the
        // other 92 go on to the switch. A substitute can still match the letter, as a number does
        // for B.
        if (r < 4) return Value{};
        if (r < 6) return text();
        if (r < 8) return number();
    }
    switch (letter) {
        case 'B':
            return number();
        case 'I':
            return short_code();
        case 'J':
            return long_code();
        case 'K':
            return array();
        // Any letter not listed above is treated as a text argument.
        default:
            return text();
    }
}

}  // namespace kedo::fuzz
