// --check over many files: the bytes and the status of one process checking
// them one after another, whatever threads and memory can be had. Limits are
// generous; nothing here is timed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

using testing_support::address_sanitizer;
using testing_support::repeat;
using testing_support::RunOptions;
using testing_support::run_frontend;
using testing_support::temp_file;

namespace {

// What runs wrote on both streams, as one capture sees them, without keeping
// it all: its size, a hash, its last bytes; and the worst status.
struct Written {
    uint64_t bytes = 0;
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    int status = 0;
    std::string tail;

    void add(std::string_view data) {
        bytes += data.size();
        for (unsigned char c : data) hash = (hash ^ c) * 1099511628211ull;
        tail.append(data);
        if (tail.size() > 200) tail.erase(0, tail.size() - 200);
    }
};

void run_into(Written& written, const std::vector<std::string>& args, RunOptions options = {}) {
    options.merge = true;
    options.read_out = [&](std::string_view data) {
        written.add(data);
        return true;
    };
    auto outcome = run_frontend(args, options);
    EXPECT_FALSE(outcome.hung);
    written.status = std::max(written.status, outcome.status);
}

std::vector<std::string> with(std::vector<std::string> options, const std::vector<std::string>& files) {
    options.insert(options.end(), files.begin(), files.end());
    return options;
}

// The run of all the files against each checked on its own, in turn; the
// bytes they wrote.
uint64_t expect_one_after_another(const std::vector<std::string>& options, const std::vector<std::string>& files,
                                  const RunOptions& limits) {
    Written expected, got;
    for (const auto& file : files) run_into(expected, with(options, {file}));
    run_into(got, with(options, files), limits);
    EXPECT_EQ(got.status, expected.status) << got.tail;
    EXPECT_EQ(got.bytes, expected.bytes) << got.tail;
    EXPECT_EQ(got.hash, expected.hash) << got.tail;
    return expected.bytes;
}

// Files that a run held by a process limit reads too.
std::vector<std::string> files_of(const std::vector<std::string>& sources) {
    std::vector<std::string> paths;
    for (const auto& source : sources) paths.push_back(testing_support::limited_file(source));
    return paths;
}

std::vector<std::string> forty_small_files() {
    std::vector<std::string> sources;
    for (int i = 0; i < 40; ++i)
        sources.push_back(i % 4 == 3 ? "int main() { return " + std::to_string(i) + "; }\n"
                                     : "int main() {\n  return " + std::to_string(i) + " @ $;\n}\n");
    return files_of(sources);
}

const std::vector<std::vector<std::string>> formats = {
    {"--check", "--diagnostics=json"}, {"--check", "--diagnostics=human"}, {"--check"}};

TEST(ParallelCheck, ThreadsThatCannotBeHadForLackOfAddressSpace) {
    SKIP_UNDER_ADDRESS_SANITIZER();
    auto files = forty_small_files();
    // 97 MiB is `ulimit -v 100000`; at 600 MiB a few threads fit.
    for (long mib : {40L, 64L, 97L, 600L}) {
        for (const auto& options : formats) {
            SCOPED_TRACE("limit " + std::to_string(mib) + " MiB, " + options.back());
            RunOptions limits;
            limits.memory_mib = mib;
            expect_one_after_another(options, files, limits);
        }
    }
}

TEST(ParallelCheck, ThreadsThatCannotBeHadForLackOfProcesses) {
    SKIP_UNLESS_LIMITED_RUNS();
    // LeakSanitizer checks from a thread of its own at the end, which cannot
    // be had here either.
    if (address_sanitizer) {
        const char* given = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(given ? given : "") + ":detect_leaks=0").c_str(), 1);
    }
    auto files = forty_small_files();
    for (const auto& options : formats) {
        SCOPED_TRACE(options.back());
        RunOptions limits;
        limits.processes = 1;  // the program itself: no thread at all
        expect_one_after_another(options, files, limits);
    }
}

// The same file under a name of some 4,000 bytes ("./" again and again),
// which each of its messages repeats.
std::string long_name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string name = path.substr(0, slash + 1);
    while (name.size() + path.size() - slash < 4000) name += "./";
    return name + path.substr(slash + 1);
}

// A large file first keeps the writer waiting while the workers check the
// files after it, whose messages (each naming its file by a long name) come
// to more than all the memory the run may have: what they may hold back is
// bounded, and every file's output comes out. The files are checked for
// their syntax only: the semantic model of the large file would take most
// of the limit, and whether the rest then held the workers and what they
// hold would depend on how many of them the C library had given a heap of
// their own by then.
TEST(ParallelCheck, WorkersDoNotRunAheadOfTheWriterInMemory) {
    SKIP_UNDER_ADDRESS_SANITIZER();
    std::string big;
    for (int i = 0; big.size() < 5000000; ++i)
        big += "int f" + std::to_string(i) + "(int x) { int a = x * 2 + 1; while (a < 100) a = a + x; return a; }\n";
    std::vector<std::string> sources = {big};
    for (int i = 0; i < 30; ++i) sources.push_back(repeat("@", 9000) + "\n");
    auto files = files_of(sources);
    for (size_t i = 1; i < files.size(); ++i) files[i] = long_name_of(files[i]);
    RunOptions limits;
    limits.memory_mib = 1024;  // the whole run needs some 550 MiB, the large file most of it
    // Every message shown: the error limit would keep the output small.
    uint64_t written = expect_one_after_another(
        {"--check", "--syntax-only", "--diagnostics=human", "--error-limit=0"}, files, limits);
    EXPECT_GT(written, uint64_t(limits.memory_mib) << 20) << "the messages no longer outgrow the memory";
}

// A file that runs out of memory on its own ends the run with one line, after
// the whole output of every file before it.
TEST(ParallelCheck, MemoryFailureKeepsTheOutputOfTheFilesBefore) {
    SKIP_UNDER_ADDRESS_SANITIZER();
    std::string big;
    for (int i = 0; big.size() < 10000000; ++i)
        big += "int f" + std::to_string(i) + "(int x) { int a = x * 2 + 1; while (a < 100) a = a + x; return a; }\n";
    std::vector<std::string> sources;
    for (int i = 0; i < 6; ++i) sources.push_back("int main() {\n  return " + std::to_string(i) + " @;\n}\n");
    sources.push_back(big);
    sources.push_back("int main() { return @; }\n");
    auto files = files_of(sources);
    for (const auto& options : formats) {
        SCOPED_TRACE(options.back());
        Written before;
        for (size_t i = 0; i + 2 < files.size(); ++i) run_into(before, with(options, {files[i]}));
        RunOptions limits;
        limits.memory_mib = 600;  // room for two threads, not for the large file (some 800 MiB)
        auto outcome = run_frontend(with(options, files), [&] {
            RunOptions o = limits;
            o.merge = true;
            return o;
        }());
        EXPECT_EQ(outcome.status, 1);
        const std::string failed = "sysy-frontend: out of memory\n";
        ASSERT_GE(outcome.merged.size(), failed.size());
        EXPECT_EQ(outcome.merged.substr(outcome.merged.size() - failed.size()), failed);
        Written got;
        got.add(outcome.merged.substr(0, outcome.merged.size() - failed.size()));
        EXPECT_EQ(got.bytes, before.bytes) << outcome.merged;
        EXPECT_EQ(got.hash, before.hash) << outcome.merged;
    }
}

}  // namespace
