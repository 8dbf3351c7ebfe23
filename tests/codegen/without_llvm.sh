#!/usr/bin/env bash
# The core without LLVM: configured with -DSYSY_CODEGEN=OFF, the project
# looks for no LLVM, and nothing the core library or the program is built
# with names it. (A configure only: the suite's own trees build the rest.)
# Usage: without_llvm.sh SOURCE_DIR CXX_COMPILER C_COMPILER CMAKE_GENERATOR
set -euo pipefail
source="$1" cxx="$2" cc="$3" generator="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake -S "$source" -B "$work" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" \
    -DSYSY_CODEGEN=OFF -DSYSY_BUILD_TESTS=OFF >"$work/log" 2>&1 || {
    cat "$work/log" >&2
    echo "FAIL: the project does not configure without the code generator" >&2
    exit 1
}
if grep -q '^LLVM_DIR:' "$work/CMakeCache.txt"; then
    echo "FAIL: LLVM was looked for" >&2
    exit 1
fi
# Every word that names LLVM, but the archiver and its kin that a clang
# toolchain brings (llvm-ar-14 makes the archive; it is no LLVM library).
named="$(grep -rhoiE '[^ ]*llvm[^ ]*' "$work/CMakeFiles/sysy_frontend.dir" "$work/CMakeFiles/sysy-frontend.dir" |
    grep -viE '(^|/)llvm-(ar|ranlib|nm|objcopy|strip)(-[0-9]+)?$' || true)"
if [ -n "$named" ]; then
    echo "FAIL: the core names LLVM:" >&2
    echo "$named" >&2
    exit 1
fi
if grep -qE 'codegen\.h|libsysycodegen|CodegenTargets' "$work/cmake_install.cmake"; then
    echo "FAIL: the install holds the code generator" >&2
    exit 1
fi
echo "the core configures, builds and installs without LLVM"
