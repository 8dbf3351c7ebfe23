// What a stage reads off the model besides names and types: initial values
// kept by what the initialiser says (not by the array's size), the floats
// tested for their truth, the runtime library's functions by identity, a
// scalar's initialiser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend.h"
#include "recursive_visitor.h"
#include "semantic_model.h"

namespace {

struct Analysed {
    sysy::ParseResult parsed;
    sysy::SemanticModel model;
    const sysy::Symbol& global(const char* name) const {
        const sysy::Symbol* s = model.global(name);
        EXPECT_TRUE(s) << name;
        return *s;
    }
};

Analysed analyse(const std::string& text) {
    Analysed a{sysy::parse_text(text), {}};
    EXPECT_TRUE(a.parsed.tree) << text;
    if (a.parsed.tree) a.model = sysy::analyze(a.parsed);
    for (const auto& d : a.model.diagnostics()) ADD_FAILURE() << d.message;
    return a;
}

std::vector<std::pair<uint64_t, std::string>> nonzero(const sysy::InitialValues& v) {
    std::vector<std::pair<uint64_t, std::string>> found;
    for (const auto& e : v.nonzero()) found.emplace_back(e.index, e.value.text());
    return found;
}

using Nonzero = std::vector<std::pair<uint64_t, std::string>>;

// Two billion elements fit in 64-bit indices, not in 32-bit offsets; three
// rows of them go past 32 bits.
TEST(InitialValues, AreKeptByTheInitialiserNotByTheArray) {
    const Analysed an = analyse(
        "int a[2000000000];\n"
        "int b[2000000000] = {1, 2};\n"
        "int g[3][2000000000] = {{1}, {2}, {0, 3}};\n"
        "const float f[2000000000] = {0, 1.5, -0.0};\n"
        "const int k[2000000000] = {0, 7};\n"
        "int main() { return k[1] + a[5]; }\n");
    const sysy::Symbol& a = an.global("a");
    EXPECT_TRUE(a.has_initial);
    EXPECT_EQ(a.initial_values.size(), 2000000000u);
    EXPECT_TRUE(a.initial_values.nonzero().empty());
    EXPECT_EQ(a.initial_values.at(1999999999).text(), "0");
    EXPECT_EQ(nonzero(an.global("b").initial_values), (Nonzero{{0, "1"}, {1, "2"}}));
    EXPECT_EQ(an.global("b").initial_values.at(2).text(), "0");
    EXPECT_EQ(nonzero(an.global("g").initial_values), (Nonzero{{0, "1"}, {2000000000, "2"}, {4000000001, "3"}}));
    EXPECT_EQ(an.global("g").initial_values.size(), 6000000000u);
    // A float's zero is +0: -0.0 is kept, and the zeros read as float zeros.
    const sysy::InitialValues& f = an.global("f").initial_values;
    EXPECT_EQ(f.base(), sysy::BaseType::Float);
    EXPECT_EQ(nonzero(f), (Nonzero{{1, "1.5"}, {2, "-0"}}));
    EXPECT_TRUE(f.at(7).is_float());
    // A constant's element folds from the sparse values.
    for (const auto& item : an.parsed.tree->declDefList)
        if (item->funcDef) {
            const auto& ret = *item->funcDef->block->blockItemList[0]->stmt->returnStmt->exp;
            EXPECT_FALSE(an.model.value_of(ret));  // a[5] is no constant
            const auto& sum = *ret.addExp;
            EXPECT_EQ(an.model.value_of(*sum.addExp)->as_int(), 7);
        }
    // The initialiser's elements have 64-bit indices too.
    const TreeNode* g_def = an.global("g").declaration;
    const auto* elements = an.model.initializer_of(*g_def);
    ASSERT_TRUE(elements);
    ASSERT_EQ(elements->size(), 4u);
    EXPECT_EQ((*elements)[3].index, 4000000001u);
    // What the model keeps is the size of the text, not of the arrays.
    size_t bytes = 0;
    for (const sysy::Symbol& s : an.model.symbols()) bytes += s.initial_values.bytes();
    EXPECT_LT(bytes, 1024u);
    EXPECT_EQ(an.model.initial_values_of(*g_def), &an.global("g").initial_values);
}

// More elements than 64 bits count: the sizes saturate, no size becomes
// zero (a remainder by it) and the braces still find their rows.
TEST(InitialValues, ASizePastSixtyFourBits) {
    const std::string text = "int a[65536][65536][65536][65536] = {{1}, {2}};\nint main() { return 0; }\n";
    sysy::ParseResult parsed = sysy::parse_text(text);
    ASSERT_TRUE(parsed.tree);
    sysy::SemanticModel model = sysy::analyze(parsed);
    const sysy::Symbol* a = model.global("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->type.scalar_count(), UINT64_MAX);
    EXPECT_EQ(nonzero(a->initial_values), (Nonzero{{0, "1"}, {uint64_t(1) << 48, "2"}}));
}

TEST(InitialValues, ADenseCopyOnRequest) {
    const Analysed an = analyse("float h[2][2] = {{1}, 2.5};\nint z;\nint main() { return 0; }\n");
    std::vector<std::string> dense;
    for (const auto& v : an.global("h").initial_values.dense()) dense.push_back(v.text());
    EXPECT_EQ(dense, (std::vector<std::string>{"1", "0", "2.5", "0"}));
    EXPECT_EQ(an.global("z").initial_values.dense().size(), 1u);
}

// The deprecated dense member still holds a small array's values, and
// nothing for one bigger than its bound.
TEST(InitialValues, TheDeprecatedDenseMemberForSmallArrays) {
    const Analysed an = analyse("int s[2][2] = {{1}, {2}};\nint big[33] = {1};\nint main() { return 0; }\n");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    std::vector<std::string> small;
    for (const auto& v : an.global("s").initial) small.push_back(v.text());
    EXPECT_EQ(small, (std::vector<std::string>{"1", "0", "2", "0"}));
    EXPECT_EQ(an.model.initial_values(*an.global("s").declaration), &an.global("s").initial);
    static_assert(sysy::Symbol::dense_initial_limit == 32, "the test's array is one past the bound");
    EXPECT_TRUE(an.global("big").initial.empty());
#pragma GCC diagnostic pop
    EXPECT_EQ(an.global("big").initial_values.size(), 33u);
}

// A float's truth is listed where it is tested, apart from the casts; an
// int's, and a comparison's (an int), is not.
TEST(TruthConversions, AFloatTestedForItsTruth) {
    const std::string text =
        "float f; int i;\n"
        "int main() {\n"
        "  if (f) i = 1;\n"
        "  while ((f - 1.5)) i = 2;\n"
        "  if (i) i = 3;\n"
        "  if (!f || i && 2.5) i = 4;\n"
        "  if (f < 1) i = 5;\n"
        "  return !0.5;\n"
        "}\n";
    const Analysed an = analyse(text);
    std::vector<std::string> tested;
    for (const sysy::Conversion& c : an.model.truth_conversions()) {
        EXPECT_EQ(c.site, sysy::Conversion::Site::Truth);
        EXPECT_EQ(c.from, sysy::BaseType::Float);
        EXPECT_EQ(c.to, sysy::BaseType::Int);
        tested.push_back(text.substr(c.expression->range.begin, c.expression->range.end - c.expression->range.begin));
        EXPECT_EQ(an.model.truth_conversion_of(*c.expression), &c);
        EXPECT_EQ(an.model.conversion_of(*c.expression), nullptr);  // no cast
    }
    EXPECT_EQ(tested, (std::vector<std::string>{"f", "f - 1.5", "f", "2.5", "0.5"}));
    // The casts are as they were: only `f < 1`'s int operand becomes a float.
    ASSERT_EQ(an.model.conversions().size(), 1u);
    EXPECT_EQ(an.model.conversions()[0].site, sysy::Conversion::Site::Operand);
    // Asked through the wrappers: the while's Cond answers as its expression.
    ASSERT_TRUE(an.parsed.tree->declDefList.back()->funcDef);
    const auto& body = an.parsed.tree->declDefList.back()->funcDef->block->blockItemList;
    const Cond& loop = *body[1]->stmt->iterationStmt->cond;
    ASSERT_TRUE(an.model.truth_conversion_of(loop));
    EXPECT_EQ(an.model.truth_conversion_of(*body[2]->stmt->selectStmt->cond), nullptr);
}

// Every runtime function by its enumerator, on its symbol and from the
// model; a call (the timing statements' too) names it so.
TEST(RuntimeFunctions, ByIdentity) {
    using R = sysy::RuntimeFunction;
    const std::vector<std::pair<R, const char*>> table = {
        {R::getint, "getint"},       {R::getch, "getch"},           {R::getfloat, "getfloat"},
        {R::getarray, "getarray"},   {R::getfarray, "getfarray"},   {R::putint, "putint"},
        {R::putch, "putch"},         {R::putfloat, "putfloat"},     {R::putarray, "putarray"},
        {R::putfarray, "putfarray"}, {R::putf, "putf"},             {R::starttime, "_sysy_starttime"},
        {R::stoptime, "_sysy_stoptime"},
    };
    const Analysed an = analyse("int putch2;\nint main() { starttime(); putint(getint()); stoptime(); return 0; }\n");
    size_t runtime = 0;
    for (const sysy::Symbol& s : an.model.symbols()) {
        if (s.kind == sysy::SymbolKind::RuntimeFunction) ++runtime;
        else EXPECT_EQ(s.runtime, R::none) << s.name;
    }
    // starttime and stoptime also as written, without the line.
    EXPECT_EQ(runtime, table.size() + 2);
    for (const auto& [function, name] : table) {
        const sysy::Symbol* s = an.model.runtime_function(function);
        ASSERT_TRUE(s) << name;
        EXPECT_EQ(s->name, name);
        EXPECT_EQ(s->runtime, function);
        EXPECT_EQ(an.model.global(name), s);
    }
    EXPECT_EQ(an.model.runtime_function(R::none), nullptr);
    EXPECT_EQ(sysy::SemanticModel().runtime_function(R::putint), nullptr);
    // The calls, in source order.
    std::vector<R> called;
    for (const sysy::Occurrence& o : an.model.occurrences())
        if (!o.is_declaration) called.push_back(an.model.symbol(o.symbol).runtime);
    EXPECT_EQ(called, (std::vector<R>{R::starttime, R::putint, R::getint, R::stoptime}));
    for (const auto& [function, name] : {std::pair<R, const char*>{R::starttime, "starttime"}, {R::stoptime, "stoptime"}}) {
        const sysy::Symbol* s = an.model.global(name);
        ASSERT_TRUE(s) << name;
        EXPECT_EQ(s->kind, sysy::SymbolKind::RuntimeFunction);
        EXPECT_EQ(s->runtime, function);
        EXPECT_TRUE(s->signature.parameters.empty());
        EXPECT_EQ(s->signature.result, sysy::BaseType::Void);
    }
}

// The timing calls the rewrite leaves as written name the runtime's
// functions, and each call, rewritten or not, gives the line to pass.
TEST(RuntimeFunctions, TimingCallsAndTheirLines) {
    using R = sysy::RuntimeFunction;
    const Analysed an = analyse(
        "int main() {\n"
        "  int c = 1;\n"
        "  starttime();\n"
        "  {starttime();}\n"
        "  if (c) stoptime();\n"
        "  c = 2;stoptime();\n"
        "  stoptime();\n"
        "  putint(c);\n"
        "  return 0;\n"
        "}\n");
    ASSERT_TRUE(an.model.diagnostics().empty()) << an.model.diagnostics().front().message;
    // Each call: the function's name and the line it is to pass ("-": none).
    std::vector<std::string> seen;
    for (const sysy::Occurrence& o : an.model.occurrences()) {
        if (o.is_declaration) continue;
        const sysy::Symbol& s = an.model.symbol(o.symbol);
        if (s.kind != sysy::SymbolKind::RuntimeFunction) continue;
        ASSERT_TRUE(o.node);
        std::optional<uint32_t> line = an.model.timing_line(*o.node);
        EXPECT_EQ(s.runtime == R::starttime || s.runtime == R::stoptime, line.has_value()) << s.name;
        seen.push_back(s.name + " " + (line ? std::to_string(*line) : "-"));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"_sysy_starttime 3", "starttime 4", "_sysy_stoptime 5", "stoptime 6",
                                              "_sysy_stoptime 7", "putint -"}));
}

