/*
 * Reads .xlsx and .ods workbooks into a flat list of sheets and cells, and writes a computed sheet
 * as .xlsx or given contents as a file. The orcus readers call a Factory, which hands out one
 * SheetReader per sheet; these append to the one WorkbookInput they share. A second pass over the
 * zipped XML then adds what the library leaves out, so it must run after the reader, when the
 * cells already present are known. Output to a regular file goes under a temporary name first and
 * is renamed when complete, while devices and pipes are written in place.
 */
#include "host/workbook.h"

#include <orcus/orcus_ods.hpp>
#include <orcus/orcus_xlsx.hpp>
#include <orcus/spreadsheet/import_interface.hpp>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <exception>
#include <fstream>
#include <new>
#include <algorithm>
#include <set>
#include <stdexcept>
#include <tuple>

#include "host/builtins.h"
#include "host/formula.h"
#include "host/zip_entries.h"

namespace kedo::host {

namespace {

namespace ss = orcus::spreadsheet;

using CellSet = std::set<std::tuple<int, int, int>>;  // sheet, row, column

// Takes out the cells at the places given (an array's other cells).
void drop_cells(WorkbookInput& input, const CellSet& places) {
    // With nothing to drop the cells stay where they are. Otherwise those that remain are moved,
    // in their order, into a new vector: one pass, where erasing them singly would shift the tail
    // each time.
    if (places.empty()) return;
    std::vector<CellInput> kept;
    kept.reserve(input.cells.size());
    for (CellInput& c : input.cells)
        if (!places.count({c.sheet, c.row, c.column})) kept.push_back(std::move(c));
    input.cells = std::move(kept);
}

// The table of texts that cells refer to by index. The index is the place in `strings`, so a text
// that occurs twice is stored twice: folding duplicates in add() would shift the numbers of the
// texts after it.
class SharedStrings final : public ss::iface::import_shared_strings {
public:
    std::vector<std::string> strings;
    std::size_t append(std::string_view s) override {
        strings.emplace_back(s);
        return strings.size() - 1;
    }
    std::size_t add(std::string_view s) override { return append(s); }
    void set_segment_font(std::size_t) override {}
    void set_segment_bold(bool) override {}
    void set_segment_italic(bool) override {}
    void set_segment_font_name(std::string_view) override {}
    void set_segment_font_size(double) override {}
    void set_segment_font_color(ss::color_elem_t, ss::color_elem_t, ss::color_elem_t, ss::color_elem_t) override {}
    void append_segment(std::string_view s) override { segments_.append(s); }
    std::size_t commit_segments() override {
        // The runs gathered by append_segment() become one text, without their formatting. A
        // moved-from string has unspecified content, hence the clear() before the next text is
        // gathered.
        strings.push_back(std::move(segments_));
        segments_.clear();
        return strings.size() - 1;
    }

private:
    std::string segments_;
};

class SheetReader;

// One formula cell as the reader passes it: position, then text, then result.
class FormulaReader final : public ss::iface::import_formula {
public:
    explicit FormulaReader(SheetReader& sheet) : sheet_(sheet) {}
    // Starts a cell by forgetting the text and grammar of the one before. The shared index is not
    // reset here but in commit(), so each cell has to end with a commit().
    void set_position(ss::row_t row, ss::col_t col) override {
        row_ = row;
        col_ = col;
        text_.clear();
        grammar_ = ss::formula_grammar_t::unknown;
    }
    void set_formula(ss::formula_grammar_t grammar, std::string_view formula) override {
        grammar_ = grammar;
        text_ = std::string(formula);
    }
    void set_shared_formula_index(std::size_t index) override { shared_ = index, has_shared_ = true; }
    // Results stored in the file are ignored here and below, since Sheet::evaluate() computes the
    // formulas afresh.
    void set_result_string(std::string_view) override {}
    void set_result_value(double) override {}
    void set_result_bool(bool) override {}
    void set_result_empty() override {}
    void commit() override;

private:
    SheetReader& sheet_;
    ss::row_t row_ = 0;
    ss::col_t col_ = 0;
    std::string text_;
    ss::formula_grammar_t grammar_ = ss::formula_grammar_t::unknown;
    std::size_t shared_ = 0;
    bool has_shared_ = false;
};

// Takes one formula for a whole range. Nothing reaches the sheet before commit(), so the range and
// the text can be set in either order.
class ArrayFormulaReader final : public ss::iface::import_array_formula {
public:
    explicit ArrayFormulaReader(SheetReader& sheet) : sheet_(sheet) {}
    void set_range(const ss::range_t& range) override { range_ = range; }
    void set_formula(ss::formula_grammar_t grammar, std::string_view formula) override {
        grammar_ = grammar;
        text_ = std::string(formula);
    }
    void set_result_string(ss::row_t, ss::col_t, std::string_view) override {}
    void set_result_value(ss::row_t, ss::col_t, double) override {}
    void set_result_bool(ss::row_t, ss::col_t, bool) override {}
    void set_result_empty(ss::row_t, ss::col_t) override {}
    void commit() override;

private:
    SheetReader& sheet_;
    ss::range_t range_{};
    std::string text_;
    ss::formula_grammar_t grammar_ = ss::formula_grammar_t::unknown;
};

// Turns the library's calls for one sheet into CellInput entries. formula_ and array_ hold
// references to this object, so it must stay at one address: Factory keeps each reader behind a
// unique_ptr, which also keeps the pointers handed to the library valid when more sheets are
// added.
class SheetReader final : public ss::iface::import_sheet {
public:
    SheetReader(WorkbookInput& input, const SharedStrings& strings, int index)
        : input_(input), strings_(strings), index_(index), formula_(*this), array_(*this) {}

