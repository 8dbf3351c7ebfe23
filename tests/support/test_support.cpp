/*
 * Runs the built front end as a child process or parses in-process, and turns the results into
 * plain values a test can compare. For a child run, run_frontend makes temporary files, forks,
 * sets up streams and limits in the child, then drains the optional pipe, waits, and reads the
 * files back. Two statics carry shared state: the list of temporary files and the one-time
 * findings about runs under a process limit, each cleaned up at normal exit. In-process parses go
 * through a stream capture that must end before std::cout is used normally again. Tree queries are
 * visitors that record a node and then walk on into its children.
 */
#include "test_support.h"

#include "diagnostic_format.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <poll.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "recursive_visitor.h"

namespace testing_support {

namespace {

// The list lives in a function-local static, so it exists from the first temp_path call and its
// destructor removes the files at normal exit. Forked children leave through _exit or execv,
// neither of which runs that destructor; otherwise a child would delete files its parent still
// needs.
std::vector<std::string>& temp_files() {
    static struct Files {
        std::vector<std::string> paths;
        ~Files() {
            for (const auto& path : paths) std::remove(path.c_str());
        }
    } files;
    return files.paths;
}

std::string temp_path(const std::string& suffix) {
    const char* dir = std::getenv("TMPDIR");
    // mkstemps replaces the six X in place and must be told how many characters follow them: with
    // TMPDIR unset or empty and suffix ".out", the pattern is "/tmp/sysy-test-XXXXXX.out" and the
    // length passed is 4.
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/sysy-test-XXXXXX" + suffix;
    int fd = mkstemps(&pattern[0], static_cast<int>(suffix.size()));
    if (fd < 0) throw std::runtime_error("cannot create a temporary file");
    // The empty file stays behind on purpose: it reserves the name, and run_frontend's child opens
    // it without O_CREAT.
    close(fd);
    temp_files().push_back(pattern);
    return pattern;
}

constexpr int hang_ms = 60 * 1000;

// Hands what arrives on `fd` to `read_out` until the writer closes it or the
// reader has had enough; false when nothing came for a minute.
bool pump(int fd, const std::function<bool(std::string_view)>& read_out) {
    std::string chunk(size_t(1) << 20, '\0');
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        // The minute starts anew for each chunk, so a slow writer that keeps sending is not taken
        // for a hanging one.
        if (poll(&ready, 1, hang_ms) == 0) return false;
        ssize_t got = read(fd, &chunk[0], chunk.size());
        if (got < 0 && errno == EINTR) continue;
        // End of file and read errors both count as a normal end. The length is tested first, so
        // read_out is never handed an empty piece; the view it gets points into chunk and is
        // overwritten by the next read.
        if (got <= 0 || !read_out(std::string_view(chunk.data(), static_cast<size_t>(got)))) return true;
    }
}

double seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec * 1e-6; }

