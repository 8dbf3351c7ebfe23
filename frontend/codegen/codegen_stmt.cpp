// Statements, as clang's CodeGenFunction lays them out: if.then/if.else/
// if.end, while.cond/while.body/while.end, a return where it stands; the
// local declarations with their initialisers in the order of the text.
#include "codegen_internal.h"

#include <llvm/IR/Constants.h>
#include <llvm/IR/Instructions.h>

#include "debug_info.h"

namespace sysy::codegen {

void FunctionBuilder::block(const Block& b) {
    for (const auto& item : b.blockItemList) {
        if (!reachable()) return;
        block_item(*item);
    }
}

void FunctionBuilder::block_item(const BlockItem& item) {
    switch (item.kind()) {
    case BlockItem::Kind::ConstDecl:
        for (const auto& def : item.constDecl->constDefList) local_const(*def);
        break;
    case BlockItem::Kind::VarDecl:
        for (const auto& def : item.varDecl->varDefList) {
            locate(*def);
            local_var(*def);
        }
        break;
    case BlockItem::Kind::Stmt: statement(*item.stmt); break;
    case BlockItem::Kind::Empty: break;
    }
}

void FunctionBuilder::statement(const Stmt& stmt) {
    if (!reachable()) return;
    // Blocks, ifs and loops nest as deep as the text: each level may move
    // the walk onto a fresh stack.
    deep([&] {
        locate(stmt);
        switch (stmt.kind()) {
        case Stmt::Kind::Exp: rvalue(*stmt.exp); break;
        case Stmt::Kind::Assign: assign(*stmt.assignStmt); break;
        case Stmt::Kind::Block: block(*stmt.block); break;
        case Stmt::Kind::Select: select(*stmt.selectStmt); break;
        case Stmt::Kind::Iteration: iteration(*stmt.iterationStmt); break;
        case Stmt::Kind::Break:
            if (!loops_.empty()) jump_and_leave(loops_.back().break_to);
            break;
        case Stmt::Kind::Continue:
            if (!loops_.empty()) jump_and_leave(loops_.back().continue_to);
            break;
        case Stmt::Kind::Return: ret(*stmt.returnStmt); break;
        }
    });
}

void FunctionBuilder::assign(const AssignStmt& s) {
    // The value first, then the place, as clang orders a simple assignment.
    llvm::Value* value = rvalue(*s.exp);
    llvm::Value* place = address(*s.lVal);
    b_.CreateStore(value, place);
}

void FunctionBuilder::select(const SelectStmt& s) {
    const Stmt* then_stmt = s.ifStmt.get();
    const Stmt* else_stmt = s.elseStmt.get();
    // A condition the model folds takes one arm only (SysY has no labels
    // to reach the other).
    if (auto known = folded(*SemanticModel::resolve(*s.cond))) {
        const Stmt* taken = known->is_zero() ? else_stmt : then_stmt;
        if (taken) statement(*taken);
        return;
    }
    llvm::BasicBlock* then_block = new_block("if.then");
    llvm::BasicBlock* end = nullptr;
    llvm::BasicBlock* else_block = nullptr;
    if (else_stmt) else_block = new_block("if.else");
    else end = else_block = new_block("if.end");
    branch(*s.cond, then_block, else_block);
    enter(then_block);
    if (then_stmt) statement(*then_stmt);
    if (reachable()) {
        if (!end) end = new_block("if.end");
        jump_and_leave(end);
    }
    if (else_stmt) {
        enter(else_block);
        statement(*else_stmt);
        if (reachable()) {
            if (!end) end = new_block("if.end");
            jump_and_leave(end);
        }
    }
    if (end) enter(end);
}

void FunctionBuilder::iteration(const IterationStmt& s) {
    llvm::BasicBlock* cond = new_block("while.cond");
    llvm::BasicBlock* body = new_block("while.body");
    llvm::BasicBlock* end = new_block("while.end");
    jump_and_leave(cond);
    enter(cond);
    branch(*s.cond, body, end);
    loops_.push_back({cond, end});
    enter(body);
    if (s.stmt) statement(*s.stmt);
    if (reachable()) jump_and_leave(cond);
    loops_.pop_back();
    enter(end);
}

void FunctionBuilder::ret(const ReturnStmt& s) {
    llvm::Type* result = fn_->getReturnType();
    llvm::Value* value = s.exp ? rvalue(*s.exp) : nullptr;
    if (result->isVoidTy()) b_.CreateRetVoid();
    else b_.CreateRet(value && value->getType() == result ? value : llvm::Constant::getNullValue(result));
    b_.ClearInsertionPoint();
}

void FunctionBuilder::local_var(const VarDef& def) {
    const Symbol* s = m_.model.declared_by(def);
    if (!s) return;
    llvm::AllocaInst* slot = new_slot(m_.object_type(s->type), local_name(s->name));
    m_.set_storage(*s, slot);
    if (m_.debug() && fn_->getSubprogram()) m_.debug()->variable(b_, slot, *s, fn_->getSubprogram(), 0);
    if (!def.initVal) return;
    const std::vector<InitializerElement>* elements = m_.model.initializer_of(def);
    if (!s->type.is_array()) {
        if (elements && !elements->empty()) b_.CreateStore(rvalue(*elements->front().expression), slot);
        return;
    }
    // Cleared, then the elements that are not known zeros stored in the
    // order of the text (a run of non-constant ones must keep its order).
    std::vector<const InitializerElement*> stores;
    if (elements) {
        for (const InitializerElement& e : *elements) {
            auto known = folded(*SemanticModel::resolve(*e.expression));
            if (known && known->bits() == 0) continue;
            stores.push_back(&e);
        }
    }
    uint64_t bytes = ModuleBuilder::byte_size(s->type);
    if (stores.size() < s->type.scalar_count())
        b_.CreateMemSet(slot, llvm::ConstantInt::get(m_.i8, 0), llvm::ConstantInt::get(m_.i64, bytes),
                        slot->getAlign());
    for (const InitializerElement* e : stores) {
        llvm::Value* value = rvalue(*e->expression);
        b_.CreateStore(value, element_address(slot, s->type, e->index));
    }
}

void FunctionBuilder::local_const(const ConstDef& def) {
    const Symbol* s = m_.model.declared_by(def);
    // A scalar constant is folded wherever it is read; an array is a
    // constant of the module, as a C static const.
    if (!s || !s->type.is_array()) return;
    m_.constant_array(*s, symbol_.name + ".");
}

}  // namespace sysy::codegen
