// Worksheet evaluation by the kedo machinery and the kedo command itself:
// the example worksheet end to end, and bad input that must give host error
// values or a clear message, never a crash.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "frame/num_array.h"
#include "host/formula.h"
#include "host/session.h"
#include "host/sheet.h"
#include "host_fixture.h"
#include "sheet_fixture.h"

namespace kedo::host {
namespace {

using testing::export_of;
using testing::addin_under_test;

// Evaluates small CSV worksheets with the add-in's functions and then runs the kedo command as a
// child process. The fixture opens the add-in, builds the function table from the resulting
// registrations, and keeps one sheet. A test passes CSV text to evaluate() and reads cells by
// their worksheet names, as numbers, as shown text or through the sheet's warnings. The command
// tests use no fixture and judge only exit status and printed output.
class SheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        addin_under_test();
        host_state().clear_records();
        ASSERT_TRUE(host_state().call_entry(addin_under_test(), "xlAutoOpen"));
        // Comes after xlAutoOpen because the table is built from the host state that the opening
        // fills.
        functions_ = std::make_unique<FunctionTable>(host_state());
    }
    // A fatal assertion in a helper returns only from the helper. If the CSV is refused, the
    // calling test carries on with a sheet that was not evaluated, and its later checks may fail
    // as a consequence.
    void evaluate(const std::string& csv) {
        std::string error;
        ASSERT_TRUE(sheet_.read_csv(csv, error)) << error;
        sheet_.evaluate(*functions_);
    }
    Value at(const char* name) {
        CellRef r;
        EXPECT_TRUE(parse_cell_ref(name, r)) << name;
        return sheet_.value(r.row, r.column);
    }
    std::string shown(const char* name) { return format_value(at(name)); }
    // Reports a cell that is not a number together with what it shows, but does not stop the test.
    double number(const char* name) {
        const Value v = at(name);
        EXPECT_EQ(v.kind, Value::Kind::number) << name << " holds " << shown(name);
        return v.number;
    }
    // Looks for a part of a warning, so tests need not repeat its full wording.
    bool mentioned(const std::string& text) {
        for (const std::string& w : sheet_.warnings())
            if (w.find(text) != std::string::npos) return true;
        return false;
    }

    // A pointer, so that building the table can wait until SetUp has opened the add-in.
    std::unique_ptr<FunctionTable> functions_;
    Sheet sheet_;
};

// Comparing bits is stricter than ==: it tells 0.0 from -0.0, and it accepts a NaN that equals
// itself bit for bit.
uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

using SimpleFn = double(double, double, double, double, double, double, int16_t, int16_t);

