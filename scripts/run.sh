#!/usr/bin/env bash
# Builds the front end and runs it on FILE (default: the bundled example).
source "$(dirname "$0")/setup.sh"
build_tree "$BUILD" -DCMAKE_BUILD_TYPE=Release
exec "$BUILD/sysy-frontend" "${1:-$ROOT/examples/sum.sy}"
