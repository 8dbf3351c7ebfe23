// Parsed and printed on several threads, every program gives the bytes of
// one thread: both streams and the exit status, in every way of calling,
// for the corpus, the cases and examples here and the benchmark's programs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

namespace fs = std::filesystem;
using testing_support::Outcome;
using testing_support::run_frontend;

namespace {

// Runs with SYSY_JOBS as given (null: unset), as both ways of calling read
// it; `merged` also captures both streams as one.
// Without `merged`, standard output is kept as a digest only: the corpus
// prints a gigabyte.
Outcome run_with_jobs(const char* jobs, const std::vector<std::string>& args, bool merged) {
    const char* saved = std::getenv("SYSY_JOBS");
    std::string kept = saved ? saved : "";
    if (jobs) setenv("SYSY_JOBS", jobs, 1);
    else unsetenv("SYSY_JOBS");
    testing_support::RunOptions digest;
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    uint64_t bytes = 0;
    if (!merged) {
        digest.read_out = [&](std::string_view data) {
            for (unsigned char c : data) hash = (hash ^ c) * 1099511628211ull;
            bytes += data.size();
            return true;
        };
    }
    Outcome outcome = run_frontend(args, digest);
    if (!merged) outcome.out = std::to_string(bytes) + " bytes, digest " + std::to_string(hash);
    if (merged) {
        testing_support::RunOptions merge;
        merge.merge = true;
        outcome.merged = run_frontend(args, merge).merged;
    }
    if (saved) setenv("SYSY_JOBS", kept.c_str(), 1);
    else unsetenv("SYSY_JOBS");
    return outcome;
}

void expect_same(const Outcome& one, const Outcome& many, const std::string& what) {
    EXPECT_EQ(many.status, one.status) << what;
    EXPECT_TRUE(many.out == one.out) << what << ": standard output differs";
    EXPECT_EQ(many.err, one.err) << what;
    EXPECT_TRUE(many.merged == one.merged) << what << ": the two streams interleave otherwise";
}

std::string label(const char* jobs) { return jobs ? std::string("SYSY_JOBS=") + jobs : "SYSY_JOBS unset"; }

std::vector<std::string> programs_in(const fs::path& folder) {
    std::vector<std::string> files;
    if (!fs::is_directory(folder)) return files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".sy") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// The ways of calling over many files in one process each.
const std::vector<std::vector<std::string>> second_ways = {
    {"--emit=outline"},
    {"--emit=json"},
    {"--emit=json", "--fold"},
    {"--emit=dot"},
    {"--diagnostics=human", "--color=never"},
    {"--diagnostics=json"},
    {"--check"},
};

// Each file the first way (unless `second_only`), then all of them in one
// process each way of the second (`second_only`: without the capture of
// both streams as one).
void compare_all(const std::vector<std::string>& files, const std::vector<const char*>& settings,
                 bool second_only = false, const std::vector<std::vector<std::string>>& ways = second_ways) {
    for (size_t i = 0; i < files.size() && !second_only; ++i) {
        Outcome one = run_with_jobs("1", {files[i]}, true);
        for (const char* jobs : settings)
            expect_same(one, run_with_jobs(jobs, {files[i]}, true), files[i] + ", " + label(jobs));
    }
    for (const auto& way : ways) {
        std::vector<std::string> args = way;
        args.insert(args.end(), files.begin(), files.end());
        Outcome one = run_with_jobs("1", args, !second_only);
        for (const char* jobs : settings)
            expect_same(one, run_with_jobs(jobs, args, !second_only), way[0] + ", " + label(jobs));
    }
}

// Under the suite's second run with SYSY_JOBS set, these would only repeat
// themselves.
#define SKIP_UNDER_SYSY_JOBS() \
    if (std::getenv("SYSY_JOBS")) GTEST_SKIP() << "sets SYSY_JOBS itself"

TEST(Jobs, TheCorpusPrintsAlikeOnOneThreadAndOnMany) {
    SKIP_UNDER_SYSY_JOBS();
    std::vector<std::string> files = programs_in(fs::path(SYSY_CORPUS_DIR) / "programs");
    if (files.empty()) GTEST_SKIP() << "no corpus at " << SYSY_CORPUS_DIR;
    // The first way over the corpus is the corpus test's, which runs again
    // under SYSY_JOBS.
    // The ways that differ in where the messages go; a gigabyte of outline
    // is enough to read twice.
    compare_all(files, {"4"}, true,
                {{"--emit=outline"}, {"--emit=json"}, {"--diagnostics=human", "--color=never"}, {"--diagnostics=json"}});
}

TEST(Jobs, TheCasesAndExamplesPrintAlikeOnOneThreadAndOnMany) {
    SKIP_UNDER_SYSY_JOBS();
    std::vector<std::string> files = programs_in(SYSY_CASES_DIR);
    for (const char* folder : {"/examples", "/tests/formats/programs"}) {
        auto more = programs_in(std::string(SYSY_PROJECT_DIR) + folder);
        files.insert(files.end(), more.begin(), more.end());
    }
    ASSERT_FALSE(files.empty());
    compare_all(files, {"2", "3", "8"});
}

// The benchmark's generator: a program large enough for the threads to pay
// without SYSY_JOBS (on a machine of several cores), and small ones.
TEST(Jobs, TheBenchmarkProgramsPrintAlikeOnOneThreadAndOnMany) {
    SKIP_UNDER_SYSY_JOBS();
    if (std::system("python3 -c '' 2>/dev/null") != 0) GTEST_SKIP() << "no python3 for bench/gen.py";
    fs::path dir = fs::temp_directory_path() / ("sysy-jobs-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string gen = "python3 '" + std::string(SYSY_PROJECT_DIR) + "/bench/gen.py' ";
    ASSERT_EQ(std::system((gen + "program 300000 11 '" + (dir / "large").string() + "'").c_str()), 0);
    ASSERT_EQ(std::system((gen + "set 8 5 '" + (dir / "small").string() + "'").c_str()), 0);
    std::vector<std::string> files = {(dir / "large.sy").string()};
    auto small = programs_in(dir / "small");
    files.insert(files.end(), small.begin(), small.end());
    compare_all(files, {nullptr, "3", "16"});
    fs::remove_all(dir);
}

// Where not one thread can be had (the process limit reached), the threads'
// paths fall back to one thread's before they write anything, and the walks
// switch to their fresh stacks on the thread there is: the same bytes,
// messages and status as SYSY_JOBS=1, and as without the limit.
TEST(Jobs, WithoutThreadsToBeHadTheOutputIsThatOfOneThread) {
    SKIP_UNDER_SYSY_JOBS();
    if (testing_support::address_sanitizer) {
        GTEST_SKIP() << "LeakSanitizer needs a thread of its own at the end";
    }
    SKIP_UNLESS_LIMITED_RUNS();
    std::string text;
    for (int i = 0; text.size() < 200000; ++i)
        text += "int f" + std::to_string(i) + "(int x) { int a = x * 2 + 1; while (a < 100) a = a + x; return a; }\n";
    text += "int main() { return f0(1); }\n";
    std::string file = testing_support::limited_file(text);  // read by the user the limited child becomes
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{file}, {"--emit=json", file}}) {
        setenv("SYSY_JOBS", "1", 1);
        Outcome free = run_frontend(args);
        for (int processes : {1, 2, 3}) {
            testing_support::RunOptions limits;
            limits.processes = processes;
            Outcome one = run_frontend(args, limits);
            setenv("SYSY_JOBS", "8", 1);
            Outcome many = run_frontend(args, limits);
            setenv("SYSY_JOBS", "1", 1);
            const std::string what = args.front() + ", " + std::to_string(processes) + " processes";
            expect_same(one, many, what);
            expect_same(free, one, what + ", against no limit");
            EXPECT_EQ(many.status, 0) << many.err;
        }
        unsetenv("SYSY_JOBS");
    }
}

}  // namespace
