// The outline: every node writes its label, its contents one level deeper
// and its label again; a line at level n begins with "--" written n times.
#include "outline.h"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string_view>

#include "deep_stack.h"
#include "line_writer.h"
#include "parallel_outline.h"
#include "spelling.h"
#include "syntax_tree.h"

namespace {

// The 32 dashes and the terminating null fill the array exactly, as line_writer takes a reference
// to char[33] and copies 32 bytes at a time. One copy covers 16 levels; level 20 needs 40 bytes,
// so it takes two copies, and the text then starts at byte 40, over the surplus dashes.
constexpr char dashes[33] = "--------------------------------";

// Walks the tree by double dispatch: a visit method opens a frame, its body passes the parts to
// child() or all(), and accept() leads back to the visit method of the part's class. The order of
// calls in a body is the order of lines in the output. Each visit leaves depth_ as it found it, so
// siblings start at the same level.
class OutlineWriter final : public Visitor {
public:
    OutlineWriter(OutputBuffer& out, int depth) : out_(out), depth_(depth) {}

    // ---- Declarations ----

    void visitCompUnit(CompUnit& n) override {
        frame("CompUnit", [&] { all(n.declDefList); });
    }
    void visitDeclDef(DeclDef& n) override {
        // The alternatives are tried in order and the first handle that is set is written. The
        // last needs no test, since child() skips an empty handle.
        frame("DeclDef", [&] {
            if (n.constDecl) child(n.constDecl);
            else if (n.varDecl) child(n.varDecl);
            else child(n.funcDef);
        });
    }
    void visitConstDecl(ConstDecl& n) override {
        frame("ConstDecl", [&] {
            child(n.defType);
            all(n.constDefList);
        });
    }
    void visitConstDefList(ConstDefList& n) override {
        frame("ConstDefList", [&] { all(n.constDefList); });
    }
    void visitConstDef(ConstDef& n) override {
        frame("ConstDef", [&] {
            line("id:", n.identifier);
            // The elements go directly under the definition, with no ConstExpList label around
            // them, because all() visits the elements and not a list node.
            all(n.constExpList);
            child(n.constInitVal);
        });
    }
    void visitConstExpList(ConstExpList& n) override {
        frame("ConstExpList", [&] { all(n.constExpList); });
    }
    void visitConstInitVal(ConstInitVal& n) override {
        frame("ConstInitVal", [&] {
            // A single expression wins over the list. With neither an expression nor list
            // elements, the two label lines stand alone.
            if (n.constExp) child(n.constExp);
            else all(n.constInitValList);
        });
    }
    void visitConstInitValList(ConstInitValList& n) override {
        frame("ConstInitValList", [&] { all(n.constInitValList); });
    }
    void visitVarDecl(VarDecl& n) override {
        frame("VarDecl", [&] {
            child(n.defType);
            all(n.varDefList);
        });
    }
    void visitVarDef(VarDef& n) override {
        frame("VarDef", [&] {
            line("id:", n.identifier);
            all(n.constExpList);
            // A variable without an initializer has an empty handle here and gets no line for it.
            child(n.initVal);
        });
    }
    void visitVarDefList(VarDefList& n) override {
        frame("VarDefList", [&] { all(n.varDefList); });
    }
    void visitInitVal(InitVal& n) override {
        frame("InitVal", [&] {
            if (n.exp) child(n.exp);
            else all(n.initValList);
        });
    }
    void visitInitValList(InitValList& n) override {
        frame("InitValList", [&] { all(n.initValList); });
    }
    void visitFuncDef(FuncDef& n) override {
        frame("FuncDef", [&] {
            child(n.defType);
            line("id:", n.identifier);
            // An empty parameter handle leaves no line, so the block then follows the name
            // directly.
            child(n.funcFParams);
            child(n.block);
        });
    }
    void visitDefType(DefType& n) override {
        frame("DefType", [&] { line(spelling(n.type)); });
    }
    void visitFuncFParams(FuncFParams& n) override {
        // The label's spelling is part of the established output format.
        frame("FuncFParamas", [&] { all(n.funcFParamList); });
    }
    void visitFuncFParam(FuncFParam& n) override {
        frame("FuncFParam", [&] {
            child(n.defType);
            line("id:", n.identifier);
            all(n.expList);
        });
    }

    // ---- Statements ----

