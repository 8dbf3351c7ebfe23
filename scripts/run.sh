#!/usr/bin/env bash
# Builds the front end and runs build/sysy-frontend with the arguments given
# (default: the bundled example), e.g. ./scripts/run.sh --check x.sy
source "$(dirname "$0")/setup.sh"
build_tree "$BUILD" -DCMAKE_BUILD_TYPE=Release
[ $# -gt 0 ] || set -- "$ROOT/examples/sum.sy"
exec "$BUILD/sysy-frontend" "$@"
