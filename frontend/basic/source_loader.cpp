#include "source_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace sysy {

LoadedText load_descriptor(int fd) {
    LoadedText loaded;
    // A regular file is read into a string of its size in one go; anything
    // else, and whatever a growing file adds, in chunks.
    struct stat status;
    size_t chunk = size_t(1) << 16;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= 0 && status.st_size < INT_MAX)
        chunk = static_cast<size_t>(status.st_size) + 1;
    std::string& text = loaded.text;
    size_t size = 0;
    for (;;) {
        if (text.size() < size + chunk) text.resize(size + chunk);
        ssize_t got = ::read(fd, &text[size], chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            loaded.error = errno;
            loaded.failed = "cannot read";
            text.clear();
            return loaded;
        }
        if (got == 0) break;
        size += static_cast<size_t>(got);
        // Whatever room is left is tried first: a file read whole in one go
        // then ends with a read of nothing, without growing the string.
        chunk = text.size() > size ? text.size() - size : size_t(1) << 16;
    }
    text.resize(size);
    return loaded;
}

LoadedText load_file(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        LoadedText failed;
        failed.error = errno;
        failed.failed = "cannot open";
        return failed;
    }
    LoadedText loaded = load_descriptor(fd);
    ::close(fd);
    return loaded;
}

}  // namespace sysy
