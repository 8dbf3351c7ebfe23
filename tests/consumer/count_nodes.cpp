// count_nodes FILE: parses FILE with the installed front end, walks the whole
// tree with a visitor of its own and checks how many nodes of each class it
// met against the counts of the bundled program.sy.
#include <sysy-frontend/driver.h>
#include <sysy-frontend/recursive_visitor.h>

#include <iostream>
#include <map>
#include <memory>
#include <string>

namespace {

// Counts every node by its class and descends into all of its children.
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: count_nodes FILE" << std::endl;
        return 2;
    }
    driver front_end;
    // The stage owns the tree it gets; this one is shallow enough to free
    // on the ordinary stack.
    std::unique_ptr<CompUnit> tree(front_end.parse(argv[1]));
    if (!tree) return 1;

    NodeCounter counter;
    tree->accept(counter);

    if (counter.counts == expected) {
        std::cout << "all " << counter.counts.size() << " node classes counted as expected" << std::endl;
        return 0;
    }
    for (const auto& [name, count] : counter.counts) {
        auto want = expected.find(name);
        if (want == expected.end()) std::cerr << name << ": counted " << count << ", not in the table\n";
        else if (want->second != count)
            std::cerr << name << ": counted " << count << ", expected " << want->second << "\n";
    }
    std::cerr << "the counts differ from the table" << std::endl;
    return 1;
}
