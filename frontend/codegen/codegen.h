// The code generator: a parsed and analysed program as an LLVM module.
//
//   sysy::ParseResult parsed = sysy::parse_file("prog.sy");
//   sysy::SemanticModel model = sysy::analyze(parsed);
//   llvm::LLVMContext context;
//   std::unique_ptr<llvm::Module> module = sysy::codegen::lower(parsed, model, context);
//
// Everything it reads comes from the semantic model; the tree only gives
// the shape of the code (statements, operators, evaluation order). The
// module is left unoptimised, as clang's -O0 leaves it: a stage runs its own
// passes on it. This library (SysYFrontend::codegen) links LLVM; the core
// library does not.
#ifndef SYSY_CODEGEN_H
#define SYSY_CODEGEN_H

#include <memory>
#include <string>

#include "frontend.h"
#include "semantic_model.h"

namespace llvm {
class LLVMContext;
class Module;
}  // namespace llvm

namespace sysy::codegen {

struct ModuleOptions {
    // DWARF line information with the .sy file's lines (as clang's -g).
    bool debug_info = false;
    // The module's target triple and data layout; empty: left unset, for
    // the stage that picks a target to set. With -g, a 32-bit triple here
    // gives the debug information 32-bit pointers.
    std::string target_triple;
    std::string data_layout;
};

// `parsed` has a tree and no errors; `model` is analyze(parsed)'s and has no
// errors either. The module verifies (llvm::verifyModule). Null only when
// there is no tree to lower.
std::unique_ptr<llvm::Module> lower(const ParseResult& parsed, const SemanticModel& model,
                                    llvm::LLVMContext& context, const ModuleOptions& options = {});

}  // namespace sysy::codegen

#endif