    ss::iface::import_formula* get_formula() override { return &formula_; }
    ss::iface::import_array_formula* get_array_formula() override { return &array_; }
    // The cell is a number only when strtod uses up the whole text: "12.5" is one, "12 kg" stops
    // at the space and stays a text, and so does an empty string. The copy supplies the
    // terminating null that strtod needs and a string_view does not promise.
    void set_auto(ss::row_t row, ss::col_t col, std::string_view s) override {
        double x = 0;
        char* end = nullptr;
        const std::string t(s);
        x = std::strtod(t.c_str(), &end);
        if (!t.empty() && end && *end == '\0') add(row, col, CellInput::Kind::number).number = x;
        else add(row, col, CellInput::Kind::text).text = t;
    }
    // The text is looked up and copied now, so the string table has to be filled before the cells
    // are read. An index past the table gives an empty text, not a missing cell.
    void set_string(ss::row_t row, ss::col_t col, ss::string_id_t id) override {
        add(row, col, CellInput::Kind::text).text = id < strings_.strings.size() ? strings_.strings[id] : std::string();
    }
    void set_value(ss::row_t row, ss::col_t col, double value) override {
        add(row, col, CellInput::Kind::number).number = value;
    }
    void set_bool(ss::row_t row, ss::col_t col, bool value) override {
        add(row, col, CellInput::Kind::boolean).number = value ? 1 : 0;
    }
    void set_date_time(ss::row_t row, ss::col_t col, int year, int month, int day, int hour, int minute,
                       double second) override;
    void set_format(ss::row_t, ss::col_t, std::size_t) override {}
    void set_format(ss::row_t, ss::col_t, ss::row_t, ss::col_t, std::size_t) override {}
    void fill_down_cells(ss::row_t row, ss::col_t col, ss::row_t size) override {
        // The cell's content repeated in the rows below it.
        for (std::size_t i = input_.cells.size(); i > 0; --i) {
            // A copy, not a reference: the push_back below may reallocate input_.cells while `c`
            // is still in use. The search runs backwards, so the latest entry for the cell is the
            // one repeated.
            const CellInput c = input_.cells[i - 1];
            if (c.sheet != index_ || c.row != row || c.column != col) continue;
            // Row 4 with size 3 fills rows 5, 6 and 7. Each formula is shifted by `r` from the
            // original text, so the offsets do not add up from copy to copy.
            for (ss::row_t r = 1; r <= size; ++r) {
                CellInput copy = c;
                copy.row = row + r;
                if (copy.kind == CellInput::Kind::formula) copy.text = shift_references(c.text, r, 0);
                input_.cells.push_back(copy);
            }
            break;
        }
    }
    ss::range_size_t get_sheet_size() const override { return {max_rows, max_columns}; }

