#include "parallel_parse.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "crew.h"
#include "diagnostics_engine.h"
#include "driver.h"
#include "jobs.h"
#include "node_memory.h"
#include "polling_wait.h"
#include "token_source.h"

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

// The pre-scan: walks the text once, from the front, and stops at each cut
// asked for. The state at a cut (outside every bracket, comment and string)
// is the state at the start of the text, so a piece parses there as it
// does within the whole.
class Cutter {
public:
    enum Found { cut, end, unsure };

    explicit Cutter(std::string_view text) : text_(text) {}

    // Scans on to the next line start at or after `target` where a top-level
    // item begins right after a ';' or '}' outside every bracket; `at` is
    // its piece's begin and first line. `end` when the text ends first
    // (also in a comment or a string literal open to the end), `unsure`
    // where the scanner may read the text otherwise than the scan does.
    Found next(size_t target, Piece& at);

private:
    std::string_view text_;
    size_t i_ = 0;
    int line_ = 1;
    long depth_ = 0;        // braces, parentheses and brackets open
    char last_ = 0;         // the last byte of the last token, 0 before any
    bool pending_ = false;  // a line start worth a cut, if an item begins there
    Piece candidate_{0, 0, 0};
};

Cutter::Found Cutter::next(size_t target, Piece& at) {
    const size_t size = text_.size();
    const char* const bytes = text_.data();
    size_t i = i_;
    char last = last_;
    Found found = end;
    while (i < size) {
        if (!pending_) {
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
        char c = bytes[i];
        switch (c) {
        case '\n':
            ++line_;
            ++i;
            if (!pending_ && depth_ == 0 && (last == ';' || last == '}') && i >= target && i < size) {
                pending_ = true;
                candidate_ = {static_cast<uint32_t>(i), 0, line_};
            }
            continue;
        case ' ':
        case '\t':
        case '\f':
        case '\r':  // a scanner message, not a token
            ++i;
            continue;
        case '/':
            if (i + 1 < size && bytes[i + 1] == '/') {
                // To the line end, which the loop then counts.
                size_t line_end = text_.find('\n', i + 2);
                i = line_end == std::string_view::npos ? size : line_end;
                continue;
            }
            if (i + 1 < size && bytes[i + 1] == '*') {
                size_t close = text_.find("*/", i + 2);
                if (close == std::string_view::npos) {
                    i = size;  // a comment open to the end: no more cuts
                    continue;
                }
                line_ += static_cast<int>(std::count(bytes + i, bytes + close, '\n'));
                i = close + 2;
                continue;
            }
            break;
        default:
            break;
        }
        // A token begins at i.
        bool cut_here = false;
        if (pending_) {
            pending_ = false;
            cut_here = item_keyword_at(text_, i);
        }
        switch (c) {
        case '"': {
            // As the scanner reads it: a backslash takes the next byte along.
            // A line end inside may read otherwise once the line is
            // rewritten (it gains a space after a backslash): unsure.
            size_t j = i + 1;
            for (;;) {
                if (j >= size) {
                    j = size;  // open to the end: no more cuts
                    break;
                }
                char s = bytes[j];
                if (s == '\n') {
                    i_ = size;
                    return unsure;
                }
                if (s == '"') {
                    ++j;
                    break;
                }
                j += s == '\\' && j + 1 < size && bytes[j + 1] != '\n' ? 2 : 1;
            }
            i = j;
            last = '"';
            break;
        }
        case '{':
        case '(':
        case '[':
            ++depth_;
            last = c;
            ++i;
            break;
        case '}':
        case ')':
        case ']':
            --depth_;
            last = c;
            ++i;
            break;
        default:
            last = c;
            ++i;
            break;
        }
        if (cut_here) {
            found = cut;
            at = candidate_;
            break;
        }
    }
    i_ = i;
    last_ = last;
    return found;
}

}  // namespace

