// Worksheet formulas: =NAME(arguments) with numbers, "texts", cell references,
// ranges and nested calls.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/invoke.h"
#include "host/value.h"

namespace kedo::host {

// Largest sheet a worksheet may address, as a host's grid.
inline constexpr int max_rows = 1048576;
inline constexpr int max_columns = 16384;

struct CellRef {
    int row = 0;     // 0-based
    int column = 0;  // 0-based
};

// Reads A1, $B$2 or xfd1048576; false when the text is not a reference inside
// the grid.
bool parse_cell_ref(std::string_view text, CellRef& ref);
std::string cell_name(int row, int column);
std::string column_name(int column);

// One node of a parsed formula. The nodes of a sheet's formulas live in one
// pool; a call's arguments are `arg_count` consecutive nodes from `first_arg`.
struct Node {
    enum class Kind : uint8_t { number, text, ref, range, call, omitted, negate, error };
    Kind kind = Kind::error;
    HostError error = HostError::value;
    uint16_t arg_count = 0;
    uint32_t first_arg = 0;
    union {
        double number = 0.0;  // of a number
        uint32_t text;        // a text literal's index into the pool's texts; a call's into its names
    };
    CellRef first, last;
};

struct FormulaPool {
    std::vector<Node> nodes;
    std::vector<std::string> texts;
    std::vector<std::string> names;            // distinct call names as written
    std::vector<const Callable*> functions;    // per name after resolve(); null: #NAME?
    std::vector<Node> scratch;                 // arguments of the calls being parsed

    const Node* args(const Node& n) const { return nodes.data() + n.first_arg; }
    const Callable* function(const Node& call) const { return functions[call.text]; }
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
// root node. A malformed formula gives an error node (#VALUE!) and a message;
// an unknown name is left for resolution.
uint32_t parse_formula(std::string_view body, FormulaPool& pool, std::string& message);

// The registered functions by upper-case worksheet name.
class FunctionTable {
public:
    // Prepares every registration of the host that can be called.
    explicit FunctionTable(const HostState& host);
    const Callable* find(std::string_view name) const;
    const std::vector<std::string>& problems() const { return problems_; }

private:
    std::unordered_map<std::string, std::unique_ptr<Callable>> by_name_;
    std::vector<std::string> problems_;
};

// Resolves the call targets of every call in the pool.
void resolve(FormulaPool& pool, const FunctionTable& functions);

}  // namespace kedo::host
