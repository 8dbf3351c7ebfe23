// Memory and stack that cannot be had: one line on standard error and exit
// status 1, never a signal, whatever the limit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"

using testing_support::Outcome;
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

// AddressSanitizer says once that it does not fully support swapcontext,
// which a walk uses where no thread can be had: the sanitizer's line, not
// the program's.
std::string without_sanitizer_note(std::string err) {
    if (!testing_support::address_sanitizer) return err;
    size_t at = err.find("WARNING: ASan doesn't fully support makecontext/swapcontext");
    if (at == std::string::npos) return err;
    size_t begin = err.rfind('\n', at);
    begin = begin == std::string::npos ? 0 : begin + 1;
    size_t end = err.find('\n', at);
    err.erase(begin, end == std::string::npos ? std::string::npos : end + 1 - begin);
    return err;
}

// Under a limit on processes (ulimit -u 1 or 2) as an ordinary user, the
// threads that cannot be had leave their work to the thread there is, and
// the walks switch to their fresh stacks on it: every way of calling gives
// the bytes and the status it gives without the limit. For a program large
// enough for threads, with SYSY_JOBS as the suite has it and at 3 (every
// file of two items or more through the threads' paths), and for one nested
// deep enough to need many fresh stacks.
TEST(Limits, ProcessesThatCannotBeHad) {
    // LeakSanitizer checks from a thread of its own at the end, which cannot
    // be had here either.
    if (testing_support::address_sanitizer) {
        const char* given = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(given ? given : "") + ":detect_leaks=0").c_str(), 1);
    }
    SKIP_UNLESS_LIMITED_RUNS();
    // Just past the size from which a file is parsed and written on several
    // threads (128 KB), without SYSY_JOBS.
    std::string text;
    for (int i = 0; text.size() < 140000; ++i)
        text += "int f" + std::to_string(i) + "(int x) { int a[2] = {x, 1}; while (a[0] < 100) a[0] = a[0] + x; return a[1]; }\n";
    text += "int main() { return f0(1); }\n";
    const std::string large = testing_support::limited_file(text);
    const std::string faulty = testing_support::limited_file("int g;\nint main() {\n  return h + 1 @;\n}\nvoid k() { g = ; }\n");
    const std::string deep = testing_support::limited_file("int main() { return " + repeat("(", 100000) + "1" +
                                                           repeat(")", 100000) + "; }\n");
    const std::vector<std::vector<std::string>> ways = {
        {large},
        {faulty},
        {"--emit=outline", large, faulty},
        {"--emit=json", large},
        {"--emit=json", "--fold", faulty, large},
        {"--emit=dot", large},
        {"--emit=html", large},
        {"--check", large, faulty, large},
        {"--check", "--diagnostics=json", faulty},
        {"--diagnostics=bison", large, faulty},
        {"--verify", faulty, large},
        {"--check", deep},
        {"--emit=dot", deep},
        {"--emit=html", deep},
    };
    const char* given = std::getenv("SYSY_JOBS");
    const std::string kept = given ? given : "";
    for (const char* jobs : {given, "3"}) {
        if (jobs == given && given && kept == "3") continue;  // the suite's run under SYSY_JOBS=3 does it
        if (jobs) setenv("SYSY_JOBS", jobs, 1);
        for (const auto& args : ways) {
            Outcome free = run_frontend(args);
            for (long processes : {1L, 2L}) {
                std::string what = std::string(jobs ? "SYSY_JOBS=" : "SYSY_JOBS unset") + (jobs ? jobs : "") +
                                   ", ulimit -u " + std::to_string(processes) + ":";
                for (const auto& arg : args)
                    what += arg == large ? " LARGE" : arg == faulty ? " FAULTY" : arg == deep ? " DEEP" : " " + arg;
                SCOPED_TRACE(what);
                RunOptions limits;
                limits.processes = processes;
                Outcome limited = run_frontend(args, limits);
                EXPECT_EQ(limited.status, free.status);
                EXPECT_EQ(limited.out.size(), free.out.size());
                EXPECT_TRUE(limited.out == free.out) << "standard output differs";
                EXPECT_EQ(without_sanitizer_note(limited.err), free.err);
            }
        }
        if (given) setenv("SYSY_JOBS", kept.c_str(), 1);
        else unsetenv("SYSY_JOBS");
    }
}

}  // namespace
