// Evaluation on several threads gives the bits of one thread: a generated
// 100,000-row option sheet, chains of formulas, spilled arrays read by other
// cells. And sheets whose formulas all read one range keep one warning per
// cycle and dependencies that grow with the sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "host/formula.h"
#include "host/sheet.h"
#include "sheet_fixture.h"

namespace kedo::host {
namespace {

class ParallelTest : public testing::OpenedAddin {
protected:
    void evaluate(Sheet& s, const std::string& csv, unsigned threads) {
        std::string error;
        ASSERT_TRUE(s.read_csv(csv, error, threads)) << error;
        s.evaluate(*functions_, threads);
    }
    static void expect_same_bits(const Sheet& a, const Sheet& b) {
        ASSERT_EQ(a.sheet_count(), b.sheet_count());
        std::size_t differ = 0;
        for (int sheet = 0; sheet < static_cast<int>(a.sheet_count()); ++sheet) {
            const int rows = a.rows(sheet), columns = a.columns(sheet);
            ASSERT_EQ(rows, b.rows(sheet));
            ASSERT_EQ(columns, b.columns(sheet));
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c) {
                    const Value x = a.value(sheet, r, c), y = b.value(sheet, r, c);
                    const bool same = x.kind == y.kind && (x.kind != Value::Kind::number ||
                                                           std::bit_cast<uint64_t>(x.number) == std::bit_cast<uint64_t>(y.number)) &&
                                      format_value(x) == format_value(y);
                    if (!same && differ++ < 5)
                        ADD_FAILURE() << a.sheet_name(static_cast<std::size_t>(sheet)) << "!" << cell_name(r, c) << ": "
                                      << format_value(x) << " vs " << format_value(y);
                }
        }
        EXPECT_EQ(differ, 0u);
        EXPECT_EQ(a.warnings(), b.warnings());
    }
};

// Row r: rate, spot, strike, vol, years; price, delta, the implied volatility
// of the price, and the price less the row above's (a chain down the sheet).
std::string option_sheet(int rows) {
    std::string csv;
    csv.reserve(static_cast<std::size_t>(rows) * 200);
    char line[512];
    for (int i = 1; i <= rows; ++i) {
        std::snprintf(line, sizeof line,
                      "%g,%g,%g,%g,%g,\"=QPR_PRICE(A%d,B%d,C%d,D%d,E%d,0,%d,0)\",\"=QPR_DELTA(A%d,B%d,C%d,D%d,E%d,0,%d,0)\","
                      "\"=QPR_IMPLIEDVOL(A%d,B%d,C%d,F%d,E%d,0,%d,0,0)\",%s\n",
                      0.01 + 0.0001 * (i % 50), 80.0 + (i % 41), 100.0, 0.15 + 0.001 * (i % 30), 0.25 + 0.01 * (i % 20),
                      i, i, i, i, i, i % 2, i, i, i, i, i, i % 2, i, i, i, i, i, i % 2,
                      i == 1 ? "=F1" : ("=F" + std::to_string(i) + "-I" + std::to_string(i - 1) + "/1000").c_str());
        csv += line;
    }
    return csv;
}

TEST_F(ParallelTest, EightThreadsGiveTheBitsOfOneOnA100000RowOptionSheet) {
    const std::string csv = option_sheet(100000);
    Sheet one, eight;
    evaluate(one, csv, 1);
    evaluate(eight, csv, 8);
    EXPECT_NEAR(one.value(0, 7).number, 0.151, 1e-3);  // the implied volatility of the row's price
    expect_same_bits(one, eight);
}

TEST_F(ParallelTest, SpillsAndTheCellsThatReadThemKeepTheirOrder) {
    // Readers above and left of the arrays they read, a reader of a range
    // the array fills, and an array whose room another array takes.
    std::string csv = "=SUM(B3:N3),=C3*2,=QPR_MROUND(D4,0.01)\n\n";
    for (int i = 0; i < 200; ++i)
        csv += "=QPR_ARRAY(0.05," + std::to_string(90 + i % 20) + ",100,0.2,1,0,1,0)\n";
    csv += "\"=QPR_XARRAY(0.05,100,100,0.2,1,0,1,0,,,,0,0,-1,0,0,0)\"\n";
    for (unsigned threads : {2u, 5u, 8u}) {
        SCOPED_TRACE(threads);
        Sheet one, many;
        evaluate(one, csv, 1);
        evaluate(many, csv, threads);
        EXPECT_EQ(std::bit_cast<uint64_t>(one.value(0, 1).number), std::bit_cast<uint64_t>(2 * one.value(2, 2).number));
        expect_same_bits(one, many);
    }
}

// A long sheet read in blocks of lines whose arrays spill into the short rows
// that hold them (which then grow out of the store they were read into), and
// cells below that read what spilled. Each array reads cells below it: just
// below, or below the next array (which its spill might reach as well).
TEST_F(ParallelTest, ArraysSpillIntoRowsReadInBlocks) {
    for (const int below : {1, 51}) {
        SCOPED_TRACE(below);
        std::string csv = "a,b,c,d\n";
        for (int i = 2; i <= 20000; ++i) {
            const std::string n = std::to_string(i), up = std::to_string(i - 1);
            if (i % 50 == 0) csv += "=TRANSPOSE(B" + std::to_string(i + below) + ":B" + std::to_string(i + below + 2) + ")\n";
            else csv += n + "," + n + ".5,=SUM(A" + n + ":B" + n + "),=IF(C" + up + "=\"\",1/0,B" + up + "+C" + up + ")\n";
        }
        Sheet one, eight;
        evaluate(one, csv, 1);
        evaluate(eight, csv, 8);
        const double b50 = 50 + below + 1.5, c50 = b50 + 1;    // spilled from A50
        EXPECT_EQ(one.value(49, 2).number, c50);
        EXPECT_EQ(one.value(50, 3).number, b50 + c50);           // D51 reads them
        EXPECT_EQ(format_value(one.value(1, 3)), "#VALUE!");     // D2 adds the texts of row 1
        expect_same_bits(one, eight);
        EXPECT_EQ(one.to_csv(), eight.to_csv());
        EXPECT_TRUE(one.has_errors());
        EXPECT_EQ(eight.has_errors(), one.has_errors());
    }
}

// Sheets whose arrays and the cells that read them meet in ways that the
// dependency walk orders only by the order of one thread: an array reading
// cells that another array's stand-in covers while that array reads this
// one's (a chain of stand-ins in a cycle); an array met from its own
// reader's path; two arrays whose spills take the same room, the first in
// the order keeping it. Each sheet as rows and their text.
TEST_F(ParallelTest, ArraysAndTheirReadersKeepTheOrderOfOneThread) {
    const std::vector<std::vector<std::pair<int, std::string>>> sheets = {
        {{38, "=SUM(D78:A78)"}, {56, ",,,=INDEX(A38:E38,,0)"}, {59, ",=SUM(E69:E72)"},
         {71, ",,,=INDEX(A95:F95,,0)"}, {94, "=INDEX(A96:E96,,0)"}, {95, ",=1/0"}},
        {{258, ",=SUM(E234:F235)"}, {260, ",,,,,,=SUM(E299:C304)"}, {268, ",,,=TRANSPOSE(A288:D288)"},
         {280, "=TRANSPOSE(D280:E281)"}, {283, ",=TRANSPOSE(B279:B282)"}, {285, "=TRANSPOSE(E295:F297)"},
         {287, ",=TRANSPOSE(B257:A258)"}},
        {{1, ",,=1/0"}, {11, ",=SUM(F18:D23)"}, {12, ",=TRANSPOSE(E1:D1)"}, {13, "=INDEX(A1:D1,,0)"}},
    };
    for (std::size_t k = 0; k < sheets.size(); ++k) {
        SCOPED_TRACE(k);
        std::string csv;
        int row = 1;
        for (const auto& [at, text] : sheets[k]) {
            for (; row < at; ++row) csv += "\n";
            csv += text + "\n";
            ++row;
        }
        Sheet one, eight;
        evaluate(one, csv, 1);
        evaluate(eight, csv, 8);
        expect_same_bits(one, eight);
    }
}

// Random workbooks of two sheets of arrays, ranges, references (some to the
// other sheet), empty cells and the add-in's prices and arrays: eight
// threads give the bits and the warnings of one.
TEST_F(ParallelTest, RandomWorkbooksOfArraysGiveTheBitsOfOneThread) {
    std::mt19937 random(20270104);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const int rows = 300, columns = 6;
    for (int book = 0; book < 40; ++book) {
        SCOPED_TRACE(book);
        WorkbookInput in;
        in.sheets = {"S1", "S2"};
        for (int sheet = 0; sheet < 2; ++sheet)
            for (int r = 0; r < rows; ++r) {
                const int fields = below(columns + 1);
                for (int c = 0; c < fields; ++c) {
                    const int at = std::clamp(r + below(71) - 35, 0, rows - 1);
                    const std::string on = below(4) == 0 ? (sheet ? "S1!" : "S2!") : "";
                    auto cell = [&](int column, int row) { return column_name(column) + std::to_string(row + 1); };
                    const std::string from = on + cell(below(columns), at);
                    const std::string to = cell(below(columns), std::min(rows - 1, at + below(5)));
                    std::string formula;
                    switch (below(12)) {
                        case 0: case 1: case 2:
                            in.cells.push_back(testing::input_cell(sheet, r, c, CellInput::Kind::number, below(60) - 5, ""));
                            continue;
                        case 3: continue;
                        case 4: case 5: formula = "TRANSPOSE(" + from + ":" + to + ")"; break;
                        case 6: formula = "INDEX(" + on + "A" + std::to_string(at + 1) + ":" + cell(1 + below(columns - 1), at) + ",1,0)"; break;
                        case 7: formula = "IF(ISNUMBER(" + from + ")," + from + "+1,1)"; break;
                        case 8: formula = "QPR_ARRAY(0.05," + from + ",100,0.2,1,0,1,0)"; break;
                        case 9: formula = "QPR_PRICE(0.05," + from + ",100,0.2,1,0,1,0)"; break;
                        default: formula = "SUM(" + from + ":" + to + ")"; break;
                    }
                    in.cells.push_back(testing::input_cell(sheet, r, c, CellInput::Kind::formula, 0, formula.c_str()));
                }
            }
        Sheet one, eight;
        std::string error;
        ASSERT_TRUE(one.load(in, error)) << error;
        ASSERT_TRUE(eight.load(in, error)) << error;
        one.evaluate(*functions_, 1);
        eight.evaluate(*functions_, 8);
        expect_same_bits(one, eight);
    }
}

// Formulas that all read a range holding them: one strongly connected
// component, one warning, however many rows.
TEST_F(ParallelTest, FormulasThatAllReadTheirOwnRangeGiveOneWarning) {
    const int rows = 4000;
    std::string csv;
    for (int i = 0; i < rows; ++i) csv += "=SUM(A$1:A$" + std::to_string(rows) + ")\n";
    for (unsigned threads : {1u, 4u}) {
        Sheet s;
        evaluate(s, csv, threads);
        ASSERT_EQ(s.warnings().size(), 1u);
        EXPECT_EQ(s.warnings()[0], "circular reference: A1 -> A1");
        EXPECT_EQ(format_value(s.value(rows - 1, 0)), "#REF!");
    }
}

// 10,000 formulas that may spill and 10,000 that read ranges below and right
// of them: each reader depends on the spill stand-ins of its columns, not on
// every array above it.
TEST_F(ParallelTest, ManyArraysAndManyRangeReadersEvaluateInLinearWork) {
    const int rows = 10000;
    std::string csv;
    for (int i = 1; i <= rows; ++i) {
        const std::string n = std::to_string(i);
        csv += "1,2,=INDEX(A" + n + ":B" + n + ",1,0),,=SUM(C" + n + ":D" + n + ")\n";
    }
    Sheet one, four;
    evaluate(one, csv, 1);
    evaluate(four, csv, 4);
    EXPECT_TRUE(one.warnings().empty()) << one.warnings().front();
    EXPECT_EQ(format_value(one.value(rows - 1, 3)), "2");  // spilled
    EXPECT_EQ(format_value(one.value(rows - 1, 4)), "3");
    expect_same_bits(one, four);
}

// A long CSV read in blocks of lines on several threads gives the sheet of
// one pass: quoted fields whose line breaks, quotes and commas fall on the
// blocks' edges, empty rows, CRLF line ends, malformed formulas named by
// their cell, texts that formulas read.
TEST_F(ParallelTest, BlocksOfLinesReadAsOnePass) {
    std::string csv;
    for (int i = 1; i <= 20000; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 7) {
            case 0: csv += "\"two\nlines, \"\"quoted\"\"\n\",=LEN_(A" + n + "),=B" + n + "*2\n"; break;
            case 1: csv += n + ",=A" + n + "*2+1,\"=IF(A" + n + ">3,\"\"big\"\",\"\"small\"\")\"\r\n"; break;
            case 2: csv += "\n"; break;
            case 3: csv += "text " + n + ",=A" + n + "&\"!\",=(1+\n"; break;
            default: csv += n + ".5,,=SUM(A" + n + ":A" + std::to_string(i + 3) + ")\n"; break;
        }
    }
    Sheet one, eight;
    evaluate(one, csv, 1);
    evaluate(eight, csv, 8);
    EXPECT_EQ(one.value(0, 1).number, 3);
    EXPECT_EQ(format_value(one.value(6, 0)), "two\nlines, \"quoted\"\n");
    EXPECT_EQ(one.formula(0, 19997, 2), "SUM(A19998:A20001)");
    EXPECT_EQ(eight.formula(0, 19997, 2), one.formula(0, 19997, 2));
    ASSERT_FALSE(one.warnings().empty());
    EXPECT_EQ(one.warnings()[0].rfind("C3: malformed formula", 0), 0u) << one.warnings()[0];
    expect_same_bits(one, eight);
}