    void visitBlock(Block& n) override {
        frame("Block", [&] { all(n.blockItemList); });
    }
    void visitBlockItemList(BlockItemList& n) override {
        frame("BlockItemList", [&] { all(n.blockItemList); });
    }
    void visitBlockItem(BlockItem& n) override {
        frame("BlockItem", [&] {
            if (n.constDecl) child(n.constDecl);
            else if (n.varDecl) child(n.varDecl);
            else child(n.stmt);
        });
    }
    void visitStmt(Stmt& n) override {
        // The first handle set decides what is written. When none is set, child() gets an empty
        // returnStmt and the frame holds nothing but its two labels.
        frame("Stmt", [&] {
            if (n.exp) child(n.exp);
            else if (n.assignStmt) child(n.assignStmt);
            else if (n.block) child(n.block);
            else if (n.selectStmt) child(n.selectStmt);
            else if (n.iterationStmt) child(n.iterationStmt);
            else if (n.breakStmt) child(n.breakStmt);
            else if (n.continueStmt) child(n.continueStmt);
            else child(n.returnStmt);
        });
    }
    void visitAssignStmt(AssignStmt& n) override {
        frame("AssignStmt", [&] {
            child(n.lVal);
            child(n.exp);
        });
    }
    void visitSelectStmt(SelectStmt& n) override {
        frame("SelectStmt", [&] {
            child(n.cond);
            child(n.ifStmt);
            // Without an else branch nothing is written here, not even a placeholder.
            child(n.elseStmt);
        });
    }
    void visitIterationStmt(IterationStmt& n) override {
        frame("IterationStmt", [&] {
            child(n.cond);
            child(n.stmt);
        });
    }
    void visitBreakStmt(BreakStmt&) override {
        frame("BreakStmt", [] {});
    }
    void visitContinueStmt(ContinueStmt&) override {
        frame("ContinueStmt", [] {});
    }
    void visitReturnStmt(ReturnStmt& n) override {
        frame("ReturnStmt", [&] { child(n.exp); });
    }

    // ---- Expressions ----

    void visitExp(Exp& n) override {
        frame("Exp", [&] { child(n.addExp); });
    }
    void visitCond(Cond& n) override {
        frame("Cond", [&] { child(n.lOrExp); });
    }
    void visitConstExp(ConstExp& n) override {
        frame("ConstExp", [&] { child(n.addExp); });
    }
    void visitLVal(LVal& n) override {
        frame("LVal", [&] {
            line("id:", n.identifier);
            all(n.expList);
        });
    }
    void visitPrimaryExp(PrimaryExp& n) override {
        frame("PrimaryExp", [&] {
            if (n.exp) child(n.exp);
            else if (n.lVal) child(n.lVal);
            else child(n.number);
        });
    }
    void visitNumber(Number& n) override {
        frame("Number", [&] {
            if (n.type == TYPE_FLOAT) {
                // "%g" is what an ostream writes for a float under its default settings.
                char text[64];
                // The cast to double keeps the float's exact value. "%g" gives six significant
                // digits, so 0.1f comes out as 0.1 and 1234567.0f as 1.23457e+06, well within the
                // 64 bytes; the returned length leaves out the null.
                int length = std::snprintf(text, sizeof text, "%g", static_cast<double>(n.floatNum));
                line("float:", std::string_view(text, static_cast<size_t>(length)));
            } else {
                char text[16];
                // to_chars writes no terminating null, so the length must come from the end
                // pointer it returns. A 32-bit value needs at most 11 characters, as in
                // -2147483648.
                auto end = std::to_chars(text, text + sizeof text, n.intNum).ptr;
                line("int:", std::string_view(text, static_cast<size_t>(end - text)));
            }
        });
    }
    void visitUnaryExp(UnaryExp& n) override {
        frame("UnaryExp", [&] {
            // The order of the tests matters: a node with arguments also carries an identifier, so
            // funcRParams must be tested before the identifier alone, or the arguments would be
            // lost. The string is what remains, and an empty one still gets its "stringConst:"
            // line.
            if (n.primaryExp) {
                child(n.primaryExp);
            } else if (n.funcRParams) {
                line("id:", n.identifier);
                child(n.funcRParams);
            } else if (n.unaryOp) {
                child(n.unaryOp);
                child(n.unaryExp);
            } else if (!n.identifier.empty()) {
                line("id:", n.identifier);
            } else {
                line("stringConst:", n.stringConst);
            }
        });
    }
    void visitUnaryOp(UnaryOp& n) override {
        frame("UnaryOp", [&] { line(spelling(n.op)); });
    }
    void visitFuncRParams(FuncRParams& n) override {
        frame("FuncRParams", [&] { all(n.expList); });
    }
    void visitParamArrayExpList(ParamArrayExpList& n) override {
        frame("ParamArrayExpList", [&] { all(n.expList); });
    }
    void visitMulExp(MulExp& n) override { binary(0, "MulExp", n.mulExp, spelling(n.op), n.unaryExp); }
    // AddExp and RelExp put their own label lines one level deeper than the rest.
    void visitAddExp(AddExp& n) override { binary(1, "AddExp", n.addExp, spelling(n.op), n.mulExp); }
    void visitRelExp(RelExp& n) override { binary(1, "RelExp", n.relExp, spelling(n.op), n.addExp); }
    void visitEqExp(EqExp& n) override { binary(0, "EqExp", n.eqExp, spelling(n.op), n.relExp); }
    // The empty operator text makes binary() leave out the operator line, so the two operands
    // follow each other directly.
    void visitLAndExp(LAndExp& n) override { binary(0, "LAndExp", n.lAndExp, {}, n.eqExp); }
    void visitLOrExp(LOrExp& n) override { binary(0, "LOrExp", n.lOrExp, {}, n.lAndExp); }

private:
    OutputBuffer& out_;
    // The level of the next line. It starts at the caller's depth, and frame() and binary() raise
    // it around a node's contents.
    int depth_;

