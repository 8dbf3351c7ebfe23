/*
 * Turns a raw byte stream into message bodies and writes bodies back out with their header. The
 * reader keeps one buffer and an index of what it has consumed; filling may move the unread bytes
 * to the front, so a position held across a fill must be taken again from that index. A call for
 * the next message first finds a header again if the last call lost step, then reads header lines
 * up to a blank one, then takes the body by its length. Sending frames a body and passes it to the
 * sink's write under a lock.
 */
#include "transport.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace sysy::server {

size_t FdSource::read(char* into, size_t size) {
    for (;;) {
        ssize_t got = ::read(fd_, into, size);
        if (got >= 0) return static_cast<size_t>(got);
        // A signal only interrupts the read, so it is tried again; other errors look like the end
        // of the input to the caller.
        if (errno != EINTR) return 0;
    }
}

size_t MemorySource::read(char* into, size_t size) {
    size_t n = std::min(size, bytes_.size());
    std::memcpy(into, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return n;
}

bool MessageReader::fill() {
    if (ended_) return false;
    // With everything consumed the buffer restarts at no cost. Otherwise the front is erased only
    // when it outweighs the rest: with 70000 of 100000 bytes consumed, 30000 are moved.
    if (at_ > 0 && at_ == buffer_.size()) {
        buffer_.clear();
        at_ = 0;
    } else if (at_ > (1 << 16) && at_ * 2 > buffer_.size()) {
        buffer_.erase(0, at_);
        at_ = 0;
    }
    size_t old = buffer_.size();
    size_t chunk = 1 << 16;
    buffer_.resize(old + chunk);
    size_t got = source_.read(&buffer_[old], chunk);
    buffer_.resize(old + got);
    // The end is remembered, so the source is not read again after it has returned 0.
    if (got == 0) ended_ = true;
    return got > 0;
}

namespace {

// A header line is no longer than this.
constexpr size_t longest_line = 4096;

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A field's name: a token of HTTP's (RFC 7230), which no piece of JSON is.
bool is_field_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        bool ok = std::isalnum(static_cast<unsigned char>(c)) || std::strchr("!#$%&'*+-.^_`|~", c);
        // strchr also matches the string's terminating zero, so a zero byte has to be refused
        // separately.
        if (!ok || c == 0) return false;
    }
    return true;
}

}  // namespace

bool MessageReader::line(std::string& into, bool& cut) {
    into.clear();
    cut = false;
    size_t from = at_;
    for (;;) {
        size_t end = buffer_.find('\n', from);
        if (end != std::string::npos && end - at_ <= longest_line) {
            line_start_ = at_;
            into.assign(buffer_, at_, end - at_);
            at_ = end + 1;
            if (!into.empty() && into.back() == '\r') into.pop_back();
            return true;
        }
        // The line is too long whether or not its newline has arrived. at_ stays at its start, so
        // the caller must skip the line or move on itself, or it would get the same piece again.
        if (end != std::string::npos || buffer_.size() - at_ > longest_line) {
            line_start_ = at_;
            into.assign(buffer_, at_, longest_line);
            cut = true;
            return true;
        }
        // Kept relative to at_, so that the search resumes after the bytes already looked at even
        // if filling shifts them.
        size_t scanned = buffer_.size() - at_;
        if (!fill()) {
            at_ = buffer_.size();
            return false;
        }
        from = at_ + scanned;  // filling may have moved the line to the buffer's start
    }
}

void MessageReader::skip_line() {
    for (;;) {
        size_t end = buffer_.find('\n', at_);
        if (end != std::string::npos) {
            at_ = end + 1;
            return;
        }
        // Dropping the scanned part before filling lets the buffer be reused, however long the
        // line is.
        at_ = buffer_.size();
        if (!fill()) return;
    }
}

bool MessageReader::find_header() {
    static constexpr std::string_view key = "content-length:";
    for (;;) {
        for (size_t i = at_; i + key.size() <= buffer_.size(); ++i) {
            // Setting this bit maps 'C' to 'c', a cheap test before the full comparison.
            if ((buffer_[i] | 0x20) != 'c') continue;
            if (same_name(std::string_view(buffer_).substr(i, key.size() - 1), key.substr(0, key.size() - 1)) &&
                buffer_[i + key.size() - 1] == ':') {
                at_ = i;
                return true;
            }
        }
        // A match may begin in the last few bytes: keep them.
        if (buffer_.size() - at_ >= key.size()) at_ = buffer_.size() - (key.size() - 1);
        if (!fill()) {
            at_ = buffer_.size();
            return false;
        }
    }
}

