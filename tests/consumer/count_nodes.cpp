// count_nodes FILE: a later stage in miniature, written on the stage header
// alone. It parses FILE with sysy::parse_file, counts the nodes of each class
// with a RecursiveVisitor (whose one walk per class is generated from the
// class list) and checks the counts against those of the bundled program.sy;
// then it parses a text with a syntax error and checks that the error comes
// back as a value. Neither parse may write to the process's streams.
#include <sysy-frontend/frontend.h>
#include <sysy-frontend/node_lookup.h>
#include <sysy-frontend/node_visitor.h>
#include <sysy-frontend/recursive_visitor.h>

#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

// Counts every node by its class; walk() visits its children.
class NodeCounter : public RecursiveVisitor {
public:
    // Every class has an entry, so a class that never turns up reads 0.
    std::map<std::string, int> counts;

    NodeCounter() {
#define ZERO(Name) counts[#Name] = 0;
        SYSY_NODE_CLASSES(ZERO)
#undef ZERO
    }

#define COUNT_AND_DESCEND(Name)               \
    void visit##Name(::Name& node) override { \
        ++counts[#Name];                      \
        walk(node);                           \
    }
    SYSY_NODE_CLASSES(COUNT_AND_DESCEND)
#undef COUNT_AND_DESCEND
};

// The nodes of a subtree by their kinds, through the returning visitor.
class KindCounter : public NodeVisitor<KindCounter, int> {
public:
    std::map<std::string, int> counts;
    int visitNode(TreeNode& node) {
        ++counts[node_kind_name(node.node_kind())];
        int total = 1;
        sysy::for_each_child(node, [&](TreeNode& child) { total += visit(child); });
        return total;
    }
};

// program.sy, counted from the label lines of its outline (every node writes
// its label twice). The list classes only serve while parsing and never
// stay in a finished tree; the two timing statements add two calls.
const std::map<std::string, int> expected = {
    {"CompUnit", 1},      {"DeclDef", 6},      {"ConstDecl", 1},
    {"ConstDef", 2},      {"ConstInitVal", 4}, {"VarDecl", 4},
    {"VarDef", 5},        {"InitVal", 10},     {"FuncDef", 3},
    {"DefType", 11},      {"FuncFParams", 2},  {"FuncFParam", 3},
    {"Block", 5},         {"BlockItem", 17},   {"Stmt", 20},
    {"AssignStmt", 4},    {"SelectStmt", 3},   {"IterationStmt", 1},
    {"BreakStmt", 1},     {"ContinueStmt", 1}, {"ReturnStmt", 4},
    {"Exp", 35},          {"Cond", 4},         {"LVal", 28},
    {"PrimaryExp", 52},   {"Number", 27},      {"UnaryExp", 61},
    {"UnaryOp", 3},       {"FuncRParams", 5},  {"MulExp", 58},
    {"AddExp", 55},       {"RelExp", 11},      {"EqExp", 8},
    {"LAndExp", 6},       {"LOrExp", 5},       {"ConstExp", 6},
    {"ConstDefList", 0},  {"ConstExpList", 0}, {"ConstInitValList", 0},
    {"VarDefList", 0},    {"InitValList", 0},  {"ParamArrayExpList", 0},
    {"BlockItemList", 0},
};

// Catches whatever is written to std::cout, std::cerr and std::clog while
// it lives.
class StreamCatcher {
public:
    StreamCatcher()
        : out_(std::cout.rdbuf(caught_.rdbuf())),
          err_(std::cerr.rdbuf(caught_.rdbuf())),
          log_(std::clog.rdbuf(caught_.rdbuf())) {}
    ~StreamCatcher() { release(); }
    // Gives the streams back and returns what was written to them.
    std::string release() {
        if (out_) {
            std::cout.rdbuf(out_);
            std::cerr.rdbuf(err_);
            std::clog.rdbuf(log_);
            out_ = nullptr;
        }
        return caught_.str();
    }

private:
    std::ostringstream caught_;
    std::streambuf* out_;
    std::streambuf* err_;
    std::streambuf* log_;
};