// Blocks that meet the same functions and texts in another order each number
// them their own way; the joined sheet calls what each formula names.
TEST_F(ParallelTest, BlocksThatMeetFunctionsInAnotherOrderCallWhatTheyName) {
    std::string csv;
    for (int i = 1; i <= 20000; ++i) {
        const std::string n = std::to_string(i);
        csv += n + (i <= 10000 ? ",=ROUND(A" + n + "/3,2)\n" : ",\"=IF(A" + n + ">0,\"\"x\"\",\"\"y\"\")&INT(A" + n + "/7)&ROUND(A" + n + "/3,2)\"\n");
    }
    Sheet one, eight;
    evaluate(one, csv, 1);
    evaluate(eight, csv, 8);
    EXPECT_EQ(one.value(0, 1).number, 0.33);
    EXPECT_EQ(format_value(one.value(19999, 1)), "x28576666.67");
    expect_same_bits(one, eight);
}

// A long CSV that does not read gives the message of one pass.
TEST_F(ParallelTest, BlocksOfLinesFailAsOnePass) {
    std::string base;
    for (int i = 1; i <= 20000; ++i) base += std::to_string(i) + ",=A" + std::to_string(i) + "*2\n";
    const std::string cases[] = {base + "1,\"open", base.substr(0, base.size() / 2) + "\"x\"y,\"z\n" + base};
    for (const std::string& csv : cases) {
        Sheet one, eight;
        std::string error_one, error_eight;
        const bool read_one = one.read_csv(csv, error_one, 1);
        EXPECT_EQ(eight.read_csv(csv, error_eight, 8), read_one);
        EXPECT_EQ(error_eight, error_one);
        if (read_one) {
            one.evaluate(*functions_, 1);
            eight.evaluate(*functions_, 8);
            expect_same_bits(one, eight);
        }
    }
}

}  // namespace
}  // namespace kedo::host
