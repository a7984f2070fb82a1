// A worksheet read from CSV, or the sheets of a workbook: values and
// formulas, evaluated in dependency order on one thread or several, with
// array results spilling right and down.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/formula.h"
#include "host/value.h"

namespace kedo::host {

// One cell of a workbook as a reader found it.
struct CellInput {
    enum class Kind : uint8_t { number, text, boolean, error, formula };
    int sheet = 0, row = 0, column = 0;
    Kind kind = Kind::number;
    double number = 0;
    HostError error = HostError::value;
    std::string text;  // a text, or a formula without its '='
};

struct WorkbookInput {
    std::vector<std::string> sheets;
    std::vector<CellInput> cells;
};

class Sheet {
public:
    Sheet() = default;
    Sheet(Sheet&&) = default;
    Sheet& operator=(Sheet&&) = default;
    // A large sheet read or evaluated on several threads gives its pages
    // back to the system on as many threads: one thread alone takes about as
    // long over that as the threads take over computing it.
    ~Sheet() {
        if (threads_ > 1) release_pages(threads_, std::size_t{16} << 20);
    }

    // Reads the CSV text as one sheet; false with `message` set when the text
    // is not CSV (an unterminated quote) or addresses more than the grid.
    // On more than one thread, a long text is read in blocks of lines at once.
    bool read_csv(std::string_view csv, std::string& message, unsigned threads = 1);
    // Takes the sheets and cells of a workbook; false with `message` set for
    // a cell outside the grid.
    bool load(const WorkbookInput& input, std::string& message);

    // Evaluates every formula on `threads` threads (1: on this one). Problems
    // that leave an error in a cell (a malformed formula, a circular
    // reference, an argument that does not convert) are added to warnings(),
    // in the order of the cells.
    void evaluate(const FunctionTable& functions, unsigned threads = 1);

    std::size_t sheet_count() const { return pages_.size(); }
    const std::string& sheet_name(std::size_t sheet) const { return names_[sheet]; }
    Value value(int row, int column) const { return value(0, row, column); }
    Value value(int sheet, int row, int column) const;
    // The formula of a cell as read, without its '='; empty for a value.
    std::string formula(int sheet, int row, int column) const;
    // The cells that the result of the formula at a cell fills: more than
    // 1 x 1 for an array that spilled.
    void result_extent(int sheet, int row, int column, int& rows, int& columns) const;
    // True for a cell that another cell's array result filled.
    bool is_spilled(int sheet, int row, int column) const;
    int rows(int sheet = 0) const;
    int columns(int sheet = 0) const;
    const std::vector<std::string>& warnings() const { return warnings_; }
    // True when some cell holds an error value.
    bool has_errors() const;

    // The computed sheet: an aligned table with column letters and row
    // numbers, or CSV.
    std::string to_table(int sheet = 0, int digits = 7) const;
    std::string to_csv(int sheet = 0) const;

private:
    // Numbers and errors are kept in the cell; texts and other values in
    // payloads_, so that a large sheet of numbers stays small.
    struct Cell {
        union {
            double number = 0.0;  // of a number or a boolean
            int32_t payload;      // of a text or an array: its index into payloads_
        };
        int32_t formula = -1;      // index into formulas_, or -1
        Value::Kind kind = Value::Kind::empty;
        HostError error = HostError::value;
        bool has_content = false;  // typed in: a value or a formula
        bool spilled = false;      // filled by another cell's array
        bool has_formula() const { return formula >= 0; }
    };
    static constexpr uint32_t unvisited = UINT32_MAX;
    // A formula, or (after the formulas) a stand-in for a formula that may
    // spill: the stand-ins of a sheet form one chain per column, each
    // depending on its column's spilling formula and on the stand-in above.
    // A formula that reads an empty cell or a range depends, in each column
    // at or left of that cell, on the last stand-in at or above it, so the
    // edges grow with the sheet (times the columns that hold spilling
    // formulas), not with its square.
    struct Formula {
        CellRef where;
        uint32_t root = 0;        // its top node in its block of node_blocks_
        uint32_t first_ref = 0;   // its reference nodes in its block of ref_blocks_
        uint32_t ref_count = 0;
        uint32_t order = unvisited;  // place in the evaluation order
        uint32_t level = 0;          // longest chain of dependencies below it
        bool self_loop = false, cyclic = false;
        bool may_spill = false;
        bool serial = false;  // calls an add-in that is called alone, in the order of one thread
        uint8_t block = 0;  // its store in node_blocks_ and source_blocks_; `root` and its references are places there
        uint32_t spill_rows = 1, spill_columns = 1;
        int stand_in_for = -1;  // the sheet of a stand-in
        uint32_t stand_in_rank = 0;  // and its place among the sheet's spilling formulas
    };
    static_assert(sizeof(Formula) == 52, "a sheet holds many formulas");
    // A formula as the general ordering (strongly connected components, by
    // Tarjan's method) meets it; kept only while that ordering runs.
    struct Visit {
        uint32_t index = unvisited, low = 0;
        bool on_stack = false, on_path = false;
    };
    // Where a walk over a formula's dependencies stands: its reference item,
    // then the cell of a range, then the stand-ins after the reference. Kept
    // by the walker (on the ordering's path, say), not in every formula.
    struct Walk {
        uint32_t item = 0;
        int row = -1, column = 0;
        uint32_t stand_in_column = 0;  // the next spill column of the reference
        bool in_stand_in_edge = false;
    };
    // A formula on the ordering's path and its walk.
    struct PathStep {
        uint32_t formula;
        Walk walk;
    };
    // What a block of lines read in parallel keeps of each formula until the
    // blocks are joined: its cell and its root node (its text is its place).
    struct FormulaCore {
        CellRef where;
        uint32_t root;
    };
    struct Dependency {
        uint32_t formula;
        bool spill_candidate;  // may fill the cell read; no order when it would close a cycle
    };

