#!/usr/bin/env bash
# Builds the fuzz target with clang into build-fuzz/ and fuzzes for SECONDS
# (default 60) with JOBS processes (default 1), starting from the test programs
# and, when present, the public corpus. New inputs collect
# in build-fuzz/corpus/; a crash is saved as build-fuzz/crash-* and fails the run.
#   fuzz/run.sh [SECONDS [JOBS]]
source "$(dirname "$0")/../scripts/setup.sh"
ensure_packages clang libclang-rt-dev

SECONDS_TO_RUN="${1:-60}"
JOBS="${2:-1}"
OUT="$ROOT/build-fuzz"
build_tree "$OUT" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DSYSY_FUZZ=ON -DSYSY_BUILD_TESTS=OFF

shopt -s nullglob
rm -rf "$OUT/seeds"
mkdir -p "$OUT/seeds" "$OUT/corpus"
cp "$ROOT"/examples/*.sy "$ROOT"/tests/cases/*.sy "$OUT/seeds/"
if [ -d "$ROOT/../shared/corpus/programs" ]; then
    cp "$ROOT"/../shared/corpus/programs/*.sy "$OUT/seeds/"
fi

run() {
    "$OUT/fuzz/fuzz_frontend" -max_total_time="$SECONDS_TO_RUN" -max_len=8192 -timeout=60 \
        -rss_limit_mb=4096 -print_final_stats=1 -dict="$ROOT/fuzz/sysy.dict" \
        -artifact_prefix="$OUT/" "$@" "$OUT/corpus" "$OUT/seeds"
}
if [ "$JOBS" -gt 1 ]; then
    # Each job logs to fuzz-N.log in the working directory.
    (cd "$OUT" && run -jobs="$JOBS" -workers="$JOBS")
else
    run
fi
