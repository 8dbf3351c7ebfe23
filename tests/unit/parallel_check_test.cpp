// check_in_parallel in the process itself: what it writes to std::cout and
// std::cerr, in which order, against the same files checked one after
// another; files that fail beside the others, once or every time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <iostream>
#include <mutex>
#include <new>
#include <random>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "parallel_check.h"

namespace {

// Both streams into one log of (stream, bytes), neighbouring pieces of one
// stream joined: the order a reader of both would see.
class Log {
public:
    Log() : out_(*this, 'o'), err_(*this, 'e') {
        old_out_ = std::cout.rdbuf(&out_);
        old_err_ = std::cerr.rdbuf(&err_);
    }
    ~Log() {
        std::cout.rdbuf(old_out_);
        std::cerr.rdbuf(old_err_);
    }
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    std::vector<std::pair<char, std::string>> pieces;
    std::atomic<uint64_t> bytes{0};  // in all the pieces

private:
    class Stream : public std::streambuf {
    public:
        Stream(Log& log, char name) : log_(log), name_(name) {}

    protected:
        int_type overflow(int_type c) override {
            if (!traits_type::eq_int_type(c, traits_type::eof())) {
                char byte = traits_type::to_char_type(c);
                xsputn(&byte, 1);
            }
            return traits_type::not_eof(c);
        }
        std::streamsize xsputn(const char* s, std::streamsize n) override {
            std::lock_guard<std::mutex> lock(log_.mutex_);  // a race would show as a sanitizer report, not here
            auto& pieces = log_.pieces;
            if (pieces.empty() || pieces.back().first != name_) pieces.emplace_back(name_, std::string());
            pieces.back().second.append(s, static_cast<size_t>(n));
            log_.bytes += static_cast<uint64_t>(n);
            return n;
        }

