/*
 * Parses formula text by recursive descent into a shared node pool, then binds the call names to
 * registered functions. Parser appends children before their parent, so nodes refer to each other
 * by index and the root comes last. Names are only numbered while parsing; resolve() fills the
 * function per name afterwards and must run again once new names have been added. The first
 * failure stops the parse and replaces the root by an error node.
 */
#include "host/formula.h"

#include <algorithm>
#include <array>

#include "host/decimal.h"

namespace kedo::host {

namespace {

constexpr int max_depth = 64;

// Character classes by table: the parser asks about every character.
enum : uint8_t { letter = 1, digit = 2, name_mark = 4 };
// Lower-case letters lie 32 above the capitals in ASCII, so one loop fills both ranges. Characters
// not listed keep class 0 and end a name.
constexpr std::array<uint8_t, 256> char_classes = [] {
    std::array<uint8_t, 256> t{};
    for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<std::size_t>(c)] = t[static_cast<std::size_t>(c + 32)] = letter;
    for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = digit;
    for (char c : {'_', '.', '$'}) t[static_cast<unsigned char>(c)] = name_mark;
    return t;
}();
// The cast keeps bytes above 127 from becoming negative indexes where char is signed.
uint8_t class_of(char c) { return char_classes[static_cast<unsigned char>(c)]; }
bool is_digit(char c) { return class_of(c) == digit; }
bool is_letter(char c) { return class_of(c) == letter; }
bool is_name_char(char c) { return class_of(c) != 0; }

// Reads A1 or $B$2 at the start of [p, end): the end of the reference, or
// null when none inside the grid starts there.
const char* scan_cell_ref(const char* p, const char* const end, CellRef& ref) {
    if (p != end && *p == '$') ++p;
    const char* const letters = p;
    int column = 0;
    for (; p != end && is_letter(*p); ++p) {
        // Three letters reach beyond the last column, XFD = 24 * 676 + 6 * 26 + 4 = 16384.
        // Stopping here, and at seven digits below, also keeps the sums small.
        if (p - letters == 3) return nullptr;
        // Clearing bit 0x20 makes a letter upper case.
        column = column * 26 + ((*p & ~0x20) - 'A' + 1);
    }
    if (p == letters) return nullptr;
    if (p != end && *p == '$') ++p;
    const char* const digits = p;
    long row = 0;
    for (; p != end && is_digit(*p); ++p) {
        if (p - digits == 7) return nullptr;
        row = row * 10 + (*p - '0');
    }
    if (p == digits || row < 1 || row > max_rows || column > max_columns) return nullptr;
    ref.row = static_cast<int>(row - 1);
    ref.column = column - 1;
    return p;
}

// Nodes are built by value and pushed into the pool when their place is
// known: a call's arguments side by side, the root last.
class Parser {
public:
    Parser(std::string_view s, FormulaPool& pool, std::string& message) : s_(s), pool_(pool), message_(message) {}

    uint32_t formula() {
        Node root = expression(0);
        // A failed call returns without taking its arguments off the stack, so they are dropped
        // here before the next formula.
        pool_.scratch.clear();
        skip_blanks();
        // There are no binary operators: 1+2 reads the 1 and fails on the '+' at position 2.
        if (ok_ && pos_ != s_.size()) fail("unexpected '" + std::string(1, s_[pos_]) + "'");
        if (!ok_) {
            // Nodes already pushed by the failed parse stay in the pool, but this root does not
            // refer to them.
            root = Node{};
            root.kind = Node::Kind::error;
            root.error = HostError::value;
        }
        pool_.nodes.push_back(root);
        return static_cast<uint32_t>(pool_.nodes.size() - 1);
    }

private:
    Node failed(const std::string& why) {
        fail(why);
        return Node{};
    }
    // Keeps only the first message, so outer levels may fail again while unwinding without hiding
    // the cause. Positions count from 1 in the body after '='.
    void fail(const std::string& why) {
        if (ok_) message_ = why + " at position " + std::to_string(pos_ + 1);
        ok_ = false;
    }
    void skip_blanks() {
        std::size_t i = pos_;
        while (i < s_.size() && (s_[i] == ' ' || s_[i] == '\t')) ++i;
        pos_ = i;
    }
    bool at(char c) {
        skip_blanks();
        return pos_ < s_.size() && s_[pos_] == c;
    }

