#include "host/formula.h"

#include <algorithm>
#include <charconv>

namespace kedo::host {

namespace {

constexpr int max_depth = 64;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_name_char(char c) { return is_letter(c) || is_digit(c) || c == '_' || c == '.' || c == '$'; }

// Nodes are built by value and pushed into the pool when their place is
// known: a call's arguments side by side, the root last.
class Parser {
public:
    Parser(std::string_view s, FormulaPool& pool, std::string& message) : s_(s), pool_(pool), message_(message) {}

    uint32_t formula() {
        Node root = expression(0);
        pool_.scratch.clear();
        skip_blanks();
        if (ok_ && pos_ != s_.size()) fail("unexpected '" + std::string(1, s_[pos_]) + "'");
        if (!ok_) {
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
    void fail(const std::string& why) {
        if (ok_) message_ = why + " at position " + std::to_string(pos_ + 1);
        ok_ = false;
    }
    void skip_blanks() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
    }
    bool at(char c) {
        skip_blanks();
        return pos_ < s_.size() && s_[pos_] == c;
    }

    Node expression(int depth) {
        if (depth > max_depth) return failed("formula nested too deeply");
        skip_blanks();
        if (pos_ >= s_.size()) return failed("missing value");
        const char c = s_[pos_];
        if (c == '-' || c == '+') {
            ++pos_;
            Node inner = expression(depth + 1);
            if (c == '+' || !ok_) return inner;
            if (inner.kind == Node::Kind::number) {
                inner.number = -inner.number;
                return inner;
            }
            Node n;
            n.kind = Node::Kind::negate;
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
        const auto r = std::from_chars(first, s_.data() + s_.size(), n.number);
        if (r.ec != std::errc()) return failed("bad number");
        pos_ += static_cast<std::size_t>(r.ptr - first);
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

    Node call(std::string_view name, int depth) {
        Node n;
        n.kind = Node::Kind::call;
        n.text = add_text(std::string(name));
        // This call's arguments go on the scratch stack above those of the
        // calls around it until they are complete.
        std::vector<Node>& args = pool_.scratch;
        const std::size_t base = args.size();
        if (at(')')) {
            ++pos_;
        } else {
            while (true) {
                if (args.size() - base > Callable::max_arguments) return failed("too many arguments");
                if (at(',') || at(')')) {
                    Node omitted;
                    omitted.kind = Node::Kind::omitted;
                    args.push_back(omitted);
                } else {
                    args.push_back(expression(depth + 1));
                }
                if (!ok_) return Node{};
                if (at(',')) {
                    ++pos_;
                    continue;
                }
                if (at(')')) {
                    ++pos_;
                    break;
                }
                return failed("expected ',' or ')'");
            }
        }
        n.first_arg = static_cast<uint32_t>(pool_.nodes.size());
        n.arg_count = static_cast<uint32_t>(args.size() - base);
        pool_.nodes.insert(pool_.nodes.end(), args.begin() + static_cast<std::ptrdiff_t>(base), args.end());
        args.resize(base);
        return n;
    }

    Node name_or_reference(int depth) {
        const std::size_t start = pos_;
        while (pos_ < s_.size() && is_name_char(s_[pos_])) ++pos_;
        const std::string_view word = s_.substr(start, pos_ - start);
        if (at('(')) {
            ++pos_;
            return call(word, depth);
        }
        Node n;
        CellRef a;
        if (!parse_cell_ref(word, a)) {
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

bool parse_cell_ref(std::string_view t, CellRef& ref) {
    std::size_t i = 0;
    if (i < t.size() && t[i] == '$') ++i;
    int column = 0, letters = 0;
    while (i < t.size() && is_letter(t[i])) {
        if (++letters > 3) return false;
        column = column * 26 + ((t[i] & ~0x20) - 'A' + 1);
        ++i;
    }
    if (letters == 0) return false;
    if (i < t.size() && t[i] == '$') ++i;
    long row = 0;
    int digits = 0;
    while (i < t.size() && is_digit(t[i])) {
        if (++digits > 7) return false;
        row = row * 10 + (t[i] - '0');
        ++i;
    }
    if (digits == 0 || i != t.size() || row < 1 || row > max_rows || column > max_columns) return false;
    ref.row = static_cast<int>(row - 1);
    ref.column = column - 1;
    return true;
}

std::string column_name(int column) {
    std::string name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (c - 1) % 26));
    return name;
}

std::string cell_name(int row, int column) { return column_name(column) + std::to_string(row + 1); }

uint32_t parse_formula(std::string_view body, FormulaPool& pool, std::string& message) {
    Parser p(body, pool, message);
    return p.formula();
}

FunctionTable::FunctionTable(const HostState& host) {
    for (const Registration& reg : host.registrations()) {
        auto callable = std::make_unique<Callable>(reg);
        if (!callable->valid()) {
            problems_.push_back(reg.function_text() + ": " + callable->problem());
            continue;
        }
        // The latest registration of a name wins, as in the host.
        by_name_[upper(reg.function_text())] = std::move(callable);
    }
}

const Callable* FunctionTable::find(std::string_view name) const {
    auto it = by_name_.find(upper(std::string(name)));
    return it == by_name_.end() ? nullptr : it->second.get();
}

void resolve(FormulaPool& pool, const FunctionTable& functions) {
    // Calls of one name share one lookup.
    std::unordered_map<std::string_view, const Callable*> seen;
    for (Node& n : pool.nodes) {
        if (n.kind != Node::Kind::call) continue;
        const std::string& name = pool.texts[n.text];
        auto it = seen.find(name);
        if (it == seen.end()) it = seen.emplace(name, functions.find(name)).first;
        n.function = it->second;
    }
}

}  // namespace kedo::host
