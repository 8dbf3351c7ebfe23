// The model's queries: names, scopes, types, values, initial values,
// conversions and strings, on small programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "frontend.h"
#include "recursive_visitor.h"
#include "semantic_model.h"
#include "test_support.h"

namespace {

// Runs small SysY programs through the parser and the analysis and asks the model about them.
// analyse() keeps the tree beside the model, because many queries take a node of that tree. A test
// picks its nodes with all(), which walks the tree, or its places with offset_of(), and compares
// names, types, values and offsets with answers written out by hand. The last tests turn to size:
// very deep nests, on one thread and on four, and a corpus of whole programs.
struct Analysed {
    sysy::ParseResult parsed;
    sysy::SemanticModel model;
};

// Uses EXPECT because gtest's ASSERT needs a function that returns void. After a failed parse the
// model stays empty and the tree null, which all() would go on to dereference.
Analysed analyse(const std::string& text) {
    Analysed a{sysy::parse_text(text), {}};
    EXPECT_TRUE(a.parsed.tree) << text;
    if (a.parsed.tree) a.model = sysy::analyze(a.parsed);
    return a;
}

// nth counts from 0, so 1 asks for the second place. A piece that is not found fails the test and
// returns npos cut to 32 bits, 4294967295, which is no usable offset.
uint32_t offset_of(const std::string& text, const std::string& piece, size_t nth = 0) {
    size_t at = text.find(piece);
    while (nth-- && at != std::string::npos) at = text.find(piece, at + 1);
    EXPECT_NE(at, std::string::npos) << piece;
    return uint32_t(at);
}

// Every expression of one kind, in source order.
template <class Node> class Collector : public RecursiveVisitor {
public:
    std::vector<const Node*> found;
// Writes one override for each node class. if constexpr drops the push where the class is not
// Node, since the pointer would not fit the vector. Each override has to call walk, or the search
// would end at that node, and as the push comes first, an outer node is listed before those inside
// it.
#define SYSY_COLLECT(Name)                                              \
    void visit##Name(::Name& node) override {                           \
        if constexpr (std::is_same_v<Node, ::Name>) found.push_back(&node); \
        walk(node);                                                     \
    }
    SYSY_NODE_CLASSES(SYSY_COLLECT)
#undef SYSY_COLLECT
};

// The pointers lead into a's tree and hold only while a lives.
template <class Node> std::vector<const Node*> all(const Analysed& a) {
    Collector<Node> c;
    a.parsed.tree->accept(c);
    return c.found;
}

TEST(SemanticModel, NamesResolveToTheirDeclarationsAsCScopesSay) {
    const std::string text =
        "int a = 1;\n"
        "int f(int a) {\n"
        "  int b = a;\n"
        "  {\n"
        "    int a = b;\n"
        "    b = a;\n"
        "  }\n"
        "  return a + f(b);\n"
        "}\n"
        "int main() { putint(a); return f(a); }\n";
    Analysed an = analyse(text);
    ASSERT_TRUE(an.model.diagnostics().empty()) << an.model.diagnostics()[0].message;
    // The LVals in source order and the declaration each names: its kind
    // and the kind of its scope.
    using K = sysy::SymbolKind;
    using S = sysy::Scope::Kind;
    // b has a Function scope, not a Block one: the body of f shares the scope of its parameters.
    // Only the inner braces open a Block, so the a read in b = a is the inner variable, while the
    // a of the return is the parameter again. In main both uses mean the global.
    const std::vector<std::pair<K, S>> wanted = {
        {K::Parameter, S::Function}, {K::Variable, S::Function}, {K::Variable, S::Function},
        {K::Variable, S::Block},     {K::Parameter, S::Function}, {K::Variable, S::Function},
        {K::Variable, S::Global},    {K::Variable, S::Global}};
    auto lvals = all<LVal>(an);
    ASSERT_EQ(lvals.size(), wanted.size());
    for (size_t i = 0; i < lvals.size(); ++i) {
        const sysy::Symbol* s = an.model.declaration_of(*lvals[i]);
        ASSERT_TRUE(s) << i;
        EXPECT_EQ(s->name, lvals[i]->identifier);
        EXPECT_EQ(s->kind, wanted[i].first) << i;
        EXPECT_EQ(an.model.scope(s->scope).kind, wanted[i].second) << i;
        EXPECT_EQ(s->is_global(), wanted[i].second == S::Global) << i;
    }
    // Calls: the program's own f and the runtime's putint.
    auto calls = all<UnaryExp>(an);
    std::vector<std::string> callees;
    for (const UnaryExp* u : calls)
        if (u->kind() == UnaryExp::Kind::Call) callees.push_back(an.model.declaration_of(*u)->name);
    EXPECT_EQ(callees, (std::vector<std::string>{"f", "putint", "f"}));
    EXPECT_EQ(an.model.global("putint")->kind, sysy::SymbolKind::RuntimeFunction);
}

