// Memory and stack that cannot be had: one line on standard error and exit
// status 1, never a signal, whatever the limit.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

using testing_support::repeat;
using testing_support::RunOptions;
using testing_support::run_frontend;
using testing_support::temp_file;

namespace {

// Every address-space limit from below what the loader needs up to what the
// program needs: the run either succeeds or fails with one line and status 1.
void expect_clean_failures(const std::string& source) {
    std::string path = temp_file(source);
    for (long mib = 4; mib <= 64; ++mib) {
        RunOptions options;
        options.memory_mib = mib;
        options.discard_out = true;
        auto outcome = run_frontend({path}, options);
        SCOPED_TRACE("limit " + std::to_string(mib) + " MiB");
        if (outcome.status == 127) continue;  // the loader could not map the libraries: nothing of ours ran
        if (outcome.status == 0) {
            EXPECT_EQ(outcome.err, "");
            continue;
        }
        EXPECT_EQ(outcome.status, 1);
        ASSERT_FALSE(outcome.err.empty());
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
    }
}

TEST(Limits, MemoryRunningOutDuringTheParseOrTheOutline) {
    SKIP_UNDER_ADDRESS_SANITIZER();
    expect_clean_failures("int main() {\n  return " + repeat("1 + ", 3000) + "1;\n}\n");
    expect_clean_failures("int main() {\n" + repeat("  x = x + 1 * (y - 3);\n", 20000) + "}\n");
    expect_clean_failures("int main() {\n  f(" + repeat("1, ", 30000) + "1);\n}\n");
}

// The limits around what starting needs, 16 KiB apart: a static object that
// cannot get its memory before main runs ends the process with one line
// and status 1, not an abort. (At some 6,000 KiB the option parser's validators once
// found no memory, nor any for the exception, and std::terminate aborted.)
TEST(Limits, MemoryRunningOutWhileStarting) {
    SKIP_UNDER_ADDRESS_SANITIZER();
    std::string path = temp_file("int main() { return 0; }\n");
    int ran = 0;
    for (long kib = 4096; kib <= 8192; kib += 16) {
        for (bool options : {false, true}) {
            RunOptions run;
            run.memory_kib = kib;
            run.discard_out = true;
            auto outcome = options ? run_frontend({"--check", path}, run) : run_frontend({path}, run);
            SCOPED_TRACE("limit " + std::to_string(kib) + " KiB" + (options ? ", --check" : ""));
            if (outcome.status == 127) continue;  // the loader could not map the libraries
            ++ran;
            if (outcome.status == 0) continue;
            EXPECT_EQ(outcome.status, 1);
            EXPECT_EQ(outcome.err.rfind("sysy-frontend: ", 0), 0u) << outcome.err;
            EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
        }
    }
    EXPECT_GT(ran, 0) << "no limit let the program start";
}

}  // namespace
