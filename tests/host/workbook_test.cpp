// Workbook files: the .xlsx and .ods files another spreadsheet program wrote
// from CSV sheets evaluate as their sources do; a written .xlsx reads back
// with its formulas and values, in this reader and in that program; bad
// files give a message naming the file and leave no output behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/formula.h"
#include "host/session.h"
#include "host/sheet.h"
#include "host/workbook.h"
#include "sheet_fixture.h"

namespace kedo::host {
namespace {

// Checks the sheet engine and the kedo command through real files in a scratch directory. The
// in-process tests fill a Sheet from CSV text or a WorkbookInput, evaluate it with functions_, and
// compare it cell by cell with a second Sheet that took another route. The other tests write input
// files, run the command through a shell under chosen options or memory limits, and check its exit
// status, its message and whether an output exists. A Sheet has to be filled before it is
// evaluated, and evaluated before its values are compared or written.
class WorkbookTest : public testing::OpenedAddin {
protected:
    void SetUp() override {
        OpenedAddin::SetUp();
        // The process id keeps test processes that run at the same time apart. Tests within one
        // process share the name, which works because TearDown deletes the directory after each.
        dir_ = ::testing::TempDir() + "kedo_workbook_" + std::to_string(getpid());
        mkdir(dir_.c_str(), 0700);
    }
    // Removes whatever the test left, pipes and links included. The quotes keep a temporary path
    // with spaces in one piece.
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    // Returns void and fills `s` by reference because ASSERT_ macros compile only in functions
    // that return nothing.
    void from_csv(const std::string& path, Sheet& s) {
        std::string csv, error;
        ASSERT_TRUE(read_file(path, csv)) << path;
        ASSERT_TRUE(s.read_csv(csv, error)) << error;
        s.evaluate(*functions_);
    }
    // Works in two stages: read_workbook turns the file into a WorkbookInput, then load builds the
    // sheet from it. A test can also fill a WorkbookInput by hand and enter at the second stage.
    void from_workbook(const std::string& path, Sheet& s, unsigned threads = 1) {
        WorkbookInput in;
        std::string error;
        ASSERT_TRUE(read_workbook(path, in, error)) << path << ": " << error;
        ASSERT_TRUE(s.load(in, error)) << error;
        s.evaluate(*functions_, threads);
    }
    // Every cell of sheet `k` of `a` against sheet `k` of `b`, bit for bit.
    static void expect_same_cells(const Sheet& a, const Sheet& b, int ka = 0, int kb = 0) {
        // The loops below index both sheets with the bounds of `a`, so the sizes must be asserted
        // equal first.
        const int rows = a.rows(ka), columns = a.columns(ka);
        ASSERT_EQ(rows, b.rows(kb));
        ASSERT_EQ(columns, b.columns(kb));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const Value x = a.value(ka, r, c), y = b.value(kb, r, c);
                // The kind is checked apart from the text, since a number and a text cell could
                // print alike.
                EXPECT_EQ(x.kind, y.kind) << cell_name(r, c);
                EXPECT_EQ(format_value(x), format_value(y)) << cell_name(r, c);
                if (x.kind == Value::Kind::number && y.kind == Value::Kind::number) {
                    // Comparing bits is stricter than ==, which calls 0.0 and -0.0 equal, and it
                    // also lets a NaN match an identical NaN.
                    EXPECT_EQ(std::bit_cast<uint64_t>(x.number), std::bit_cast<uint64_t>(y.number)) << cell_name(r, c);
                }
            }
    }

