// The syntax tree: one class per grammar nonterminal, printed as an indented
// outline by visit() and handed to later stages through accept().
#ifndef SYSY_SYNTAX_TREE_H
#define SYSY_SYNTAX_TREE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "node_memory.h"
#include "nodes.def"
#include "source_range.h"

enum type_specifier { TYPE_INT, TYPE_FLOAT, TYPE_VOID };
enum relop { OP_LE, OP_LT, OP_GE, OP_GT, OP_EQU, OP_NE };
enum addop { OP_ADD, OP_SUB };
enum mulop { OP_MUL, OP_DIV, OP_MOD };
enum unaryop { OP_POS, OP_NEG, OP_NOT };

#define SYSY_DECLARE_CLASS(Name) class Name;
SYSY_NODE_CLASSES(SYSY_DECLARE_CLASS)
#undef SYSY_DECLARE_CLASS

// Which class a node is, one enumerator per class in the order of
// nodes.def, as clang's Stmt::StmtClass: node.node_kind() == NodeKind::AddExp.
// (The five classes with one member out of several set also have a kind()
// of their own, which says which member that is.)
enum class NodeKind : uint8_t {
#define SYSY_KIND_ENUMERATOR(Name) Name,
    SYSY_NODE_CLASSES(SYSY_KIND_ENUMERATOR)
#undef SYSY_KIND_ENUMERATOR
};

constexpr int node_kind_count = 0
#define SYSY_KIND_COUNT(Name) +1
    SYSY_NODE_CLASSES(SYSY_KIND_COUNT)
#undef SYSY_KIND_COUNT
    ;

// The class's name, "AddExp" (as the class is spelled, also for
// FuncFParams, whose outline label differs).
const char* node_kind_name(NodeKind kind);

// One operation per node class, in dispatch-slot order. accept() calls the
// one for the node's own class; walking into children is up to the visitor.
class Visitor {
public:
#define SYSY_VISIT_OPERATION(Name) virtual void visit##Name(::Name& node) = 0;
    SYSY_NODE_CLASSES(SYSY_VISIT_OPERATION)
#undef SYSY_VISIT_OPERATION
    virtual ~Visitor() {}
};

class TreeNode {
public:
    // Writes this node's outline to std::cout, its own lines at `depth`.
    virtual void visit(int depth) = 0;
    virtual void accept(Visitor& visitor) = 0;
    virtual ~TreeNode() {}
    // The node's own class.
    virtual NodeKind node_kind() const = 0;

    // From the first byte of the node's first token to the end of its last.
    // A node of no token (an empty list) has begin == end, at the end of the
    // token before it.
    SourceRange range;

    // Nodes live in node memory; `delete` gives a node back with its size.
    static void* operator new(size_t size) { return node_memory::allocate(size); }
    static void operator delete(void* node, size_t size) noexcept { node_memory::deallocate(node, size); }
};

// What every node class declares. Destroying a node hands its children to a
// loop instead of destroying them from inside its own destructor, so that
// releasing a tree never recurses, however deep it is.
#define SYSY_NODE_OPERATIONS(Name)                                         \
    ~Name() override;                                                      \
    void visit(int depth) override;                                        \
    void accept(Visitor& visitor) override;                                \
    static constexpr NodeKind class_kind = NodeKind::Name;                 \
    NodeKind node_kind() const override { return NodeKind::Name; }

template <class T> using Handle = std::shared_ptr<T>;
template <class T> using HandleList = std::vector<std::shared_ptr<T>>;

// The node as class T, or null when it is of another class (or null), as
// clang's dyn_cast: if (auto* call = node_cast<UnaryExp>(node)) ...
template <class T> T* node_cast(TreeNode* node) {
    return node && node->node_kind() == T::class_kind ? static_cast<T*>(node) : nullptr;
}
template <class T> const T* node_cast(const TreeNode* node) {
    return node && node->node_kind() == T::class_kind ? static_cast<const T*>(node) : nullptr;
}
// Whether the node is of class T, as clang's isa.
template <class T> bool node_is(const TreeNode& node) { return node.node_kind() == T::class_kind; }

// ---- Declarations ----
// Each class's range is given as the text it covers.

// The whole program: from its first top-level item to its last.
class CompUnit : public TreeNode {
public:
    HandleList<DeclDef> declDefList;  // the top-level items
    SYSY_NODE_OPERATIONS(CompUnit)
};

