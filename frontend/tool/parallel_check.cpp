#include "parallel_check.h"

#include <sys/resource.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <iostream>
#include <mutex>
#include <new>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "crew.h"
#include "sanitized.h"

namespace sysy {

namespace {

// A test suite's way: the files are checked on several threads. The first
// file not yet written out (the one in front) writes straight to the
// process's streams; the files behind it hold their output in memory, in
// the order it was written, until their turn, at most held_back_limit
// bytes over all of them.
// The largest piece held at once, so that one write cannot pass the bound
// by much.
constexpr std::size_t largest_piece = std::size_t(64) << 10;
// A worker's stack: checking a file recurses little, and a walk as deep as a
// tree moves onto a fresh stack of its own. The default (the stack limit,
// often 8 MB each) would take much of a tight address-space limit.
#ifdef SYSY_SANITIZED
constexpr std::size_t worker_stack = std::size_t(32) << 20;
#else
constexpr std::size_t worker_stack = std::size_t(2) << 20;
#endif
// Under a limit on the address space, the workers' own reservations take at
// most a quarter of it: each has its stack, and the C library gives each
// thread that allocates a heap of its own, 64 MB of address space reserved
// at once. A limit below four such shares checks one file after another.
constexpr std::size_t worker_share = 4 * ((std::size_t(64) << 20) + worker_stack);

// The retry of a file: what it wrote out before it failed is not written again.
class Skipping : public std::streambuf {
public:
    Skipping(std::ostream& to, std::size_t skip) : to_(to), skip_(skip) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        char byte = traits_type::to_char_type(c);
        xsputn(&byte, 1);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::size_t size = static_cast<std::size_t>(n), skipped = std::min(size, skip_);
        skip_ -= skipped;
        if (size > skipped) to_.write(s + skipped, static_cast<std::streamsize>(size - skipped));
        return n;
    }
    int sync() override {
        to_.flush();
        return 0;
    }

private:
    std::ostream& to_;
    std::size_t skip_;
};

class Run;

// One stream of one file: a small buffer whose bytes go on to the run.
class Part : public std::streambuf {
public:
    // `before`: a part whose pending bytes were written earlier than any of
    // this one's that are flushed (standard error, which is unbuffered, before
    // standard output).
    Part(Run& run, std::size_t file, bool err, Part* before) : run_(run), file_(file), err_(err), before_(before) {
        setp(buffer_, buffer_ + sizeof buffer_);
    }
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;

    // Hands what the buffer holds on to the run.
    void hand_over();

protected:
    int_type overflow(int_type c) override {
        hand_over();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    Run& run_;
    std::size_t file_;
    bool err_;
    Part* before_;
    char buffer_[4096];
};

class Run {
public:
    Run(std::size_t count, const CheckOneFile& check) : check_(check), files_(count) {}
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    int go();
    // Bytes of file `file`'s standard output (or error, `err`).
    void write(std::size_t file, bool err, const char* data, std::size_t size);
    // The file flushed the stream: written through at once where it is in front.
    void flush(std::size_t file, bool err);

private:
    struct Piece {
        bool err;
        std::string bytes;
    };
    struct File {
        std::mutex mutex;  // over direct and the pieces
        bool direct = false;  // in front: its bytes go straight out
        std::size_t written[2] = {0, 0};  // bytes of standard output and error gone out
        std::vector<Piece> pieces;
        std::size_t held = 0;  // the bytes in pieces, counted in held_
        // Set when it is done, under the run's mutex:
        bool done = false;
        bool again = false;  // failed beside the others: to be checked alone
        int status = 0;
        std::exception_ptr failure;
    };

    const CheckOneFile& check_;
    std::vector<File> files_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t front_ = static_cast<std::size_t>(-1);  // the file being written out
    std::size_t held_ = 0;   // bytes held back, over all files
    std::size_t busy_ = 0;     // workers checking a file
    std::size_t waiting_ = 0;  // of those, the ones waiting for room
    bool paused_ = false;    // take no new file: one is being checked alone
    bool stopping_ = false;  // take no new file and drop all output: the run ends

