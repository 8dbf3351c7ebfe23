// After the module: LLVM's optimiser, the target machines, the output files
// and a run on the spot. A module from sysy::codegen::lower() goes through
// these as through clang's back half:
//
//   sysy::codegen::TargetChoice riscv;
//   riscv.triple = "riscv64-linux-gnu";
//   riscv.opt = sysy::codegen::OptLevel::O2;
//   std::string error;
//   auto machine = sysy::codegen::target_machine(riscv, &error);  // null for a triple LLVM lacks
//   sysy::codegen::retarget(*module, *machine);
//   sysy::codegen::optimize(*module, sysy::codegen::OptLevel::O2, machine.get());
//   sysy::codegen::emit(*module, *machine, sysy::codegen::OutputKind::object, out, &error);
//
// or, for this machine, sysy::codegen::run_main(std::move(module), std::move(context)).
// A failure is told as text, in `error` where one is given. The header needs
// none of LLVM's: a stage that uses it includes those it calls.
#ifndef SYSY_CODEGEN_BACKEND_H
#define SYSY_CODEGEN_BACKEND_H

#include <memory>
#include <string>

namespace llvm {
class LLVMContext;
class Module;
class TargetMachine;
class raw_pwrite_stream;
}  // namespace llvm

namespace sysy::codegen {

// -O0 ... -O3, as clang's.
enum class OptLevel { O0, O1, O2, O3 };

// Registers every target this LLVM was built with (and their assembly
// printers and parsers). Once per process; later calls do nothing.
void initialize_targets();

// The triple of this machine, as clang's default target.
std::string host_triple();

struct TargetChoice {
    // Empty: this machine's. Written as clang's --target takes it
    // ("riscv64-linux-gnu", "arm-linux-gnueabihf"); normalised.
    std::string triple;
    OptLevel opt = OptLevel::O0;
    // Empty: the triple's usual processor, features and ABI, as clang's
    // driver picks them for Linux (RISC-V: rv64gc with lp64d; 32-bit ARM
    // with hard floats: a processor with VFP), so that the objects link with
    // that target's GCC and C library.
    std::string cpu;
    std::string features;
};

// A target machine for position-independent code (as clang's on Linux),
// or null, with the reason in `error` ("unknown target triple 'x'").
std::unique_ptr<llvm::TargetMachine> target_machine(const TargetChoice& choice, std::string* error = nullptr);

// Gives the module the machine's triple and data layout: the optimiser
// and the back end read them.
void retarget(llvm::Module& module, const llvm::TargetMachine& machine);

// clang's pipeline for `level` (the new pass manager's defaults, with the
// loop and SLP vectorisers from -O2 on, as clang sets them). `machine`
// tells the passes the target's costs; without it they guess.
void optimize(llvm::Module& module, OptLevel level, llvm::TargetMachine* machine = nullptr);

enum class OutputKind {
    llvm,      // textual IR (.ll)
    bitcode,   // .bc
    assembly,  // .s
    object,    // .o
};

// Writes the module as `kind`. The assembly and the object are the
// machine's (the module retargeted to it first); false, with the reason in
// `error`, when the machine cannot write that kind.
bool emit(llvm::Module& module, llvm::TargetMachine& machine, OutputKind kind, llvm::raw_pwrite_stream& out,
          std::string* error = nullptr);

struct RunOptions {
    OptLevel opt = OptLevel::O2;
    // Run `main` in a child process: a trap (a division by zero, a wild
    // subscript, runaway recursion) then ends the child, not the caller.
    // Without it `main` runs on the calling thread.
    bool isolate = true;
};

struct RunResult {
    // False when the program could not be compiled or started: `error` says why.
    bool ran = false;
    std::string error;
    // As a shell sees it: main's value & 255, or 128 + the signal.
    int status = 0;
    // The signal that ended the child, or 0.
    int signal = 0;
};

// Compiles the module for this machine in memory (ORC's LLJIT) and runs its
// `main` with the process's standard streams; the runtime library's
// functions (getint, putf, the timing pair, ...) are this process's own.
// The child's exit flushes standard output and writes the runtime's timing
// report, as a program's exit does. Not run when there is no `main` or
// the module cannot be compiled.
RunResult run_main(std::unique_ptr<llvm::Module> module, std::unique_ptr<llvm::LLVMContext> context,
                   const RunOptions& options = {});

// A shell's line for a run that a signal ended ("Segmentation fault",
// "Floating point exception"), empty for those a shell says nothing of
// (an interrupt, a broken pipe).
std::string signal_description(int signal);

}  // namespace sysy::codegen

#endif
