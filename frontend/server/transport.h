// The protocol's framing: each message is a header block ("Content-Length:
// N", other fields, an empty line, lines ended by "\r\n") and N bytes of JSON.
#ifndef SYSY_SERVER_TRANSPORT_H
#define SYSY_SERVER_TRANSPORT_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace sysy::server {

// Where messages come from: the standard input, or bytes in memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `size` bytes into `into`; 0 at the end (or on a read error).
    virtual size_t read(char* into, size_t size) = 0;
};

class FdSource : public ByteSource {
public:
    explicit FdSource(int fd) : fd_(fd) {}
    size_t read(char* into, size_t size) override;

private:
    int fd_;
};

class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    size_t read(char* into, size_t size) override;

private:
    std::string_view bytes_;
};

class MessageReader {
public:
    // A body longer than this is refused (and skipped) instead of read.
    static constexpr size_t default_max_body = size_t(1) << 30;

    explicit MessageReader(ByteSource& source, size_t max_body = default_max_body)
        : source_(source), max_body_(max_body) {}

    enum class Result {
        message,
        // The header was unusable; the reader stands at the next header, or
        // (where the body's length is unknown) looks for it.
        bad_header,
        // Bytes that are no header where one should begin, most often the
        // rest of a body whose Content-Length was too short: the reader
        // skips to the next "Content-Length:" and goes on from there.
        out_of_step,
        end,
    };
    // The next message's body into `body`, or what was wrong (in
    // `problem`), or the end of the input.
    Result next(std::string& body, std::string& problem);

private:
    ByteSource& source_;
    size_t max_body_;
    std::string buffer_;
    size_t at_ = 0;  // what of buffer_ has been consumed
    bool ended_ = false;
    bool lost_ = false;  // out of step: look for the next header first
    size_t line_start_ = 0;  // where the last line read began in buffer_

    bool fill();  // more bytes into the buffer; false at the end
    // One header line without its line end, or its first bytes when it is
    // longer than a header line (`cut`: the reader then stands at its
    // start); false at the end of the input.
    bool line(std::string& into, bool& cut);
    void skip_line();  // the rest of a line that was cut
    // To the next "Content-Length:" (in any case); false at the end.
    bool find_header();
};

// Where messages go. Writes are whole messages, one at a time, from any thread.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    void send(std::string_view body);

protected:
    virtual void write(std::string_view bytes) = 0;

private:
    std::mutex mutex_;
};

class FdSink : public MessageSink {
public:
    explicit FdSink(int fd) : fd_(fd) {}

protected:
    void write(std::string_view bytes) override;

private:
    int fd_;
    bool failed_ = false;
};

class StringSink : public MessageSink {
public:
    std::string bytes;
    size_t messages = 0;

protected:
    void write(std::string_view written) override {
        bytes.append(written);
        ++messages;
    }
};

}  // namespace sysy::server

#endif