    // Reads one value with its signs and parentheses. Each sign, parenthesis or call argument goes
    // one level deeper, and the depth limit bounds the recursion on the machine's stack.
    Node expression(int depth) {
        if (depth > max_depth) return failed("formula nested too deeply");
        skip_blanks();
        if (pos_ >= s_.size()) return failed("missing value");
        const char c = s_[pos_];
        if (c == '-' || c == '+') {
            ++pos_;
            Node inner = expression(depth + 1);
            if (c == '+' || !ok_) return inner;
            // A signed literal stays a single number node: -5 needs no negate node, while -A1
            // becomes a negate node over a reference.
            if (inner.kind == Node::Kind::number) {
                inner.number = -inner.number;
                return inner;
            }
            Node n;
            n.kind = Node::Kind::negate;
            // The index must be taken before the push, as it is the place where the operand will
            // land.
            n.first_arg = static_cast<uint32_t>(pool_.nodes.size());
            n.arg_count = 1;
            pool_.nodes.push_back(inner);
            return n;
        }
        if (c == '"') return text();
        if (c == '(') {
            ++pos_;
            Node inner = expression(depth + 1);
            if (!at(')')) fail("missing ')'");
            else ++pos_;
            return inner;
        }
        if (is_digit(c) || c == '.') return number();
        if (is_name_char(c)) return name_or_reference(depth);
        return failed("unexpected '" + std::string(1, c) + "'");
    }

    Node number() {
        Node n;
        const char* first = s_.data() + pos_;
        const char* end = read_decimal(first, s_.data() + s_.size(), n.number);
        if (!end) return failed("bad number");
        pos_ += static_cast<std::size_t>(end - first);
        n.kind = Node::Kind::number;
        return n;
    }

    uint32_t add_text(std::string t) {
        pool_.texts.push_back(std::move(t));
        return static_cast<uint32_t>(pool_.texts.size() - 1);
    }

    Node text() {
        ++pos_;  // opening quote
        std::string t;
        while (true) {
            if (pos_ >= s_.size()) return failed("unterminated text");
            if (s_[pos_] == '"') {
                // A doubled quote stands for one quote inside the text: "a""b" gives a"b.
                if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '"') {
                    t += '"';
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                break;
            }
            t += s_[pos_++];
        }
        Node n;
        n.kind = Node::Kind::text;
        n.text = add_text(std::move(t));
        return n;
    }

    // Entered just after the '('. In F(1,G(2)) the 1 waits on the scratch stack while G moves its
    // 2 to node 0; then F moves 1 and G to nodes 1 and 2, and F itself becomes node 3. Without the
    // stack, G's argument would land between those of F.
    Node call(std::string_view name, int depth) {
        Node n;
        n.kind = Node::Kind::call;
        n.text = pool_.intern_name(name);
        // This call's arguments go on the scratch stack above those of the
        // calls around it until they are complete.
        std::vector<Node>& args = pool_.scratch;
        const std::size_t base = args.size();
        // F() has no arguments, whereas F(,) has two omitted ones, because the loop below expects
        // an argument after each comma.
        if (at(')')) {
            ++pos_;
        } else {
            while (true) {
                if (args.size() - base > Callable::max_arguments) return failed("too many arguments");
                skip_blanks();
                if (pos_ < s_.size() && (s_[pos_] == ',' || s_[pos_] == ')')) {
                    Node omitted;
                    omitted.kind = Node::Kind::omitted;
                    args.push_back(omitted);
                } else if (depth + 1 > max_depth || !plain_argument(args)) {
                    args.push_back(expression(depth + 1));
                }
                if (!ok_) return Node{};
                skip_blanks();
                const char next = pos_ < s_.size() ? s_[pos_] : '\0';
                if (pos_ < s_.size() && (next == ',' || next == ')')) {
                    ++pos_;
                    if (next == ',') continue;
                    break;
                }
                return failed("expected ',' or ')'");
            }
        }
        // Taken only now, since nested calls have pushed their own arguments in the meantime.
        n.first_arg = static_cast<uint32_t>(pool_.nodes.size());
        n.arg_count = static_cast<uint16_t>(args.size() - base);
        pool_.nodes.insert(pool_.nodes.end(), args.begin() + static_cast<std::ptrdiff_t>(base), args.end());
        // Gives the stack back to the enclosing call, whose arguments lie below base.
        args.resize(base);
        return n;
    }

    // The common arguments, a plain number or cell reference before the next
    // ',' or ')', read without the general path; false leaves the position
    // unchanged for it.
    bool plain_argument(std::vector<Node>& args) {
        const char* const begin = s_.data() + pos_;
        const char* const end = s_.data() + s_.size();
        if (begin == end) return false;
        const bool number = is_digit(*begin);
        if (!number && !is_letter(*begin) && *begin != '$') return false;
        double x = 0;
        CellRef a;
        const char* stop = number ? read_decimal(begin, end, x) : scan_cell_ref(begin, end, a);
        if (!stop) return false;
        while (stop != end && (*stop == ' ' || *stop == '\t')) ++stop;
        // Anything longer than the plain form is left to the general path: A1:B2, or LOG10(, which
        // scans as a cell in column LOG but is a call.
        if (stop == end || (*stop != ',' && *stop != ')')) return false;
        pos_ += static_cast<std::size_t>(stop - begin);
        Node& n = args.emplace_back();
        n.kind = number ? Node::Kind::number : Node::Kind::ref;
        n.number = x;
        n.first = n.last = a;
        return true;
    }