    // A row's cells are a run in one store: cells_, or the store of the block
    // of lines that read it (kept, not copied, when the blocks are joined).
    // `first` holds the store's number (0 for cells_, k + 1 for
    // cell_blocks_[k]) above its place there. A row that must grow moves to
    // the end of cells_ with room to spare.
    struct RowSpan {
        std::size_t first = 0;
        uint32_t size = 0;
        uint32_t capacity = 0;
    };
    static constexpr int store_shift = 48;
    static constexpr std::size_t place_mask = (std::size_t{1} << store_shift) - 1;
    Cell* row_cells(const RowSpan& r) {
        const std::size_t store = r.first >> store_shift;
        return (store == 0 ? cells_.data() : cell_blocks_[store - 1].data()) + (r.first & place_mask);
    }
    const Cell* row_cells(const RowSpan& r) const { return const_cast<Sheet*>(this)->row_cells(r); }
    struct Page {
        std::vector<RowSpan> rows;
        int32_t first_stand_in = -1;  // its first stand-in when some formula there may spill
        std::vector<int> spill_columns;        // the columns that hold spilling formulas, in order
        std::vector<uint32_t> column_starts;   // where each begins among the sheet's spillers
    };
    // What one evaluating thread keeps: its call-argument stack and the
    // messages of the formulas it computed. On cache lines of its own, as
    // the threads' contexts stand side by side.
    struct alignas(64) Context {
        std::vector<Value> arguments;
        std::string message;
        std::vector<std::pair<uint32_t, std::string>> messages;
        std::vector<std::pair<uint32_t, Value>> deferred;  // texts and arrays to store after the level
    };