    void work(std::size_t i);
    void check_one(std::size_t i);
    void write_piece(std::size_t file, bool err, const char* data, std::size_t size);
    static void write_out(File& file, bool err, const char* data, std::size_t size);
    int check_alone(std::size_t i);
    void bring_to_front(std::size_t i);
    void drop_pieces(File& file);
    void stop();
};

void Part::hand_over() {
    if (before_) before_->hand_over();
    std::size_t size = static_cast<std::size_t>(pptr() - pbase());
    if (size == 0) return;
    setp(buffer_, buffer_ + sizeof buffer_);
    run_.write(file_, err_, buffer_, size);
}

std::streamsize Part::xsputn(const char* s, std::streamsize n) {
    if (n <= epptr() - pptr()) {
        std::copy(s, s + n, pptr());
        pbump(static_cast<int>(n));
        return n;
    }
    hand_over();
    if (n < static_cast<std::streamsize>(sizeof buffer_)) {
        std::copy(s, s + n, pptr());
        pbump(static_cast<int>(n));
    } else {
        run_.write(file_, err_, s, static_cast<std::size_t>(n));
    }
    return n;
}

int Part::sync() {
    hand_over();
    run_.flush(file_, err_);
    return 0;
}

void Run::write(std::size_t file, bool err, const char* data, std::size_t size) {
    while (size > 0) {
        std::size_t piece = std::min(size, largest_piece);
        write_piece(file, err, data, piece);
        data += piece;
        size -= piece;
    }
}

void Run::write_piece(std::size_t i, bool err, const char* data, std::size_t size) {
    bool held = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        auto ready = [&] { return front_ == i || stopping_ || held_ + size <= held_back_limit || held_ == 0; };
        if (!ready()) {
            ++waiting_;
            changed_.notify_all();
            changed_.wait(lock, ready);
            --waiting_;
        }
        if (front_ != i) {
            if (stopping_) return;  // nothing after a failure is written
            held_ += size;
            held = true;
        }
    }
    // bring_to_front() makes a file direct while holding its mutex, after
    // setting front_: a file seen in front above is direct here.
    File& file = files_[i];
    std::lock_guard<std::mutex> lock(file.mutex);
    if (file.direct) {
        if (held) {
            std::lock_guard<std::mutex> run_lock(mutex_);
            held_ -= size;
            changed_.notify_all();
        }
        write_out(file, err, data, size);
        return;
    }
    if (!held) {
        std::lock_guard<std::mutex> run_lock(mutex_);
        held_ += size;
    }
    try {
        file.pieces.push_back(Piece{err, std::string(data, size)});
    } catch (...) {
        std::lock_guard<std::mutex> run_lock(mutex_);
        held_ -= size;
        changed_.notify_all();
        throw;
    }
    file.held += size;
}

void Run::flush(std::size_t i, bool err) {
    File& file = files_[i];
    std::lock_guard<std::mutex> lock(file.mutex);
    if (file.direct) (err ? std::cerr : std::cout).flush();
}

// Under the file's mutex.
void Run::write_out(File& file, bool err, const char* data, std::size_t size) {
    (err ? std::cerr : std::cout).write(data, static_cast<std::streamsize>(size));
    file.written[err] += size;
}

// Writes what file `i` holds and lets it write straight out from now on.
void Run::bring_to_front(std::size_t i) {
    File& file = files_[i];
    std::lock_guard<std::mutex> lock(file.mutex);
    {
        std::lock_guard<std::mutex> run_lock(mutex_);
        front_ = i;
        changed_.notify_all();
    }
    bool after_out = false;
    for (const Piece& piece : file.pieces) {
        // Standard output is flushed before standard error is written, as
        // the file itself flushed it then.
        if (piece.err && after_out) std::cout.flush();
        after_out = !piece.err;
        write_out(file, piece.err, piece.bytes.data(), piece.bytes.size());
    }
    drop_pieces(file);
    file.direct = true;
}

// Under the file's mutex.
void Run::drop_pieces(File& file) {
    std::vector<Piece>().swap(file.pieces);
    std::lock_guard<std::mutex> run_lock(mutex_);
    held_ -= file.held;
    file.held = 0;
    changed_.notify_all();
}

void Run::check_one(std::size_t i) {
    File& file = files_[i];
    int status = 0;
    bool again = false;
    Part err_part(*this, i, true, nullptr);
    Part out_part(*this, i, false, &err_part);
    try {
        std::ostream out(&out_part), err(&err_part);
        // Output that could not be held is a failure of the file, not a
        // silently shorter transcript.
        out.exceptions(std::ios::badbit);
        err.exceptions(std::ios::badbit);
        status = check_(i, out, err);
        out_part.hand_over();
        err_part.hand_over();
    } catch (...) {
        // Checking beside the others may be what failed (memory, a stack or
        // a thread for a deep walk): the file is checked again on its own,
        // from the byte it has come to. What fails alone is its failure.
        std::lock_guard<std::mutex> lock(file.mutex);
        drop_pieces(file);
        again = true;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    file.status = status;
    file.again = again;
    file.done = true;
    --busy_;
    changed_.notify_all();
}

// File `i`, on a worker: after the one being checked alone, if there is one.
void Run::work(std::size_t i) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || !paused_; });
        if (stopping_) return;
        ++busy_;
    }
    check_one(i);
}

