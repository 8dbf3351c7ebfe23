// The module: globals, the runtime library's declarations, then each function.
#include "codegen.h"

#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>

namespace sysy::codegen {

std::unique_ptr<llvm::Module> lower(const ParseResult& parsed, const SemanticModel&,
                                    llvm::LLVMContext& context, const ModuleOptions&) {
    if (!parsed.tree) return nullptr;
    std::string name = parsed.source ? parsed.source->name() : std::string("<input>");
    return std::make_unique<llvm::Module>(name, context);
}

}  // namespace sysy::codegen
