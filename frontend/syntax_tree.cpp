#include "syntax_tree.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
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

// Lines go straight to the stream buffer of std::cout, without a flush: the
// outline is written in one go and the caller flushes after it.
void put(std::string_view text) {
    std::cout.rdbuf()->sputn(text.data(), static_cast<std::streamsize>(text.size()));
}

// A line at level n is "--" written n times, the text and a newline; the
// text may come in two pieces ("id:" and the name) to spare a copy.
void line(int level, std::string_view text, std::string_view rest = {}) {
    static const std::string_view dashes =
        "----------------------------------------------------------------"
        "----------------------------------------------------------------";
    for (long long left = 2LL * level; left > 0; left -= static_cast<long long>(dashes.size()))
        put(dashes.substr(0, static_cast<size_t>(std::min<long long>(left, dashes.size()))));
    put(text);
    put(rest);
    put("\n");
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

// The frame every node shares: a label line, the middle part, the label again.
template <class Body> void framed(int level, std::string_view label, Body body) {
    line(level, label);
    body();
    line(level, label);
}

// A two-operand level: left operand, operator line (when there is one), right
// operand. `label_level` differs from `depth` only for AddExp and RelExp.
template <class Left, class Right>
void binary(int label_level, std::string_view label, int depth, const Left& left,
            const char* op, const Right& right) {
    framed(label_level, label, [&] {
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
    framed(d, "CompUnit", [&] { visit_all(declDefList, d + 1); });
}

void DeclDef::visit(int d) {
    framed(d, "DeclDef", [&] {
        if (constDecl) constDecl->visit(d + 1);
        else if (varDecl) varDecl->visit(d + 1);
        else funcDef->visit(d + 1);
    });
}

void ConstDecl::visit(int d) {
    framed(d, "ConstDecl", [&] {
        defType->visit(d + 1);
        visit_all(constDefList, d + 1);
    });
}

void ConstDefList::visit(int d) {
    framed(d, "ConstDefList", [&] { visit_all(constDefList, d + 1); });
}

void ConstDef::visit(int d) {
    framed(d, "ConstDef", [&] {
        line(d + 1, "id:", identifier);
        visit_all(constExpList, d + 1);
        constInitVal->visit(d + 1);
    });
}

void ConstExpList::visit(int d) {
    framed(d, "ConstExpList", [&] { visit_all(constExpList, d + 1); });
}

void ConstInitVal::visit(int d) {
    framed(d, "ConstInitVal", [&] {
        if (constExp) constExp->visit(d + 1);
        else visit_all(constInitValList, d + 1);
    });
}

void ConstInitValList::visit(int d) {
    framed(d, "ConstInitValList", [&] { visit_all(constInitValList, d + 1); });
}

void VarDecl::visit(int d) {
    framed(d, "VarDecl", [&] {
        defType->visit(d + 1);
        visit_all(varDefList, d + 1);
    });
}

void VarDef::visit(int d) {
    framed(d, "VarDef", [&] {
        line(d + 1, "id:", identifier);
        visit_all(constExpList, d + 1);
        visit_if(initVal, d + 1);
    });
}

void VarDefList::visit(int d) {
    framed(d, "VarDefList", [&] { visit_all(varDefList, d + 1); });
}

void InitVal::visit(int d) {
    framed(d, "InitVal", [&] {
        if (exp) exp->visit(d + 1);
        else visit_all(initValList, d + 1);
    });
}

void InitValList::visit(int d) {
    framed(d, "InitValList", [&] { visit_all(initValList, d + 1); });
}

void FuncDef::visit(int d) {
    framed(d, "FuncDef", [&] {
        defType->visit(d + 1);
        line(d + 1, "id:", identifier);
        visit_if(funcFParams, d + 1);
        block->visit(d + 1);
    });
}

void DefType::visit(int d) {
    framed(d, "DefType", [&] { line(d + 1, type_text(type)); });
}

void FuncFParams::visit(int d) {
    // The label's spelling is part of the established output format.
    framed(d, "FuncFParamas", [&] { visit_all(funcFParamList, d + 1); });
}

void FuncFParam::visit(int d) {
    framed(d, "FuncFParam", [&] {
        defType->visit(d + 1);
        line(d + 1, "id:", identifier);
        visit_all(expList, d + 1);
    });
}

// ---- Statements ----

void Block::visit(int d) {
    framed(d, "Block", [&] { visit_all(blockItemList, d + 1); });
}

void BlockItemList::visit(int d) {
    framed(d, "BlockItemList", [&] { visit_all(blockItemList, d + 1); });
}

void BlockItem::visit(int d) {
    framed(d, "BlockItem", [&] {
        if (constDecl) constDecl->visit(d + 1);
        else if (varDecl) varDecl->visit(d + 1);
        else visit_if(stmt, d + 1);
    });
}

void Stmt::visit(int d) {
    framed(d, "Stmt", [&] {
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
    framed(d, "AssignStmt", [&] {
        lVal->visit(d + 1);
        exp->visit(d + 1);
    });
}

void SelectStmt::visit(int d) {
    framed(d, "SelectStmt", [&] {
        cond->visit(d + 1);
        visit_if(ifStmt, d + 1);
        visit_if(elseStmt, d + 1);
    });
}

void IterationStmt::visit(int d) {
    framed(d, "IterationStmt", [&] {
        cond->visit(d + 1);
        visit_if(stmt, d + 1);
    });
}

void BreakStmt::visit(int d) {
    framed(d, "BreakStmt", [] {});
}

void ContinueStmt::visit(int d) {
    framed(d, "ContinueStmt", [] {});
}

void ReturnStmt::visit(int d) {
    framed(d, "ReturnStmt", [&] { visit_if(exp, d + 1); });
}

// ---- Expressions ----

void Exp::visit(int d) {
    framed(d, "Exp", [&] { addExp->visit(d + 1); });
}

void Cond::visit(int d) {
    framed(d, "Cond", [&] { lOrExp->visit(d + 1); });
}

void ConstExp::visit(int d) {
    framed(d, "ConstExp", [&] { addExp->visit(d + 1); });
}

void LVal::visit(int d) {
    framed(d, "LVal", [&] {
        line(d + 1, "id:", identifier);
        visit_all(expList, d + 1);
    });
}

void PrimaryExp::visit(int d) {
    framed(d, "PrimaryExp", [&] {
        if (exp) exp->visit(d + 1);
        else if (lVal) lVal->visit(d + 1);
        else number->visit(d + 1);
    });
}

void Number::visit(int d) {
    framed(d, "Number", [&] {
        if (type == TYPE_FLOAT) number_line(d + 1, "float:", floatNum);
        else number_line(d + 1, "int:", intNum);
    });
}

void UnaryExp::visit(int d) {
    framed(d, "UnaryExp", [&] {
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
    framed(d, "UnaryOp", [&] { line(d + 1, op_text(op)); });
}

void FuncRParams::visit(int d) {
    framed(d, "FuncRParams", [&] { visit_all(expList, d + 1); });
}

void ParamArrayExpList::visit(int d) {
    framed(d, "ParamArrayExpList", [&] { visit_all(expList, d + 1); });
}

void MulExp::visit(int d) {
    binary(d, "MulExp", d, mulExp, op_text(op), unaryExp);
}

// AddExp and RelExp put their own label lines one level deeper than the rest.
void AddExp::visit(int d) {
    binary(d + 1, "AddExp", d, addExp, op_text(op), mulExp);
}

void RelExp::visit(int d) {
    binary(d + 1, "RelExp", d, relExp, op_text(op), addExp);
}

void EqExp::visit(int d) {
    binary(d, "EqExp", d, eqExp, op_text(op), relExp);
}

void LAndExp::visit(int d) {
    binary(d, "LAndExp", d, lAndExp, nullptr, eqExp);
}

void LOrExp::visit(int d) {
    binary(d, "LOrExp", d, lOrExp, nullptr, lAndExp);
}
