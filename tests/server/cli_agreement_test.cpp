// The command line and the language server give the same messages for the
// same text: seeded mutants of the corpus (syntax mutations, undeclared
// names, and both at once), each checked by one run of
// `sysy-frontend --check --diagnostics=json` over all of them and by the
// server's analysis in-process.
#include <gtest/gtest.h>
#include "rapidjson_stack.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "document_analysis.h"
#include "test_support.h"

namespace {

using testing_support::Lexeme;

// One message as both sides can say it: severity, kind, text and range.
std::string said(const std::string& severity, const std::string& kind, const std::string& message, uint64_t begin,
                 uint64_t end) {
    return severity + " " + kind + " " + std::to_string(begin) + "-" + std::to_string(end) + " " + message;
}

bool is_name(const std::string& t) {
    static const char* const keywords[] = {"int", "float", "void", "const", "if", "else", "while",
                                           "break", "continue", "return"};
    if (t.empty() || !(std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '_')) return false;
    for (const char* k : keywords)
        if (t == k) return false;
    return true;
}

// A mutant of `s`: kind 0-6 a syntax mutation (a token deleted, doubled or
// swapped; a ';', ')' or '}' dropped; a stray '@'), 7 a use renamed to an
// undeclared name, 8 both far apart. Empty when `s` offers no place.
std::string mutate(const std::string& s, int kind, std::mt19937& random) {
    std::vector<Lexeme> t = testing_support::lexemes(s);
    if (t.size() < 8) return {};
    auto pick = [&](size_t from, size_t to, auto accept) -> size_t {
        std::vector<size_t> ok;
        for (size_t i = std::max<size_t>(from, 1); i + 1 < std::min(to, t.size()); ++i)
            if (accept(i)) ok.push_back(i);
        return ok.empty() ? SIZE_MAX : ok[std::uniform_int_distribution<size_t>(0, ok.size() - 1)(random)];
    };
    auto syntax = [&](int k, size_t from, size_t to, std::string& text) {
        const char* want = k == 3 ? ";" : k == 4 ? ")" : k == 5 ? "}" : nullptr;
        size_t i = pick(from, to, [&](size_t j) { return (!want || t[j].text == want) && (k != 2 || t[j].text != t[j + 1].text); });
        if (i == SIZE_MAX) return false;
        const Lexeme& a = t[i];
        switch (k) {
        case 1: text.insert(a.end, " " + a.text); break;
        case 2: text.replace(a.begin, t[i + 1].end - a.begin, t[i + 1].text + " " + a.text); break;
        case 6: text.insert(a.begin, "@ "); break;
        default: text.erase(a.begin, a.end - a.begin); break;
        }
        return true;
    };
    auto rename = [&](size_t from, size_t to, std::string& text) {
        // A use: a name after the first few tokens of its item, not being declared.
        size_t i = pick(from, to, [&](size_t j) {
            return is_name(t[j].text) && !is_name(t[j - 1].text) && t[j - 1].text != "," && t[j + 1].text != "(";
        });
        if (i == SIZE_MAX) return false;
        text.replace(t[i].begin, t[i].end - t[i].begin, "zz_" + t[i].text);
        return true;
    };
    std::string text = s;
    if (kind < 7) return syntax(kind, 0, t.size(), text) ? text : std::string();
    if (kind == 7) return rename(0, t.size(), text) ? text : std::string();
    // The later edit first, so that the earlier one's offsets still hold.
    const size_t half = t.size() / 2;
    if (!rename(half, t.size(), text)) return {};
    return syntax(static_cast<int>(random() % 7), 0, half, text) ? text : std::string();
}

}  // namespace

TEST(CliAgreement, TheCommandLineAndTheServerSayTheSameOverMutants) {
    const std::filesystem::path corpus = SYSY_CORPUS_DIR;
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    std::vector<std::string> programs = testing_support::sy_files_under(corpus.string());
    std::mt19937 random(20270103u);
    std::shuffle(programs.begin(), programs.end(), random);
    // A deterministic sample under the sanitizers, every kind still met.
    const size_t wanted = testing_support::address_sanitizer ? 54 : 360;
    std::vector<std::string> texts, files;
    for (size_t n = 0; n < programs.size() * 2 && texts.size() < wanted; ++n) {
        std::string source = testing_support::read_file(programs[n % programs.size()]);
        if (source.size() > 20000) continue;
        std::string text = mutate(source, static_cast<int>(texts.size() % 9), random);
        if (text.empty()) continue;
        texts.push_back(text);
        files.push_back(testing_support::temp_file(text));
    }
    ASSERT_GE(texts.size(), wanted / 2);

    // The command line: every file in one run, its messages by file.
    std::vector<std::string> args = {"--check", "--diagnostics=json", "--error-limit=1000"};
    args.insert(args.end(), files.begin(), files.end());
    testing_support::Outcome outcome = testing_support::run_frontend(args);
    ASSERT_FALSE(outcome.hung);
    ASSERT_LT(outcome.status, 2) << outcome.err.substr(0, 2000);
    std::map<std::string, std::vector<std::string>> cli;
    std::istringstream lines(outcome.err);
    for (std::string line; std::getline(lines, line);) {
        sysy_json::Document d;
        d.Parse(line.c_str());
        ASSERT_FALSE(d.HasParseError()) << line;
        cli[d["file"].GetString()].push_back(said(d["severity"].GetString(), d["kind"].GetString(),
                                                  d["message"].GetString(), d["begin"]["offset"].GetUint64(),
                                                  d["end"]["offset"].GetUint64()));
    }

    size_t with_both = 0, differing = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        auto analysis = sysy::server::analyse("file:///m.sy", files[i], 1, texts[i]);
        std::vector<std::string> server;
        bool syntax = false, semantic = false;
        for (const sysy::Diagnostic& d : analysis->diagnostics()) {
            syntax = syntax || d.kind == sysy::DiagnosticKind::syntax_error;
            semantic = semantic || (d.severity == sysy::Severity::error && d.kind != sysy::DiagnosticKind::syntax_error &&
                                    d.kind != sysy::DiagnosticKind::stray_character);
            server.push_back(said(sysy::severity_name(d.severity), sysy::kind_name(d.kind), d.message, d.range.begin,
                                  d.range.end));
            for (const sysy::Diagnostic& note : d.notes)
                server.push_back(said("note", sysy::kind_name(note.kind), note.message, note.range.begin,
                                      note.range.end));
        }
        with_both += syntax && semantic;
        if (server != cli[files[i]] && ++differing <= 3) {
            ADD_FAILURE() << "the command line and the server differ on " << files[i] << ":\n" << texts[i];
            EXPECT_EQ(cli[files[i]], server);
        }
    }
    EXPECT_EQ(differing, 0u);
    // Both kinds of message in one run: the mutants with a syntax and a
    // semantic mutation show both.
    EXPECT_GT(with_both, 0u);
    EXPECT_GE(with_both * 40, texts.size());
    std::printf("%zu mutants, %zu with syntax and semantic errors at once, %zu differing\n", texts.size(), with_both,
                differing);
    for (const std::string& f : files) std::remove(f.c_str());
}
