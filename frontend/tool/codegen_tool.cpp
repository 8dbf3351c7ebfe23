// The code generation modes of the program, in a module of their own that
// links LLVM: the file's parse and checks, as the option mode gives them,
// then the module, optimised, written, linked or run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include <llvm/IR/DataLayout.h>
#include <llvm/IR/LLVMContext.h>
#include <llvm/IR/Module.h>
#include <llvm/IR/Verifier.h>
#include <llvm/Support/FileSystem.h>
#include <llvm/Support/raw_ostream.h>
#include <llvm/Target/TargetMachine.h>

#include "analysis.h"
#include "backend.h"
#include "codegen.h"
#include "codegen_request.h"
#include "diagnostic_format.h"
#include "failure.h"
#include "link_executable.h"
#include "sanitized.h"

namespace {

using sysy::codegen::OptLevel;
using sysy::codegen::OutputKind;

int fail(const std::string& why) {
    failure::report(why);
    return 1;
}

OptLevel level_of(const sysy_codegen_request& request) {
    int level = request.opt_level;
    if (level < 0) level = request.emit == SYSY_EMIT_RUN ? 2 : 0;
    switch (level) {
    case 1: return OptLevel::O1;
    case 2: return OptLevel::O2;
    case 3: return OptLevel::O3;
    default: return OptLevel::O0;
    }
}

std::string output_name(const std::string& path) {
    return path == "-" ? "standard output" : "'" + path + "'";
}

// Writes the module as `kind` to `path` ("-": standard output). A file is
// removed again when writing it failed.
int write_output(llvm::Module& module, llvm::TargetMachine& machine, OutputKind kind,
                 const std::string& path) {
    const bool text = kind == OutputKind::llvm || kind == OutputKind::assembly;
    std::error_code opened;
    std::unique_ptr<llvm::raw_fd_ostream> file;
    if (path == "-") file = std::make_unique<llvm::raw_fd_ostream>(STDOUT_FILENO, false);
    else
        file = std::make_unique<llvm::raw_fd_ostream>(path, opened,
                                                      text ? llvm::sys::fs::OF_Text : llvm::sys::fs::OF_None);
    if (opened) return fail("cannot write " + output_name(path) + ": " + opened.message());
    std::string why;
    bool emitted = false;
    // The object writer seeks back into what it wrote, which a pipe cannot
    // and a descriptor opened for appending does not: standard output gets
    // the whole file from a buffer.
    if (kind == OutputKind::object && (path == "-" || !file->supportsSeeking())) {
        llvm::buffer_ostream buffered(*file);
        emitted = sysy::codegen::emit(module, machine, kind, buffered, &why);
    } else {
        emitted = sysy::codegen::emit(module, machine, kind, *file, &why);
    }
    file->close();
    std::error_code written = file->error();
    file->clear_error();
    if (!emitted || written) {
        if (path != "-") std::remove(path.c_str());
        return fail(!emitted ? why : "cannot write " + output_name(path) + ": " + written.message());
    }
    return 0;
}

// -o PROG without --emit: an object in a temporary file, linked with the
// runtime. PROG is tried for writing first, so that a path that cannot be
// written is said as such and not as the linker's failure.
int make_executable(llvm::Module& module, llvm::TargetMachine& machine, const std::string& program) {
    bool created = false;
    int probe = open(program.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (probe >= 0) {
        created = true;
    } else if (errno == EEXIST) {
        probe = open(program.c_str(), O_WRONLY);
    }
    if (probe < 0) return fail("cannot write '" + program + "': " + std::strerror(errno));
    close(probe);
    auto forget = [&] {
        if (created) unlink(program.c_str());
    };
    const char* tmp = std::getenv("TMPDIR");
    std::string object = std::string(tmp && *tmp ? tmp : "/tmp") + "/sysy-frontend-XXXXXX.o";
    int fd = mkstemps(object.data(), 2);
    if (fd < 0) {
        forget();
        return fail("cannot make a temporary object file: " + std::string(std::strerror(errno)));
    }
    std::string why;
    {
        llvm::raw_fd_ostream out(fd, true);
        sysy::codegen::emit(module, machine, OutputKind::object, out, &why);
        out.close();
        if (why.empty() && out.has_error())
            why = "cannot write the temporary object file: " + out.error().message();
        out.clear_error();
    }
    if (why.empty()) why = sysy::link_executable(object, program);
    unlink(object.c_str());
    if (!why.empty()) {
        forget();
        return fail(why);
    }
    return 0;
}

// What a run of one file leaves to the process's exit: giving back a large
// program's tree, model and module takes time the user waits for nothing.
// Kept where a pointer reaches them, so that a leak checker sees no leak.
struct Leftovers {
    sysy::ParseResult parsed;
    std::optional<sysy::SemanticModel> model;
    std::unique_ptr<llvm::LLVMContext> context = std::make_unique<llvm::LLVMContext>();
    std::unique_ptr<llvm::Module> module;
};
Leftovers* leftovers = nullptr;

int generate(const sysy_codegen_request& request) {
    // A triple that names no target is a command line that cannot be used,
    // said before the file is read.
    const OptLevel level = level_of(request);
    sysy::codegen::initialize_targets();
    std::unique_ptr<llvm::TargetMachine> machine;
    if (request.emit != SYSY_EMIT_RUN) {
        sysy::codegen::TargetChoice choice;
        if (request.target) choice.triple = request.target;
        choice.opt = level;
        std::string why;
        machine = sysy::codegen::target_machine(choice, &why);
        if (!machine) {
            std::cerr << "sysy-frontend: --target: " << why << " (see --help)" << std::endl;
            return 2;
        }
    }

    const std::string path = request.file;
    sysy::HumanConsumer human(std::cerr, request.color != 0);
    sysy::JsonLinesConsumer json(std::cerr);
    sysy::ParseOptions options;
    options.error_limit = request.error_limit;
    options.consumers.push_back(request.json ? static_cast<sysy::DiagnosticConsumer*>(&json) : &human);
    leftovers = new Leftovers();
    std::optional<sysy::SemanticModel>& model = leftovers->model;
    sysy::ParseResult& parsed = leftovers->parsed;
    parsed = sysy::analyse_file(path, options, true, &model);
    std::cerr.flush();
    // Errors: their messages, and no code.
    if (!parsed.tree || parsed.error_count > 0 || !model) return 1;

    std::unique_ptr<llvm::LLVMContext>& context = leftovers->context;
    // As clang's release builds: values unnamed (%0, %1, ...); the names
    // cost a third of the lowering's time on a large file.
    context->setDiscardValueNames(true);
    sysy::codegen::ModuleOptions module_options;
    module_options.debug_info = request.debug_info != 0;
    // The target's pointers and layout from the start (the debug
    // information's pointer size among them); a run's are this machine's.
    if (machine) {
        module_options.target_triple = machine->getTargetTriple().str();
        module_options.data_layout = machine->createDataLayout().getStringRepresentation();
    }
    std::unique_ptr<llvm::Module>& module = leftovers->module;
    module = sysy::codegen::lower(parsed, *model, *context, module_options);
    if (!module) return fail("internal error: no module for " + path);
        // As clang's release builds, the program trusts the lowering (the tests
        // verify every module); the sanitizer and debug builds check each one.
#if defined(SYSY_SANITIZED) || !defined(NDEBUG)
    std::string broken;
    llvm::raw_string_ostream why(broken);
    if (llvm::verifyModule(*module, &why))
        return fail("internal error: the module does not verify: " + why.str());
#endif

    if (request.emit == SYSY_EMIT_RUN) {
        sysy::codegen::RunOptions run;
        run.opt = level;
        sysy::codegen::RunResult ran = sysy::codegen::run_main(std::move(module), std::move(context), run);
        if (!ran.ran) return fail(ran.error);
        if (ran.signal != 0) {
            std::string line = sysy::codegen::signal_description(ran.signal);
            if (!line.empty()) std::cerr << line << std::endl;
        }
        return ran.status;
    }
    sysy::codegen::retarget(*module, *machine);
    sysy::codegen::optimize(*module, level, machine.get());
    const std::string output = request.output ? request.output : "-";
    switch (request.emit) {
    case SYSY_EMIT_LLVM: return write_output(*module, *machine, OutputKind::llvm, output);
    case SYSY_EMIT_BITCODE: return write_output(*module, *machine, OutputKind::bitcode, output);
    case SYSY_EMIT_ASSEMBLY: return write_output(*module, *machine, OutputKind::assembly, output);
    case SYSY_EMIT_OBJECT: return write_output(*module, *machine, OutputKind::object, output);
    default: return make_executable(*module, *machine, output);
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int sysy_codegen_main(
    const sysy_codegen_request* request) noexcept {
    if (!request || request->version < SYSY_CODEGEN_REQUEST_VERSION || !request->file)
        return fail("internal error: the code generation module and the program do not match");
    try {
        return generate(*request);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    } catch (const std::exception& e) {
        return fail(e.what());
    } catch (...) {
        return fail("internal error");
    }
}
