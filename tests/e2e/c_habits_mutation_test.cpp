// C's habits written into the corpus's programs, seeded: '==' in a condition
// written '=', an arithmetic operator written as a bitwise one, an 'int'
// declaration written with 'char' and a character literal, a function
// moved inside 'main', 'return' misspelt. Each near-copy must give one error, on the line of
// the change, saying it in SysY's terms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "frontend.h"
#include "test_support.h"

namespace {

using testing_support::Lexeme;

uint32_t line_of(const std::string& s, size_t offset) {
    return 1 + static_cast<uint32_t>(std::count(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

struct Case {
    std::string text;
    // The line in the changed text. Four of the makers neither add nor remove a newline, so they
    // can count it in the original; the nested one cannot.
    uint32_t line;
    std::string says;  // the error's message contains it
};

// The list must not be empty: size() - 1 would wrap round to the largest size_t. The makers
// therefore return false before drawing when they found no place. The result refers into the list,
// which has to outlive it.
template <class T> const T& any_of(const std::vector<T>& v, std::mt19937& random) {
    return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(random)];
}

// '==' directly inside the '(' of an 'if' or 'while' written '='.
bool assignment(const std::string& s, const std::vector<Lexeme>& t, std::mt19937& random, Case& c) {
    std::vector<size_t> at;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if ((t[i].text != "if" && t[i].text != "while") || t[i + 1].text != "(") continue;
        // The scan starts on the condition's own '(', so depth 1 means directly inside it. In "if
        // (a == (b == c))" the first '==' is taken and the second, at depth 2, is not.
        int depth = 0;
        for (size_t j = i + 1; j < t.size(); ++j) {
            if (t[j].text == "(") ++depth;
            else if (t[j].text == ")" && --depth == 0) break;
            else if (t[j].text == "==" && depth == 1) at.push_back(j);
        }
    }
    if (at.empty()) return false;
    const Lexeme& e = t[any_of(at, random)];
    c = {s.substr(0, e.begin) + "=" + s.substr(e.end), line_of(s, e.begin), "did you mean '=='?"};
    return true;
}

// A '+', '-' or '*' between two operands of an assignment written as a
// bitwise operator.
bool bitwise(const std::string& s, const std::vector<Lexeme>& t, std::mt19937& random, Case& c) {
    // Tells whether a token can end an operand. 'return' and 'else' look like names, but an
    // operator after them is a prefix, as in "return -1".
    auto operand = [](const Lexeme& l) {
        if (l.text == "return" || l.text == "else") return false;
        return !l.text.empty() && (std::isalnum(static_cast<unsigned char>(l.text[0])) || l.text[0] == '_' ||
                                   l.text == ")" || l.text == "]");
    };
    std::vector<size_t> at;
    // The token on the left keeps out signs such as the one in "x = -1", where '=' precedes. On
    // the right '(' may open an operand, while ')' and ']', which the helper accepts, may not.
    for (size_t i = 1; i + 1 < t.size(); ++i)
        if ((t[i].text == "+" || t[i].text == "-" || t[i].text == "*") && operand(t[i - 1]) &&
            (operand(t[i + 1]) || t[i + 1].text == "(") && t[i + 1].text != ")" && t[i + 1].text != "]")
            at.push_back(i);
    if (at.empty()) return false;
    static const std::vector<std::string> operators = {"<<", ">>", "&", "|", "^"};
    const Lexeme& e = t[any_of(at, random)];
    c = {s.substr(0, e.begin) + " " + any_of(operators, random) + " " + s.substr(e.end), line_of(s, e.begin),
         "SysY has no bitwise operators"};
    return true;
}

// 'int x = 5;' (a local scalar with a number) written 'char x = 'a';'.
bool character(const std::string& s, const std::vector<Lexeme>& t, std::mt19937& random, Case& c) {
    std::vector<size_t> at;
    // Five tokens have to match, so "int x = 5, y;" is passed over because a ',' follows the
    // number. With the whole declaration on one line, the expected line is the same whichever of
    // its tokens the error points at.
    for (size_t i = 1; i + 4 < t.size(); ++i)
        if (t[i].text == "int" && (t[i - 1].text == ";" || t[i - 1].text == "{" || t[i - 1].text == "}") &&
            std::isalpha(static_cast<unsigned char>(t[i + 1].text[0])) && t[i + 2].text == "=" &&
            std::isdigit(static_cast<unsigned char>(t[i + 3].text[0])) && t[i + 4].text == ";" &&
            line_of(s, t[i].begin) == line_of(s, t[i + 4].begin))
            at.push_back(i);
    if (at.empty()) return false;
    size_t i = any_of(at, random);
    // What stands between 'int' and the number is kept: "int n = 10;" becomes "char n = 'a';".
    c = {s.substr(0, t[i].begin) + "char" + s.substr(t[i].end, t[i + 3].begin - t[i].end) + "'a'" +
             s.substr(t[i + 3].end),
         line_of(s, t[i].begin), "SysY has no type 'char', nor character literals"};
    return true;
}

// 'return' followed by a value, misspelt as students do ('retrun',
// 'reutrn', 'retun').
bool misspelt(const std::string& s, const std::vector<Lexeme>& t, std::mt19937& random, Case& c) {
    std::vector<size_t> at;
    // The excluded followers would let the misspelt word pass as an ordinary name: "retrun(x)"
    // reads as a call, "retrun - 1" as a subtraction and "retrun;" as an expression statement.
    for (size_t i = 1; i + 1 < t.size(); ++i)
        if (t[i].text == "return" && t[i + 1].text != ";" && t[i + 1].text != "(" && t[i + 1].text != "-" &&
            t[i + 1].text != "!" && t[i + 1].text != "+" &&
            (t[i - 1].text == ";" || t[i - 1].text == "{" || t[i - 1].text == "}"))
            at.push_back(i);
    if (at.empty()) return false;
    static const std::vector<std::string> typos = {"retrun", "reutrn", "retun", "returm"};
    const Lexeme& e = t[any_of(at, random)];
    c = {s.substr(0, e.begin) + any_of(typos, random) + s.substr(e.end), line_of(s, e.begin), "did you mean 'return'?"};
    return true;
}

// A function other than 'main', moved to the start of 'main''s body and
// indented there.
bool nested(const std::string& s, const std::vector<Lexeme>& t, std::mt19937& random, Case& c) {
    struct Function {
        // Indices into the lexemes, not byte offsets: the return type, the closing brace and the
        // opening brace.
        size_t begin, end, brace;
    };
    std::vector<Function> functions;
    size_t main_body = SIZE_MAX;
    for (size_t i = 0; i + 2 < t.size(); ++i) {
        // The '(' two tokens on tells a function from a variable. Since the loop jumps over each
        // body it has matched, the heads it finds are those at file level.
        bool head = (t[i].text == "int" || t[i].text == "float" || t[i].text == "void") && t[i + 2].text == "(" &&
                    (i == 0 || t[i - 1].text == "}" || t[i - 1].text == ";");
        if (!head) continue;
        size_t j = i + 2;
        while (j < t.size() && t[j].text != "{" && t[j].text != ";") ++j;
        if (j >= t.size() || t[j].text != "{") continue;
        int depth = 0;
        size_t k = j;
        for (; k < t.size(); ++k) {
            if (t[k].text == "{") ++depth;
            else if (t[k].text == "}" && --depth == 0) break;
        }
        if (k >= t.size()) return false;
        if (t[i + 1].text == "main") main_body = j;
        else if (j - i < 100) functions.push_back({i, k, j});  // a head recovery sees whole
        // Continues after the closing brace, so that nothing inside this body is taken for a head.
        i = k;
    }
    if (functions.empty() || main_body == SIZE_MAX) return false;
    const Function f = any_of(functions, random);
    std::string moved = s.substr(t[f.begin].begin, t[f.end].end - t[f.begin].begin);
    // The search resumes at p + 3, just past the newline and the two spaces put in after it, so an
    // empty line's own newline is still found.
    for (size_t p = moved.find('\n'); p != std::string::npos; p = moved.find('\n', p + 3)) moved.insert(p + 1, "  ");
    std::string without = s.substr(0, t[f.begin].begin) + s.substr(t[f.end].end);
    size_t removed = t[f.end].end - t[f.begin].begin;
    // The offset just past main's '{' once the function is cut out. If main came later it moves
    // back by the length removed: 45 becomes 15 when 30 bytes go.
    size_t brace = t[main_body].end - (t[main_body].begin > t[f.begin].begin ? removed : 0);
    std::string text = without.substr(0, brace) + "\n  " + moved + "\n" + without.substr(brace);
    uint32_t line = line_of(text, brace) + 1 +
                    static_cast<uint32_t>(std::count(s.begin() + static_cast<std::ptrdiff_t>(t[f.begin].begin),
                                                     s.begin() + static_cast<std::ptrdiff_t>(t[f.brace].begin), '\n'));
    c = {text, line, "function definition is not allowed here"};
    return true;
}

TEST(CHabitsMutation, EachIsOneErrorOnItsLineInSysYsTerms) {
    const std::filesystem::path corpus = SYSY_CORPUS_DIR;
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    std::vector<std::string> files = testing_support::sy_files_under(corpus.string());
    // Under the sanitizers a deterministic sample: every sixth program.
    const size_t step = testing_support::address_sanitizer ? 6 : 1;
    // The fixed seed makes a run repeatable. All makers draw from this one generator, so adding or
    // reordering them changes the later picks.
    std::mt19937 random(20270103);
    using Make = bool (*)(const std::string&, const std::vector<Lexeme>&, std::mt19937&, Case&);
    // The names below, the counters and the arguments of the final printf follow this order and
    // must change with it.
    const Make makers[] = {assignment, bitwise, character, nested, misspelt};
    const char* const names[] = {"'=' in a condition", "bitwise operator", "char and a literal", "nested function",
                                 "'return' misspelt"};
    constexpr size_t kinds = sizeof makers / sizeof makers[0];
    size_t made[kinds] = {}, failed = 0;
    for (size_t n = 0; n < files.size(); n += step) {
        std::string s = testing_support::read_file(files[n]);
        if (!sysy::parse_text(s, "m.sy").tree) continue;  // the few the corpus has that SysY rejects
        std::vector<Lexeme> t = testing_support::lexemes(s);
        for (size_t m = 0; m < kinds; ++m) {
            Case c;
            if (!makers[m](s, t, random, c)) continue;
            ++made[m];
            sysy::ParseResult all = sysy::parse_text(c.text, "m.sy");
            // These point into the parse result's diagnostics, so that result has to stay alive
            // while they are used.
            std::vector<const sysy::Diagnostic*> errors;
            for (const sysy::Diagnostic& d : all.diagnostics)
                if (d.severity == sysy::Severity::error) errors.push_back(&d);
            // The size is tested first because errors[0] exists only if there is an error.
            bool ok = errors.size() == 1 && all.source->position(errors[0]->range.begin).line == c.line &&
                      errors[0]->message.find(c.says) != std::string::npos;
            // Every failure is counted, but only the first five are described.
            if (!ok && ++failed <= 5) {
                std::string said;
                for (const sysy::Diagnostic* d : errors)
                    said += std::to_string(all.source->position(d->range.begin).line) + ": " + d->message + "\n";
                ADD_FAILURE() << names[m] << " in " << files[n] << ", line " << c.line << ": expected one error saying \""
                              << c.says << "\", got\n" << said;
            }
        }
    }
    std::printf("C habits in the corpus: %zu '=' in a condition, %zu bitwise operators, %zu char declarations, "
                "%zu nested functions, %zu 'return' misspelt; %zu not said as one error on their line\n",
                made[0], made[1], made[2], made[3], made[4], failed);
    EXPECT_EQ(failed, 0u);
    if (step == 1) {
        // Keeps the test from passing because a maker found hardly any place to change. The
        // sampled run is exempt, having fewer programs.
        for (size_t m = 0; m < kinds; ++m) EXPECT_GE(made[m], 50u) << names[m];
    }
}

}  // namespace
