// Recovery over the corpus: each program given seeded syntax mutations
// (a token deleted, duplicated or swapped; a ';', ')' or '}' dropped; a
// stray character; a C habit; three far apart). Measured as a new user
// would judge the messages, and the established line of the first error
// checked against the parse that does not recover. Prints the figures that
// docs/recovery.md gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "frontend.h"
#include "node_lookup.h"
#include "test_support.h"

namespace {

using testing_support::Lexeme;
using testing_support::lexemes;

uint32_t line_of(const std::string& s, size_t offset) {
    return 1 + static_cast<uint32_t>(std::count(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(std::min(offset, s.size())), '\n'));
}

enum class Kind { remove, duplicate, swap, drop_semicolon, drop_paren, drop_brace, stray, habit };
const char* const kind_names[] = {"delete", "duplicate", "swap", "drop ;", "drop )", "drop }", "stray", "C habit"};

struct Mutation {
    Kind kind;
    std::string text;          // the program after it
    uint32_t line = 0;         // where it is
    uint32_t line_before = 0;  // the line of the token before it (a deletion's place)
    std::string token;         // the token it concerns
    // The edit: [edit_begin, edit_end) of the program became `replacement`.
    size_t edit_begin = 0, edit_end = 0;
    std::string replacement;
};

// One mutation of `s` at a random place in [from, to) of its tokens; false
// when the program offers none of that kind there.
bool mutate(const std::string& s, Kind kind, std::mt19937& random, size_t from, size_t to, Mutation& m) {
    std::vector<Lexeme> t = lexemes(s);
    to = std::min(to, t.size());
    if (from + 2 >= to) return false;
    auto pick = [&](auto accept) -> size_t {
        std::vector<size_t> ok;
        for (size_t i = std::max<size_t>(from, 1); i + 1 < to; ++i)
            if (accept(i)) ok.push_back(i);
        if (ok.empty()) return SIZE_MAX;
        return ok[std::uniform_int_distribution<size_t>(0, ok.size() - 1)(random)];
    };
    size_t i = 0;
    m.kind = kind;
    switch (kind) {
    case Kind::remove:
    case Kind::drop_semicolon:
    case Kind::drop_paren:
    case Kind::drop_brace: {
        const char* want = kind == Kind::drop_semicolon ? ";" : kind == Kind::drop_paren ? ")" : kind == Kind::drop_brace ? "}" : nullptr;
        i = pick([&](size_t k) { return !want || t[k].text == want; });
        if (i == SIZE_MAX) return false;
        m.edit_begin = t[i].begin;
        m.edit_end = t[i].end;
        break;
    }
    case Kind::duplicate:
        i = pick([](size_t) { return true; });
        m.edit_begin = m.edit_end = t[i].end;
        m.replacement = " " + t[i].text;
        break;
    case Kind::swap:
        i = pick([&](size_t k) { return t[k].text != t[k + 1].text; });
        if (i == SIZE_MAX) return false;
        m.edit_begin = t[i].begin;
        m.edit_end = t[i + 1].end;
        m.replacement = t[i + 1].text + s.substr(t[i].end, t[i + 1].begin - t[i].end) + t[i].text;
        break;
    case Kind::stray: {
        i = pick([](size_t) { return true; });
        const char* strays[] = {"@", "$", "`", "#", "\\"};
        std::string c = strays[std::uniform_int_distribution<int>(0, 4)(random)];
        m.edit_begin = m.edit_end = t[i].begin;
        m.replacement = c;
        m.token = c;
        break;
    }
    case Kind::habit: {
        // 'x = x + e;' as C writes it, 'x += e;'; or 'i++;' after a statement.
        i = pick([&](size_t k) { return t[k].text == "=" && k + 3 < to && t[k + 1].text == t[k - 1].text && t[k + 2].text == "+"; });
        if (i != SIZE_MAX) {
            m.edit_begin = t[i].begin;
            m.edit_end = t[i + 2].end;
            m.replacement = "+=";
            m.token = "+=";
            break;
        }
        // Inside a function: after a ';' at a brace depth above 0.
        std::vector<int> depth(t.size() + 1, 0);
        for (size_t k = 0; k < t.size(); ++k) depth[k + 1] = depth[k] + (t[k].text == "{") - (t[k].text == "}");
        i = pick([&](size_t k) { return t[k].text == ";" && depth[k] > 0 && t[k + 1].text != "}"; });
        if (i == SIZE_MAX) return false;
        m.edit_begin = m.edit_end = t[i].end;
        m.replacement = " i++;";
        m.token = "++";
        break;
    }
    }
    if (m.token.empty()) m.token = t[i].text;
    m.text = s.substr(0, m.edit_begin) + m.replacement + s.substr(m.edit_end);
    m.line = line_of(s, t[i].begin);
    m.line_before = line_of(s, t[i - 1].begin);
    return true;
}

std::string spelled(const std::string& token) { return "'" + token + "'"; }

// Whether the message says what the mutation did.
bool names_problem(const Mutation& m, const std::string& message) {
    bool value = std::isalnum(static_cast<unsigned char>(m.token[0])) || m.token[0] == '"' || m.token[0] == '_';
    switch (m.kind) {
    case Kind::stray: return message.find("stray") != std::string::npos || message.find("SysY has no") != std::string::npos;
    case Kind::habit: return message.find("SysY has no") != std::string::npos;
    default: break;
    }
    if (message.find(spelled(m.token)) != std::string::npos) return true;
    // An opener too many or a closer lost: the message names its partner.
    const std::string pairs[][2] = {{"(", ")"}, {"[", "]"}, {"{", "}"}};
    for (const auto& pair : pairs)
        for (int side = 0; side < 2; ++side)
            if (m.token == pair[side] && message.find(spelled(pair[1 - side])) != std::string::npos) return true;
    if (value && (message.find("expression") != std::string::npos || message.find("identifier") != std::string::npos ||
                  message.find(m.token) != std::string::npos))
        return true;
    // A lost operator between two operands: saying that an operator is
    // missing there names it, as "expression" does a lost value.
    const std::string joining[] = {"+", "-", "*", "/", "%", "<", ">", "<=", ">=", "==", "!=", "&&", "||"};
    if (m.kind == Kind::remove && std::find(std::begin(joining), std::end(joining), m.token) != std::end(joining) &&
        message.find("expected an operator") != std::string::npos)
        return true;
    return false;
}

struct Figures {
    int mutants = 0, on_line = 0, named = 0, errors = 0;
    int semicolons = 0, semicolons_on_line = 0;
    int triples = 0, triple_found = 0, triple_errors = 0;
    int established_checked = 0, established_same = 0;
    int per_kind[8] = {}, per_kind_line[8] = {}, per_kind_named[8] = {};
};

// Both parses of a mutant: the established first error and the recovering
// one's messages.
struct Parsed {
    std::string established;
    std::vector<sysy::Diagnostic> errors;  // severity error, with the notes after them
    std::vector<std::vector<uint32_t>> note_lines;
    sysy::ParseResult recovered;
};

// Whether each node of a tree lies within its parent and after the sibling
// before it, as lookups by place rely on (a repair that swaps two tokens
// must keep the places in order).
bool places_in_order(TreeNode& node) {
    bool ok = node.range.begin <= node.range.end;
    uint32_t after = node.range.begin;
    sysy::for_each_child(node, [&](TreeNode& child) {
        ok = ok && child.range.begin >= after && child.range.end <= node.range.end && places_in_order(child);
        after = std::max(after, child.range.begin);
    });
    return ok;
}

bool parse_both(const std::string& text, Parsed& p) {
    sysy::ParseOptions stop;
    stop.recover = false;
    stop.error_limit = 0;
    sysy::ParseResult first = sysy::parse_text(text, "m.sy", stop);
    bool wrong = false;
    for (const auto& d : first.diagnostics) {
        if (d.kind == sysy::DiagnosticKind::syntax_error) p.established = d.established;
        wrong = wrong || d.severity == sysy::Severity::error;
    }
    if (!wrong) return false;  // the mutation left a program that parses
    sysy::ParseOptions go_on;
    go_on.error_limit = 0;
    p.recovered = sysy::parse_text(text, "m.sy", go_on);
    if (p.recovered.recovered) {
        EXPECT_TRUE(places_in_order(*p.recovered.recovered)) << text;
    }
    for (const auto& d : p.recovered.diagnostics) {
        if (d.severity != sysy::Severity::error) continue;
        p.errors.push_back(d);
        p.note_lines.push_back({});
        for (const auto& note : d.notes)
            p.note_lines.back().push_back(p.recovered.source->position(note.range.begin).line);
    }
    return true;
}

void check_established(const Parsed& p, Figures& f) {
    for (const auto& d : p.recovered.diagnostics)
        if (d.kind == sysy::DiagnosticKind::syntax_error && !d.established.empty()) {
            ++f.established_checked;
            f.established_same += d.established == p.established;
            EXPECT_EQ(d.established, p.established);
            return;
        }
}

TEST(RecoveryMutation, TheCorpusWithSeededMutations) {
    const std::filesystem::path corpus = SYSY_CORPUS_DIR;
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    std::vector<std::filesystem::path> files;
    for (const std::string& f : testing_support::sy_files_under(corpus.string())) files.push_back(f);
    // SYSY_MUTATION_SEED draws other mutants: the figures are to hold on
    // mutants the repairs were not tuned on.
    const char* seed = std::getenv("SYSY_MUTATION_SEED");
    std::mt19937 random(seed ? static_cast<uint32_t>(std::strtoul(seed, nullptr, 10)) : 20261221u);
    std::shuffle(files.begin(), files.end(), random);
    Figures f;
    const char* dump = std::getenv("SYSY_MUTANTS_OUT");  // for comparing with clang
    std::ofstream manifest;
    // A line per program: its name, the corpus program it was made from,
    // then for each mutation its kind, token, line and line before.
    if (dump) manifest.open(std::string(dump) + "/manifest.tsv");
    int written = 0;
    for (size_t n = 0; n < files.size() && f.mutants < 400; ++n) {
        std::ifstream in(files[n], std::ios::binary);
        std::string source((std::istreambuf_iterator<char>(in)), {});
        if (source.find('\r') != std::string::npos || source.size() > 20000) continue;
        Kind kind = static_cast<Kind>(n % 8);
        Mutation m;
        if (!mutate(source, kind, random, 0, SIZE_MAX, m)) continue;
        Parsed p;
        if (!parse_both(m.text, p)) continue;
        ++f.mutants;
        int k = static_cast<int>(kind);
        ++f.per_kind[k];
        check_established(p, f);
        f.errors += static_cast<int>(p.errors.size());
        if (p.errors.empty()) continue;
        const sysy::Diagnostic& first = p.errors.front();
        uint32_t line = p.recovered.source->position(first.range.begin).line;
        bool here = line == m.line || line == m.line_before;
        for (uint32_t l : p.note_lines.front()) here = here || l == m.line || l == m.line_before;
        f.on_line += here;
        f.per_kind_line[k] += here;
        bool named = names_problem(m, first.message);
        f.named += named;
        f.per_kind_named[k] += named;
        if (std::getenv("SYSY_MUTANTS_SHOW") && (!here || !named))
            std::printf("-- %s at %u/%u '%s': %u (%zu notes): %s\n", kind_names[k], m.line, m.line_before,
                        m.token.c_str(), line, p.note_lines.front().size(), first.message.c_str());
        if (std::getenv("SYSY_MUTANTS_SHOW") && (!here || !named))
            std::printf("   %s\n", std::string(p.recovered.source->line_text(m.line)).c_str());
        if (kind == Kind::drop_semicolon) {
            ++f.semicolons;
            f.semicolons_on_line += line == m.line || line == m.line_before;
        }
        if (dump) {
            std::string name = "m" + std::to_string(written++) + ".sy";
            std::ofstream(std::string(dump) + "/" + name) << m.text;
            manifest << name << "\t" << files[n].string() << "\t" << kind_names[k] << "\t" << m.token << "\t" << m.line
                     << "\t" << m.line_before << "\n";
        }
    }
    // Three far apart: one in each third of a program's tokens.
    for (size_t n = 0; n < files.size() && f.triples < 100; ++n) {
        std::ifstream in(files[(n * 7 + 3) % files.size()], std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        if (text.find('\r') != std::string::npos || text.size() > 20000) continue;
        size_t count = lexemes(text).size();
        if (count < 120) continue;
        std::vector<uint32_t> lines;
        std::vector<std::string> kinds, tokens;
        bool ok = true;
        // Each made on the original and an error by itself; applied from the
        // last third back, so that the earlier places stay where they are.
        const std::string original = text;
        for (int third = 2; third >= 0 && ok; --third) {
            Mutation m;
            ok = false;
            for (int attempt = 0; attempt < 8 && !ok; ++attempt) {
                Kind kind = static_cast<Kind>(std::uniform_int_distribution<int>(0, 5)(random));
                if (!mutate(original, kind, random, count * third / 3 + 5, count * (third + 1) / 3 - 5, m)) continue;
                Parsed alone;
                ok = parse_both(m.text, alone);
            }
            if (ok) {
                text = text.substr(0, m.edit_begin) + m.replacement + text.substr(m.edit_end);
                lines.push_back(m.line);
                lines.push_back(m.line_before);
                kinds.push_back(kind_names[static_cast<int>(m.kind)]);
                tokens.push_back(m.token);
            }
        }
        if (!ok) continue;
        Parsed p;
        if (!parse_both(text, p)) continue;
        check_established(p, f);
        if (dump) {
            // Its mutations in program order.
            std::string name = "t" + std::to_string(f.triples) + ".sy";
            std::ofstream(std::string(dump) + "/" + name) << text;
            manifest << name << "\t" << files[(n * 7 + 3) % files.size()].string();
            for (size_t j = lines.size(); j >= 2; j -= 2)
                manifest << "\t" << kinds[j / 2 - 1] << "\t" << tokens[j / 2 - 1] << "\t" << lines[j - 2] << "\t"
                         << lines[j - 1];
            manifest << "\n";
        }
        ++f.triples;
        f.triple_errors += static_cast<int>(p.errors.size());
        for (size_t j = 0; j < lines.size(); j += 2) {
            bool found = false;
            for (size_t e = 0; e < p.errors.size() && !found; ++e) {
                uint32_t l = p.recovered.source->position(p.errors[e].range.begin).line;
                found = l + 1 >= lines[j + 1] && l <= lines[j] + 1;
                for (uint32_t nl : p.note_lines[e]) found = found || (nl + 1 >= lines[j + 1] && nl <= lines[j] + 1);
            }
            f.triple_found += found;
            if (!found && std::getenv("SYSY_MUTANTS_SHOW")) {
                std::printf("-- three t%d: missed %s at %u/%u; errors at", f.triples - 1, kinds[j / 2].c_str(), lines[j], lines[j + 1]);
                for (const auto& e : p.errors) std::printf(" %u", p.recovered.source->position(e.range.begin).line);
                std::printf("\n");
            }
        }
    }
    auto pct = [](int a, int b) { return b ? 100.0 * a / b : 0.0; };
    std::printf("mutants %d: first error or its note on the line %.1f %%, message names the problem %.1f %%, "
                "%.2f errors per mutant\n",
                f.mutants, pct(f.on_line, f.mutants), pct(f.named, f.mutants), f.mutants ? 1.0 * f.errors / f.mutants : 0);
    for (int k = 0; k < 8; ++k)
        std::printf("  %-10s %3d: on the line %5.1f %%, named %5.1f %%\n", kind_names[k], f.per_kind[k],
                    pct(f.per_kind_line[k], f.per_kind[k]), pct(f.per_kind_named[k], f.per_kind[k]));
    std::printf("missing ';' on its line: %d of %d\n", f.semicolons_on_line, f.semicolons);
    std::printf("three far apart, %d programs: %.2f found, %.2f errors reported per real one\n", f.triples,
                f.triples ? 1.0 * f.triple_found / f.triples : 0, f.triples ? f.triple_errors / (3.0 * f.triples) : 0);
    std::printf("first error's established line unchanged: %d of %d\n", f.established_same, f.established_checked);
    ASSERT_GT(f.mutants, 300);
    EXPECT_EQ(f.established_same, f.established_checked);
    // The targets.
    EXPECT_GE(pct(f.on_line, f.mutants), 95.0);
    EXPECT_GE(pct(f.named, f.mutants), 95.0);
    EXPECT_EQ(f.semicolons_on_line, f.semicolons);
    EXPECT_GE(1.0 * f.triple_found / f.triples, 2.9);
    EXPECT_LE(f.triple_errors / (3.0 * f.triples), 1.2);
}

// The corpus's programs that the grammar rejects (expected.tsv gives their
// established line) use '&&' or '!=' inside parentheses, each in one
// construct: one error each, at its first operator, with the note saying
// why.
TEST(RecoveryMutation, TheCorpusProgramsTheGrammarRejectsGiveOneErrorEach) {
    const std::filesystem::path corpus = SYSY_CORPUS_DIR;
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    std::ifstream table(corpus / "expected.tsv");
    std::string row;
    int rejected = 0;
    while (std::getline(table, row)) {
        std::vector<std::string> fields;
        std::stringstream cells(row);
        for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
        if (fields.size() < 5 || fields[4].empty() || fields[0] == "file") continue;
        ++rejected;
        SCOPED_TRACE(fields[0]);
        std::ifstream in(corpus / "programs" / fields[0], std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        sysy::ParseResult r = sysy::parse_text(text, fields[0]);
        std::vector<sysy::Diagnostic> errors;
        for (const auto& d : r.diagnostics)
            if (d.severity == sysy::Severity::error) errors.push_back(d);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].established, fields[4]);
        ASSERT_EQ(errors[0].notes.size(), 1u);
        EXPECT_EQ(errors[0].notes[0].kind, sysy::DiagnosticKind::hint);
        EXPECT_EQ(errors[0].message.rfind("unexpected '", 0), 0u) << errors[0].message;
    }
    EXPECT_EQ(rejected, 3);
}

// Every fix-it offered on a mutant mends: the text with it applied no
// longer has its error, and has no error on the fix-it's line that the
// mutant did not have. Each is marked checked, none spans two lines or
// moves a token over a line. The release tree goes through 350 mutants, a
// sanitized one a sample of 100.
TEST(RecoveryMutation, EveryFixItOfferedMendsItsError) {
    const std::filesystem::path corpus = SYSY_CORPUS_DIR;
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    std::vector<std::string> files = testing_support::sy_files_under(corpus.string());
    std::mt19937 random(20261230u);
    std::shuffle(files.begin(), files.end(), random);
    const int wanted = testing_support::address_sanitizer ? 100 : 350;
    sysy::ParseOptions all;
    all.error_limit = 0;
    struct Said {
        uint32_t at;
        std::string message;
    };
    auto errors = [&](const std::string& text) {
        std::vector<Said> said;
        for (const auto& d : sysy::parse_text(text, "m.sy", all).diagnostics)
            if (d.severity == sysy::Severity::error) said.push_back({d.range.begin, d.message});
        return said;
    };
    int mutants = 0, fixits = 0;
    for (size_t n = 0; n < files.size() && mutants < wanted; ++n) {
        std::ifstream in(files[n], std::ios::binary);
        std::string source((std::istreambuf_iterator<char>(in)), {});
        if (source.find('\r') != std::string::npos || source.size() > 20000) continue;
        Mutation m;
        if (!mutate(source, static_cast<Kind>(n % 8), random, 0, SIZE_MAX, m)) continue;
        sysy::ParseResult r = sysy::parse_text(m.text, "m.sy", all);
        ++mutants;
        const std::vector<Said> before = errors(m.text);
        for (const sysy::Diagnostic& d : r.diagnostics) {
            if (d.fixits.empty()) continue;
            ASSERT_EQ(d.fixits.size(), 1u);
            const sysy::FixIt& fix = d.fixits.front();
            ++fixits;
            SCOPED_TRACE(m.text.substr(0, 0) + files[n] + ": " + d.message + " -> '" + fix.replacement + "'");
            EXPECT_TRUE(fix.verified);
            const uint32_t line = r.source->position(fix.range.begin).line;
            EXPECT_EQ(r.source->position(fix.range.end).line, line);
            EXPECT_EQ(fix.replacement.find('\n'), std::string::npos);
            // The fixed text, its offsets taken back to the mutant's.
            std::string fixed = m.text.substr(0, fix.range.begin) + fix.replacement + m.text.substr(fix.range.end);
            const int64_t delta = static_cast<int64_t>(fix.replacement.size()) - (fix.range.end - fix.range.begin);
            const uint32_t moved_from = fix.range.begin + static_cast<uint32_t>(fix.replacement.size());
            for (Said after : errors(fixed)) {
                if (after.at >= moved_from) after.at = static_cast<uint32_t>(after.at - delta);
                EXPECT_FALSE(after.at == d.range.begin && after.message == d.message) << "still there";
                bool old = std::any_of(before.begin(), before.end(), [&](const Said& b) {
                    return b.at == after.at && b.message == after.message;
                });
                bool there = after.at >= fix.range.begin && after.at <= m.text.size() &&
                             r.source->position(after.at).line == line;
                EXPECT_FALSE(there && !old) << "new at " << after.at << ": " << after.message;
            }
        }
    }
    std::printf("%d mutants, %d fix-its applied\n", mutants, fixits);
    EXPECT_GE(mutants, wanted);
    EXPECT_GT(fixits, mutants / 4);
}

}  // namespace
