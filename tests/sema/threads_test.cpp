// The function bodies analysed on several threads give the model one thread
// gives: the same messages in the same order, and for every node the same
// type, value and declaration. Over the corpus and the checks' programs,
// each cut into as many runs of functions as it has functions, up to four.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend.h"
#include "recursive_visitor.h"
#include "semantic_model.h"
#include "all_nodes.h"
#include "test_support.h"

namespace {

// What the model says of a program, as one text.
std::string described(const sysy::ParseResult& parsed, const sysy::SemanticModel& model) {
    std::string text;
    sysy::for_each_message(model.diagnostics(), [&](const sysy::Diagnostic& d) {
        text += std::to_string(d.range.begin) + " " + d.message + "\n";
    });
    testing_support::AllNodes all;
    parsed.tree->accept(all);
    for (TreeNode* node : all.nodes) {
        std::string facts;
        if (const sysy::Type* t = model.type_of(*node)) facts += " type " + t->spelling();
        if (auto v = model.value_of(*node)) facts += " value " + v->text();
        if (const sysy::Symbol* s = model.declaration_of(*node))
            facts += " names " + s->name + "@" + std::to_string(s->name_range.begin) + " in " +
                     std::to_string(int(model.scope(s->scope).kind));
        if (const sysy::Symbol* s = model.declared_by(*node)) {
            facts += " declares " + s->name + " " + s->type.spelling();
            for (const auto& v : s->initial_values.dense()) facts += " " + v.text();
        }
        if (const sysy::Conversion* c = model.conversion_of(*node)) facts += " converted " + std::to_string(int(c->to));
        if (model.truth_conversion_of(*node)) facts += " truth";
        if (const std::string* s = model.string_value(*node)) facts += " string " + *s;
        if (!facts.empty()) text += std::to_string(node->range.begin) + facts + "\n";
    }
    for (const sysy::Occurrence& o : model.occurrences())
        text += "occurrence " + std::to_string(o.range.begin) + " " + model.symbol(o.symbol).name + "\n";
    return text;
}

TEST(SemanticThreads, GiveWhatOneThreadGives) {
    std::vector<std::filesystem::path> paths;
    const bool corpus = std::filesystem::is_directory(SYSY_CORPUS_DIR "/programs");
    for (const char* dir : {SYSY_CORPUS_DIR "/programs", SYSY_SEMA_VERIFY_DIR}) {
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.path().extension() == ".sy") paths.push_back(entry.path());
    }
    ASSERT_FALSE(paths.empty());
    size_t compared = 0;
    for (const auto& path : paths) {
        sysy::ParseResult parsed = sysy::parse_file(path.string());
        if (!parsed.tree) continue;
        sysy::AnalyzeOptions one, several;
        one.threads = 1;
        several.threads = 4;
        std::string alone = described(parsed, sysy::analyze(parsed, one));
        std::string together = described(parsed, sysy::analyze(parsed, several));
        EXPECT_EQ(alone, together) << path;
        ++compared;
    }
    // Without the corpus, the checks' own programs alone.
    if (corpus) {
        EXPECT_GT(compared, 400u);
    }
}

}  // namespace

namespace {

// A model of the messages alone (no facts by node, and no locals, as
// --check and --verify ask for) says the same messages, on one thread and
// on several.
TEST(SemanticThreads, TheMessagesAloneAreTheSame) {
    std::vector<std::filesystem::path> paths;
    for (const char* dir : {SYSY_CORPUS_DIR "/programs", SYSY_SEMA_VERIFY_DIR}) {
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (entry.path().extension() == ".sy") paths.push_back(entry.path());
    }
    ASSERT_FALSE(paths.empty());
    auto messages = [](const sysy::SemanticModel& model) {
        std::string text;
        sysy::for_each_message(model.diagnostics(), [&](const sysy::Diagnostic& d) {
            text += std::to_string(d.range.begin) + "-" + std::to_string(d.range.end) + " " + d.message + "\n";
        });
        return text;
    };
    sysy::AnalyzeOptions bare;
    bare.facts = false;
    const size_t nothing = sysy::analyze(sysy::parse_text("int main() { return 0; }"), bare).side_table_bytes();
    for (const auto& path : paths) {
        sysy::ParseResult parsed = sysy::parse_file(path.string());
        if (!parsed.tree) continue;
        sysy::AnalyzeOptions all, alone;
        all.threads = 1;
        alone.facts = false;
        const std::string expected = messages(sysy::analyze(parsed, all));
        for (bool locals : {true, false})
            for (unsigned threads : {1u, 3u}) {
                alone.threads = threads;
                alone.locals = locals;
                sysy::SemanticModel without = sysy::analyze(parsed, alone);
                EXPECT_EQ(messages(without), expected) << path << " locals " << locals << " threads " << threads;
                EXPECT_EQ(without.side_table_entries(), 0u) << path;
                // Nor the conversions and initialisers, also asked for by node:
                // what is left is the empty tables' own.
                EXPECT_EQ(without.side_table_bytes(), nothing) << path;
                if (locals) continue;
                // Without the locals: the runtime's, the globals and the
                // functions, in two scopes, numbered in order.
                for (const sysy::Scope& scope : without.scopes())
                    EXPECT_LE(scope.kind, sysy::Scope::Kind::Global) << path;
                for (size_t i = 0; i < without.symbols().size(); ++i) {
                    const sysy::Symbol& symbol = without.symbols()[i];
                    EXPECT_EQ(symbol.id, i) << path;
                    EXPECT_LT(symbol.scope, without.scopes().size()) << path;
                    EXPECT_NE(symbol.kind, sysy::SymbolKind::Parameter) << path;
                }
            }
    }
}

}  // namespace
