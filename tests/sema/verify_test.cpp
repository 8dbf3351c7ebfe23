// The semantic checks against the expectations written in each program of
// tests/verify/sema/, clang's -verify way: `// expected-error {{text}}`,
// `expected-warning`, `expected-note`, each optionally `@+N`, `@-N` or `@N`
// (a line of its own), several in one comment. Every message must be
// expected on its line, and every expectation met once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "frontend.h"
#include "semantic_model.h"
#include "test_support.h"

namespace {

// `line` is already absolute here, and the first matching message sets `met`, so a message given
// twice needs two expectations.
struct Expected {
    std::string severity;
    uint32_t line;
    std::string text;
    bool met = false;
};

std::vector<Expected> expectations(const std::string& text) {
    std::vector<Expected> found;
    // Group 1 is the severity, 2 the whole `@` part, 3 its sign, 4 its digits and 5 the text,
    // which ends at the first `}}`.
    static const std::regex pattern(R"(expected-(error|warning|note)(@([+-]?)(\d+))?\s*\{\{(.*?)\}\})");
    uint32_t line = 1;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string row = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The search starts at the row's first `//`, even one inside a string literal.
        size_t comment = row.find("//");
        if (comment != std::string::npos) {
            std::string rest = row.substr(comment);
            for (std::sregex_iterator it(rest.begin(), rest.end(), pattern), last; it != last; ++it) {
                const std::smatch& m = *it;
                uint32_t at = line;
                if (m[2].matched) {
                    uint32_t n = uint32_t(std::stoul(m[4]));
                    at = m[3] == "+" ? line + n : m[3] == "-" ? line - n : n;
                }
                found.push_back({m[1], at, m[5]});
            }
        }
        // The last row has no newline after it; a text ending in one yields a final empty row,
        // then stops.
        if (end == std::string::npos) break;
        start = end + 1;
        ++line;
    }
    return found;
}

const char* severity_name(sysy::Severity s) {
    return s == sysy::Severity::note ? "note" : s == sysy::Severity::warning ? "warning" : "error";
}

class SemaVerify : public testing::TestWithParam<std::string> {};

TEST_P(SemaVerify, MessagesAreTheExpectedOnes) {
    std::string text = testing_support::read_file(GetParam());
    sysy::ParseResult parsed = sysy::parse_text(text, GetParam());
    ASSERT_TRUE(parsed.tree) << "does not parse";
    sysy::SemanticModel model = sysy::analyze(parsed);
    std::vector<Expected> wanted = expectations(text);
    // A program without expectations fails instead of passing because nothing was reported.
    ASSERT_FALSE(wanted.empty());
    for (const auto& d : model.diagnostics()) {
        uint32_t line = parsed.source->position(d.range.begin).line;
        // Takes the first unmet match in source order. `text` need only be part of the message, so
        // a short expectation can use up a message that a longer one on the same line also fits.
        auto it = std::find_if(wanted.begin(), wanted.end(), [&](const Expected& e) {
            return !e.met && e.line == line && e.severity == severity_name(d.severity) &&
                   d.message.find(e.text) != std::string::npos;
        });
        if (it == wanted.end()) ADD_FAILURE() << "line " << line << ": unexpected " << severity_name(d.severity) << ": " << d.message;
        else it->met = true;
    }
    for (const auto& e : wanted)
        if (!e.met) ADD_FAILURE() << "line " << e.line << ": expected " << e.severity << " not seen: " << e.text;
}

std::vector<std::string> programs() {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(SYSY_SEMA_VERIFY_DIR))
        if (entry.path().extension() == ".sy") paths.push_back(entry.path().string());
    // Directory order is unspecified; sorting keeps the tests in the same order between runs.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// GoogleTest takes only letters, digits and underscores in these names, without repeats, so the
// file stems must keep to that.
INSTANTIATE_TEST_SUITE_P(Programs, SemaVerify, testing::ValuesIn(programs()), [](const auto& info) {
    return std::filesystem::path(info.param).stem().string();
});

}  // namespace
