/*
 * Turns formula text into nodes in a shared pool and ties the function names in them to code. A
 * recursive-descent parser pushes operands before the node that uses them and returns the root's
 * index; names are interned on the way, and resolve() later maps each to a built-in or an add-in
 * function. The function table behind that lookup also works out which add-ins must be called one
 * at a time. Two text helpers stand beside the parser: one moves relative references, the other
 * rewrites OpenDocument formulas into the syntax parsed here.
 */
#include "host/formula.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>

#include "host/builtins.h"
#include "host/decimal.h"
#include "frame/num_array.h"

namespace kedo::host {

namespace {

// Bounds the recursion, and with it the stack. A parenthesis costs two levels, one in primary()
// and one in power(), so 31 of them around a number parse and 32 fail; a sign costs one.
constexpr int max_depth = 64;

// Character classes by table: the parser asks about every character.
enum : uint8_t { letter = 1, digit = 2, name_mark = 4 };
// In ASCII a lower-case letter lies 32 above its capital. Bytes not set here keep class 0, those
// of UTF-8 letters among them, so a sheet name with such letters parses only in quotes.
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
    // What follows the reference is not judged: for A1B the result points at the B, and callers
    // compare it with the end they need. The row and column of ref are written only on success,
    // its sheet not at all.
    if (p != end && *p == '$') ++p;
    const char* const letters = p;
    int column = 0;
    for (; p != end && is_letter(*p); ++p) {
        // Stopping at three letters, and at seven digits below, keeps both sums far from overflow
        // before the grid check.
        if (p - letters == 3) return nullptr;
        // Clearing bit 0x20 makes the letter a capital. AB gives 1 * 26 + 2 = 28 and is stored as
        // column 27, counted from 0.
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
        // A call that failed leaves its arguments on the scratch stack; they must not reach the
        // next formula.
        pool_.scratch.clear();
        skip_blanks();
        // The parsing methods stop at the first character they cannot use, so anything left, like
        // the 2 in "1 2", is an error.
        if (ok_ && pos_ != s_.size()) fail("unexpected '" + std::string(1, s_[pos_]) + "'");
        if (!ok_) message_ = "malformed formula: " + message_;
        // Operands pushed before the failure stay in the pool, but the new root, a lone #VALUE!,
        // does not refer to them.
        if (!ok_) {
            root = Node{};
            root.kind = Node::Kind::error;
            root.error = HostError::value;
        }
        place(&root, &root + 1);
        return static_cast<uint32_t>(pool_.nodes.size() - 1);
    }

private:
    // Stores nodes built with their operands' places in the pool, each then
    // pointing back at them from its own place.
    void place(const Node* first, const Node* last) {
        // Until a node is placed, first_arg is the absolute index of its first operand; here it
        // becomes the distance back to it. In an empty pool SUM(1+2,3) gives 1, 2, the addition at
        // index 2 (distance 2), 3, and the call at index 4, whose arguments start 2 back.
        for (; first != last; ++first) {
            Node n = *first;
            if (n.has_operands()) n.first_arg = static_cast<uint32_t>(pool_.nodes.size()) - n.first_arg;
            pool_.nodes.push_back(n);
        }
    }
    Node failed(const std::string& why) {
        fail(why);
        return Node{};
    }
    void fail(const std::string& why) {
        // Keeps the first failure only, since later ones arise while the methods unwind. Positions
        // in messages count from 1.
        if (ok_) message_ = why + " at position " + std::to_string(pos_ + 1);
        ok_ = false;
    }
    void skip_blanks() {
        std::size_t i = pos_;
        while (i < s_.size() && (s_[i] == ' ' || s_[i] == '\t')) ++i;
        pos_ = i;
    }
    bool at(char c) {
        // Blanks are skipped whatever the answer, so after a true result s_[pos_] is the character
        // asked for.
        skip_blanks();
        return pos_ < s_.size() && s_[pos_] == c;
    }

    // A node that takes the operands given, which move into the pool.
    Node with_operands(Node n, std::initializer_list<Node> operands) {
        // Taken before place() pushes anything, so this is the index the first operand is about to
        // get.
        n.first_arg = static_cast<uint32_t>(pool_.nodes.size());
        n.arg_count = static_cast<uint16_t>(operands.size());
        place(operands.begin(), operands.end());
        return n;
    }
    Node binary(Operator op, const Node& left, const Node& right) {
        Node n;
        n.kind = Node::Kind::binary;
        n.op = op;
        return with_operands(n, {left, right});
    }

