// One function: its entry block with the allocas on top, the parameters
// stored into their own slots (they may be assigned), the body, and the
// return at an end that can be reached.
#include "codegen_internal.h"

#include <llvm/IR/Constants.h>
#include <llvm/IR/Instructions.h>
#include <llvm/Transforms/Utils/BasicBlockUtils.h>

#include "debug_info.h"

namespace sysy::codegen {

FunctionBuilder::FunctionBuilder(ModuleBuilder& module, const FuncDef& def, const Symbol& symbol)
    : m_(module), def_(def), symbol_(symbol), fn_(module.function(symbol)), b_(module.context) {}

void FunctionBuilder::run() {
    if (!fn_->empty()) return;  // defined already
    llvm::BasicBlock* entry = new_block("entry");
    enter(entry);
    alloca_point_ = new llvm::BitCastInst(llvm::UndefValue::get(m_.i32), m_.i32, "allocapt", entry);
    if (m_.debug()) m_.debug()->function(fn_, symbol_);
    // The parameters' stores are the prologue: no line of their own, so
    // that a debugger's breakpoint on the function stops after them, at
    // its first statement, with the parameters in place (as clang's).
    parameters();
    if (def_.block) block(*def_.block);
    finish();
}

void FunctionBuilder::locate(const TreeNode& node) {
    if (!m_.debug() || !fn_->getSubprogram()) return;
    b_.SetCurrentDebugLocation(m_.debug()->location(fn_->getSubprogram(), node.range.begin));
}

llvm::AllocaInst* FunctionBuilder::new_slot(llvm::Type* type, const std::string& name) {
    auto* a = new llvm::AllocaInst(type, 0, name, alloca_point_);
    a->setAlignment(llvm::Align(type->isArrayTy() ? 16 : type->isPointerTy() ? 8 : 4));
    return a;
}

void FunctionBuilder::parameters() {
    if (!def_.funcFParams) return;
    const auto& params = def_.funcFParams->funcFParamList;
    for (size_t k = 0; k < params.size() && k < fn_->arg_size(); ++k) {
        const Symbol* s = m_.model.declared_by(*params[k]);
        if (!s) continue;
        llvm::Argument* arg = fn_->getArg(unsigned(k));
        // Every parameter gets a slot, as at clang's -O0: a scalar may be
        // assigned, and a debugger finds each in memory.
        llvm::AllocaInst* slot = new_slot(arg->getType(), local_name(s->name) + ".addr");
        b_.CreateStore(arg, slot);
        if (s->type.is_array()) {
            // The pointer itself is never assigned: its uses read the argument.
            m_.set_storage(*s, arg);
        } else {
            m_.set_storage(*s, slot);
        }
        if (m_.debug() && fn_->getSubprogram()) m_.debug()->variable(b_, slot, *s, fn_->getSubprogram(), unsigned(k + 1));
    }
}

void FunctionBuilder::jump_and_leave(llvm::BasicBlock* to) {
    b_.CreateBr(to);
    b_.ClearInsertionPoint();
}

void FunctionBuilder::finish() {
    if (reachable()) {
        // The end reached without a return: main returns 0, as C's main
        // does; another function a zero, a defined value where C leaves
        // it undefined.
        if (m_.debug() && fn_->getSubprogram() && def_.block && def_.block->range.end > def_.block->range.begin)
            b_.SetCurrentDebugLocation(m_.debug()->location(fn_->getSubprogram(), def_.block->range.end - 1));
        llvm::Type* result = fn_->getReturnType();
        if (result->isVoidTy()) b_.CreateRetVoid();
        else b_.CreateRet(llvm::Constant::getNullValue(result));
    }
    alloca_point_->eraseFromParent();
    alloca_point_ = nullptr;
    // The blocks after a branch's both arms returned, or after a loop only
    // a return leaves.
    llvm::EliminateUnreachableBlocks(*fn_);
}

}  // namespace sysy::codegen
