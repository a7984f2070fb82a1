// The robustness driver: its arguments follow from the seed alone, its
// replay lines read back as the same arguments, its result check, and its
// table of every function of the built add-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "frame/error_value.h"
#include "fuzz/generator.h"
#include "fuzz/targets.h"
#include "host/formula.h"
#include "host/host_state.h"
#include "host/session.h"

namespace {

namespace kf = kedo::fuzz;
namespace kh = kedo::host;
using kh::Value;

// Numbers are compared by their bytes, not with ==, so a NaN matches the same NaN and -0 does not
// match 0. Arrays recurse into their elements, which puts the same rule on each number inside
// them.
bool same_bits(const Value& a, const Value& b) {
    if (a.kind != b.kind) return false;
    if (a.kind == Value::Kind::number) return std::memcmp(&a.number, &b.number, sizeof a.number) == 0;
    if (a.kind == Value::Kind::text) return a.text() == b.text();
    if (a.kind != Value::Kind::array) return true;
    // The shape is checked before the elements: a 1 x 6 and a 2 x 3 array hold six elements each
    // but are different arguments. It also keeps the index into b within range.
    if (a.rows() != b.rows() || a.columns() != b.columns()) return false;
    for (std::size_t i = 0; i < a.elements().size(); ++i)
        if (!same_bits(a.elements()[i], b.elements()[i])) return false;
    return true;
}

// Builds a new generator on each call and draws one argument per letter, in order, so nothing
// carries over from an earlier call and two calls with the same seed and letters can be compared.
std::vector<Value> generate(uint64_t seed, const std::string& letters) {
    kf::ArgumentGenerator gen(seed, false, 300);
    std::vector<Value> out;
    for (char c : letters) out.push_back(gen.argument(c));
    return out;
}

// The words of a replay line as the shell would split them ('...' quoting only).
std::vector<std::string> shell_words(const std::string& line) {
    std::vector<std::string> words;
    std::string w;
    // `any` records that a word has begun even if it has no characters yet, so '' gives an empty
    // word instead of vanishing.
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '\'')
                quoted = false;
            else
                w += c;
        } else if (c == '\'') {
            quoted = any = true;
        } else if (c == '\\' && i + 1 < line.size()) {
            // Outside quotes a backslash takes the next character literally. That is how an
            // apostrophe gets into a quoted text: 'it'\''s' closes the quote, adds ' and opens it
            // again, giving the one word it's.
            w += line[++i];
            any = true;
        } else if (c == ' ') {
            // A run of spaces ends one word only; after the first space both `w` and `any` are
            // reset.
            if (any || !w.empty()) words.push_back(w);
            w.clear();
            any = false;
        } else {
            w += c;
            any = true;
        }
    }
    // The last word has no space after it to end it.
    if (any || !w.empty()) words.push_back(w);
    return words;
}

// Loads the add-ins once for the whole suite; the tests share the resulting targets and the
// problems met while loading, and only read them.
class Driver : public ::testing::Test {
protected:
    static void SetUpTestSuite() { targets_ = new std::vector<kf::Target>(kf::load_targets(KEDO_LIB_DIR, *problems_)); }
    static std::vector<kf::Target>* targets_;
    static std::vector<std::string>* problems_;
};
std::vector<kf::Target>* Driver::targets_ = nullptr;
// Allocated during static initialisation because SetUpTestSuite dereferences it; `targets_` can
// stay null until then.
std::vector<std::string>* Driver::problems_ = new std::vector<std::string>;

