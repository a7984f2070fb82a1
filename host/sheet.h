// A worksheet read from CSV: values and formulas, evaluated in dependency
// order, with array results spilling right and down.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/formula.h"
#include "host/value.h"

namespace kedo::host {

class Sheet {
public:
    // Reads the CSV text; false with `message` set when the text is not CSV
    // (an unterminated quote) or addresses more than the grid.
    bool read_csv(std::string_view csv, std::string& message);

    // Evaluates every formula. Problems that leave an error in a cell (a
    // malformed formula, a circular reference) are added to warnings().
    void evaluate(const FunctionTable& functions);

    Value value(int row, int column) const;
    int rows() const;
    int columns() const;
    const std::vector<std::string>& warnings() const { return warnings_; }

    // The computed sheet: an aligned table with column letters and row
    // numbers, or CSV.
    std::string to_table(int digits = 7) const;
    std::string to_csv() const;

private:
    enum class State : uint8_t { pending, running, done };
    struct Dependency {
        CellRef cell;
        bool spill_candidate;  // a formula that may spill into a referenced empty cell
    };
    // Numbers and errors are kept in the cell; texts and other values in
    // payloads_, so that a large sheet of numbers stays small.
    struct Cell {
        union {
            double number = 0.0;  // of a number
            int32_t payload;      // of a text or an array: its index into payloads_
        };
        int32_t formula = -1;      // index into formulas_, or -1
        Value::Kind kind = Value::Kind::empty;
        HostError error = HostError::value;
        bool has_content = false;  // typed in: a value or a formula
        bool spilled = false;      // filled by another cell's array
        bool has_formula() const { return formula >= 0; }
    };
    struct Formula {
        CellRef where;
        uint32_t root = 0;  // node in pool_
        uint32_t first_dep = 0;  // its dependencies in deps_
        uint32_t dep_count = 0;
        uint32_t cursor = 0;     // next dependency to visit
        State state = State::pending;
        bool cyclic = false;
        bool may_spill = false;  // its result can be an array
    };

    // A row's cells are a run in cells_; a row that must grow moves to the
    // end with room to spare.
    struct RowSpan {
        std::size_t first = 0;
        uint32_t size = 0;
        uint32_t capacity = 0;
    };

    Cell* at(int row, int column) {
        if (row < 0 || column < 0 || static_cast<std::size_t>(row) >= rows_.size()) return nullptr;
        const RowSpan& r = rows_[static_cast<std::size_t>(row)];
        return static_cast<uint32_t>(column) < r.size ? &cells_[r.first + static_cast<uint32_t>(column)] : nullptr;
    }
    const Cell* at(int row, int column) const { return const_cast<Sheet*>(this)->at(row, column); }
    Cell& ensure(int row, int column);
    Cell& append(int row, int column);  // ensure() for a cell after every cell stored so far
    void collect(const Node& n, std::vector<Dependency>& deps, int self_row, int self_column) const;
    void add_candidates(int row, int column, std::vector<Dependency>& deps, int self_row, int self_column) const;
    Formula* formula_at(int row, int column);
    void gather(Formula& f);
    void run(std::size_t root);
    void compute(Formula& f);
    Value eval(const Node& n, int depth) const;
    Value cell_value(const Cell& c) const;
    void set_value(Cell& c, Value v);
    Value range_value(const CellRef& a, const CellRef& b) const;
    void spill(int row, int column, const Value& result);

    std::vector<Cell> cells_;
    std::vector<RowSpan> rows_;
    FormulaPool pool_;
    std::vector<Value> payloads_;
    std::vector<Dependency> deps_;
    std::vector<std::size_t> run_stack_;
    mutable std::vector<Value> arguments_;  // a stack of call arguments during evaluation
    std::vector<Formula> formulas_;    // in row-major order
    std::vector<CellRef> spillers_;    // formulas that may spill
    std::vector<std::string> warnings_;
};

}  // namespace kedo::host
