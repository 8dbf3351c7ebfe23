#include "parallel_parse.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "diagnostics_engine.h"
#include "driver.h"
#include "jobs.h"
#include "node_memory.h"

namespace parallel_parse {

namespace {

bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether a top-level item can begin at `at`, a token's first byte: a
// keyword that begins a declaration or a function.
bool item_keyword_at(std::string_view text, size_t at) {
    for (std::string_view word : {"int", "float", "void", "const"}) {
        if (text.compare(at, word.size(), word) != 0) continue;
        size_t after = at + word.size();
        return after >= text.size() || !name_char(text[after]);
    }
    return false;
}

// What a byte is to the pre-scan: most only end the last token so far
// (plain) or nothing (blank); the rest need a look.
enum ByteClass : unsigned char { plain, blank, special };

struct ByteClasses {
    ByteClass of[256];
    constexpr ByteClasses() : of() {
        for (int c = 0; c < 256; ++c) of[c] = plain;
        for (unsigned char c : {' ', '\t', '\f', '\r'}) of[c] = blank;
        for (unsigned char c : {'\n', '/', '"', '{', '}', '(', ')', '[', ']'}) of[c] = special;
    }
};
constexpr ByteClasses byte_classes;

}  // namespace

std::vector<Piece> find_pieces(std::string_view text, size_t count) {
    std::vector<Piece> pieces;
    if (count < 2 || text.size() >= UINT32_MAX) return pieces;
    const size_t size = text.size();
    const size_t step = std::max<size_t>(size / count, 1);
    size_t target = step;
    // Cuts found, each the begin of a piece after the first.
    std::vector<Piece> cuts;
    int line = 1;
    long depth = 0;        // braces, parentheses and brackets open
    char last = 0;         // the last byte of the last token, 0 before any
    bool pending = false;  // a line start worth a cut, if an item begins there
    Piece candidate{0, 0, 0};
    size_t i = 0;
    const char* const bytes = text.data();
    while (i < size && cuts.size() + 1 < count) {
        if (!pending) {
            // The common case: bytes that only end a token or are blank,
            // without a branch on which.
            char plain_last = last;
            while (i < size) {
                ByteClass k = byte_classes.of[static_cast<unsigned char>(bytes[i])];
                if (k == special) break;
                plain_last = k == plain ? bytes[i] : plain_last;
                ++i;
            }
            last = plain_last;
            if (i == size) break;
        }
        char c = text[i];
        switch (c) {
        case '\n':
            ++line;
            ++i;
            if (!pending && depth == 0 && (last == ';' || last == '}') && i >= target && i < size) {
                pending = true;
                candidate = {static_cast<uint32_t>(i), 0, line};
            }
            continue;
        case ' ':
        case '\t':
        case '\f':
        case '\r':  // a scanner message, not a token
            ++i;
            continue;
        case '/':
            if (i + 1 < size && text[i + 1] == '/') {
                // To the line end, which the loop then counts.
                size_t end = text.find('\n', i + 2);
                i = end == std::string_view::npos ? size : end;
                continue;
            }
            if (i + 1 < size && text[i + 1] == '*') {
                size_t end = text.find("*/", i + 2);
                if (end == std::string_view::npos) {
                    i = size;  // a comment open to the end: no more cuts
                    continue;
                }
                line += static_cast<int>(std::count(text.begin() + static_cast<std::ptrdiff_t>(i),
                                                    text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
                i = end + 2;
                continue;
            }
            break;
        default:
            break;
        }
        // A token begins at i.
        if (pending) {
            pending = false;
            if (item_keyword_at(text, i)) {
                cuts.push_back(candidate);
                target = (cuts.size() + 1) * step;
            }
        }
        switch (c) {
        case '"': {
            // As the scanner reads it: a backslash takes the next byte along.
            // A line end inside may read otherwise once the line is
            // rewritten (it gains a space after a backslash): unsure.
            size_t j = i + 1;
            for (;;) {
                if (j >= size) {
                    i = size;  // open to the end: no more cuts
                    break;
                }
                char s = text[j];
                if (s == '\n') return {};
                if (s == '"') {
                    i = j + 1;
                    break;
                }
                j += s == '\\' && j + 1 < size && text[j + 1] != '\n' ? 2 : 1;
            }
            last = '"';
            continue;
        }
        case '{':
        case '(':
        case '[':
            ++depth;
            break;
        case '}':
        case ')':
        case ']':
            --depth;
            break;
        default:
            break;
        }
        last = c;
        ++i;
    }
    if (cuts.empty()) return pieces;
    pieces.push_back({0, cuts.front().begin, 1});
    for (size_t k = 0; k < cuts.size(); ++k) {
        uint32_t end = k + 1 < cuts.size() ? cuts[k + 1].begin : static_cast<uint32_t>(size);
        pieces.push_back({cuts[k].begin, end, cuts[k].first_line});
    }
    return pieces;
}

namespace {

// Every message a piece's scanner reported, as its consumers would have
// seen them: the kept ones and the repeats, in order.
class Recorder : public sysy::DiagnosticConsumer {
public:
    std::vector<sysy::Diagnostic> seen;
    void handle(const sysy::Diagnostic& d, const std::string&, const sysy::SourceFile*) override {
        seen.push_back(d);
    }
    bool wants_everything() const override { return true; }
};

bool same(const sysy::Diagnostic& a, const sysy::Diagnostic& b) {
    return a.kind == b.kind && a.range.begin == b.range.begin && a.range.end == b.range.end && a.message == b.message;
}

// What one piece's parse gave.
struct Outcome {
    CompUnit* tree = nullptr;
    // Its messages in order, each with whether the list kept it (else it
    // was a repeat, for the established lines only).
    std::vector<std::pair<sysy::Diagnostic, bool>> messages;
    size_t scanned = 0;
    bool failed = false;
};

void release(std::vector<Outcome>& outcomes) {
    for (Outcome& o : outcomes) {
        std::unique_ptr<CompUnit> gone(o.tree);
        o.tree = nullptr;
    }
}

void parse_piece(const driver& whole, const Piece& piece, Outcome& o) {
    driver part;
    Recorder recorder;
    part.diagnostics.set_error_limit(0);  // the whole file's engine applies the limit
    part.diagnostics.add_consumer(&recorder);
    o.tree = part.parse_lines(whole.source, piece.begin, piece.end, piece.first_line);
    o.scanned = part.characters_scanned();
    if (!o.tree) {
        o.failed = true;
        return;
    }
    // The list holds the reports in order; what lies between them is repeats.
    const std::vector<sysy::Diagnostic>& kept = part.diagnostics.diagnostics();
    size_t next = 0;
    for (sysy::Diagnostic& d : recorder.seen) {
        bool report = next < kept.size() && same(d, kept[next]);
        next += report;
        o.messages.emplace_back(std::move(d), report);
    }
    // A syntax error with a tree, or a message that is not the scanner's:
    // the whole parse says what it says.
    for (const sysy::Diagnostic& d : kept) {
        switch (d.kind) {
        case sysy::DiagnosticKind::stray_character:
        case sysy::DiagnosticKind::line_ends:
        case sysy::DiagnosticKind::unterminated_string:
        case sysy::DiagnosticKind::unterminated_comment: break;
        default: o.failed = true;
        }
    }
}

}  // namespace

bool parse(driver& whole) {
    sysy::Jobs jobs = sysy::jobs();
    if (jobs.threads < 2 || !whole.source) return false;
    const std::string& text = whole.source->text();
    if (!jobs.forced && text.size() < worth_it) return false;
    jobs.threads = sysy::affordable_threads(jobs.threads, text.size());
    if (jobs.threads < 2) return false;
    // Several pieces a thread, so that one held up by the machine's other
    // work holds up the rest less; forced, one each.
    std::vector<Piece> pieces = find_pieces(text, jobs.forced ? jobs.threads : 4 * size_t(jobs.threads));
    if (pieces.size() < 2) return false;

    std::vector<Outcome> outcomes(pieces.size());
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (size_t i; !failed && (i = next++) < pieces.size();) {
            Outcome& o = outcomes[i];
            try {
                parse_piece(whole, pieces[i], o);
            } catch (...) {
                // Memory, or a token the scanner cannot hold: the whole
                // parse meets it again and reports it as ever.
                o.failed = true;
            }
            if (o.failed) failed = true;
        }
    };
    std::vector<std::thread> threads;
    size_t helpers = std::min<size_t>(jobs.threads, pieces.size()) - 1;
    try {
        for (size_t t = 0; t < helpers; ++t) threads.emplace_back(work);
    } catch (...) {
        // Fewer threads than asked: those there are do the work.
    }
    work();
    for (std::thread& t : threads) t.join();
    if (failed) {
        release(outcomes);
        return false;
    }

    // One CompUnit: the first piece's takes the items of the rest.
    CompUnit* root = outcomes.front().tree;
    outcomes.front().tree = nullptr;
    size_t items = 0;
    for (const Outcome& o : outcomes) items += o.tree ? o.tree->declDefList.size() : 0;
    root->declDefList.reserve(root->declDefList.size() + items);
    for (size_t i = 1; i < outcomes.size(); ++i) {
        CompUnit* part = outcomes[i].tree;
        for (auto& item : part->declDefList) root->declDefList.push_back(std::move(item));
        root->range.end = part->range.end;
    }
    release(outcomes);

    // The messages in the order of the text, through the whole file's
    // engine and its consumers, as one scanner reports them: the list says
    // the carriage return once.
    bool told_line_ends = false;
    size_t scanned = 0;
    for (Outcome& o : outcomes) {
        for (auto& [d, report] : o.messages) {
            if (report && d.kind == sysy::DiagnosticKind::line_ends) {
                if (told_line_ends) report = false;
                told_line_ends = true;
            }
            if (report) whole.diagnostics.report(std::move(d));
            else whole.diagnostics.report_repeat(d);
        }
        scanned += o.scanned;
    }
    whole.scanned_in_pieces += scanned;
    whole.root = root;
    return true;
}

}  // namespace parallel_parse
