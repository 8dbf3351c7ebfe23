// sysy-frontend FILE: parses one SysY source file and prints its syntax tree
// as an outline between "start..." and "end...".
// sysy-frontend [OPTIONS] [--] FILE...: the same for each file, with other
// views of the tree and other formats of the messages (see --help).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "diagnostic_format.h"
#include "driver.h"
#include "emit.h"
#include "failure.h"
#include "outline.h"
#include "output.h"

driver ddriver;
CompUnit* root = nullptr;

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

struct Settings {
    std::vector<std::string> files;
    bool check = false;
    std::string diagnostics = "bison";
    std::string emit = "outline";
    bool fold = false, no_fold = false;
    std::string color = "auto";
    unsigned error_limit = 20;
};

// One file of the second way: what the first way prints for it, in the
// chosen formats, on `out` and `err`. Returns its exit status.
int run_file(const std::string& path, const Settings& settings, bool color, std::ostream& out, std::ostream& err) {
    const bool established = settings.diagnostics == "bison";
    const bool outline = settings.emit == "outline";
    const std::string name = path == "-" ? "<stdin>" : path;
    driver front_end;
    front_end.echo = established;
    // The option mode's own formats go on after a syntax error.
    front_end.recover = !established;
    front_end.error_limit = settings.error_limit;
    // A document (--emit other than outline) is all of standard output: the
    // scanner's messages go to standard error, beside the syntax error.
    front_end.out_stream = outline || settings.check ? &out : &err;
    front_end.err_stream = &err;
    if (outline && !settings.check) out << "start..." << std::endl;
    CompUnit* tree;
    if (path == "-") {
        std::string text(std::istreambuf_iterator<char>(std::cin), {});
        tree = front_end.parse_text(std::move(text), name);
    } else {
        tree = front_end.parse(path);
    }
    std::unique_ptr<CompUnit> owned(tree);
    // After syntax errors the tree holds what parsed; no view shows it.
    if (!front_end.complete) tree = nullptr;
    bool errors = !tree;
    if (!established) {
        out.flush();
        for (const auto& d : front_end.diagnostics) {
            if (d.severity == sysy::Severity::error) errors = true;
            if (settings.diagnostics == "human") write_human(err, d, front_end.source.get(), name, color);
            else write_json_line(err, d, front_end.source.get(), name);
        }
        err.flush();
    }
    if (settings.check) return errors ? 1 : 0;
    if (outline) {
        if (!tree) return 1;
        tree->visit(0);
        out << "end..." << std::endl;
        return errors ? 1 : 0;
    }
    ParsedFile file{tree, front_end.source.get(), &front_end.diagnostics, name};
    EmitOptions options;
    options.fold = settings.emit == "json" ? settings.fold : !settings.no_fold;
    with_output_buffer(out.rdbuf(), [&](OutputBuffer& buffer) {
        if (settings.emit == "json") write_json(file, options, buffer);
        else if (settings.emit == "dot") write_dot(file, options, buffer);
        else write_html(file, options, buffer);
    });
    out.flush();
    return errors ? 1 : 0;
}

// --check over many files, a test suite's way: the files are parsed on
// several threads, each into a transcript of its own, and the transcripts
// are written in the order of the files. A checked file writes to standard
// output only before it writes to standard error, so each transcript is its
// standard output followed by its standard error, in the order a single
// process would give them.
int check_in_parallel(const Settings& settings, bool color) {
    struct Transcript {
        std::ostringstream out, err;
        int status = 0;
        std::exception_ptr failure;
        bool done = false;
    };
    const size_t count = settings.files.size();
    std::vector<Transcript> transcripts(count);
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < count;) {
            Transcript& t = transcripts[i];
            try {
                t.status = run_file(settings.files[i], settings, color, t.out, t.err);
            } catch (...) {
                t.failure = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(mutex);
            t.done = true;
            finished.notify_all();
        }
    };
    size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), count);
    std::vector<std::thread> workers;
    for (size_t i = 1; i < threads; ++i) workers.emplace_back(work);
    std::thread helper(work);  // the main thread writes while the others parse
    int status = 0;
    std::exception_ptr failure;
    for (size_t i = 0; i < count && !failure; ++i) {
        Transcript& t = transcripts[i];
        {
            std::unique_lock<std::mutex> lock(mutex);
            finished.wait(lock, [&] { return t.done; });
        }
        if (t.failure) {
            failure = t.failure;
            next = count;  // take no more
            break;
        }
        std::cout << t.out.str() << std::flush;
        std::cerr << t.err.str() << std::flush;
        t.out.str({});
        t.err.str({});
        status = std::max(status, t.status);
    }
    next = count;
    helper.join();
    for (auto& worker : workers) worker.join();
    if (failure) std::rethrow_exception(failure);
    return status;
}

