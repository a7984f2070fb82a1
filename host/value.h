// Worksheet values as the kedo command handles them: numbers, texts, arrays
// of numbers and the host's error values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kedo::host {

enum class HostError : uint8_t { null, div0, value, ref, name, num, na, spill };

// Text a host shows for an error value.
const char* error_text(HostError e);

// A value is small and cheap to copy: numbers and errors are held in place,
// texts and arrays in a shared, unchangeable payload.
struct Value {
    enum class Kind : uint8_t { empty, number, text, array, error, boolean };
    Kind kind = Kind::empty;
    HostError error = HostError::value;
    double number = 0.0;

    static Value of_number(double x) {
        Value v;
        v.kind = Kind::number;
        v.number = x;
        return v;
    }
    static Value of_boolean(bool b) {
        Value v;
        v.kind = Kind::boolean;
        v.number = b ? 1.0 : 0.0;
        return v;
    }
    static Value of_text(std::string s);
    // rows x columns elements in row-major order, each a number, a text, an
    // error or empty.
    static Value of_array(uint32_t rows, uint32_t columns, std::vector<Value> elements);
    static Value of_error(HostError e) {
        Value v;
        v.kind = Kind::error;
        v.error = e;
        return v;
    }
    bool is_error() const { return kind == Kind::error; }

    const std::string& text() const;
    uint32_t rows() const;
    uint32_t columns() const;
    const std::vector<Value>& elements() const;

private:
    struct Payload;
    std::shared_ptr<const Payload> payload_;
};

// A number as the host shows it: infinities and NaN as #NUM!, the error value
// of the add-ins as the number it is. `digits` 0 gives the shortest text that
// reads back to the same double.
std::string format_number(double x, int digits = 0);
// A scalar value as text (numbers as format_number, errors by name, booleans
// as TRUE and FALSE, empty as "").
std::string format_value(const Value& v, int digits = 0);

}  // namespace kedo::host
