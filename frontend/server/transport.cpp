/*
 * Cuts a byte stream into messages and frames the outgoing ones. The reader collects chunks from
 * its source in one buffer, and a single offset marks how much is consumed; header lines and
 * bodies both advance it and ask for more bytes only once the buffer is used up. Each call for the
 * next message takes one header block and then its body. On the way out, the header and body are
 * joined first and written under a lock, so messages from several threads do not mix.
 */
#include "transport.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace sysy::server {

// A read interrupted by a signal is tried again; any other error looks like the end of the input
// to the caller.
size_t FdSource::read(char* into, size_t size) {
    for (;;) {
        ssize_t got = ::read(fd_, into, size);
        if (got >= 0) return static_cast<size_t>(got);
        if (errno != EINTR) return 0;
    }
}

// Hands out the front of the view and shrinks it, so once it is empty each call returns 0, the
// sign of the end.
size_t MemorySource::read(char* into, size_t size) {
    size_t n = std::min(size, bytes_.size());
    std::memcpy(into, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return n;
}

// Appends up to 64 KiB. It may move the unread bytes to the front and reset at_, so callers must
// take at_ and the buffer's size afresh afterwards.
bool MessageReader::fill() {
    if (ended_) return false;
    if (at_ > 0 && at_ == buffer_.size()) {
        buffer_.clear();
        at_ = 0;
    } else if (at_ > (1 << 16) && at_ * 2 > buffer_.size()) {
        // Reached only when over 64 KiB and more than half of the buffer are consumed, so fewer
        // bytes are moved than are dropped.
        buffer_.erase(0, at_);
        at_ = 0;
    }
    size_t old = buffer_.size();
    size_t chunk = 1 << 16;
    buffer_.resize(old + chunk);
    size_t got = source_.read(&buffer_[old], chunk);
    buffer_.resize(old + got);
    // The end is remembered, and the source is not read again after it.
    if (got == 0) ended_ = true;
    return got > 0;
}

bool MessageReader::line(std::string& into) {
    // A header line longer than this is cut: only its start is kept.
    constexpr size_t longest = 4096;
    into.clear();
    for (;;) {
        size_t end = buffer_.find('\n', at_);
        size_t stop = end == std::string::npos ? buffer_.size() : end;
        // Past the limit the bytes are dropped, but the search for the line's end goes on, so an
        // overlong line cannot fill memory.
        if (into.size() < longest) into.append(buffer_, at_, std::min(stop - at_, longest - into.size()));
        if (end != std::string::npos) {
            at_ = end + 1;
            // A bare "\n" is accepted as well as "\r\n".
            if (!into.empty() && into.back() == '\r') into.pop_back();
            return true;
        }
        // All that was buffered has been copied or dropped, so it counts as consumed and fill can
        // clear the buffer. A last line without its line end is lost.
        at_ = buffer_.size();
        if (!fill()) return false;
    }
}

namespace {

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

}  // namespace

MessageReader::Result MessageReader::next(std::string& body, std::string& problem) {
    std::string header;
    bool any = false, has_length = false, bad_length = false;
    size_t length = 0;
    for (;;) {
        if (!line(header)) {
            // The input ended inside a header block, or with nothing at all.
            if (!any) return Result::end;
            problem = "the input ended inside a message's header";
            return Result::end;
        }
        if (header.empty()) {
            if (!any) continue;  // blank lines between messages are no harm
            break;
        }
        any = true;
        size_t colon = header.find(':');
        if (colon == std::string::npos) {
            // The remaining lines are still read, so that the whole header block is consumed
            // before the error is reported.
            bad_length = true;
            problem = "a header line without ':'";
            continue;
        }
        std::string_view name = trim(std::string_view(header).substr(0, colon));
        std::string_view value = trim(std::string_view(header).substr(colon + 1));
        if (!same_name(name, "Content-Length")) continue;
        size_t n = 0;
        // Twelve digits at most keep n far below the range of a 64-bit size_t.
        bool ok = !value.empty() && value.size() <= 12;
        for (char c : value) {
            if (c < '0' || c > '9') ok = false;
            else n = n * 10 + static_cast<size_t>(c - '0');
        }
        if (!ok || has_length) {
            bad_length = true;
            problem = has_length ? "two Content-Length fields" : "Content-Length is not a number";
        }
        has_length = true;
        length = n;
    }
    if (bad_length) return Result::bad_header;
    if (!has_length) {
        problem = "a header without Content-Length";
        return Result::bad_header;
    }
    // A body over the limit is still read through and dropped, so that the next call starts behind
    // it.
    bool keep = length <= max_body_;
    if (keep) body.assign(buffer_, at_, std::min(length, buffer_.size() - at_));
    size_t have = std::min(length, buffer_.size() - at_);
    at_ += have;
    // With a length of 100 and 30 bytes buffered, 70 are missing. The buffer is then fully
    // consumed, so each fill starts it afresh.
    size_t missing = length - have;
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
    if (!keep) {
        problem = "a message of " + std::to_string(length) + " bytes, more than the server takes";
        return Result::bad_header;
    }
    return Result::message;
}

// The length counts bytes, not characters, as the protocol requires.
void MessageSink::send(std::string_view body) {
    std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    framed.append(body);
    std::lock_guard<std::mutex> lock(mutex_);
    write(framed);
}

// One call may write only part of the bytes, so the rest is tried again. After a failure, later
// messages are dropped silently. send holds the lock here, which also guards failed_.
void FdSink::write(std::string_view bytes) {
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
