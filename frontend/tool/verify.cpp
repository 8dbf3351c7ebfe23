// GCC 12 warns, wrongly, of an uninitialised std::function inside <regex>'s
// own code once it is inlined here with the sanitizer's flags; the warning
// points into the library's headers, so it is off for this file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "verify.h"

#include <algorithm>
#include <regex>
#include <string_view>

namespace sysy::verify {

// Checks the messages a parse gave against the expectations written in the source's own comments,
// and reports where the two differ. verify_file() starts it: the comments are found first, a
// reader turns the directives in them into expectations, and compare() pairs these with the
// messages line by line. A malformed directive becomes an error message on its own line and joins
// the parser's messages, so it fails the check unless an expectation claims it. The compiled
// expression of an "-re" directive travels with its expectation behind a shared pointer, empty for
// plain text.
struct Pattern {
    std::regex regex;
};

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
// The hyphen counts as part of a word, so "un-expected-error" holds no directive, just as
// "unexpected-error" holds none.
bool in_word(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
}

// Calls `comment(begin, end)` for the text of each comment, as the scanner
// finds them: "//" to the end of the line, "/*" to "*/" or the end of the
// file, none inside a string literal. A quote that finds no closing quote
// starts no string, and neither does any quote before the point where its
// scan stopped (a backslash before a line end, or the end of the file).
template <class Comment> void for_each_comment(std::string_view text, Comment comment) {
    const size_t n = text.size();
    size_t no_string_before = 0;
    for (size_t i = 0; i < n;) {
        char c = text[i];
        if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            size_t end = text.find('\n', i + 2);
            if (end == std::string_view::npos) end = n;
            comment(i + 2, end);
            // Stops on the line end, not past it; the last branch steps over it.
            i = end;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            size_t end = text.find("*/", i + 2);
            comment(i + 2, end == std::string_view::npos ? n : end);
            i = end == std::string_view::npos ? n : end + 2;
        } else if (c == '"' && i >= no_string_before) {
            size_t j = i + 1;
            while (j < n && text[j] != '"') {
                if (text[j] == '\\') {
                    // Leaves j on the backslash, so the test for a closing quote below fails. A
                    // bare line end does not stop the scan.
                    if (j + 1 >= n || text[j + 1] == '\n') break;
                    j += 2;
                } else {
                    ++j;
                }
            }
            if (j < n && text[j] == '"') {
                i = j + 1;
            } else {
                // Quotes up to here are escaped ones that would run to the same stop. Passing over
                // them avoids scanning the stretch again for each, while comments that open inside
                // it are still found.
                no_string_before = std::min(j, n);
                ++i;
            }
        } else {
            ++i;
        }
    }
}

// The regular expression of an "-re" directive: its text as it stands but
// for the pieces in {{...}}, which are regular expressions (ECMAScript's).
std::string pattern_of(std::string_view text) {
    // For example, a.b{{[0-9]+}} becomes a\.b(?:[0-9]+): the dot is escaped, the piece in braces
    // is copied unchanged.
    std::string pattern;
    for (size_t at = 0; at < text.size();) {
        size_t open = text.find("{{", at);
        size_t close = open == std::string_view::npos ? open : text.find("}}", open + 2);
        // With no complete {{...}} left, the rest is literal, an unclosed "{{" included.
        size_t literal_end = close == std::string_view::npos ? text.size() : open;
        for (char c : text.substr(at, literal_end - at)) {
            if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
            pattern += c;
        }
        if (literal_end == text.size()) break;
        // The group keeps an alternation to its piece: x{{a|b}}y must mean xay or xby, not xa or
        // by. It captures nothing, so it does not shift the numbers of groups written in the
        // pieces.
        pattern += "(?:";
        pattern.append(text.substr(open + 2, close - open - 2));
        pattern += ")";
        at = close + 2;
    }
    return pattern;
}

class DirectiveReader {
public:
    DirectiveReader(const SourceFile& source, Directives& directives)
        : source_(source), text_(source.text()), directives_(directives) {}

    // The directives in the comment text [begin, end).
    void read(size_t begin, size_t end) {
        static constexpr std::string_view prefix = "expected-";
        // Cut at the end only, so that positions found are still offsets into the whole text.
        const std::string_view upto_end = text_.substr(0, end);  // the search stays inside the comment
        for (size_t at = begin; (at = upto_end.find(prefix, at)) != std::string_view::npos;) {
            size_t start = at;
            at += prefix.size();
            if (start > begin && in_word(text_[start - 1])) continue;  // "unexpected-error" is none
            // `at` goes in twice: by value as the place to read the kind from, and by reference to
            // receive where the search resumes.
            read_one(start, at, end, at);
        }
    }

private:
    const SourceFile& source_;
    std::string_view text_;
    Directives& directives_;

    uint32_t line_of(size_t offset) const { return source_.position(static_cast<uint32_t>(offset)).line; }

