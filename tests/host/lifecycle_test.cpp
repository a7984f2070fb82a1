// The add-in lifecycle through the host stand-in: registration, menus,
// worksheet names, alerts and the add-in manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame/host_binding.h"
#include "frame/host_interface.h"
#include "host/host_state.h"
#include "host_fixture.h"

namespace kedo::host {
namespace {

using host_api::Cell;
using host_api::CellKind;
using testing::addin_under_test;
using testing::number_cell;
using testing::text_cell;

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        addin_under_test();
        host().clear_records();
    }
    HostState& host() { return host_state(); }
    // A failed ASSERT here returns from this helper only, so the calling test records the failure
    // but carries on with its next statement.
    void entry(const char* name) { ASSERT_TRUE(host().call_entry(addin_under_test(), name)) << name; }
    Cell* entry(const char* name, Cell* argument) { return host().call_entry(addin_under_test(), name, argument); }

    // The pointers refer to menus held by the host, so collect them after the last call that can
    // change the bar.
    std::vector<const Menu*> menus_named(int bar, const std::string& name) {
        std::vector<const Menu*> found;
        for (const Menu& m : host().bar(bar))
            if (m.title.texts[0] == name) found.push_back(&m);
        return found;
    }
};

std::string text_of(const Cell* c) { return frame::cell_text(c); }

TEST_F(Lifecycle, OpenRegistersEveryRowWithItsFifteenTexts) {
    entry("xlAutoOpen");
    const auto& regs = host().registrations();
    ASSERT_EQ(regs.size(), 64u);
    for (const Registration& r : regs) {
        EXPECT_EQ(r.text_count, 15u) << r.function_text();
        EXPECT_EQ(r.texts[4], "1") << r.function_text();
        EXPECT_EQ(r.category(), " qelt Zentrik Options Add-in");
        EXPECT_NE(r.address, nullptr) << r.procedure();
        EXPECT_EQ(r.addin, addin_under_test().path);
    }
    // Opening with a working host must leave no message behind.
    EXPECT_TRUE(host().messages().empty());
    // The file name and every other host-owned answer were released.
    EXPECT_EQ(host().outstanding(), 0u);
}

TEST_F(Lifecycle, OpeningTwiceAddsOneMenuAndOneVersionCommand) {
    entry("xlAutoOpen");
    entry("xlAutoOpen");
    EXPECT_EQ(host().registrations().size(), 64u);  // registered again, not twice
    // The menu is expected on both bars, and the second open must have found it on each of them
    // instead of adding another.
    for (int bar : {1, 3}) {
        SCOPED_TRACE(bar);
        const auto menus = menus_named(bar, " QELT");
        ASSERT_EQ(menus.size(), 1u);
        const std::vector<Menu>& all = host().bar(bar);
        ASSERT_EQ(all.size(), 2u);
        EXPECT_EQ(all[0].title.texts[0], " QELT");  // placed before the host's Help menu
        EXPECT_EQ(all[1].title.texts[0], "Help");
        const Menu& m = *menus[0];
        ASSERT_EQ(m.commands.size(), 5u);  // four contact lines, one version command
        const char* status[] = {"Phone", "Fax", "E-mail", "Web site"};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(m.commands[static_cast<std::size_t>(i)].texts[3], status[i]);
        const MenuItem& version = m.commands[4];
        EXPECT_EQ(version.texts[0], " QELT KEDOOPT version 8a attached");
        EXPECT_EQ(version.texts[1], "");
        EXPECT_EQ(version.texts[2], "");
        EXPECT_EQ(version.texts[3], " QELT KEDOOPT");
        EXPECT_EQ(version.texts[4], "");
    }
}

