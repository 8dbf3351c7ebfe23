// The semantic checks on several threads give the bytes of one: --check,
// the JSON diagnostics, --verify and the tree as JSON with its facts, under
// SYSY_JOBS=1 and several, for programs with many semantic errors in many
// functions (seeded mutants of the corpus) and for the checks' own programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "frontend.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

testing_support::Outcome run_with_jobs(const char* jobs, const std::vector<std::string>& args,
                                       const testing_support::RunOptions& options = {}) {
    const char* saved = std::getenv("SYSY_JOBS");
    const std::string kept = saved ? saved : "";
    setenv("SYSY_JOBS", jobs, 1);
    testing_support::Outcome o = testing_support::run_frontend(args, options);
    if (saved) setenv("SYSY_JOBS", kept.c_str(), 1);
    else unsetenv("SYSY_JOBS");
    return o;
}

// Statements that each draw one message or more (some with notes, some with
// a suggestion); NAME is the function they are put in, LATER one defined
// after it, GLOBAL a global's name misspelt.
const char* const errors[] = {
    "undeclared_m = 1;",
    "GLOBAL = 1;",
    "LATER();",
    "NAME(1, 2, 3, 4, 5, 6, 7, 8);",
    "break;",
    "continue;",
    "putint(\"text\");",
    "{ const int c_m = 1; c_m = 2; }",
    "{ int n_m = 2; int v_m[n_m]; }",
    "{ int d_m; int d_m; }",
    "putfloat(1 % 1.5);",
    "putint(1 / 0);",
    "{ int a_m[2] = {1, 2, 3}; }",
    "{ int s_m; s_m[1] = 2; }",
};

struct Mutants {
    std::vector<std::string> files;
    size_t messages = 0;  // at least, for the test's own sake
};

// Seeded mutants: corpus programs of several functions, a few of the
// statements above at the start of every function.
Mutants mutants(size_t count) {
    Mutants made;
    fs::path dir = fs::path(SYSY_CORPUS_DIR) / "programs";
    if (!fs::is_directory(dir)) return made;
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".sy") paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    std::mt19937 random(15);
    std::shuffle(paths.begin(), paths.end(), random);
    for (const fs::path& path : paths) {
        if (made.files.size() == count) break;
        std::string text = testing_support::read_file(path.string());
        sysy::ParseResult parsed = sysy::parse_text(text, path.filename().string());
        if (!parsed.tree) continue;
        std::vector<const FuncDef*> functions;
        std::string global;
        for (const auto& item : parsed.tree->declDefList) {
            if (item->funcDef && item->funcDef->block) functions.push_back(item->funcDef.get());
            if (item->varDecl && global.empty()) global = item->varDecl->varDefList[0]->identifier;
        }
        if (functions.size() < 3) continue;
        if (global.size() < 3) global = "undeclared_global_m";
        else global[global.size() / 2] = global[global.size() / 2] == 'x' ? 'y' : 'x';
        // From the last function back, so that the offsets before stay right.
        for (size_t f = functions.size(); f-- > 0;) {
            const FuncDef& def = *functions[f];
            std::string inserted;
            for (int k = 1 + int(random() % 3); k > 0; --k) {
                std::string piece = errors[random() % (sizeof errors / sizeof errors[0])];
                auto put = [&](const std::string& key, const std::string& value) {
                    for (size_t at = piece.find(key); at != std::string::npos; at = piece.find(key))
                        piece.replace(at, key.size(), value);
                };
                put("LATER", f + 1 < functions.size() ? functions[f + 1]->identifier : "later_m");
                put("NAME", def.identifier);
                put("GLOBAL", global);
                inserted += " " + piece;
                ++made.messages;
            }
            size_t at = def.block->range.begin + 1;
            text.insert(at, inserted + " ");
        }
        made.files.push_back(testing_support::limited_file(text));  // read as the user nobody too
    }
    return made;
}

void expect_same_bytes(const std::vector<std::string>& files) {
    const std::vector<std::vector<std::string>> ways = {
        {"--check"},
        {"--check", "--diagnostics=json"},
        {"--check", "--error-limit=0"},
        {"--verify"},
        {"--emit=json"},
    };
    for (const auto& way : ways) {
        std::vector<std::string> args = way;
        args.insert(args.end(), files.begin(), files.end());
        testing_support::Outcome one = run_with_jobs("1", args);
        for (const char* jobs : {"3", "7"}) {
            testing_support::Outcome many = run_with_jobs(jobs, args);
            EXPECT_EQ(many.status, one.status) << way[0] << " SYSY_JOBS=" << jobs;
            EXPECT_TRUE(many.out == one.out) << way[0] << " SYSY_JOBS=" << jobs << ": standard output differs";
            EXPECT_TRUE(many.err == one.err) << way[0] << " SYSY_JOBS=" << jobs << ": standard error differs";
        }
    }
}

TEST(SemanticJobs, ManyErrorsInManyFunctionsGiveTheBytesOfOneThread) {
    if (std::getenv("SYSY_JOBS")) GTEST_SKIP() << "sets SYSY_JOBS itself";
    Mutants m = mutants(40);
    if (m.files.empty()) GTEST_SKIP() << "no corpus at " << SYSY_CORPUS_DIR;
    EXPECT_EQ(m.files.size(), 40u);
    // They do say something: the messages are many.
    testing_support::Outcome check = run_with_jobs("1", [&] {
        std::vector<std::string> args = {"--check", "--diagnostics=json", "--error-limit=0"};
        args.insert(args.end(), m.files.begin(), m.files.end());
        return args;
    }());
    EXPECT_EQ(check.status, 1);
    EXPECT_GE(size_t(std::count(check.err.begin(), check.err.end(), '\n')), m.messages);
    expect_same_bytes(m.files);
}

TEST(SemanticJobs, TheChecksProgramsGiveTheBytesOfOneThread) {
    if (std::getenv("SYSY_JOBS")) GTEST_SKIP() << "sets SYSY_JOBS itself";
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(SYSY_SEMA_VERIFY_DIR))
        if (entry.path().extension() == ".sy") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    expect_same_bytes(files);
}

// Threads that cannot be had (no process to spare, too little address
// space for their stacks) leave their work to the one thread there is.
TEST(SemanticJobs, ThreadsThatCannotBeHadLeaveTheBytesAsTheyAre) {
    if (std::getenv("SYSY_JOBS")) GTEST_SKIP() << "sets SYSY_JOBS itself";
    SKIP_UNDER_ADDRESS_SANITIZER();
    Mutants m = mutants(3);
    if (m.files.empty()) GTEST_SKIP() << "no corpus at " << SYSY_CORPUS_DIR;
    SKIP_UNLESS_LIMITED_RUNS();
    for (const std::vector<std::string>& way : std::vector<std::vector<std::string>>{
             {"--check", "--diagnostics=json"}, {"--check"}}) {
        std::vector<std::string> args = way;
        args.push_back(m.files[0]);
        testing_support::Outcome one = run_with_jobs("1", args);
        testing_support::RunOptions no_processes, little_memory;
        no_processes.processes = 1;
        little_memory.memory_mib = 97;  // ulimit -v 100000
        for (const auto* limits : {&no_processes, &little_memory}) {
            testing_support::Outcome many = run_with_jobs("8", args, *limits);
            EXPECT_EQ(many.status, one.status) << way[0];
            EXPECT_TRUE(many.out == one.out) << way[0] << ": standard output differs";
            EXPECT_EQ(many.err, one.err) << way[0];
        }
    }
}

}  // namespace
