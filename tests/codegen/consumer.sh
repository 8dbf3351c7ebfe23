#!/usr/bin/env bash
# Builds the code generator's consumer (consumer/) one way and runs it.
# Usage: consumer.sh MODE BUILD_DIR PREFIX LIBDIR CXX_COMPILER CMAKE_GENERATOR
#   InstalledPackage    find_package(SysYFrontend COMPONENTS codegen) in PREFIX
#                       (which Consumer.Install filled)
#   InstalledPkgConfig  pkg-config's flags for sysy-codegen from PREFIX
#   BuildTreePackage    find_package(... COMPONENTS codegen) in BUILD_DIR
# CXXFLAGS and LDFLAGS, when set, reach every build.
set -euo pipefail
mode="$1" build="$2" prefix="$3" libdir="$4" cxx="$5" generator="$6"
here="$(cd "$(dirname "$0")" && pwd)/consumer"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

case "$mode" in
InstalledPackage | BuildTreePackage)
    at="$prefix"
    [ "$mode" = BuildTreePackage ] && at="$build"
    cmake -S "$here" -B "$work/build" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_PREFIX_PATH="$at" >"$work/log" 2>&1 && cmake --build "$work/build" --parallel 4 >>"$work/log" 2>&1 || {
        cat "$work/log" >&2
        echo "FAIL: the consumer does not build" >&2
        exit 1
    }
    program="$work/build/lower_stage"
    ;;
InstalledPkgConfig)
    flags="$(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags --libs sysy-codegen)"
    # shellcheck disable=SC2086
    "$cxx" -std=c++17 -Wall -Wextra ${CXXFLAGS:-} "$here/lower_stage.cpp" -o "$work/lower_stage" $flags ${LDFLAGS:-}
    program="$work/lower_stage"
    ;;
*)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac
"$program" >"$work/out"
cat "$work/out"
printf '%s\n' "defined main" "declared putint" | cmp -s - "$work/out" || {
    echo "FAIL: the consumer's module is not the expected one" >&2
    exit 1
}