    std::string dir_;
};

TEST_F(WorkbookTest, WorkbooksOfAnotherProgramEvaluateAsTheirCsvSources) {
    struct Case {
        const char* csv;
        const char* workbook;
    };
    const Case cases[] = {
        {KEDO_TEST_DATA_DIR "/worksheet_formulas.csv", KEDO_TEST_DATA_DIR "/worksheet_formulas.xlsx"},
        {KEDO_TEST_DATA_DIR "/worksheet_formulas.csv", KEDO_TEST_DATA_DIR "/worksheet_formulas.ods"},
        {KEDO_EXAMPLES_DIR "/options.csv", KEDO_TEST_DATA_DIR "/options.xlsx"},
        {KEDO_EXAMPLES_DIR "/options.csv", KEDO_TEST_DATA_DIR "/options.ods"},
    };
    for (const Case& c : cases) {
        // Adds the workbook's name to a failure reported inside the helpers, which know only the
        // cell.
        SCOPED_TRACE(c.workbook);
        Sheet csv, book;
        from_csv(c.csv, csv);
        from_workbook(c.workbook, book);
        EXPECT_EQ(book.sheet_count(), 1u);
        // Indexes count from zero as sheet, row, column, so this is B5. expect_same_cells compares
        // values only; this line checks that a formula is present in both sheets or in neither.
        EXPECT_EQ(book.formula(0, 4, 1).empty(), csv.formula(0, 4, 1).empty());
        expect_same_cells(csv, book);
    }
}

TEST_F(WorkbookTest, SheetsOfAWorkbookReadEachOther) {
    for (const char* file : {KEDO_TEST_DATA_DIR "/two_sheets.xlsx", KEDO_TEST_DATA_DIR "/two_sheets.ods"}) {
        SCOPED_TRACE(file);
        Sheet book;
        from_workbook(file, book);
        ASSERT_EQ(book.sheet_count(), 2u);
        EXPECT_EQ(book.sheet_name(0), "Main");
        EXPECT_EQ(book.sheet_name(1), "Rates");
        // The expected values follow the formulas noted at the right. Row 3, column 4 is E4, the
        // cell below the range E2:E3 that it sums.
        EXPECT_EQ(format_value(book.value(0, 1, 2)), "0.045");   // =Rates!B2
        EXPECT_EQ(format_value(book.value(0, 2, 2)), "0.055");   // =INDEX(Rates!B2:B3,1)+0.01
        EXPECT_EQ(format_value(book.value(0, 3, 4)), "145000");  // =SUM(E2:E3)
        EXPECT_EQ(format_value(book.value(0, 0, 0)), "Deal");
        // The streamed message is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(book.warnings().empty()) << book.warnings().front();
    }
}

TEST_F(WorkbookTest, AWrittenWorkbookReadsBackWithItsFormulasAndValues) {
    // Two sheets, an array result that spills, texts, booleans and errors.
    WorkbookInput in;
    in.sheets = {"Options", "Rates"};
    // Rows and columns count from zero and formulas go in without a leading "=". `x` carries
    // numbers and booleans, `text` carries texts and formulas.
    auto put = [&](int sheet, int row, int column, CellInput::Kind kind, double x, const std::string& text) {
        in.cells.push_back(testing::input_cell(sheet, row, column, kind, x, text));
    };
    put(1, 0, 0, CellInput::Kind::number, 0.05, "");
    put(0, 0, 0, CellInput::Kind::text, 0, "call");
    // B1 takes its first argument from the other sheet. It must come out above 20, because A3 is
    // expected to read "rich" further down.
    put(0, 0, 1, CellInput::Kind::formula, 0, "QPR_PRICE(Rates!A1,100,100,0.2,1,0,1,0)*2");
    // Typed in A2 alone; the result fills cells to its right, at least as far as F2, which is
    // checked below. SUM(A2:M2) in A4 then depends on the spilled cells as well as on A2.
    put(0, 1, 0, CellInput::Kind::formula, 0, "QPR_ARRAY(Rates!A1,100,100,0.2,1,0,1,0)");
    put(0, 2, 0, CellInput::Kind::formula, 0, "IF(B1>20,\"rich\",\"cheap\")");
    put(0, 2, 1, CellInput::Kind::formula, 0, "B1>20");
    put(0, 2, 2, CellInput::Kind::formula, 0, "1/0");
    put(0, 2, 3, CellInput::Kind::boolean, 1, "");
    put(0, 3, 0, CellInput::Kind::formula, 0, "SUM(A2:M2)");
    std::string error;
    Sheet first;
    ASSERT_TRUE(first.load(in, error)) << error;
    // Evaluation comes before writing so that the file can hold results beside the formulas.
    first.evaluate(*functions_);
    const std::string out = dir_ + "/out.xlsx";
    ASSERT_TRUE(write_xlsx(out, first, error)) << error;

    Sheet again;
    // Reading back also evaluates again, so the comparison below shows that the formulas and
    // inputs survived, whatever results the file stores.
    from_workbook(out, again);
    ASSERT_EQ(again.sheet_count(), 2u);
    for (int k = 0; k < 2; ++k) {
        expect_same_cells(first, again, k, k);
        // Formula texts must match exactly in both sheets; an empty text on both sides means
        // neither cell has a formula.
        for (int r = 0; r < first.rows(k); ++r)
            for (int c = 0; c < first.columns(k); ++c)
                EXPECT_EQ(first.formula(k, r, c), again.formula(k, r, c)) << cell_name(r, c);
    }
    EXPECT_EQ(format_value(again.value(0, 2, 0)), "rich");
    EXPECT_EQ(again.formula(0, 1, 0), "QPR_ARRAY(Rates!A1,100,100,0.2,1,0,1,0)");
    EXPECT_TRUE(again.formula(0, 1, 5).empty());  // filled by the array, not typed in

    // Another program reads the cached results without the add-ins. They are
    // stored with 16 significant digits, so compare them as a spreadsheet
    // shows them, to 15.
    if (std::system("command -v ssconvert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ssconvert not installed";
    const std::string csv = dir_ + "/out.csv";
    ASSERT_EQ(std::system(("ssconvert '" + out + "' '" + csv + "' >/dev/null 2>&1").c_str()), 0);
    // Its formulas survive too: the same program's .ods of it, where the
    // array is a matrix formula, evaluates here to the same bits.
    const std::string ods = dir_ + "/out.ods";
    ASSERT_EQ(std::system(("ssconvert '" + out + "' '" + ods + "' >/dev/null 2>&1").c_str()), 0);
    Sheet from_ods;
    from_workbook(ods, from_ods);
    expect_same_cells(first, from_ods);
    // Only the presence of a formula is compared here, not its wording, as the file has passed
    // through another program. Cells filled by the array must still have none of their own.
    for (int r = 0; r < first.rows(0); ++r)
        for (int c = 0; c < first.columns(0); ++c)
            EXPECT_EQ(first.formula(0, r, c).empty(), from_ods.formula(0, r, c).empty()) << cell_name(r, c);
    expect_same_cells(first, from_ods, 1, 1);
    std::string text;
    ASSERT_TRUE(read_file(csv, text));
    Sheet converted;
    // The converted sheet is read but not evaluated: its cells are compared as the results the
    // other program wrote out.
    ASSERT_TRUE(converted.read_csv(text, error)) << error;
    for (int r = 0; r < first.rows(0); ++r)
        for (int c = 0; c < first.columns(0); ++c) {
            const Value v = first.value(0, r, c);
            const Value w = converted.value(0, r, c);
            // Numbers and texts are compared; cells of other kinds, such as the boolean in D3 and
            // the error in C3, match neither branch and are passed over.
            if (v.kind == Value::Kind::number) {
                EXPECT_EQ(format_number(w.number, 15), format_number(v.number, 15)) << cell_name(r, c);
            } else if (v.kind == Value::Kind::text) {
                EXPECT_EQ(w.text(), v.text()) << cell_name(r, c);
            }
        }
}

// ---- the kedo command on bad files ----

struct CommandResult {
    int status;
    std::string err;
};

// The command's exit status and what it wrote to its standard error.
CommandResult kedo(const std::string& arguments) {
    // The order of the redirections matters: standard error is joined to the captured stream
    // first, and only then is standard output dropped. The other way round, both would go to
    // /dev/null and `err` would be empty.
    const testing::CommandRun r = testing::run_command(std::string(KEDO_COMMAND) + " --addin " KEDO_ADDIN_FILE " " +
                                                       arguments + " 2>&1 >/dev/null");
    return {r.status, r.out};
}

// stat follows links, so a link whose target is gone counts as not existing.
bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

TEST_F(WorkbookTest, BadFilesGiveAMessageNamingThemAndNoOutput) {
    std::string good;
    ASSERT_TRUE(read_file(KEDO_TEST_DATA_DIR "/options.xlsx", good));
    const std::string corrupt = dir_ + "/corrupt.xlsx", truncated = dir_ + "/truncated.xlsx",
                      empty = dir_ + "/empty.ods", out = dir_ + "/out.xlsx";
    std::string error;
    // The text begins as a ZIP file does, so looking at the first bytes alone would not reject it.
    ASSERT_TRUE(write_file_atomically(corrupt, "PK\x03\x04 not really a workbook", error));
    // A ZIP file keeps its directory at the end, so the first half has real entries but no list of
    // them.
    ASSERT_TRUE(write_file_atomically(truncated, good.substr(0, good.size() / 2), error));
    ASSERT_TRUE(write_file_atomically(empty, "", error));
    struct Case {
        std::string arguments;
        int status;
        std::string message;
    };
    // Each message is searched for as a part of the error output. The empty file's case asks only
    // for the path and a colon, leaving the wording of the reason open.
    const Case cases[] = {
        {"sheet " + corrupt + " -o " + out, 2, corrupt + ": not a readable workbook"},
        {"sheet " + truncated + " -o " + out, 2, truncated + ": not a readable workbook"},
        {"sheet " + empty + " -o " + out, 2, empty + ": "},
        {"sheet " + dir_ + "/missing.xlsx -o " + out, 2, dir_ + "/missing.xlsx: cannot read the file"},
        {"sheet " KEDO_TEST_DATA_DIR "/options.xlsx -o " + dir_ + "/no/such/dir/out.xlsx", 2,
         "cannot write " + dir_ + "/no/such/dir/out.xlsx"},
        {"sheet -j 0 " KEDO_TEST_DATA_DIR "/options.xlsx", 2, "usage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CommandResult r = kedo(c.arguments);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Checked after each case, because `out` is shared and a file left by one would otherwise
        // be blamed on a later one.
        EXPECT_FALSE(exists(out));
    }
    // No partial file is left in the directory.
    EXPECT_EQ(std::system(("test -z \"$(ls '" + dir_ + "' | grep part)\"").c_str()), 0);
}

TEST_F(WorkbookTest, OutputsKeepLinksAndWriteDevicesInPlace) {
    // A link keeps pointing at its file, which gets the output; a pipe is
    // written, not renamed over.
    const std::string target = dir_ + "/target.csv", link = dir_ + "/link.csv", fifo = dir_ + "/pipe.csv";
    std::string error;
    ASSERT_TRUE(write_file_atomically(target, "old\n", error));
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(write_file_atomically(link, "new\n", error)) << error;
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and report a regular file even with the
    // link intact.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    std::string text;
    ASSERT_TRUE(read_file(target, text));
    EXPECT_EQ(text, "new\n");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader starts first because opening a pipe for writing waits until someone has it open
    // for reading.
    FILE* reader = popen(("cat '" + fifo + "'").c_str(), "r");
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(write_file_atomically(fifo, "through\n", error)) << error;
    char buf[32] = {};
    // Reading one byte less than the buffer holds keeps the final zero that EXPECT_STREQ relies
    // on.
    EXPECT_GT(fread(buf, 1, sizeof buf - 1, reader), 0u);
    pclose(reader);
    EXPECT_STREQ(buf, "through\n");
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(WorkbookTest, ASheetBiggerThanMemoryAllowsIsRefusedWithAMessage) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    std::string csv;
    // Row 3, for example, is "3,2,=A3*B3+SUM(A3:B3)", which comes to 6 + 5 = 11.
    for (int i = 1; i <= 300000; ++i) {
        const std::string n = std::to_string(i);
        csv += n + ",2,=A" + n + "*B" + n + "+SUM(A" + n + ":B" + n + ")\n";
    }
    const std::string big = dir_ + "/big.csv", out = dir_ + "/out.csv";
    std::string error;
    ASSERT_TRUE(write_file_atomically(big, csv, error));
    // 150 MB of address space: enough for a small workbook, not for this.
    const std::string limit = "ulimit -v 150000; ";
    // A control run under the same limit: it shows that the program and the add-in fit, so the
    // refusal below is due to the size of the sheet.
    const testing::CommandRun small = testing::run_command(
        limit + KEDO_COMMAND " --addin " KEDO_ADDIN_FILE " sheet " KEDO_TEST_DATA_DIR "/two_sheets.xlsx >/dev/null 2>&1");
    EXPECT_EQ(small.status, 0);
    const testing::CommandRun r = testing::run_command(limit + KEDO_COMMAND " --addin " KEDO_ADDIN_FILE " sheet " + big +
                                                       " -o " + out + " 2>&1");
    // Status 2 shows that the command ended by its own error path and was not killed or aborted.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find(big + ": the sheet does not fit in memory"), std::string::npos) << r.out;
    EXPECT_FALSE(exists(out));
#endif
}

TEST_F(WorkbookTest, ThreadsThatCannotStartLeaveTheirFormulasToTheOthers) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    // Wide levels of numbers and texts, then a chain down the sheet.
    std::string csv;
    // Column B runs through 80 to 120, F prices its own row, and G joins a text to F. H keeps a
    // running total: H1 is F1, H2 is H1+F2, so H3000 waits for the whole chain. The doubled quotes
    // are CSV escapes; G1 reads ="row "&F1.
    for (int i = 1; i <= 3000; ++i) {
        const std::string n = std::to_string(i);
        csv += "0.05," + std::to_string(80 + i % 41) + ",100,0.2,1,\"=QPR_PRICE(A" + n + ",B" + n + ",C" + n + ",D" + n +
               ",E" + n + ",0,1,0)\",\"=\"\"row \"\"&F" + n + "\"," + (i == 1 ? "=F1" : "=H" + std::to_string(i - 1) + "+F" + n) +
               "\n";
    }
    const std::string sheet = dir_ + "/options.csv", one = dir_ + "/one.csv", many = dir_ + "/many.csv";
    std::string error;
    ASSERT_TRUE(write_file_atomically(sheet, csv, error));
    const std::string kedo = KEDO_COMMAND " --addin " KEDO_ADDIN_FILE " sheet " + sheet;
    // The reference run uses one thread and no limits.
    ASSERT_EQ(testing::run_command(kedo + " -j 1 -o " + one + " 2>&1").status, 0);
    // 64 MB stacks in 200 MB of address space: a few of the 16 threads
    // start, the rest cannot.
    const testing::CommandRun r =
        testing::run_command("ulimit -s 65536; ulimit -v 200000; " + kedo + " -j 16 -o " + many + " 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
    std::string a, b;
    ASSERT_TRUE(read_file(one, a));
    ASSERT_TRUE(read_file(many, b));
    // The files must match byte for byte: how many threads started may not change a result.
    EXPECT_EQ(a, b);
#endif
}

TEST_F(WorkbookTest, RunningOutOfMemoryOnAWorkerThreadIsRefusedWithAMessage) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    // A small sheet whose one wide level of formulas each hold a 240,000-cell
    // array until the level is done: reading fits, computing does not, and
    // the threads computing run out of memory.
    std::string csv;
    // The 64 formulas read only columns A to D, so none waits for another and they form one level.
    // Even at 8 bytes a cell one array takes 1.92 MB, and 64 of them about 123 MB of the roughly
    // 154 MB allowed.
    for (int i = 1; i <= 60000; ++i)
        csv += std::to_string(i % 97) + ",1,2,3" + (i <= 64 ? ",=TRANSPOSE($A$1:$D$60000)\n" : "\n");
    const std::string sheet = dir_ + "/wide.csv", out = dir_ + "/out.csv";
    std::string error;
    ASSERT_TRUE(write_file_atomically(sheet, csv, error));
    // Stacks of 1 MB keep the eight threads cheap to start, so that memory runs out in computing
    // and not in starting them.
    const testing::CommandRun r = testing::run_command("ulimit -s 1024; ulimit -v 150000; " KEDO_COMMAND
                                                       " --addin " KEDO_ADDIN_FILE " sheet " +
                                                       sheet + " -j 8 -o " + out + " 2>&1");
    // An exception that leaves a thread's function ends a C++ program at once, so status 2 with a
    // message means the failure was carried off the worker thread and reported.
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find(sheet + ": the sheet does not fit in memory"), std::string::npos) << r.out;
    EXPECT_FALSE(exists(out));
#endif
}

TEST(KedoExitCodes, AreDocumentedAndConsistent) {
    const CommandResult usage = kedo("frobnicate");
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("Exit status: 0 when all went well, 1 when"), std::string::npos) << usage.err;
    struct Case {
        const char* arguments;
        int status;
    };
    // Status 0 is for sheets without errors, 1 for a well-formed command whose argument or search
    // fails, and 2 for a command line that cannot be used. The second case also shows that -j may
    // follow the file name.
    const Case cases[] = {
        {"sheet " KEDO_TEST_DATA_DIR "/two_sheets.xlsx", 0},
        {"sheet " KEDO_TEST_DATA_DIR "/worksheet_formulas.ods -j 3", 0},
        {"call QPR_NORMAL abc", 1},
        {"list NO_SUCH_FUNCTION_ANYWHERE", 1},
        {"sheet", 2},
        {"sheet -j x " KEDO_TEST_DATA_DIR "/two_sheets.xlsx", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(kedo(c.arguments).status, c.status) << c.arguments;
    const CommandResult nothing = kedo("list NO_SUCH_FUNCTION_ANYWHERE");
    EXPECT_NE(nothing.err.find("no function matches NO_SUCH_FUNCTION_ANYWHERE"), std::string::npos) << nothing.err;
    // A sheet with an error cell exits 1 and still prints the sheet.
    const std::string sheet = ::testing::TempDir() + "kedo_error_" + std::to_string(getpid()) + ".csv";
    std::string error;
    // This test has no fixture directory, so the file sits directly in the temporary directory and
    // is removed by name at the end.
    ASSERT_TRUE(write_file_atomically(sheet, "1,=1/0\n", error));
    EXPECT_EQ(kedo("sheet " + sheet).status, 1);
    std::remove(sheet.c_str());
}

}  // namespace
}  // namespace kedo::host