// No worker takes another file, and what they write from now on is dropped.
void Run::stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
}

// File `i` on this thread while no other is checking one.
int Run::check_alone(std::size_t i) {
    File& file = files_[i];
    {
        std::unique_lock<std::mutex> lock(mutex_);
        paused_ = true;
        changed_.wait(lock, [&] { return busy_ == waiting_; });
    }
    struct Resume {
        Run& run;
        ~Resume() {
            std::lock_guard<std::mutex> lock(run.mutex_);
            run.paused_ = false;
            run.changed_.notify_all();
        }
    } resume{*this};
    Skipping out_part(std::cout, file.written[0]), err_part(std::cerr, file.written[1]);
    std::ostream out(&out_part), err(&err_part);
    return check_(i, out, err);
}

int Run::go() {
    const std::size_t count = files_.size();
    std::size_t threads = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), count);
    rlimit space{};
    if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
        threads = std::min<std::size_t>(threads, space.rlim_cur / worker_share);
    // The workers check; this thread writes out.
    const threads::Crew::Work work = [this](std::size_t i) { this->work(i); };
    threads::Crew::Options options;
    options.stack_bytes = worker_stack;
    threads::Crew workers(threads + 1, options);
    int status = 0;
    if (workers.helpers() == 0) {
        // None at all: one file after another, here.
        for (std::size_t i = 0; i < count; ++i) status = std::max(status, check_(i, std::cout, std::cerr));
        return status;
    }
    workers.start(count, work);
    // However this ends, the workers stop before the crew joins them.
    struct Stop {
        Run& run;
        ~Stop() { run.stop(); }
    } stop_at_end{*this};
    std::exception_ptr failure;
    for (std::size_t i = 0; i < count; ++i) {
        File& file = files_[i];
        bring_to_front(i);
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return file.done; });
        }
        if (file.again) {
            // Alone: the others end the file they are on, or wait for their
            // turn, and take no new one meanwhile.
            try {
                file.status = check_alone(i);
            } catch (...) {
                file.failure = std::current_exception();
            }
        }
        std::cout.flush();
        std::cerr.flush();
        if (file.failure) {
            failure = file.failure;
            break;
        }
        status = std::max(status, file.status);
    }
    stop();
    workers.finish();
    if (failure) std::rethrow_exception(failure);
    return status;
}

}  // namespace

int check_in_parallel(std::size_t count, const CheckOneFile& check) {
    Run run(count, check);
    return run.go();
}

}  // namespace sysy
