// A stage that lowers a program and runs its own look over the module.
#include <sysy-frontend/codegen.h>

#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/IR/Verifier.h>
#include <llvm/Support/raw_ostream.h>

int main() {
    sysy::ParseResult parsed = sysy::parse_text("int main() { putint(6 * 7); return 0; }");
    sysy::SemanticModel model = sysy::analyze(parsed);
    llvm::LLVMContext context;
    std::unique_ptr<llvm::Module> module = sysy::codegen::lower(parsed, model, context);
    if (!module || llvm::verifyModule(*module, &llvm::errs())) return 1;
    for (const llvm::Function& f : *module) llvm::outs() << (f.isDeclaration() ? "declared " : "defined ") << f.getName() << "\n";
    return 0;
}