    Cell* at(int sheet, int row, int column) {
        if (sheet < 0 || static_cast<std::size_t>(sheet) >= pages_.size()) return nullptr;
        const std::vector<RowSpan>& rows = pages_[static_cast<std::size_t>(sheet)].rows;
        if (row < 0 || column < 0 || static_cast<std::size_t>(row) >= rows.size()) return nullptr;
        const RowSpan& r = rows[static_cast<std::size_t>(row)];
        return static_cast<uint32_t>(column) < r.size ? row_cells(r) + static_cast<uint32_t>(column) : nullptr;
    }
    const Cell* at(int sheet, int row, int column) const { return const_cast<Sheet*>(this)->at(sheet, row, column); }
    const Cell* at(const CellRef& r) const { return at(r.sheet, r.row, r.column); }
    // Drops the contents of the large stores of plain numbers on `threads`
    // threads when they hold `at_least` bytes, leaving them allocated and
    // their sizes as they were; they are freed (now cheaply) with the sheet.
    void release_pages(unsigned threads, std::size_t at_least) noexcept;
    void reset();
    Cell& ensure(int sheet, int row, int column);
    Cell& append(int row, int column);  // ensure() on sheet 0 for a cell after every cell stored so far
    void store_formula(Cell& cell, const CellRef& where, std::string_view body);
    void report_malformed();
    // Reads the rows of the CSV from `begin` until a row ends at or past
    // `limit`, numbering them from 0; `stop` is where reading stopped and
    // `rows` the rows read.
    bool read_rows(std::string_view csv, std::size_t begin, std::size_t limit, std::string& message,
                   std::size_t& stop, int& rows);
    bool read_csv_blocks(std::string_view csv, unsigned threads);
    bool join_parts(std::vector<Sheet>& parts, const std::vector<int>& row_counts, unsigned threads);
    void prepare(const FunctionTable& functions, unsigned threads);
    const Node& root_of(const Formula& f) const { return node_blocks_[f.block][f.root]; }
    void keep_parsed();
    void collect_refs(const Node& n, const Node* block, std::vector<uint32_t>& refs) const;
    bool order_in_place(unsigned threads);
    bool may_give_array(const Node& n) const;
    bool calls_serial(const Node& n) const;
    bool next_dependency(const Formula& f, Walk& w, Dependency& d) const;
    int32_t stand_in_above(const CellRef& cell, std::size_t spill_column) const;
    void order_from(uint32_t root);
    void close_component(uint32_t root);
    void report_cycle(uint32_t root, uint32_t component_size);
    void assign_levels(bool in_place);
    void group_by_level(std::vector<uint32_t>& starts, std::vector<uint32_t>& serial_starts,
                        std::vector<uint32_t, UnwrittenAllocator<uint32_t>>& by_level, unsigned threads) const;
    void compute(Formula& f, Context& context, bool parallel);
    void store_result(Formula& f, Value v, Context& context);
    std::string place_of(const Formula& f) const;
    Value eval(const Node& n, int depth, Context& context) const;
    Value call_value(const Node& n, int depth, Context& context) const;
    Value cell_value(const Cell& c) const;
    void set_value(Cell& c, Value v);
    Value range_value(const CellRef& a, const CellRef& b) const;
    std::string spill(Formula& f, const Value& result);

    // Grown with Cell{} everywhere.
    std::vector<Cell, UnwrittenAllocator<Cell>> cells_;
    // The cells of each block of lines read in parallel, where they were read.
    std::vector<std::vector<Cell, UnwrittenAllocator<Cell>>> cell_blocks_;
    std::vector<Page> pages_;
    std::vector<std::string> names_;
    // Formulas are parsed into pool_.nodes, which then moves, whole, into
    // node_blocks_: one store for a sheet read on one thread, one per block of
    // lines read in parallel, joined without copying their nodes.
    FormulaPool pool_;
    std::vector<std::vector<Node, UnwrittenAllocator<Node>>> node_blocks_;
    std::vector<Value> payloads_;
    // The reference nodes of each formula, in a store per block of formulas
    // that one thread prepares.
    std::vector<std::vector<uint32_t>> ref_blocks_;
    // The formulas as read, without '=', one after another, and where each
    // begins; like the nodes, parsed into sources_ and kept, by block, in
    // source_blocks_, each formula's text in its nodes' block.
    std::vector<char, UnwrittenAllocator<char>> sources_;
    std::vector<std::vector<char, UnwrittenAllocator<char>>> source_blocks_;
    std::vector<std::size_t, UnwrittenAllocator<std::size_t>> source_starts_;
    std::vector<Formula, UnwrittenAllocator<Formula>> formulas_;  // in row-major order, then the stand-ins
    std::size_t cell_formulas_ = 0;           // formulas_ before the stand-ins
    std::vector<FormulaCore, UnwrittenAllocator<FormulaCore>> cores_;  // a block's formulas, in place of formulas_
    bool block_part_ = false;                 // a block of lines read in parallel
    std::vector<std::vector<uint32_t>> spillers_;  // per sheet, the formulas that may spill, by column and row
    std::vector<uint32_t, UnwrittenAllocator<uint32_t>> order_;  // the evaluation order
    // Per place in the order, when the ordering kept it: 2 x level, plus 1
    // for a serial formula.
    std::vector<uint32_t, UnwrittenAllocator<uint32_t>> kinds_;
    std::vector<Visit> visits_;  // per formula, while the general ordering runs
    std::vector<uint32_t> tarjan_stack_;
    std::vector<PathStep> path_;
    uint32_t next_index_ = 0;
    bool has_serial_ = false;  // some formula calls an add-in that is called alone
    int64_t top_level_ = -1;   // the highest level when the ordering found it, else -1
    std::vector<std::string> warnings_;
    std::vector<std::pair<uint32_t, std::string>> malformed_;  // formulas that did not parse, and why
    std::vector<std::pair<uint32_t, std::string>> cell_warnings_;  // by formula, merged in cell order
    unsigned threads_ = 1;  // the most that read or evaluated it
};

}  // namespace kedo::host