    // The reference returned points into input_.cells and lasts only until the next cell is added,
    // so callers fill in the content at once.
    CellInput& add(ss::row_t row, ss::col_t col, CellInput::Kind kind) {
        CellInput& c = input_.cells.emplace_back();
        c.sheet = index_;
        c.row = row;
        c.column = col;
        c.kind = kind;
        return c;
    }
    // ODF text is converted at this last step. The shared table therefore keeps formulas in the
    // file's own grammar, and a shared formula is shifted before it is converted.
    void add_formula(ss::row_t row, ss::col_t col, ss::formula_grammar_t grammar, const std::string& text) {
        add(row, col, CellInput::Kind::formula).text =
            grammar == ss::formula_grammar_t::ods ? from_odf_formula(text) : text;
    }
    // The cells an array formula fills, other than its own.
    std::vector<ss::range_t> arrays;
    // Position, text and grammar of the cell that defined each shared formula. The position is
    // what the offsets of the later cells are measured from.
    std::vector<std::tuple<ss::row_t, ss::col_t, std::string, ss::formula_grammar_t>> shared;  // by index

private:
    WorkbookInput& input_;
    const SharedStrings& strings_;
    int index_;
    FormulaReader formula_;
    ArrayFormulaReader array_;
};

// A cell with text is a formula in its own right and, when it carries a shared index, also the
// definition for that index. A cell with an index but no text borrows the definition, so the
// defining cell must be committed first. Without text and without an index inside the table, no
// cell is added.
void FormulaReader::commit() {
    if (!text_.empty()) {
        if (has_shared_) {
            // Indexes may skip places: index 5 with a table of 2 grows it to 6, with default
            // entries in between.
            if (sheet_.shared.size() <= shared_) sheet_.shared.resize(shared_ + 1);
            sheet_.shared[shared_] = {row_, col_, text_, grammar_};
        }
        sheet_.add_formula(row_, col_, grammar_, text_);
    } else if (has_shared_ && shared_ < sheet_.shared.size()) {
        // A shared formula: the first cell's text with its relative
        // references moved by this cell's offset.
        const auto& [r0, c0, text, grammar] = sheet_.shared[shared_];
        // A definition at row 1, column 2 used at row 4, column 2 is moved by 3 rows and 0
        // columns, so A2*2 becomes A5*2. `text` refers into `shared`, which add_formula() does not
        // touch.
        sheet_.add_formula(row_, col_, grammar, shift_references(text, row_ - r0, col_ - c0));
    }
    // Were the flag left set, the next ordinary formula would overwrite this shared definition.
    has_shared_ = false;
}

// The formula goes to the top left cell of the range. The range is recorded whole, that cell
// included, and Factory::finalize() passes over it when it collects the cells to drop.
void ArrayFormulaReader::commit() {
    sheet_.add_formula(range_.first.row, range_.first.column, grammar_, text_);
    sheet_.arrays.push_back(range_);
}

// The fraction is the seconds since midnight over the 86400 of a day: 18:00:00 is 64800 seconds
// and adds 0.75.
void SheetReader::set_date_time(ss::row_t row, ss::col_t col, int year, int month, int day, int hour, int minute,
                                double second) {
    // A date is its serial day number; the time of day its fraction.
    add(row, col, CellInput::Kind::number).number =
        serial_of(year, month, day) + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

// Cell addresses in A1 form, which the .xlsx reader asks about (array
// ranges, for one).
class References final : public ss::iface::import_reference_resolver {
public:
    // The search takes the last mark, so a sheet name that itself contains a dot goes whole:
    // 'Q1.a'!B3 leaves B3. The sheet in the result is always 0. An address that does not parse is
    // reported by an exception, as the return type has no room for a failure.
    ss::src_address_t resolve_address(std::string_view address) override {
        CellRef r;
        // Sheet!A1 or, in .ods files, Sheet.A1: the sheet goes.
        if (const std::size_t mark = address.find_last_of("!."); mark != std::string_view::npos)
            address.remove_prefix(mark + 1);
        if (!parse_cell_ref(address, r)) throw std::runtime_error("bad cell address " + std::string(address));
        return {0, r.row, r.column};
    }
    // Each half drops its own sheet prefix, so Sheet1.A1:Sheet1.B2 gives A1 and B2. A lone address
    // is a range whose two corners are the same.
    ss::src_range_t resolve_range(std::string_view range) override {
        const std::size_t colon = range.find(':');
        const ss::src_address_t first = resolve_address(range.substr(0, colon));
        return {first, colon == std::string_view::npos ? first : resolve_address(range.substr(colon + 1))};
    }
};

// The object through which the orcus readers reach everything else. It owns the strings, the
// resolver and the sheet readers, so the pointers it gives out are valid only while it lives.
// append_sheet() lengthens input_.sheets and sheets_ together, which is why get_sheet() can find a
// name in one and use its place in the other.
class Factory final : public ss::iface::import_factory {
public:
    explicit Factory(WorkbookInput& input) : input_(input) {}
    ss::iface::import_shared_strings* get_shared_strings() override { return &strings_; }
    ss::iface::import_reference_resolver* get_reference_resolver(ss::formula_ref_context_t) override {
        return &references_;
    }
    ss::iface::import_sheet* append_sheet(ss::sheet_t index, std::string_view name) override {
        input_.sheets.emplace_back(name);
        sheets_.push_back(std::make_unique<SheetReader>(input_, strings_, static_cast<int>(index)));
        return sheets_.back().get();
    }
    ss::iface::import_sheet* get_sheet(std::string_view name) override {
        for (std::size_t i = 0; i < input_.sheets.size(); ++i)
            if (input_.sheets[i] == name) return sheets_[i].get();
        return nullptr;
    }
    ss::iface::import_sheet* get_sheet(ss::sheet_t index) override {
        return index >= 0 && static_cast<std::size_t>(index) < sheets_.size() ? sheets_[static_cast<std::size_t>(index)].get()
                                                                              : nullptr;
    }
    void finalize() override {
        // The other cells of an array formula hold its cached results: the
        // array fills them again when the sheet is evaluated.
        CellSet covered;
        // An array of 3 rows and 2 columns contributes 5 places; its first cell stays because it
        // holds the formula.
        for (std::size_t s = 0; s < sheets_.size(); ++s)
            for (const ss::range_t& r : sheets_[s]->arrays)
                for (ss::row_t row = r.first.row; row <= r.last.row; ++row)
                    for (ss::col_t col = r.first.column; col <= r.last.column; ++col)
                        if (row != r.first.row || col != r.first.column)
                            covered.emplace(static_cast<int>(s), row, col);
        // Dropping waits until the sheets are read, so it does not matter whether a cached result
        // arrived before or after its array formula.
        drop_cells(input_, covered);
    }

private:
    WorkbookInput& input_;
    SharedStrings strings_;
    References references_;
    std::vector<std::unique_ptr<SheetReader>> sheets_;
};

// Returns the raw value of a double-quoted attribute, entities not replaced, and an empty string
// when it is absent or has no closing quote; callers cannot tell absent from empty. The space in
// the key makes the name match from its start: looking for Id does not stop at an attribute whose
// name merely ends in Id.
std::string attribute(std::string_view element, std::string_view name) {
    const std::string key = " " + std::string(name) + "=\"";
    const std::size_t at = element.find(key);
    if (at == std::string_view::npos) return {};
    const std::size_t from = at + key.size(), to = element.find('"', from);
    return std::string(element.substr(from, to == std::string_view::npos ? 0 : to - from));
}

// Replaces the five named XML entities and numeric character references, the latter written out as
// UTF-8. Whatever it does not recognise is copied through unchanged, so no text is lost.
std::string unescape_xml(std::string_view t) {
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '&') {
            out += t[i];
            continue;
        }
        // An ampersand with no semicolon anywhere after it is an ordinary character.
        const std::size_t semi = t.find(';', i);
        if (semi == std::string_view::npos) {
            out += t[i];
            continue;
        }
        const std::string_view e = t.substr(i + 1, semi - i - 1);
        if (e == "amp") out += '&';
        else if (e == "lt") out += '<';
        else if (e == "gt") out += '>';
        else if (e == "quot") out += '"';
        else if (e == "apos") out += '\'';
        else if (!e.empty() && e[0] == '#') {
            // An x after the # marks hexadecimal digits, which start one place later: both #x41
            // and #65 give the letter A.
            const unsigned long code = std::strtoul(std::string(e.substr(e[1] == 'x' ? 2 : 1)).c_str(), nullptr,
                                                    e[1] == 'x' ? 16 : 10);
            if (code < 0x80) {
                out += static_cast<char>(code);
            } else if (code < 0x800) {
                // Two bytes, the upper 5 bits and then the lower 6: code 0xE9 gives 0xC3 0xA9.
                out += static_cast<char>(0xC0 | code >> 6), out += static_cast<char>(0x80 | (code & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | code >> 12), out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
                out += static_cast<char>(0x80 | (code & 0x3F));
            }
        } else {
            out.append(t.substr(i, semi - i + 1));
        }
        // Stops on the semicolon itself, which the loop's own step then passes.
        i = semi;
    }
    return out;
}

// Chooses the members to unpack: the list of sheets, the relationships that map a sheet to its
// part, and the worksheets themselves.
bool xlsx_part(const std::string& name) {
    return name == "xl/workbook.xml" || name == "xl/_rels/workbook.xml.rels" || name.rfind("xl/worksheets/", 0) == 0;
}

// The texts kept in the cells themselves (t="inlineStr"), which some
// programs write and the reader library passes over.
bool add_inline_strings(const std::string& path, WorkbookInput& input, std::string& message) {
    std::map<std::string, std::string> parts;
    if (!read_zip_members(path, xlsx_part, parts)) {
        message = "not a readable workbook (a corrupt zip archive)";
        return false;
    }
    // A part the archive lacks becomes an empty string, in which the searches below find nothing.
    // Both references survive the later parts[target], because inserting into a std::map leaves
    // its other elements in place.
    const std::string& book = parts["xl/workbook.xml"];
    const std::string& rels = parts["xl/_rels/workbook.xml.rels"];
    // What the library delivered takes precedence: an inline text is added only at a place that
    // had no cell.
    CellSet present;
    for (const CellInput& c : input.cells) present.emplace(c.sheet, c.row, c.column);
    int sheet = 0;
    // The trailing space keeps the enclosing <sheets> element from matching. `sheet` counts the
    // elements in the order of the workbook part, and that count becomes the sheet number of the
    // cells added.
    for (std::size_t at = 0; (at = book.find("<sheet ", at)) != std::string::npos; ++sheet) {
        const std::size_t close = book.find('>', at);
        const std::string_view element(book.data() + at, close - at);
        at = close;
        // A sheet names its part indirectly: its r:id is the Id of a relationship, whose Target is
        // the path of the worksheet.
        const std::string id = attribute(element, "r:id");
        std::string target;
        for (std::size_t r = 0; (r = rels.find("<Relationship ", r)) != std::string::npos; ++r) {
            const std::string_view rel(rels.data() + r, rels.find('>', r) - r);
            if (attribute(rel, "Id") == id) target = attribute(rel, "Target");
        }
        // Targets come absolute or relative to xl/. Both /xl/worksheets/sheet1.xml and
        // worksheets/sheet1.xml become xl/worksheets/sheet1.xml, the form in which the members are
        // keyed.
        if (target.rfind("/xl/", 0) == 0) target.erase(0, 1);
        else target = "xl/" + target;
        const std::string& xml = parts[target];
        for (std::size_t c = 0; (c = xml.find("<c ", c)) != std::string::npos; ++c) {
            const std::size_t head_end = xml.find('>', c);
            if (head_end == std::string::npos) break;
            const std::string_view head(xml.data() + c, head_end - c);
            // An element that ends in a slash has no body; searching on for </c> would take in the
            // cell after it.
            if (attribute(head, "t") != "inlineStr" || head.back() == '/') continue;
            const std::size_t end = xml.find("</c>", head_end);
            const std::string_view body(xml.data() + head_end, (end == std::string::npos ? xml.size() : end) - head_end);
            if (body.find("<f") != std::string_view::npos) continue;  // a formula's text result
            std::string text;
            // A text may be split into several <t> runs, which are joined in order. The character
            // after <t must be a bracket or a space, or the element is another one whose name only
            // begins with t.
            for (std::size_t t = 0; (t = body.find("<t", t)) != std::string_view::npos;) {
                const std::size_t open_end = body.find('>', t);
                if (open_end == std::string_view::npos || (body[t + 2] != '>' && body[t + 2] != ' ')) {
                    t += 2;
                    continue;
                }
                const std::size_t stop = body.find("</t>", open_end);
                if (stop == std::string_view::npos) break;
                if (body[open_end - 1] != '/') text += unescape_xml(body.substr(open_end + 1, stop - open_end - 1));
                t = stop + 4;
            }
            CellRef ref;
            // A cell whose address is absent or does not parse is skipped, since there is no place
            // to put its text.
            if (!parse_cell_ref(attribute(head, "r"), ref) || present.count({sheet, ref.row, ref.column})) continue;
            CellInput& cell = input.cells.emplace_back();
            cell.sheet = sheet, cell.row = ref.row, cell.column = ref.column;
            cell.kind = CellInput::Kind::text;
            cell.text = std::move(text);
        }
    }
    return true;
}

bool ods_content(const std::string& name) { return name == "content.xml"; }

// What the reader library passes over in .ods files: typed booleans, and
// array (matrix) formulas, whose other cells hold cached results that the
// array fills again when the sheet is evaluated.
bool add_ods_extras(const std::string& path, WorkbookInput& input, std::string& message) {
    std::map<std::string, std::string> parts;
    if (!read_zip_members(path, ods_content, parts)) {
        message = "not a readable workbook (a corrupt zip archive)";
        return false;
    }
    const std::string& xml = parts["content.xml"];
    CellSet present, covered;
    for (const CellInput& c : input.cells) present.emplace(c.sheet, c.row, c.column);
    // Reads a repeat or span count. An absent attribute means 1, anything below 1 counts as 1, and
    // the upper bound of max_rows keeps a huge count from inflating the positions and loops that
    // use it.
    auto count = [](const std::string& text) {
        const long n = text.empty() ? 1 : std::strtol(text.c_str(), nullptr, 10);
        return n < 1 ? 1L : std::min<long>(n, max_rows);
    };
    int sheet = -1;
    // `row` is where the current row element begins and `next_row` where the one after its repeats
    // will: an element at row 2 repeated 3 times puts the next at row 5. `column` advances by the
    // repeats of each cell in the same way.
    long row = -1, next_row = 0, column = 0;
    for (std::size_t at = 0; (at = xml.find('<', at)) != std::string::npos;) {
        const std::size_t close = xml.find('>', at);
        if (close == std::string::npos) break;
        const std::string_view tag(xml.data() + at, close - at);
        at = close;
        // `tag` ends before its closing bracket. The space, or the exact match, is needed because
        // rows, cells and columns have names that begin with <table:table too.
        if (tag.rfind("<table:table ", 0) == 0 || tag == "<table:table") {
            ++sheet;
            next_row = 0;
        } else if (tag.rfind("<table:table-row", 0) == 0 && (tag.size() == 16 || tag[16] == ' ' || tag[16] == '/')) {
            // The test on the character after the 16 of the name keeps out longer names such as
            // table:table-rows and table:table-row-group, which would otherwise count as rows.
            row = next_row;
            next_row += count(attribute(tag, "table:number-rows-repeated"));
            column = 0;
        } else if (tag.rfind("<table:table-cell", 0) == 0 || tag.rfind("<table:covered-table-cell", 0) == 0) {
            // Covered cells, those hidden under a merged one, take up columns as well, so both
            // kinds move `column` on. Leaving them out would shift the rest of the row to the
            // left.
            const long repeat = count(attribute(tag, "table:number-columns-repeated"));
            if (sheet >= 0 && row >= 0 && row < max_rows && column < max_columns) {
                const bool formula = !attribute(tag, "table:formula").empty();
                const std::string rows = attribute(tag, "table:number-matrix-rows-spanned");
                const std::string columns = attribute(tag, "table:number-matrix-columns-spanned");
                if (formula && (!rows.empty() || !columns.empty())) {
                    // Both ends are exclusive and cut at the edge of the grid. A matrix of 2 x 3
                    // at row 4, column 1 spans rows 4 to 5 and columns 1 to 3, which makes 5
                    // covered places besides its own cell.
                    const long r_end = std::min<long>(row + count(rows), max_rows);
                    const long c_end = std::min<long>(column + count(columns), max_columns);
                    for (long r = row; r < r_end; ++r)
                        for (long c = column; c < c_end; ++c)
                            if (r != row || c != column) covered.emplace(sheet, static_cast<int>(r), static_cast<int>(c));
                } else if (!formula && attribute(tag, "office:value-type") == "boolean") {
                    // One element with a repeat count stands for that many cells side by side, so
                    // each gets an entry of its own unless the library already supplied one.
                    for (long c = column; c < std::min<long>(column + repeat, max_columns); ++c) {
                        if (present.count({sheet, static_cast<int>(row), static_cast<int>(c)})) continue;
                        CellInput& cell = input.cells.emplace_back();
                        cell.sheet = sheet, cell.row = static_cast<int>(row), cell.column = static_cast<int>(c);
                        cell.kind = CellInput::Kind::boolean;
                        cell.number = attribute(tag, "office:boolean-value") == "true" ? 1 : 0;
                    }
                }
            }
            column += repeat;
        }
    }
    // This has to follow the scan: a covered place may hold a cached boolean that the scan itself
    // added after it met the array formula.
    drop_cells(input, covered);
    return true;
}

// Both strings go through upper() first, so a name in capitals such as BOOK.ODS matches .ods as
// well. The length test keeps the subtraction from wrapping for a name shorter than the suffix.
bool ends_with(const std::string& s, const char* suffix) {
    const std::string t = upper(s), u = upper(suffix);
    return t.size() >= u.size() && t.compare(t.size() - u.size(), u.size(), u) == 0;
}

// A temporary name beside `path`, in the same directory so that the rename
// stays on one file system.
std::string temporary_beside(const std::string& path) {
    // The process number keeps two processes that write the same output from sharing a temporary
    // file: out.csv in process 4242 goes through out.csv.part4242.
    return path + ".part" + std::to_string(getpid());
}

// Where an output goes: the file a symbolic link names, so that the link
// stays; `direct` when the path is a device, a pipe or the like (/dev/null,
// /dev/stdout), which is written in place and never renamed over.
std::string output_target(const std::string& path, bool& direct) {
    direct = false;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return path;  // a new file
    // stat() follows links, so a link to a device counts as a device and a link to a regular file
    // goes on to be resolved below.
    if (!S_ISREG(st.st_mode)) {
        direct = true;
        return path;
    }
    char resolved[PATH_MAX];
    // If the path cannot be resolved it is used as given.
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

}  // namespace

// Replaces `input` whatever it held. When the reader, the second pass or memory fails, it is
// emptied again, so a caller does not see half a workbook.
bool read_workbook(const std::string& path, WorkbookInput& input, std::string& message) {
    struct stat st {};
    // A pipe or a device is refused because the path is read twice, once by the library and once
    // for the second pass.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        message = "cannot read the file";
        return false;
    }
    input = WorkbookInput{};
    try {
        Factory factory(input);
        if (ends_with(path, ".ods")) {
            // Only the .ods suffix selects this reader; any other name is taken as .xlsx. The
            // extras come second because they are checked against the cells the reader has stored.
            orcus::orcus_ods reader(&factory);
            reader.read_file(path);
            if (!add_ods_extras(path, input, message)) {
                input = WorkbookInput{};
                return false;
            }
        } else {
            orcus::orcus_xlsx reader(&factory);
            reader.read_file(path);
            if (!add_inline_strings(path, input, message)) {
                input = WorkbookInput{};
                return false;
            }
        }
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so it must be caught first to get a message of
        // its own.
        input = WorkbookInput{};
        message = "the workbook does not fit in memory";
        return false;
    } catch (const std::exception& e) {
        input = WorkbookInput{};
        message = std::string("not a readable workbook (") + e.what() + ")";
        return false;
    }
    if (input.sheets.empty()) {
        message = "not a readable workbook (no sheet)";
        return false;
    }
    return true;
}

// On a regular file, a reader of the path finds either the old contents or the complete new ones,
// as the rename replaces the file in one step. On failure `message` is set, the temporary file is
// removed and the old file is left as it was.
bool write_file_atomically(const std::string& given, const std::string& contents, std::string& message) {
    bool direct = false;
    const std::string path = output_target(given, direct);
    if (direct) {
        std::ofstream out(path, std::ios::binary);
        out << contents;
        // Pushes the buffered bytes out before the stream is tested; otherwise a full disk might
        // show only at closing, after success was reported.
        out.flush();
        if (!out) message = "the file could not be written";
        return static_cast<bool>(out);
    }
    const std::string part = temporary_beside(path);
    {
        std::ofstream out(part, std::ios::binary);
        out << contents;
        out.flush();
        // This one test also covers a file that did not open, since the writes then do nothing and
        // the stream stays failed. The scope around the stream closes the file before the rename.
        if (!out) {
            out.close();
            std::remove(part.c_str());
            message = "the file could not be written";
            return false;
        }
    }
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(part.c_str());
        message = "the file could not be put in place";
        return false;
    }
    return true;
}