int run_with_options(int argc, char** argv) {
    CLI::App app("Parses SysY 2022 programs and prints their syntax trees.", "sysy-frontend");
    Settings settings;
    app.set_version_flag("--version", "sysy-frontend " SYSY_VERSION);
    app.add_option("files", settings.files, "source files, processed in order; - reads standard input")
        ->required()
        ->type_name("FILE");
    app.add_flag("--check", settings.check,
                 "parse only: no outline and no start.../end... lines, messages as usual");
    app.add_option("--diagnostics", settings.diagnostics,
                   "message format: bison (as without options: scanner messages on standard output, the "
                   "syntax error on standard error), human (file:line:column, the line and a caret, all on "
                   "standard error; scanner messages are errors) or json (one object per line on standard "
                   "error)")
        ->check(CLI::IsMember({"bison", "human", "json"}))
        ->capture_default_str();
    app.add_option("--emit", settings.emit,
                   "what to print for each file: outline (between start... and end...), json (one document), "
                   "dot (a Graphviz graph) or html (a page to explore it)")
        ->check(CLI::IsMember({"outline", "json", "dot", "html"}))
        ->capture_default_str();
    app.add_option("--error-limit", settings.error_limit,
                   "syntax errors reported at most per file (0: no bound); recovery stops at the next")
        ->capture_default_str();
    app.add_flag("--fold", settings.fold, "json: show a node that only wraps a single child as that child");
    app.add_flag("--no-fold", settings.no_fold, "dot and html: show every node (they fold by default)");
    app.add_option("--color", settings.color, "colour the human messages: auto (on a terminal), always, never")
        ->check(CLI::IsMember({"auto", "always", "never"}))
        ->capture_default_str();
    app.footer(
        "Without options (the first argument does not begin with '-'), only the first argument is read: the\n"
        "file whose outline is printed between start... and end...; further arguments are ignored.\n"
        "\n"
        "Exit status: 0 when every file parsed (with --diagnostics=human or json: and had no message);\n"
        "1 when a file had a syntax error, could not be read, or the process ran out of memory or could\n"
        "not write its output; 2 for a command line that cannot be used. With several files, the worst.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::Success& e) {
        return app.exit(e);  // --version
    } catch (const CLI::ParseError& e) {
        std::cerr << "sysy-frontend: " << e.what() << " (see --help)" << std::endl;
        return 2;
    }
    if (settings.fold && settings.no_fold) {
        std::cerr << "sysy-frontend: --fold and --no-fold exclude each other (see --help)" << std::endl;
        return 2;
    }
    bool color = settings.color == "always" || (settings.color == "auto" && isatty(STDERR_FILENO));
    int status = 0;
    try {
        StdoutBuffer::install();
        // Standard input is read by one file only, in its turn.
        bool reads_stdin = std::find(settings.files.begin(), settings.files.end(), "-") != settings.files.end();
        if (settings.check && settings.files.size() > 1 && !reads_stdin) {
            status = check_in_parallel(settings, color);
        } else {
            for (const auto& file : settings.files)
                status = std::max(status, run_file(file, settings, color, std::cout, std::cerr));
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
