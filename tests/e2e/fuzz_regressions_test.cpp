// The inputs that once made a fuzz target fail (a crash, a timeout) must
// finish, with a result or a message, in every mode that once failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

TEST(FuzzRegressions, EveryInputEndsWithAResultOrAMessage) {
    const std::filesystem::path dir = std::filesystem::path(SYSY_PROJECT_DIR) / "fuzz" / "regressions" / "frontend";
    std::vector<std::string> inputs;
    for (const auto& e : std::filesystem::directory_iterator(dir)) inputs.push_back(e.path().string());
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty());
    const std::vector<std::vector<std::string>> modes = {
        {}, {"--check", "--error-limit=0"}, {"--emit=json", "--error-limit=0"}, {"--diagnostics=json"}};
    for (const std::string& input : inputs) {
        for (std::vector<std::string> args : modes) {
            args.push_back(input);
            testing_support::RunOptions options;
            options.discard_out = true;
            testing_support::Outcome o = testing_support::run_frontend(args, options);
            std::string how = input + " with" + (args.size() > 1 ? " " + args[0] : std::string(" no option"));
            EXPECT_FALSE(o.hung) << how;
            EXPECT_TRUE(o.status == 0 || o.status == 1) << how << ": status " << o.status;
        }
    }
}

}  // namespace
