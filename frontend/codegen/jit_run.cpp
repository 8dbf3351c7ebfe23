// A module compiled in memory and its main run, in a child process so that
// a trap ends the program and not its caller.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <llvm/ExecutionEngine/Orc/ExecutionUtils.h>
#include <llvm/ExecutionEngine/Orc/JITTargetMachineBuilder.h>
#include <llvm/ExecutionEngine/Orc/LLJIT.h>
#include <llvm/ExecutionEngine/Orc/ThreadSafeModule.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/Target/TargetMachine.h>

#include "backend.h"
#include "opt_level.h"
#include "sysy_runtime.h"

namespace sysy::codegen {

namespace {

llvm::Error error(const char* what) {
    return llvm::createStringError(llvm::inconvertibleErrorCode(), "%s", what);
}

// The runtime library as linked into this process: its functions by
// address, whatever the process's dynamic symbol table holds.
llvm::orc::SymbolMap runtime_symbols(llvm::orc::LLJIT& jit) {
    struct Entry {
        const char* name;
        void* address;
    };
    const Entry entries[] = {
        {"getint", reinterpret_cast<void*>(&getint)},
        {"getch", reinterpret_cast<void*>(&getch)},
        {"getfloat", reinterpret_cast<void*>(&getfloat)},
        {"getarray", reinterpret_cast<void*>(&getarray)},
        {"getfarray", reinterpret_cast<void*>(&getfarray)},
        {"putint", reinterpret_cast<void*>(&putint)},
        {"putch", reinterpret_cast<void*>(&putch)},
        {"putfloat", reinterpret_cast<void*>(&putfloat)},
        {"putarray", reinterpret_cast<void*>(&putarray)},
        {"putfarray", reinterpret_cast<void*>(&putfarray)},
        {"putf", reinterpret_cast<void*>(&putf)},
        {"_sysy_starttime", reinterpret_cast<void*>(&_sysy_starttime)},
        {"_sysy_stoptime", reinterpret_cast<void*>(&_sysy_stoptime)},
    };
    llvm::orc::SymbolMap symbols;
    for (const Entry& e : entries)
        symbols[jit.mangleAndIntern(e.name)] =
            llvm::JITEvaluatedSymbol(llvm::pointerToJITTargetAddress(e.address),
                                     llvm::JITSymbolFlags::Exported | llvm::JITSymbolFlags::Callable);
    return symbols;
}

// What the child does: the program's own dispositions and limits, then
// main, then exit() as a program's return from main (stdio flushed, the
// runtime's timing report written).
[[noreturn]] void run_child(int (*entry)()) {
    // A sanitizer's or a host's handlers are not the program's: the kernel
    // ends it as it would end the program run alone.
    for (int sig : {SIGSEGV, SIGFPE, SIGBUS, SIGILL, SIGABRT, SIGTRAP, SIGPIPE, SIGINT, SIGQUIT}) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // A trap writes no core file beside the user's program.
    struct rlimit no_core = {};
    setrlimit(RLIMIT_CORE, &no_core);
    std::exit(entry() & 255);
}

RunResult wait_for(pid_t child) {
    // While the program runs, an interrupt from the terminal is its to
    // take (as system() leaves it).
    struct sigaction ignore {
    }, old_int{}, old_quit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    RunResult result;
    result.ran = true;
    if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        result.status = 128 + result.signal;
    } else {
        result.status = WEXITSTATUS(status);
    }
    return result;
}

}  // namespace

std::string signal_description(int signal) {
    if (signal == SIGINT || signal == SIGPIPE) return {};
    const char* text = strsignal(signal);
    return text ? text : "Killed by signal " + std::to_string(signal);
}

namespace {

llvm::Expected<RunResult> compile_and_run(std::unique_ptr<llvm::Module> module,
                                          std::unique_ptr<llvm::LLVMContext> context,
                                          const RunOptions& options) {
    initialize_targets();
    auto host = llvm::orc::JITTargetMachineBuilder::detectHost();
    if (!host) return host.takeError();
    host->setCodeGenOptLevel(codegen_level(options.opt));
    // Position-independent, as a program linked by the system's compiler is.
    host->setRelocationModel(llvm::Reloc::PIC_);
    auto machine = host->createTargetMachine();
    if (!machine) return machine.takeError();
    auto jit = llvm::orc::LLJITBuilder().setJITTargetMachineBuilder(*host).create();
    if (!jit) return jit.takeError();

    retarget(*module, **machine);
    optimize(*module, options.opt, machine->get());

    llvm::orc::JITDylib& main_library = (*jit)->getMainJITDylib();
    if (llvm::Error e = main_library.define(llvm::orc::absoluteSymbols(runtime_symbols(**jit)))) return e;
    // The C library for what the back end calls on its own (memset, memcpy).
    auto process = llvm::orc::DynamicLibrarySearchGenerator::GetForCurrentProcess(
        (*jit)->getDataLayout().getGlobalPrefix());
    if (!process) return process.takeError();
    main_library.addGenerator(std::move(*process));
    if (!module->getFunction("main")) return error("the program has no function 'main' to run");
    if (llvm::Error e =
            (*jit)->addIRModule(llvm::orc::ThreadSafeModule(std::move(module), std::move(context))))
        return e;
    // Compiles everything before the program starts: the child only runs.
    auto address = (*jit)->lookup("main");
    if (!address) return address.takeError();
    auto entry = address->toPtr<int (*)()>();

    if (!options.isolate) {
        RunResult result;
        result.ran = true;
        result.status = entry() & 255;
        return result;
    }
    // What this process has buffered is written once, not once more by the child.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0)
        return llvm::createStringError(std::error_code(errno, std::generic_category()),
                                       "cannot start the program: %s", std::strerror(errno));
    if (child == 0) run_child(entry);
    return wait_for(child);
}

}  // namespace

RunResult run_main(std::unique_ptr<llvm::Module> module, std::unique_ptr<llvm::LLVMContext> context,
                   const RunOptions& options) {
    llvm::Expected<RunResult> result = compile_and_run(std::move(module), std::move(context), options);
    if (result) return *result;
    RunResult failed;
    failed.error = llvm::toString(result.takeError());
    return failed;
}

}  // namespace sysy::codegen
