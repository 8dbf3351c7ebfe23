// Lowering a program in the tests: parse, analyse, lower, verify, print.
#ifndef SYSY_CODEGEN_TEST_SUPPORT_H
#define SYSY_CODEGEN_TEST_SUPPORT_H

#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/IR/Verifier.h>
#include <llvm/Support/raw_ostream.h>

#include <memory>
#include <string>

#include "codegen.h"

namespace codegen_testing {

struct Lowered {
    // Why there is no module (a parse or semantic error), or empty.
    std::string rejected;
    // What llvm::verifyModule said; empty when the module verifies.
    std::string broken;
    std::string ir;  // the module's text (when asked for)
};

inline Lowered lower_parsed(const sysy::ParseResult& parsed, const sysy::codegen::ModuleOptions& options, bool print) {
    Lowered result;
    if (!parsed.ok()) {
        result.rejected = "parse: " + (parsed.diagnostics.empty() ? std::string("no tree") : parsed.diagnostics.front().message);
        return result;
    }
    sysy::SemanticModel model = sysy::analyze(parsed);
    if (model.has_errors()) {
        result.rejected = "sema: " + model.diagnostics().front().message;
        return result;
    }
    llvm::LLVMContext context;
    std::unique_ptr<llvm::Module> module = sysy::codegen::lower(parsed, model, context, options);
    if (!module) {
        result.rejected = "no module";
        return result;
    }
    llvm::raw_string_ostream errors(result.broken);
    llvm::verifyModule(*module, &errors);
    errors.flush();
    if (print) {
        llvm::raw_string_ostream out(result.ir);
        module->print(out, nullptr);
        out.flush();
    }
    return result;
}

inline Lowered lower_parsed(const sysy::ParseResult& parsed, bool debug_info, bool print) {
    sysy::codegen::ModuleOptions options;
    options.debug_info = debug_info;
    return lower_parsed(parsed, options, print);
}

inline Lowered lower_text(const std::string& text, bool debug_info = false) {
    return lower_parsed(sysy::parse_text(text, "test.sy"), debug_info, true);
}

}  // namespace codegen_testing

#endif
