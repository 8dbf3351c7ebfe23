/*
 * Recognises C constructs that SysY lacks around a syntax error and gives each a message and a
 * repair. find_habit runs through its patterns in a fixed order and returns the first that fits,
 * so a pattern higher up wins over a lower one that would also match. The repair is a span of
 * token indices, sometimes with a token kind to put in its place, while message ranges and edits
 * are offsets into the source text. directive_message and stray_meaning look at characters alone;
 * find_habit borrows them for a '#' line and for a character literal after 'char c ='. The tokens
 * are read but not changed, and nothing is kept from one call to the next.
 */
#include "habits.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace recovery {

namespace {

// Tells '++' from '+ +': with signs at offsets 5 and 6 the first ends at 6, where the second
// begins, while a blank leaves a gap. A negative source marks a token that a repair put in, whose
// offsets cover no written sign, so it is adjacent to nothing.
bool adjacent(const Placed& a, const Placed& b) { return a.source >= 0 && b.source >= 0 && a.end == b.begin; }

std::string text(const sysy::SourceFile& source, uint32_t begin, uint32_t end) {
    return std::string(source.text_of({begin, end}));
}

// The text of tokens [from, to) of the context, when it is short and on one
// line: what a suggestion may quote.
std::string quoted(const std::vector<Placed>& c, size_t from, size_t to, const sysy::SourceFile& source) {
    if (from >= to || to > c.size()) return {};
    for (size_t i = from; i < to; ++i)
        if (c[i].source < 0) return {};
    // Cuts the source from the first token's start to the last one's end, so blanks between the
    // tokens are kept as written.
    std::string s = text(source, c[from].begin, c[to - 1].end);
    if (s.size() > 24 || s.find('\n') != std::string::npos) return {};
    return s;
}

// The line's first column holds the token: an item at the top level, as
// opposed to one indented inside a function.
bool begins_unindented_line(const sysy::SourceFile& source, uint32_t at) {
    return source.position(at).column == 1;
}

// Edits between two short words, two neighbours the wrong way round
// counting as one; at most limit + 1.
size_t distance(std::string_view a, std::string_view b, size_t limit) {
    // The difference in length is a lower bound on the edits, so words too far apart in length are
    // rejected before the table is built.
    if (a.size() > b.size() + limit || b.size() > a.size() + limit) return limit + 1;
    // d[i][j] is the number of edits that turn the first i characters of a into the first j of b.
    // The extra row and column stand for the empty prefix.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // The swap of two neighbours: for 'retrun' and 'return' at i = j = 5, 'r','u' faces
            // 'u','r', so the cost is d[3][3] + 1 = 1. Without this case it would be 2, and 'itn'
            // would miss the limit of 1 that find_habit sets for 'int'.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return std::min(d[a.size()][b.size()], limit + 1);
}

// C's type name, then the SysY type that takes its place. find_habit tests the second only against
// "float" and takes anything else for 'int'.
const char* const c_types[][2] = {
    {"char", "int"},   {"double", "float"}, {"long", "int"}, {"unsigned", "int"},
    {"signed", "int"}, {"short", "int"},    {"bool", "int"}, {"_Bool", "int"},
};

}  // namespace

std::string directive_message(std::string_view rest) {
    // Blanks may stand between the '#' and the name, so '#  define N 10' is known as 'define' too.
    size_t name_begin = rest.find_first_not_of(" \t");
    std::string directive;
    if (name_begin != std::string_view::npos) {
        size_t name_end = name_begin;
        // isalnum is defined only for values of unsigned char and EOF; without the cast a byte
        // above 0x7f could reach it as a negative number.
        while (name_end < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[name_end])) || rest[name_end] == '_'))
            ++name_end;
        directive = std::string(rest.substr(name_begin, name_end - name_begin));
    }
    if (directive.empty()) return {};
    if (directive == "include")
        return "SysY has no preprocessor: '#include' is not needed, the runtime library's functions are known "
               "without it";
    if (directive == "define") return "SysY has no preprocessor: write a constant ('const int N = 10;') in place of '#define'";
    return "SysY has no preprocessor: '#" + directive + "' is not SysY";
}

