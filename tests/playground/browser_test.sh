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
puppeteer_version=24.40.0  # as tests/formats/browser_test.sh

skip() {
    echo "skipped: $*"
    exit 77
}

browser="${SYSY_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}"
[ -n "$browser" ] && [ -x "$browser" ] || skip "no chromium on PATH (scripts/test.sh installs Debian's; or set SYSY_CHROMIUM)"
command -v node >/dev/null || skip "node is not installed"
command -v npm >/dev/null || skip "npm is not installed"
[ -f "$playground/index.html" ] || skip "the playground was not built (no node or npm at build time, or npm failed)"
[ -f "$playground/worker.js" ] && [ -f "$playground/sysy-core.wasm" ] ||
    skip "the playground's core was not built (it needs Emscripten: scripts/setup.sh installs it)"

installed="$work/node_modules/puppeteer-core/package.json"
if ! grep -q "\"version\": \"$puppeteer_version\"" "$installed" 2>/dev/null; then
    echo "installing puppeteer-core $puppeteer_version into $work" >&2
    mkdir -p "$work"
    NPM_CONFIG_UPDATE_NOTIFIER=false NPM_CONFIG_FUND=false NPM_CONFIG_AUDIT=false \
        npm install --prefix "$work" --no-save --loglevel=error "puppeteer-core@$puppeteer_version" >&2 ||
        skip "npm could not install puppeteer-core@$puppeteer_version"
fi
mkdir -p "$out"
exec node "$here/browser_test.js" "$browser" "$work" "$frontend" "$playground" "$out" "$corpus" "$sample"