    void problem(size_t where, std::string text) {
        directives_.problems.push_back(Message{Severity::error, line_of(where), std::move(text)});
    }

    // The directive at `start`, its kind from `p`; `next` becomes where the
    // search goes on.
    void read_one(size_t start, size_t p, size_t end, size_t& next) {
        size_t kind_end = p;
        while (kind_end < end && ((text_[kind_end] >= 'a' && text_[kind_end] <= 'z') || text_[kind_end] == '-'))
            ++kind_end;
        std::string_view kind = text_.substr(p, kind_end - p);
        // Set before the early returns, so that text which proves to be no directive is still
        // passed over.
        next = kind_end;
        if (kind_end < end && in_word(text_[kind_end])) return;  // a longer word: no directive
        bool regex = kind.size() > 3 && kind.substr(kind.size() - 3) == "-re";
        if (regex) kind.remove_suffix(3);
        Severity severity;
        if (kind == "error") severity = Severity::error;
        else if (kind == "warning") severity = Severity::warning;
        else if (kind == "note") severity = Severity::note;
        else if (kind == "no-diagnostics" && !regex) {
            // Repeating 'expected-no-diagnostics' is accepted; only one that follows a directive
            // of another kind is a problem. As the flags last for the whole file, the order counts
            // across comments too.
            if (directives_.found && !directives_.no_diagnostics)
                problem(start, "'expected-no-diagnostics' directive cannot follow other expected directives");
            else
                directives_.no_diagnostics = true;
            directives_.found = true;
            return;
        } else {
            return;  // another word
        }
        if (directives_.no_diagnostics) {
            problem(start, "expected directive cannot follow 'expected-no-diagnostics' directive");
            return;
        }
        directives_.found = true;

        Expectation e;
        e.severity = severity;
        e.directive_line = e.line = line_of(start);
        p = kind_end;
        if (p < end && text_[p] == '@') {
            ++p;
            char sign = p < end && (text_[p] == '+' || text_[p] == '-') ? text_[p++] : 0;
            // Wider than the limit it is checked against: the digit loop stops as soon as the
            // number passes UINT32_MAX, so a long run of digits cannot overflow it.
            uint64_t number = 0;
            size_t digits = p;
            while (p < end && is_digit(text_[p]) && number <= UINT32_MAX) number = number * 10 + (text_[p++] - '0');
            int64_t line = sign == '+' ? int64_t(e.line) + int64_t(number)
                           : sign == '-' ? int64_t(e.line) - int64_t(number)
                                         : int64_t(number);
            if (p == digits || number > UINT32_MAX || line < 1 || line > int64_t(source_.line_count())) {
                problem(start, "missing or invalid line number following '@' in expected string");
                next = p;
                return;
            }
            e.line = static_cast<uint32_t>(line);
        }
        while (p < end && is_space(text_[p])) ++p;
        if (p < end && is_digit(text_[p])) {
            // "2" asks for exactly two, "2+" for two or more, "1-3" for one to three. A minus with
            // no digit after it is not consumed, and fails below where "{{" is required.
            uint64_t min = 0, max = 0;
            while (p < end && is_digit(text_[p]) && min <= UINT32_MAX) min = min * 10 + (text_[p++] - '0');
            max = min;
            if (p < end && text_[p] == '+') {
                max = any_number;
                ++p;
            } else if (p + 1 < end && text_[p] == '-' && is_digit(text_[p + 1])) {
                ++p;
                max = 0;
                while (p < end && is_digit(text_[p]) && max <= UINT32_MAX) max = max * 10 + (text_[p++] - '0');
            }
            // A range that runs backwards, such as "3-1", is refused here, as are numbers that
            // would not fit below UINT32_MAX.
            if (min >= UINT32_MAX || (max != any_number && max >= UINT32_MAX) || max < min) {
                problem(start, "invalid count in expected string");
                next = p;
                return;
            }
            e.min = static_cast<uint32_t>(min);
            e.max = static_cast<uint32_t>(max);
            while (p < end && is_space(text_[p])) ++p;
        }
        if (text_.compare(p, 2, "{{") != 0 || p + 2 > end) {
            problem(start, "cannot find start ('{{') of expected string");
            next = p;
            return;
        }
        p += 2;
        // A regular expression's own {{...}} pieces nest inside.
        size_t close = p;
        // In an "-re" text such as {{a{{b}}c}} the depth goes 1, 2, 1, 0, and the last pair
        // closes. In plain text "{{" does not nest, so the first "}}" closes. The extra step after
        // a pair keeps its second brace from being read as the start of another.
        for (int depth = 1; close + 1 < end; ++close) {
            if (regex && text_.compare(close, 2, "{{") == 0) {
                ++depth;
                ++close;
            } else if (text_.compare(close, 2, "}}") == 0) {
                if (--depth == 0) break;
                ++close;
            }
        }
        if (close + 2 > end) {
            problem(start, "cannot find end ('}}') of expected string");
            // Without an end, the rest of the comment belongs to this string, so no further
            // directive is looked for in it.
            next = end;
            return;
        }
        e.text = std::string(text_.substr(p, close - p));
        next = close + 2;
        if (regex) {
            try {
                // Compiled now, so that a bad expression is reported at its directive and the
                // expectation is dropped. The text keeps its original form for the report.
                e.pattern = std::make_shared<Pattern>(Pattern{std::regex(pattern_of(e.text))});
            } catch (const std::regex_error& error) {
                problem(start, std::string("invalid regular expression in expected string: ") + error.what());
                return;
            }
        }
        directives_.expected.push_back(std::move(e));
    }
};

}  // namespace