    private:
        Log& log_;
        char name_;
    };
    std::mutex mutex_;
    Stream out_, err_;
    std::streambuf* old_out_;
    std::streambuf* old_err_;
};

// File i's output: some lines on standard output, flushed, then some on
// standard error; sizes from a seeded generator, up to some hundred KB.
struct Files {
    std::vector<int> out_lines, err_lines;
    explicit Files(size_t count, unsigned seed) {
        std::mt19937 random(seed);
        for (size_t i = 0; i < count; ++i) {
            out_lines.push_back(std::uniform_int_distribution<int>(0, 3)(random) == 0
                                    ? std::uniform_int_distribution<int>(0, 4000)(random)
                                    : std::uniform_int_distribution<int>(0, 20)(random));
            err_lines.push_back(std::uniform_int_distribution<int>(0, 30)(random));
        }
    }
    int write(size_t i, std::ostream& out, std::ostream& err) const {
        for (int k = 0; k < out_lines[i]; ++k) out << "file " << i << " out " << k << "\n";
        out.flush();
        for (int k = 0; k < err_lines[i]; ++k) err << "file " << i << " err " << k << "\n";
        return static_cast<int>(i % 3 == 0);
    }
};

std::vector<std::pair<char, std::string>> one_after_another(size_t count, const sysy::CheckOneFile& check,
                                                            int& status) {
    Log log;
    status = 0;
    for (size_t i = 0; i < count; ++i) status = std::max(status, check(i, std::cout, std::cerr));
    return log.pieces;
}

TEST(ParallelCheckInProcess, TheOutputOfOneAfterAnother) {
    for (unsigned seed : {1u, 2u, 3u}) {
        Files files(200, seed);
        sysy::CheckOneFile check = [&](size_t i, std::ostream& out, std::ostream& err) {
            return files.write(i, out, err);
        };
        int expected_status;
        auto expected = one_after_another(files.out_lines.size(), check, expected_status);
        Log log;
        int status = sysy::check_in_parallel(files.out_lines.size(), check);
        EXPECT_EQ(status, expected_status);
        EXPECT_TRUE(log.pieces == expected) << "seed " << seed;
    }
}

// A failure beside the others, after some output (which, for a file in
// front, has gone out already): checked again alone, every byte once.
TEST(ParallelCheckInProcess, AFileThatFailsBesideTheOthersIsCheckedAgainAlone) {
    Files files(60, 7);
    for (size_t failing : {size_t(0), size_t(1), size_t(30), size_t(59)}) {
        SCOPED_TRACE("file " + std::to_string(failing));
        std::vector<std::atomic<int>> attempts(files.out_lines.size());
        auto write_failing = [](size_t i, std::ostream& out, std::ostream& err) {
            for (int k = 0; k < 5000; ++k) out << "file " << i << " out " << k << "\n";
            out.flush();
            err << "file " << i << " err 0\n";
            err.flush();
        };
        sysy::CheckOneFile check = [&](size_t i, std::ostream& out, std::ostream& err) {
            if (i != failing) return files.write(i, out, err);
            write_failing(i, out, err);
            if (attempts[i]++ == 0) throw std::bad_alloc();
            return 1;
        };
        sysy::CheckOneFile once = [&](size_t i, std::ostream& out, std::ostream& err) {
            if (i != failing) return files.write(i, out, err);
            write_failing(i, out, err);
            return 1;
        };
        int expected_status;
        auto expected = one_after_another(files.out_lines.size(), once, expected_status);
        Log log;
        int status = sysy::check_in_parallel(files.out_lines.size(), check);
        EXPECT_EQ(status, expected_status);
        EXPECT_EQ(attempts[failing].load(), 2);
        EXPECT_TRUE(log.pieces == expected);
    }
}

// A file that fails alone too ends the run with its exception, after all the
// output of the files before it and its own, once.
TEST(ParallelCheckInProcess, AFileThatFailsAloneEndsTheRunAfterTheFilesBefore) {
    Files files(60, 11);
    const size_t failing = 25;
    auto failing_file = [&](size_t i, std::ostream& out, std::ostream& err) -> int {
        if (i == failing) {
            out << "file " << i << " before it failed\n";
            out.flush();
            err << "file " << i << " says why\n";
            throw std::runtime_error("no way on");
        }
        return files.write(i, out, err);
    };
    Log expected_log;
    for (size_t i = 0; i <= failing; ++i) {
        try {
            failing_file(i, std::cout, std::cerr);
        } catch (const std::runtime_error&) {
        }
    }
    auto expected = expected_log.pieces;
    expected_log.pieces.clear();

    Log log;
    try {
        sysy::check_in_parallel(files.out_lines.size(), failing_file);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no way on");
    }
    EXPECT_TRUE(log.pieces == expected);
}

// The file in front goes on only once the files behind it have handed over
// nearly as much as they may hold, which comes to a small part of their
// output: from then on, and before, what they hold stays within the bound
// (give or take the small buffers of the files being checked), so a writer
// waiting for a large file cannot make the others pile up what follows it.
TEST(ParallelCheckInProcess, WhatTheFilesBehindHoldIsBounded) {
    const unsigned cores = std::thread::hardware_concurrency();
    if (cores < 2) GTEST_SKIP() << "on one core the files are checked in turn";
    const size_t files = 31;
    const int lines = 2048;  // of 1 KiB: 60 MiB behind the front, about twice the bound
    auto line = [](size_t i, int k) {
        std::string text = "file " + std::to_string(i) + " line " + std::to_string(k) + " ";
        text.resize(1023, '.');
        return text + "\n";
    };
    auto write = [&](size_t i, std::ostream& out) {
        for (int k = 0; k < (i == 0 ? 1 : lines); ++k) out << line(i, k);
        return 0;
    };
    int expected_status;
    auto expected = one_after_another(files, [&](size_t i, std::ostream& out, std::ostream&) { return write(i, out); },
                                      expected_status);

    Log log;
    std::atomic<uint64_t> accepted{0};  // bytes the checks have written into their streams
    std::atomic<int64_t> most_held{0};
    std::mutex mutex;
    std::condition_variable changed;
    const uint64_t nearly_full = sysy::held_back_limit - (uint64_t(1) << 20);
    bool came = true;
    sysy::CheckOneFile check = [&](size_t i, std::ostream& out, std::ostream&) {
        if (i == 0) {
            std::unique_lock<std::mutex> lock(mutex);
            // The time matters only if the others never come that far.
            came = changed.wait_for(lock, std::chrono::minutes(2), [&] { return accepted >= nearly_full; });
            lock.unlock();
            return write(0, out);
        }
        for (int k = 0; k < lines; ++k) {
            out << line(i, k);
            uint64_t now = accepted += 1024;
            int64_t held = static_cast<int64_t>(now) - static_cast<int64_t>(log.bytes.load());
            for (int64_t most = most_held.load(); held > most && !most_held.compare_exchange_weak(most, held);) {
            }
            if (now >= nearly_full && now - 1024 < nearly_full) {
                std::lock_guard<std::mutex> lock(mutex);
                changed.notify_all();
            }
        }
        return 0;
    };
    EXPECT_EQ(sysy::check_in_parallel(files, check), expected_status);
    EXPECT_TRUE(came) << "the files behind held no more than " << accepted.load() << " bytes";
    // Each file being checked may have a buffer of each stream not yet
    // handed over, and one more being handed over.
    const int64_t slack = int64_t(cores) * 16 * 1024;
    EXPECT_LE(most_held.load(), static_cast<int64_t>(sysy::held_back_limit) + slack);
    EXPECT_TRUE(log.pieces == expected);
}

}  // namespace