// Each definition's name and what initializer_of gives it ("-" for null).
class Definitions : public RecursiveVisitor {
public:
    Definitions(const std::string& text, const sysy::SemanticModel& model) : text_(text), model_(model) {}
    std::vector<std::string> found;
    void visitConstDef(ConstDef& d) override {
        note(d, d.identifier);
        walk(d);
    }
    void visitVarDef(VarDef& d) override {
        note(d, d.identifier);
        walk(d);
    }

private:
    const std::string& text_;
    const sysy::SemanticModel& model_;
    void note(const TreeNode& d, const std::string& name) {
        std::string line = name + ":";
        if (const auto* elements = model_.initializer_of(d)) {
            for (const auto& e : *elements)
                line += " " + std::to_string(e.index) + "=" +
                        text_.substr(e.expression->range.begin, e.expression->range.end - e.expression->range.begin);
            EXPECT_EQ(model_.initializer_of(d), elements);  // the same answer again
        } else {
            line += " -";
        }
        found.push_back(line);
    }
};

// A scalar's initialiser is its one expression, element 0, in braces or not
// (the messages about the braces aside).
TEST(InitializerOf, AScalarIsElementZero) {
    const std::string text =
        "int x = {1};\n"
        "int y = 2;\n"
        "const int c = {{3}};\n"
        "float g = {5, 6};\n"
        "int e = {};\n"
        "int z;\n"
        "int a[2] = {7, 8};\n"
        "int main() { int l = {4}; const int k = 9; return l + k; }\n";
    sysy::ParseResult parsed = sysy::parse_text(text);
    ASSERT_TRUE(parsed.tree);
    sysy::SemanticModel model = sysy::analyze(parsed);
    Definitions definitions(text, model);
    parsed.tree->accept(definitions);
    EXPECT_EQ(definitions.found, (std::vector<std::string>{"x: 0=1", "y: 0=2", "c: 0=3", "g: 0=5", "e: -", "z: -",
                                                           "a: 0=7 1=8", "l: 0=4", "k: 0=9"}));
    // Without the facts, nothing.
    sysy::AnalyzeOptions messages_only;
    messages_only.facts = false;
    sysy::SemanticModel bare = sysy::analyze(parsed, messages_only);
    Definitions none(text, bare);
    parsed.tree->accept(none);
    EXPECT_EQ(none.found.front(), "x: -");
}

}  // namespace
