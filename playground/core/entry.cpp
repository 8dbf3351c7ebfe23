// The playground's core: the native build's front end and the language
// server's answers, called by the page's worker (playground/worker.js)
// through the few C functions below. Nothing here is a second copy of
// what they say: the first way's bytes come from the same driver and
// outline, the human messages from the option mode's analysis, the
// diagnostics, hover and code actions from the server's answer functions.
//
// One text at a time, on the one thread a WebAssembly module has: each
// update replaces the last, and hover and code actions read the last.
// Results wait in byte buffers that the worker reads out (`sysy_part`):
// the first way's bytes need not be UTF-8, so they are never put in JSON.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>

#include "analysis.h"
#include "answers.h"
#include "diagnostic_format.h"
#include "document_analysis.h"
#include "driver.h"
#include "emit.h"
#include "frontend.h"
#include "outline.h"
#include "output.h"
#include "semantic_facts.h"
#include "uri.h"

namespace {

// What `sysy_part` reads out.
enum Part {
    first_way_stdout,
    first_way_stderr,
    human_stderr,
    published_diagnostics,  // the params of textDocument/publishDiagnostics
    tree_document,          // the --emit=json document; empty without a tree
    answer,                 // the last hover or code actions
    failure,                // why the last call failed
    part_count
};
enum Status { first_way_status, human_status, status_count };

std::string parts[part_count];
int statuses[status_count];
int64_t version = 0;
// The whole of the first way's standard output, of which `kept_stdout`
// bytes at most are kept.
uint64_t stdout_size = 0;
uint32_t stdout_hash = 0;
std::shared_ptr<const sysy::server::Analysis> latest;

// What the file is called where a message names it: the last part of the
// text's URI's path ("playground.sy"), as a command line run in its folder
// names it.
std::string file_name = "playground.sy";

// A client that shows related information, in UTF-16 positions: a
// browser's editor.
sysy::server::ClientOptions client() {
    sysy::server::ClientOptions options;
    options.encoding = sysy::server::Encoding::utf16;
    options.related_information = true;
    return options;
}

// Keeps the first `limit` bytes written to it, and the size and FNV-1a hash
// of all of them: an outline can be far larger than a page shows (one of
// the public programs' is 970 MB), and a test still compares the whole.
class KeptBytes : public std::streambuf {
public:
    explicit KeptBytes(size_t limit) : limit_(limit) {}
    const std::string& kept() const { return kept_; }
    uint64_t size() const { return size_; }
    uint32_t hash() const { return hash_; }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        char byte = traits_type::to_char_type(c);
        xsputn(&byte, 1);
        return c;
    }
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        const size_t n = static_cast<size_t>(count);
        if (kept_.size() < limit_) kept_.append(bytes, std::min(n, limit_ - kept_.size()));
        for (size_t i = 0; i < n; ++i) hash_ = (hash_ ^ static_cast<unsigned char>(bytes[i])) * 16777619u;
        size_ += n;
        return count;
    }

private:
    size_t limit_;
    std::string kept_;
    uint64_t size_ = 0;
    uint32_t hash_ = 2166136261u;
};

// What the page is given of the first way's standard output at most.
constexpr size_t kept_stdout = size_t(64) << 20;

// Sends std::cout and std::cerr into buffers while it lives: the outline
// and the established lines write there, as the program's do.
class Capture {
public:
    Capture() : out_(std::cout.rdbuf(&out_bytes_)), err_(std::cerr.rdbuf(&err_bytes_)) {}
    ~Capture() {
        std::cout.rdbuf(out_);
        std::cerr.rdbuf(err_);
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    const KeptBytes& out() const { return out_bytes_; }
    const KeptBytes& err() const { return err_bytes_; }

private:
    KeptBytes out_bytes_{kept_stdout};
    KeptBytes err_bytes_{kept_stdout};
    std::streambuf* out_;
    std::streambuf* err_;
};

// What `sysy-frontend FILE` writes for the text (frontend/tool/main.cpp,
// run_one), and its status.
int first_way(const std::string& text, std::string& out, std::string& err) {
    Capture capture;
    int status = 0;
    try {
        driver front_end;
        sysy::EstablishedConsumer established(std::cout, std::cerr);
        front_end.diagnostics.add_consumer(&established);
        std::cout << "start..." << std::endl;
        std::unique_ptr<CompUnit> root(front_end.parse_text(text, file_name));
        if (root) {
            root->visit(0);
            std::cout << "end..." << std::endl;
        } else {
            status = 1;
        }
    } catch (const std::bad_alloc&) {
        std::cerr << "sysy-frontend: out of memory\n";
        status = 1;
    } catch (const std::exception& e) {
        std::cerr << "sysy-frontend: " << e.what() << "\n";
        status = 1;
    }
    std::cout.flush();
    std::cerr.flush();
    out = capture.out().kept();
    err = capture.err().kept();
    stdout_size = capture.out().size();
    stdout_hash = capture.out().hash();
    return status;
}

// What `sysy-frontend --check FILE` writes on standard error (the human
// messages, no colour), and the tree of `--emit=json`, from one analysis:
// the messages are the same with or without the model the document needs.
int human_and_tree(const std::string& text, std::string& err, std::string& document) {
    std::ostringstream messages;
    sysy::HumanConsumer human(messages, false);
    sysy::ParseOptions options;
    options.consumers.push_back(&human);
    std::optional<sysy::SemanticModel> model;
    sysy::ParseResult result = sysy::analyse_text(text, file_name, options, true, &model);
    err = messages.str();
    document.clear();
    if (result.tree) {
        ParsedFile file{result.tree.get(), result.source.get(), &result.diagnostics, file_name};
        EmitOptions emit;
        emit.fold = false;  // --emit=json's default
        if (model) emit.fields = semantic_fields(*model);
        std::stringbuf written;
        with_output_buffer(&written, [&](OutputBuffer& buffer) { write_json(file, emit, buffer); });
        document = written.str();
    }
    return !result.tree || result.error_count > 0 ? 1 : 0;
}

// Runs `work`; false, with the reason in the failure part, when it throws.
template <class Work> bool guarded(Work work) {
    try {
        work();
        return true;
    } catch (const std::bad_alloc&) {
        parts[failure] = "out of memory";
    } catch (const std::exception& e) {
        parts[failure] = e.what();
    }
    return false;
}

}  // namespace