std::vector<Piece> find_pieces(std::string_view text, size_t count) {
    std::vector<Piece> pieces;
    if (count < 2 || text.size() >= UINT32_MAX) return pieces;
    const size_t size = text.size();
    const size_t step = std::max<size_t>(size / count, 1);
    Cutter cutter(text);
    std::vector<Piece> cuts;  // each the begin of a piece after the first
    Piece at{0, 0, 0};
    while (cuts.size() + 1 < count) {
        Cutter::Found found = cutter.next((cuts.size() + 1) * step, at);
        if (found == Cutter::unsure) return {};
        if (found == Cutter::end) break;
        cuts.push_back(at);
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

// Where the pieces end: `count` of them, of about equal size.
class Plan {
public:
    Plan(size_t size, size_t count) : count_(count), step_(std::max<size_t>(size / count, 1)) {}

    // The most pieces there can be.
    size_t most() const { return count_; }

    // The least end of piece `index` (0 first); 0: it runs to the end of
    // the text.
    size_t target(size_t index) const { return index + 1 < count_ ? step_ * (index + 1) : 0; }

private:
    size_t count_;
    size_t step_;
};

}  // namespace

bool parse(driver& whole) {
    sysy::Jobs jobs = sysy::jobs();
    if (jobs.threads < 2 || !whole.source) return false;
    const std::string& text = whole.source->text();
    if (!jobs.forced && text.size() < worth_it) return false;
    if (text.size() >= UINT32_MAX) return false;
    jobs.threads = sysy::affordable_threads(jobs.threads, text.size());
    if (jobs.threads < 2) return false;

    // The pre-scan hands out each piece as soon as it has found the piece's
    // end, to threads that start before it does. Several pieces a thread, so
    // that one held up by the machine's other work holds up the rest less;
    // forced, one each.
    const Plan plan(text.size(), jobs.forced ? jobs.threads : 4 * size_t(jobs.threads));
    const size_t most = plan.most();
    std::unique_ptr<Piece[]> pieces(new Piece[most]);
    std::vector<Outcome> outcomes(most);
    std::atomic<size_t> published{0};  // pieces[0, published) are final
    std::atomic<bool> scan_over{false};  // `published` is final
    std::atomic<bool> failed{false};
    const threads::Crew::Work parse_one = [&](size_t i) {
        polling::wait([&] { return failed.load() || published.load() > i || scan_over.load(); },
                      std::chrono::microseconds(100));
        if (failed.load() || i >= published.load()) return;
        // Once a piece has failed, the others' results go unused: they stop.
        stop_scanning = &failed;
        Outcome& o = outcomes[i];
        try {
            parse_piece(whole, pieces[i], o);
        } catch (...) {
            // Memory, or a token the scanner cannot hold: the whole
            // parse meets it again and reports it as ever.
            o.failed = true;
        }
        stop_scanning = nullptr;
        if (o.failed) failed = true;
    };
    // One helper starts the others, while this thread pre-scans; the pieces
    // go to the threads there are, this one too once the scan is over.
    threads::Crew::Options options;
    options.started_by_helper = true;
    threads::Crew crew(std::min<size_t>(jobs.threads, most), options);
    crew.start(most, parse_one);

    Cutter cutter(text);
    pieces[0] = {0, 0, 1};
    size_t count = 1;  // pieces begun, the last of them not yet ended
    Piece at{0, 0, 1};
    for (;;) {
        size_t target = plan.target(count - 1);
        Cutter::Found found = target == 0 || count == most ? Cutter::end : cutter.next(target, at);
        if (found == Cutter::unsure) {
            failed = true;
            break;
        }
        if (found == Cutter::end) {
            if (count > 1) {
                pieces[count - 1].end = static_cast<uint32_t>(text.size());
                published = count;
            }
            break;
        }
        pieces[count - 1].end = at.begin;
        pieces[count] = {at.begin, 0, at.first_line};
        published = count;  // the piece before this cut is whole
        ++count;
    }
    scan_over = true;
    crew.finish();
    const size_t parsed = published.load();
    if (failed || parsed < 2) {
        release(outcomes);
        return false;
    }
    outcomes.resize(parsed);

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