TEST_F(SheetTest, ExampleWorksheetOfOptionValuations) {
    std::string csv;
    ASSERT_TRUE(read_file(KEDO_EXAMPLES_DIR "/options.csv", csv));
    evaluate(csv);
    // The message after << is evaluated only when the check fails, which means there is a warning
    // and front() has an element to return.
    EXPECT_TRUE(sheet_.warnings().empty()) << sheet_.warnings().front();

    // Vanilla call and put on the same inputs: the textbook Black-Scholes value
    // 10.4506 and put-call parity C - P = S - K exp(-rT).
    auto* price = export_of<SimpleFn>("QPR_PRICE");
    EXPECT_EQ(bits(number("B12")), bits(price(0.05, 100, 100, 0.2, 1, 0, 1, 0)));
    // The tolerance is half a unit in the fourth decimal, as the expected value is written to four
    // decimals.
    EXPECT_NEAR(number("B12"), 10.4506, 5e-5);
    // With S = K = 100, r = 0.05 and T = 1 the right side is 100 - 95.1229 = 4.8771.
    EXPECT_NEAR(number("B12") - number("B13"), 100 - 100 * std::exp(-0.05), 1e-9);
    // The American put on the tree is worth at least the European put.
    EXPECT_GT(number("B16"), number("B13"));
    EXPECT_GT(number("B17"), number("B13"));

    // Nested call: the implied volatility of a price made at 30 %.
    EXPECT_NEAR(number("B21"), 0.30, 0.003);

    // The 13-value array spills over B29:N29; its rate curve is the range B24:C26.
    using XArr = NumArray*(const NumArray*, double, double, const NumArray*, double, const NumArray*, int16_t,
                           int16_t, const NumArray*, const NumArray*, const NumArray*, int32_t, int32_t, int32_t,
                           double, double, double);
    // Three rows of two values in row order, the same numbers and shape as the range B24:C26.
    OwnedArray curve(3, 2);
    const double rows[] = {0.25, 0.045, 1, 0.05, 2, 0.055};
    for (int i = 0; i < 6; ++i) curve.get()->values[i] = rows[i];
    const ScalarArray vol(0.2), div_rate(0), amount(2), date(45182.5);
    const NumArray* direct = export_of<XArr>("QPR_XARRAY")(curve.get(), 100, 100, vol.get(), 45365, div_rate.get(), 1,
                                                          1, amount.get(), date.get(), nullptr, 0, 0, 1, 45000,
                                                          45000, 45365);
    // Fatal because the loop below reads thirteen values. Sheet positions count from zero, so row
    // 28 is worksheet row 29 and columns 1 to 13 are B to N; O29 is the first cell beyond the
    // array.
    ASSERT_EQ(element_count(direct), 13u);
    for (int c = 0; c < 13; ++c)
        EXPECT_EQ(bits(sheet_.value(28, 1 + c).number), bits(direct->values[c])) << "column " << c;
    EXPECT_EQ(at("O29").kind, Value::Kind::empty);
    // A formula reading a spilled cell.
    EXPECT_NEAR(number("B30"), number("C29"), 5e-5);
}

