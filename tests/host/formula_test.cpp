// Formulas as a spreadsheet evaluates them: operators and their precedence,
// texts and comparisons, empty cells, error propagation, the built-in
// functions, references to other sheets, and the messages of a #VALUE!.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/builtins.h"
#include "host/formula.h"
#include "host/session.h"
#include "host/sheet.h"
#include "sheet_fixture.h"

namespace kedo::host {
namespace {

// Each formula is placed in a small CSV sheet, evaluated with the opened add-in's function table
// and compared as displayed text, so a case checks parsing, evaluation and formatting at once.
// Most tests are tables run through evaluate(), which rebuilds the sheet on each call and leaves
// it in sheet_ for tests that read the warnings afterwards. The workbook test loads its cells
// directly because it needs two sheets. The last two tests rewrite formula text and need neither a
// sheet nor the add-in.
class FormulaTest : public testing::OpenedAddin {
protected:
    // The inputs every case may read: A1 1, B1 2, C1 "abc", D1 empty, E1 the
    // text "3", F1 TRUE, G1 #N/A, H1 0, I1 "ABC"; A2:C3 a 2 x 3 block.
    std::string evaluate(const std::string& formula) {
        // The formula becomes one quoted CSV field, so its commas don't split it, and each quote
        // inside is doubled: =C1&"def" is written as "=C1&""def""".
        std::string quoted = "\"";
        for (char c : formula) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        const std::string csv = "1,2,abc,,\"=\"\"3\"\"\",=TRUE,=NA(),0,ABC\n1,2,3\n4,5,6\n" + quoted + "\"\n";
        // A new sheet for each formula, so neither cells nor warnings of the previous case remain;
        // the check for no warnings relies on this.
        sheet_ = Sheet();
        std::string error;
        EXPECT_TRUE(sheet_.read_csv(csv, error)) << error;
        sheet_.evaluate(*functions_);
        // The formula stands alone in the fourth line, which is cell A4: row 3, column 0 counted
        // from zero. Warnings therefore name A4.
        return format_value(sheet_.value(3, 0));
    }
    Sheet sheet_;
};

struct Case {
    const char* formula;
    const char* shown;  // as a spreadsheet shows the result
};

// Cases are chosen so that a wrong grouping changes the result: 2^3^2 is 8^2 = 64 from the left
// but 2^9 = 512 from the right. The minus in -2^2 is a sign, giving (-2)^2 = 4, while in 0-2^2 it
// is a subtraction, giving 0-4.
TEST_F(FormulaTest, OperatorsFollowTheSpreadsheetsPrecedence) {
    const Case cases[] = {
        {"=1+2*3", "7"},          {"=(1+2)*3", "9"},        {"=2^3^2", "64"},        // ^ groups to the left
        {"=-2^2", "4"},           {"=0-2^2", "-4"},         {"=2^-1", "0.5"},        // a sign binds tighter than ^
        {"=-A1-B1", "-3"},        {"=--A1", "1"},           {"=+B1", "2"},
        {"=50%", "0.5"},          {"=B1*50%", "1"},         {"=50%^2", "0.25"},      // % before ^
        {"=-50%", "-0.5"},        {"=1+2&3", "33"},         {"=\"a\"&B1*2", "a4"},   // & below arithmetic
        {"=1+2=3", "TRUE"},       {"=A1<B1=TRUE", "TRUE"},  {"=7/2", "3.5"},
        {"=1/3&\"\"", "0.333333333333333"},                  // & shows 15 digits
        {"=1e3+B1", "1002"},      {"=A1 + B1 * 2", "5"},    {"=(((A1)))", "1"},
    };
    for (const Case& c : cases) EXPECT_EQ(evaluate(c.formula), c.shown) << c.formula;
}

// An empty cell takes the type of the other operand, so D1 equals 0, "" and FALSE alike, and Z99,
// outside the filled cells, reads as empty too. E1 holds a text: E1+1 converts it and gives 4, but
// E1=3 compares a text with a number and is FALSE.
TEST_F(FormulaTest, TextsComparisonsAndEmptyCells) {
    const Case cases[] = {
        {"=C1&\"def\"", "abcdef"},  {"=C1&A1&F1", "abc1TRUE"}, {"=\"say \"\"hi\"\"\"", "say \"hi\""},
        {"=C1=I1", "TRUE"},          {"=C1<\"abd\"", "TRUE"},    {"=\"b\">\"A\"", "TRUE"},  // without regard to case
        {"=A1<C1", "TRUE"},          {"=C1<F1", "TRUE"},         {"=99999<\"0\"", "TRUE"},  // numbers < texts < booleans
        {"=A1<>B1", "TRUE"},         {"=B1>=2", "TRUE"},         {"=B1<=1", "FALSE"},
        {"=E1+1", "4"},              {"=E1=3", "FALSE"},         {"=F1+1", "2"},            // "3" converts in arithmetic only
        {"=D1", "0"},                {"=D1+1", "1"},             {"=D1&\"x\"", "x"},
        {"=D1=0", "TRUE"},           {"=D1=\"\"", "TRUE"},       {"=D1=FALSE", "TRUE"},
        {"=Z99*2", "0"},             {"=TRUE", "TRUE"},          {"=false", "FALSE"},
    };
    for (const Case& c : cases) EXPECT_EQ(evaluate(c.formula), c.shown) << c.formula;
}

// COUNT is the exception to propagation: by reference it counts only A1 and passes over the error,
// the text and the text "3", while typed arguments count when they convert, so "3" and TRUE count
// and "x" does not. LOG(8,1) divides by ln 1 = 0, and 1E308*10 exceeds the range of a double,
// which shows as #NUM! instead of infinity.
TEST_F(FormulaTest, ErrorsPropagateThroughEveryOperatorAndFunction) {
    const Case cases[] = {
        {"=1/0", "#DIV/0!"},         {"=A1/H1", "#DIV/0!"},        {"=A1/D1", "#DIV/0!"},
        {"=G1+1", "#N/A"},           {"=1-G1", "#N/A"},            {"=G1*2", "#N/A"},
        {"=2/G1", "#N/A"},           {"=G1^2", "#N/A"},            {"=G1&\"x\"", "#N/A"},
        {"=G1=1", "#N/A"},           {"=-G1", "#N/A"},             {"=G1%", "#N/A"},
        {"=C1+1", "#VALUE!"},        {"=-C1", "#VALUE!"},          {"=(1/0)+G1", "#DIV/0!"},  // the left error first
        {"=SUM(A1,G1)", "#N/A"},     {"=SUM(A2:C3,1/0)", "#DIV/0!"}, {"=ABS(G1)", "#N/A"},
        {"=IF(G1,1,2)", "#N/A"},     {"=IF(C1,1,2)", "#VALUE!"},   {"=AND(TRUE,G1)", "#N/A"},
        {"=ROUND(G1,2)", "#N/A"},    {"=DATE(2024,G1,1)", "#N/A"}, {"=INDEX(A2:C3,G1)", "#N/A"},
        {"=QPR_NORMAL(G1)", "#N/A"}, {"=QPR_NORMAL(1/0)", "#DIV/0!"}, {"=QPR_NORMAL(C1)", "#VALUE!"},
        {"=0^0", "#NUM!"},           {"=0^-1", "#DIV/0!"},         {"=(-8)^(1/3)", "#NUM!"},
        {"=SQRT(-1)", "#NUM!"},      {"=LN(0)", "#NUM!"},          {"=LOG(8,1)", "#DIV/0!"},
        {"=NA()", "#N/A"},           {"=#N/A", "#N/A"},            {"=ISERROR(G1)", "TRUE"},
        {"=IFERROR(1/0,7)", "7"},    {"=IFERROR(G1,\"none\")", "none"}, {"=IFERROR(3,7)", "3"},
        {"=ISERROR(C1)", "FALSE"},   {"=ISNUMBER(E1)", "FALSE"},   {"=ISNUMBER(A1)", "TRUE"},
        {"=COUNT(A1,G1,C1,E1)", "1"}, {"=COUNT(1,\"3\",TRUE,\"x\")", "3"}, {"=1E308*10", "#NUM!"},
        {"=NOPE(1)", "#NAME?"},      {"=NOPE", "#NAME?"},          {"=SUM(NOPE())", "#NAME?"},
    };
    for (const Case& c : cases) EXPECT_EQ(evaluate(c.formula), c.shown) << c.formula;
}

// SUM(A1:F1) is 1+2 because the rest of the range is skipped, yet SUM(A1,"3",TRUE) is 1+3+1. The
// double nearest 2.675 lies slightly below it, so rounding its exact value would give 2.67, not
// 2.68. MOD takes the divisor's sign: -7-3*(-3) = 2. Month 14 of 2023 is February 2024, day 0 of
// March is the last of February, and EDATE moves 31 January to 29 February. INDEX with row 0 takes
// the whole column: 2+5 = 7.
TEST_F(FormulaTest, BuiltInFunctionsGiveTheSpreadsheetsValues) {
    const Case cases[] = {
        // Ranges skip texts, booleans and empty cells; typed arguments convert.
        {"=SUM(A1:F1)", "3"},          {"=SUM(A2:C3)", "21"},         {"=SUM(A1,\"3\",TRUE)", "5"},
        {"=PRODUCT(A2:C3)", "720"},    {"=MIN(A2:C3,-1)", "-1"},      {"=MAX(A2:C3)", "6"},
        {"=AVERAGE(A2:C3)", "3.5"},    {"=AVERAGE(C1:D1)", "#DIV/0!"}, {"=COUNT(A1:I1)", "3"},
        {"=MIN(C1)", "0"},             {"=SUM(C1)", "0"},             {"=SUM(\"x\")", "#VALUE!"},
        {"=ABS(-2.5)", "2.5"},         {"=SIGN(-3)", "-1"},           {"=SIGN(0)", "0"},
        {"=EXP(0)", "1"},              {"=LN(EXP(2))", "2"},          {"=LOG(8,2)", "3"},
        {"=LOG(1000)", "3"},           {"=LOG10(0.01)", "-2"},        {"=SQRT(16)", "4"},
        {"=POWER(2,10)", "1024"},      {"=ROUND(2.675,2)", "2.68"},   {"=ROUND(-2.5,0)", "-3"},   // half away from zero
        {"=ROUND(1234.5,-2)", "1200"}, {"=ROUNDDOWN(-2.79,1)", "-2.7"}, {"=ROUNDUP(2.01,0)", "3"},
        {"=ROUNDUP(-2.01,0)", "-3"},   {"=INT(-2.5)", "-3"},          {"=MOD(-7,3)", "2"},
        {"=MOD(7,-3)", "-2"},          {"=MOD(1,0)", "#DIV/0!"},
        {"=IF(A1<B1,\"less\",\"more\")", "less"}, {"=IF(0,1)", "FALSE"}, {"=IF(1,,2)", "0"},
        {"=AND(A1,B1,TRUE)", "TRUE"},  {"=AND(A1:F1)", "TRUE"},       {"=OR(H1,FALSE)", "FALSE"},
        {"=OR(C1:D1)", "#VALUE!"},     {"=NOT(H1)", "TRUE"},          {"=AND(\"TRUE\",1)", "TRUE"},
        // Serial dates: 1 is 1 January 1900, 60 the 29 February 1900 spreadsheets count.
        {"=DATE(2024,2,29)", "45351"}, {"=DATE(1900,1,1)", "1"},      {"=DATE(1900,3,1)", "61"},
        {"=DATE(2023,14,1)", "45323"}, {"=DATE(2024,3,0)", "45351"},  {"=DATE(24,1,1)", "8767"},   // 1924
        {"=YEAR(45351)", "2024"},      {"=MONTH(45351)", "2"},        {"=DAY(45351)", "29"},
        {"=DAY(60)", "29"},            {"=MONTH(59)", "2"},           {"=YEAR(-1)", "#NUM!"},
        {"=WEEKDAY(45351)", "5"},      {"=WEEKDAY(45351,2)", "4"},    {"=WEEKDAY(45351,3)", "3"},   // a Thursday
        {"=WEEKDAY(1)", "1"},          {"=EDATE(DATE(2024,1,31),1)", "45351"}, {"=EDATE(45351,-12)", "44985"},
        {"=EOMONTH(DATE(2024,1,15),1)", "45351"}, {"=EOMONTH(45351,0)", "45351"}, {"=EOMONTH(45351,-1)", "45322"},
        {"=INDEX(A2:C3,2,3)", "6"},    {"=INDEX(A2:C3,1,2)", "2"},    {"=INDEX(A2:C2,3)", "3"},
        {"=INDEX(A2:A3,2)", "4"},      {"=INDEX(A2:C3,3,1)", "#REF!"}, {"=SUM(INDEX(A2:C3,0,2))", "7"},
        {"=ROWS(A2:C3)", "2"},         {"=COLUMNS(A2:C3)", "3"},      {"=ROWS(A1)", "1"},
        {"=INDEX(TRANSPOSE(A2:C3),3,2)", "6"}, {"=SUM(A2:C3*2)", "42"}, {"=SUM(A2:C2+A3:C3)", "21"},
        // An add-in's array result as an argument.
        {"=ROUND(SUM(QPR_ARRAY(0.05,100,100,0.2,1,0,1,0)),0) > 0", "TRUE"},
        {"=COLUMNS(QPR_ARRAY(0.05,100,100,0.2,1,0,1,0))", "13"},
        {"=ROUND(INDEX(QPR_ARRAY(0.05,100,100,0.2,1,0,1,0),1,1),4)", "10.4506"},
        {"=ROUND(QPR_PRICE(0.05,100,100,0.2,1,0,1,0)*2+1,3)", "21.901"},
        {"=SUM(1,2", "#VALUE!"},       {"=SQRT()", "#VALUE!"},        {"=ABS(1,2)", "#VALUE!"},
    };
    for (const Case& c : cases) EXPECT_EQ(evaluate(c.formula), c.shown) << c.formula;
}

// Only the last warning is compared, and the check that one exists must be an ASSERT, since back()
// on an empty list is undefined.
TEST_F(FormulaTest, AValueErrorSaysWhichArgumentOfWhichFunction) {
    const Case cases[] = {
        {"=SQRT(C1)", "A4: #VALUE!: argument 1 of SQRT is not a number"},
        {"=QPR_NORMAL(C1)", "A4: #VALUE!: argument 1 (Std deviation) of QPR_NORMAL could not be converted"},
        {"=QPR_NORMAL(1,2)", "A4: #VALUE!: QPR_NORMAL takes 1 arguments, 2 given"},
        {"=C1*2", "A4: #VALUE!: the left operand of * is not a number"},
        {"=ABS(1,2)", "A4: #VALUE!: ABS takes 1 arguments, 2 given"},
        {"=Rates!A1", "A4: unknown sheet 'Rates'"},
    };
    for (const Case& c : cases) {
        evaluate(c.formula);
        ASSERT_FALSE(sheet_.warnings().empty()) << c.formula;
        EXPECT_EQ(sheet_.warnings().back(), c.shown);
    }
    // An error passed on from another cell is explained once, where it arose.
    evaluate("=IFERROR(SQRT(C1),1)");
    // IFERROR replaces the #VALUE! of SQRT(C1) with 1, so A4 holds no error and its message must
    // not be reported.
    EXPECT_TRUE(sheet_.warnings().empty());
}

// Sheets, rows and columns count from zero, and formulas are given without the leading "=".
// Main!B1 adds 0.05+0.06 from the other sheet to its B1, which is itself Main!A1*2 = 20, hence
// 20.11: the sheets may depend on each other both ways as long as no cell reaches itself. Both
// cells of the cycle must show #REF!.
TEST_F(FormulaTest, SheetsOfAWorkbookReferToEachOther) {
    WorkbookInput in;
    in.sheets = {"Main", "Rates desk"};
    auto cell = [&](int sheet, int row, int column, CellInput::Kind kind, double x, const char* text) {
        in.cells.push_back(testing::input_cell(sheet, row, column, kind, x, text));
    };
    cell(1, 0, 0, CellInput::Kind::number, 0.05, "");
    cell(1, 1, 0, CellInput::Kind::number, 0.06, "");
    cell(1, 0, 1, CellInput::Kind::formula, 0, "Main!A1*2");
    cell(0, 0, 0, CellInput::Kind::number, 10, "");
    cell(0, 0, 1, CellInput::Kind::formula, 0, "SUM('Rates desk'!A1:A2)+'Rates desk'!B1");
    cell(0, 0, 2, CellInput::Kind::formula, 0, "Nowhere!A1");
    cell(0, 1, 0, CellInput::Kind::formula, 0, "'Rates desk'!C1");   // a cycle across the sheets:
    cell(1, 0, 2, CellInput::Kind::formula, 0, "Main!A2+1");          // Main!A2 -> Rates desk!C1 -> Main!A2
    std::string error;
    ASSERT_TRUE(sheet_.load(in, error)) << error;
    sheet_.evaluate(*functions_, 4);
    EXPECT_EQ(format_value(sheet_.value(0, 0, 1)), "20.11");
    EXPECT_EQ(format_value(sheet_.value(0, 0, 2)), "#REF!");
    EXPECT_EQ(format_value(sheet_.value(0, 1, 0)), "#REF!");
    EXPECT_EQ(format_value(sheet_.value(1, 0, 2)), "#REF!");
    std::string all;
    // Joined into one text so that the order of the warnings doesn't matter.
    for (const std::string& w : sheet_.warnings()) all += w + "\n";
    EXPECT_NE(all.find("Main!C1: unknown sheet 'Nowhere'"), std::string::npos) << all;
    EXPECT_NE(all.find("circular reference: Main!A2 -> Rates desk!C1 -> Main!A2"), std::string::npos) << all;
}

// The semicolon becomes a comma only as an argument separator, never inside a string such as
// "a;b". Sheet names lose their $ and come out quoted even when, like Rates, they have no space.
TEST(OdfFormulas, ReadInTheA1Syntax) {
    const Case cases[] = {
        {"of:=[.B2]*2", "B2*2"},
        {"of:=SUM([.B2:.C9];1)", "SUM(B2:C9,1)"},
        {"of:=[$'Rates desk'.$A$1]+[Rates.B2:.C3]", "'Rates desk'!$A$1+'Rates'!B2:C3"},
        {"of:=IF([.A1]<3;\"a;b\";\"c\")", "IF(A1<3,\"a;b\",\"c\")"},
    };
    for (const Case& c : cases) EXPECT_EQ(from_odf_formula(c.formula), c.shown) << c.formula;
}

// The shift is rows first, then columns: by (2, 1) B2 becomes C4. Parts marked $ stay, as do the
// string "A1" and the number 1.5. Moving A1 up one row leaves the sheet, so the reference turns
// into #REF!.
TEST(SharedFormulas, MoveTheirRelativeReferences) {
    EXPECT_EQ(shift_references("B2*$C$3+Rates!A1+SUM(A1:B2)+\"A1\"+1.5", 2, 1),
              "C4*$C$3+Rates!B3+SUM(B3:C4)+\"A1\"+1.5");
    EXPECT_EQ(shift_references("$B2+B$2", 1, 1), "$B3+C$2");
    EXPECT_EQ(shift_references("A1", -1, 0), "#REF!");
}

}  // namespace
}  // namespace kedo::host
