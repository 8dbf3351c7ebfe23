// The back end's name for an -O level (not installed).
#ifndef SYSY_CODEGEN_OPT_LEVEL_H
#define SYSY_CODEGEN_OPT_LEVEL_H

#include <llvm/Support/CodeGen.h>

#include "backend.h"

namespace sysy::codegen {

inline llvm::CodeGenOpt::Level codegen_level(OptLevel level) {
    switch (level) {
    case OptLevel::O0: return llvm::CodeGenOpt::None;
    case OptLevel::O1: return llvm::CodeGenOpt::Less;
    case OptLevel::O2: return llvm::CodeGenOpt::Default;
    case OptLevel::O3: return llvm::CodeGenOpt::Aggressive;
    }
    return llvm::CodeGenOpt::Default;
}

}  // namespace sysy::codegen

#endif
