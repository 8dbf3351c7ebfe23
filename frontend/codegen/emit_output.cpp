// A module as text, bitcode, assembly or an object file.
#include <llvm/Bitcode/BitcodeWriter.h>
#include <llvm/IR/LegacyPassManager.h>
#include <llvm/IR/Module.h>
#include <llvm/Support/raw_ostream.h>
#include <llvm/Target/TargetMachine.h>

#include "backend.h"

namespace sysy::codegen {

bool emit(llvm::Module& module, llvm::TargetMachine& machine, OutputKind kind, llvm::raw_pwrite_stream& out,
          std::string* error) {
    switch (kind) {
    case OutputKind::llvm: module.print(out, nullptr); return true;
    case OutputKind::bitcode: llvm::WriteBitcodeToFile(module, out); return true;
    case OutputKind::assembly:
    case OutputKind::object: break;
    }
    if (module.getTargetTriple() != machine.getTargetTriple().str()) retarget(module, machine);
    // The back end still runs on the legacy pass manager (as in clang).
    llvm::legacy::PassManager passes;
    const auto file = kind == OutputKind::object ? llvm::CGFT_ObjectFile : llvm::CGFT_AssemblyFile;
    if (machine.addPassesToEmitFile(passes, out, nullptr, file)) {
        if (error)
            *error = "the target '" + machine.getTargetTriple().str() + "' cannot write " +
                     (kind == OutputKind::object ? "an object file" : "assembly");
        return false;
    }
    passes.run(module);
    return true;
}

}  // namespace sysy::codegen