    // The usual spreadsheet precedence, loosest first: comparisons, &, + and
    // -, * and /, ^, then a sign and a percent sign on one operand. So -2^2 is
    // 4 and 2^3^2 is 64.
    Node expression(int depth) {
        if (depth > max_depth) return failed("formula nested too deeply");
        Node left = concatenation(depth);
        // The tree so far becomes the left operand on each turn, so operators of one level group
        // from the left: 1<2=TRUE compares 1 with 2 first. The loops of the tighter levels work
        // the same way.
        while (ok_) {
            skip_blanks();
            if (pos_ >= s_.size()) break;
            const char c = s_[pos_];
            const char d = pos_ + 1 < s_.size() ? s_[pos_ + 1] : '\0';
            Operator op;
            std::size_t width = 2;
            // Pairs are tested before single signs; otherwise <= would be taken as < and leave a
            // stray = behind.
            if (c == '<' && d == '>') op = Operator::not_equal;
            else if (c == '<' && d == '=') op = Operator::less_equal;
            else if (c == '>' && d == '=') op = Operator::greater_equal;
            else if (c == '=') op = Operator::equal, width = 1;
            else if (c == '<') op = Operator::less, width = 1;
            else if (c == '>') op = Operator::greater, width = 1;
            else break;
            pos_ += width;
            const Node right = concatenation(depth);
            left = binary(op, left, right);
        }
        return left;
    }

    Node concatenation(int depth) {
        Node left = additive(depth);
        while (ok_ && at('&')) {
            ++pos_;
            const Node right = additive(depth);
            left = binary(Operator::concatenate, left, right);
        }
        return left;
    }

    Node additive(int depth) {
        Node left = multiplicative(depth);
        while (ok_ && (at('+') || at('-'))) {
            const Operator op = s_[pos_++] == '+' ? Operator::add : Operator::subtract;
            const Node right = multiplicative(depth);
            left = binary(op, left, right);
        }
        return left;
    }

    Node multiplicative(int depth) {
        Node left = power(depth);
        while (ok_ && (at('*') || at('/'))) {
            const Operator op = s_[pos_++] == '*' ? Operator::multiply : Operator::divide;
            const Node right = power(depth);
            left = binary(op, left, right);
        }
        return left;
    }

    Node power(int depth) {
        // Both operands come from signed_operand(), so 2^-1 needs no parentheses.
        Node left = signed_operand(depth + 1);
        while (ok_ && at('^')) {
            ++pos_;
            const Node right = signed_operand(depth + 1);
            left = binary(Operator::power, left, right);
        }
        return left;
    }

    Node signed_operand(int depth) {
        // Checked here as well as in expression(), because a row of signs recurses without passing
        // through it.
        if (depth > max_depth) return failed("formula nested too deeply");
        skip_blanks();
        if (pos_ < s_.size() && (s_[pos_] == '-' || s_[pos_] == '+')) {
            const char c = s_[pos_++];
            Node inner = signed_operand(depth + 1);
            // A plus leaves no node, so it does not turn a text into a number.
            if (c == '+' || !ok_) return inner;
            // A negative number is folded into one node. In -50% the operand is already a percent
            // node, so a negate node goes above it.
            if (inner.kind == Node::Kind::number) {
                inner.number = -inner.number;
                return inner;
            }
            Node n;
            n.kind = Node::Kind::negate;
            return with_operands(n, {inner});
        }
        Node operand = primary(depth);
        // Percent signs may repeat: 50%% wraps the operand in two nodes.
        while (ok_ && at('%')) {
            ++pos_;
            Node n;
            n.kind = Node::Kind::percent;
            operand = with_operands(n, {operand});
        }
        return operand;
    }

    Node primary(int depth) {
        skip_blanks();
        if (pos_ >= s_.size()) return failed("missing value");
        const char c = s_[pos_];
        if (c == '"') return text();
        if (c == '(') {
            ++pos_;
            Node inner = expression(depth + 1);
            // When the inner expression has failed already, fail() keeps that earlier message.
            if (!at(')')) fail("missing ')'");
            else ++pos_;
            return inner;
        }
        if (c == '#') return error_literal();
        if (c == '\'') return quoted_sheet_reference();
        // Must come before the name test, which digits and '.' would pass as well.
        if (is_digit(c) || c == '.') return number();
        if (is_name_char(c)) return name_or_reference(depth);
        return failed("unexpected '" + std::string(1, c) + "'");
    }

