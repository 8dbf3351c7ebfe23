// What a message says about where it stands: the statement a lost ';' ends,
// the opener a closer matches, the block whose '}' the indentation shows lost.
#include <algorithm>

#include "recoverer.h"

namespace recovery {

// What a missing ';' ends, said as clang says it: the statement's first
// token, past the heads of 'if', 'while' and 'else'.
std::string Recoverer::after_what(const std::vector<Placed>& before) const {
    size_t i = before.size();
    int depth = 0;
    while (i > 0) {
        int kind = before[i - 1].kind;
        if (kind == k_.rb || kind == k_.mrb) ++depth;
        else if ((kind == k_.lb || kind == k_.mlb) && depth > 0) --depth;
        else if (depth == 0 && (kind == k_.semicolon || kind == k_.blb || kind == k_.brb)) break;
        --i;
    }
    // Skip the heads of 'if (...)' and 'while (...)'.
    while (i < before.size() && (t_.names[static_cast<size_t>(before[i].kind)] == "IF" ||
                                 t_.names[static_cast<size_t>(before[i].kind)] == "WHILE" ||
                                 t_.names[static_cast<size_t>(before[i].kind)] == "ELSE")) {
        if (t_.names[static_cast<size_t>(before[i].kind)] == "ELSE") {
            ++i;
            continue;
        }
        size_t j = i + 1;
        int parens = 0;
        for (; j < before.size(); ++j) {
            if (before[j].kind == k_.lb) ++parens;
            else if (before[j].kind == k_.rb && --parens == 0) break;
        }
        if (j >= before.size()) break;
        i = j + 1;
    }
    if (i >= before.size()) return "after expression";
    const std::string& first = t_.names[static_cast<size_t>(before[i].kind)];
    if (first == "CONST" || first == "INT" || first == "FLOAT" || first == "VOID") return "at end of declaration";
    if (first == "RETURN") return "after return statement";
    if (first == "BREAK") return "after break statement";
    if (first == "CONTINUE") return "after continue statement";
    return "after expression";
}

const Placed* Recoverer::opener(int kind, const Overlay& stack) const {
    for (size_t n = 0; n + 1 < stack.size(); ++n) {
        const Entry& e = stack.below(n);
        if (t_.stos[static_cast<size_t>(e.state)] == kind && e.first < stream_.size()) return &stream_[e.first];
    }
    return nullptr;
}

namespace {

// The indentation of a line: its leading spaces and tabs, a tab as `tab`
// columns.
int indentation(std::string_view line, int tab) {
    int width = 0;
    for (char c : line) {
        if (c == ' ') ++width;
        else if (c == '\t') width = (width / tab + 1) * tab;
        else return width;
    }
    return -1;  // a blank line
}

bool comment_line(std::string_view line) {
    size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && (line.compare(first, 2, "//") == 0 || line.compare(first, 2, "/*") == 0);
}

}  // namespace

// A '}' missing inside: the first '{' after `opened` whose '}' (as the
// parser matched them) stands less indented than its line, while a line
// before that '}' is less indented than the block's first line: the block
// must have ended before that line.
void Recoverer::indentation_note(const Placed& opened, const Placed& wrong, std::vector<Diagnostic>& notes) {
    if (opened.source < 0) return;
    // A tab is 8 columns, unless the file indents some lines with tabs and
    // others with spaces in steps of 4, as an editor with tabs of 4 does.
    if (tab_ == 0) {
        tab_ = 8;
        bool tabs = false, fours = false;
        for (uint32_t line = 1; line <= source_.line_count() && !(tabs && fours); ++line) {
            std::string_view text = source_.line_text(line);
            if (!text.empty() && text[0] == '\t') tabs = true;
            size_t spaces = text.find_first_not_of(' ');
            if (spaces != std::string_view::npos && spaces % 8 == 4 && text[spaces] != '\t') fours = true;
        }
        if (tabs && fours) tab_ = 4;
    }
    const int tab = tab_;
    size_t from = static_cast<size_t>(opened.source), to = wrong.source >= 0 ? static_cast<size_t>(wrong.source) : in_.size();
    for (size_t b = from; b < to && b < in_.size(); ++b) {
        // A block's '{', not an initializer's (after '=' or ',', or after
        // a '{' that is one); also where the ')' before it is what was lost.
        if (in_[b].kind != k_.blb || b == 0) continue;
        if (std::find(noted_blocks_.begin(), noted_blocks_.end(), b) != noted_blocks_.end()) continue;
        auto initializer = [&](size_t i) {
            int before = in_[i - 1].kind;
            return before == k_.assign || before == k_.comma;
        };
        if (initializer(b) || (in_[b - 1].kind == k_.blb && b >= 2 && initializer(b - 1))) continue;
        int depth = 0;
        size_t m = b;
        for (; m < in_.size(); ++m) {
            if (in_[m].kind == k_.blb) ++depth;
            else if (in_[m].kind == k_.brb && --depth == 0) break;
        }
        sysy::SourcePosition open_at = source_.position(in_[b].begin);
        int open_indent = indentation(source_.line_text(open_at.line), tab);
        uint32_t close_line = m < in_.size() ? source_.position(in_[m].begin).line : source_.line_count() + 1;
        if (m < in_.size() && indentation(source_.line_text(close_line), tab) >= open_indent) continue;
        // The block's own lines are indented deeper than the '{' line; the
        // first line back out of that depth is past its end.
        int body_indent = -1;
        for (uint32_t line = open_at.line + 1; line < close_line && line <= source_.line_count() && body_indent < 0; ++line)
            if (!comment_line(source_.line_text(line))) body_indent = indentation(source_.line_text(line), tab);
        // A block that begins with code on the '{' line and whose next line
        // is no deeper ended on its own line.
        if (body_indent <= open_indent && b + 1 < in_.size() && in_[b + 1].kind != k_.brb &&
            source_.position(in_[b + 1].begin).line == open_at.line && open_at.line < close_line) {
            size_t last = b;
            while (last + 1 < in_.size() && source_.position(in_[last + 1].begin).line == open_at.line) ++last;
            notes.push_back(note_at({in_[last].end, in_[last].end},
                                    sysy::format_message(DiagnosticKind::indentation, {std::to_string(open_at.line)}),
                                    DiagnosticKind::indentation));
            noted_blocks_.push_back(b);
            return;
        }
        if (body_indent <= open_indent) continue;
        // The first line less indented than the body: the block ended
        // before it. Else, when the '}' it got is an outer one (less
        // indented than the '{' line), its own was lost just before that.
        uint32_t ended_before = 0;
        bool own_close = false;
        for (uint32_t line = open_at.line + 1; line < close_line && line <= source_.line_count(); ++line) {
            std::string_view text = source_.line_text(line);
            int indent = indentation(text, tab);
            if (indent < 0 || indent >= body_indent) continue;
            size_t first = text.find_first_not_of(" \t");
            if (text[first] == '}') {
                own_close = true;  // its own '}' (or an outer one) comes first
                break;
            }
            if (text.compare(first, 2, "//") == 0 || text.compare(first, 2, "/*") == 0) continue;
            ended_before = line;
            break;
        }
        if (own_close) continue;
        if (ended_before == 0) {
            if (m >= in_.size()) continue;
            ended_before = close_line;
        }
        // The end of the last token before that line: where the '}' goes.
        uint32_t line_begin = source_.offset(ended_before, 1);
        size_t last = b;
        while (last + 1 < in_.size() && in_[last + 1].begin < line_begin) ++last;
        uint32_t at = in_[last].end;
        notes.push_back(note_at({at, at}, sysy::format_message(DiagnosticKind::indentation, {std::to_string(open_at.line)}),
                                DiagnosticKind::indentation));
        noted_blocks_.push_back(b);
        return;
    }
}

}  // namespace recovery
