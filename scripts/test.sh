#!/usr/bin/env bash
# Builds the front end and runs the whole test suite through CTest, gives the
# fuzz target a short run, then runs the suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, built with GCC and with clang.
source "$(dirname "$0")/setup.sh"
# The benchmark's smoke test (with tree-sitter's runtime for its peer); the
# checks of the other views of the tree: a JSON Schema validator, Graphviz
# and a browser (driven by Node's puppeteer-core, which the test installs
# with npm into the build tree).
# strace counts the writes of the message formats.
ensure_packages python3 hyperfine time clang libclang-rt-dev libtree-sitter-dev python3-jsonschema graphviz chromium \
    rapidjson-dev strace
# The runtime library for riscv64 and 32-bit ARM, and the C twins of the
# corpus run for them under the user-mode emulator.
ensure_packages qemu-user gcc-riscv64-linux-gnu libc6-dev-riscv64-cross gcc-arm-linux-gnueabihf libc6-dev-armhf-cross
# The code generator's modules compiled and run: LLVM 16's clang reads them.
ensure_packages clang-16
# The language server's editor test: Neovim's built-in LSP client.
ensure_packages neovim
command -v npm >/dev/null || ensure_packages nodejs npm
build_tree "$BUILD" -DCMAKE_BUILD_TYPE=Release
ctest --test-dir "$BUILD" --output-on-failure --parallel "$(nproc)"

"$ROOT/fuzz/run.sh" 60

# A sanitizer report aborts the process that made it, so no test passes with
# one. clang's UndefinedBehaviorSanitizer checks more than GCC's (a pointer
# moved off a null pointer) and is the fuzzer's: the suite runs under both.
# The runtime library (C) is built by the same family as the rest, so that
# one sanitizer runtime serves both.
for compiler in g++ clang++; do
    dir="$ROOT/build-sanitize"
    c_compiler=gcc
    [ "$compiler" = g++ ] || { dir="$ROOT/build-sanitize-clang"; c_compiler=clang; }
    build_tree "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSYSY_SANITIZE=ON -DCMAKE_CXX_COMPILER="$compiler" \
        -DCMAKE_C_COMPILER="$c_compiler"
    ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=abort_on_error=1:print_stacktrace=1 \
        ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)"
done