    Node error_literal() {
        static constexpr HostError errors[] = {HostError::null, HostError::div0, HostError::value, HostError::ref,
                                               HostError::name, HostError::num,  HostError::na};
        for (HostError e : errors) {
            const std::string_view t = error_text(e);
            // The match is case sensitive. Near the end of the formula substr() returns a shorter
            // piece, which then compares unequal.
            if (s_.substr(pos_, t.size()) == t) {
                pos_ += t.size();
                Node n;
                n.kind = Node::Kind::error;
                n.error = e;
                return n;
            }
        }
        return failed("unknown error value");
    }

    // 'Sheet name'!A1 with a doubled quote for a quote in the name.
    Node quoted_sheet_reference() {
        ++pos_;
        std::string sheet;
        while (true) {
            if (pos_ >= s_.size()) return failed("unterminated sheet name");
            if (s_[pos_] == '\'') {
                // A quote ends the name only when no second one follows, so 'It''s'!A1 names the
                // sheet It's.
                if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '\'') {
                    sheet += '\'';
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                break;
            }
            sheet += s_[pos_++];
        }
        if (pos_ >= s_.size() || s_[pos_] != '!') return failed("expected '!' after the sheet name");
        ++pos_;
        return sheet_reference(sheet);
    }

    // The reference after Sheet!, on that sheet.
    Node sheet_reference(std::string_view sheet) {
        // Stays -1 when no name matches, and also when the pool has no sheet list. Names are
        // compared without regard to case.
        int index = -1;
        if (pool_.sheet_names)
            for (std::size_t i = 0; i < pool_.sheet_names->size(); ++i)
                if (upper(std::string(sheet)) == upper((*pool_.sheet_names)[i])) index = static_cast<int>(i);
        const char* const begin = s_.data() + pos_;
        CellRef a;
        const char* const ref_end = scan_cell_ref(begin, s_.data() + s_.size(), a);
        if (!ref_end) return failed("expected a cell reference after the sheet name");
        pos_ += static_cast<std::size_t>(ref_end - begin);
        Node n = reference_from(a);
        if (!ok_) return n;
        // An unknown sheet is no syntax error. The reference and its range have been read by now,
        // so parsing goes on with #REF! in their place; the message is set only if none is there
        // yet.
        if (index < 0) {
            if (message_.empty()) message_ = "unknown sheet '" + std::string(sheet) + "'";
            Node e;
            e.kind = Node::Kind::error;
            e.error = HostError::ref;
            return e;
        }
        // Replaces the formula's own sheet, which reference_from() put there.
        n.first.sheet = index;
        return n;
    }

    // A cell reference read at `a`, and the range it starts when a ':' follows.
    Node reference_from(CellRef a) {
        a.sheet = pool_.current_sheet;
        Node n;
        n.first = a;
        n.kind = Node::Kind::ref;
        if (at(':')) {
            ++pos_;
            skip_blanks();
            const std::size_t s2 = pos_;
            while (pos_ < s_.size() && is_name_char(s_[pos_])) ++pos_;
            CellRef b;
            // The word after the colon must be a cell reference as a whole, with no sheet name of
            // its own.
            if (!parse_cell_ref(s_.substr(s2, pos_ - s2), b)) return failed("bad range end");
            // The corners may come in any order. B2:A9 has rows 1 and 8 and columns 1 and 0,
            // counted from 0, and is stored as A2:B9.
            n.set_range({std::min(a.row, b.row), std::min(a.column, b.column), a.sheet},
                        {std::max(a.row, b.row), std::max(a.column, b.column), a.sheet});
        }
        return n;
    }

    Node number() {
        Node n;
        const char* first = s_.data() + pos_;
        const char* end = read_decimal(first, s_.data() + s_.size(), n.number);
        // A lone '.' gets this far without holding a number.
        if (!end) return failed("bad number");
        pos_ += static_cast<std::size_t>(end - first);
        n.kind = Node::Kind::number;
        return n;
    }

