// Helpers shared by the tests: files, running the built program, parsing
// in-process, capturing streams and outlines, finding nodes.
#ifndef SYSY_TEST_SUPPORT_H
#define SYSY_TEST_SUPPORT_H

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver.h"
#include "sanitized.h"
#include "syntax_tree.h"

namespace testing_support {

// True in builds instrumented by AddressSanitizer.
#ifdef SYSY_SANITIZED
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif

// For a test that limits the address space: the sanitizer's shadow memory
// alone needs far more.
#define SKIP_UNDER_ADDRESS_SANITIZER() \
    if (testing_support::address_sanitizer) GTEST_SKIP() << "the sanitizer's own shadow memory needs far more address space"

// Writes `content` to a new file under the system's temporary directory and
// returns its path. The file is removed when the test program ends.
std::string temp_file(const std::string& content, const std::string& suffix = ".sy");
// How many times `piece` stands in `text`, not overlapping.
size_t count_of(const std::string& text, const std::string& piece);

// The whole content of the file at `path`, empty when it cannot be read.
std::string read_file(const std::string& path);

// `piece` written `n` times.
std::string repeat(const std::string& piece, int n);

// A token of a SysY text as a test cuts it, without the front end's
// scanner: comments and blanks skipped, strings, numbers, names, two-character
// operators.
struct Lexeme {
    size_t begin, end;
    std::string text;
};
std::vector<Lexeme> lexemes(const std::string& s);

// Every .sy file under `dir` (the public corpus), in order of path; none
// where there is no such folder.
std::vector<std::string> sy_files_under(const std::string& dir);

struct Outcome {
    std::string out;     // standard output
    std::string err;     // standard error
    std::string merged;  // both, as one capture sees them interleaved
    int status = -1;     // exit status, or 128 + signal number
    bool hung = false;   // killed after a minute without progress
    double cpu_seconds = 0;  // the child's user and system time
};

struct RunOptions {
    long stack_kib = 0;      // stack limit of the child (0: inherited)
    long memory_mib = 0;     // address-space limit of the child (0: inherited)
    bool merge = false;      // capture stdout and stderr into one stream
    bool discard_out = false;  // send standard output to /dev/null
    // When set, standard output is a pipe whose data is handed to this
    // function as it arrives instead of being kept in `out`; returning false
    // closes the reading end, as `| head` does.
    std::function<bool(std::string_view)> read_out;
    std::string stdin_path = {};  // a file for standard input (default: /dev/null)
    // When set, standard output goes to this file instead ("/dev/full").
    std::string out_file = {};
    // Standard output is closed when the program starts.
    bool close_out = false;
    long memory_kib = 0;  // memory_mib in KiB, for a finer limit (0: memory_mib)
    // Standard input is closed when the program starts.
    bool close_in = false;
    // The child's limit on processes (RLIMIT_NPROC), which its threads count
    // against (0: inherited). Root is exempt from it, so a child of root
    // becomes the user nobody first and runs the program where that user can
    // reach it (see limited_runs_unavailable); what it reads must be
    // readable by that user too (limited_file).
    long processes = 0;
    // Another program to run in place of sysy-frontend (one it built).
    std::string program = {};
};

// Runs held by RunOptions::processes: empty when they can be made here,
// otherwise why not, for GTEST_SKIP. As root they need the user nobody and a
// folder that user can reach (made under /tmp with mode 0755, removed when
// the test program ends): the program is run from there when its build tree
// is out of that user's reach (a checkout in a private folder).
std::string limited_runs_unavailable();

// Skips the test where runs held by RunOptions::processes cannot be made.
#define SKIP_UNLESS_LIMITED_RUNS()                                                          \
    if (std::string why_not = testing_support::limited_runs_unavailable(); !why_not.empty()) \
    GTEST_SKIP() << why_not

// `content` written to a new file that a run held by RunOptions::processes
// can read (in the folder above, or else as temp_file does, readable by all).
std::string limited_file(const std::string& content, const std::string& suffix = ".sy");

// Runs the built sysy-frontend with `args` and collects what it wrote. A child
// that neither writes nor ends for a minute is killed and marked `hung`.
Outcome run_frontend(const std::vector<std::string>& args, RunOptions options = {});

// What the built program writes after "start..." for `source`: for a program
// without scanner messages, its outline and "end...". Anything but status 0
// is a test failure.
std::string printed_outline(const std::string& source);

// Path of the built sysy-frontend.
std::string frontend_path();

// One in-process parse of `source` with a fresh driver.
struct Parsed {
    std::unique_ptr<driver> owner;
    CompUnit* root = nullptr;
    std::unique_ptr<CompUnit> tree;  // owns root, which the program itself never frees
    std::string out;  // what the parse wrote to std::cout (scanner messages)
    std::string err;  // what it wrote to std::cerr (the syntax error line)
};
Parsed parse_source(const std::string& source);

// `body` as the body of `void f() { ... }`, parsed; a failed parse is a test
// failure.
Parsed parse_body(const std::string& body);
// The first statement of the body of the program's first function.
Stmt& first_statement(const Parsed& parsed);

// Captures what std::cout and std::cerr receive while it lives.
class StreamCapture {
public:
    StreamCapture();
    ~StreamCapture();
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;
    std::string out() const;
    std::string err() const;

private:
    struct Streams;
    std::unique_ptr<Streams> streams_;
};

// The outline that node.visit(depth) writes.
std::string outline(TreeNode& node, int depth = 0);

// Counts the nodes of each class in a tree by walking every child.
std::map<std::string, int> count_nodes(TreeNode& root);

// A node and the name of its class.
struct FoundNode {
    std::string kind;
    TreeNode* node;
};
// Every node of a tree, `root` first, each node before its children, the
// children in declaration order (RecursiveVisitor's WalkOrder::declaration).
std::vector<FoundNode> nodes_of(TreeNode& root);

}  // namespace testing_support

#endif