// Waits for the child to end and notes its processor time. With `guard`, a
// child that is still running a minute later, or was found hanging already,
// is killed: `hung`, status -1.
void wait_for(pid_t child, bool guard, Outcome& outcome) {
    int status = 0;
    rusage usage{};
    if (!guard) {
        wait4(child, &status, 0, &usage);
    } else {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(hang_ms);
        // The flag is tested before wait4, so a child marked as hung has not been reaped yet and
        // its pid still belongs to it when kill is called below.
        while (!outcome.hung && wait4(child, &status, WNOHANG, &usage) == 0) {
            outcome.hung = std::chrono::steady_clock::now() > deadline;
            usleep(10 * 1000);
        }
        if (outcome.hung) {
            kill(child, SIGKILL);
            // Reaps the killed child so that no zombie remains; the usage is dropped and
            // cpu_seconds stays 0.
            wait4(child, &status, 0, &usage);
            outcome.status = -1;
            return;
        }
    }
    outcome.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    // An exit code passes through as it is; a child ended by SIGKILL (9) gives 128 + 9 = 137.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The user a child of root becomes to be held by RLIMIT_NPROC.
constexpr uid_t nobody = 65534;

// The user id goes last: once setuid has given up root, setgroups and setgid would no longer be
// permitted.
bool become_nobody() { return setgroups(0, nullptr) == 0 && setgid(nobody) == 0 && setuid(nobody) == 0; }

// RLIMIT_NPROC counts every process of the user, whoever started it: two
// tests of a parallel run whose children are nobody at once would hold each
// other to the limit. Held while such a child lives, across the processes
// of a test run.
class NobodyLock {
public:
    // An flock lock belongs to the open file description, which a forked child shares. O_CLOEXEC
    // drops the child's copy at exec, so the program being run does not keep the lock alive by
    // itself.
    NobodyLock() : fd_(open("/tmp/sysy-frontend-tests-nobody.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ >= 0)
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~NobodyLock() {
        // There is no explicit unlock: the lock goes when the last descriptor for this open is
        // closed.
        if (fd_ >= 0) close(fd_);
    }
    // A copy would close the same descriptor a second time and could end the lock early.
    NobodyLock(const NobodyLock&) = delete;
    NobodyLock& operator=(const NobodyLock&) = delete;

private:
    int fd_;
};

// Whether the user nobody may use `path` as `mode` says (access(2)'s bits),
// asked of a child that becomes that user.
bool nobody_may(const std::string& path, int mode) {
    NobodyLock held;
    pid_t child = fork();
    if (child < 0) return false;
    // access checks the real user id, which setuid called by root changes along with the effective
    // one. The answer comes back as the exit status, 0 for yes and 1 for no, including when the
    // switch of user fails.
    if (child == 0) _exit(become_nobody() && access(path.c_str(), mode) == 0 ? 0 : 1);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What runs held by RLIMIT_NPROC run and where their files go; found once.
struct LimitedRuns {
    std::string why_not;  // empty: they can be made
    std::string program;  // the program the limited child runs
    std::string folder;   // empty: limited files go where temp_file puts them

    // Probes from the general to the particular and stops at the first obstacle, leaving its
    // reason in why_not. For a user other than root nothing is probed: folder stays empty and
    // program stays the built one.
    LimitedRuns() : program(frontend_path()) {
        if (getuid() != 0) return;  // the user's own limit holds it, and its files are its own
        if (!nobody_may("/", X_OK)) {
            why_not = "a child of root cannot become the user nobody (uid 65534), whom RLIMIT_NPROC would hold";
            return;
        }
        if (!nobody_may("/tmp", X_OK)) {
            why_not = "the user nobody cannot reach /tmp, where the program and its input would be put for it";
            return;
        }
        char name[] = "/tmp/sysy-limited-XXXXXX";
        // mkdtemp writes the final name into the array and makes the folder with mode 0700, which
        // would shut out nobody; hence the chmod.
        if (!mkdtemp(name) || chmod(name, 0755) != 0) {
            why_not = std::string("cannot make a folder under /tmp: ") + std::strerror(errno);
            return;
        }
        folder = name;
        if (!nobody_may(folder, R_OK | X_OK)) {
            why_not = "the user nobody cannot reach " + folder;
            return;
        }
        if (nobody_may(program, X_OK)) return;
        // The build tree is private: a copy of the program (linked
        // statically against the front end) where that user can reach it.
        std::string copy = folder + "/sysy-frontend";
        std::error_code error;
        // The error_code overload reports a failed copy through why_not instead of throwing out of
        // the constructor.
        std::filesystem::copy_file(program, copy, error);
        if (error || chmod(copy.c_str(), 0755) != 0 || !nobody_may(copy, X_OK)) {
            why_not = "the user nobody can run neither " + program + " nor a copy of it in " + folder;
            return;
        }
        // Switched last, once nobody has been shown to be able to run the copy.
        program = copy;
    }

    ~LimitedRuns() {
        std::error_code ignored;
        // The folder is also removed when a later probe failed, since it is recorded as soon as it
        // is made. The error_code overload keeps a failed removal from throwing out of the
        // destructor.
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
};

// The probes fork several children, so they run on the first call and later calls reuse the
// result.
LimitedRuns& limited_runs() {
    static LimitedRuns runs;
    return runs;
}

}  // namespace

std::string limited_runs_unavailable() { return limited_runs().why_not; }

std::string limited_file(const std::string& content, const std::string& suffix) {
    const LimitedRuns& runs = limited_runs();
    std::string path;
    if (runs.folder.empty()) {
        path = temp_path(suffix);
    } else {
        path = runs.folder + "/input-XXXXXX" + suffix;
        int fd = mkstemps(&path[0], static_cast<int>(suffix.size()));
        if (fd < 0) throw std::runtime_error("cannot create a file in " + runs.folder);
        close(fd);
    }
    std::ofstream(path, std::ios::binary) << content;
    // mkstemps creates the file with mode 0600, so a file made by root would be unreadable to
    // nobody without this.
    chmod(path.c_str(), 0644);
    return path;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t count_of(const std::string& text, const std::string& piece) {
    size_t n = 0;
    // The search resumes behind the whole match, so "aa" is found twice in "aaaa", not three
    // times. An empty piece must not be passed: the position would never move on.
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
    return n;
}

std::string temp_file(const std::string& content, const std::string& suffix) {
    std::string path = temp_path(suffix);
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// Offsets are half open: "a<=1.5" gives a at [0,1), <= at [1,3) and 1.5 at [3,6). Comments are
// tried before operators, so a slash becomes a token just when neither / nor * follows it.
// Letters, digits, _ and . form one run, so names and numbers share a branch.
std::vector<Lexeme> lexemes(const std::string& s) {
    std::vector<Lexeme> out;
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) { ++i; continue; }
        if (s.compare(i, 2, "//") == 0) { while (i < s.size() && s[i] != '\n') ++i; continue; }
        if (s.compare(i, 2, "/*") == 0) { size_t e = s.find("*/", i + 2); i = e == std::string::npos ? s.size() : e + 2; continue; }
        size_t b = i;
        if (c == '"') {
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string. On an unclosed string i can pass the end, which is why the end is clamped
            // when the lexeme is stored.
            ++i;
            while (i < s.size() && s[i] != '"') i += s[i] == '\\' ? 2 : 1;
            ++i;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.') {
            while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' || s[i] == '.')) ++i;
        } else if (i + 1 < s.size() && (s.compare(i, 2, "<=") == 0 || s.compare(i, 2, ">=") == 0 ||
                                        s.compare(i, 2, "==") == 0 || s.compare(i, 2, "!=") == 0 ||
                                        s.compare(i, 2, "&&") == 0 || s.compare(i, 2, "||") == 0)) {
            i += 2;
        } else {
            ++i;
        }
        out.push_back({b, std::min(i, s.size()), s.substr(b, std::min(i, s.size()) - b)});
    }
    return out;
}

std::vector<std::string> sy_files_under(const std::string& dir) {
    std::vector<std::string> files;
    std::error_code missing;
    // The error_code overload makes a missing folder a plain false instead of an exception.
    if (!std::filesystem::is_directory(dir, missing)) return files;  // no corpus here: nothing to list
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.path().extension() == ".sy") files.push_back(e.path().string());
    // Directory iteration has no specified order; sorting makes the list the same on each run.
    std::sort(files.begin(), files.end());
    return files;
}

std::string repeat(const std::string& piece, int n) {
    std::string text;
    // n must not be negative: the cast would turn it into an enormous size.
    text.reserve(piece.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) text += piece;
    return text;
}

std::string frontend_path() { return SYSY_FRONTEND_PATH; }

Outcome run_frontend(const std::vector<std::string>& args, RunOptions options) {
    std::string out_path = temp_path(".out"), err_path = temp_path(".err");
    // Found before the fork: the child only runs it.
    const std::string limited_program = options.processes > 0 ? limited_runs().program : std::string();
    std::optional<NobodyLock> held;
    // Taken after limited_runs() has been called, and that order matters: its first use probes
    // through nobody_may, which opens and locks the same file itself. Two separate opens conflict
    // under flock even within one process, so holding the lock first would block forever.
    if (options.processes > 0 && getuid() == 0) held.emplace();
    const bool piped = static_cast<bool>(options.read_out);
    int pipe_ends[2] = {-1, -1};
    // With O_CLOEXEC the program keeps just the copy that dup2 puts on its standard output. If it
    // inherited the reading end too, its writes would not fail once the parent had closed its own.
    if (piped && pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        const char* out_name = !options.out_file.empty() ? options.out_file.c_str()
                               : options.discard_out     ? "/dev/null"
                                                         : out_path.c_str();
        // The files are opened before the child may become nobody, who could not open root's 0600
        // files; descriptors already open stay usable. Nothing is created here, so out_file must
        // name something that exists.
        int out = piped ? pipe_ends[1] : open(out_name, O_WRONLY | O_TRUNC | O_APPEND);
        // With merge both streams use one descriptor and thus one file position, so their output
        // lands in the order it was written.
        int err = options.merge ? out : open(err_path.c_str(), O_WRONLY | O_TRUNC);
        int in = open(options.stdin_path.empty() ? "/dev/null" : options.stdin_path.c_str(), O_RDONLY);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // Closing has to follow the dup2 calls, which would open the stream again.
        if (options.close_out) close(STDOUT_FILENO);
        if (options.close_in) close(STDIN_FILENO);
        if (options.stack_kib > 0) {
            rlimit limit{rlim_t(options.stack_kib) * 1024, rlim_t(options.stack_kib) * 1024};
            setrlimit(RLIMIT_STACK, &limit);
        }
        if (options.memory_mib > 0 || options.memory_kib > 0) {
            // memory_kib wins when both are set. For example, memory_mib = 64 gives 64 << 20 =
            // 67108864 bytes.
            rlim_t bytes = options.memory_kib > 0 ? rlim_t(options.memory_kib) << 10 : rlim_t(options.memory_mib) << 20;
            rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_AS, &limit);
        }
        if (options.processes > 0) {
            // Status 126 marks a failed change of user, apart from the 127 below for a program
            // that could not be started.
            if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
            rlimit limit{rlim_t(options.processes), rlim_t(options.processes)};
            setrlimit(RLIMIT_NPROC, &limit);
        }
        std::vector<char*> argv;
        std::string program = options.processes > 0       ? limited_program
                               : !options.program.empty() ? options.program
                                                          : frontend_path();
        argv.push_back(&program[0]);
        // execv wants writable char pointers, so the arguments are copied; argv points into these
        // strings, which must not change or go away before the call.
        std::vector<std::string> copies(args);
        for (auto& arg : copies) argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    Outcome outcome;
    if (piped) {
        // The parent's writing end has to be closed, or pump would never see the end of the data
        // after the child is done.
        close(pipe_ends[1]);
        outcome.hung = !pump(pipe_ends[0], options.read_out);
        // Closed before waiting: a child with more to write then gets SIGPIPE or a write error
        // instead of blocking on a full pipe nobody reads.
        close(pipe_ends[0]);
    }
    wait_for(child, piped, outcome);
    if (options.merge) {
        outcome.merged = read_file(out_path);
    } else {
        outcome.out = read_file(out_path);
        outcome.err = read_file(err_path);
    }
    // Read once: a test of many runs, some of them large, holds no disk
    // space for them until it ends.
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
    return outcome;
}

std::string printed_outline(const std::string& source) {
    const std::string start = "start...\n";
    Outcome outcome = run_frontend({temp_file(source)});
    EXPECT_EQ(outcome.status, 0) << source;
    EXPECT_EQ(outcome.out.compare(0, start.size(), start), 0) << source;
    // The expectations above do not stop the function, so the start is clamped: output shorter
    // than the 9 characters of the marker gives an empty string, not an exception from substr.
    return outcome.out.substr(std::min(start.size(), outcome.out.size()));
}

Parsed parse_source(const std::string& source) {
    Parsed parsed;
    parsed.owner = std::make_unique<driver>();
    std::string path = temp_file(source);
    // Declared before the consumer, so it outlives it, and std::cout and std::cerr get their own
    // buffers back on return.
    StreamCapture capture;
    // The lines the program prints, into the capture.
    sysy::EstablishedConsumer established(std::cout, std::cerr);
    parsed.owner->diagnostics.add_consumer(&established);
    parsed.root = parsed.owner->parse(path);
    parsed.tree.reset(parsed.root);
    std::cout.flush();
    parsed.out = capture.out();
    parsed.err = capture.err();
    // The consumer is a local while the driver lives on in the result, so it must be detached
    // before returning.
    parsed.owner->diagnostics.remove_consumers();
    return parsed;
}

Parsed parse_body(const std::string& body) {
    Parsed parsed = parse_source("void f() { " + body + " }");
    EXPECT_NE(parsed.root, nullptr) << body << ": " << parsed.err;
    return parsed;
}

Stmt& first_statement(const Parsed& parsed) {
    // Expects a tree whose first declaration is a function and whose first block item is a
    // statement. An empty list throws from at(), but the pointers are not checked.
    return *parsed.root->declDefList.at(0)->funcDef->block->blockItemList.at(0)->stmt;
}

struct StreamCapture::Streams {
    std::ostringstream out, err;
    std::streambuf* old_out;
    std::streambuf* old_err;
};

StreamCapture::StreamCapture() : streams_(new Streams) {
    // rdbuf installs the new buffer and returns the previous one. Captures may nest, as long as
    // the inner one ends first and hands back the outer one's buffer.
    streams_->old_out = std::cout.rdbuf(streams_->out.rdbuf());
    streams_->old_err = std::cerr.rdbuf(streams_->err.rdbuf());
}

StreamCapture::~StreamCapture() {
    // Runs before streams_ is destroyed, so the global streams never point at a freed buffer.
    std::cout.rdbuf(streams_->old_out);
    std::cerr.rdbuf(streams_->old_err);
}

std::string StreamCapture::out() const { return streams_->out.str(); }
std::string StreamCapture::err() const { return streams_->err.str(); }

std::string outline(TreeNode& node, int depth) {
    StreamCapture capture;
    node.visit(depth);
    std::cout.flush();
    return capture.out();
}

namespace {

// Descends into every child, in member order, counting classes on the way.
class Counter : public RecursiveVisitor {
public:
    std::map<std::string, int> counts;

// SYSY_NODE_CLASSES expands this once for each node class, with the class name as the key. The
// call to walk is what carries the count down to the children.
#define SYSY_COUNT(Name)                      \
    void visit##Name(::Name& node) override { \
        ++counts[#Name];                      \
        walk(node);                           \
    }
    SYSY_NODE_CLASSES(SYSY_COUNT)
#undef SYSY_COUNT
};

}  // namespace

std::map<std::string, int> count_nodes(TreeNode& root) {
    Counter counter;
    root.accept(counter);
    return counter.counts;
}

namespace {

// In declaration order, which the tables of the position tests count by.
class Collector : public RecursiveVisitor {
public:
    Collector() : RecursiveVisitor(WalkOrder::declaration) {}
    // The pointers are borrowed from the tree and hold for as long as it lives.
    std::vector<FoundNode> nodes;

#define SYSY_COLLECT(Name)                    \
    void visit##Name(::Name& node) override { \
        nodes.push_back({#Name, &node});      \
        walk(node);                           \
    }
    SYSY_NODE_CLASSES(SYSY_COLLECT)
#undef SYSY_COLLECT
};

}  // namespace

std::vector<FoundNode> nodes_of(TreeNode& root) {
    Collector collector;
    root.accept(collector);
    // A member of a local is not moved implicitly on return, so without std::move the vector would
    // be copied.
    return std::move(collector.nodes);
}

}  // namespace testing_support
