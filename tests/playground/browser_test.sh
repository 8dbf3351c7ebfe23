#!/usr/bin/env bash
# The playground (build/playground/) in headless Chromium, driven by
# puppeteer-core, which npm installs into WORK once (the page view's test
# shares it).
#
#   browser_test.sh FRONTEND PLAYGROUND_DIR WORK OUT CORPUS SAMPLE
#
# Exits 77 (a skip), saying why, where Chromium, Node or npm is missing, the
# playground or its core was not built, or puppeteer-core cannot be
# installed. Screenshots stay in OUT. SAMPLE programs of CORPUS (when it is
# there) are compared with FRONTEND's own bytes.
set -uo pipefail
frontend="$1" playground="$2" work="$3" out="$4" corpus="$5" sample="$6"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../support/browser_env.sh"
[ -f "$playground/index.html" ] || skip "the playground was not built (no node or npm at build time, or npm failed)"
[ -f "$playground/worker.js" ] && [ -f "$playground/sysy-core.wasm" ] ||
    skip "the playground's core was not built (it needs Emscripten: scripts/setup.sh installs it)"

ensure_puppeteer
mkdir -p "$out"
exec node "$here/browser_test.js" "$browser" "$work" "$frontend" "$playground" "$out" "$corpus" "$sample"
