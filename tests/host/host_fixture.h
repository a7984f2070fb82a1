// The host stand-in with the add-in under test (KEDO_ADDIN_FILE) loaded once
// per test program.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "frame/host_binding.h"
#include "frame/num_array.h"
#include "host/formula.h"
#include "host/host_state.h"
#include "host/invoke.h"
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

// ---- checks that every add-in's host tests make ----

// One call of a registered function with worksheet values, and the direct
// call of its export that must give the same bits.
struct HostCall {
    const char* name;
    std::vector<Value> args;
    std::function<Value()> direct;
};

// Calls each case through the host and directly, expects the same bits and
// hands the direct result to `check`; returns the names called. Each side is
// copied at once, before the other call can overwrite a static block.
inline std::set<std::string> expect_host_calls_match(const std::vector<HostCall>& cases,
                                                     const std::function<void(const Value&)>& check) {
    const FunctionTable functions(host_state());
    std::set<std::string> covered;
    for (const HostCall& c : cases) {
        SCOPED_TRACE(c.name);
        covered.insert(c.name);
        const Callable* fn = functions.find(c.name);
        EXPECT_NE(fn, nullptr);
        if (!fn) continue;
        const Value via_host = fn->call(c.args.data(), c.args.size());
        const Value direct = c.direct();
        expect_same_bits(via_host, direct);
        check(direct);
    }
    return covered;
}

// The version command and its status text on menu bars 1 and 3 after open.
inline void expect_version_command(const std::string& command, const std::string& status) {
    for (int bar : {1, 3}) {
        SCOPED_TRACE(bar);
        const Menu* menu = nullptr;
        for (const Menu& m : host_state().bar(bar))
            if (m.title.texts[0] == " QELT") menu = &m;
        ASSERT_NE(menu, nullptr);
        ASSERT_FALSE(menu->commands.empty());
        const MenuItem& version = menu->commands.back();
        EXPECT_EQ(version.texts[0], command);
        EXPECT_EQ(version.texts[3], status);
    }
}

// The add alert's last two lines and the removal alert for an add-in's title
// line, after xlAutoAdd and xlAutoRemove.
inline void expect_add_and_remove_alerts(const std::string& title_line) {
    ASSERT_TRUE(host_state().call_entry(addin_under_test(), "xlAutoAdd"));
    ASSERT_TRUE(host_state().call_entry(addin_under_test(), "xlAutoRemove"));
    ASSERT_EQ(host_state().alerts().size(), 2u);
    const std::string& added = host_state().alerts()[0].message;
    const std::size_t first = added.find('\n');
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(added.substr(first + 1), "         Thank you for using our software \n" + title_line);
    std::string title = title_line;
    title.erase(0, title.find_first_not_of(' '));
    EXPECT_EQ(host_state().alerts()[1].message, " Thank you for using " + title);
    for (const Alert& a : host_state().alerts()) EXPECT_EQ(a.type, 2);
}

}  // namespace kedo::host::testing