TEST(SemanticModel, AnswersByOffsetForAnEditor) {
    const std::string text =
        "int total = 0;\n"
        "int add(int x) {\n"
        "  int sum = total + x;\n"
        "  total = sum;\n"
        "  return sum;\n"
        "}\n"
        "int main() { return add(1); }\n";
    Analysed an = analyse(text);
    // symbol at an offset, its occurrences (definition and references)
    const sysy::Symbol* sum = an.model.symbol_at(offset_of(text, "sum;") + 1);
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->name, "sum");
    // Three places: the declaration, total = sum and return sum. uses_of leaves out the
    // declaration and gives two.
    auto occurrences = an.model.occurrences_of(sum->id);
    ASSERT_EQ(occurrences.size(), 3u);
    EXPECT_TRUE(occurrences[0].is_declaration);
    EXPECT_EQ(occurrences[0].range.begin, offset_of(text, "sum ="));
    EXPECT_EQ(an.model.uses_of(sum->id).size(), 2u);
    EXPECT_EQ(an.model.symbol_at(offset_of(text, "total", 1))->name, "total");
    EXPECT_EQ(an.model.symbol_at(offset_of(text, "add(1)"))->kind, sysy::SymbolKind::Function);
    // Two characters on is still inside the keyword return, which names no symbol.
    EXPECT_EQ(an.model.symbol_at(offset_of(text, "return add") + 2), nullptr);
    // what is visible where: not sum before its declarator ends, sum after
    auto names = [&](uint32_t at) {
        std::vector<std::string> n;
        for (const sysy::Symbol* s : an.model.visible_at(at)) n.push_back(s->name);
        return n;
    };
    auto before = names(offset_of(text, "int sum"));
    EXPECT_EQ(std::count(before.begin(), before.end(), "sum"), 0);
    EXPECT_EQ(std::count(before.begin(), before.end(), "x"), 1);
    EXPECT_EQ(std::count(before.begin(), before.end(), "getint"), 1);
    auto after = names(offset_of(text, "return sum"));
    EXPECT_EQ(after.front(), "sum");  // innermost first
    EXPECT_EQ(std::count(after.begin(), after.end(), "x"), 1);
    auto in_main = names(offset_of(text, "return add"));
    EXPECT_EQ(std::count(in_main.begin(), in_main.end(), "x"), 0);
    EXPECT_EQ(std::count(in_main.begin(), in_main.end(), "add"), 1);
    EXPECT_EQ(an.model.lookup("x", offset_of(text, "return sum"))->kind, sysy::SymbolKind::Parameter);
    EXPECT_EQ(an.model.lookup("x", offset_of(text, "return add")), nullptr);
}

