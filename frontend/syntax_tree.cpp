#include "syntax_tree.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string_view>

#define SYSY_ACCEPT_BODY(Name) \
    void Name::accept(Visitor& visitor) { visitor.visit##Name(*this); }
SYSY_NODE_CLASSES(SYSY_ACCEPT_BODY)
#undef SYSY_ACCEPT_BODY

#define SYSY_CHECK_ALIGNMENT(Name) \
    static_assert(alignof(Name) <= 8, "node memory aligns blocks to 8 bytes");
SYSY_NODE_CLASSES(SYSY_CHECK_ALIGNMENT)
#undef SYSY_CHECK_ALIGNMENT

namespace {

// The outline is assembled in a block of its own and handed to the stream
// buffer of std::cout a block at a time, when the block fills and after the
// outermost visit(): one call per block instead of several per line. Like
// std::cout itself, it serves one outline at a time.
constexpr size_t block_size = size_t(1) << 20;
constexpr size_t run = 32;  // dashes are stored a whole run at a time
char block[block_size + run];
size_t used = 0;
int open_visits = 0;

constexpr char dashes[run + 1] = "--------------------------------";

void hand_over() {
    size_t size = used;
    used = 0;
    std::cout.rdbuf()->sputn(block, static_cast<std::streamsize>(size));
}

// Appends bytes to the block; a piece larger than the block goes straight on.
void append(const char* data, size_t size) {
    if (size > block_size - used) {
        hand_over();
        if (size > block_size) {
            std::cout.rdbuf()->sputn(data, static_cast<std::streamsize>(size));
            return;
        }
    }
    std::memcpy(block + used, data, size);
    used += size;
}

// Copies a piece of a line. Most are a few bytes long, where a call of
// memcpy costs more than the copy: two overlapping fixed-size moves do it.
char* put(char* out, std::string_view piece) {
    const char* from = piece.data();
    size_t size = piece.size();
    if (size >= 8 && size <= 16) {
        std::memcpy(out, from, 8);
        std::memcpy(out + size - 8, from + size - 8, 8);
    } else if (size >= 4 && size < 8) {
        std::memcpy(out, from, 4);
        std::memcpy(out + size - 4, from + size - 4, 4);
    } else if (size > 16) {
        std::memcpy(out, from, size);
    } else if (size > 0) {
        out[0] = from[0];
        out[size / 2] = from[size / 2];
        out[size - 1] = from[size - 1];
    }
    return out + size;
}

// A line at level n is "--" written n times, the text and a newline; the
// text may come in two pieces ("id:" and the name) to spare a copy.
void line(int level, std::string_view text, std::string_view rest = "") {
    size_t dash_count = level > 0 ? 2 * static_cast<size_t>(level) : 0;
    size_t size = dash_count + text.size() + rest.size() + 1;
    if (size > block_size - used) hand_over();
    if (size > block_size) {  // only a tree nested hundreds of thousands deep
        for (; dash_count > 0; dash_count -= std::min(dash_count, run)) append(dashes, std::min(dash_count, run));
        append(text.data(), text.size());
        append(rest.data(), rest.size());
        append("\n", 1);
        return;
    }
    char* out = block + used;
    // Whole runs of dashes: the last may reach past the line, into what the
    // text overwrites or into the room the block keeps past its end.
    for (size_t done = 0; done < dash_count; done += run) std::memcpy(out + done, dashes, run);
    out = put(out + dash_count, text);
    out = put(out, rest);
    *out++ = '\n';
    used = static_cast<size_t>(out - block);
}

void number_line(int level, std::string_view prefix, int value) {
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    line(level, prefix, std::string_view(buffer, static_cast<size_t>(end - buffer)));
}

void number_line(int level, std::string_view prefix, float value) {
    // "%g" is what an ostream writes for a float under its default settings.
    char buffer[64];
    int length = std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
    line(level, prefix, std::string_view(buffer, static_cast<size_t>(length)));
}

template <class T> void visit_if(const std::shared_ptr<T>& child, int depth) {
    if (child) child->visit(depth);
}

template <class T> void visit_all(const std::vector<std::shared_ptr<T>>& children, int depth) {
    for (const auto& child : children) child->visit(depth);
}

const char* type_text(type_specifier type) {
    switch (type) {
    case TYPE_INT: return "int";
    case TYPE_FLOAT: return "float";
    case TYPE_VOID: return "void";
    }
    return "";
}

const char* op_text(relop op) {
    switch (op) {
    case OP_LE: return "<=";
    case OP_LT: return "<";
    case OP_GE: return ">=";
    case OP_GT: return ">";
    case OP_EQU: return "==";
    case OP_NE: return "!=";
    }
    return "";
}

const char* op_text(addop op) { return op == OP_ADD ? "+" : op == OP_SUB ? "-" : ""; }

const char* op_text(mulop op) {
    switch (op) {
    case OP_MUL: return "*";
    case OP_DIV: return "/";
    case OP_MOD: return "%";
    }
    return "";
}

const char* op_text(unaryop op) {
    switch (op) {
    case OP_POS: return "+";
    case OP_NEG: return "-";
    case OP_NOT: return "!";
    }
    return "";
}

// Counts the visits under way. When the outermost one ends by an exception,
// the part of its outline still in the block is dropped with it.
struct OpenVisit {
    OpenVisit() { ++open_visits; }
    ~OpenVisit() {
        if (--open_visits == 0 && std::uncaught_exceptions() > 0) used = 0;
    }
};

// Node memory hands out blocks in order, and a node's children are built
// just before it, so its subtree lies mostly just below it. Asking for those
// cache lines early overlaps the misses of the walk down the tree.
void fetch_subtree(const TreeNode* node) {
    const char* at = reinterpret_cast<const char*>(node);
    for (int line = 1; line <= 4; ++line) __builtin_prefetch(at - 64 * line);
}

// The frame every node shares: a label line, the middle part, the label
// again. The outermost visit hands its outline over when it is complete.
template <class Body> void framed(const TreeNode* node, int level, std::string_view label, Body body) {
    {
        OpenVisit open;
        fetch_subtree(node);
        line(level, label);
        body();
        line(level, label);
    }
    if (open_visits == 0) hand_over();
}

// A two-operand level: left operand, operator line (when there is one), right
// operand. `label_level` differs from `depth` only for AddExp and RelExp.
template <class Left, class Right>
void binary(const TreeNode* node, int label_level, std::string_view label, int depth, const Left& left,
            const char* op, const Right& right) {
    framed(node, label_level, label, [&] {
        if (left) {
            left->visit(depth + 1);
            if (op) line(depth + 1, op);
        }
        right->visit(depth + 1);
    });
}

}  // namespace

// ---- Declarations ----

void CompUnit::visit(int d) {
    framed(this, d, "CompUnit", [&] { visit_all(declDefList, d + 1); });
}

void DeclDef::visit(int d) {
    framed(this, d, "DeclDef", [&] {
        if (constDecl) constDecl->visit(d + 1);
        else if (varDecl) varDecl->visit(d + 1);
        else funcDef->visit(d + 1);
    });
}

void ConstDecl::visit(int d) {
    framed(this, d, "ConstDecl", [&] {
        defType->visit(d + 1);
        visit_all(constDefList, d + 1);
    });
}

void ConstDefList::visit(int d) {
    framed(this, d, "ConstDefList", [&] { visit_all(constDefList, d + 1); });
}

void ConstDef::visit(int d) {
    framed(this, d, "ConstDef", [&] {
        line(d + 1, "id:", identifier);
        visit_all(constExpList, d + 1);
        constInitVal->visit(d + 1);
    });
}

void ConstExpList::visit(int d) {
    framed(this, d, "ConstExpList", [&] { visit_all(constExpList, d + 1); });
}

void ConstInitVal::visit(int d) {
    framed(this, d, "ConstInitVal", [&] {
        if (constExp) constExp->visit(d + 1);
        else visit_all(constInitValList, d + 1);
    });
}

void ConstInitValList::visit(int d) {
    framed(this, d, "ConstInitValList", [&] { visit_all(constInitValList, d + 1); });
}

void VarDecl::visit(int d) {
    framed(this, d, "VarDecl", [&] {
        defType->visit(d + 1);
        visit_all(varDefList, d + 1);
    });
}

void VarDef::visit(int d) {
    framed(this, d, "VarDef", [&] {
        line(d + 1, "id:", identifier);
        visit_all(constExpList, d + 1);
        visit_if(initVal, d + 1);
    });
}

void VarDefList::visit(int d) {
    framed(this, d, "VarDefList", [&] { visit_all(varDefList, d + 1); });
}

void InitVal::visit(int d) {
    framed(this, d, "InitVal", [&] {
        if (exp) exp->visit(d + 1);
        else visit_all(initValList, d + 1);
    });
}

void InitValList::visit(int d) {
    framed(this, d, "InitValList", [&] { visit_all(initValList, d + 1); });
}

void FuncDef::visit(int d) {
    framed(this, d, "FuncDef", [&] {
        defType->visit(d + 1);
        line(d + 1, "id:", identifier);
        visit_if(funcFParams, d + 1);
        block->visit(d + 1);
    });
}

void DefType::visit(int d) {
    framed(this, d, "DefType", [&] { line(d + 1, type_text(type)); });
}

void FuncFParams::visit(int d) {
    // The label's spelling is part of the established output format.
    framed(this, d, "FuncFParamas", [&] { visit_all(funcFParamList, d + 1); });
}

void FuncFParam::visit(int d) {
    framed(this, d, "FuncFParam", [&] {
        defType->visit(d + 1);
        line(d + 1, "id:", identifier);
        visit_all(expList, d + 1);
    });
}

// ---- Statements ----

void Block::visit(int d) {
    framed(this, d, "Block", [&] { visit_all(blockItemList, d + 1); });
}

void BlockItemList::visit(int d) {
    framed(this, d, "BlockItemList", [&] { visit_all(blockItemList, d + 1); });
}

void BlockItem::visit(int d) {
    framed(this, d, "BlockItem", [&] {
        if (constDecl) constDecl->visit(d + 1);
        else if (varDecl) varDecl->visit(d + 1);
        else visit_if(stmt, d + 1);
    });
}

void Stmt::visit(int d) {
    framed(this, d, "Stmt", [&] {
        if (exp) exp->visit(d + 1);
        else if (assignStmt) assignStmt->visit(d + 1);
        else if (block) block->visit(d + 1);
        else if (selectStmt) selectStmt->visit(d + 1);
        else if (iterationStmt) iterationStmt->visit(d + 1);
        else if (breakStmt) breakStmt->visit(d + 1);
        else if (continueStmt) continueStmt->visit(d + 1);
        else visit_if(returnStmt, d + 1);
    });
}

void AssignStmt::visit(int d) {
    framed(this, d, "AssignStmt", [&] {
        lVal->visit(d + 1);
        exp->visit(d + 1);
    });
}

void SelectStmt::visit(int d) {
    framed(this, d, "SelectStmt", [&] {
        cond->visit(d + 1);
        visit_if(ifStmt, d + 1);
        visit_if(elseStmt, d + 1);
    });
}

void IterationStmt::visit(int d) {
    framed(this, d, "IterationStmt", [&] {
        cond->visit(d + 1);
        visit_if(stmt, d + 1);
    });
}

void BreakStmt::visit(int d) {
    framed(this, d, "BreakStmt", [] {});
}

void ContinueStmt::visit(int d) {
    framed(this, d, "ContinueStmt", [] {});
}

void ReturnStmt::visit(int d) {
    framed(this, d, "ReturnStmt", [&] { visit_if(exp, d + 1); });
}

// ---- Expressions ----

void Exp::visit(int d) {
    framed(this, d, "Exp", [&] { addExp->visit(d + 1); });
}

void Cond::visit(int d) {
    framed(this, d, "Cond", [&] { lOrExp->visit(d + 1); });
}

void ConstExp::visit(int d) {
    framed(this, d, "ConstExp", [&] { addExp->visit(d + 1); });
}

void LVal::visit(int d) {
    framed(this, d, "LVal", [&] {
        line(d + 1, "id:", identifier);
        visit_all(expList, d + 1);
    });
}

void PrimaryExp::visit(int d) {
    framed(this, d, "PrimaryExp", [&] {
        if (exp) exp->visit(d + 1);
        else if (lVal) lVal->visit(d + 1);
        else number->visit(d + 1);
    });
}

void Number::visit(int d) {
    framed(this, d, "Number", [&] {
        if (type == TYPE_FLOAT) number_line(d + 1, "float:", floatNum);
        else number_line(d + 1, "int:", intNum);
    });
}

void UnaryExp::visit(int d) {
    framed(this, d, "UnaryExp", [&] {
        if (primaryExp) {
            primaryExp->visit(d + 1);
        } else if (funcRParams) {
            line(d + 1, "id:", identifier);
            funcRParams->visit(d + 1);
        } else if (unaryOp) {
            unaryOp->visit(d + 1);
            unaryExp->visit(d + 1);
        } else if (!identifier.empty()) {
            line(d + 1, "id:", identifier);
        } else {
            line(d + 1, "stringConst:", stringConst);
        }
    });
}

void UnaryOp::visit(int d) {
    framed(this, d, "UnaryOp", [&] { line(d + 1, op_text(op)); });
}

void FuncRParams::visit(int d) {
    framed(this, d, "FuncRParams", [&] { visit_all(expList, d + 1); });
}

void ParamArrayExpList::visit(int d) {
    framed(this, d, "ParamArrayExpList", [&] { visit_all(expList, d + 1); });
}

void MulExp::visit(int d) {
    binary(this, d, "MulExp", d, mulExp, op_text(op), unaryExp);
}

// AddExp and RelExp put their own label lines one level deeper than the rest.
void AddExp::visit(int d) {
    binary(this, d + 1, "AddExp", d, addExp, op_text(op), mulExp);
}

void RelExp::visit(int d) {
    binary(this, d + 1, "RelExp", d, relExp, op_text(op), addExp);
}

void EqExp::visit(int d) {
    binary(this, d, "EqExp", d, eqExp, op_text(op), relExp);
}

void LAndExp::visit(int d) {
    binary(this, d, "LAndExp", d, lAndExp, nullptr, eqExp);
}

void LOrExp::visit(int d) {
    binary(this, d, "LOrExp", d, lOrExp, nullptr, lAndExp);
}
