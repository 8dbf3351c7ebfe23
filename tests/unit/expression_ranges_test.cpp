// Over the public corpus: the text an expression node covers is that
// expression. Parsed again on its own, in a small program that puts it where
// its class stands, it gives a node of the same class with the same outline.
// And every node's range lies within its parent's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "frontend.h"
#include "recursive_visitor.h"
#include "test_support.h"

namespace fs = std::filesystem;
using testing_support::FoundNode;
using testing_support::nodes_of;
using testing_support::outline;
using testing_support::read_file;

namespace {

// Each step down returns null when the tree has another shape there, as it
// has when the text is not an expression of the class wanted.
Stmt* only_statement(CompUnit& root) {
    if (root.declDefList.size() != 1 || !root.declDefList[0]->funcDef) return nullptr;
    auto& items = root.declDefList[0]->funcDef->block->blockItemList;
    return items.size() == 1 ? items[0]->stmt.get() : nullptr;
}
Exp* returned(CompUnit& root) {
    Stmt* stmt = only_statement(root);
    return stmt && stmt->returnStmt ? stmt->returnStmt->exp.get() : nullptr;
}
AddExp* add_of(CompUnit& root) {
    Exp* exp = returned(root);
    return exp ? exp->addExp.get() : nullptr;
}
MulExp* mul_of(CompUnit& root) {
    AddExp* add = add_of(root);
    return add && !add->addExp ? add->mulExp.get() : nullptr;
}
UnaryExp* unary_of(CompUnit& root) {
    MulExp* mul = mul_of(root);
    return mul && !mul->mulExp ? mul->unaryExp.get() : nullptr;
}
PrimaryExp* primary_of(CompUnit& root) {
    UnaryExp* unary = unary_of(root);
    return unary ? unary->primaryExp.get() : nullptr;
}
Cond* condition(CompUnit& root) {
    Stmt* stmt = only_statement(root);
    return stmt && stmt->selectStmt ? stmt->selectStmt->cond.get() : nullptr;
}
LOrExp* or_of(CompUnit& root) {
    Cond* cond = condition(root);
    return cond ? cond->lOrExp.get() : nullptr;
}
LAndExp* and_of(CompUnit& root) {
    LOrExp* lor = or_of(root);
    return lor && !lor->lOrExp ? lor->lAndExp.get() : nullptr;
}
EqExp* eq_of(CompUnit& root) {
    LAndExp* land = and_of(root);
    return land && !land->lAndExp ? land->eqExp.get() : nullptr;
}
RelExp* rel_of(CompUnit& root) {
    EqExp* eq = eq_of(root);
    return eq && !eq->eqExp ? eq->relExp.get() : nullptr;
}

// Where a text of each class is parsed again, and how its node is found.
struct Wrapper {
    std::string before, after;
    std::function<TreeNode*(CompUnit&)> find;
};

const std::map<std::string, Wrapper>& wrappers() {
    const std::string in_return = "int main() { return ", end_return = "; }";
    // Conditions, with their relational and logical levels, stand only in
    // `if` and `while`.
    const std::string in_if = "int main() { if (", end_if = ") ; }";
    static const std::map<std::string, Wrapper> table = {
        {"Exp", {in_return, end_return, returned}},
        {"AddExp", {in_return, end_return, add_of}},
        {"MulExp", {in_return, end_return, mul_of}},
        {"UnaryExp", {in_return, end_return, unary_of}},
        {"PrimaryExp", {in_return, end_return, primary_of}},
        {"LVal", {in_return, end_return,
                  [](CompUnit& root) -> TreeNode* {
                      PrimaryExp* primary = primary_of(root);
                      return primary ? primary->lVal.get() : nullptr;
                  }}},
        {"Number", {in_return, end_return,
                    [](CompUnit& root) -> TreeNode* {
                        PrimaryExp* primary = primary_of(root);
                        return primary ? primary->number.get() : nullptr;
                    }}},
        {"ConstExp", {"int a[", "];",
                      [](CompUnit& root) -> TreeNode* {
                          if (root.declDefList.size() != 1 || !root.declDefList[0]->varDecl) return nullptr;
                          auto& def = *root.declDefList[0]->varDecl->varDefList.at(0);
                          return def.constExpList.size() == 1 ? def.constExpList[0].get() : nullptr;
                      }}},
        {"Cond", {in_if, end_if, condition}},
        {"LOrExp", {in_if, end_if, or_of}},
        {"LAndExp", {in_if, end_if, and_of}},
        {"EqExp", {in_if, end_if, eq_of}},
        {"RelExp", {in_if, end_if, rel_of}},
    };
    return table;
}

// Nodes of a class checked per program: the first and the last in walk
// order, which for most programs are an outer and an inner one. Every outline
// starts a thread on a fresh stack, about 0.2 ms, so checking them all would
// take minutes; this takes seconds, under the sanitizer too.
constexpr size_t per_class_and_program = 2;

bool inside_timing_statement(std::string_view text) {
    // A rewritten call's nodes cover the statement as written, which is no
    // expression; nor would its line number survive the move.
    return text.find("starttime();") != std::string_view::npos || text.find("stoptime();") != std::string_view::npos;
}

// The corpus programs, in name order; none when there is no corpus.
std::vector<fs::path> corpus_programs() {
    std::vector<fs::path> files;
    fs::path programs = fs::path(SYSY_CORPUS_DIR) / "programs";
    if (!fs::is_directory(programs)) return files;
    for (const auto& entry : fs::directory_iterator(programs))
        if (entry.path().extension() == ".sy") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Why `text`, the text of `node` of class `kind`, parsed again is not the
// same expression; empty when it is.
std::string mismatch(const std::string& kind, std::string_view text, TreeNode& node) {
    const Wrapper& wrapper = wrappers().at(kind);
    sysy::ParseResult again = sysy::parse_text(wrapper.before + std::string(text) + wrapper.after);
    if (!again.tree) return "does not parse";
    TreeNode* same = wrapper.find(*again.tree);
    if (!same) return "is no " + kind;
    std::string expected = outline(node), found = outline(*same);
    if (found != expected) return "has the outline\n" + found + "instead of\n" + expected;
    return "";
}

TEST(ExpressionRanges, TextOfEachExpressionParsesToTheSameExpression) {
    std::vector<fs::path> files = corpus_programs();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << SYSY_CORPUS_DIR;

    std::map<std::string, long> checked, skipped;
    int parsed_programs = 0;
    long failed = 0;
    auto started = std::chrono::steady_clock::now();
    for (const fs::path& file : files) {
        sysy::ParseResult result = sysy::parse_text(read_file(file.string()), file.filename().string());
        if (!result.tree) continue;  // the few the grammar rejects
        ++parsed_programs;
        int failed_here = 0;  // only the first failure of a program is shown
        std::map<std::string, std::vector<FoundNode>> by_class;
        for (const FoundNode& found : nodes_of(*result.tree))
            if (wrappers().count(found.kind)) by_class[found.kind].push_back(found);
        for (const auto& [kind, nodes] : by_class) {
            size_t count = std::min(nodes.size(), per_class_and_program);
            for (size_t i = 0; i < count; ++i) {
                size_t at = count == 1 ? 0 : i * (nodes.size() - 1) / (count - 1);
                TreeNode& node = *nodes[at].node;
                std::string_view text = result.source->text_of(node.range);
                if (inside_timing_statement(text)) {
                    ++skipped[kind];
                    continue;
                }
                std::string wrong = mismatch(kind, text, node);
                if (!wrong.empty()) {
                    ++failed;
                    if (failed_here++ == 0)
                        ADD_FAILURE() << file.filename().string() << ": " << kind << " \"" << text << "\": " << wrong;
                }
                ++checked[kind];
            }
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    long total = 0;
    std::string summary;
    for (const auto& [kind, wrapper] : wrappers()) {
        EXPECT_GT(checked[kind], 0) << kind;
        total += checked[kind];
        summary += " " + kind + ":" + std::to_string(checked[kind]);
        if (skipped[kind]) summary += "(+" + std::to_string(skipped[kind]) + " skipped)";
    }
    std::cout << "checked " << total << " expression nodes of " << parsed_programs << " programs in " << seconds
              << " s:" << summary << std::endl;
    EXPECT_EQ(failed, 0) << "of " << total;
    RecordProperty("checked", static_cast<int>(total));
}

// Checks each node's range against the range of the node it hangs from.
class NestingChecker : public RecursiveVisitor {
public:
    long nodes = 0, outside = 0;

#define SYSY_CHECK_NESTING(Name)                                                     \
    void visit##Name(::Name& node) override {                                        \
        check(node.range);                                                           \
        parents_.push_back(node.range);                                              \
        walk(node);                                                                  \
        parents_.pop_back();                                                         \
    }
    SYSY_NODE_CLASSES(SYSY_CHECK_NESTING)
#undef SYSY_CHECK_NESTING

private:
    std::vector<SourceRange> parents_;

    void check(SourceRange range) {
        ++nodes;
        bool inside = range.begin <= range.end;
        if (!parents_.empty()) inside = inside && parents_.back().begin <= range.begin && range.end <= parents_.back().end;
        outside += !inside;
    }
};

TEST(ExpressionRanges, EveryNodeLiesWithinItsParent) {
    std::vector<fs::path> files = corpus_programs();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << SYSY_CORPUS_DIR;
    long nodes = 0;
    for (const fs::path& file : files) {
        sysy::ParseResult result = sysy::parse_text(read_file(file.string()), file.filename().string());
        if (!result.tree) continue;
        NestingChecker checker;
        result.tree->accept(checker);
        EXPECT_EQ(checker.outside, 0) << file.filename().string();
        EXPECT_LE(result.tree->range.end, result.source->text().size()) << file.filename().string();
        nodes += checker.nodes;
    }
    EXPECT_GT(nodes, 0);
}

}  // namespace