TEST_F(Lifecycle, AutoRegisterFindsAProcedureInAnyCaseAndRegistersItsFirstRowOnly) {
    struct Case {
        const char* name;
        const char* function_text;  // null: not a procedure of the table
    };
    // The lookup goes by procedure and ignores case, while the registered text keeps the table's
    // own spelling: "qPr_KaPpA" registers as QPR_KAPPA. A name cut short or lengthened by a letter
    // is refused, as is an empty one, so only a whole name matches.
    const Case cases[] = {
        {"qPr_KaPpA", "QPR_KAPPA"},  // procedure of QPR_KAPPA and of its alias QPR_VEGA
        {"QPR_XKAPPA", "QPR_XKAPPA"},
        {"qpr_fract_to_dec", "QPR_FRACT_TO_DEC"},
        {"QPR_VEGA", nullptr},  // a function text, not a procedure
        {"QPR_PRIC", nullptr},
        {"QPR_PRICEX", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, so the records are cleared again here; otherwise the
        // counts of one and none below would include earlier cases.
        host().clear_records();
        // The cell only points into this buffer, which therefore has to outlive the call.
        std::vector<unsigned char> storage;
        Cell name = text_cell(c.name, storage);
        Cell* answer = entry("xlAutoRegister", &name);
        ASSERT_NE(answer, nullptr);
        if (!c.function_text) {
            EXPECT_EQ(answer->kind, CellKind::error);
            EXPECT_EQ(answer->error, host_api::error_value);
            EXPECT_TRUE(host().registrations().empty());
            continue;
        }
        EXPECT_EQ(answer->kind, CellKind::number);
        // QPR_KAPPA has a second row for its alias, so a count of one shows that the search stops
        // at the first match. It also guards the index below.
        ASSERT_EQ(host().registrations().size(), 1u);
        const Registration& r = host().registrations()[0];
        EXPECT_EQ(r.function_text(), c.function_text);
        EXPECT_EQ(r.text_count, 7u);
        EXPECT_EQ(host().outstanding(), 0u);
    }
    // A cell that holds a number instead of a text is refused with an error value too.
    Cell number = number_cell(1);
    Cell* answer = entry("xlAutoRegister", &number);
    EXPECT_EQ(answer->kind, CellKind::error);
}

TEST_F(Lifecycle, AddInManagerGivesTheDisplayNameForActionOneOnly) {
    // Declared outside the table because the text case keeps a pointer into it until the loop has
    // finished.
    std::vector<unsigned char> storage;
    struct Case {
        Cell action;
        bool name;
    };
    Cell integer_one = frame::empty_cell();
    integer_one.kind = CellKind::integer;
    integer_one.integer = 1;
    const Case cases[] = {
        {number_cell(1), true},
        {integer_one, true},
        {text_cell("1", storage), true},  // the host coerces the text
        {number_cell(2), false},
        {number_cell(0), false},
        {frame::error_cell(host_api::error_na), false},
    };
    for (const Case& c : cases) {
        // The entry point takes a pointer to a modifiable cell, so it gets a copy and the table
        // stays constant.
        Cell action = c.action;
        Cell* answer = entry("xlAddInManagerInfo", &action);
        ASSERT_NE(answer, nullptr);
        if (c.name) {
            EXPECT_EQ(text_of(answer), "QELT - Zentrik Options Add-in (ver 8) ");
        } else {
            EXPECT_EQ(answer->kind, CellKind::error);
            EXPECT_EQ(answer->error, host_api::error_value);
        }
    }
    // A null argument still gets an error cell back, not a null answer.
    EXPECT_EQ(entry("xlAddInManagerInfo", nullptr)->kind, CellKind::error);
}

TEST_F(Lifecycle, CloseRemovesTheWorksheetNamesOnly) {
    entry("xlAutoOpen");
    EXPECT_EQ(host().names().size(), 64u);
    // QPR_VEGA is a function text without a procedure of its own, so finding it shows that names
    // are defined by function text, aliases included.
    EXPECT_EQ(host().names().count("QPR_VEGA"), 1u);
    entry("xlAutoClose");
    EXPECT_TRUE(host().names().empty());
    // Closing leaves the registrations and the menu in place; only the names go.
    EXPECT_EQ(host().registrations().size(), 64u);
    EXPECT_EQ(menus_named(1, " QELT").size(), 1u);
}

TEST_F(Lifecycle, AddAndRemoveShowTheirAlerts) {
    entry("xlAutoAdd");
    entry("xlAutoRemove");
    ASSERT_EQ(host().alerts().size(), 2u);
    const Alert& added = host().alerts()[0];
    EXPECT_EQ(added.type, 2);
    const std::string& m = added.message;
    const std::size_t first = m.find('\n');
    ASSERT_NE(first, std::string::npos);
    // The comparison starts after the first line break, so the alert's first line is left
    // unchecked.
    EXPECT_EQ(m.substr(first + 1), "         Thank you for using our software \n     KEDOOPT - Zentrik Options Add-in");
    EXPECT_EQ(host().alerts()[1].message, " Thank you for using KEDOOPT - Zentrik Options Add-in");
    EXPECT_EQ(host().alerts()[1].type, 2);
}

// The frame's own copy of the host binding, in this program where the host
// library is loaded.
TEST(HostBinding, ScratchAreaHoldsSixtyFourCellsAndEmptiesAfterEveryCall) {
    // The scratch area outlives a single test, so it is emptied first to make the counts below
    // exact.
    frame::reset_scratch();
    EXPECT_EQ(frame::scratch_capacity, 64u);
    // Taking 63 cells leaves room for one: the next temporary fills the 64th, and the one after
    // that gets null without changing the count.
    ASSERT_NE(frame::scratch_cells(63), nullptr);
    EXPECT_NE(frame::temp_number(1), nullptr);
    EXPECT_EQ(frame::temp_number(2), nullptr);  // beyond the area: no cell
    EXPECT_EQ(frame::scratch_used(), 64u);

    Cell answer = frame::empty_cell();
    // The argument is built before host_call runs, while the area is still full, so a null pointer
    // is passed and the call fails. That failure also empties the area, which is why the same
    // expression succeeds a few lines later.
    EXPECT_EQ(frame::host_call(host_api::coerce, &answer, {frame::temp_number(3)}), host_api::call_failed);
    EXPECT_EQ(frame::scratch_used(), 0u);

    // Counted after the failed call, so the later checks see one more entry for the successful
    // call and none for the refused one.
    const std::size_t calls = host_state().call_log().size();
    EXPECT_EQ(frame::host_call(host_api::coerce, &answer, {frame::temp_number(3)}), host_api::call_ok);
    EXPECT_EQ(answer.kind, CellKind::number);
    EXPECT_EQ(answer.number, 3);
    EXPECT_EQ(frame::scratch_used(), 0u);
    EXPECT_EQ(host_state().call_log().size(), calls + 1);

    // A call with an argument that could not be built is not made.
    frame::scratch_cells(64);
    EXPECT_EQ(frame::host_call(host_api::coerce, &answer, {frame::temp_number(3)}), host_api::call_failed);
    EXPECT_EQ(host_state().call_log().size(), calls + 1);
    EXPECT_EQ(frame::scratch_used(), 0u);
}

TEST(HostBinding, StaticTextsCarryTheirLengthInTheLeadingByte) {
    frame::StaticText t(" QELT");
    const unsigned char* counted = t.counted();
    EXPECT_EQ(counted[0], 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(counted) + 1, 5), " QELT");
    EXPECT_EQ(t.counted()[0], 5);  // idempotent

    // One leading byte can count no further than 255, so a text of 300 characters is cut to 255,
    // and view() gives the same shortened text.
    frame::StaticText long_text(std::string(300, 'x'));
    EXPECT_EQ(long_text.counted()[0], 255);
    EXPECT_EQ(long_text.view().size(), 255u);
}

}  // namespace
}  // namespace kedo::host
