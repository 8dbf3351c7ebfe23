#!/usr/bin/env bash
# Installs the built front end into a temporary prefix, builds the consumer
# against it twice, through the CMake package and through the pkg-config
# file, and runs both builds on the bundled program.
# Usage: run.sh BUILD_DIR LIBDIR CXX_COMPILER CMAKE_GENERATOR
# CXXFLAGS and LDFLAGS, when set, reach both builds.
set -euo pipefail
build="$1" libdir="$2" cxx="$3" generator="$4"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null

echo "== CMake package"
cmake -S "$here" -B "$work/build" -G "$generator" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/build"
"$work/build/count_nodes" "$here/program.sy"

echo "== pkg-config"
if ! command -v pkg-config >/dev/null; then
    echo "pkg-config is not installed: the .pc file was not tried"
    exit 0
fi
# The flags are words to split; the prefix comes from mktemp, without spaces.
flags="$(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags --libs sysy-frontend)"
# shellcheck disable=SC2086
"$cxx" -std=c++17 -Wall -Wextra ${CXXFLAGS:-} "$here/count_nodes.cpp" -o "$work/count_nodes" $flags ${LDFLAGS:-}
"$work/count_nodes" "$here/program.sy"
