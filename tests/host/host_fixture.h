// The host stand-in with the add-in under test (KEDO_ADDIN_FILE) loaded once
// per test program.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/host_binding.h"
#include "frame/num_array.h"
#include "host/host_state.h"
#include "host/value.h"

namespace kedo::host::testing {

inline const LoadedAddin& addin_under_test() {
    static const LoadedAddin* addin = [] {
        std::string error;
        const LoadedAddin* a = host_state().load(KEDO_ADDIN_FILE, error);
        if (!a) ADD_FAILURE() << error;
        return a;
    }();
    return *addin;
}

template <typename Signature>
Signature* export_of(const char* name) {
    return reinterpret_cast<Signature*>(dlsym(addin_under_test().handle, name));
}

// Host values as a worksheet passes them.
inline Value num(double x) { return Value::of_number(x); }
inline Value omitted() { return Value{}; }
inline Value array(uint32_t rows, uint32_t columns, const std::vector<double>& values) {
    std::vector<Value> elements;
    for (double x : values) elements.push_back(num(x));
    return Value::of_array(rows, columns, std::move(elements));
}
// A returned array as a host value; #NUM! for no array or an empty one.
inline Value from_array(const NumArray* a) {
    if (!a || a->rows == 0 || a->columns == 0) return Value::of_error(HostError::num);
    return array(a->rows, a->columns, std::vector<double>(a->values, a->values + element_count(a)));
}

// The result of a call through the host equals the direct call's, bit for bit.
inline void expect_same_bits(const Value& via_host, const Value& direct) {
    ASSERT_EQ(via_host.kind, direct.kind) << format_value(via_host);
    if (direct.kind == Value::Kind::number) {
        EXPECT_EQ(std::bit_cast<uint64_t>(via_host.number), std::bit_cast<uint64_t>(direct.number))
            << via_host.number << " vs " << direct.number;
    } else if (direct.kind == Value::Kind::text) {
        EXPECT_EQ(via_host.text(), direct.text());
    } else if (direct.kind == Value::Kind::array) {
        ASSERT_EQ(via_host.rows(), direct.rows());
        ASSERT_EQ(via_host.columns(), direct.columns());
        for (std::size_t i = 0; i < direct.elements().size(); ++i)
            EXPECT_EQ(std::bit_cast<uint64_t>(via_host.elements()[i].number),
                      std::bit_cast<uint64_t>(direct.elements()[i].number))
                << "element " << i;
    }
}

// Host cells for calling the entry points: a counted string over `storage`
// and a number.
inline host_api::Cell text_cell(const std::string& text, std::vector<unsigned char>& storage) {
    storage.assign(1, static_cast<unsigned char>(text.size()));
    storage.insert(storage.end(), text.begin(), text.end());
    host_api::Cell c = frame::empty_cell();
    c.kind = host_api::CellKind::text;
    c.text = storage.data();
    return c;
}

inline host_api::Cell number_cell(double x) {
    host_api::Cell c = frame::empty_cell();
    c.kind = host_api::CellKind::number;
    c.number = x;
    return c;
}

}  // namespace kedo::host::testing