// Answers from the characters around `at` without using tokens. An offset past the end, or a
// character that is none of the known ones, gives nullopt.
std::optional<StrayMeaning> stray_meaning(std::string_view text, uint32_t at) {
    if (at >= text.size()) return std::nullopt;
    const char c = text[at];
    StrayMeaning m;
    if (c == '\'') {
        // 'a' or '\n': the quotes and a backslash are stray characters, the
        // letter a name; said once, as the literal it is.
        static const char escapes[][2] = {{'n', 10}, {'t', 9},   {'r', 13},  {'0', 0},  {'\\', 92},
                                          {'\'', 39}, {'"', 34}, {'a', 7},   {'b', 8},  {'f', 12}, {'v', 11}};
        size_t length = 0;
        // The escaped form takes four characters: quote, backslash, letter, quote. A letter that
        // is not in the table leaves code at -1, and the test below then gives up.
        if (at + 3 < text.size() && text[at + 1] == '\\' && text[at + 3] == '\'') {
            for (const auto& e : escapes)
                if (text[at + 2] == e[0]) m.code = e[1];
            length = 4;
        } else if (at + 2 < text.size() && text[at + 2] == '\'' && text[at + 1] >= 0x20 && text[at + 1] < 0x7f &&
                   text[at + 1] != '\'') {
            // Only printable ASCII other than the quote itself gets here, so the code lies between
            // 32 and 126.
            m.code = static_cast<unsigned char>(text[at + 1]);
            length = 3;
        }
        // Negative means that no literal was read. Zero must pass, being the value of '\0'.
        if (m.code < 0) return std::nullopt;
        std::string written(text.substr(at, length));
        // The range takes in both quotes: 'a' at offset 8 gives {8, 11} with code 97.
        m.literal = {at, at + static_cast<uint32_t>(length)};
        m.message = "SysY has no character literals; write the character's code, " + std::to_string(m.code) +
                    " for " + written;
        return m;
    }
    if (c == '&') {
        // After an operator, a '(' or a ',' it would take an address.
        size_t p = at;
        while (p > 0 && (text[p - 1] == ' ' || text[p - 1] == '\t' || text[p - 1] == '\n' || text[p - 1] == '\r')) --p;
        // The last character before '&' that is not blank decides: '=' in 'x = &y' means an
        // operand is still to come, 'a' in 'a & b' means one has just ended. Nothing before it
        // counts as the first case.
        if (p == 0 || std::strchr("(,=[{};!+-*/%<>", text[p - 1])) {
            m.message = "SysY has no pointers: '&' cannot take an address";
            return m;
        }
        m.message = "SysY has no bitwise operators: '&' is not an operator ('&&' is the logical and)";
        m.joins = true;
        return m;
    }
    // '|' and '^' take an operand on both sides; '~' takes one, so it cannot stand in for a
    // joining operator.
    m.joins = c == '|' || c == '^';
    if (c == '|') m.message = "SysY has no bitwise operators: '|' is not an operator ('||' is the logical or)";
    else if (c == '^') m.message = "SysY has no bitwise operators: '^' is not an operator (nor a power)";
    else if (c == '~') m.message = "SysY has no bitwise operators: '~' is not an operator";
    else return std::nullopt;
    return m;
}

