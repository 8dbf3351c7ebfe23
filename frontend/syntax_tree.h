// The syntax tree: one class per grammar nonterminal, printed as an indented
// outline by visit() and handed to later stages through accept().
#ifndef SYSY_SYNTAX_TREE_H
#define SYSY_SYNTAX_TREE_H

#include <memory>
#include <string>
#include <vector>

#include "node_memory.h"
#include "nodes.def"

// Describes a SysY program as a tree of plain nodes that hold their children through shared
// handles. Each node class derives from TreeNode and can be read in two ways: visit() prints it,
// and accept() passes it to a Visitor, which decides itself how to go on to the children.
// Alternatives of one grammar rule are separate handles in the same node, so a reader finds the
// case by testing which handle is set. Links lead only downwards, so a walker has to carry any
// context from the parents itself.
enum type_specifier { TYPE_INT, TYPE_FLOAT, TYPE_VOID };
enum relop { OP_LE, OP_LT, OP_GE, OP_GT, OP_EQU, OP_NE };
enum addop { OP_ADD, OP_SUB };
enum mulop { OP_MUL, OP_DIV, OP_MOD };
enum unaryop { OP_POS, OP_NEG, OP_NOT };

#define SYSY_DECLARE_CLASS(Name) class Name;
// Declared ahead because the rules refer to each other in a circle (Exp, AddExp, MulExp, UnaryExp,
// PrimaryExp, then Exp again); a handle member may name a class that is not complete yet.
SYSY_NODE_CLASSES(SYSY_DECLARE_CLASS)
#undef SYSY_DECLARE_CLASS

// One operation per node class, in dispatch-slot order. accept() calls the
// one for the node's own class; walking into children is up to the visitor.
class Visitor {
public:
#define SYSY_VISIT_OPERATION(Name) virtual void visit##Name(Name& node) = 0;
    // Pure virtual, so a class added to the list keeps a visitor from being instantiated until it
    // handles the new node.
    SYSY_NODE_CLASSES(SYSY_VISIT_OPERATION)
#undef SYSY_VISIT_OPERATION
    virtual ~Visitor() {}
};

class TreeNode {
public:
    // Writes this node's outline to std::cout, its own lines at `depth`.
    virtual void visit(int depth) = 0;
    virtual void accept(Visitor& visitor) = 0;
    // Virtual so that deleting through a TreeNode pointer runs the real class's destructor and
    // passes operator delete that class's size, not TreeNode's.
    virtual ~TreeNode() {}

    // Nodes live in node memory; `delete` gives a node back with its size.
    static void* operator new(size_t size) { return node_memory::allocate(size); }
    static void operator delete(void* node, size_t size) noexcept { node_memory::deallocate(node, size); }
};

// The two overrides every node class has; their bodies are in syntax_tree.cpp.
#define SYSY_NODE_OPERATIONS       \
    void visit(int depth) override; \
    void accept(Visitor& visitor) override;

template <class T> using Handle = std::shared_ptr<T>;
// Copying a list copies handles, not nodes: both lists then share the same children.
template <class T> using HandleList = std::vector<std::shared_ptr<T>>;

// ---- Declarations ----

class CompUnit : public TreeNode {
public:
    HandleList<DeclDef> declDefList;
    SYSY_NODE_OPERATIONS
};

class DeclDef : public TreeNode {
public:
    Handle<ConstDecl> constDecl;
    Handle<VarDecl> varDecl;
    Handle<FuncDef> funcDef;
    SYSY_NODE_OPERATIONS
};

class ConstDecl : public TreeNode {
public:
    Handle<DefType> defType;
    HandleList<ConstDef> constDefList;
    SYSY_NODE_OPERATIONS
};

class ConstDefList : public TreeNode {
public:
    HandleList<ConstDef> constDefList;
    SYSY_NODE_OPERATIONS
};

class ConstDef : public TreeNode {
public:
    std::string identifier;
    // One entry for each array dimension: two for a[2][3], none for a scalar.
    HandleList<ConstExp> constExpList;
    Handle<ConstInitVal> constInitVal;
    SYSY_NODE_OPERATIONS
};

