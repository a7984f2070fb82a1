/*
 * Turns CSV text into a grid of cells, computes its formulas and prints the result as a table or
 * as CSV. read_csv fills the cell store, the formula list and the node pool; evaluate then
 * computes each pending formula after the formulas it reads, and the printers look at the finished
 * cells. All cells sit in one vector, and rows_ tells which run belongs to which row, so adding
 * cells can move them and a Cell reference lasts only until the next growth. evaluate has to
 * follow read_csv: until then a formula cell holds no value.
 */
#include "host/sheet.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>

#include "host/decimal.h"

namespace kedo::host {

namespace {

// Caps both the ranges that range_value copies and the arrays that spill writes. The limit itself
// is allowed: 2000 by 2000 cells just fit.
constexpr std::size_t max_range_cells = 4'000'000;

// The result is a view into `s`, so it must not outlive the text behind it.
std::string_view trim(std::string_view s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

// The whole text has to be consumed: in `12 kg` the number stops before `last`, so the field stays
// a text. number_field_end turns away a leading plus, so `+5` becomes a number only here, by way
// of store.
bool read_number(std::string_view s, double& x) {
    if (s.empty()) return false;
    const char* first = s.data();
    const char* last = first + s.size();
    if (*first == '+') ++first;
    return read_decimal(first, last, x) == last;
}

// The end of a field at `i` that holds just a number (blanks may follow),
// with the number in `x`; `i` itself when the field is something else.
std::size_t number_field_end(std::string_view csv, std::size_t i, double& x) {
    if (i >= csv.size()) return i;
    const char c = csv[i];
    if (!(c >= '0' && c <= '9') && c != '-' && c != '.') return i;
    const char* const text = csv.data();
    const char* const stop = read_decimal(text + i, text + csv.size(), x);
    if (!stop) return i;
    auto end = static_cast<std::size_t>(stop - text);
    while (end < csv.size() && (csv[end] == ' ' || csv[end] == '\t')) ++end;
    // Something else after the number, as in `12 kg`, makes the field a text. Returning `i` tells
    // read_csv that nothing was consumed, and its last branch reads the field again from the
    // start.
    if (end < csv.size() && csv[end] != ',' && csv[end] != '\n' && csv[end] != '\r') return i;
    return end;
}

// The closing quote of a quoted field at `i` whose text is just what lies
// between its quotes (no doubled quotes, nothing after the closing one);
// npos for any other field.
std::size_t simple_quote_end(std::string_view csv, std::size_t i) {
    if (i >= csv.size() || csv[i] != '"') return std::string_view::npos;
    // With a doubled quote inside the field, the quote found here is the first of the pair and the
    // character after it is a quote too, so the result is npos. An unterminated field gives npos
    // as well; the copying loop in read_csv handles the one and reports the other.
    const std::size_t close = csv.find('"', i + 1);
    if (close == std::string_view::npos || close + 1 == csv.size()) return close;
    const char next = csv[close + 1];
    return next == ',' || next == '\n' || next == '\r' ? close : std::string_view::npos;
}

}  // namespace

// Gives the cell at a position, making the row and the cells up to it when they do not exist yet.
// spill uses it to write at places the CSV never filled. The reference holds until the next call
// that adds cells, because cells_ may reallocate.
Sheet::Cell& Sheet::ensure(int row, int column) {
    if (static_cast<std::size_t>(row) >= rows_.size()) rows_.resize(static_cast<std::size_t>(row) + 1);
    RowSpan& r = rows_[static_cast<std::size_t>(row)];
    const auto needed = static_cast<uint32_t>(column) + 1;
    if (needed > r.size) {
        // A row without storage has no run worth keeping, so it starts at the end of the store and
        // passes the test below as the last row.
        if (r.capacity == 0) r.first = cells_.size();
        if (r.first + r.capacity == cells_.size()) {
            // The last row in the store grows in place.
            if (needed == r.capacity + 1) cells_.emplace_back();
            else if (needed > r.capacity) cells_.resize(r.first + needed);
            r.capacity = std::max(r.capacity, needed);
        } else if (needed > r.capacity) {
            // Any other row moves to the end, with room to grow again.
            const std::size_t first = cells_.size();
            // At least doubling keeps a row that grows cell by cell from moving each time: a full
            // row of 3 cells asked for column 3 needs 4 and gets room for 6. The old run stays in
            // cells_ but no row points to it any more.
            const uint32_t capacity = std::max(needed, 2 * r.capacity);
            cells_.resize(first + capacity);
            std::copy_n(cells_.begin() + static_cast<std::ptrdiff_t>(r.first), r.size,
                        cells_.begin() + static_cast<std::ptrdiff_t>(first));
            r.first = first;
            r.capacity = capacity;
        }
        r.size = needed;
    }
    return cells_[r.first + static_cast<uint32_t>(column)];
}

// Needs cells in strictly rising row and column order, since it only ever extends the last row.
// Skipped rows get empty spans, and skipped columns become default cells: for `1,,3` the second
// call has column 2, so needed is 3 while size is 1, and the resize adds the empty middle cell
// along with the new one.
Sheet::Cell& Sheet::append(int row, int column) {
    // The CSV is read in order, so the cell's row is the last run of cells.
    while (rows_.size() <= static_cast<std::size_t>(row)) rows_.push_back(RowSpan{cells_.size(), 0, 0});
    RowSpan& r = rows_.back();
    const auto needed = static_cast<uint32_t>(column) + 1;
    if (needed == r.size + 1) cells_.emplace_back();
    else cells_.resize(r.first + needed);
    r.size = r.capacity = needed;
    return cells_.back();
}

// The pointer goes into formulas_, which does not grow during evaluation, so run can keep it while
// spills move cells about.
Sheet::Formula* Sheet::formula_at(int row, int column) {
    Cell* c = at(row, column);
    return c && c->has_formula() ? &formulas_[static_cast<std::size_t>(c->formula)] : nullptr;
}

bool Sheet::read_csv(std::string_view csv, std::string& message) {
    // Everything from an earlier sheet goes, so the object can be read into again. deps_ is
    // emptied by evaluate instead.
    cells_.clear();
    rows_.clear();
    pool_.clear();
    payloads_.clear();
    formulas_.clear();
    spillers_.clear();
    warnings_.clear();
    int row = 0, column = 0;
    std::size_t i = 0;
    const std::size_t n = csv.size();
    std::string quoted_field;
    std::size_t lines = 1;
    for (const char* p = csv.data(), *end = csv.data() + csv.size();
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr; ++p)
        ++lines;
    rows_.reserve(lines);
    // Room for as many rows of cells as the first line has fields; a cell
    // takes about a character of the text at least.
    const std::string_view first_line = csv.substr(0, csv.find('\n'));
    // Only an estimate for the reserve: commas inside quotes or formulas are counted too, and a
    // longer line later simply makes the store grow.
    const auto fields = static_cast<std::size_t>(std::count(first_line.begin(), first_line.end(), ',')) + 1;
    cells_.reserve(std::min(lines * fields, csv.size() / 2 + 1));
    // Room for the formulas' nodes without regrowing: a node takes at least
    // one character of the text.
    pool_.nodes.reserve(std::min<std::size_t>(csv.size() / 4, std::size_t{1} << 20));
    // The cell of a non-empty field; null with `message` set past the grid.
    auto place = [&]() -> Cell* {
        // Checked before append, so no cell is made outside the grid. Empty fields do not get
        // here, which means that surplus commas past the last column are no error.
        if (row >= max_rows || column >= max_columns) {
            message = "the sheet is larger than " + std::to_string(max_rows) + " rows or " +
                      std::to_string(max_columns) + " columns";
            return nullptr;
        }
        Cell& cell = append(row, column);
        // Stays set whatever a formula later yields, even an empty value, and so keeps other
        // formulas' arrays out of this cell.
        cell.has_content = true;
        return &cell;
    };
    // Turns a field's final text into a cell: a formula, a number or a text. Quotes are already
    // gone by now, so a quoted field that starts with an equals sign is a formula, and a quoted
    // number is a number.
    auto store = [&](std::string_view field) -> bool {
        if (field.empty()) return true;
        Cell* const placed = place();
        if (!placed) return false;
        Cell& cell = *placed;
        if (field[0] == '=') {
            std::string why;
            Formula f;
            f.where = {row, column};
            f.root = parse_formula(field.substr(1), pool_, why);
            // A malformed formula is still stored with the root the parser gave, and reading goes
            // on. Only a cell past the grid makes store fail.
            if (!why.empty()) warnings_.push_back(cell_name(row, column) + ": malformed formula: " + why);
            cell.formula = static_cast<int32_t>(formulas_.size());
            formulas_.push_back(std::move(f));
            return true;
        }
        double x = 0;
        if (read_number(field, x)) {
            cell.kind = Value::Kind::number;
            cell.number = x;
        } else {
            set_value(cell, Value::of_text(std::string(field)));
        }
        return true;
    };
    // Each pass starts at the beginning of a field, and every branch must leave `i` on a comma, a
    // line end or the end of the text, because the code after the branches looks for just those.
    while (i < n) {
        double number = 0;
        while (i < n && (csv[i] == ' ' || csv[i] == '\t')) ++i;
        if (const std::size_t close = simple_quote_end(csv, i); close != std::string_view::npos) {
            if (!store(csv.substr(i + 1, close - i - 1))) return false;
            i = close + 1;
        } else if (i < n && csv[i] == '"') {
            quoted_field.clear();
            ++i;
            bool closed = false;
            while (i < n) {
                if (csv[i] == '"') {
                    // Two quotes in a row stand for one: `"a""b"` gives a"b.
                    if (i + 1 < n && csv[i + 1] == '"') {
                        quoted_field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                // Copies everything up to the next quote in one go, commas and line breaks
                // included. Without a further quote it copies to the end of the text, and `closed`
                // stays false.
                const std::size_t q = csv.find('"', i);
                const std::size_t stop = q == std::string_view::npos ? n : q;
                quoted_field.append(csv.substr(i, stop - i));
                i = stop;
            }
            if (!closed) {
                // Counts sheet rows from 1, not lines of text; a line break inside a quoted field
                // does not start a new row.
                message = "unterminated quoted field in row " + std::to_string(row + 1);
                return false;
            }
            while (i < n && csv[i] != ',' && csv[i] != '\n' && csv[i] != '\r') quoted_field += csv[i++];
            // Characters between the closing quote and the next delimiter have been added to the
            // field, so `"ab"c` is stored as abc.
            if (!store(quoted_field)) return false;
        } else if (i < n && csv[i] == '=') {
            // An unquoted formula runs to the first comma outside its
            // parentheses and texts.
            const std::size_t start = i;
            int depth = 0;
            bool in_text = false;
            while (i < n && csv[i] != '\n' && csv[i] != '\r') {
                const char c = csv[i];
                if (in_text) {
                    // A doubled quote inside a text ends it and starts it again at once, which
                    // leaves the state right without a special case.
                    if (c == '"') in_text = false;
                } else if (c == '"') {
                    in_text = true;
                } else if (c == '(') {
                    ++depth;
                } else if (c == ')') {
                    // Surplus closing parentheses take the depth below zero, and the test for a
                    // comma accepts that, so a malformed formula does not swallow the fields after
                    // it. In `=SUM(A1,B1),5` the first comma is met at depth 1 and kept, the
                    // second at depth 0 and ends the formula.
                    --depth;
                } else if (c == ',' && depth <= 0) {
                    break;
                }
                ++i;
            }
            if (!store(trim(csv.substr(start, i - start)))) return false;
        } else if (const std::size_t end = number_field_end(csv, i, number); end != i) {
            // A number, the usual field, is read where it stands.
            Cell* const cell = place();
            if (!cell) return false;
            cell->kind = Value::Kind::number;
            cell->number = number;
            i = end;
        } else {
            const std::size_t start = i;
            while (i < n && csv[i] != ',' && csv[i] != '\n' && csv[i] != '\r') ++i;
            if (!store(trim(csv.substr(start, i - start)))) return false;
        }
        if (i < n && csv[i] == ',') {
            ++i;
            ++column;
            if (i == n) break;
            continue;
        }
        // Takes CR, LF or the pair of them as one row end.
        if (i < n && csv[i] == '\r') ++i;
        if (i < n && csv[i] == '\n') ++i;
        ++row;
        column = 0;
    }
    return true;
}

// Arrays spill only right and down, so a formula can fill a cell only from the same or an earlier
// row and column: one in B2 may reach C5 but not A5. The test ignores how large the result will
// be, which is not known yet, so the list may name formulas that never reach the cell.
void Sheet::add_candidates(int row, int column, std::vector<Dependency>& deps, int self_row,
                           int self_column) const {
    for (const CellRef& s : spillers_) {
        if (s.row > row || s.column > column) continue;
        if (s.row == self_row && s.column == self_column) continue;
        deps.push_back({s, true});
    }
}

// Lists the formulas that must be computed before this node is evaluated. A cell with a typed
// value adds nothing, because spill never writes over one.
void Sheet::collect(const Node& n, std::vector<Dependency>& deps, int self_row, int self_column) const {
    switch (n.kind) {
        case Node::Kind::ref: {
            const Cell* c = at(n.first.row, n.first.column);
            if (c && c->has_formula()) deps.push_back({n.first, false});
            else if (!c || !c->has_content) add_candidates(n.first.row, n.first.column, deps, self_row, self_column);
            break;
        }
        case Node::Kind::range: {
            // Clamping to the stored rows and, below, to each row's size keeps a reference to a
            // huge range as cheap as the cells that exist in it.
            const int last_row = std::min<int>(n.last.row, static_cast<int>(rows_.size()) - 1);
            for (int r = n.first.row; r <= last_row; ++r) {
                const RowSpan& span = rows_[static_cast<std::size_t>(r)];
                const int last_col = std::min<int>(n.last.column, static_cast<int>(span.size) - 1);
                for (int c = n.first.column; c <= last_col; ++c)
                    if (cells_[span.first + static_cast<uint32_t>(c)].has_formula()) deps.push_back({{r, c}, false});
            }
            // The last corner is the loosest test, so it finds each formula that could spill into
            // some part of the range.
            add_candidates(n.last.row, n.last.column, deps, self_row, self_column);
            break;
        }
        case Node::Kind::number:
        case Node::Kind::text:
        case Node::Kind::omitted:
        case Node::Kind::error:
            break;
        default:
            // Calls and negations pass on what their arguments read. Numbers are skipped here just
            // to save the call.
            for (const Node *a = pool_.args(n), *end = a + n.arg_count; a != end; ++a)
                if (a->kind != Node::Kind::number) collect(*a, deps, self_row, self_column);
    }
}

void Sheet::evaluate(const FunctionTable& functions) {
    // Has to come first: the loop below and eval both ask pool_.function for the target of a call.
    resolve(pool_, functions);
    for (Formula& f : formulas_) {
        const Node& top = pool_.nodes[f.root];
        // Only the top node counts, since a range deeper down is consumed by the node around it.
        // The list must be complete before the first run, because add_candidates reads it for
        // every formula.
        f.may_spill = top.kind == Node::Kind::range ||
                      (top.kind == Node::Kind::call && pool_.function(top) &&
                       pool_.function(top)->registration().type_text()[0] == 'K');
        if (f.may_spill) spillers_.push_back(f.where);
    }
    deps_.clear();
    for (std::size_t i = 0; i < formulas_.size(); ++i)
        if (formulas_[i].state == State::pending) run(i);
}

// Writes the dependencies as one unbroken slice of deps_. That works because the collecting for
// one formula ends before that for another begins.
void Sheet::gather(Formula& f) {
    f.first_dep = static_cast<uint32_t>(deps_.size());
    collect(pool_.nodes[f.root], deps_, f.where.row, f.where.column);
    f.dep_count = static_cast<uint32_t>(deps_.size()) - f.first_dep;
}

// Walks the dependencies depth first with a stack of its own, so a long chain of formulas does not
// deepen the call stack. A formula is computed once its cursor has passed its last dependency, and
// those still running are exactly the ones on the stack.
void Sheet::run(std::size_t root) {
    // A formula's dependencies are gathered when it is first visited, while
    // its nodes and cells are at hand for the evaluation.
    gather(formulas_[root]);
    if (formulas_[root].dep_count == 0) {  // reads no other formula
        compute(formulas_[root]);
        formulas_[root].state = State::done;
        return;
    }
    std::vector<std::size_t>& stack = run_stack_;
    stack.assign(1, root);
    formulas_[root].state = State::running;
    while (!stack.empty()) {
        Formula& f = formulas_[stack.back()];
        if (f.cursor < f.dep_count) {
            // Copied, not referenced, because gather below appends to deps_ and may move it. The
            // cursor advances at once, so the formula goes on with the next dependency when it is
            // on top again.
            const Dependency d = deps_[f.first_dep + f.cursor++];
            Formula* df = formula_at(d.cell.row, d.cell.column);
            if (!df || df->state == State::done) continue;
            if (df->state == State::running) {
                // A spill candidate that is still running cannot have filled
                // the cell yet; an explicit reference closes a cycle.
                if (d.spill_candidate) continue;
                const auto target = static_cast<std::size_t>(df - formulas_.data());
                // Finds where the cycle begins on the stack. With D1 reading A1, A1 reading B1 and
                // B1 reading A1, the stack is D1, A1, B1 and the target A1, so k ends at 2 and the
                // marking starts at index 1. The path reads A1 -> B1 -> A1, and D1 is not marked;
                // it just reads the error from A1.
                std::size_t k = stack.size();
                while (k > 0 && stack[k - 1] != target) --k;
                std::string path;
                for (std::size_t j = k == 0 ? 0 : k - 1; j < stack.size(); ++j) {
                    Formula& member = formulas_[stack[j]];
                    member.cyclic = true;
                    path += cell_name(member.where.row, member.where.column) + " -> ";
                }
                path += cell_name(d.cell.row, d.cell.column);
                warnings_.push_back("circular reference: " + path);
                continue;
            }
            df->state = State::running;
            gather(*df);
            stack.push_back(static_cast<std::size_t>(df - formulas_.data()));
            continue;
        }
        compute(f);
        f.state = State::done;
        stack.pop_back();
    }
}

// A formula in a cycle is not evaluated at all and gets #REF!. An array of one element is stored
// like a scalar, so it needs no room and cannot fail to spill.
void Sheet::compute(Formula& f) {
    Value v = f.cyclic ? Value::of_error(HostError::ref) : eval(pool_.nodes[f.root], 0);
    const int row = f.where.row, column = f.where.column;
    if (v.kind != Value::Kind::array) {
        set_value(*at(row, column), std::move(v));
    } else if (v.rows() == 1 && v.columns() == 1) {
        set_value(*at(row, column), v.elements()[0]);
    } else {
        spill(row, column, v);
    }
}

// Looks at the whole target area before it writes, so a result without room leaves its neighbours
// untouched and puts #SPILL! in the formula's own cell. A 2 by 3 result in B2 needs B2 to D3.
void Sheet::spill(int row, int column, const Value& result) {
    const std::size_t rows = result.rows(), columns = result.columns();
    bool fits = row + rows <= static_cast<std::size_t>(max_rows) &&
                column + columns <= static_cast<std::size_t>(max_columns) && rows * columns <= max_range_cells;
    for (std::size_t r = 0; fits && r < rows; ++r)
        for (std::size_t c = 0; fits && c < columns; ++c) {
            // The formula's own cell has content by nature and must not block its own result.
            if (r == 0 && c == 0) continue;
            const Cell* t = at(row + static_cast<int>(r), column + static_cast<int>(c));
            // Of two arrays that want the same cell, the one computed first keeps it.
            if (t && (t->has_content || t->spilled)) fits = false;
        }
    if (!fits) {
        set_value(*at(row, column), Value::of_error(HostError::spill));
        warnings_.push_back(cell_name(row, column) + ": the array result has no room to spill");
        return;
    }
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < columns; ++c) {
            // Fetched anew for each element, since ensure may move the row it extends.
            Cell& t = ensure(row + static_cast<int>(r), column + static_cast<int>(c));
            if (r || c) t.spilled = true;
            set_value(t, result.elements()[r * columns + c]);
        }
}

// Expects `a` to be the top left corner and `b` the bottom right one. Both limits are tested
// before the elements are allocated, and positions without a cell stay empty values.
Value Sheet::range_value(const CellRef& a, const CellRef& b) const {
    const std::size_t rows = static_cast<std::size_t>(b.row - a.row) + 1;
    const std::size_t columns = static_cast<std::size_t>(b.column - a.column) + 1;
    if (rows > 0xFFFF || columns > 0xFFFF || rows * columns > max_range_cells) return Value::of_error(HostError::value);
    std::vector<Value> elements(rows * columns);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < columns; ++c)
            if (const Cell* cell = at(a.row + static_cast<int>(r), a.column + static_cast<int>(c)))
                elements[r * columns + c] = cell_value(*cell);
    return Value::of_array(static_cast<uint32_t>(rows), static_cast<uint32_t>(columns), std::move(elements));
}

// Computes a node from the cells as they stand, which is why run finishes the dependencies first.
Value Sheet::eval(const Node& n, int depth) const {
    switch (n.kind) {
        case Node::Kind::number: return Value::of_number(n.number);
        case Node::Kind::text: return Value::of_text(pool_.texts[n.text]);
        case Node::Kind::omitted: return Value{};
        case Node::Kind::error: return Value::of_error(n.error);
        case Node::Kind::ref: {
            const Cell* c = at(n.first.row, n.first.column);
            return c ? cell_value(*c) : Value{};
        }
        case Node::Kind::range: return range_value(n.first, n.last);
        case Node::Kind::negate: {
            Value v = eval(pool_.args(n)[0], depth + 1);
            if (v.kind == Value::Kind::error) return v;
            // The element lives in the payload that `v` holds, so it is copied out before the
            // assignment lets that payload go.
            if (v.kind == Value::Kind::array && v.rows() == 1 && v.columns() == 1) v = Value(v.elements()[0]);
            if (v.kind == Value::Kind::number) return Value::of_number(-v.number);
            // An empty operand counts as zero, whereas a text or a larger array ends in #VALUE!
            // below.
            if (v.kind == Value::Kind::empty) return Value::of_number(0.0);
            return Value::of_error(HostError::value);
        }
        case Node::Kind::call: {
            const Callable* function = pool_.function(n);
            if (!function) return Value::of_error(HostError::name);
            // Both early returns come before anything is pushed, so the argument stack stays
            // balanced.
            if (n.arg_count > function->arity()) return Value::of_error(HostError::value);
            // Nested calls use the stack above this call's arguments and
            // leave it as they found it.
            const std::size_t base = arguments_.size();
            for (const Node *a = pool_.args(n), *end = a + n.arg_count; a != end; ++a) {
                // Numbers and references to numbers, the usual arguments,
                // go straight onto the stack.
                if (a->kind == Node::Kind::number) {
                    arguments_.push_back(Value::of_number(a->number));
                    continue;
                }
                if (a->kind == Node::Kind::ref) {
                    const Cell* c = at(a->first.row, a->first.column);
                    if (c && c->kind == Value::Kind::number) {
                        arguments_.push_back(Value::of_number(c->number));
                        continue;
                    }
                }
                arguments_.push_back(eval(*a, depth + 1));
            }
            // The address is taken only now because each push may have moved the stack.
            Value result = function->call(arguments_.data() + base, n.arg_count);
            arguments_.resize(base);
            return result;
        }
    }
    return Value::of_error(HostError::value);
}

Value Sheet::cell_value(const Cell& c) const {
    switch (c.kind) {
        case Value::Kind::empty: return Value{};
        case Value::Kind::number: return Value::of_number(c.number);
        case Value::Kind::error: return Value::of_error(c.error);
        default: return c.payload >= 0 ? payloads_[static_cast<std::size_t>(c.payload)] : Value{};
    }
}

void Sheet::set_value(Cell& c, Value v) {
    c.kind = v.kind;
    // Must come before the number is stored: the two share their bytes, and a later reset would
    // damage the number.
    c.payload = -1;
    if (v.kind == Value::Kind::number) {
        c.number = v.number;
    } else if (v.kind == Value::Kind::error) {
        c.error = v.error;
    } else if (v.kind != Value::Kind::empty) {
        // Payloads are only added. Overwriting a cell leaves its old entry in place until the next
        // read_csv.
        c.payload = static_cast<int32_t>(payloads_.size());
        payloads_.push_back(std::move(v));
    }
}

Value Sheet::value(int row, int column) const {
    const Cell* c = at(row, column);
    return c ? cell_value(*c) : Value{};
}

// One more than the last row that shows a value. A formula that yielded an empty value does not
// count, although its cell has content.
int Sheet::rows() const {
    for (std::size_t r = rows_.size(); r > 0; --r) {
        const RowSpan& span = rows_[r - 1];
        for (uint32_t c = 0; c < span.size; ++c)
            if (cells_[span.first + c].kind != Value::Kind::empty) return static_cast<int>(r);
    }
    return 0;
}

// Looks at a row only beyond the width found so far, so shorter rows cost nothing.
int Sheet::columns() const {
    uint32_t n = 0;
    for (const RowSpan& span : rows_)
        for (uint32_t c = span.size; c > n; --c)
            if (cells_[span.first + c - 1].kind != Value::Kind::empty) {
                n = c;
                break;
            }
    return static_cast<int>(n);
}

// Formats all cells first, since the header line already needs the final column widths. A sheet
// without values gives a single line break.
std::string Sheet::to_table(int digits) const {
    const int nr = rows(), nc = columns();
    std::vector<std::vector<std::string>> text(static_cast<std::size_t>(nr),
                                               std::vector<std::string>(static_cast<std::size_t>(nc)));
    std::vector<std::size_t> width(static_cast<std::size_t>(nc), 0);
    for (int c = 0; c < nc; ++c) width[static_cast<std::size_t>(c)] = column_name(c).size();
    // The last row has the longest number, so its length fits every label: with 12 rows, row 3 is
    // written with one blank before it.
    const std::size_t label = std::to_string(nr).size();
    for (int r = 0; r < nr; ++r)
        for (int c = 0; c < nc; ++c) {
            auto& t = text[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            t = format_value(value(r, c), digits);
            width[static_cast<std::size_t>(c)] = std::max(width[static_cast<std::size_t>(c)], t.size());
        }
    std::string out(label, ' ');
    for (int c = 0; c < nc; ++c) {
        const std::string name = column_name(c);
        out += "  " + name + std::string(width[static_cast<std::size_t>(c)] - name.size(), ' ');
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += '\n';
    for (int r = 0; r < nr; ++r) {
        std::string line = std::to_string(r + 1);
        line.insert(0, label - line.size(), ' ');
        for (int c = 0; c < nc; ++c) {
            const std::string& t = text[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            const std::size_t pad = width[static_cast<std::size_t>(c)] - t.size();
            line += "  ";
            // Texts line up on the left, numbers and errors on the right.
            if (value(r, c).kind == Value::Kind::text) line += t + std::string(pad, ' ');
            else line += std::string(pad, ' ') + t;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + '\n';
    }
    return out;
}

// Each line gets the same number of fields, with nothing between the commas for an empty cell.
// Numbers are written with the default digits, the shortest text that reads back exactly.
std::string Sheet::to_csv() const {
    const int nr = rows(), nc = columns();
    std::string out;
    for (int r = 0; r < nr; ++r) {
        for (int c = 0; c < nc; ++c) {
            if (c) out += ',';
            std::string t = format_value(value(r, c));
            // Blanks at either end need quotes because read_csv drops them from an unquoted field.
            const bool quote = value(r, c).kind == Value::Kind::text &&
                               (t.find_first_of(",\"\n\r") != std::string::npos || std::string_view(t) != trim(t) ||
                                (!t.empty() && t[0] == '='));
            if (quote) {
                std::string q = "\"";
                for (char ch : t) {
                    if (ch == '"') q += '"';
                    q += ch;
                }
                t = q + '"';
            }
            out += t;
        }
        out += '\n';
    }
    return out;
}

}  // namespace kedo::host
