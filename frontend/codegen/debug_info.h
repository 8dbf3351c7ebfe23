// DWARF for -g: the .sy file's lines on every statement and call, each
// function a subprogram, its parameters and variables described, so that a
// debugger steps through the source and shows the values.
#ifndef SYSY_CODEGEN_DEBUG_INFO_H
#define SYSY_CODEGEN_DEBUG_INFO_H

#include <llvm/IR/DIBuilder.h>
#include <llvm/IR/IRBuilder.h>

#include "codegen_internal.h"

namespace sysy::codegen {

class DebugInfo {
public:
    DebugInfo(ModuleBuilder& module, llvm::Module& llvm_module);
    // Gives `fn` its subprogram, which the locations inside it name.
    llvm::DISubprogram* function(llvm::Function* fn, const Symbol& symbol);
    llvm::DILocation* location(llvm::DISubprogram* scope, uint32_t offset);
    // Describes a parameter (`argument` from 1) or a local variable (0) at
    // `storage`, an alloca; the declaration goes at the builder's place.
    void variable(llvm::IRBuilder<>& builder, llvm::Value* storage, const Symbol& symbol, llvm::DISubprogram* scope,
                  unsigned argument);
    void global(llvm::GlobalVariable* global, const Symbol& symbol);
    void finish();

private:
    llvm::DIType* type(const Type& type);
    llvm::DIType* scalar(BaseType base);
    ModuleBuilder& m_;
    llvm::DIBuilder di_;
    llvm::DIFile* file_ = nullptr;
    llvm::DICompileUnit* unit_ = nullptr;
    llvm::DIType* int_ = nullptr;
    llvm::DIType* float_ = nullptr;
    uint64_t pointer_bits_ = 64;
};

}  // namespace sysy::codegen

#endif