// c must hold a token at w, since c[w] is read without a test. h is filled only after the last
// test of a pattern has passed and is then returned at once, so a pattern that fails leaves
// nothing behind in it; a new pattern must keep to that.
std::optional<Habit> find_habit(const std::vector<Placed>& c, size_t w, const sysy::SourceFile& source,
                                const Tables::Kinds& k) {
    // The bounds test lets patterns ask about i + 1 or i + 3 near the end of the context. An index
    // that wrapped below zero is too large and fails as well.
    auto is = [&](size_t i, int kind) { return i < c.size() && c[i].kind == kind; };
    // Words such as 'for' or 'elif' are plain names to SysY's scanner, so they are told by their
    // spelling.
    auto word = [&](size_t i, const char* name) {
        return is(i, k.identifier) && c[i].source >= 0 && text(source, c[i].begin, c[i].end) == name;
    };
    // Where the statement around token i begins: after the last ';', '{' or
    // '}' before it in the context.
    auto statement_start = [&](size_t i) {
        while (i > 0 && !is(i - 1, k.semicolon) && !is(i - 1, k.blb) && !is(i - 1, k.brb)) --i;
        return i;
    };
    Habit h;

    // A preprocessor line: the '#' is a stray character, the rest tokens.
    {
        sysy::SourcePosition at = source.position(c[w].begin);
        std::string_view line = source.line_text(at.line);
        size_t hash = line.find_first_not_of(" \t");
        if (hash != std::string_view::npos && line[hash] == '#' && c[w].source >= 0) {
            // Columns count from 1: a token at offset 25 in column 6 puts the start of its line at
            // 20.
            uint32_t line_begin = c[w].begin - (at.column - 1);
            uint32_t line_end = line_begin + static_cast<uint32_t>(line.size());
            h.message = directive_message(line.substr(hash + 1));
            h.said_by_scanner = true;
            h.range = {line_begin + static_cast<uint32_t>(hash), line_begin + static_cast<uint32_t>(hash) + 1};
            h.remove_from = w;
            // The wrong token may stand anywhere on the line, so the span grows to both sides
            // until it holds the line's tokens.
            while (h.remove_from > 0 && c[h.remove_from - 1].source >= 0 && c[h.remove_from - 1].begin >= line_begin)
                --h.remove_from;
            h.remove_to = w;
            // The end token is kept out of the span, as the parse needs it to finish.
            while (h.remove_to < c.size() && c[h.remove_to].kind != k.end && c[h.remove_to].begin < line_end)
                ++h.remove_to;
            h.quiet_until = line_end;
            h.explains = {line_begin, line_end};
            return h;
        }
    }

    // 'i++' and 'i--': '+' '+' written together, then what cannot follow.
    if (w >= 2) {
        // The error shows at the token after the two signs, because 'i + +x' would still be an
        // expression. In 'i++;' the ';' is w = 3 and the first '+' is i = 1.
        size_t i = w - 2;
        bool inc = is(i, k.add) && is(i + 1, k.add), dec = is(i, k.sub) && is(i + 1, k.sub);
        if ((inc || dec) && adjacent(c[i], c[i + 1])) {
        std::string operand = i > 0 ? quoted(c, i - 1, i, source) : "";
        // With 'a[0]++' the token before the signs is ']', which is no whole operand, so the
        // message falls back on 'i'.
        if (operand.empty() || !is(i - 1, k.identifier)) operand = "i";
        const char* op = inc ? "++" : "--";
        h.message = std::string("SysY has no '") + op + "' operator; write '" + operand + " = " + operand +
                    (inc ? " + 1'" : " - 1'");
        h.range = {c[i].begin, c[i + 1].end};
        // Both signs go and the operand stays: 'i++;' is parsed on as 'i;'.
        h.remove_from = i;
        h.remove_to = i + 2;
        return h;
        }
    }

    // Compound assignment: 's += 2', and '&&=' / '||='.
    if (is(w, k.assign) && w >= 1 && adjacent(c[w - 1], c[w])) {
        // This has to come before the test for an assignment in a condition: in 'if (x += 1)' that
        // one would match the same '=' and suggest '=='.
        const char* op = is(w - 1, k.add) ? "+" : is(w - 1, k.sub) ? "-" : is(w - 1, k.mul) ? "*"
                       : is(w - 1, k.div) ? "/" : is(w - 1, k.mod) ? "%" : nullptr;
        if (op) {
            // The target is quoted from the start of the statement, so 'a[i] += 2;' gives 'a[i] =
            // a[i] + 2' and not just the last token before the operator.
            size_t start = statement_start(w - 1);
            std::string target = quoted(c, start, w - 1, source);
            size_t end = w + 1;
            while (end < c.size() && !is(end, k.semicolon) && !is(end, k.end)) ++end;
            std::string value = quoted(c, w + 1, end, source);
            if (target.empty()) target = "x";
            if (value.empty()) value = "...";
            h.message = std::string("SysY has no '") + op + "=' operator; write '" + target + " = " + target + " " +
                        op + " " + value + "'";
            h.range = {c[w - 1].begin, c[w].end};
            // Only the operator goes. The '=' stays, and 's += 2;' is parsed on as 's = 2;'.
            h.remove_from = w - 1;
            h.remove_to = w;
            return h;
        }
    }
    if ((is(w, k.and_) || is(w, k.or_)) && is(w + 1, k.assign) && adjacent(c[w], c[w + 1])) {
        h.message = std::string("SysY has no '") + (is(w, k.and_) ? "&&" : "||") +
                    "=' operator; '&&' and '||' stand only in the condition of an 'if' or 'while'";
        h.range = {c[w].begin, c[w + 1].end};
        // The '&&' or '||' goes and the '=' after it stays, which leaves a plain assignment.
        h.remove_from = w;
        h.remove_to = w + 1;
        return h;
    }

    // 'if (x = 1)': an assignment where a comparison stands, directly in the
    // condition of an 'if' or a 'while'.
    if (is(w, k.assign) && !is(w + 1, k.assign)) {
        // Walking back from the '=', depth counts the ')' whose '(' has not been met yet, and
        // chained remembers an earlier '=' of the same expression.
        size_t depth = 0, j = w, chained = size_t(-1);
        bool found = false;
        // In 'if (f(x) = 1)' the ')' raises depth to 1 and the '(' of the call lowers it to 0; the
        // next '(' finds depth 0 and is the one around the assignment. There depth wraps below
        // zero, which does no harm as the loop ends and depth is not read again.
        while (j-- > 0) {
            if (is(j, k.rb)) ++depth;
            else if (is(j, k.lb) && depth-- == 0) {
                found = true;
                break;
            } else if (is(j, k.semicolon) || is(j, k.blb) || is(j, k.brb) || (is(j, k.comma) && depth == 0)) {
                break;
            } else if (is(j, k.assign)) {
                // An '=' inside nested brackets ends the walk without being recorded, as it
                // belongs to another expression.
                if (depth == 0) chained = j;
                break;
            }
        }
        // 'x = y = 1;': the first assignment goes, the second stays. Its
        // target ('x', 'a[i + 1]') stands where a statement or a
        // declaration's name begins, a value between the two.
        if (chained != size_t(-1) && chained + 1 < w && c[w].source >= 0) {
            // Goes back over names, numbers, square brackets and arithmetic signs, the tokens a
            // target with an index is made of, and stops at the first token of another kind.
            size_t start = chained;
            while (start > 0 && c[start - 1].source >= 0 &&
                   (is(start - 1, k.identifier) || is(start - 1, k.mlb) || is(start - 1, k.mrb) ||
                    is(start - 1, k.intconst) || is(start - 1, k.add) || is(start - 1, k.sub) ||
                    is(start - 1, k.mul) || is(start - 1, k.div) || is(start - 1, k.mod)))
                --start;
            bool begins = start == 0 || is(start - 1, k.semicolon) || is(start - 1, k.blb) || is(start - 1, k.brb) ||
                          is(start - 1, k.rb) || is(start - 1, k.int_) || is(start - 1, k.float_) ||
                          c[start - 1].kind == k.end;
            // What comes before the target must be a place where a statement or a declared name
            // can begin; otherwise cutting there would tear an expression apart.
            if (start < chained && is(start, k.identifier) && begins) {
                h.message = "SysY has no assignment inside an expression; write each assignment as a statement of "
                            "its own";
                h.range = {c[w].begin, c[w].end};
                // The target and its '=' go: 'x = y = 1;' is parsed on as 'y = 1;', and 'int x = y
                // = 1;' as 'int y = 1;'.
                h.remove_from = start;
                h.remove_to = chained + 1;
                return h;
            }
        }
        // j is the index of the enclosing '('. It must directly follow the keyword, so the inner
        // pair of 'if ((x = 1))' does not count.
        if (found && j > 0 && (is(j - 1, k.if_) || is(j - 1, k.while_)) && c[w].source >= 0) {
            h.message = "SysY has no assignment in a condition; did you mean '=='?";
            h.range = {c[w].begin, c[w].end};
            h.remove_from = w;
            h.remove_to = w + 1;
            h.replace_with = k.equ;
            h.fixits.push_back({{c[w].begin, c[w].end}, "=="});
            return h;
        }
    }

    // 'g << 1' and 'g >> 1': two '<' or '>' written together.
    for (size_t i : {w >= 1 ? w - 1 : size_t(-1), w}) {
        // The error may lie on either sign: on the second where a comparison may stand, on the
        // first where none may. size_t(-1) stands for no token before w, and the size test guards
        // the direct reads of c[i + 1].
        if (i == size_t(-1) || i + 1 >= c.size() || !adjacent(c[i], c[i + 1])) continue;
        bool left = is(i, k.lt) && is(i + 1, k.lt), right = is(i, k.gt) && is(i + 1, k.gt);
        if (!left && !right) continue;
        const char* op = left ? "<<" : ">>";
        h.message = std::string("SysY has no bitwise operators: '") + op + "' is not an operator; " +
                    (left ? "multiply by a power of 2" : "divide by a power of 2");
        // 'g << 3' alone between '=' or '(' and ';' or ')': the product itself.
        std::string operand = i > 0 && (is(i - 1, k.identifier) || is(i - 1, k.intconst)) ? quoted(c, i - 1, i, source) : "";
        // A shift binds more loosely than '+' or '*', so the product replaces it only where
        // nothing else touches it. 'x = g << 3;' qualifies, 'x = a + g << 3;' does not.
        bool alone = i >= 2 && (is(i - 2, k.assign) || is(i - 2, k.lb) || is(i - 2, k.comma)) &&
                     (is(i + 3, k.semicolon) || is(i + 3, k.rb) || is(i + 3, k.comma));
        std::string shift = is(i + 2, k.intconst) ? quoted(c, i + 2, i + 3, source) : "";
        // At most two digits keep std::stoi from overflowing, and a shift below 31 keeps the
        // factor within an int: the largest is 1 << 30 = 1073741824.
        if (!operand.empty() && alone && shift.size() <= 2 && !shift.empty() &&
            shift.find_first_not_of("0123456789") == std::string::npos && std::stoi(shift) < 31) {
            // 'g << 3' becomes 'g * 8', as 1L << 3 is 8.
            std::string rewritten = operand + (left ? " * " : " / ") + std::to_string(1L << std::stoi(shift));
            h.message = std::string("SysY has no bitwise operators: '") + op + "' is not an operator; write '" +
                        rewritten + "'";
            h.fixits.push_back({{c[i - 1].begin, c[i + 2].end}, rewritten});
        }
        h.range = {c[i].begin, c[i + 1].end};
        h.remove_from = i;
        h.remove_to = i + 2;
        // A '*' or '/' takes the place of the signs, so the operands on both sides still have an
        // operator between them.
        h.replace_with = left ? k.mul : k.div;
        return h;
    }

    // A function defined inside another: 'int f(' (or 'void f(') where a
    // statement begins, its ')' followed by '{'. The head goes, the body is
    // left out as a block would be. An unindented head is taken for the next
    // function after a lost '}', which the repairs say.
    {
        // The index of the head's return type. 'int f' reads as a declaration until the '(' proves
        // wrong, two tokens on; 'void' cannot begin a statement and is wrong itself.
        size_t type = size_t(-1);
        if (is(w, k.lb) && w >= 2 && is(w - 1, k.identifier) && (is(w - 2, k.int_) || is(w - 2, k.float_) || is(w - 2, k.void_)))
            type = w - 2;
        else if (is(w, k.void_) && is(w + 1, k.identifier) && is(w + 2, k.lb))
            type = w;
        if (type != size_t(-1) && type > 0 && (is(type - 1, k.semicolon) || is(type - 1, k.blb) || is(type - 1, k.brb)) &&
            c[type].source >= 0 && !begins_unindented_line(source, c[type].begin)) {
            // m starts on the head's '(', which raises depth to 1, so the loop ends on the ')'
            // that matches it. A ';', a brace or the end before that means this is no function
            // head.
            size_t depth = 0, m = type + 2;
            for (; m < c.size(); ++m) {
                if (is(m, k.lb)) ++depth;
                else if (is(m, k.rb) && --depth == 0) break;
                else if (is(m, k.semicolon) || is(m, k.blb) || is(m, k.brb) || is(m, k.end)) break;
            }
            // The '{' right after the ')' tells a definition from a prototype such as 'int f(int
            // a);', which is not matched here.
            if (m + 1 < c.size() && is(m, k.rb) && is(m + 1, k.blb) && c[m + 1].source >= 0) {
                h.message = "function definition is not allowed here";
                h.range = {c[m + 1].begin, c[m + 1].end};
                h.remove_from = type;
                // The '{' stays. With the type at 5 and the ')' at 10, tokens 5 to 10 go and the
                // body from 11 on is parsed as a block.
                h.remove_to = m + 1;
                h.left_out = {c[type].begin, c[m].end};
                return h;
            }
        }
    }

    // A keyword misspelt where a statement or an item begins: 'retrun 0;',
    // 'itn x;' (found at the name after it, or at the word itself at the
    // top level). Only before a token that cannot follow a name there (a
    // number, a name), so that a variable of that name is never taken for one.
    for (size_t i : {w >= 1 ? w - 1 : size_t(-1), w}) {
        // The token before w is tried first, as a misspelt word passes for a name and the error
        // then falls on what follows it.
        if (i == size_t(-1) || !is(i, k.identifier) || c[i].source < 0) continue;
        bool starts = i == 0 || is(i - 1, k.semicolon) || is(i - 1, k.blb) || is(i - 1, k.brb) || c[i - 1].kind == k.end;
        bool then_value = is(i + 1, k.intconst) || is(i + 1, k.floatconst) || is(i + 1, k.identifier);
        if (!starts || !then_value) continue;
        std::string name = text(source, c[i].begin, c[i].end);
        struct Keyword {
            const char* word;
            int kind;
            bool type;
        };
        // The first word within its limit wins, so the order of this table settles ties.
        const Keyword keywords[] = {{"return", k.return_, false}, {"int", k.int_, true}, {"float", k.float_, true},
                                    {"void", k.void_, true},      {"const", k.const_, true}};
        for (const Keyword& keyword : keywords) {
            // A short word gets one edit and a longer one two; with two allowed, many three-letter
            // names would pass for 'int'.
            size_t limit = std::strlen(keyword.word) <= 3 ? 1 : 2;
            if (name.size() < 3 || distance(name, keyword.word, limit) > limit) continue;
            // A type or 'const' must be followed by a name, so 'itn 5' is not taken for 'int'.
            if (keyword.type && !is(i + 1, k.identifier)) continue;
            h.message = (keyword.type ? "unknown type name '" : "use of undeclared identifier '") + name +
                        "'; did you mean '" + keyword.word + "'?";
            h.range = {c[i].begin, c[i].end};
            h.remove_from = i;
            h.remove_to = i + 1;
            h.replace_with = keyword.kind;
            h.fixits.push_back({{c[i].begin, c[i].end}, keyword.word});
            return h;
        }
    }

    // 'elif (...)' and 'elsif', 'elseif': SysY writes 'else if'.
    for (size_t j = w + 1; j-- > 0 && w - j < 8;) {
        // The search goes from w back over at most seven tokens, since 'elif (a' reads like a call
        // and the error shows later, for instance at a '>' inside it. A '}' before the word and a
        // '(' after it are required, which keeps out an ordinary name.
        if (!(word(j, "elif") || word(j, "elsif") || word(j, "elseif")) || !is(j + 1, k.lb) || j == 0 || !is(j - 1, k.brb))
            continue;
        h.message = "SysY has no '" + text(source, c[j].begin, c[j].end) + "'; write 'else if'";
        h.range = {c[j].begin, c[j].end};
        h.remove_from = j;
        h.remove_to = j + 1;
        // The parser gets a plain 'if', which may begin a statement after the '}'; the edit
        // offered to the user is the full 'else if'.
        h.replace_with = k.if_;
        h.fixits.push_back({{c[j].begin, c[j].end}, "else if"});
        return h;
    }

    // '1.5f', '10L', '3u': C's suffixes, a name right after a number.
    if (is(w, k.identifier) && w >= 1 && (is(w - 1, k.intconst) || is(w - 1, k.floatconst)) && adjacent(c[w - 1], c[w])) {
        std::string suffix = text(source, c[w].begin, c[w].end);
        if (suffix.size() <= 3 && suffix.find_first_not_of("fFlLuU") == std::string::npos) {
            h.message = "SysY has no suffix '" + suffix + "' on a number; write '" +
                        text(source, c[w - 1].begin, c[w - 1].end) + "'";
            h.range = {c[w].begin, c[w].end};
            h.remove_from = w;
            h.remove_to = w + 1;
            // An edit with empty text deletes its range, so '10L' becomes '10'.
            h.fixits.push_back({{c[w].begin, c[w].end}, ""});
            return h;
        }
    }

    // 'const int N;': a constant without its value.
    if ((is(w, k.semicolon) || is(w, k.comma)) && w >= 3 && is(w - 1, k.identifier) &&
        (is(w - 2, k.int_) || is(w - 2, k.float_)) && is(w - 3, k.const_)) {
        std::string name = text(source, c[w - 1].begin, c[w - 1].end);
        h.message = "constant '" + name + "' has no value; SysY gives a constant its value where it is declared ('const " +
                    text(source, c[w - 2].begin, c[w - 2].end) + " " + name + " = 10;')";
        h.range = {c[w - 1].begin, c[w - 1].end};
        // Only 'const' goes, and 'int N;' is left as an ordinary declaration that needs no value.
        h.remove_from = w - 3;
        h.remove_to = w - 2;
        return h;
    }

    // 'int a[] = {1, 2};': a size left out, as only a parameter's may be.
    if (is(w, k.mrb) && w >= 3 && is(w - 1, k.mlb) && is(w - 2, k.identifier) && c[w - 2].source >= 0 &&
        (is(w - 3, k.int_) || is(w - 3, k.float_)) &&
        (is(w + 1, k.assign) || is(w + 1, k.semicolon) || is(w + 1, k.comma) || is(w + 1, k.mlb))) {
        std::string name = text(source, c[w - 2].begin, c[w - 2].end);
        h.message = "definition of variable with array type needs an explicit size; write a constant expression "
                    "between the brackets (SysY leaves it out only for a parameter)";
        // A flat list after it: its length is the size.
        if (is(w + 1, k.assign) && is(w + 2, k.blb)) {
            // Counts the commas up to the '}': '{1, 2}' has one, which gives size 2. A nested
            // brace makes the list not flat and an empty list has no element to count; both keep
            // the general message without an edit.
            size_t count = 0, m = w + 3;
            bool flat = true;
            for (; m < c.size() && !is(m, k.brb); ++m) {
                if (is(m, k.blb) || is(m, k.semicolon) || is(m, k.end)) {
                    flat = false;
                    break;
                }
                if (is(m, k.comma)) ++count;
            }
            if (flat && m < c.size() && m > w + 3) {
                std::string size = std::to_string(count + 1);
                h.message = "definition of variable with array type needs an explicit size; write '" + name + "[" +
                            size + "]' (SysY leaves it out only for a parameter)";
                // The range is empty and lies just before the ']', so the size is inserted and
                // nothing is overwritten.
                h.fixits.push_back({{c[w].begin, c[w].begin}, size});
            }
        }
        h.range = {c[w - 1].begin, c[w].end};
        h.remove_from = w - 1;
        h.remove_to = w + 1;
        return h;
    }

    // 'a = {1, 2, 3};': a list assigned, where only a declaration takes one.
    if (is(w, k.blb) && w >= 2 && is(w - 1, k.assign) && (is(w - 2, k.identifier) || is(w - 2, k.mrb))) {
        // Ends on the '}' that closes the list, passing over nested lists. If a ';' or the end
        // comes first, the pattern does not fit and the later ones are tried.
        size_t depth = 0, m = w;
        for (; m < c.size(); ++m) {
            if (is(m, k.blb)) ++depth;
            else if (is(m, k.brb) && --depth == 0) break;
            else if (is(m, k.semicolon) || is(m, k.end)) break;
        }
        if (m < c.size() && is(m, k.brb)) {
            h.message = "an initializer list stands only in a declaration; assign the elements one by one";
            h.range = {c[w].begin, c[m].end};
            // The '=' goes along with the list, so 'a = {1, 2, 3};' is parsed on as 'a;'.
            h.remove_from = w - 1;
            h.remove_to = m + 1;
            return h;
        }
    }

    // 'for (...)' and 'switch (...)': a call of that name, as far as SysY goes.
    for (size_t j = w + 1; j-- > 0 && w - j < 8;) {
        bool is_for = word(j, "for"), is_switch = word(j, "switch");
        if (!(is_for || is_switch) || !is(j + 1, k.lb)) continue;
        // The word must stand where a statement can begin, which includes the place after a ')',
        // as in 'if (x) for (...)'.
        if (j > 0 && !is(j - 1, k.semicolon) && !is(j - 1, k.blb) && !is(j - 1, k.brb) && !is(j - 1, k.rb) &&
            c[j - 1].kind != k.end && !is(j - 1, k.int_))
            continue;
        size_t depth = 0, m = j + 1;
        // A ';' does not end this walk, unlike the ones above, because a 'for' head holds two of
        // them.
        for (; m < c.size(); ++m) {
            if (is(m, k.lb)) ++depth;
            else if (is(m, k.rb) && --depth == 0) break;
            else if (is(m, k.blb) || is(m, k.brb) || is(m, k.end)) break;
        }
        // The error must lie within the parentheses or on the token right after them; further on
        // it has another cause.
        if (m >= c.size() || !is(m, k.rb) || w > m + 1) continue;
        h.message = is_for ? "SysY has no 'for' loop; write it as a 'while' loop"
                           : "SysY has no 'switch' statement; write 'if' and 'else if'";
        h.range = {c[j].begin, c[j].end};
        h.remove_from = j;
        // The word and its parentheses go, and the body stays to be parsed as a statement of its
        // own.
        h.remove_to = m + 1;
        if (is_switch && is(m + 1, k.blb)) {
            // Its cases are not SysY either: one error for the whole statement.
            size_t braces = 0;
            // Finds the '}' that closes the body and silences errors up to there. If the context
            // ends before it, quiet_until stays 0.
            for (size_t b = m + 1; b < c.size(); ++b) {
                if (is(b, k.blb)) ++braces;
                else if (is(b, k.brb) && --braces == 0) {
                    h.quiet_until = c[b].end;
                    break;
                }
            }
        }
        return h;
    }
    if (w >= 1 && word(w - 1, "do") && is(w, k.blb)) {
        h.message = "SysY has no 'do' loop; write 'while (...) { ... }'";
        h.range = {c[w - 1].begin, c[w - 1].end};
        h.remove_from = w - 1;
        // Only 'do' goes. The block stays, and a 'while (...);' after it reads as a loop with an
        // empty statement.
        h.remove_to = w;
        return h;
    }

    // C's other types: 'char c', 'unsigned int n', 'double x'.
    for (size_t i : {w >= 1 ? w - 1 : size_t(-1), w}) {
        if (i == size_t(-1) || !is(i, k.identifier) || c[i].source < 0) continue;
        std::string name = text(source, c[i].begin, c[i].end);
        for (const auto& type : c_types) {
            if (name != type[0]) continue;
            bool then_name = is(i + 1, k.identifier) || is(i + 1, k.mul);
            bool then_type = is(i + 1, k.int_) || is(i + 1, k.float_);
            // Without a name, a '*' or a type after it the word is not used as a type, and a
            // variable may well be called 'bool'.
            if (!then_name && !then_type) break;
            h.message = "SysY has no type '" + name + "'; its types are 'int' and 'float'";
            if (std::strcmp(type[1], "float") == 0) h.message = "SysY has no type 'double'; write 'float'";
            // 'char s[] = "hi";': no string variables either; the rest of the
            // declaration is this message's.
            if (name == "char") {
                size_t e = i + 1;
                while (e < c.size() && !is(e, k.semicolon) && !is(e, k.end) && !is(e, k.string)) ++e;
                if (e < c.size() && is(e, k.string)) {
                    h.message = "SysY has no type 'char' and no string variables; a string literal stands only as "
                                "'putf''s format";
                    while (e < c.size() && !is(e, k.semicolon) && !is(e, k.end)) ++e;
                    // e may have run off the end of the context; the last token then gives the
                    // offset.
                    h.quiet_until = c[std::min(e, c.size() - 1)].end;
                }
            }
            // 'char c = 'a';': the literal is C's too, one message for both.
            if (name == "char" && is(i + 1, k.identifier) && is(i + 2, k.assign) && c[i + 2].source >= 0) {
                // The quotes are stray characters and not tokens, so the literal is read from the
                // source text after the '='.
                std::string_view all = source.text();
                uint32_t p = c[i + 2].end;
                while (p < all.size() && (all[p] == ' ' || all[p] == '\t')) ++p;
                if (std::optional<StrayMeaning> literal = stray_meaning(all, p); literal && literal->code >= 0) {
                    std::string variable = text(source, c[i + 1].begin, c[i + 1].end);
                    h.message = "SysY has no type 'char', nor character literals; write 'int " + variable + " = " +
                                std::to_string(literal->code) + ";'";
                    // The whole of 'char c = 'a';' gets one message: the literal's own is covered
                    // by this range, and the two edits together give 'int c = 97;'.
                    h.explains = literal->literal;
                    h.fixits.push_back({{c[i].begin, c[i].end}, "int"});
                    h.fixits.push_back({literal->literal, std::to_string(literal->code)});
                }
            }
            h.range = {c[i].begin, c[i].end};
            h.remove_from = i;
            h.remove_to = i + 1;
            // Before a name the word turns into a SysY type, so 'double x' is parsed as 'float x'.
            // Before 'int' or 'float' it is only removed: 'unsigned int n' becomes 'int n'.
            if (then_name) h.replace_with = std::strcmp(type[1], "float") == 0 ? k.float_ : k.int_;
            return h;
        }
    }

    // 'p->x': a minus and a greater-than written together.
    if (is(w, k.gt) && w >= 1 && is(w - 1, k.sub) && adjacent(c[w - 1], c[w])) {
        h.message = "SysY has no pointers or structures: '->' is not an operator";
        h.range = {c[w - 1].begin, c[w].end};
        h.remove_from = w - 1;
        h.remove_to = w + 1;
        return h;
    }
    return std::nullopt;
}

}  // namespace recovery
