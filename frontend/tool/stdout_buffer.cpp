#include "stdout_buffer.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <new>
#include <string>

#include "failure.h"

namespace {

// Set on the thread that writes a StdoutBuffer's blocks.
thread_local bool writing_thread = false;

}  // namespace

// The writing thread and the blocks it passes back and forth with the
// filling one. Every block is made when the thread starts, so that handing
// one over never needs memory.
struct StdoutBuffer::Writer {
    static constexpr size_t blocks = 3;  // the one being filled among them
    static constexpr size_t stack_bytes = size_t(256) << 10;

    struct Full {
        char* block;
        size_t size;
    };

    StdoutBuffer* owner;
    std::mutex mutex;
    std::condition_variable work;  // the thread waits here for full blocks
    std::condition_variable done;  // the filler waits here for written ones
    Full full[blocks];             // in the order they were filled
    size_t first = 0, full_count = 0;
    char* empty[blocks];
    size_t empty_count = 0;
    bool writing = false;
    bool stop = false;
    pthread_t thread;

    static void* run(void* self) {
        static_cast<Writer*>(self)->loop();
        return nullptr;
    }

    void loop() {
        writing_thread = true;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            work.wait(lock, [&] { return full_count > 0 || stop; });
            if (full_count == 0) return;
            Full next = full[first];
            first = (first + 1) % blocks;
            --full_count;
            writing = true;
            lock.unlock();
            owner->write_out(next.block, next.size);  // ends the process when it fails
            lock.lock();
            writing = false;
            empty[empty_count++] = next.block;
            done.notify_all();
        }
    }
};

StdoutBuffer::StdoutBuffer() : writer_(nullptr) {}

StdoutBuffer::~StdoutBuffer() {
    drain();
    settle();
    if (!writer_) return;
    {
        std::lock_guard<std::mutex> lock(writer_->mutex);
        writer_->stop = true;
    }
    writer_->work.notify_one();
    pthread_join(writer_->thread, nullptr);
    for (size_t i = 0; i < writer_->empty_count; ++i) delete[] writer_->empty[i];
    delete writer_;
}

void StdoutBuffer::install() {
    // Never destroyed: std::cout is flushed into it during the process's own
    // teardown, after every static object of ours is gone. Its thread, idle
    // by then, goes with the process.
    static StdoutBuffer* buffer = new StdoutBuffer();
    std::cout.rdbuf(buffer);
}

char* StdoutBuffer::hand_over(char* block, size_t size, bool flush) {
    if (!writer_ && (flush || alone_)) return OutputBuffer::hand_over(block, size, flush);
    if (!writer_) {
        // The blocks and the thread, or else writing here as before.
        auto* writer = new (std::nothrow) Writer();
        size_t made = 0;
        if (writer) {
            writer->owner = this;
            for (; made + 1 < Writer::blocks; ++made) {
                char* spare = new (std::nothrow) char[capacity + slack];
                if (!spare) break;
                writer->empty[writer->empty_count++] = spare;
            }
        }
        bool started = false;
        if (writer && made + 1 == Writer::blocks) {
            pthread_attr_t attributes;
            if (pthread_attr_init(&attributes) == 0) {
                pthread_attr_setstacksize(&attributes, Writer::stack_bytes);
                started = pthread_create(&writer->thread, &attributes, Writer::run, writer) == 0;
                pthread_attr_destroy(&attributes);
            }
        }
        if (started) {
            writer_ = writer;
        } else {
            alone_ = true;
            if (writer) {
                for (size_t i = 0; i < writer->empty_count; ++i) delete[] writer->empty[i];
                delete writer;
            }
        }
    }
    if (!writer_) return OutputBuffer::hand_over(block, size, flush);
    Writer& w = *writer_;
    std::unique_lock<std::mutex> lock(w.mutex);
    w.full[(w.first + w.full_count) % Writer::blocks] = {block, size};
    ++w.full_count;
    w.work.notify_one();
    w.done.wait(lock, [&] { return w.empty_count > 0; });
    return w.empty[--w.empty_count];
}

int StdoutBuffer::sync() {
    // A failed write reports itself through std::cerr, whose flushing first
    // flushes std::cout: on the writing thread there is nothing to flush,
    // and the filler's buffer is not this thread's to touch.
    if (writing_thread) return 0;
    return OutputBuffer::sync();
}

void StdoutBuffer::settle() {
    if (!writer_) return;
    Writer& w = *writer_;
    std::unique_lock<std::mutex> lock(w.mutex);
    w.done.wait(lock, [&] { return w.full_count == 0 && !w.writing; });
}

void StdoutBuffer::write_out(const char* data, size_t size) {
    while (size > 0) {
        ssize_t written = ::write(STDOUT_FILENO, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EPIPE) std::_Exit(1);  // nobody reads any more
            failure::fatal(std::string("cannot write standard output: ") + std::strerror(errno));
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
}

