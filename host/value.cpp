/*
 * Builds the text and array values whose content lives in a shared payload, and turns values into
 * the text shown for them. A payload is filled in first and then kept behind a pointer to const,
 * so copies of a value can share it without one changing another. The accessors also answer for a
 * value without a payload, with an empty text, zero rows and columns, or no elements.
 */
#include "host/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace kedo::host {

struct Value::Payload {
    std::string text;
    uint32_t rows = 0, columns = 0;
    std::vector<Value> elements;
};

namespace {
// One static empty string serves every value without a payload, so text() can return a reference
// that outlives the call.
const std::string& no_text() {
    static const std::string s;
    return s;
}
const std::vector<Value>& no_elements() {
    static const std::vector<Value> v;
    return v;
}
}  // namespace

Value Value::of_text(std::string s) {
    Value v;
    v.kind = Kind::text;
    auto p = std::make_shared<Payload>();
    p->text = std::move(s);
    v.payload_ = std::move(p);
    return v;
}

Value Value::of_array(uint32_t rows, uint32_t columns, std::vector<Value> elements) {
    Value v;
    v.kind = Kind::array;
    auto p = std::make_shared<Payload>();
    p->rows = rows;
    p->columns = columns;
    p->elements = std::move(elements);
    // Makes the element count fit the shape: 2 x 3 given 4 elements gains 2 empty ones, given 7 it
    // loses the last.
    p->elements.resize(static_cast<std::size_t>(rows) * columns);
    v.payload_ = std::move(p);
    return v;
}

const std::string& Value::text() const { return payload_ ? payload_->text : no_text(); }
uint32_t Value::rows() const { return payload_ ? payload_->rows : 0; }
uint32_t Value::columns() const { return payload_ ? payload_->columns : 0; }
const std::vector<Value>& Value::elements() const { return payload_ ? payload_->elements : no_elements(); }

const char* error_text(HostError e) {
    switch (e) {
        case HostError::null: return "#NULL!";
        case HostError::div0: return "#DIV/0!";
        case HostError::value: return "#VALUE!";
        case HostError::ref: return "#REF!";
        case HostError::name: return "#NAME?";
        case HostError::num: return "#NUM!";
        case HostError::na: return "#N/A";
        case HostError::spill: return "#SPILL!";
    }
    return "#VALUE!";
}

std::string format_number(double x, int digits) {
    if (!std::isfinite(x)) return "#NUM!";
    char buf[64];
    if (digits > 0) {
        // %g counts significant digits, not decimals: 1234.5678 with 6 digits gives 1234.57.
        std::snprintf(buf, sizeof buf, "%.*g", digits, x);
        return buf;
    }
    auto r = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, r.ptr);
}

std::string format_value(const Value& v, int digits) {
    switch (v.kind) {
        case Value::Kind::empty: return "";
        case Value::Kind::number: return format_number(v.number, digits);
        case Value::Kind::text: return v.text();
        case Value::Kind::error: return error_text(v.error);
        case Value::Kind::boolean: return v.number != 0 ? "TRUE" : "FALSE";
        case Value::Kind::array:
            // An array shows as its first element, or as #NUM! when it has none.
            return v.elements().empty() ? std::string(error_text(HostError::num)) : format_value(v.elements()[0], digits);
    }
    return "";
}

}  // namespace kedo::host