extern "C" {

// Takes `text` (`length` bytes) as the playground's program; `uri` is what
// the diagnostics and code actions call it (the worker's is
// file:///playground.sy); `wanted`, which results to make, of 1 (the
// first way), 2 (the human messages and the tree) and 4 (the diagnostics;
// hover and code actions read their analysis): those left out are empty.
// 0, or -1 when it failed.
int sysy_update(const char* text, uint32_t length, const char* uri, int wanted) {
    latest.reset();
    for (std::string& part : parts) part.clear();
    statuses[first_way_status] = statuses[human_status] = 0;
    stdout_size = 0;
    stdout_hash = 0;
    const bool done = guarded([&] {
        std::string program(text, length);
        const std::string path = sysy::server::path_of_uri(uri);
        file_name = path.substr(path.find_last_of('/') + 1);
        if (wanted & 1)
            statuses[first_way_status] = first_way(program, parts[first_way_stdout], parts[first_way_stderr]);
        if (wanted & 2) statuses[human_status] = human_and_tree(program, parts[human_stderr], parts[tree_document]);
        ++version;
        if (!(wanted & 4)) return;
        latest = sysy::server::analyse(uri, path, version, std::move(program));
        sysy::server::JsonBuffer buffer;
        sysy::server::JsonWriter writer(buffer);
        sysy::server::write_diagnostics(*latest, client(), writer);
        parts[published_diagnostics].assign(buffer.GetString(), buffer.GetSize());
    });
    return done ? 0 : -1;
}

// textDocument/hover at a 0-based UTF-16 position of the last text: the
// Hover or null, in the answer part. 0, or -1 when it failed.
int sysy_hover(uint32_t line, uint32_t character) {
    parts[answer] = "null";
    if (!latest) return 0;
    const bool done = guarded([&] {
        sysy::server::JsonBuffer buffer;
        sysy::server::JsonWriter writer(buffer);
        sysy::server::write_hover(*latest, sysy::server::Position{line, character}, client(), writer);
        parts[answer].assign(buffer.GetString(), buffer.GetSize());
    });
    return done ? 0 : -1;
}

// textDocument/codeAction over a range of the last text: CodeAction[] in
// the answer part. 0, or -1 when it failed.
int sysy_code_actions(uint32_t start_line, uint32_t start_character, uint32_t end_line, uint32_t end_character) {
    parts[answer] = "[]";
    if (!latest) return 0;
    const bool done = guarded([&] {
        sysy::server::JsonBuffer buffer;
        sysy::server::JsonWriter writer(buffer);
        sysy::server::write_code_actions(*latest, sysy::server::Position{start_line, start_character},
                                         sysy::server::Position{end_line, end_character}, client(), writer);
        parts[answer].assign(buffer.GetString(), buffer.GetSize());
    });
    return done ? 0 : -1;
}

const char* sysy_part(int which) { return which >= 0 && which < part_count ? parts[which].data() : ""; }
uint32_t sysy_part_size(int which) {
    return which >= 0 && which < part_count ? static_cast<uint32_t>(parts[which].size()) : 0;
}
int sysy_status(int which) { return which >= 0 && which < status_count ? statuses[which] : 0; }
int sysy_version() { return static_cast<int>(version); }
// The size of the first way's whole standard output (a double holds it
// exactly), and its FNV-1a hash.
double sysy_stdout_size() { return static_cast<double>(stdout_size); }
uint32_t sysy_stdout_hash() { return stdout_hash; }

}  // extern "C"