// One top-level item: exactly one member is set.
class DeclDef : public TreeNode {
public:
    Handle<ConstDecl> constDecl;
    Handle<VarDecl> varDecl;
    Handle<FuncDef> funcDef;

    enum class Kind { ConstDecl, VarDecl, FuncDef };
    Kind kind() const { return constDecl ? Kind::ConstDecl : varDecl ? Kind::VarDecl : Kind::FuncDef; }
    SYSY_NODE_OPERATIONS(DeclDef)
};

// `const int a = 1, b[2] = {1, 2};`, from `const` to `;`.
class ConstDecl : public TreeNode {
public:
    Handle<DefType> defType;
    HandleList<ConstDef> constDefList;
    SYSY_NODE_OPERATIONS(ConstDecl)
};

// (list node: collects a repetition while the parser works, never in a tree)
class ConstDefList : public TreeNode {
public:
    HandleList<ConstDef> constDefList;
    SYSY_NODE_OPERATIONS(ConstDefList)
};

// One constant, `b[2] = {1, 2}`: from its name to the end of its value.
class ConstDef : public TreeNode {
public:
    std::string identifier;
    HandleList<ConstExp> constExpList;  // the array dimensions; empty for a scalar
    Handle<ConstInitVal> constInitVal;
    SYSY_NODE_OPERATIONS(ConstDef)
};

// (list node)
class ConstExpList : public TreeNode {
public:
    HandleList<ConstExp> constExpList;
    SYSY_NODE_OPERATIONS(ConstExpList)
};

// A constant's value: an expression (`constExp`) or a braced list
// (`constInitValList`, empty for `{}`), braces included.
class ConstInitVal : public TreeNode {
public:
    Handle<ConstExp> constExp;
    HandleList<ConstInitVal> constInitValList;
    SYSY_NODE_OPERATIONS(ConstInitVal)
};

// (list node)
class ConstInitValList : public TreeNode {
public:
    HandleList<ConstInitVal> constInitValList;
    SYSY_NODE_OPERATIONS(ConstInitValList)
};

// `int a, b[2] = {1};`, from the type to `;`.
class VarDecl : public TreeNode {
public:
    Handle<DefType> defType;
    HandleList<VarDef> varDefList;
    SYSY_NODE_OPERATIONS(VarDecl)
};

// One variable, from its name to the end of its dimensions or its value.
class VarDef : public TreeNode {
public:
    std::string identifier;
    HandleList<ConstExp> constExpList;  // the array dimensions; empty for a scalar
    Handle<InitVal> initVal;            // empty without `=`
    SYSY_NODE_OPERATIONS(VarDef)
};

// (list node)
class VarDefList : public TreeNode {
public:
    HandleList<VarDef> varDefList;
    SYSY_NODE_OPERATIONS(VarDefList)
};

// A variable's value: an expression (`exp`) or a braced list
// (`initValList`, empty for `{}`), braces included.
class InitVal : public TreeNode {
public:
    Handle<Exp> exp;
    HandleList<InitVal> initValList;
    SYSY_NODE_OPERATIONS(InitVal)
};

// (list node)
class InitValList : public TreeNode {
public:
    HandleList<InitVal> initValList;
    SYSY_NODE_OPERATIONS(InitValList)
};

// A function, from its type to its closing brace.
class FuncDef : public TreeNode {
public:
    Handle<DefType> defType;
    std::string identifier;
    Handle<FuncFParams> funcFParams;  // empty for `()`
    Handle<Block> block;
    SYSY_NODE_OPERATIONS(FuncDef)
};

// `int`, `float` or `void`: the keyword.
class DefType : public TreeNode {
public:
    type_specifier type;
    SYSY_NODE_OPERATIONS(DefType)
};

// The parameters, at least one, without the parentheses.
class FuncFParams : public TreeNode {
public:
    HandleList<FuncFParam> funcFParamList;
    SYSY_NODE_OPERATIONS(FuncFParams)
};

// One parameter, from its type to its name or its last `]`.
class FuncFParam : public TreeNode {
public:
    Handle<DefType> defType;
    std::string identifier;
    bool isArray;          // `a[]...`
    HandleList<Exp> expList;  // the dimensions after the first `[]`
    SYSY_NODE_OPERATIONS(FuncFParam)
};

