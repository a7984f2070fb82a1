// An example worksheet of KEDO_EXAMPLES_DIR evaluated by the kedo machinery
// with the add-in under test opened, and the numbers of its cells.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>

#include "host/formula.h"
#include "host/host_fixture.h"
#include "host/session.h"
#include "host/sheet.h"

namespace kedo::host::testing {

// The add-in under test opened afresh, and its functions.
class OpenedAddin : public ::testing::Test {
protected:
    void open_addin() {
        addin_under_test();
        host_state().clear_records();
        ASSERT_TRUE(host_state().call_entry(addin_under_test(), "xlAutoOpen"));
        functions_ = std::make_unique<FunctionTable>(host_state());
    }
    void SetUp() override { open_addin(); }

    std::unique_ptr<FunctionTable> functions_;
};

// A cell of a workbook as a reader hands it over.
inline CellInput input_cell(int sheet, int row, int column, CellInput::Kind kind, double x, const std::string& text) {
    CellInput c;
    c.sheet = sheet, c.row = row, c.column = column, c.kind = kind, c.number = x, c.text = text;
    return c;
}

// A shell command's exit status and what it wrote to its standard output.
struct CommandRun {
    int status;
    std::string out;
};

inline CommandRun run_command(const std::string& command) {
    CommandRun r{-1, {}};
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class SheetFixture : public OpenedAddin {
protected:
    void SetUp() override {}
    void load(const char* file) {
        open_addin();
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

    Sheet sheet_;
};

}  // namespace kedo::host::testing
