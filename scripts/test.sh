#!/usr/bin/env bash
# Builds the front end and runs the whole test suite through CTest.
source "$(dirname "$0")/setup.sh"
ensure_packages python3 hyperfine time clang  # for the benchmark's smoke test
build_tree "$BUILD" -DCMAKE_BUILD_TYPE=Release
ctest --test-dir "$BUILD" --output-on-failure --parallel "$(nproc)"