// Writes the sheets with their formulas and the computed results beside them, so the sheet should
// have been evaluated before. As in write_file_atomically(), a regular file appears under its own
// name only when it is complete.
bool write_xlsx(const std::string& given, const Sheet& sheet, std::string& message) {
    bool direct = false;
    const std::string path = output_target(given, direct);
    // A device or a pipe is written in place (the library writes the file
    // whole when the workbook closes).
    const std::string part = direct ? path : temporary_beside(path);
    lxw_workbook* book = workbook_new(part.c_str());
    if (!book) {
        message = "the file could not be created";
        return false;
    }
    lxw_error failed = LXW_NO_ERROR;
    // Keeps the first error, the one worth reporting; the loops test `failed` and stop at it.
    auto check = [&](lxw_error e) {
        if (e != LXW_NO_ERROR && failed == LXW_NO_ERROR) failed = e;
    };
    for (std::size_t s = 0; s < sheet.sheet_count() && failed == LXW_NO_ERROR; ++s) {
        lxw_worksheet* ws = workbook_add_worksheet(book, sheet.sheet_name(s).c_str());
        if (!ws) {
            failed = LXW_ERROR_MEMORY_MALLOC_FAILED;
            break;
        }
        const int sheet_index = static_cast<int>(s);
        const int rows = sheet.rows(sheet_index), columns = sheet.columns(sheet_index);
        for (int r = 0; r < rows && failed == LXW_NO_ERROR; ++r)
            for (int c = 0; c < columns && failed == LXW_NO_ERROR; ++c) {
                const auto row = static_cast<lxw_row_t>(r);
                const auto col = static_cast<lxw_col_t>(c);
                const std::string formula = sheet.formula(sheet_index, r, c);
                const Value v = sheet.value(sheet_index, r, c);
                if (formula.empty()) {
                    // Writing such a cell here as well would replace what its array formula has
                    // already stored in it, because the formula lies above or to the left and was
                    // met earlier.
                    if (sheet.is_spilled(sheet_index, r, c)) continue;  // written with its array formula
                    switch (v.kind) {
                        case Value::Kind::number: check(worksheet_write_number(ws, row, col, v.number, nullptr)); break;
                        case Value::Kind::boolean:
                            check(worksheet_write_boolean(ws, row, col, v.number != 0, nullptr));
                            break;
                        case Value::Kind::text:
                        case Value::Kind::error:
                            check(worksheet_write_string(ws, row, col, format_value(v).c_str(), nullptr));
                            break;
                        default: break;
                    }
                    continue;
                }
                // Sheet::formula() gives the text without its equals sign, which the library's
                // formula calls expect to see.
                const std::string text = "=" + formula;
                int extent_rows = 1, extent_columns = 1;
                sheet.result_extent(sheet_index, r, c, extent_rows, extent_columns);
                if (extent_rows > 1 || extent_columns > 1) {
                    // The library takes inclusive corners: 3 rows and 2 columns from row 1, column
                    // 2 end at row 3, column 3.
                    const auto last_row = static_cast<lxw_row_t>(r + extent_rows - 1);
                    const auto last_col = static_cast<lxw_col_t>(c + extent_columns - 1);
                    check(worksheet_write_array_formula_num(ws, row, col, last_row, last_col, text.c_str(), nullptr,
                                                            v.kind == Value::Kind::number ? v.number : 0));
                    // The other cells of the array carry their values.
                    for (int i = 0; i < extent_rows; ++i)
                        for (int j = 0; j < extent_columns; ++j) {
                            // The first cell holds the formula and its result, so it must not be
                            // written over with a bare number.
                            if (i == 0 && j == 0) continue;
                            const Value e = sheet.value(sheet_index, r + i, c + j);
                            if (e.kind == Value::Kind::number)
                                check(worksheet_write_number(ws, static_cast<lxw_row_t>(r + i),
                                                             static_cast<lxw_col_t>(c + j), e.number, nullptr));
                        }
                } else if (v.kind == Value::Kind::number) {
                    check(worksheet_write_formula_num(ws, row, col, text.c_str(), nullptr, v.number));
                } else {
                    // A result that is not a number is stored as the text shown for it, for
                    // instance TRUE or #N/A.
                    check(worksheet_write_formula_str(ws, row, col, text.c_str(), nullptr, format_value(v).c_str()));
                }
            }
    }
    // Runs after a failure too, because closing also frees the workbook. The file is written at
    // this point, so the error it returns counts when nothing failed before it.
    const lxw_error closed = workbook_close(book);
    if (failed == LXW_NO_ERROR) failed = closed;
    if (failed != LXW_NO_ERROR) {
        // Only the temporary file may be removed. With `direct` set, `part` is the device or pipe
        // the caller named.
        if (!direct) std::remove(part.c_str());
        message = lxw_strerror(failed);
        return false;
    }
    if (!direct && std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(part.c_str());
        message = "the file could not be put in place";
        return false;
    }
    return true;
}

}  // namespace kedo::host