TEST_F(SheetTest, BadFormulasGiveHostErrorValues) {
    struct Case {
        const char* formula;
        const char* shown;
    };
    const Case cases[] = {
        {"=QPR_PRICE(0.05,100,100,0.2,1,0,1", "#VALUE!"},     // unclosed call
        {"=QPR_PRICE(0.05,,100)),", "#VALUE!"},               // stray parenthesis
        {"=QPR_NORMAL(1 2)", "#VALUE!"},
        {"=\"unterminated", "#VALUE!"},
        {"=NO_SUCH_FUNCTION(1)", "#NAME?"},
        {"=qpr_normal(0)", "0.5"},                           // names are case-insensitive
        {"=QPR_NORMAL(FOO)", "#NAME?"},
        {"=QPR_NORMAL(1,2)", "#VALUE!"},                     // too many arguments
        {"=QPR_NORMAL(\"abc\")", "#VALUE!"},                 // text for a number
        {"=QPR_DISPLAY_NUMBER(10.5,2)", " 10.16 "},
        {"=QPR_SINGLE(16,0.05,100,100,0.2,1,0,1,0)", "#NUM!"},  // negative infinity
        {"=QPR_PRICE(0.05,-100,100,0.2,1,0,1,0)", "-99999999.9"},  // the error value is a number
        {"=QPR_SETOPTSTEP(1e300)", "#VALUE!"},                // no 32-bit code
        {"=QPR_NORMAL(QPR_NORMAL(NOPE()))", "#NAME?"},        // errors pass through calls
        {"=QPR_XPRICE(B1:XFD1048576,100,100,0.2,1,0,1,0)", "#VALUE!"},  // a range too large for an array
        {"=QPR_NORMAL(ZZZZ1)", "#NAME?"},                     // beyond the grid: not a reference
        {"=-QPR_NORMAL(0)", "-0.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        Sheet fresh;
        // Each formula gets a new sheet, so neither cells nor warnings carry over from the case
        // before.
        sheet_ = std::move(fresh);
        std::string quoted = "\"";
        // The formula is wrapped in quotes to keep its commas inside one CSV field, which requires
        // doubling the quotes within: \"abc\" is written as \"\"abc\"\".
        for (const char* p = c.formula; *p; ++p) quoted += *p == '"' ? std::string("\"\"") : std::string(1, *p);
        evaluate(quoted + "\"\n");
        EXPECT_EQ(shown("A1"), c.shown);
    }
    std::string deep;
    // The 200 calls are also left unclosed, which alone would give #VALUE!. The check for the
    // warning text is what shows that the nesting limit was met.
    for (int i = 0; i < 200; ++i) deep += "QPR_NORMAL(";
    Sheet fresh;
    sheet_ = std::move(fresh);
    evaluate("=" + deep + "\n");
    EXPECT_EQ(shown("A1"), "#VALUE!");
    EXPECT_TRUE(mentioned("nested too deeply"));
}

TEST_F(SheetTest, TheTableShowsTheErrorValueAsTheNumberItIs) {
    evaluate("=QPR_PRICE(0.05,-100,100,0.2,1,0,1,0),=1/3\n");
    const std::string table = sheet_.to_table();
    EXPECT_NE(table.find("-99999999.9"), std::string::npos) << table;
    EXPECT_NE(table.find("0.3333333"), std::string::npos) << table;  // others to 7 digits
    EXPECT_EQ(table.find("e+08"), std::string::npos) << table;
}

// The CSV written back: numbers in their shortest exact form, texts quoted
// where a reader would split or trim them, errors and booleans by name,
// empty cells as nothing, array results spilled; the same text on one
// thread and on eight, for a sheet of many runs of rows.
TEST_F(SheetTest, CsvOutputKeepsEveryValueOnOneThreadAndOnEight) {
    const std::string head =
        "0.1,\"a,b\",\"say \"\"hi\"\"\",=1/0,=1<2,\"  padded\",,=1E+300*1E+300,\"two\nlines\"\n"
        "=TRANSPOSE(A3:A4),,,plain,=\"x\"&A1\n"
        "-2.5e-7\n"
        "1e21\n";
    const std::string expected =
        "0.1,\"a,b\",\"say \"\"hi\"\"\",#DIV/0!,TRUE,\"  padded\",,#NUM!,\"two\nlines\"\n"
        "-2.5e-07,1e+21,,plain,x0.1,,,,\n"
        "-2.5e-07,,,,,,,,\n"
        "1e+21,,,,,,,,\n"
        "5.25,t5,t5!,1e+21,,,,,\n"
        "6.25,t6,t6!,11.5,,,,,\n";
    std::string csv = head;
    for (int r = 5; r <= 6000; ++r) {
        const std::string n = std::to_string(r);
        csv += n + ".25,\"t" + n + "\",=B" + n + "&\"!\",=A" + std::to_string(r - 1) + "+A" + n + "\n";
    }
    std::string outputs[2];
    for (const unsigned threads : {1u, 8u}) {
        Sheet sheet;
        std::string error;
        ASSERT_TRUE(sheet.read_csv(csv, error, threads)) << error;
        sheet.evaluate(*functions_, threads);
        outputs[threads == 8] = sheet.to_csv();
    }
    EXPECT_EQ(outputs[0].substr(0, expected.size()), expected);
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_NE(outputs[0].find("\n5999.25,t5999,t5999!,11997.5,,,,,\n6000.25,"), std::string::npos);
}

// A1, B1 and C1 form a ring and D1 refers to itself. A2 is on no ring but reads A1, so it shows
// the error as well, while B2 depends on no cell and still evaluates.
TEST_F(SheetTest, CircularReferencesAreReportedAndShownAsErrors) {
    evaluate("=QPR_NORMAL(B1),=QPR_NORMAL(C1),=QPR_NORMAL(A1),=QPR_NORMAL(D1)\n=QPR_NORMAL(A1),=QPR_NORMAL(0)\n");
    for (const char* cell : {"A1", "B1", "C1", "D1", "A2"}) EXPECT_EQ(shown(cell), "#REF!") << cell;
    EXPECT_EQ(shown("B2"), "0.5");
    EXPECT_TRUE(mentioned("circular reference: A1 -> B1 -> C1 -> A1"));
    EXPECT_TRUE(mentioned("circular reference: D1 -> D1"));
}

TEST_F(SheetTest, ArraysSpillAndFormulasReadThemInDependencyOrder) {
    // A1 reads a cell that the array in A3 fills, so A3 is evaluated first.
    evaluate("=QPR_MROUND(C3,0)\n\n=QPR_ARRAY(0.05,100,100,0.2,1,0,1,0)\n");
    EXPECT_EQ(bits(number("A1")), bits(number("C3")));
    EXPECT_NEAR(number("A3"), 10.4506, 5e-5);
    EXPECT_EQ(at("N3").kind, Value::Kind::empty);

    // A vertical array; a value in its way stops it.
    Sheet fresh;
    sheet_ = std::move(fresh);
    // The same column of thirteen values is asked for in A1 and in B1. Column A is free and fills
    // down to A13. In column B the 7 in the fourth row is in the way, so B1 shows an error and B4
    // keeps its value.
    evaluate("\"=QPR_XARRAY(0.05,100,100,0.2,1,0,1,0,,,,0,0,-1,0,0,0)\",\"=QPR_XARRAY(0.05,100,100,0.2,1,0,1,0,,,,0,0,-1,0,0,0)\"\n,\n,\n,7\n");
    EXPECT_NEAR(number("A1"), 10.4506, 5e-5);
    EXPECT_EQ(bits(number("A13")), bits(sheet_.value(12, 0).number));
    EXPECT_EQ(at("A14").kind, Value::Kind::empty);
    EXPECT_EQ(shown("B1"), "#SPILL!");
    EXPECT_EQ(number("B4"), 7);
}

TEST_F(SheetTest, RangesReadCellsAndArgumentsConvertByTheirLetters) {
    // Unquoted formulas run to the comma that closes them; 2.9 as a class code
    // is cut to 2, which the payoff reads as a call.
    evaluate("0.5,0.2\n2,0.3\n=QPR_XPRICE(0.05,100,100,A1:B2,1,0,1,0),=QPR_INTRINSIC_VALUE(110,100,2.9)\n");
    using XFn = double(const NumArray*, double, double, const NumArray*, double, const NumArray*, int16_t, int16_t,
                       const NumArray*, const NumArray*, const NumArray*, int32_t, int32_t, int32_t, double, double,
                       double);
    OwnedArray vol(2, 2);
    const double v[] = {0.5, 0.2, 2, 0.3};
    for (int i = 0; i < 4; ++i) vol.get()->values[i] = v[i];
    const ScalarArray rate(0.05), div_rate(0);
    // The formula gives nine of the seventeen arguments. The direct call spells out the other
    // eight as three null arrays and six zeros less the one before them, so equal bits show what
    // the host passes for arguments left out.
    EXPECT_EQ(bits(number("A3")), bits(export_of<XFn>("QPR_XPRICE")(rate.get(), 100, 100, vol.get(), 1, div_rate.get(),
                                                                      1, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0)));
    EXPECT_EQ(number("B3"), 10);
}

TEST_F(SheetTest, LongReferenceChainsEvaluateWithoutDeepRecursion) {
    std::string csv;
    // Each of the first 19999 cells refers to the one below it, and only A20000 holds a number.
    // Evaluating A1 by plain recursion would need a nesting 20000 deep.
    const int n = 20000;
    for (int r = 1; r < n; ++r) csv += "=QPR_MROUND(A" + std::to_string(r + 1) + ",0)\n";
    csv += "42\n";
    evaluate(csv);
    EXPECT_EQ(number("A1"), 42);
}

TEST_F(SheetTest, MalformedCsvIsRefusedWithAMessage) {
    std::string error;
    // The opening quote in the second row is never closed, so the field has no end.
    EXPECT_FALSE(sheet_.read_csv("1,2\n\"open,3\n", error));
    EXPECT_NE(error.find("unterminated"), std::string::npos);
}

// A file is read whole, bytes as they are, from a regular file (empty, or
// one byte past a power of two) or a pipe, which has no length to size by;
// a folder or a missing file is refused.
TEST(ReadFile, ReadsFilesAndPipesWhole) {
    const std::string folder = ::testing::TempDir();
    std::string large(65537, 'x');
    for (std::size_t i = 0; i < large.size(); i += 1000) large[i] = static_cast<char>(i % 251);
    for (const std::string& contents : {std::string(), std::string("1,2\n=A1\0tail", 12), large}) {
        const std::string path = folder + "/read_file_case.csv";
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(contents.data(), 1, contents.size(), f);
        std::fclose(f);
        std::string read = "old";
        EXPECT_TRUE(read_file(path, read));
        EXPECT_EQ(read, contents);
        std::remove(path.c_str());
    }
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::thread writer([&] {
        for (std::size_t done = 0; done < large.size();) {
            const ssize_t n = write(ends[1], large.data() + done, std::min<std::size_t>(4096, large.size() - done));
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        close(ends[1]);
    });
    std::string piped;
    EXPECT_TRUE(read_file("/proc/self/fd/" + std::to_string(ends[0]), piped));
    writer.join();
    close(ends[0]);
    EXPECT_EQ(piped, large);
    std::string none;
    EXPECT_FALSE(read_file(folder, none));
    EXPECT_FALSE(read_file(folder + "/no_such_file.csv", none));
}

// ---- the kedo command ----

using testing::CommandRun;

CommandRun run(const std::string& arguments) {
    return testing::run_command(std::string(KEDO_COMMAND) + " --addin " KEDO_ADDIN_FILE " " + arguments + " 2>/dev/null");
}

TEST(KedoCommand, CallsListsAndEvaluates) {
    struct Case {
        const char* arguments;
        int status;
        const char* out;  // expected output, or a part of it
        bool whole;
    };
    // An error value can come with status 0, as #NUM! does when the function itself gives it,
    // while an unknown name or unusable arguments print the error with status 1. The cases with
    // status 2 print nothing to standard output.
    const Case cases[] = {
        {"call QPR_PRICE 0.05 100 100 0.2 1 0 1 0", 0, "10.450575625172341\n", true},
        {"call qpr_normal 0", 0, "0.5\n", true},
        {"call QPR_DISPLAY_NUMBER 10.5 2", 0, " 10.16 \n", true},
        {"call QPR_SINGLE 16 0.05 100 100 0.2 1 0 1 0", 0, "#NUM!\n", true},
        {"call QPR_XPRICE '[[0.05]]' 100 100 0.2 1 0 1 0 '' '' '' 0 0 0 0 0 0", 0, "10.450575625172341\n", true},
        {"call QPR_XARRAY 0.05 100 100 0.2 1 0 1 0 '' '' '' 0 0 -1 0 0 0", 0, "10.450575625172341\n", false},
        {"call NOPE 1", 1, "#NAME?\n", true},
        {"call QPR_NORMAL 1 2", 1, "#VALUE!\n", true},
        {"call QPR_NORMAL abc", 1, "#VALUE!\n", true},
        {"call QPR_XPRICE '[[1,2],[3]]'", 2, "", true},
        {"list IMPLY_", 0, "QPR_IMPLY_CASH(Interest Rate, Years to Future, Future Level, Dividend Yield)", false},
        {"list 'qpr_x*vega'", 0, "procedure QPR_XKAPPA", false},
        {"sheet " KEDO_EXAMPLES_DIR "/options.csv -o -", 0, "QPR_XARRAY,", false},
        {"sheet /no/such/sheet.csv", 2, "", true},
        {"frobnicate", 2, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CommandRun r = run(c.arguments);
        EXPECT_EQ(r.status, c.status);
        // The cases that expect no output need the whole comparison, since a search for an empty
        // string succeeds in any output.
        if (c.whole) EXPECT_EQ(r.out, c.out);
        else EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    }
}

// Builds its own command line because run() names a valid add-in and drops error output; here both
// streams are merged so that the message can be read.
TEST(KedoCommand, UnknownAddinFilesStopTheRun) {
    const std::string command = std::string(KEDO_COMMAND) + " --addin /no/such/addin.so list 2>&1";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[512] = {};
    const std::size_t n = fread(buf, 1, sizeof buf - 1, p);
    const int status = pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(std::string(buf, n).find("cannot find add-in /no/such/addin.so"), std::string::npos);
}

}  // namespace
}  // namespace kedo::host
