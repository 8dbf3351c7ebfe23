#!/usr/bin/env bash
# Builds the front end and runs the whole test suite through CTest, gives the
# fuzz target a short run, then runs the suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
source "$(dirname "$0")/setup.sh"
# The benchmark's smoke test (with tree-sitter's runtime for its peer); the
# checks of the other views of the tree: a JSON Schema validator, Graphviz
# and a browser (driven by Node's puppeteer-core, which the test installs
# with npm into the build tree).
ensure_packages python3 hyperfine time clang libtree-sitter-dev python3-jsonschema graphviz chromium rapidjson-dev
# The language server's editor test: Neovim's built-in LSP client.
ensure_packages neovim
command -v npm >/dev/null || ensure_packages nodejs npm
build_tree "$BUILD" -DCMAKE_BUILD_TYPE=Release
ctest --test-dir "$BUILD" --output-on-failure --parallel "$(nproc)"

"$ROOT/fuzz/run.sh" 60

# A sanitizer report aborts the process that made it, so no test passes with one.
build_tree "$ROOT/build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSYSY_SANITIZE=ON
ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=abort_on_error=1:print_stacktrace=1 \
    ctest --test-dir "$ROOT/build-sanitize" --output-on-failure --parallel "$(nproc)"