    // The string lives in the pool; the text node keeps only the index returned here.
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
                // A doubled quote stands for one, so "a""b" gives a"b.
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
        // In a call node, text is an index into the pool's names, not its texts. Whether such a
        // function exists is left to resolve(), so an unknown one parses.
        n.text = pool_.intern_name(name);
        // This call's arguments go on the scratch stack above those of the
        // calls around it until they are complete.
        std::vector<Node>& args = pool_.scratch;
        // An index rather than a pointer, because nested calls may make the vector grow and move.
        const std::size_t base = args.size();
        if (at(')')) {
            ++pos_;
        } else {
            while (true) {
                if (args.size() - base > Callable::max_arguments) return failed("too many arguments");
                skip_blanks();
                // An empty place counts as an argument: F(1,) has two, the second omitted, while
                // F() has none.
                if (pos_ < s_.size() && (s_[pos_] == ',' || s_[pos_] == ')')) {
                    Node omitted;
                    omitted.kind = Node::Kind::omitted;
                    args.push_back(omitted);
                } else if (depth + 1 > max_depth || !plain_argument(args)) {
                    // Operands within the argument enter the pool during this call; only the
                    // argument's top node waits on the stack.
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
        // The arguments are pushed together only now. Pushed one by one as they were read, they
        // would be separated by the operands of the later ones, and first_arg with a count could
        // not describe them.
        n.first_arg = static_cast<uint32_t>(pool_.nodes.size());
        n.arg_count = static_cast<uint16_t>(args.size() - base);
        place(args.data() + base, args.data() + args.size());
        // Leaves the enclosing call's arguments on top of the stack again.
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
        // 1+2 stops at the plus and A1:B9 at the colon; both return false here and are read again
        // from their start by expression(). Nothing has been pushed or moved at this point.
        if (stop == end || (*stop != ',' && *stop != ')')) return false;
        pos_ += static_cast<std::size_t>(stop - begin);
        Node& n = args.emplace_back();
        if (number) {
            n.kind = Node::Kind::number;
            n.number = x;
        } else {
            n.kind = Node::Kind::ref;
            a.sheet = pool_.current_sheet;
            n.first = a;
        }
        return true;
    }

    Node name_or_reference(int depth) {
        const char* const begin = s_.data() + pos_;
        const char* const end = s_.data() + s_.size();
        CellRef a;
        const char* const ref_end = scan_cell_ref(begin, end, a);
        // The word runs on past a scanned reference, since A1B or LOG10 only begins like or
        // resembles one. What follows the word then decides between sheet, call and cell.
        const char* word_end = ref_end ? ref_end : begin;
        while (word_end != end && is_name_char(*word_end)) ++word_end;
        const std::string_view word(begin, static_cast<std::size_t>(word_end - begin));
        pos_ += word.size();
        // Tested before the word is taken for a cell, because a sheet may be called Q1.
        if (pos_ < s_.size() && s_[pos_] == '!') {
            ++pos_;
            return sheet_reference(word);
        }
        if (at('(')) {
            ++pos_;
            return call(word, depth);
        }
        Node n;
        // Also true when ref_end is null, so this takes every word that is not a cell reference
        // from end to end.
        if (ref_end != word_end) {
            const std::string name = upper(std::string(word));
            if (name == "TRUE" || name == "FALSE") {
                n.kind = Node::Kind::boolean;
                n.number = name == "TRUE" ? 1.0 : 0.0;
                return n;
            }
            // Not a reference and not a call: a name the sheet does not know.
            n.kind = Node::Kind::error;
            // Parsing does not fail here: only this operand becomes #NAME?, and no message is set.
            n.error = HostError::name;
            return n;
        }
        return reference_from(a);
    }

    // The text, pool and message belong to the caller and must outlive the parser.
    std::string_view s_;
    FormulaPool& pool_;
    std::string& message_;
    std::size_t pos_ = 0;
    // Once false it stays false. The operator loops test it, and nodes returned afterwards carry
    // no meaning, as formula() replaces the root.
    bool ok_ = true;
};

}  // namespace

bool parse_cell_ref(std::string_view t, CellRef& ref) {
    // A local copy keeps ref unchanged on failure. On success all of ref is replaced, its sheet
    // included.
    CellRef read;
    if (scan_cell_ref(t.data(), t.data() + t.size(), read) != t.data() + t.size()) return false;
    ref = read;
    return true;
}

std::string column_name(int column) {
    std::string name;
    // The letters act as digits 1 to 26 with no zero, hence c - 1. Column 27 starts with c = 28:
    // 27 % 26 = 1 gives B, then c = 27 / 26 = 1 gives A, so the name is AB.
    for (int c = column + 1; c > 0; c = (c - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (c - 1) % 26));
    return name;
}

// Both numbers count from 0: row 9, column 27 is AB10.
std::string cell_name(int row, int column) { return column_name(column) + std::to_string(row + 1); }

// Takes the text without its leading '='. Pass an empty message, as an old one would hide the
// report of an unknown sheet; that report can come back even though the formula parsed. The result
// is the root's index in pool.nodes.
uint32_t parse_formula(std::string_view body, FormulaPool& pool, std::string& message) {
    Parser p(body, pool, message);
    return p.formula();
}

namespace {

// The suite's add-ins that keep stores which worksheets fill and later read
// by number (table slots, curves, a covariance matrix, a cached estimate,
// clock-seed counters): their calls keep the order of one thread.
constexpr const char* addins_with_stores[] = {"KEDOINT", "KEDOSWAP", "KEDOEXOT", "KEDGARCH"};

// The upper-case prefix of an add-in's worksheet names (QPR of QPR_PRICE).
std::string prefix_of(const HostState& host, const std::string& path) {
    for (const Registration& reg : host.registrations())
        if (reg.addin == path) {
            // Registrations without an underscore in the procedure are passed over. If no other is
            // found the prefix is empty, and the add-in ends up serial.
            const std::size_t bar = reg.procedure().find('_');
            if (bar != std::string::npos) return reg.procedure().substr(0, bar);
        }
    return {};
}

}  // namespace

FunctionTable::FunctionTable(const HostState& host) : policy_(std::make_unique<CallPolicy>()) {
    const std::vector<LoadedAddin>& loaded = host.addins();
    for (const LoadedAddin& a : loaded) {
        auto calls = std::make_unique<AddinCalls>();
        const std::string prefix = prefix_of(host, a.path);
        if (a.handle && !prefix.empty()) {
            calls->set_multithread =
                reinterpret_cast<int32_t (*)(int32_t)>(dlsym(a.handle, (prefix + "_MULTITHREAD").c_str()));
            calls->release = reinterpret_cast<int32_t (*)(NumArray*)>(dlsym(a.handle, (prefix + "_FREE").c_str()));
        }
        // Concurrent calls need both exports: one switches the add-in's mode, the other takes its
        // result blocks back.
        calls->serial = !calls->set_multithread || !calls->release;
        for (const char* name : addins_with_stores)
            if (upper(a.name) == name) calls->serial = true;
        // addins_ and addin_paths_ keep the order of host.addins(); the loops below use one index
        // for all three.
        addins_.push_back(std::move(calls));
        addin_paths_.push_back(a.path);
    }
    // An add-in that calls into another add-in's array results (whose blocks
    // may be shared), or into an add-in that is called under the lock, is
    // called under the lock too.
    for (bool changed = true; changed;) {
        // The flag only goes from false to true, so the passes come to an end. One may not be
        // enough: if C uses B, B uses a serial A and they are loaded as C, B, A, the first pass
        // marks B and the second C.
        changed = false;
        for (std::size_t i = 0; i < loaded.size(); ++i) {
            if (addins_[i]->serial || !loaded[i].handle) continue;
            for (const Registration& reg : host.registrations()) {
                if (reg.addin == loaded[i].path || !reg.address) continue;
                std::size_t owner = 0;
                while (owner < loaded.size() && loaded[owner].path != reg.addin) ++owner;
                // An owner that is not among the loaded add-ins counts as shared too.
                const bool shared = owner == loaded.size() || addins_[owner]->serial || reg.type_text().rfind('K', 0) == 0;
                // dlsym on a handle also searches the libraries it depends on, so getting the
                // other add-in's own address for this name shows that the two are linked.
                if (shared && dlsym(loaded[i].handle, reg.procedure().c_str()) == reg.address) {
                    addins_[i]->serial = true;
                    changed = true;
                    break;
                }
            }
        }
    }
    for (const Registration& reg : host.registrations()) {
        std::size_t owner = 0;
        while (owner < loaded.size() && loaded[owner].path != reg.addin) ++owner;
        // Each AddinCalls is a heap object of its own, so these raw pointers do not change when
        // the vector grows. They last only as long as the table.
        auto callable = std::make_unique<Callable>(reg, owner < loaded.size() ? addins_[owner].get() : nullptr,
                                                   policy_.get());
        if (!callable->valid()) {
            // The registration is noted and skipped, so an earlier usable one of the same name
            // stays in force.
            problems_.push_back(reg.function_text() + ": " + callable->problem());
            continue;
        }
        // The latest registration of a name wins, as in the host.
        by_name_[upper(reg.function_text())] = std::move(callable);
    }
}

FunctionTable::~FunctionTable() = default;

const Callable* FunctionTable::add(const Registration& reg) {
    const AddinCalls* owner = nullptr;
    char resolved[4096];
    // Paths are compared as text, so links and relative parts are resolved first. One that cannot
    // be resolved is compared as given.
    const std::string path = realpath(reg.addin.c_str(), resolved) ? std::string(resolved) : reg.addin;
    for (std::size_t i = 0; i < addin_paths_.size(); ++i)
        if (addin_paths_[i] == path) owner = addins_[i].get();
    auto callable = std::make_unique<Callable>(reg, owner, policy_.get());
    if (!callable->valid()) return nullptr;
    // Kept apart from by_name_, so find() does not return it. The vector holds pointers, so the
    // one handed out stays good as more are added.
    added_.push_back(std::move(callable));
    return added_.back().get();
}

void FunctionTable::set_parallel(bool on) const {
    // Serial add-ins are switched too if they have the export. The method can be const because
    // only objects behind pointers change.
    for (const auto& a : addins_)
        if (a->set_multithread) a->set_multithread(on ? 1 : 0);
    policy_->parallel = on;
}

const Callable* FunctionTable::find(std::string_view name) const {
    auto it = by_name_.find(upper(std::string(name)));
    return it == by_name_.end() ? nullptr : it->second.get();
}

uint32_t FormulaPool::intern_name(std::string_view name) {
    // A sheet calls few distinct functions: comparing with each is quicker
    // than hashing until there are more.
    constexpr std::size_t few = 8;
    // name_index is filled from the first name on, so once there are nine names it knows the
    // earlier ones too. Spelling counts: sum and SUM get separate entries, which resolve() maps to
    // the same function.
    if (names.size() <= few) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return static_cast<uint32_t>(i);
    } else if (auto it = name_index.find(name); it != name_index.end()) {
        return it->second;
    }
    const auto index = static_cast<uint32_t>(names.size());
    name_index.emplace(std::string(name), index);
    names.emplace_back(name);
    return index;
}

void FormulaPool::clear() {
    nodes.clear();
    texts.clear();
    names.clear();
    // The index holds positions in names, so the two have to be emptied together.
    name_index.clear();
    functions.clear();
}

void resolve(FormulaPool& pool, const FunctionTable& functions) {
    // Both vectors run parallel to names and are filled anew, so calling this again after more
    // parsing covers the added names.
    pool.functions.resize(pool.names.size());
    pool.builtins.resize(pool.names.size());
    for (std::size_t i = 0; i < pool.names.size(); ++i) {
        std::string name = upper(pool.names[i]);
        // A name another program put in its own namespace (ORG.X.NAME,
        // _xlfn.NAME) is looked up without it when unknown as it stands.
        if (const std::size_t dot = name.rfind('.');
            dot != std::string::npos && find_builtin(name) < 0 && !functions.find(name))
            name.erase(0, dot + 1);
        pool.builtins[i] = find_builtin(name);
        // A built-in hides an add-in function of the same name. A name known to neither is left
        // with -1 and null.
        pool.functions[i] = pool.builtins[i] >= 0 ? nullptr : functions.find(name);
    }
}

std::string shift_references(std::string_view f, int rows, int columns) {
    std::string out;
    for (std::size_t i = 0; i < f.size();) {
        const char c = f[i];
        // A doubled quote needs no special case: "a""b" is copied as two quoted pieces, one after
        // the other.
        if (c == '"' || c == '\'') {
            // A text or a quoted sheet name goes over as it stands.
            const std::size_t close = f.find(c, i + 1);
            // Without a closing quote the rest of the formula is copied unchanged.
            const std::size_t end = close == std::string_view::npos ? f.size() : close + 1;
            out.append(f.substr(i, end - i));
            i = end;
            continue;
        }
        if (!is_name_char(c) || is_digit(c)) {
            // A number's digits are not a reference.
            std::size_t end = i + 1;
            if (is_digit(c) || c == '.')
                while (end < f.size() && (is_digit(f[end]) || f[end] == '.')) ++end;
            out.append(f.substr(i, end - i));
            i = end;
            continue;
        }
        std::size_t end = i;
        while (end < f.size() && is_name_char(f[end])) ++end;
        const std::string_view word = f.substr(i, end - i);
        CellRef ref;
        // LOG10( and Q1! may look like cells but are a call and a sheet. The cell after the '!' is
        // shifted on a later turn.
        const bool call_or_sheet = end < f.size() && (f[end] == '(' || f[end] == '!');
        if (call_or_sheet || !parse_cell_ref(word, ref)) {
            out.append(word);
        } else {
            // A leading '$' fixes the column, one further on the row. Moved by 2 rows and 1
            // column, $A1+B$2 becomes $A3+C$2.
            const bool fixed_column = word[0] == '$';
            const bool fixed_row = word.find('$', 1) != std::string_view::npos;
            const int column = fixed_column ? ref.column : ref.column + columns;
            const int row = fixed_row ? ref.row : ref.row + rows;
            // The ends of a range are shifted separately, so one may leave the grid while the
            // other stays.
            if (row < 0 || column < 0 || row >= max_rows || column >= max_columns) {
                out += "#REF!";
            } else {
                out += (fixed_column ? "$" : "") + column_name(column) + (fixed_row ? "$" : "") + std::to_string(row + 1);
            }
        }
        i = end;
    }
    return out;
}

std::string from_odf_formula(std::string_view f) {
    // of:=SUM([.B2:.C9];2) becomes SUM(B2:C9,2), without the '=' that parse_formula() would
    // refuse.
    if (f.rfind("of:", 0) == 0) f.remove_prefix(3);
    if (!f.empty() && f[0] == '=') f.remove_prefix(1);
    std::string out;
    out.reserve(f.size());
    for (std::size_t i = 0; i < f.size(); ++i) {
        const char c = f[i];
        if (c == '"') {
            // A text goes over as it stands.
            const std::size_t start = i++;
            while (i < f.size() && !(f[i] == '"' && (i + 1 >= f.size() || f[i + 1] != '"'))) i += f[i] == '"' ? 2 : 1;
            // i stands on the closing quote, and the loop's ++i steps past it. For an unterminated
            // text substr() stops at the end.
            out.append(f.substr(start, i - start + 1));
            continue;
        }
        if (c == ';') {
            out += ',';
            continue;
        }
        if (c != '[') {
            out += c;
            continue;
        }
        // [.B2], [.B2:.C9], [Rates.B2:.C9], [$'My sheet'.$B$2]
        const std::size_t close = f.find(']', i);
        if (close == std::string_view::npos) {
            out.append(f.substr(i));
            break;
        }
        std::string_view ref = f.substr(i + 1, close - i - 1);
        // The loop's ++i then moves past the bracket.
        i = close;
        std::string sheet;
        auto part = [&](std::string_view p, bool first) {
            // The last dot separates sheet and cell, so a sheet name may contain dots itself.
            const std::size_t dot = p.rfind('.');
            std::string_view s = dot == std::string_view::npos ? std::string_view() : p.substr(0, dot);
            if (!s.empty() && s[0] == '$') s.remove_prefix(1);
            // Only the first part sets the sheet; the end of a range is written bare, as
            // reference_from() expects it.
            if (first && !s.empty()) sheet = std::string(s);
            return std::string(dot == std::string_view::npos ? p : p.substr(dot + 1));
        };
        const std::size_t colon = ref.find(':');
        const std::string a = part(ref.substr(0, colon), true);
        if (!sheet.empty()) {
            // A name already in quotes is kept, others get them: [Rates.B2:.C9] becomes
            // 'Rates'!B2:C9.
            if (sheet.front() == '\'') out += sheet;
            else out += "'" + sheet + "'";
            out += '!';
        }
        out += a;
        if (colon != std::string_view::npos) out += ":" + part(ref.substr(colon + 1), false);
    }
    return out;
}

}  // namespace kedo::host
