// sysy-lsp: the language server for SysY, over standard input and output.
#include <malloc.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "server.h"

int main(int argc, char** argv) {
    CLI::App app("The SysY language server: speaks the Language Server Protocol on standard input and output.",
                 "sysy-lsp");
    std::string log = "off";
    app.add_option("--log", log, "What to log on standard error: off, errors, or messages (every message too)")
        ->check(CLI::IsMember({"off", "errors", "messages"}));
    unsigned jobs = 0;
    app.add_option("-j,--jobs", jobs,
                   "Threads that analyse the open documents and answer requests on them, shared by all "
                   "(default: as many as the cores, from 2 to 4)")
        ->check(CLI::Range(1u, 256u));
    app.set_version_flag("--version", std::string("sysy-lsp ") + SYSY_VERSION);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }

    // A client that goes away must end the server through the end of its
    // input, not a signal on writing.
    std::signal(SIGPIPE, SIG_IGN);
    // Only the protocol goes to standard output: the server writes to a copy
    // of it, and whatever else would write there goes to standard error.
    int protocol = dup(STDOUT_FILENO);
    if (protocol < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::fprintf(stderr, "sysy-lsp: cannot set up standard output: %s\n", std::strerror(errno));
        return 1;
    }

    // A session parses its documents again and again, large ones on several
    // threads, each with an arena of the C library's heap. Past a block's
    // first free, the heap would take large blocks (a document's text and
    // its copies, the arrays of a large tree) from those arenas instead of
    // mapping them, and what they leave there stays resident, a little more
    // with each version: mapped, they go back to the system when freed.
#ifdef M_MMAP_THRESHOLD
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
#endif

    sysy::server::ServerOptions options;
    options.workers = jobs;
    options.log_level = log == "messages" ? 2 : log == "errors" ? 1 : 0;
    sysy::server::FdSink out(protocol);
    sysy::server::FdSource in(STDIN_FILENO);
    sysy::server::Server server(out, options);
    return server.run(in);
}
