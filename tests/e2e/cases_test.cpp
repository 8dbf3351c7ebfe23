// Runs the built program on every tests/cases/NAME.sy and compares standard
// output with NAME.out, standard error with NAME.err (empty when absent) and
// the exit status with NAME.status (0 when absent).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_support.h"

namespace fs = std::filesystem;
using testing_support::run_frontend;

namespace {

std::string read_or(const fs::path& path, const std::string& fallback) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fallback;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> case_names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(SYSY_CASES_DIR))
        if (entry.path().extension() == ".sy") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class Case : public ::testing::TestWithParam<std::string> {};

TEST_P(Case, MatchesExpectedOutput) {
    fs::path base = fs::path(SYSY_CASES_DIR) / GetParam();
    auto outcome = run_frontend({base.string() + ".sy"});
    EXPECT_EQ(outcome.out, read_or(base.string() + ".out", ""));
    EXPECT_EQ(outcome.err, read_or(base.string() + ".err", ""));
    EXPECT_EQ(outcome.status, std::stoi(read_or(base.string() + ".status", "0")));
}

INSTANTIATE_TEST_SUITE_P(Cases, Case, ::testing::ValuesIn(case_names()),
                         [](const auto& info) { return info.param; });

}  // namespace
