// The second way of calling: options, several files, standard input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

using testing_support::Outcome;
using testing_support::run_frontend;
using testing_support::RunOptions;
using testing_support::temp_file;

namespace {

// These three sources are shared by the tests below, which depend on their exact columns. This one
// parses without a message and gives status 0.
const std::string valid = "int main() { return 0; }\n";
const std::string lex_error = "int x; $\nint main() { return x; }\n";
// The missing semicolon is reported at column 22, just after the `0`, while the bison form gives
// the range 1.1-23, which ends at the closing brace.
const std::string syntax_error = "int main() { return 0 }\n";

TEST(Options, HelpListsEveryOptionAndTheExitStatuses) {
    for (const char* flag : {"-h", "--help"}) {
        Outcome outcome = run_frontend({flag});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.err, "");
        // Only the presence of each word is checked, so the help text may be reworded or reordered
        // freely.
        for (const char* word : {"Usage", "--check", "--diagnostics", "--emit", "--fold", "--no-fold", "--color",
                                 "--version", "Exit status", "FILE"})
            EXPECT_NE(outcome.out.find(word), std::string::npos) << word;
    }
}

TEST(Options, VersionIsTheProjectVersion) {
    Outcome outcome = run_frontend({"--version"});
    EXPECT_EQ(outcome.status, 0);
    // The pieces are joined as adjacent literals, so SYSY_PROJECT_VERSION has to be defined as a
    // quoted string.
    EXPECT_EQ(outcome.out, "sysy-frontend " SYSY_PROJECT_VERSION "\n");
}

TEST(Options, AnUnusableCommandLineIsOneLineAndStatus2) {
    std::string file = temp_file(valid);
    struct Case {
        std::vector<std::string> args;
        // Text the message must contain, so that the user sees which argument was refused.
        std::string named;
    };
    for (const Case& c : {Case{{"--bogus", file}, "--bogus"},
                          Case{{"--emit=tree", file}, "tree"},
                          Case{{"--diagnostics=clang", file}, "clang"},
                          Case{{"--check"}, "files"},
                          Case{{"--fold", "--no-fold", file}, "--no-fold"}}) {
        Outcome outcome = run_frontend(c.args);
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        // The first newline must also be the last character, which means exactly one line. An
        // empty message would pass here, since npos equals 0 - 1 in size_t, but the two searches
        // below then fail.
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
        EXPECT_NE(outcome.err.find(c.named), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("--help"), std::string::npos) << outcome.err;
    }
}

// Each file prints exactly what the first way prints for it, in order; the
// status is the worst of them.
TEST(Options, SeveralFilesEachPrintWhatTheFirstWayPrints) {
    // The unreadable path stands before a last valid file, to show that neither a failure nor a
    // syntax error stops the files after it. The merge check below uses indices 0 and 2.
    std::vector<std::string> files = {temp_file(valid), temp_file(lex_error), temp_file(syntax_error),
                                      "/nonexistent/x.sy", temp_file(valid)};
    std::string out, err;
    int worst = 0;
    for (const auto& file : files) {
        Outcome one = run_frontend({file});
        out += one.out;
        err += one.err;
        worst = std::max(worst, one.status);
    }
    // The bison form is asked for by name because the messages are human by default once options
    // or `--` are used, and the single runs above print the established lines.
    std::vector<std::string> args = {"--diagnostics=bison", "--"};
    args.insert(args.end(), files.begin(), files.end());
    Outcome all = run_frontend(args);
    EXPECT_EQ(all.out, out);
    EXPECT_EQ(all.err, err);
    EXPECT_EQ(all.status, worst);
    // Makes sure that the status comparison above was not merely 0 against 0.
    EXPECT_EQ(worst, 1);

    // The options are filled in by position, so a change to the order of RunOptions' fields
    // changes what this run asks for.
    Outcome merged_one = run_frontend({files[2]}, {0, 0, true, false, {}});
    RunOptions merge;
    merge.merge = true;
    // The failing file comes first: its message on standard error must reach the shared stream
    // before the outline of the valid file, which separate captures could not show.
    Outcome merged_all = run_frontend({"--diagnostics=bison", "--", files[2], files[0]}, merge);
    Outcome merged_valid = run_frontend({files[0]}, merge);
    EXPECT_EQ(merged_all.merged, merged_one.merged + merged_valid.merged);
}

TEST(Options, ADashReadsStandardInput) {
    RunOptions options;
    options.stdin_path = temp_file(lex_error);
    Outcome piped = run_frontend({"--diagnostics=bison", "-"}, options);
    Outcome named = run_frontend({options.stdin_path});
    EXPECT_EQ(piped.out, named.out);
    EXPECT_EQ(piped.status, 0);

    options.stdin_path = temp_file("int main() {\n  return 0 }\n");
    Outcome human = run_frontend({"--diagnostics=human", "-"}, options);
    // rfind from position 0 tests for a prefix only; the source line and caret that follow are
    // left open.
    EXPECT_EQ(human.err.rfind("<stdin>:2:11: error: expected ';' after return statement\n", 0), 0u) << human.err;
}

TEST(Options, AFileNamedLikeAnOptionFollowsTheDoubleDash) {
    std::string file = temp_file(valid);
    // Named after the unique temporary file: the same test may run in
    // another process at the same time.
    std::string dashed = file.substr(0, file.rfind('/') + 1) + "-" + file.substr(file.rfind('/') + 1);
    std::rename(file.c_str(), dashed.c_str());
    Outcome outcome = run_frontend({"--check", "--", dashed});
    // The rename took the file away from the name temp_file returned, so it is removed here under
    // its new one.
    std::remove(dashed.c_str());
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "");
}

