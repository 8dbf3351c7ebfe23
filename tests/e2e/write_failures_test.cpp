// Standard output that cannot take the outline: the run ends with one line
// on standard error and status 1, whether the write that fails is the first
// or one of a thread's writing a large outline while the next part is made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "test_support.h"

using testing_support::frontend_path;
using testing_support::repeat;
using testing_support::run_frontend;
using testing_support::temp_file;

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Result {
    int status;
    std::string err;
};

// Runs the front end on `source` through sh, standard output to `out_path`,
// after the shell `setup`; a run that hangs ends after a minute with status
// 124.
Result run_to(const std::string& source, const std::string& out_path, const std::string& setup) {
    std::string path = temp_file(source);
    std::string err_path = temp_file("", ".err");
    std::string command = setup + "; exec timeout 60 '" + frontend_path() + "' '" + path + "' > '" + out_path + "' 2> '" +
                          err_path + "'";
    int raw = std::system(("sh -c \"" + command + "\"").c_str());
    int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return {status, read_file(err_path)};
}

}  // namespace

TEST(WriteFailures, OneLineAndStatusOne) {
    // Outlines of about 5 MB: several blocks, written by the buffer's thread.
    const std::string large = "int main() {\n  int x = 0;\n" + repeat("  x = x * 2 + (x - 1);\n", 3000) + "}\n";
    const std::string full = run_frontend({temp_file(large)}).out;
    ASSERT_GT(full.size(), size_t(4) << 20);
    const struct {
        const char* name;
        std::string source, out_path, setup, err;
        size_t kept;  // how much of the output the file holds
    } cases[] = {
        {"no room at all: the first write fails", "int main() { return 0; }\n", "/dev/full", "true",
         "sysy-frontend: cannot write standard output: No space left on device\n", 0},
        {"a limit past the first megabyte", large, temp_file("", ".out"), "ulimit -f 2048; trap '' XFSZ",
         "sysy-frontend: cannot write standard output: File too large\n", size_t(2048) * 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Result result = run_to(c.source, c.out_path, c.setup);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.err);
        if (c.kept) {
            // What reached the file is the outline's beginning, up to the limit.
            std::string out = read_file(c.out_path);
            EXPECT_EQ(out.size(), c.kept);
            EXPECT_TRUE(out == full.substr(0, out.size()));
        }
    }
}
