#!/usr/bin/env bash
# The benchmark: builds the front end, generates the programs (into
# build/bench, once) and prints the tables of times, ratios and peak memory,
# the front end's beside the compilers' and beside the peers that also print
# a tree (clang's AST dump, tree-sitter's C grammar; bench.py fetches
# tree-sitter-c with npm into build/bench/ts), and the front end's peak memory
# beside the floor of each tree (bench/node_floor.cpp, built into build/bench
# against build/'s library). First the language server's figures
# (bench/lsp_bench.py): change to diagnostics, requests, a large document
# beside a small one, memory.
#   bench/run.sh            1 MB, 10 MB and 100 MB programs and 300 small ones
#   bench/run.sh --smoke    the 1 MB program and 10 small ones, one run each
#                           (the CTest test BenchmarkSmoke runs this)
#   bench/run.sh --sizes 1,10   only these program sizes (in MB), and the small ones
source "$(dirname "$0")/../scripts/setup.sh"
ensure_packages python3 hyperfine time clang gcc libtree-sitter-dev
# NodeSource's nodejs carries npm; Debian's ships npm as a package of its own.
command -v npm >/dev/null || ensure_packages nodejs npm
build_tree "$BUILD" -DCMAKE_BUILD_TYPE=Release
# The language server through its protocol (bench/lsp_bench.py), then the front end.
lsp_options=()
for option in "$@"; do [ "$option" = --smoke ] && lsp_options+=(--smoke); done
python3 "$ROOT/bench/lsp_bench.py" "$BUILD/sysy-lsp" "$BUILD/bench" "${lsp_options[@]}"
exec python3 "$ROOT/bench/bench.py" "$BUILD/sysy-frontend" "$BUILD/bench" "$@"