MessageReader::Result MessageReader::next(std::string& body, std::string& problem) {
    if (lost_) {
        if (!find_header()) return Result::end;
        lost_ = false;
    }
    std::string header;
    bool any = false, has_length = false, bad_length = false, unknown_length = false;
    size_t length = 0;
    for (;;) {
        bool cut = false;
        if (!line(header, cut)) {
            // The input ended inside a header block, or with nothing at all.
            if (!any) return Result::end;
            problem = "the input ended inside a message's header";
            return Result::end;
        }
        if (header.empty() && !cut) {
            if (!any) continue;  // blank lines between messages are no harm
            break;
        }
        any = true;
        size_t colon = header.find(':');
        // Without a colon the name is empty and fails the field test first, so front() is not
        // called on an empty view.
        std::string_view name = colon == std::string::npos ? std::string_view() : std::string_view(header).substr(0, colon);
        // Not a field: the stream is out of step. What follows is looked
        // through from just past this line's start, where the next header
        // may begin (after a body cut short, it follows the rest at once).
        if (!is_field_name(trim(name)) || name.front() == ' ' || name.front() == '\t') {
            at_ = line_start_ + 1;
            lost_ = true;
            problem = colon == std::string::npos ? "a header line without ':'" : "a header line that is no field";
            return Result::out_of_step;
        }
        if (cut) skip_line();  // a long field of some other kind: its start is enough
        std::string_view value = trim(std::string_view(header).substr(colon + 1));
        if (!same_name(trim(name), "Content-Length")) continue;
        size_t n = 0;
        // Twelve digits at most keep n below 10^12, which a 64-bit size_t holds.
        bool ok = !value.empty() && value.size() <= 12;
        for (char c : value) {
            if (c < '0' || c > '9') ok = false;
            else n = n * 10 + static_cast<size_t>(c - '0');
        }
        if (!ok) {
            bad_length = unknown_length = true;
            problem = "Content-Length is not a number";
        } else if (has_length) {
            bad_length = true;
            problem = "two Content-Length fields";
            // Two equal lengths, 5 and 5, still tell how much to skip; 5 and 7 do not, so the next
            // header must be searched for.
            if (n != length) unknown_length = true;
        }
        has_length = true;
        length = n;
    }
    if (!has_length) {
        problem = "a header without Content-Length";
        return Result::bad_header;
    }
    if (unknown_length) {
        // Where the body ends is not known: the next header is looked for.
        lost_ = true;
        return Result::bad_header;
    }
    // A refused body is still consumed below, though not stored, so that the next call starts at
    // the following header.
    bool keep = length <= max_body_ && !bad_length;
    if (keep) body.assign(buffer_, at_, std::min(length, buffer_.size() - at_));
    size_t have = std::min(length, buffer_.size() - at_);
    at_ += have;
    size_t missing = length - have;
    // Here the buffer is used up, so each fill starts it afresh. For 200000 bytes with 50000
    // buffered, 150000 are missing and take at least three fills of up to 65536.
    while (missing > 0) {
        if (!fill()) {
            problem = "the input ended inside a message";
            return Result::end;
        }
        size_t take = std::min(missing, buffer_.size() - at_);
        if (keep) body.append(buffer_, at_, take);
        at_ += take;
        missing -= take;
    }
    if (bad_length) return Result::bad_header;
    if (!keep) {
        problem = "a message of " + std::to_string(length) + " bytes, more than the server takes";
        return Result::bad_header;
    }
    return Result::message;
}

void MessageSink::send(std::string_view body) {
    std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    framed.append(body);
    // The lock covers the whole framed message, so messages from different threads cannot
    // interleave.
    std::lock_guard<std::mutex> lock(mutex_);
    write(framed);
}

void FdSink::write(std::string_view bytes) {
    // A write may take only part of the bytes, so the rest is offered again. After a failure,
    // later messages are dropped without a write.
    while (!bytes.empty() && !failed_) {
        ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            failed_ = true;  // the client has gone; reading will end too
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

}  // namespace sysy::server