class ConstExpList : public TreeNode {
public:
    HandleList<ConstExp> constExpList;
    SYSY_NODE_OPERATIONS
};

// Either a single expression or a braced list, nested to any depth: {1, {2, 3}} is a list of two,
// the first element with constExp set, the second again a list of two. Test constExp rather than
// the list's size, since {} has no elements either.
class ConstInitVal : public TreeNode {
public:
    Handle<ConstExp> constExp;
    HandleList<ConstInitVal> constInitValList;
    SYSY_NODE_OPERATIONS
};

class ConstInitValList : public TreeNode {
public:
    HandleList<ConstInitVal> constInitValList;
    SYSY_NODE_OPERATIONS
};

class VarDecl : public TreeNode {
public:
    Handle<DefType> defType;
    HandleList<VarDef> varDefList;
    SYSY_NODE_OPERATIONS
};

class VarDef : public TreeNode {
public:
    std::string identifier;
    HandleList<ConstExp> constExpList;
    Handle<InitVal> initVal;
    SYSY_NODE_OPERATIONS
};

class VarDefList : public TreeNode {
public:
    HandleList<VarDef> varDefList;
    SYSY_NODE_OPERATIONS
};

class InitVal : public TreeNode {
public:
    Handle<Exp> exp;
    HandleList<InitVal> initValList;
    SYSY_NODE_OPERATIONS
};

class InitValList : public TreeNode {
public:
    HandleList<InitVal> initValList;
    SYSY_NODE_OPERATIONS
};

class FuncDef : public TreeNode {
public:
    Handle<DefType> defType;
    std::string identifier;
    Handle<FuncFParams> funcFParams;
    Handle<Block> block;
    SYSY_NODE_OPERATIONS
};

class DefType : public TreeNode {
public:
    type_specifier type;
    SYSY_NODE_OPERATIONS
};

class FuncFParams : public TreeNode {
public:
    HandleList<FuncFParam> funcFParamList;
    SYSY_NODE_OPERATIONS
};

class FuncFParam : public TreeNode {
public:
    Handle<DefType> defType;
    std::string identifier;
    // Needed beside expList because the first dimension of an array parameter is written empty:
    // "int a[]" has no dimension expression to store, and without the flag would look like "int
    // a".
    bool isArray;
    HandleList<Exp> expList;
    SYSY_NODE_OPERATIONS
};

// ---- Statements ----

class Block : public TreeNode {
public:
    HandleList<BlockItem> blockItemList;
    SYSY_NODE_OPERATIONS
};

class BlockItemList : public TreeNode {
public:
    HandleList<BlockItem> blockItemList;
    SYSY_NODE_OPERATIONS
};

// All three handles are null for ";", so a walker must not take the last one as set after ruling
// out the other two.
class BlockItem : public TreeNode {
public:
    Handle<ConstDecl> constDecl;
    Handle<VarDecl> varDecl;
    Handle<Stmt> stmt;  // empty for the empty statement ";"
    SYSY_NODE_OPERATIONS
};

class Stmt : public TreeNode {
public:
    Handle<Exp> exp;
    Handle<AssignStmt> assignStmt;
    Handle<Block> block;
    Handle<SelectStmt> selectStmt;
    Handle<IterationStmt> iterationStmt;
    Handle<BreakStmt> breakStmt;
    Handle<ContinueStmt> continueStmt;
    Handle<ReturnStmt> returnStmt;
    SYSY_NODE_OPERATIONS
};

class AssignStmt : public TreeNode {
public:
    Handle<LVal> lVal;
    Handle<Exp> exp;
    SYSY_NODE_OPERATIONS
};

class SelectStmt : public TreeNode {
public:
    Handle<Cond> cond;
    Handle<Stmt> ifStmt;
    Handle<Stmt> elseStmt;
    SYSY_NODE_OPERATIONS
};

class IterationStmt : public TreeNode {
public:
    Handle<Cond> cond;
    Handle<Stmt> stmt;
    SYSY_NODE_OPERATIONS
};