TEST(Generator, TheSeedAloneFixesTheArguments) {
    const std::string letters = "BBIJKCKBIJ";
    for (uint64_t seed : {1ull, 2ull, 0xFFFFFFFFFFFFull}) {
        const std::vector<Value> a = generate(seed, letters), b = generate(seed, letters);
        for (std::size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(same_bits(a[i], b[i])) << seed << " " << i;
    }
    // The seed of a call has to change with the call number and with the function name.
    EXPECT_NE(kf::call_seed(1, "QPR_PRICE", 0), kf::call_seed(1, "QPR_PRICE", 1));
    EXPECT_NE(kf::call_seed(1, "QPR_PRICE", 0), kf::call_seed(1, "QPR_DELTA", 0));
}

// Every kind of generated argument, including NaN, infinities, -0, long
// texts with quotes and arrays, reads back from the replay line bit for bit.
TEST_F(Driver, ReplayLinesReadBackAsTheSameArguments) {
    const kh::FunctionTable functions(kh::host_state());
    const kf::Target* price = nullptr;
    for (const kf::Target& t : *targets_)
        if (t.name == "QPR_XPRICE") price = &t;
    ASSERT_NE(price, nullptr);
    for (uint64_t seed = 0; seed < 200; ++seed) {
        // The first letter of the type text stands for the result, so the arguments start at the
        // second.
        std::vector<Value> args = generate(seed, price->type_text.substr(1));
        args[1] = Value::of_text("it's \"quoted\"");  // a text where a number goes
        const std::vector<std::string> words = shell_words(kf::replay_line(*price, args, "."));
        // Three words come before the arguments, the third being the function name, so argument i
        // is word i + 3.
        ASSERT_EQ(words.size(), args.size() + 3) << seed;
        EXPECT_EQ(words[2], "QPR_XPRICE");
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i].kind == Value::Kind::array && args[i].rows() == 0) continue;  // 0 x 0 has no spelling
            Value back;
            std::string error;
            ASSERT_TRUE(kh::parse_argument(words[i + 3], functions, back, error)) << seed << " " << error;
            EXPECT_TRUE(same_bits(back, args[i])) << seed << " argument " << i + 1 << ": " << words[i + 3];
        }
    }
}

// An empty text from check_result means the value is acceptable. The two targets differ on a bare
// -infinity only: the flag does not excuse one inside an array.
TEST_F(Driver, ResultsNoWorksheetFunctionMayReturnAreFindings) {
    kf::Target plain, selector;
    selector.negative_infinity = true;
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Value v;
        bool plain_ok, selector_ok;
    };
    const Case cases[] = {
        {Value::of_number(1.5), true, true},
        {Value::of_number(kedo::ERROR_VALUE), true, true},
        {Value::of_number(-99999999.8), true, true},
        {Value::of_number(std::nan("")), false, false},
        {Value::of_number(inf), false, false},
        {Value::of_number(-inf), false, true},
        {Value::of_text("text"), true, true},
        {Value::of_error(kh::HostError::num), true, true},
        {Value::of_array(1, 2, {Value::of_number(1), Value::of_number(2)}), true, true},
        {Value::of_array(1, 2, {Value::of_number(1), Value::of_number(-inf)}), false, false},
        {Value{}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kf::check_result(plain, c.v).empty(), c.plain_ok) << kh::format_result(c.v);
        EXPECT_EQ(kf::check_result(selector, c.v).empty(), c.selector_ok) << kh::format_result(c.v);
    }
}

// Every registration of every built add-in is a target, every one can be
// called, and the unregistered exports are there beside them.
TEST_F(Driver, EveryRegisteredFunctionIsATarget) {
    EXPECT_TRUE(problems_->empty()) << (problems_->empty() ? "" : problems_->front());
    std::set<std::string> names;
    for (const kf::Target& t : *targets_) {
        // Names are put in upper case here and in both lookups below, so a difference in case
        // alone does not count as a missing target.
        names.insert(kh::upper(t.name));
        EXPECT_TRUE(t.callable && t.callable->valid()) << t.name;
    }
    // The check runs one way, from registrations to targets, since the exports listed below are
    // targets too.
    for (const kh::Registration& r : kh::host_state().registrations())
        EXPECT_TRUE(names.count(kh::upper(r.function_text()))) << r.function_text();
    for (const char* name :
         {"QPR_FREE", "QLR_ARRAY_ROWS", "QWR_ROUND", "QXR_CALC_ALL_SHORT", "QHR_MULTITHREAD", "QDR_YC_STR_RANGE"})
        EXPECT_TRUE(names.count(name)) << name;
}

}  // namespace