    void line(std::string_view text, std::string_view rest = {}) { line_at(depth_, text, rest); }
    void line_at(int level, std::string_view text, std::string_view rest = {}) {
        // A negative level would turn into a huge count when cast to size_t, so it is written
        // without indentation, like level 0.
        line_writer::line(out_, dashes, level > 0 ? static_cast<size_t>(level) : 0, text, rest);
    }

    // The frame every node shares: a label line, the contents one level
    // deeper, the label again.
    template <class Body> void frame(std::string_view label, Body body) {
        // At depth 2 the label gets "----", the contents start at "------", and the closing label
        // is back at "----". The body must leave depth_ as it found it, or the closing label would
        // not line up with the opening one.
        line(label);
        ++depth_;
        body();
        --depth_;
        line(label);
    }

    // A two-operand level: left operand, operator line (when there is one),
    // right operand, all one level deeper than the node; its own labels
    // `label_shift` levels deeper still.
    template <class Left, class Right>
    void binary(int label_shift, std::string_view label, const Left& left, std::string_view op,
                const Right& right) {
        // The shift moves the labels and not depth_, so the operands stay where they would be
        // without it. An AddExp at depth 2 has its labels and its operator line at level 3, a
        // MulExp operand's label at level 3 too, and a left AddExp's label at level 4.
        line_at(depth_ + label_shift, label);
        ++depth_;
        // Without a left operand the node just passes on its right one, and the operator is left
        // out even if it has a spelling.
        if (left) {
            child(left);
            if (!op.empty()) line(op);
        }
        child(right);
        --depth_;
        line_at(depth_ + label_shift, label);
    }

    template <class T> void child(const Handle<T>& node) {
        // Empty handles are skipped here, which lets the visit bodies pass optional parts
        // untested. The walk goes as deep as the source is nested, and each step below the root
        // passes through this ensure_stack call, so a new visit method should descend through
        // child() or all() and not call accept() itself.
        if (node) ensure_stack([&] { node->accept(*this); });
    }
    template <class T> void all(const HandleList<T>& nodes) {
        // An empty list writes nothing, and an empty handle in a list is skipped.
        for (const auto& node : nodes) child(node);
    }
};

}  // namespace

// The fallback relies on the parallel writer having written nothing when it returns false;
// otherwise the outline would begin twice.
void write_outline(TreeNode& node, int depth, OutputBuffer& out) {
    // A large program's items are written on several threads.
    if (parallel_outline::write(node, depth, out)) return;
    // On a stack of its own from the start: the calling thread's stack may
    // be one that grows on demand, which an address-space limit can stop
    // with a signal, where a stack that cannot be had up front fails cleanly.
    deep_stack::run_on_fresh_stack([&] { write_outline_here(node, depth, out); });
}

// The writer, and with it depth_, is local to the call, so threads can run this at the same time
// for different items, each with its own buffer. The parallel writer calls it with depth + 1,
// since it writes the CompUnit labels itself.
void write_outline_here(TreeNode& node, int depth, OutputBuffer& out) {
    OutlineWriter writer(out, depth);
    node.accept(writer);
}

// If std::cout already stands on an OutputBuffer, the lines may still be held there on return;
// through a forwarding buffer they are drained first.
void write_outline(TreeNode& node, int depth) {
    with_output_buffer(std::cout.rdbuf(), [&](OutputBuffer& out) { write_outline(node, depth, out); });
}

// Each node's own `visit(depth)`: its outline to standard output.
#define SYSY_VISIT_BODY(Name) \
    void Name::visit(int depth) { write_outline(*this, depth); }
// The list macro applies the body to each class it names, so a node class has to be in that list
// to get its visit() here.
SYSY_NODE_CLASSES(SYSY_VISIT_BODY)
#undef SYSY_VISIT_BODY