// ---- Statements ----

// `{ ... }`, braces included.
class Block : public TreeNode {
public:
    HandleList<BlockItem> blockItemList;
    SYSY_NODE_OPERATIONS(Block)
};

// (list node)
class BlockItemList : public TreeNode {
public:
    HandleList<BlockItem> blockItemList;
    SYSY_NODE_OPERATIONS(BlockItemList)
};

// One item of a block: at most one member is set, none for the empty
// statement `;` (whose range is the `;`).
class BlockItem : public TreeNode {
public:
    Handle<ConstDecl> constDecl;
    Handle<VarDecl> varDecl;
    Handle<Stmt> stmt;  // empty for the empty statement ";"

    enum class Kind { ConstDecl, VarDecl, Stmt, Empty };
    Kind kind() const {
        return constDecl ? Kind::ConstDecl : varDecl ? Kind::VarDecl : stmt ? Kind::Stmt : Kind::Empty;
    }
    SYSY_NODE_OPERATIONS(BlockItem)
};

// A statement other than `;`: exactly one member is set, `exp` for an
// expression statement (whose range ends with its `;`).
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

    enum class Kind { Exp, Assign, Block, Select, Iteration, Break, Continue, Return };
    Kind kind() const {
        return exp ? Kind::Exp
               : assignStmt ? Kind::Assign
               : block ? Kind::Block
               : selectStmt ? Kind::Select
               : iterationStmt ? Kind::Iteration
               : breakStmt ? Kind::Break
               : continueStmt ? Kind::Continue
                              : Kind::Return;
    }
    SYSY_NODE_OPERATIONS(Stmt)
};

// `lVal = exp;`, to the `;`.
class AssignStmt : public TreeNode {
public:
    Handle<LVal> lVal;
    Handle<Exp> exp;
    SYSY_NODE_OPERATIONS(AssignStmt)
};

// `if (cond) ifStmt else elseStmt`, from `if` to the end of its last branch.
class SelectStmt : public TreeNode {
public:
    Handle<Cond> cond;
    Handle<Stmt> ifStmt;    // empty when it is `;`
    Handle<Stmt> elseStmt;  // empty when it is `;` or missing
    SYSY_NODE_OPERATIONS(SelectStmt)
};

// `while (cond) stmt`, from `while` to the end of its body.
class IterationStmt : public TreeNode {
public:
    Handle<Cond> cond;
    Handle<Stmt> stmt;  // empty for a `;` body
    SYSY_NODE_OPERATIONS(IterationStmt)
};

// `break;`
class BreakStmt : public TreeNode {
public:
    SYSY_NODE_OPERATIONS(BreakStmt)
};

// `continue;`
class ContinueStmt : public TreeNode {
public:
    SYSY_NODE_OPERATIONS(ContinueStmt)
};

// `return exp;`, to the `;`.
class ReturnStmt : public TreeNode {
public:
    Handle<Exp> exp;  // empty for `return;`
    SYSY_NODE_OPERATIONS(ReturnStmt)
};

// ---- Expressions ----
// An expression node covers its operands and operators, from the first
// byte of its leftmost operand to the end of its rightmost one; a node that
// wraps a single child covers what the child covers, except PrimaryExp's
// `( exp )`, which includes the parentheses.

// An expression.
class Exp : public TreeNode {
public:
    Handle<AddExp> addExp;
    SYSY_NODE_OPERATIONS(Exp)
};

// The condition of `if` and `while`, without the parentheses.
class Cond : public TreeNode {
public:
    Handle<LOrExp> lOrExp;
    SYSY_NODE_OPERATIONS(Cond)
};

// A variable, `a[i][j]`: from its name to its last `]`.
class LVal : public TreeNode {
public:
    std::string identifier;
    HandleList<Exp> expList;  // the indices
    SYSY_NODE_OPERATIONS(LVal)
};

// Exactly one member is set; `exp` for `( exp )`.
class PrimaryExp : public TreeNode {
public:
    Handle<Exp> exp;
    Handle<LVal> lVal;
    Handle<Number> number;

    enum class Kind { Parenthesized, LVal, Number };
    Kind kind() const { return exp ? Kind::Parenthesized : lVal ? Kind::LVal : Kind::Number; }
    SYSY_NODE_OPERATIONS(PrimaryExp)
};

