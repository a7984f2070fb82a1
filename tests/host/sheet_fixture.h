// An example worksheet of KEDO_EXAMPLES_DIR evaluated by the kedo machinery
// with the add-in under test opened, and the numbers of its cells.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/formula.h"
#include "host/host_fixture.h"
#include "host/session.h"
#include "host/sheet.h"

namespace kedo::host::testing {

class SheetFixture : public ::testing::Test {
protected:
    void load(const char* file) {
        addin_under_test();
        host_state().clear_records();
        ASSERT_TRUE(host_state().call_entry(addin_under_test(), "xlAutoOpen"));
        functions_ = std::make_unique<FunctionTable>(host_state());
        std::string csv, error;
        ASSERT_TRUE(read_file(std::string(KEDO_EXAMPLES_DIR "/") + file, csv));
        ASSERT_TRUE(sheet_.read_csv(csv, error)) << error;
        sheet_.evaluate(*functions_);
    }
    // The number in a cell named as in a formula ("B12").
    double number(const char* name) {
        CellRef r;
        EXPECT_TRUE(parse_cell_ref(name, r)) << name;
        const Value v = sheet_.value(r.row, r.column);
        EXPECT_EQ(v.kind, Value::Kind::number) << name << " holds " << format_value(v);
        return v.number;
    }

    std::unique_ptr<FunctionTable> functions_;
    Sheet sheet_;
};

}  // namespace kedo::host::testing