TEST(SemanticModel, TypesOfExpressions) {
    const std::string text =
        "int g[2][3];\n"
        "float h(float v[][3], int n) { return v[0][0]; }\n"
        "void p(int q[]) { putf(\"a\\tb\\n\\x41\\101\\\"\", q[0]); }\n"
        "int main() { float f = h(g[0] , 1); p(g[1]); if (1 + g[0][1] * f < 2) return 1; return 0; }\n";
    Analysed an = analyse(text);
    std::vector<std::string> types;
    for (const LVal* v : all<LVal>(an)) types.push_back(an.model.type_of(*v)->spelling());
    // In order v[0][0], q[0], g[0], g[1], g[0][1] and f. Fewer subscripts than dimensions leave an
    // array: g is int[2][3], so g[0] is int[3], whatever the type of the parameter it is passed
    // to.
    EXPECT_EQ(types, (std::vector<std::string>{"float", "int", "int[3]", "int[3]", "int", "float"}));
    auto params = all<FuncFParam>(an);
    EXPECT_EQ(an.model.declared_by(*params[0])->type.spelling(), "float[][3]");
    auto adds = all<AddExp>(an);
    std::vector<std::string> add_types;
    for (const AddExp* e : adds)
        if (e->addExp) add_types.push_back(an.model.type_of(*e)->spelling());
    // An AddExp without addExp is only its one operand and is passed over. The one sum left adds
    // an int to g[0][1] * f, an int times a float, and so is a float.
    EXPECT_EQ(add_types, (std::vector<std::string>{"float"}));
    auto rels = all<RelExp>(an);
    for (const RelExp* r : rels)
        if (r->relExp) {
            EXPECT_EQ(an.model.type_of(*r)->spelling(), "int");
        }
    // a string literal, decoded
    for (const UnaryExp* u : all<UnaryExp>(an))
        if (u->kind() == UnaryExp::Kind::String) {
            // The hexadecimal 41 is 4 * 16 + 1 = 65 and the octal 101 is 64 + 1 = 65, so both
            // escapes give the letter A.
            EXPECT_EQ(*an.model.string_value(*u), "a\tb\nAA\"");
            EXPECT_EQ(an.model.type_of(*u)->spelling(), "string");
        }
    // the call's Exp answers as the call
    for (const UnaryExp* u : all<UnaryExp>(an))
        if (u->kind() == UnaryExp::Kind::Call && u->identifier == "p") {
            EXPECT_EQ(an.model.type_of(*u)->spelling(), "void");
        }
}

TEST(SemanticModel, ConversionsWhereIntAndFloatMeet) {
    const std::string text =
        "float f(float x) { return 1; }\n"
        "int main() { int i = 2.5; float g = i; i = g; f(i); return i + g; }\n";
    Analysed an = analyse(text);
    std::vector<std::string> seen;
    for (const auto& c : an.model.conversions()) {
        std::string what = std::string(an.parsed.source->text_of(c.expression->range));
        seen.push_back(what + (c.to == sysy::BaseType::Float ? "->float" : "->int"));
    }
    // The two i->float in a row are different places: the argument of f(i) and the left operand of
    // i + g. That sum is a float, so returning it from main converts the whole of it to int,
    // listed after its operand.
    EXPECT_EQ(seen, (std::vector<std::string>{"1->float", "2.5->int", "i->float", "g->int", "i->float", "i->float",
                                              "i + g->int"}));
}

