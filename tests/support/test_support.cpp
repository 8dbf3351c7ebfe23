#include "test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "recursive_visitor.h"

namespace testing_support {

namespace {

std::vector<std::string>& temp_files() {
    static struct Files {
        std::vector<std::string> paths;
        ~Files() {
            for (const auto& path : paths) std::remove(path.c_str());
        }
    } files;
    return files.paths;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string temp_path(const std::string& suffix) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/sysy-test-XXXXXX" + suffix;
    int fd = mkstemps(&pattern[0], static_cast<int>(suffix.size()));
    if (fd < 0) throw std::runtime_error("cannot create a temporary file");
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
        if (poll(&ready, 1, hang_ms) == 0) return false;
        ssize_t got = read(fd, &chunk[0], chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || !read_out(std::string_view(chunk.data(), static_cast<size_t>(got)))) return true;
    }
}

// Waits for the child to end. With `guard`, a child that is still running a
// minute later, or was found hanging already, is killed: `hung`, status -1.
int wait_for(pid_t child, bool guard, bool& hung) {
    int status = 0;
    if (!guard) {
        waitpid(child, &status, 0);
    } else {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(hang_ms);
        while (!hung && waitpid(child, &status, WNOHANG) == 0) {
            hung = std::chrono::steady_clock::now() > deadline;
            usleep(10 * 1000);
        }
        if (hung) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Captures what std::cout and std::cerr receive while it lives.
class Capture {
public:
    Capture() : old_out_(std::cout.rdbuf(out_.rdbuf())), old_err_(std::cerr.rdbuf(err_.rdbuf())) {}
    ~Capture() {
        std::cout.rdbuf(old_out_);
        std::cerr.rdbuf(old_err_);
    }
    std::string out() const { return out_.str(); }
    std::string err() const { return err_.str(); }

private:
    std::ostringstream out_, err_;
    std::streambuf* old_out_;
    std::streambuf* old_err_;
};

}  // namespace

std::string temp_file(const std::string& content, const std::string& suffix) {
    std::string path = temp_path(suffix);
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::string repeat(const std::string& piece, int n) {
    std::string text;
    text.reserve(piece.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) text += piece;
    return text;
}

std::string frontend_path() { return SYSY_FRONTEND_PATH; }

Outcome run_frontend(const std::vector<std::string>& args, RunOptions options) {
    std::string out_path = temp_path(".out"), err_path = temp_path(".err");
    const bool piped = static_cast<bool>(options.read_out);
    int pipe_ends[2] = {-1, -1};
    if (piped && pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        int out = piped ? pipe_ends[1]
                        : open(options.discard_out ? "/dev/null" : out_path.c_str(), O_WRONLY | O_TRUNC | O_APPEND);
        int err = options.merge ? out : open(err_path.c_str(), O_WRONLY | O_TRUNC);
        int in = open(options.stdin_path.empty() ? "/dev/null" : options.stdin_path.c_str(), O_RDONLY);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        if (options.stack_kib > 0) {
            rlimit limit{rlim_t(options.stack_kib) * 1024, rlim_t(options.stack_kib) * 1024};
            setrlimit(RLIMIT_STACK, &limit);
        }
        if (options.memory_mib > 0) {
            rlimit limit{rlim_t(options.memory_mib) << 20, rlim_t(options.memory_mib) << 20};
            setrlimit(RLIMIT_AS, &limit);
        }
        std::vector<char*> argv;
        std::string program = frontend_path();
        argv.push_back(&program[0]);
        std::vector<std::string> copies(args);
        for (auto& arg : copies) argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    Outcome outcome;
    if (piped) {
        close(pipe_ends[1]);
        outcome.hung = !pump(pipe_ends[0], options.read_out);
        close(pipe_ends[0]);
    }
    outcome.status = wait_for(child, piped, outcome.hung);
    if (options.merge) {
        outcome.merged = read_file(out_path);
    } else {
        outcome.out = read_file(out_path);
        outcome.err = read_file(err_path);
    }
    return outcome;
}

Parsed parse_source(const std::string& source) {
    Parsed parsed;
    parsed.owner = std::make_unique<driver>();
    std::string path = temp_file(source);
    Capture capture;
    parsed.root = parsed.owner->parse(path);
    parsed.tree.reset(parsed.root);
    std::cout.flush();
    parsed.out = capture.out();
    parsed.err = capture.err();
    return parsed;
}

std::string outline(TreeNode& node, int depth) {
    Capture capture;
    node.visit(depth);
    std::cout.flush();
    return capture.out();
}

namespace {

// Descends into every child, in member order, counting classes on the way.
class Counter : public RecursiveVisitor {
public:
    std::map<std::string, int> counts;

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

}  // namespace testing_support
