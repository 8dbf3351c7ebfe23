// Standard output that stops taking the outline part of the way through it:
// the write that fails is one of the buffer's thread, which writes a large
// outline while the next part is made. The run still ends with one line on
// standard error and status 1, and what was written is the outline's
// beginning. (An output that takes nothing at all: faults_test.cpp.)
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace

TEST(WriteFailures, AFileSizeLimitPastTheFirstMegabyteEndsTheRunWithOneLine) {
    // An outline of about 6 MB: several of the buffer's blocks.
    const std::string path =
        temp_file("int main() {\n  int x = 0;\n" + repeat("  x = x * 2 + (x - 1);\n", 3000) + "}\n");
    const std::string full = run_frontend({path}).out;
    ASSERT_GT(full.size(), size_t(4) << 20);
    const std::string out_path = temp_file("", ".out"), err_path = temp_file("", ".err");
    const size_t limit = size_t(2048) * 512;  // ulimit -f counts blocks of 512 bytes
    // SIGXFSZ ignored: the write past the limit fails with EFBIG instead. A
    // run that hangs ends after a minute with status 124.
    const std::string command = "ulimit -f 2048; trap '' XFSZ; exec timeout 60 '" + frontend_path() + "' '" + path +
                                "' > '" + out_path + "' 2> '" + err_path + "'";
    int raw = std::system(("sh -c \"" + command + "\"").c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    EXPECT_EQ(read_file(err_path), "sysy-frontend: cannot write standard output: File too large\n");
    std::string out = read_file(out_path);
    EXPECT_EQ(out.size(), limit);
    EXPECT_TRUE(out == full.substr(0, out.size()));
}
