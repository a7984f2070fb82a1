// The host stand-in with the add-in under test (KEDO_ADDIN_FILE) loaded once
// per test program.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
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

// One registration row of an add-in whose rows carry their worksheet name as
// their procedure: its type text, argument names and function help.
struct RegisteredRow {
    const char* name;
    const char* type_text;
    const char* arguments;
    const char* help;
};

// After open, the host's registrations are `rows` in order, all in
// `category`, each on its export, one argument name per argument letter and
// no argument help.
inline void expect_registered_rows(const std::vector<RegisteredRow>& rows, const std::string& category) {
    const auto& regs = host_state().registrations();
    ASSERT_EQ(regs.size(), rows.size());
    for (std::size_t i = 0; i < regs.size(); ++i) {
        const Registration& r = regs[i];
        const RegisteredRow& want = rows[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(r.function_text(), want.name);
        EXPECT_EQ(r.procedure(), want.name);
        EXPECT_EQ(r.type_text(), want.type_text);
        EXPECT_EQ(r.argument_text(), want.arguments);
        EXPECT_EQ(r.category(), category);
        EXPECT_EQ(r.function_help(), want.help);
        EXPECT_EQ(r.text_count, 15u);
        EXPECT_EQ(r.texts[4], "1");
        EXPECT_EQ(r.address, dlsym(addin_under_test().handle, want.name));
        EXPECT_NE(r.address, nullptr);
        const std::size_t names =
            static_cast<std::size_t>(std::count(r.argument_text().begin(), r.argument_text().end(), ',') + 1);
        EXPECT_EQ(names, r.type_text().size() - 1);
        for (std::size_t k = 9; k < 15; ++k) EXPECT_EQ(r.texts[k], "") << k;
    }
    EXPECT_EQ(host_state().outstanding(), 0u);
}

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

// The add-in under test with the host's records cleared before each test.
class AddinFixture : public ::testing::Test {
protected:
    void SetUp() override {
        addin_under_test();
        host().clear_records();
    }
    HostState& host() { return host_state(); }
    void open() { ASSERT_TRUE(host().call_entry(addin_under_test(), "xlAutoOpen")); }
    host_api::Cell* entry(const char* name, host_api::Cell* argument) {
        return host().call_entry(addin_under_test(), name, argument);
    }
};

// xlAutoRegister with each name: a procedure of the table (in any case)
// registers its first row alone, with seven texts; any other name is refused
// with an error value and registers nothing.
inline void expect_auto_register(const std::vector<std::pair<const char*, bool>>& names) {
    for (const auto& [text, found] : names) {
        SCOPED_TRACE(text);
        host_state().clear_records();
        std::vector<unsigned char> storage;
        host_api::Cell name = text_cell(text, storage);
        host_api::Cell* answer = host_state().call_entry(addin_under_test(), "xlAutoRegister", &name);
        ASSERT_NE(answer, nullptr);
        if (!found) {
            EXPECT_EQ(answer->kind, host_api::CellKind::error);
            EXPECT_TRUE(host_state().registrations().empty());
            continue;
        }
        ASSERT_EQ(host_state().registrations().size(), 1u);
        EXPECT_EQ(host_state().registrations()[0].text_count, 7u);
    }
}

// xlAddInManagerInfo gives the display name for 1 and an error value for 2.
inline void expect_display_name(const std::string& display_name) {
    host_api::Cell one = number_cell(1);
    EXPECT_EQ(frame::cell_text(host_state().call_entry(addin_under_test(), "xlAddInManagerInfo", &one)), display_name);
    host_api::Cell two = number_cell(2);
    EXPECT_EQ(host_state().call_entry(addin_under_test(), "xlAddInManagerInfo", &two)->kind, host_api::CellKind::error);
}

// After open the worksheet name `name` is defined, and close removes every
// name.
inline void expect_close_removes_names(const char* name) {
    ASSERT_TRUE(host_state().call_entry(addin_under_test(), "xlAutoOpen"));
    EXPECT_EQ(host_state().names().count(name), 1u);
    ASSERT_TRUE(host_state().call_entry(addin_under_test(), "xlAutoClose"));
    EXPECT_TRUE(host_state().names().empty());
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
