#!/usr/bin/env bash
# Builds the playground into one folder of static files: the page, its
# script (CodeMirror from npm, bundled by esbuild), the tree view shared
# with --emit=html, the worker, and the core in WebAssembly from CORE_DIR
# where it was built there.
#
#   build.sh PROJECT_DIR OUT_DIR NPM_DIR [CORE_DIR [STAMP]]
#
# npm installs the locked packages into NPM_DIR once (again when the lock
# changes). Without Node or npm, or when the install fails (no network), it
# says so and builds nothing (and touches no STAMP, so that the next build
# tries again): the native build does not need the page.
set -euo pipefail
project="$1" out="$2" npm_dir="$3" core="${4:-}" stamp="${5:-}"
here="$project/playground"

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    echo "playground: not built (no node or npm; scripts/setup.sh installs them)" >&2
    exit 0
fi
mkdir -p "$npm_dir"
if ! cmp -s "$here/package-lock.json" "$npm_dir/package-lock.json" || [ ! -x "$npm_dir/node_modules/.bin/esbuild" ]; then
    cp "$here/package.json" "$here/package-lock.json" "$npm_dir/"
    if ! NPM_CONFIG_UPDATE_NOTIFIER=false NPM_CONFIG_FUND=false NPM_CONFIG_AUDIT=false \
            npm ci --prefix "$npm_dir" --loglevel=error >&2; then
        rm -f "$npm_dir/package-lock.json"
        echo "playground: not built (npm could not install its packages)" >&2
        exit 0
    fi
fi

mkdir -p "$out"
NODE_PATH="$npm_dir/node_modules" "$npm_dir/node_modules/.bin/esbuild" "$here/src/main.js" \
    --bundle --format=iife --minify --target=chrome100,firefox100,safari15 --legal-comments=none \
    --log-level=warning --outfile="$out/playground.js.new"
mv "$out/playground.js.new" "$out/playground.js"
cp "$here/index.html" "$here/style.css" "$out/"
cp "$project/frontend/views/page/tree.js" "$project/frontend/views/page/tree.css" "$out/"
# The core: the worker and its loader; the WebAssembly where it was built.
cp "$here/worker.js" "$here/core.js" "$out/"
if [ -n "$core" ]; then
    for f in "$core/sysy-core.js" "$core/sysy-core.wasm"; do
        if [ -f "$f" ]; then cp "$f" "$out/"; fi
    done
fi
[ -z "$stamp" ] || touch "$stamp"