bool counts_match(const char* path) {
    StreamCatcher catcher;
    sysy::ParseResult result = sysy::parse_file(path);
    NodeCounter counter;
    if (result.tree) result.tree->accept(counter);
    std::string written = catcher.release();

    bool good = true;
    if (!written.empty()) {
        std::cerr << "parse_file wrote to the process's streams: " << written << "\n";
        good = false;
    }
    if (!result.ok() || !result.diagnostics.empty()) {
        std::cerr << path << ": no tree, or " << result.diagnostics.size() << " diagnostics\n";
        return false;
    }
    for (const auto& [name, count] : counter.counts) {
        auto want = expected.find(name);
        if (want == expected.end()) {
            std::cerr << name << ": counted " << count << ", not in the table\n";
            good = false;
        } else if (want->second != count) {
            std::cerr << name << ": counted " << count << ", expected " << want->second << "\n";
            good = false;
        }
    }
    KindCounter kinds;
    int total = kinds.visit(*result.tree);
    int listed = 0;
    for (const auto& [name, count] : expected) {
        listed += count;
        if (count && kinds.counts[name] != count) {
            std::cerr << name << ": " << kinds.counts[name] << " by kind, expected " << count << "\n";
            good = false;
        }
    }
    if (total != listed) {
        std::cerr << "the returning visitor counted " << total << " nodes, not " << listed << "\n";
        good = false;
    }
    TreeNode* last = sysy::node_at(*result.tree, result.tree->range.end - 1);
    if (!last || last->node_kind() != NodeKind::Block) {
        std::cerr << "the innermost node at the last byte is not the last function's block\n";
        good = false;
    }
    if (good) std::cout << "all " << counter.counts.size() << " node classes counted as expected" << std::endl;
    return good;
}

// "return 0" lacks its ';': the parse stops at the '}' at offset 22.
bool syntax_error_is_a_value() {
    const std::string text = "int main() { return 0 }\n";
    StreamCatcher catcher;
    sysy::ParseResult result = sysy::parse_text(text, "missing-semicolon.sy");
    std::string written = catcher.release();

    bool good = true;
    auto fail = [&good](const std::string& what) {
        std::cerr << "parse_text: " << what << "\n";
        good = false;
    };
    if (!written.empty()) fail("wrote to the process's streams: " + written);
    if (result.tree) fail("gave a tree");
    if (result.ok()) fail("says ok");
    if (!result.source || result.source->text() != text || result.source->name() != "missing-semicolon.sy")
        fail("did not keep the source");
    if (result.diagnostics.empty()) {
        fail("gave no diagnostic");
        return false;
    }
    const sysy::Diagnostic& d = result.diagnostics.front();
    if (d.kind != sysy::DiagnosticKind::syntax_error) fail("the first diagnostic is not a syntax error");
    if (d.severity != sysy::Severity::error) fail("the syntax error is not an error");
    // A missing ';' is reported where it belongs: right after the '0'.
    if (d.range.begin != 21 || d.range.end != 21)
        fail("the error covers " + std::to_string(d.range.begin) + ".." + std::to_string(d.range.end) +
             ", not the place after the '0' at 21");
    if (d.unexpected != "BRB") fail("unexpected is '" + d.unexpected + "', not BRB");
    if (d.fixits.size() != 1 || d.fixits[0].replacement != ";") fail("no fix-it inserting ';'");
    int errors = 0;
    for (const auto& each : result.diagnostics) errors += each.severity == sysy::Severity::error;
    if (errors != 1) fail(std::to_string(errors) + " errors, not 1");
    if (good) std::cout << "the syntax error came back as a value" << std::endl;
    return good;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: count_nodes FILE" << std::endl;
        return 2;
    }
    bool counted = counts_match(argv[1]);
    bool error_as_value = syntax_error_is_a_value();
    return counted && error_as_value ? 0 : 1;
}