// Carries no link to its loop; a visitor that needs it must remember the enclosing IterationStmt
// while walking.
class BreakStmt : public TreeNode {
public:
    SYSY_NODE_OPERATIONS
};

class ContinueStmt : public TreeNode {
public:
    SYSY_NODE_OPERATIONS
};

class ReturnStmt : public TreeNode {
public:
    Handle<Exp> exp;
    SYSY_NODE_OPERATIONS
};

// ---- Expressions ----

class Exp : public TreeNode {
public:
    Handle<AddExp> addExp;
    SYSY_NODE_OPERATIONS
};

// Starts at the "||" level, while Exp starts at AddExp: comparisons and logical operators can
// therefore stand only under a condition.
class Cond : public TreeNode {
public:
    Handle<LOrExp> lOrExp;
    SYSY_NODE_OPERATIONS
};

class LVal : public TreeNode {
public:
    std::string identifier;
    HandleList<Exp> expList;
    SYSY_NODE_OPERATIONS
};

class PrimaryExp : public TreeNode {
public:
    Handle<Exp> exp;
    Handle<LVal> lVal;
    Handle<Number> number;
    SYSY_NODE_OPERATIONS
};

class Number : public TreeNode {
public:
    // Tells which of the two values below to read; they are separate fields, not a union.
    type_specifier type;
    int intNum;
    float floatNum;
    SYSY_NODE_OPERATIONS
};

// Prefix operators nest through unaryExp: -!x is OP_NEG over a UnaryExp with OP_NOT, over one
// whose primaryExp is x. The strings cannot be null, so their cases are told by empty().
class UnaryExp : public TreeNode {
public:
    Handle<PrimaryExp> primaryExp;
    std::string identifier;
    Handle<FuncRParams> funcRParams;
    Handle<UnaryOp> unaryOp;
    Handle<UnaryExp> unaryExp;
    std::string stringConst;
    SYSY_NODE_OPERATIONS
};

class UnaryOp : public TreeNode {
public:
    unaryop op;
    SYSY_NODE_OPERATIONS
};

class FuncRParams : public TreeNode {
public:
    HandleList<Exp> expList;
    SYSY_NODE_OPERATIONS
};

class ParamArrayExpList : public TreeNode {
public:
    HandleList<Exp> expList;
    SYSY_NODE_OPERATIONS
};

// The two-operand levels hold the right (or only) operand first and the left
// operand, a node of their own class, second.

class MulExp : public TreeNode {
public:
    Handle<UnaryExp> unaryExp;
    Handle<MulExp> mulExp;
    mulop op;
    SYSY_NODE_OPERATIONS
};

// The chain leans left: a - b + c is OP_ADD with c in mulExp, and its addExp is OP_SUB with b in
// mulExp and a node for a alone below. Evaluating in source order means going down addExp first.
class AddExp : public TreeNode {
public:
    Handle<MulExp> mulExp;
    Handle<AddExp> addExp;
    // Has a meaning only when addExp is set; a lone operand has no operator.
    addop op;
    SYSY_NODE_OPERATIONS
};

class RelExp : public TreeNode {
public:
    Handle<AddExp> addExp;
    Handle<RelExp> relExp;
    relop op;
    SYSY_NODE_OPERATIONS
};

class EqExp : public TreeNode {
public:
    Handle<RelExp> relExp;
    Handle<EqExp> eqExp;
    relop op;
    SYSY_NODE_OPERATIONS
};

class LAndExp : public TreeNode {
public:
    Handle<EqExp> eqExp;
    Handle<LAndExp> lAndExp;
    SYSY_NODE_OPERATIONS
};

// Needs no operator field, as the class itself stands for "||"; a || b && c has the whole "&&"
// node in lAndExp and a in lOrExp.
class LOrExp : public TreeNode {
public:
    Handle<LAndExp> lAndExp;
    Handle<LOrExp> lOrExp;
    SYSY_NODE_OPERATIONS
};

// Same shape as Exp, but a class of its own, so a visitor can tell where a constant is required.
class ConstExp : public TreeNode {
public:
    Handle<AddExp> addExp;
    SYSY_NODE_OPERATIONS
};

#endif
