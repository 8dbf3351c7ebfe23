// Every program of the shared public corpus: exit status, number of
// "Lex Error!" lines, the error line of a rejected program and the SHA-256 of
// the whole standard output, against the corpus's expected.tsv.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// getline yields no field after a final tab, so the last empty one is added by hand: "a\tb\t"
// gives "a", "b" and "". Rows whose error column is empty need this to reach five fields.
std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(field);
    if (!line.empty() && line.back() == '\t') fields.push_back("");
    return fields;
}

int count_lines(const std::string& text, const std::string& wanted) {
    int count = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) count += line == wanted;
    return count;
}

// Hashes through the sha256sum command, which prints 64 hex digits before the file name; only
// those are read, and the 65th byte stays zero as terminator. If the command cannot start or
// prints less, the result is an empty string.
std::string sha256(const std::string& data) {
    std::string path = testing_support::temp_file(data, ".bin");
    std::string command = "sha256sum '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    char digest[65] = {};
    if (pipe) {
        if (std::fread(digest, 1, 64, pipe) != 64) digest[0] = '\0';
        pclose(pipe);
    }
    std::remove(path.c_str());
    return digest;
}

}  // namespace

TEST(Corpus, EveryProgramMatchesItsExpectedOutcome) {
    fs::path corpus(SYSY_CORPUS_DIR);
    if (!fs::exists(corpus / "expected.tsv")) GTEST_SKIP() << "no corpus at " << corpus;
    std::ifstream table(corpus / "expected.tsv");
    std::string line;
    std::getline(table, line);  // header
    int programs = 0;
    while (std::getline(table, line)) {
        auto fields = split_tabs(line);
        // Stops the test at a malformed row, because the code below indexes fields 0 to 4.
        ASSERT_EQ(fields.size(), 5u) << line;
        const std::string& file = fields[0];
        auto outcome = testing_support::run_frontend({(corpus / "programs" / file).string()});
        EXPECT_EQ(outcome.status, std::stoi(fields[1])) << file;
        EXPECT_EQ(count_lines(outcome.out, "Lex Error!"), std::stoi(fields[2])) << file;
        EXPECT_EQ(sha256(outcome.out), fields[3]) << file;
        // The table stores the error line without its newline; an empty column means standard
        // error must be empty too.
        EXPECT_EQ(outcome.err, fields[4].empty() ? "" : fields[4] + "\n") << file;
        ++programs;
    }
    // A table with only a header would otherwise pass without running anything.
    EXPECT_GT(programs, 0);
}
