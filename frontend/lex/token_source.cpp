#include "token_source.h"

void TokenSource::start(const sysy::SourceFile& source) {
    start(source, 0, static_cast<uint32_t>(source.text().size()), 1);
}

void TokenSource::start(const sysy::SourceFile& source, uint32_t begin, uint32_t end, int first_line) {
    map_ = RewriteMap();
    cursor_ = RewriteMap::Cursor(&map_);
    last_token_end_ = 0;
    told_line_ends_ = false;
    // The scanner reads the rewritten text as it is made, a few lines at a
    // time; a failure to make it (memory) is thrown on, not taken for its end.
    buffer_ = std::make_unique<RewritingBuffer>(source.text(), &map_, begin, end, first_line);
    rewritten_ = std::make_unique<std::istream>(buffer_.get());
    rewritten_->exceptions(std::ios_base::badbit);
    lexer.switch_streams(rewritten_.get(), nullptr);
}

void TokenSource::finish() {
    map_ = RewriteMap();
    cursor_ = RewriteMap::Cursor();
}

SourceRange TokenSource::message_range(sysy::DiagnosticKind kind, uint32_t at) {
    bool comment = kind == sysy::DiagnosticKind::unterminated_comment;
    uint32_t begin = cursor_.begin_of(at);
    return {begin, cursor_.end_of(at + (comment ? 2 : 1))};
}

bool TokenSource::repeated(sysy::DiagnosticKind kind, uint32_t at) {
    if (kind == sysy::DiagnosticKind::unterminated_string) return false;  // it opens the attempt
    if (lexer.inside_failed_string(at)) return true;
    if (kind != sysy::DiagnosticKind::line_ends) return false;
    if (told_line_ends_) return true;
    told_line_ends_ = true;
    return false;
}
