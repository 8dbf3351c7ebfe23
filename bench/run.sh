#!/usr/bin/env bash
# The benchmark: builds the front end, generates the programs (into
# build/bench, once) and prints the table of times, ratios and peak memory.
#   bench/run.sh            1 MB, 10 MB and 100 MB programs and 300 small ones
#   bench/run.sh --smoke    the 1 MB program and 10 small ones, one run each
#                           (the CTest test BenchmarkSmoke runs this)
source "$(dirname "$0")/../scripts/setup.sh"
ensure_packages python3 hyperfine time clang gcc
build_tree "$BUILD" -DCMAKE_BUILD_TYPE=Release
exec python3 "$ROOT/bench/bench.py" "$BUILD/sysy-frontend" "$BUILD/bench" "$@"
