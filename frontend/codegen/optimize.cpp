// clang's optimisation pipelines on the new pass manager.
#include <llvm/Analysis/CGSCCPassManager.h>
#include <llvm/Analysis/LoopAnalysisManager.h>
#include <llvm/IR/Module.h>
#include <llvm/IR/PassManager.h>
#include <llvm/Passes/PassBuilder.h>
#include <llvm/Target/TargetMachine.h>

#include "backend.h"

namespace sysy::codegen {

// Changes the module in place. The machine gives the passes its target's costs; compile_and_run
// calls retarget first so that the module's data layout agrees with it.
void optimize(llvm::Module& module, OptLevel level, llvm::TargetMachine* machine) {
    // As clang sets them for its -O levels: vectorising from -O2 on.
    llvm::PipelineTuningOptions tuning;
    const bool vectorize = level == OptLevel::O2 || level == OptLevel::O3;
    tuning.LoopVectorization = vectorize;
    tuning.SLPVectorization = vectorize;
    // Unrolling and interleaving start one level below vectorising: O1 has these two without the
    // vectorisers.
    tuning.LoopUnrolling = level != OptLevel::O0;
    tuning.LoopInterleaving = level != OptLevel::O0;

    // The managers refer to each other, so the order of declaration matters: destroyed in reverse,
    // the module's goes first, while the inner ones it refers to still exist.
    llvm::LoopAnalysisManager loops;
    llvm::FunctionAnalysisManager functions;
    llvm::CGSCCAnalysisManager sccs;
    llvm::ModuleAnalysisManager modules;
    llvm::PassBuilder builder(machine, tuning);
    builder.registerModuleAnalyses(modules);
    builder.registerCGSCCAnalyses(sccs);
    builder.registerFunctionAnalyses(functions);
    builder.registerLoopAnalyses(loops);
    // The proxies let a pass at one level reach analyses of another and carry invalidation between
    // them; all four managers must be registered before the run.
    builder.crossRegisterProxies(loops, functions, sccs, modules);

    llvm::ModulePassManager passes;
    switch (level) {
    // O0 has a builder of its own, as some passes must run even unoptimised, such as inlining of
    // always_inline functions.
    case OptLevel::O0: passes = builder.buildO0DefaultPipeline(llvm::OptimizationLevel::O0); break;
    case OptLevel::O1: passes = builder.buildPerModuleDefaultPipeline(llvm::OptimizationLevel::O1); break;
    case OptLevel::O2: passes = builder.buildPerModuleDefaultPipeline(llvm::OptimizationLevel::O2); break;
    case OptLevel::O3: passes = builder.buildPerModuleDefaultPipeline(llvm::OptimizationLevel::O3); break;
    }
    passes.run(module, modules);
}

}  // namespace sysy::codegen