TEST(SemanticModel, ConstantValuesAndInitialValues) {
    const std::string text =
        "const int N = 3, M = N * 2 + -7 / 2;\n"
        "const float F = 1 / 2 + 0.1 * 3;\n"
        "const int A[2][3] = {1, 2, 3, {4}};\n"
        "int G[N][2] = {{1}, 2, 3, {A[1][0]}};\n"
        "float H[4] = {1, 2.5};\n"
        "int Z;\n"
        "const int W = 2147483647 + 1, Q = -7 % 3, T = 3.9;\n"
        "int main() { int local[2][2] = {1, 2, {N}}; return 0; }\n";
    Analysed an = analyse(text);
    // W wraps, as C's int does, and is warned of.
    ASSERT_EQ(an.model.diagnostics().size(), 1u) << an.model.diagnostics()[0].message;
    EXPECT_EQ(an.model.diagnostics()[0].kind, sysy::DiagnosticKind::constant_overflow);
    EXPECT_EQ(an.model.diagnostics()[0].message, "overflow in expression; result is -2147483648 with type 'int'");
    auto initial = [&](const char* name) {
        std::vector<std::string> v;
        for (const auto& c : an.model.global(name)->initial_values.dense()) v.push_back(c.text());
        return v;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(initial("N"), V{"3"});
    // 3 * 2 + -7 / 2 is 6 + -3, as the quotient is cut towards zero; rounding down would give 6 +
    // -4 = 2.
    EXPECT_EQ(initial("M"), V{"3"});
    EXPECT_EQ(initial("F"), V{"0.3"});
    EXPECT_EQ(initial("A"), (V{"1", "2", "3", "4", "0", "0"}));
    // {1} takes row 0 and leaves its second element 0, the bare 2 and 3 fill row 1, and the last
    // brace opens row 2 with A[1][0], which is 4.
    EXPECT_EQ(initial("G"), (V{"1", "0", "2", "3", "4", "0"}));
    EXPECT_EQ(initial("H"), (V{"1", "2.5", "0", "0"}));
    EXPECT_EQ(initial("Z"), V{"0"});
    EXPECT_EQ(initial("W"), V{"-2147483648"});
    EXPECT_EQ(initial("Q"), V{"-1"});
    EXPECT_EQ(initial("T"), V{"3"});
    // a local array: its elements' places, no values
    for (const VarDef* d : all<VarDef>(an))
        if (d->identifier == "local") {
            const auto* elements = an.model.initializer_of(*d);
            ASSERT_TRUE(elements);
            // Only the elements written are listed, by flat index: {N} opens the second row at 1 *
            // 2 + 0 = 2, and the fourth element has no entry.
            ASSERT_EQ(elements->size(), 3u);
            EXPECT_EQ((*elements)[0].index, 0u);
            EXPECT_EQ((*elements)[1].index, 1u);
            EXPECT_EQ((*elements)[2].index, 2u);
            EXPECT_EQ(an.model.initial_values_of(*d), nullptr);
        }
    // values of the dimension expressions
    for (const VarDef* d : all<VarDef>(an))
        if (d->identifier == "G") {
            EXPECT_EQ(an.model.value_of(*d->constExpList[0])->as_int(), 3);
        }
}

TEST(SemanticModel, OperatorOffsets) {
    const std::string text = "int main() { if (1 /* c */ - 2 * (3) <= 4 == 1 && 1 || 0) return 1; return 0; }\n";
    Analysed an = analyse(text);
    for (const AddExp* e : all<AddExp>(an))
        if (e->addExp) {
            // A comment parts the operand from its operator here, so the offset cannot be taken
            // from where the operand ends.
            EXPECT_EQ(an.model.operator_offset(*e), offset_of(text, "- 2"));
        }
    for (const MulExp* e : all<MulExp>(an))
        if (e->mulExp) {
            // The piece includes the parenthesis because a search for the star alone would stop at
            // the one that opens the comment.
            EXPECT_EQ(an.model.operator_offset(*e), offset_of(text, "* ("));
        }
    for (const EqExp* e : all<EqExp>(an))
        if (e->eqExp) {
            EXPECT_EQ(an.model.operator_offset(*e), offset_of(text, "=="));
        }
    for (const LAndExp* e : all<LAndExp>(an))
        if (e->lAndExp) {
            EXPECT_EQ(an.model.operator_offset(*e), offset_of(text, "&&"));
        }
    for (const LOrExp* e : all<LOrExp>(an))
        if (e->lOrExp) {
            EXPECT_EQ(an.model.operator_offset(*e), offset_of(text, "||"));
        }
    for (const AddExp* e : all<AddExp>(an))
        if (!e->addExp) {
            // A node that only passes on its operand has no operator to point at.
            EXPECT_EQ(an.model.operator_offset(*e), sysy::no_id);
        }
    for (const RelExp* e : all<RelExp>(an))
        if (e->relExp) {
            EXPECT_EQ(an.model.operator_offset(*e), offset_of(text, "<="));
        }
}

TEST(SemanticModel, DeepExpressionsNeedNoDeepStack) {
    // The sum groups from the left, so the tree is 200000 levels deep. The parser, the analysis
    // and the walk in all() must each get through it without running out of stack. The value is
    // 200000 ones and the last 1.
    std::string text = "int main() { return " + testing_support::repeat("1 + ", 200000) + "1; }\n";
    Analysed an = analyse(text);
    EXPECT_TRUE(an.model.diagnostics().empty());
    auto ret = all<ReturnStmt>(an);
    ASSERT_EQ(ret.size(), 1u);
    EXPECT_EQ(an.model.value_of(*ret[0]->exp)->as_int(), 200001);
}

// Nests 100,000 deep of calls, subscripts, parentheses, unary operators and
// blocks, one in each function, on one thread and on four: what each
// function returns is typed and folded through the whole nest.
TEST(SemanticModel, NestsAsDeepAsMemoryAllowsOnAnyThread) {
    using testing_support::repeat;
    const int n = 100000;
    struct Nest {
        std::string body;
        std::optional<int> value;  // of what the function returns
    };
    // The counts decide two of the values. The subscripts give 1, 0, 1, 0 from the innermost
    // outwards, and 100000 of them, an even count, end at 0. 100001 minus signs, an odd count,
    // give -7. A call is not folded, even of a function that returns its argument, so the first
    // nest has a type but no value.
    const std::vector<Nest> nests = {
        {"return " + repeat("f(", n) + "1" + repeat(")", n) + ";", std::nullopt},
        {"return " + repeat("c[", n) + "0" + repeat("]", n) + ";", 0},  // c[0] is 1, c[1] is 0, ...
        {"return " + repeat("(", n) + "7" + repeat(")", n) + ";", 7},
        {"return " + repeat("-", n + 1) + "7;", -7},
        {repeat("{", n) + " return 7; " + repeat("}", n), 7},
    };
    std::string text = "const int c[2] = {1, 0};\nint f(int v) { return v; }\n";
    for (size_t i = 0; i < nests.size(); ++i) text += "int g" + std::to_string(i) + "() { " + nests[i].body + " }\n";
    text += "int main() { return 0; }\n";
    sysy::ParseResult parsed = sysy::parse_text(text);
    ASSERT_TRUE(parsed.tree);
    // all() wants an Analysed, so the parse result moves into one with an empty model. The models
    // under test are made below, all from this one tree.
    Analysed tree{std::move(parsed), {}};
    auto returns = all<ReturnStmt>(tree);
    // The return of f comes first and that of main last, hence the + 2 here and the i + 1 below.
    ASSERT_EQ(returns.size(), nests.size() + 2);
    for (unsigned threads : {1u, 4u}) {
        sysy::AnalyzeOptions options;
        options.threads = threads;
        sysy::SemanticModel model = sysy::analyze(tree.parsed, options);
        EXPECT_TRUE(model.diagnostics().empty()) << model.diagnostics().front().message;
        for (size_t i = 0; i < nests.size(); ++i) {
            const Exp& returned = *returns[i + 1]->exp;
            const sysy::Type* type = model.type_of(returned);
            ASSERT_TRUE(type) << "g" << i << " on " << threads;
            EXPECT_EQ(type->spelling(), "int");
            auto value = model.value_of(returned);
            // Compared as optionals, so that a value where none is expected fails too.
            EXPECT_EQ(value ? std::optional<int>(value->as_int()) : std::nullopt, nests[i].value)
                << "g" << i << " on " << threads;
        }
    }
}

// The corpus: clang compiles every program; the model finds no error in
// any of those that parse.
TEST(SemanticModel, NoErrorOnTheCorpus) {
    std::filesystem::path dir = std::filesystem::path(SYSY_CORPUS_DIR) / "programs";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
    size_t analysed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        sysy::ParseResult parsed = sysy::parse_file(entry.path().string());
        if (!parsed.tree) continue;
        sysy::SemanticModel model = sysy::analyze(parsed);
        ++analysed;
        // Every diagnostic counts as a failure, a warning as well.
        for (const auto& d : model.diagnostics())
            ADD_FAILURE() << entry.path().filename().string() << ":" << parsed.source->position(d.range.begin).line
                          << ": " << d.message;
    }
    // Programs that do not parse are passed over above, so this floor keeps the test from passing
    // with little or nothing analysed.
    EXPECT_GE(analysed, 460u);
}

}  // namespace