std::vector<Message> messages_of(const ParseResult& result) {
    std::vector<Message> seen;
    for_each_message(result.diagnostics, [&](const Diagnostic& d) {
        uint32_t line = result.source && d.located ? result.source->position(d.range.begin).line : 0;
        seen.push_back(Message{d.severity, line, d.message});
    });
    return seen;
}

Directives read_directives(const SourceFile& source) {
    Directives directives;
    DirectiveReader reader(source, directives);
    // One reader serves all comments, which lets a directive be judged by those before it.
    for_each_comment(source.text(), [&](size_t begin, size_t end) { reader.read(begin, end); });
    return directives;
}

// Expectations are served in the order they were read, and each claims the earliest free messages
// that fit, up to its maximum. A claimed message is not offered again. `seen` is taken by value
// because it is extended and sorted here.
bool compare(const std::string& file, const Directives& directives, std::vector<Message> seen,
             std::ostream& report) {
    seen.insert(seen.end(), directives.problems.begin(), directives.problems.end());
    // The binary search below needs this order; being stable, the sort keeps messages of one line
    // in the order they came.
    std::stable_sort(seen.begin(), seen.end(), [](const Message& a, const Message& b) { return a.line < b.line; });
    std::vector<bool> met(seen.size(), false);
    std::vector<const Expectation*> missing;
    for (const Expectation& e : directives.expected) {
        uint32_t found = 0;
        // Only the messages of its line, which the sort keeps together.
        size_t k = static_cast<size_t>(
            std::lower_bound(seen.begin(), seen.end(), e.line,
                             [](const Message& m, uint32_t line) { return m.line < line; }) -
            seen.begin());
        // A maximum of 0 claims nothing, so a message the directive describes stays unclaimed and
        // is reported as unexpected.
        for (; k < seen.size() && seen[k].line == e.line && found < e.max; ++k) {
            if (met[k] || seen[k].severity != e.severity) continue;
            // Both forms look for the text anywhere in the message, not for the whole of it.
            if (e.pattern ? !std::regex_search(seen[k].text, e.pattern->regex) : seen[k].text.find(e.text) == std::string::npos)
                continue;
            met[k] = true;
            ++found;
        }
        // One entry per message lacking: with a minimum of 3 and one found, the expectation is
        // listed twice.
        for (; found < e.min; ++found) missing.push_back(&e);
    }
    bool ok = true;
    if (!directives.found) {
        report << "error: no expected directives found in " << file
               << ": consider use of 'expected-no-diagnostics'\n";
        ok = false;
    }
    for (Severity severity : {Severity::error, Severity::warning, Severity::note}) {
        bool header = false;
        for (const Expectation* e : missing) {
            if (e->severity != severity) continue;
            if (!header) report << "error: '" << severity_name(severity) << "' diagnostics expected but not seen:\n";
            header = true;
            report << "  File " << file << " Line " << e->line;
            if (e->directive_line != e->line) report << " (directive at " << file << ":" << e->directive_line << ")";
            report << ": " << e->text << "\n";
        }
        header = false;
        for (size_t k = 0; k < seen.size(); ++k) {
            if (met[k] || seen[k].severity != severity) continue;
            if (!header) report << "error: '" << severity_name(severity) << "' diagnostics seen but not expected:\n";
            header = true;
            report << "  File " << file << " Line " << seen[k].line << ": " << seen[k].text << "\n";
        }
    }
    // After 'expected-no-diagnostics' the list of expectations is empty, so any message at all is
    // unclaimed and fails the check here.
    ok = ok && missing.empty() && std::all_of(met.begin(), met.end(), [](bool m) { return m; });
    return ok;
}

int verify_file(const std::string& file, const ParseResult& result, std::ostream& report) {
    // This case returns 1 even when the diagnostics are empty, and then prints a line of its own
    // so that the failure is not silent.
    if (!result.source) {
        // Nothing to read the expectations from.
        for (const Diagnostic& d : result.diagnostics) report << "error: " << file << ": " << d.message << "\n";
        if (result.diagnostics.empty()) report << "error: " << file << ": cannot be read\n";
        return 1;
    }
    return compare(file, read_directives(*result.source), messages_of(result), report) ? 0 : 1;
}

}  // namespace sysy::verify