    // Reads the whole word before deciding, and tests for '(' first, so a function name shaped
    // like a cell reference is still a call.
    Node name_or_reference(int depth) {
        const char* const begin = s_.data() + pos_;
        const char* const end = s_.data() + s_.size();
        CellRef a;
        const char* const ref_end = scan_cell_ref(begin, end, a);
        const char* word_end = ref_end ? ref_end : begin;
        while (word_end != end && is_name_char(*word_end)) ++word_end;
        pos_ += static_cast<std::size_t>(word_end - begin);
        if (at('(')) {
            ++pos_;
            return call(std::string_view(begin, static_cast<std::size_t>(word_end - begin)), depth);
        }
        Node n;
        // Also true of A1B, where the reference ends before the word does. No failure is recorded,
        // so the rest of the formula is still parsed and only this node is #NAME?.
        if (ref_end != word_end) {
            // Not a reference and not a call: a name the sheet does not know.
            n.kind = Node::Kind::error;
            n.error = HostError::name;
            return n;
        }
        n.first = n.last = a;
        n.kind = Node::Kind::ref;
        if (at(':')) {
            ++pos_;
            skip_blanks();
            const std::size_t s2 = pos_;
            while (pos_ < s_.size() && is_name_char(s_[pos_])) ++pos_;
            CellRef b;
            if (!parse_cell_ref(s_.substr(s2, pos_ - s2), b)) return failed("bad range end");
            n.kind = Node::Kind::range;
            // Corners may come in either order: B3:A1 is stored as A1 to B3.
            n.first = {std::min(a.row, b.row), std::min(a.column, b.column)};
            n.last = {std::max(a.row, b.row), std::max(a.column, b.column)};
        }
        return n;
    }

    std::string_view s_;
    FormulaPool& pool_;
    std::string& message_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace

// The whole text must be a reference, so A1x fails; ref is assigned only on success.
bool parse_cell_ref(std::string_view t, CellRef& ref) {
    CellRef read;
    if (scan_cell_ref(t.data(), t.data() + t.size(), read) != t.data() + t.size()) return false;
    ref = read;
    return true;
}

std::string column_name(int column) {
    std::string name;
    // Letters count from 1 without a zero, hence the c - 1 in both places: column 27 gives c = 28,
    // then B, then c = 1 and A, so AB.
    for (int c = column + 1; c > 0; c = (c - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (c - 1) % 26));
    return name;
}

std::string cell_name(int row, int column) { return column_name(column) + std::to_string(row + 1); }

// Parsing only appends, so root indexes returned earlier stay good, but pointers into the nodes
// may not survive.
uint32_t parse_formula(std::string_view body, FormulaPool& pool, std::string& message) {
    Parser p(body, pool, message);
    return p.formula();
}

FunctionTable::FunctionTable(const HostState& host) {
    for (const Registration& reg : host.registrations()) {
        auto callable = std::make_unique<Callable>(reg);
        // An invalid registration is skipped before the map is touched, so an earlier valid one of
        // the same name stays callable.
        if (!callable->valid()) {
            problems_.push_back(reg.function_text() + ": " + callable->problem());
            continue;
        }
        // The latest registration of a name wins, as in the host.
        by_name_[upper(reg.function_text())] = std::move(callable);
    }
}

// The table owns the result, which must not be used after the table is gone.
const Callable* FunctionTable::find(std::string_view name) const {
    auto it = by_name_.find(upper(std::string(name)));
    return it == by_name_.end() ? nullptr : it->second.get();
}

// Compares names exactly: Sum and SUM get separate indexes, though both resolve to the same
// function.
uint32_t FormulaPool::intern_name(std::string_view name) {
    // A sheet calls few distinct functions: comparing with each is quicker
    // than hashing until there are more.
    constexpr std::size_t few = 8;
    if (names.size() <= few) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return static_cast<uint32_t>(i);
    } else if (auto it = name_index.find(name); it != name_index.end()) {
        return it->second;
    }
    const auto index = static_cast<uint32_t>(names.size());
    // The index is filled from the first name on, so it is already complete when the search
    // switches to it after the eighth.
    name_index.emplace(std::string(name), index);
    names.emplace_back(name);
    return index;
}

// Makes earlier root indexes meaningless. The scratch stack is left out because formula() empties
// it after each parse.
void FormulaPool::clear() {
    nodes.clear();
    texts.clear();
    names.clear();
    name_index.clear();
    functions.clear();
}

void resolve(FormulaPool& pool, const FunctionTable& functions) {
    pool.functions.resize(pool.names.size());
    for (std::size_t i = 0; i < pool.names.size(); ++i) pool.functions[i] = functions.find(pool.names[i]);
}

}  // namespace kedo::host
