// Every program of the public corpus that the front end accepts lowers to a
// module that LLVM's verifier accepts (skipped without the corpus; the
// sanitizer trees take every eighth). Their runs: run_programs.py.
#include <gtest/gtest.h>

#include "codegen_support.h"
#include "test_support.h"

namespace {

TEST(CorpusLowering, EveryAcceptedProgramVerifies) {
    std::vector<std::string> files = testing_support::sy_files_under(SYSY_CORPUS_DIR "/programs");
    if (files.empty()) GTEST_SKIP() << "no corpus at " SYSY_CORPUS_DIR;
    const size_t every = testing_support::address_sanitizer ? 8 : 1;
    size_t lowered = 0, rejected = 0;
    for (size_t k = 0; k < files.size(); k += every) {
        sysy::ParseResult parsed = sysy::parse_file(files[k]);
        auto result = codegen_testing::lower_parsed(parsed, k % 2 == 1, false);
        if (!result.rejected.empty()) {
            ++rejected;
            continue;
        }
        ++lowered;
        EXPECT_EQ(result.broken, "") << files[k];
    }
    // Three of the corpus use && or != inside parentheses, which SysY's
    // grammar rejects; every other program lowers.
    EXPECT_LE(rejected, 3u);
    EXPECT_GE(lowered, (files.size() - 3) / every);
}

}  // namespace