// A literal: `intNum` when `type` is TYPE_INT, `floatNum` when TYPE_FLOAT
// (the float nearest to the literal as written, as strtof reads it).
class Number : public TreeNode {
public:
    type_specifier type;
    int intNum;
    float floatNum;
    SYSY_NODE_OPERATIONS(Number)
};

// One of four forms: `primaryExp`; a call `identifier(funcRParams)`
// (`funcRParams` empty for `f()`); `unaryOp` applied to `unaryExp`; a string
// literal `stringConst`, quotes included.
class UnaryExp : public TreeNode {
public:
    Handle<PrimaryExp> primaryExp;
    std::string identifier;
    Handle<FuncRParams> funcRParams;
    Handle<UnaryOp> unaryOp;
    Handle<UnaryExp> unaryExp;
    std::string stringConst;

    enum class Kind { Primary, Call, Unary, String };
    Kind kind() const {
        return primaryExp ? Kind::Primary
               : unaryOp ? Kind::Unary
               : (funcRParams || !identifier.empty()) ? Kind::Call
                                                       : Kind::String;
    }
    SYSY_NODE_OPERATIONS(UnaryExp)
};

// `+`, `-` or `!`.
class UnaryOp : public TreeNode {
public:
    unaryop op;
    SYSY_NODE_OPERATIONS(UnaryOp)
};

// The arguments of a call, at least one, without the parentheses.
class FuncRParams : public TreeNode {
public:
    HandleList<Exp> expList;
    SYSY_NODE_OPERATIONS(FuncRParams)
};

// (list node)
class ParamArrayExpList : public TreeNode {
public:
    HandleList<Exp> expList;
    SYSY_NODE_OPERATIONS(ParamArrayExpList)
};

// The two-operand levels hold the right (or only) operand first and the left
// operand, a node of their own class, second; they chain to the left:
// `a - b - c` is an AddExp whose addExp holds `a - b` and whose mulExp `c`.
// With a single operand only the first member is set and `op` and
// `opOffset` mean nothing. `opOffset` is not one of the members nodes.def
// lists (as `range` is not): a position, not part of what the node says.

// `mulExp op unaryExp` (`*`, `/`, `%`), or only `unaryExp`.
class MulExp : public TreeNode {
public:
    Handle<UnaryExp> unaryExp;
    Handle<MulExp> mulExp;
    mulop op;
    uint32_t opOffset;  // the operator's first byte in the file as written
    SYSY_NODE_OPERATIONS(MulExp)
};

// `addExp op mulExp` (`+`, `-`), or only `mulExp`.
class AddExp : public TreeNode {
public:
    Handle<MulExp> mulExp;
    Handle<AddExp> addExp;
    addop op;
    uint32_t opOffset;  // the operator's first byte in the file as written
    SYSY_NODE_OPERATIONS(AddExp)
};

// `relExp op addExp` (`<`, `>`, `<=`, `>=`), or only `addExp`.
class RelExp : public TreeNode {
public:
    Handle<AddExp> addExp;
    Handle<RelExp> relExp;
    relop op;
    uint32_t opOffset;  // the operator's first byte in the file as written
    SYSY_NODE_OPERATIONS(RelExp)
};

// `eqExp op relExp` (`==`, `!=`), or only `relExp`.
class EqExp : public TreeNode {
public:
    Handle<RelExp> relExp;
    Handle<EqExp> eqExp;
    relop op;
    uint32_t opOffset;  // the operator's first byte in the file as written
    SYSY_NODE_OPERATIONS(EqExp)
};

// `lAndExp && eqExp`, or only `eqExp`.
class LAndExp : public TreeNode {
public:
    Handle<EqExp> eqExp;
    Handle<LAndExp> lAndExp;
    uint32_t opOffset;  // the operator's first byte in the file as written
    SYSY_NODE_OPERATIONS(LAndExp)
};

// `lOrExp || lAndExp`, or only `lAndExp`.
class LOrExp : public TreeNode {
public:
    Handle<LAndExp> lAndExp;
    Handle<LOrExp> lOrExp;
    uint32_t opOffset;  // the operator's first byte in the file as written
    SYSY_NODE_OPERATIONS(LOrExp)
};

// A dimension or a constant's value.
class ConstExp : public TreeNode {
public:
    Handle<AddExp> addExp;
    SYSY_NODE_OPERATIONS(ConstExp)
};

#endif
