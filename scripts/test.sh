#!/usr/bin/env bash
# Builds the front end and runs the whole test suite through CTest.
source "$(dirname "$0")/setup.sh"
build_tree "$BUILD" -DCMAKE_BUILD_TYPE=Release
ctest --test-dir "$BUILD" --output-on-failure --parallel "$(nproc)"
# The benchmark at its smallest size, as a smoke test: it must run, its
# figures are not judged.
"$ROOT/bench/run.sh" --smoke
