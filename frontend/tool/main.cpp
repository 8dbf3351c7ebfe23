// sysy-frontend FILE: parses one SysY source file and prints its syntax tree
// as an outline between "start..." and "end...".
// sysy-frontend [OPTIONS] [--] FILE...: the same for each file, with other
// views of the tree and other formats of the messages (see --help), or its
// code: LLVM IR, assembly, an object, a program, a run (a module of its own).
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "analysis.h"
#include "codegen_loader.h"
#include "diagnostic_format.h"
#include "driver.h"
#include "emit.h"
#include "failure.h"
#include "frontend.h"
#include "outline.h"
#include "output.h"
#include "parallel_check.h"
#include "sanitized.h"
#include "semantic_facts.h"
#include "stdout_buffer.h"
#include "verify.h"

driver ddriver;
CompUnit* root = nullptr;

#ifdef SYSY_SANITIZED
// LeakSanitizer's scan of dynamic thread-local storage (GCC 12's) reads a
// bogus range for libLLVM, which the code modes load with dlopen, and the
// scan crashes at the exit. Nothing of this program lives only there.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif

namespace {

int fail(const std::string& why) {
    failure::report(why);
    return 1;
}

// An exception that cannot be thrown on (some of Bison's parser set-up is
// declared noexcept but allocates) still ends the run with one line and
// status 1, not with a signal.
[[noreturn]] void on_terminate() {
    try {
        if (std::exception_ptr pending = std::current_exception()) std::rethrow_exception(pending);
    } catch (const std::bad_alloc&) {
        failure::fatal("out of memory");
    } catch (const std::exception& e) {
        failure::fatal(e.what());
    } catch (...) {
    }
    failure::fatal("internal error");
}

// The first way of calling: one file, the established output.
int run_one(const char* path) {
    try {
        StdoutBuffer::install();
        static sysy::EstablishedConsumer established(std::cout, std::cerr);
        ddriver.diagnostics.add_consumer(&established);
        std::cout << "start..." << std::endl;
        root = ddriver.parse(path);
        if (!root) return 1;
        root->visit(0);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    std::cout << "end..." << std::endl;
    return 0;
}

enum class DiagnosticsFormat { bison, human, json };
enum class Emit { outline, json, dot, html, llvm, bc, asm_, obj };
enum class Color { automatic, always, never };

struct Settings {
    std::vector<std::string> files;
    bool check = false;
    bool syntax_only = false;
    bool verify = false;
    DiagnosticsFormat diagnostics = DiagnosticsFormat::human;
    Emit emit = Emit::outline;
    bool fold = false, no_fold = false;
    Color color = Color::automatic;
    size_t error_limit = sysy::DiagnosticsEngine::default_error_limit;
    // Code generation.
    bool run = false;
    std::string output;     // -o
    std::string opt_level;  // -O: "0".."3", empty for the mode's default
    std::string target;     // --target
    bool debug_info = false;  // -g
};

bool emits_code(Emit emit) { return emit == Emit::llvm || emit == Emit::bc || emit == Emit::asm_ || emit == Emit::obj; }

// One file of the second way: what the first way prints for it, in the
// chosen formats, on `out` and `err`. Returns its exit status.
int run_file(const std::string& path, const Settings& settings, bool color, std::ostream& out, std::ostream& err) {
    const bool established = settings.diagnostics == DiagnosticsFormat::bison;
    const bool outline = settings.emit == Emit::outline;
    const std::string name = path == "-" ? "<stdin>" : path;
    // A document (--emit other than outline) is all of standard output: the
    // scanner's messages go to standard error, beside the syntax error.
    sysy::EstablishedConsumer established_lines(outline || settings.check ? out : err, err);
    sysy::HumanConsumer human(err, color);
    sysy::JsonLinesConsumer json_lines(err);
    sysy::ParseOptions options;
    options.error_limit = settings.error_limit;
    // The established lines stop at the first syntax error; the option
    // mode's own formats go on.
    options.recover = !established;
    switch (settings.diagnostics) {
    case DiagnosticsFormat::bison: options.consumers.push_back(&established_lines); break;
    case DiagnosticsFormat::human: options.consumers.push_back(&human); break;
    case DiagnosticsFormat::json: options.consumers.push_back(&json_lines); break;
    }
    if (outline && !settings.check) out << "start..." << std::endl;
    // The semantic checks follow the parse, on its tree or on what parsed
    // around its errors, in the option mode's own formats only.
    std::optional<sysy::SemanticModel> model;
    // --check wants the messages alone.
    sysy::ParseResult result =
        sysy::analyse_file(path, options, !established && !settings.syntax_only, settings.check ? nullptr : &model);
    err.flush();
    // The established way fails only without a tree; the others on every
    // error (a warning is no failure).
    const bool failed = !result.tree || (!established && result.error_count > 0);
    if (settings.check) return failed ? 1 : 0;
    if (outline) {
        if (!result.tree) return 1;
        with_output_buffer(out.rdbuf(), [&](OutputBuffer& buffer) { write_outline(*result.tree, 0, buffer); });
        out << "end..." << std::endl;
        return failed ? 1 : 0;
    }
    ParsedFile file{result.tree.get(), result.source.get(), &result.diagnostics, name};
    EmitOptions emit;
    emit.fold = settings.emit == Emit::json ? settings.fold : !settings.no_fold;
    // An analysed program's types, values, initial values and declarations.
    if (model) emit.fields = semantic_fields(*model);
    with_output_buffer(out.rdbuf(), [&](OutputBuffer& buffer) {
        switch (settings.emit) {
        case Emit::json: write_json(file, emit, buffer); break;
        case Emit::dot: write_dot(file, emit, buffer); break;
        default: write_html(file, emit, buffer); break;
        }
    });
    out.flush();
    return failed ? 1 : 0;
}

// An option's words and the values they stand for: an unknown word is
// refused with the list of words ("--emit: tree not in {...}"), a known one
// turned into its value.
template <class E> CLI::Validator names_of(const std::map<std::string, E>& values) {
    std::vector<std::string> words;
    for (const auto& entry : values) words.push_back(entry.first);
    CLI::Validator member = CLI::IsMember(words);
    return member & CLI::Transformer(values);
}

// The options and whether each takes a value.
struct KnownOption {
    const char* name;
    bool value;
};
constexpr KnownOption known_options[] = {
    {"-h", false},      {"--help", false},         {"--version", false},  {"--check", false},
    {"--fold", false},  {"--no-fold", false},      {"--syntax-only", false},      {"--diagnostics", true}, {"--emit", true},
    {"--color", true},  {"--error-limit", true},   {"--verify", false},
    {"--run", false},   {"-o", true},              {"-O", true},          {"--target", true},
    {"-g", false},
};

// An argument before "--" that begins with '-' and is no option: said as
// such, with how to pass a file of that name, where CLI11 would say that
// the files are missing or that the argument was not expected.
std::string unknown_option(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--") break;
        if (arg.size() < 2 || arg[0] != '-') continue;
        std::string name = arg.substr(0, arg.find('='));
        // A short option's value may follow it at once: -O2, -oprog.
        if (arg[1] != '-' && (arg.compare(0, 2, "-O") == 0 || arg.compare(0, 2, "-o") == 0)) name = arg.substr(0, 2);
        const KnownOption* known = nullptr;
        for (const auto& option : known_options)
            if (name == option.name) known = &option;
        if (!known) {
            std::string file = arg.rfind("--", 0) == 0 ? "" : " (a file named so: -- " + arg + ", or ./" + arg + ")";
            return "unknown option '" + arg + "'" + file;
        }
        if (known->value && name.size() == arg.size()) ++i;  // its value follows
    }
    return {};
}

// What --help and --version print, through the buffer that every other
// output goes through: a write that fails ends the run with one line and
// status 1 there, as it does for an outline.
int print(const std::string& text) {
    StdoutBuffer::install();
    std::cout << text;
    std::cout.flush();
    return 0;
}

int usage_error(const std::string& why) {
    std::cerr << "sysy-frontend: " << why << " (see --help)" << std::endl;
    return 2;
}

bool generates_code(const Settings& s) { return emits_code(s.emit) || s.run || !s.output.empty(); }

const char* emit_word(Emit emit) {
    switch (emit) {
    case Emit::llvm: return "llvm";
    case Emit::bc: return "bc";
    case Emit::asm_: return "asm";
    case Emit::obj: return "obj";
    default: return "";
    }
}

// The command lines of code generation that cannot be used: 2 and one
// line, before any file is read; 0 for the others.
int check_codegen(const Settings& s) {
    const bool code = generates_code(s);
    if (!code) {
        if (!s.opt_level.empty() || !s.target.empty() || s.debug_info)
            return usage_error("-O, --target and -g are for code: --emit=llvm|bc|asm|obj, --run or -o");
        return 0;
    }
    const std::string what = s.run ? "--run" : emits_code(s.emit) ? std::string("--emit=") + emit_word(s.emit) : "-o";
    if (s.run && emits_code(s.emit))
        return usage_error(std::string("--run and --emit=") + emit_word(s.emit) + " exclude each other");
    if (s.run && !s.output.empty()) return usage_error("--run writes no file: -o excludes it");
    if (s.run && !s.target.empty()) return usage_error("--run runs on this machine: --target excludes it");
    if (!s.run && !emits_code(s.emit) && s.emit != Emit::outline)
        return usage_error("-o writes code: with --emit=llvm, bc, asm or obj, or alone for an executable");
    if (!s.run && !emits_code(s.emit) && !s.target.empty())
        return usage_error("an executable is linked for this machine: with --target, --emit=obj writes an object "
                           "to link with that target's compiler");
    if (s.check || s.syntax_only || s.verify)
        return usage_error(std::string(s.check ? "--check" : s.syntax_only ? "--syntax-only" : "--verify") + " and " +
                           what + " exclude each other");
    if (s.diagnostics == DiagnosticsFormat::bison)
        return usage_error("--diagnostics=bison gives what the first way prints; " + what +
                           " takes human or json");
    if (s.files.size() != 1)
        return usage_error(what + " takes one file (" + std::to_string(s.files.size()) + " given)");
    if (s.output.empty() && (s.emit == Emit::bc || s.emit == Emit::obj) && isatty(STDOUT_FILENO))
        return usage_error(what + " is not written to a terminal: -o FILE");
    return 0;
}

int run_codegen(const Settings& s, bool color) {
    sysy_codegen_request request{};
    request.version = SYSY_CODEGEN_REQUEST_VERSION;
    request.file = s.files[0].c_str();
    switch (s.emit) {
    case Emit::llvm: request.emit = SYSY_EMIT_LLVM; break;
    case Emit::bc: request.emit = SYSY_EMIT_BITCODE; break;
    case Emit::asm_: request.emit = SYSY_EMIT_ASSEMBLY; break;
    case Emit::obj: request.emit = SYSY_EMIT_OBJECT; break;
    default: request.emit = s.run ? SYSY_EMIT_RUN : SYSY_EMIT_EXECUTABLE; break;
    }
    request.output = s.output.empty() ? nullptr : s.output.c_str();
    request.opt_level = s.opt_level.empty() ? -1 : s.opt_level[0] - '0';
    request.target = s.target.empty() ? nullptr : s.target.c_str();
    request.debug_info = s.debug_info;
    request.json = s.diagnostics == DiagnosticsFormat::json;
    request.color = color;
    request.error_limit = s.error_limit;
    return sysy::run_codegen(request);
}

int run_with_options(int argc, char** argv) {
    CLI::App app("Parses SysY 2022 programs and prints their syntax trees.", "sysy-frontend");
    Settings settings;
    app.set_version_flag("--version", "sysy-frontend " SYSY_VERSION);
    app.add_option("files", settings.files, "source files, processed in order; - reads standard input")
        ->required()
        ->type_name("FILE");
    app.add_flag("--check", settings.check,
                 "check only: the parse and the semantic checks (--syntax-only: the parse alone), no outline "
                 "and no start.../end... lines, messages as usual");
    app.add_flag("--syntax-only", settings.syntax_only,
                 "leave out the semantic checks (names, types, constants) that follow the parse with "
                 "--diagnostics=human or json, also after syntax errors");
    const std::map<std::string, DiagnosticsFormat> diagnostics_formats = {
        {"bison", DiagnosticsFormat::bison}, {"human", DiagnosticsFormat::human}, {"json", DiagnosticsFormat::json}};
    auto* verify = app.add_flag("--verify", settings.verify,
                                "compare each file's messages with those its comments expect "
                                "(// expected-error {{text}}, see docs/verify.md): the differences on standard "
                                "error, status 1 when there are any");
    auto* diagnostics = app.add_option("--diagnostics", settings.diagnostics,
                   "message format: human (file:line:column, the line and a caret, all on standard error; "
                   "after a syntax error the parse goes on), json (one object per line on standard error, "
                   "likewise) or bison (as without options: scanner messages on standard output, the one "
                   "syntax error on standard error)")
        ->transform(names_of(diagnostics_formats))
        ->default_str("human");
    const std::map<std::string, Emit> emits = {
        {"outline", Emit::outline}, {"json", Emit::json}, {"dot", Emit::dot}, {"html", Emit::html},
        {"llvm", Emit::llvm},       {"bc", Emit::bc},     {"asm", Emit::asm_}, {"obj", Emit::obj}};
    auto* emit = app.add_option("--emit", settings.emit,
                   "what to print for each file: outline (between start... and end...), json (one document), "
                   "dot (a Graphviz graph) or html (a page to explore it); for one file, its code: llvm (LLVM "
                   "IR as text), bc (bitcode), asm (assembly) or obj (an object file), on standard output or "
                   "into -o FILE")
        ->transform(names_of(emits))
        ->default_str("outline");
    verify->excludes(diagnostics)->excludes(emit);
    app.add_flag("--fold", settings.fold, "json: show a node that only wraps a single child as that child");
    app.add_flag("--no-fold", settings.no_fold, "dot and html: show every node (they fold by default)");
    const std::map<std::string, Color> colors = {
        {"auto", Color::automatic}, {"always", Color::always}, {"never", Color::never}};
    app.add_option("--color", settings.color, "colour the human messages: auto (on a terminal), always, never")
        ->transform(names_of(colors))
        ->default_str("auto");
    app.add_option("--error-limit", settings.error_limit,
                   "human and json: show at most N errors of a file, then how many more there were; 0 shows "
                   "every one")
        ->type_name("N")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_flag("--run", settings.run,
                 "compile the one file in memory and run its main with this process's standard streams "
                 "(default -O2); the status is main's value (& 255), or 128 + the signal of a trap, said in "
                 "one line on standard error");
    app.add_option("-o", settings.output,
                   "with --emit=llvm|bc|asm|obj: the file to write; alone: link an executable for this "
                   "machine with the runtime library, through the system's C compiler driver (cc)")
        ->type_name("FILE");
    app.add_option("-O", settings.opt_level, "optimisation level of the code, -O0 to -O3 as clang's (default -O0; "
                                             "--run: -O2)")
        ->type_name("LEVEL")
        ->check(CLI::IsMember({"0", "1", "2", "3"}));
    app.add_option("--target", settings.target,
                   "the triple to generate code for (riscv64-linux-gnu, arm-linux-gnueabihf, any this LLVM "
                   "has; default: this machine)")
        ->type_name("TRIPLE");
    app.add_flag("-g", settings.debug_info, "with the code: DWARF line information of the file's lines");
    app.footer(
        "Without options (the first argument does not begin with '-'), only the first argument is read: the\n"
        "file whose outline is printed between start... and end...; further arguments are ignored. A file\n"
        "whose name begins with '-' follows '--': sysy-frontend --check -- -file.sy\n"
        "With several files and the outline, each file's output follows a line '==> FILE <==' (not with\n"
        "--diagnostics=bison, which prints for each file what the first way prints).\n"
        "Code: sysy-frontend --emit=llvm prog.sy; --emit=obj --target=riscv64-linux-gnu -o prog.o prog.sy;\n"
        "-O2 -o prog prog.sy (an executable); --run prog.sy < input (see docs/codegen.md).\n"
        "\n"
        "Exit status: 0 when every file parsed (with --diagnostics=human or json: and had no error; warnings\n"
        "do not count); 1 when a file had a syntax error, could not be read, or the process ran out of memory\n"
        "or could not write its output (with --verify: when a file did not give the messages it expects); 2\n"
        "for a command line that cannot be used. With several files, the worst. With --run: the program's\n"
        "own (main's value & 255, or 128 + the signal that ended it).");
    std::string unknown = unknown_option(argc, argv);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return print(app.help());
    } catch (const CLI::CallForAllHelp&) {
        return print(app.help());
    } catch (const CLI::CallForVersion& e) {
        return print(std::string(e.what()) + "\n");
    } catch (const CLI::Success& e) {
        return app.exit(e);  // --version
    } catch (const CLI::ParseError& e) {
        return usage_error(unknown.empty() ? e.what() : unknown);
    }
    if (!unknown.empty()) return usage_error(unknown);
    if (settings.fold && settings.no_fold) return usage_error("--fold and --no-fold exclude each other");
    // Standard input is read by one file only, in its turn.
    size_t dashes = static_cast<size_t>(std::count(settings.files.begin(), settings.files.end(), "-"));
    if (dashes > 1) return usage_error("standard input ('-') can be read only once");
    bool color = settings.color == Color::always || (settings.color == Color::automatic && isatty(STDERR_FILENO));
    if (int status = check_codegen(settings); status != 0) return status;
    if (generates_code(settings)) return run_codegen(settings, color);
    int status = 0;
    try {
        StdoutBuffer::install();
        if (settings.verify) {
            // Every message counts: no error limit.
            auto verify_one = [&](const std::string& file, std::ostream& report) {
                const std::string name = file == "-" ? "<stdin>" : file;
                sysy::ParseOptions every;
                every.error_limit = 0;
                return sysy::verify::verify_file(name, sysy::analyse_file(file, every), report);
            };
            if (settings.files.size() > 1 && dashes == 0) {
                status = sysy::check_in_parallel(settings.files.size(), [&](size_t i, std::ostream&, std::ostream& err) {
                    return verify_one(settings.files[i], err);
                });
            } else {
                for (const auto& file : settings.files) status = std::max(status, verify_one(file, std::cerr));
            }
        } else if (settings.check && settings.files.size() > 1 && dashes == 0) {
            status = sysy::check_in_parallel(settings.files.size(), [&](size_t i, std::ostream& out, std::ostream& err) {
                return run_file(settings.files[i], settings, color, out, err);
            });
        } else {
            // Several files with the outline: each one's output under a
            // header as head writes it; not in the established format, whose
            // bytes are what the first way prints for each file.
            const bool headers = settings.files.size() > 1 && settings.emit == Emit::outline && !settings.check &&
                                 settings.diagnostics != DiagnosticsFormat::bison;
            sysy::leave_model_to_exit = settings.files.size() == 1;
            for (size_t i = 0; i < settings.files.size(); ++i) {
                const std::string& file = settings.files[i];
                if (headers)
                    std::cout << (i == 0 ? "" : "\n") << "==> " << (file == "-" ? "standard input" : file) << " <==\n";
                status = std::max(status, run_file(file, settings, color, std::cout, std::cerr));
            }
        }
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::set_terminate(on_terminate);
    if (argc < 2) {
        std::cerr << "usage: sysy-frontend FILE" << std::endl;
        return 2;
    }
    if (argv[1][0] != '-') return run_one(argv[1]);
    return run_with_options(argc, argv);
}
