// libFuzzer target: the whole front end on arbitrary bytes. Each input goes
// through reading, rewriting, scanning, parsing, the outline (into a stream
// that discards it) and freeing the tree, with a fresh driver and scanner;
// then, as the option mode and an editor take it, through recovery after
// every syntax error and the semantic checks on what parsed.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>

#include "driver.h"
#include "frontend.h"
#include "semantic_model.h"

namespace {

// Swallows everything: the outline of a deep input can be gigabytes.
class Discard : public std::streambuf {
protected:
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static Discard discard;
    std::cout.rdbuf(&discard);
    std::cerr.rdbuf(&discard);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The driver reads a named file; an anonymous in-memory file spares the
    // disk and needs no clean-up.
    int fd = memfd_create("sysy-fuzz", 0);
    if (fd < 0) std::abort();
    for (size_t done = 0; done < size;) {
        ssize_t written = write(fd, data + done, size - done);
        if (written <= 0) std::abort();
        done += static_cast<size_t>(written);
    }

    driver ddriver;
    CompUnit* root = ddriver.parse("/proc/self/fd/" + std::to_string(fd));
    if (root) {
        // The outline moves onto fresh stacks as deep as the tree needs;
        // freeing the tree is a loop.
        root->visit(0);
        delete root;
    }
    close(fd);

    sysy::ParseOptions every;
    every.error_limit = 0;
    sysy::ParseResult parsed =
        sysy::parse_text(std::string(reinterpret_cast<const char*>(data), size), "fuzz.sy", every);
    if (const CompUnit* tree = parsed.tree ? parsed.tree.get() : parsed.recovered.get())
        (void)sysy::analyze(*tree, parsed.source);
    return 0;
}