// A file that looks like an option is an unknown option, and the message
// says how to pass such a file.
TEST(Options, AFileNamedLikeAnOptionIsAnUnknownOptionWithoutTheDoubleDash) {
    // The dashed name is tried after a flag, before one, and after an option whose value is a
    // separate argument.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--check", "-dash.sy"}, {"-dash.sy", "--check"},
                                              {"--diagnostics", "human", "-dash.sy"}}) {
        Outcome outcome = run_frontend(args);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err,
                  "sysy-frontend: unknown option '-dash.sy' (a file named so: -- -dash.sy, or ./-dash.sy) "
                  "(see --help)\n");
    }
}

// --check prints no outline and no start/end lines; messages and status as
// they would be.
TEST(Options, CheckParsesOnly) {
    struct Case {
        std::string source;
        std::string diagnostics;
        // FILE stands for the temporary path, which is not known until the case runs.
        std::string out, err;
        int status;
    };
    const Case cases[] = {
        {valid, "bison", "", "", 0},
        {lex_error, "bison", "Lex Error!\n", "", 0},
        {syntax_error, "bison", "", "1.1-23: syntax error, unexpected BRB, expecting SEMICOLON\n", 1},
        {lex_error, "human", "", "FILE:1:8: error: stray '$' in program\nint x; $\n       ^\n", 1},
        {syntax_error, "json", "",
         "{\"file\":\"FILE\",\"severity\":\"error\",\"kind\":\"syntax_error\",\"message\":\"expected ';' after "
         "return statement\",\"begin\":{\"line\":1,\"column\":22,\"offset\":21},\"end\":{\"line\":1,\"column\":22,"
         "\"offset\":21},\"unexpected\":\"BRB\",\"expected\":[\"SEMICOLON\"],\"fixits\":[{\"begin\":{\"line\":1,"
         "\"column\":22,\"offset\":21},\"end\":{\"line\":1,\"column\":22,\"offset\":21},\"replacement\":\";\"}]}\n",
         1},
    };
    for (const Case& c : cases) {
        std::string file = temp_file(c.source);
        Outcome outcome = run_frontend({"--check", "--diagnostics=" + c.diagnostics, file});
        SCOPED_TRACE(c.diagnostics + ": " + c.source);
        std::string err = c.err;
        // Each pass searches from the start until no FILE is left, so the path put in must not
        // contain that word itself.
        for (size_t at; (at = err.find("FILE")) != std::string::npos;) err.replace(at, 4, file);
        EXPECT_EQ(outcome.out, c.out);
        EXPECT_EQ(outcome.err, err);
        EXPECT_EQ(outcome.status, c.status);
    }
}

// With human messages a scanner message is an error, as in gcc: the outline
// is still printed, the status is 1.
TEST(Options, HumanScannerMessagesKeepTheOutlineButFail) {
    std::string file = temp_file(lex_error);
    Outcome first = run_frontend({file});
    Outcome human = run_frontend({"--diagnostics=human", file});
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(human.status, 1);
    std::string outline = first.out;
    // Takes out the one scanner line, 10 characters and its newline, as human messages go to
    // standard error instead. The source has a single stray, so one erase is enough.
    outline.erase(outline.find("Lex Error!\n"), 11);
    EXPECT_EQ(human.out, outline);
    EXPECT_EQ(human.err, file + ":1:8: error: stray '$' in program\nint x; $\n       ^\n");
}

TEST(Options, ColourOnlyWhenAsked) {
    std::string file = temp_file(syntax_error);
    Outcome never = run_frontend({"--diagnostics=human", "--color=never", file});
    Outcome always = run_frontend({"--diagnostics=human", "--color=always", file});
    Outcome automatic = run_frontend({"--diagnostics=human", file});  // standard error is a file here
    EXPECT_EQ(never.err.find('\033'), std::string::npos);
    // Both runs name the same file, so the messages can be compared byte for byte.
    EXPECT_EQ(automatic.err, never.err);
    EXPECT_NE(always.err.find("\033[1;31merror:\033[0m"), std::string::npos) << always.err;
}

}  // namespace

namespace {

// Many files are checked on several threads; what reaches the streams, and
// their order when both go to one place, is what one file after another
// gives.
TEST(Options, CheckingManyFilesGivesWhatOneAfterAnotherGives) {
    std::vector<std::string> files;
    for (int i = 0; i < 40; ++i) {
        const std::string* sources[] = {&valid, &lex_error, &syntax_error};
        // The sources take turns and file i gets i extra newlines: file 5 is the syntax error
        // followed by five. The added lines come after any error, so the reported positions stay
        // the same.
        files.push_back(temp_file(*sources[i % 3] + std::string(static_cast<size_t>(i), '\n')));
    }
    // Last in the list, so its message must come after those of all 40 files before it.
    files.push_back("/nonexistent/x.sy");
    for (const std::string diagnostics : {"bison", "human", "json"}) {
        std::string out, err, merged;
        int worst = 0;
        RunOptions merge;
        merge.merge = true;
        for (const auto& file : files) {
            Outcome one = run_frontend({"--check", "--diagnostics=" + diagnostics, file});
            out += one.out;
            err += one.err;
            worst = std::max(worst, one.status);
            // A second run of the same file, because the order between the two streams is seen
            // only when both go to one place.
            merged += run_frontend({"--check", "--diagnostics=" + diagnostics, file}, merge).merged;
        }
        std::vector<std::string> args = {"--check", "--diagnostics=" + diagnostics, "--"};
        args.insert(args.end(), files.begin(), files.end());
        Outcome all = run_frontend(args);
        SCOPED_TRACE(diagnostics);
        EXPECT_EQ(all.out, out);
        EXPECT_EQ(all.err, err);
        EXPECT_EQ(all.status, worst);
        EXPECT_EQ(run_frontend(args, merge).merged, merged);
    }
}

}  // namespace
