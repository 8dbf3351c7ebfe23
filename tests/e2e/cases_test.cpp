// Runs the built program on every tests/cases/NAME.sy and compares standard
// output with NAME.out, standard error with NAME.err (empty when absent) and
// the exit status with NAME.status; without one, the status is 1 when there
// is an error file and 0 otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "test_support.h"

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::run_frontend;

namespace {

std::vector<std::string> case_names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(SYSY_CASES_DIR))
        if (entry.path().extension() == ".sy") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

int expected_status(const std::string& base) {
    if (fs::exists(base + ".status")) return std::stoi(read_file(base + ".status"));
    return fs::exists(base + ".err") ? 1 : 0;
}

class Case : public ::testing::TestWithParam<std::string> {};

TEST_P(Case, MatchesExpectedOutput) {
    std::string base = (fs::path(SYSY_CASES_DIR) / GetParam()).string();
    auto outcome = run_frontend({base + ".sy"});
    EXPECT_EQ(outcome.out, read_file(base + ".out"));
    EXPECT_EQ(outcome.err, read_file(base + ".err"));
    EXPECT_EQ(outcome.status, expected_status(base));
}

INSTANTIATE_TEST_SUITE_P(Cases, Case, ::testing::ValuesIn(case_names()),
                         [](const auto& info) { return info.param; });

}  // namespace
