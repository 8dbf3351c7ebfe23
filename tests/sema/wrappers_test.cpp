// A node that only wraps one child answers every query as the node the
// wrappers lead to (SemanticModel::resolve), however deep the parentheses,
// also where the checks pass an expression over; and a deep nest of
// parentheses is answered node by node without walking the nest again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend.h"
#include "recursive_visitor.h"
#include "semantic_model.h"
#include "all_nodes.h"
#include "test_support.h"

namespace {

// Every answer the model gives on `node`, as one text.
std::string answers(const sysy::SemanticModel& model, const TreeNode& node) {
    std::string text;
    if (const sysy::Type* t = model.type_of(node)) text += " type " + t->spelling();
    if (auto v = model.value_of(node)) text += " value " + v->text();
    if (const sysy::Symbol* s = model.declaration_of(node)) text += " names " + std::to_string(s->id);
    if (const sysy::Conversion* c = model.conversion_of(node))
        text += " converted " + std::to_string(int(c->from)) + ">" + std::to_string(int(c->to)) + " at " +
                std::to_string(int(c->site));
    if (const std::string* s = model.string_value(node)) text += " string " + *s;
    return text;
}

// For each node: the same answers as the node resolve() leads to. Returns
// how many nodes were wrappers of another.
size_t expect_wrappers_answer_as_their_end(const sysy::ParseResult& parsed, const std::string& name) {
    sysy::SemanticModel model = sysy::analyze(parsed);
    testing_support::AllNodes all;
    parsed.tree->accept(all);
    size_t wrappers = 0;
    for (TreeNode* node : all.nodes) {
        const TreeNode* end = sysy::SemanticModel::resolve(*node);
        if (end == node) continue;
        ++wrappers;
        std::string here = answers(model, *node), there = answers(model, *end);
        if (here != there) {
            ADD_FAILURE() << name << " at " << node->range.begin << ":" << here << " against" << there;
            break;
        }
    }
    return wrappers;
}

// Parentheses where the checks analyse the expression, and where they pass
// it over (a void variable's initialiser, elements past the end, what
// follows the first element in braces around a scalar).
const char* const programs[] = {
    "int main() { int a = 1; return ((a)) + (((a + 1)) * (2)); }",
    "const int n = ((3)); int g[((n))] = {((1)), (2)}; float f = ((1));\n"
    "int main() { putf((\"%d\\n\"), ((g[((1))]))); f = ((n)); return ((g[0])); }",
    "void v = (((1))); const void w = ((2)); int main() { void x = ((3)); return 0; }",
    "int s = {1, ((2)), ((3))}; int t = {{((4)), ((5))}};\n"
    "int a[2] = {1, 2, ((3)), {((4)), (5)}}; int b[2][2] = {{{((5)), ((6))}}};\n"
    "int main() { int c[1] = {0, {((7))}}; return ((c[0])); }",
    "int main() { return ((undeclared)) + ((main)) + ((getint())); }",
    "float h(float x) { return ((x)) / ((2)); } int main() { return ((h(((1))))); }",
};

std::string deep(int depth, const std::string& inside) {
    return testing_support::repeat("(", depth) + inside + testing_support::repeat(")", depth);
}

TEST(SemanticWrappers, AnswerAsTheNodeTheyLeadTo) {
    std::vector<std::pair<std::string, std::string>> texts;
    for (const char* p : programs) texts.push_back({p, p});
    texts.push_back({"deep", "const int k = 7; float f = " + deep(300, "k") + ";\nint main() { return " +
                                 deep(300, "k * " + deep(200, "f") + " + " + deep(100, "getint()")) + "; }"});
    for (const auto& [name, text] : texts) {
        sysy::ParseResult parsed = sysy::parse_text(text, "wrappers.sy");
        ASSERT_TRUE(parsed.tree) << name;
        EXPECT_GT(expect_wrappers_answer_as_their_end(parsed, name), 0u) << name;
    }
    // The corpus and the checks' own programs.
    size_t programs_seen = 0;
    for (const char* dir : {SYSY_CORPUS_DIR "/programs", SYSY_SEMA_VERIFY_DIR}) {
        if (!std::filesystem::is_directory(dir)) continue;
        std::vector<std::filesystem::path> paths;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.path().extension() == ".sy") paths.push_back(entry.path());
        std::sort(paths.begin(), paths.end());
        for (const auto& path : paths) {
            sysy::ParseResult parsed = sysy::parse_file(path.string());
            if (!parsed.tree) continue;
            expect_wrappers_answer_as_their_end(parsed, path.string());
            ++programs_seen;
        }
    }
    EXPECT_GT(programs_seen, 0u);
}

TEST(SemanticWrappers, DeepParenthesesKeepTheirFacts) {
    const int depth = 10000;
    const std::string text = "const int k = 7;\nint main() {\n  float f = " + deep(depth, "k") + ";\n  return " +
                             deep(depth, "k") + ";\n}\n";
    sysy::ParseResult parsed = sysy::parse_text(text, "deep.sy");
    ASSERT_TRUE(parsed.tree);
    sysy::SemanticModel model = sysy::analyze(parsed);
    EXPECT_TRUE(model.diagnostics().empty());
    const auto& body = parsed.tree->declDefList[1]->funcDef->block->blockItemList;
    const Exp& initial = *body[0]->varDecl->varDefList[0]->initVal->exp;
    const Exp& returned = *body[1]->stmt->returnStmt->exp;
    const sysy::Symbol* k = model.global("k");
    ASSERT_TRUE(k);
    for (const Exp* e : {&initial, &returned}) {
        ASSERT_TRUE(model.type_of(*e));
        EXPECT_EQ(model.type_of(*e)->spelling(), "int");
        ASSERT_TRUE(model.value_of(*e));
        EXPECT_EQ(model.value_of(*e)->as_int(), 7);
        EXPECT_EQ(model.declaration_of(*e), k);
    }
    const sysy::Conversion* c = model.conversion_of(initial);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->to, sysy::BaseType::Float);
    EXPECT_EQ(c->site, sysy::Conversion::Site::Initializer);
}

// How often `piece` occurs in `text`.
size_t count(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

TEST(SemanticWrappers, DeepParenthesesInTheTreeAsJson) {
    // Each level of parentheses adds the same wrappers, each with the same
    // facts: the counts grow by the same step per level, the names'
    // declarations stay two (the excess element's first one is still
    // checked). A nest the checks pass over (what follows it in its braces)
    // comes along, without facts.
    auto emitted = [](int depth) {
        const std::string text = "const int k = 7;\nint main() {\n  int a[1] = {0, {k, " + deep(depth, "k") +
                                 "}};\n  return " + deep(depth, "k") + ";\n}\n";
        testing_support::Outcome o =
            testing_support::run_frontend({"--emit=json", testing_support::temp_file(text)});
        EXPECT_EQ(o.status, 1) << o.err;  // the excess element is an error
        EXPECT_NE(o.out.find("\"excess_array_elements\""), std::string::npos) << o.out.substr(0, 400);
        return o.out;
    };
    std::string none = emitted(0), one = emitted(1), many = emitted(10000);
    const std::string declared = "\"declaration\":" + std::to_string(std::string("const int ").size());
    for (const std::string& fact : {std::string("\"value\":7"), std::string("\"type\":\"int\""), declared}) {
        size_t step = count(one, fact) - count(none, fact);
        EXPECT_EQ(count(many, fact), count(none, fact) + 10000 * step) << fact;
    }
    EXPECT_GT(count(one, "\"value\":7"), count(none, "\"value\":7"));
    EXPECT_EQ(count(many, declared), 2u);
}

}  // namespace
