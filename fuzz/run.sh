#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and fuzzes each for
# SECONDS (default 60) with JOBS processes (default 1): fuzz_frontend from the
# test programs and, when present, the public corpus; fuzz_server from a
# session and the test programs. New inputs collect in build-fuzz/corpus/ and
# build-fuzz/server-corpus/; a crash is saved as build-fuzz/crash-* (the
# server's as build-fuzz/server-crash-*) and fails the run.
#   fuzz/run.sh [SECONDS [JOBS]]
source "$(dirname "$0")/../scripts/setup.sh"
ensure_packages clang libclang-rt-dev

SECONDS_TO_RUN="${1:-60}"
JOBS="${2:-1}"
OUT="$ROOT/build-fuzz"
build_tree "$OUT" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DSYSY_FUZZ=ON -DSYSY_BUILD_TESTS=OFF -DSYSY_CODEGEN=OFF -DSYSY_PLAYGROUND=OFF

shopt -s nullglob
rm -rf "$OUT/seeds"
mkdir -p "$OUT/seeds" "$OUT/corpus"
cp "$ROOT"/examples/*.sy "$ROOT"/tests/cases/*.sy "$OUT/seeds/"
if [ -d "$ROOT/../shared/corpus/programs" ]; then
    cp "$ROOT"/../shared/corpus/programs/*.sy "$OUT/seeds/"
fi

# The language server's seeds: a session of messages (first byte even), and
# programs to open and edit (odd; the second byte is how much of the
# program is opened).
mkdir -p "$OUT/server-seeds" "$OUT/server-corpus"
frame() { printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"; }
{
    printf '\000'
    frame '{"jsonrpc":"2.0","id":1,"method":"textDocument/documentSymbol","params":{"textDocument":{"uri":"file:///f.sy"}}}'
    frame '{"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///f.sy","version":2},"contentChanges":[{"range":{"start":{"line":1,"character":2},"end":{"line":1,"character":5}},"text":"float"}]}}'
    frame '{"jsonrpc":"2.0","id":2,"method":"shutdown"}'
    frame '{"jsonrpc":"2.0","method":"exit"}'
} >"$OUT/server-seeds/session"
for program in "$ROOT"/examples/*.sy "$ROOT"/tests/cases/*.sy; do
    { printf '\001\377'; head -c 255 "$program"; printf '\003\007\001\002\003xyz\017\002\004'; } \
        >"$OUT/server-seeds/$(basename "$program")"
done

# The inputs that once failed a target: each must finish before the fuzzing
# starts, and seeds the fuzzing from there.
cp "$ROOT"/fuzz/regressions/frontend/* "$OUT/seeds/"
cp "$ROOT"/fuzz/regressions/server/* "$OUT/server-seeds/"
"$OUT/fuzz/fuzz_frontend" -timeout=60 -rss_limit_mb=4096 "$ROOT"/fuzz/regressions/frontend/*
"$OUT/fuzz/fuzz_server" -timeout=60 -rss_limit_mb=4096 "$ROOT"/fuzz/regressions/server/*

# run TARGET DICTIONARY CORPUS SEEDS ARTIFACT_PREFIX [libFuzzer options...]
run() {
    local target="$1" dict="$2" corpus="$3" seeds="$4" prefix="$5"
    shift 5
    "$OUT/fuzz/$target" -max_total_time="$SECONDS_TO_RUN" -max_len=8192 -timeout=60 \
        -rss_limit_mb=4096 -print_final_stats=1 -dict="$dict" \
        -artifact_prefix="$prefix" "$@" "$corpus" "$seeds"
}
# The two targets side by side, each logging to a file of its own that is
# shown when both have ended; the run fails if either found something.
both() {
    local status=0 frontend
    run fuzz_frontend "$ROOT/fuzz/sysy.dict" "$OUT/corpus" "$OUT/seeds" "$OUT/" "$@" \
        >"$OUT/fuzz_frontend.log" 2>&1 &
    frontend=$!
    run fuzz_server "$ROOT/fuzz/lsp.dict" "$OUT/server-corpus" "$OUT/server-seeds" "$OUT/server-" "$@" \
        >"$OUT/fuzz_server.log" 2>&1 || status=$?
    wait "$frontend" || status=$?
    tail -n 40 "$OUT/fuzz_frontend.log" "$OUT/fuzz_server.log"
    return "$status"
}
if [ "$JOBS" -gt 1 ]; then
    # Each job logs to fuzz-N.log in the working directory.
    (cd "$OUT" && both -jobs="$JOBS" -workers="$JOBS")
else
    both
fi
