// Worksheet formulas: numbers, "texts", booleans, cell and range references on
// this sheet or another (Rates!B2:C9), the arithmetic, text and comparison
// operators, calls of built-in and registered functions.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <unordered_map>
#include <vector>

#include "host/invoke.h"
#include "host/value.h"

namespace kedo::host {

// Largest sheet a worksheet may address, as a host's grid.
inline constexpr int max_rows = 1048576;
inline constexpr int max_columns = 16384;
inline constexpr int max_sheets = 32767;

// Eight bytes: a formula's nodes hold two of them.
struct CellRef {
    int32_t row = 0;     // 0-based
    int16_t column = 0;  // 0-based, below max_columns
    int16_t sheet = 0;   // the sheet's place in its workbook
};

// Reads A1, $B$2 or xfd1048576; false when the text is not a reference inside
// the grid.
bool parse_cell_ref(std::string_view text, CellRef& ref);
std::string cell_name(int row, int column);
std::string column_name(int column);

// The binary operators, lowest precedence first within each line:
// comparisons; &; + -; * /; ^.
enum class Operator : uint8_t { equal, not_equal, less, less_equal, greater, greater_equal,
                                concatenate, add, subtract, multiply, divide, power };

// One node of a parsed formula. The operands of a call or an operator are
// `arg_count` consecutive nodes, `first_arg` places before the node itself,
// so that a formula's nodes read the same wherever they are stored.
struct Node {
    enum class Kind : uint8_t { number, text, boolean, ref, range, call, omitted, negate, percent, binary, error };
    Kind kind = Kind::error;
    HostError error = HostError::value;
    Operator op = Operator::add;  // of a binary node
    uint8_t arg_count = 0;        // at most Callable::max_arguments
    uint32_t first_arg = 0;       // of a call, negate, percent or binary node: how far back; a range's last row
    union {
        double number = 0.0;  // of a number
        uint32_t text;        // a text literal's index into the pool's texts; a call's into its names
        CellRef first;        // of a ref or a range
    };

    Node() {}  // the union's first member starts it

    bool has_operands() const {
        return kind == Kind::call || kind == Kind::negate || kind == Kind::percent || kind == Kind::binary;
    }
    // The operands of a node where it is stored.
    const Node* args() const { return this - first_arg; }

    // The last cell of a ref (its cell) or of a range, whose last column is
    // kept in the bytes of op and arg_count, which a range does not use.
    CellRef last() const {
        if (kind != Kind::range) return first;
        return {static_cast<int32_t>(first_arg),
                static_cast<int16_t>(static_cast<uint16_t>(op) | static_cast<uint16_t>(arg_count) << 8), first.sheet};
    }
    void set_range(const CellRef& from, const CellRef& to) {
        kind = Kind::range;
        first = from;
        first_arg = static_cast<uint32_t>(to.row);
        const auto column = static_cast<uint16_t>(to.column);
        op = static_cast<Operator>(column & 0xff);
        arg_count = static_cast<uint8_t>(column >> 8);
    }
};

static_assert(sizeof(Node) == 16, "a sheet holds many nodes");

// An allocator whose resize() leaves new elements of a trivially copyable
// type unwritten, for stores that several threads then fill at once: the
// memory is first touched, page by page, by the thread that fills it.
template <class T>
struct UnwrittenAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnwrittenAllocator<U>;
    };
    UnwrittenAllocator() = default;
    template <class U>
    UnwrittenAllocator(const UnwrittenAllocator<U>&) noexcept {}
    template <class U>
    void construct(U*) noexcept {
        static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>);
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

struct FormulaPool {
    // Only a sheet's block reader grows it by resize(), then writes every node.
    std::vector<Node, UnwrittenAllocator<Node>> nodes;
    std::vector<std::string> texts;
    std::vector<std::string> names;            // distinct call names as written
    std::vector<const Callable*> functions;    // per name after resolve(); null: not registered
    std::vector<int> builtins;                 // per name after resolve(): a Builtin, or -1
    std::vector<Node> scratch;                 // arguments of the calls being parsed
    // The sheets a reference may name, and the one the formulas being parsed
    // stand on.
    const std::vector<std::string>* sheet_names = nullptr;
    int current_sheet = 0;

    const Node* args(const Node& n) const { return n.args(); }
    const Callable* function(const Node& call) const { return functions[call.text]; }
    int builtin(const Node& call) const { return builtins[call.text]; }
    uint32_t intern_name(std::string_view name);
    void clear();

private:
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, uint32_t, NameHash, std::equal_to<>> name_index;
};

// Parses a formula body (the text after '=') into the pool and returns its
// root node. A malformed formula gives an error node (#VALUE!) and a message
// that starts "malformed formula: "; a reference to a sheet that is not in
// pool.sheet_names gives #REF! and a message that names it; an unknown
// function name is left for resolution.
uint32_t parse_formula(std::string_view body, FormulaPool& pool, std::string& message);

// The registered functions by upper-case worksheet name.
class FunctionTable {
public:
    // Prepares every registration of the host that can be called.
    explicit FunctionTable(const HostState& host);
    ~FunctionTable();
    const Callable* find(std::string_view name) const;
    const std::vector<std::string>& problems() const { return problems_; }

    // Prepares the call of an export that is not registered, described by
    // `reg` (which must outlive the table), under the same rules as the
    // registered functions of the add-in that exports it; not found by
    // name. Null when the call cannot be prepared.
    const Callable* add(const Registration& reg);

    // Switches every add-in that has the mode to multithread results, for
    // calls from several threads at once; off returns them to static blocks.
    void set_parallel(bool on) const;

private:
    std::unordered_map<std::string, std::unique_ptr<Callable>> by_name_;
    std::vector<std::string> problems_;
    std::vector<std::unique_ptr<AddinCalls>> addins_;
    std::vector<std::string> addin_paths_;  // of addins_, in the same order
    std::vector<std::unique_ptr<Callable>> added_;
    std::unique_ptr<CallPolicy> policy_;
};

// Resolves the call targets of every call in the pool: a built-in function
// first, else a registered one.
void resolve(FormulaPool& pool, const FunctionTable& functions);

// A formula in ODF syntax (of:=[.B2]*2; [Rates.A1:.B3]; arguments split by ';')
// in the A1 syntax the parser reads; the text after "of:=" or "=".
std::string from_odf_formula(std::string_view formula);

// The formula with its relative references (B2, not $B$2) moved by `rows`
// and `columns`, as a formula copied to another cell.
std::string shift_references(std::string_view formula, int rows, int columns);

}  // namespace kedo::host
