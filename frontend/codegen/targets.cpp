// Target machines for a triple, with the processor and ABI that clang's
// driver would pick for it on Linux.
#include <mutex>

#include <llvm/IR/Module.h>
#include <llvm/MC/TargetRegistry.h>
#include <llvm/Support/TargetSelect.h>
#include <llvm/Target/TargetMachine.h>
#include <llvm/Target/TargetOptions.h>
#include <llvm/TargetParser/ARMTargetParser.h>
#include <llvm/TargetParser/Host.h>
#include <llvm/TargetParser/Triple.h>

#include "backend.h"
#include "opt_level.h"

namespace sysy::codegen {

void initialize_targets() {
    static std::once_flag once;
    std::call_once(once, [] {
        llvm::InitializeAllTargetInfos();
        llvm::InitializeAllTargets();
        llvm::InitializeAllTargetMCs();
        llvm::InitializeAllAsmPrinters();
        llvm::InitializeAllAsmParsers();
    });
}

std::string host_triple() { return llvm::Triple::normalize(llvm::sys::getDefaultTargetTriple()); }

namespace {

// What LLVM takes for a bare triple is often not what the distribution's
// toolchain for it expects: a generic RISC-V has no floating point and a
// soft-float ABI, which the linker refuses beside rv64gc's objects.
struct Defaults {
    std::string cpu, features, abi;
};

Defaults defaults_for(const llvm::Triple& triple) {
    Defaults d;
    switch (triple.getArch()) {
    case llvm::Triple::x86_64: d.cpu = "x86-64"; break;
    case llvm::Triple::riscv64:
        d.cpu = "generic-rv64";
        d.features = "+m,+a,+f,+d,+c";
        d.abi = "lp64d";
        break;
    case llvm::Triple::riscv32:
        d.cpu = "generic-rv32";
        d.features = "+m,+a,+f,+d,+c";
        d.abi = "ilp32d";
        break;
    case llvm::Triple::arm:
    case llvm::Triple::armeb:
    case llvm::Triple::thumb:
    case llvm::Triple::thumbeb:
        // With hard floats: a processor that has them (ARMv6 with VFP for
        // a bare "arm", as clang picks).
        d.cpu = llvm::ARM::getARMCPUForArch(triple).str();
        break;
    default: break;
    }
    return d;
}

}  // namespace

std::unique_ptr<llvm::TargetMachine> target_machine(const TargetChoice& choice, std::string* error) {
    initialize_targets();
    const std::string name = choice.triple.empty() ? host_triple() : llvm::Triple::normalize(choice.triple);
    llvm::Triple triple(name);
    std::string why;
    const llvm::Target* target = llvm::TargetRegistry::lookupTarget(name, why);
    if (!target || triple.getArch() == llvm::Triple::UnknownArch) {
        if (error) *error = "unknown target triple '" + choice.triple + "'";
        return nullptr;
    }
    Defaults d = defaults_for(triple);
    llvm::TargetOptions options;
    options.MCOptions.ABIName = d.abi;
    std::string cpu = choice.cpu.empty() ? d.cpu : choice.cpu;
    std::string features = choice.features.empty() ? d.features : choice.features;
    std::unique_ptr<llvm::TargetMachine> machine(target->createTargetMachine(
        triple.str(), cpu, features, options, llvm::Reloc::PIC_, std::nullopt, codegen_level(choice.opt)));
    if (!machine && error) *error = "no target machine for '" + choice.triple + "'";
    return machine;
}

void retarget(llvm::Module& module, const llvm::TargetMachine& machine) {
    module.setTargetTriple(machine.getTargetTriple().str());
    module.setDataLayout(machine.createDataLayout());
}

}  // namespace sysy::codegen
