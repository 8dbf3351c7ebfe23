# Sourced by the browser tests: finds Chromium, node and npm (or skips with
# status 77) and installs puppeteer-core into $work when it is not there.
# Sets $browser. Needs $work.
puppeteer_version=24.40.0  # the newest that runs on Node 18 and 20

skip() {
    echo "skipped: $*"
    exit 77
}

browser="${SYSY_CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}"
[ -n "$browser" ] && [ -x "$browser" ] || skip "no chromium on PATH (scripts/test.sh installs Debian's; or set SYSY_CHROMIUM)"
command -v node >/dev/null || skip "node is not installed"
command -v npm >/dev/null || skip "npm is not installed"

# Installs puppeteer-core into $work, once for every test that shares it.
ensure_puppeteer() {
    local installed="$work/node_modules/puppeteer-core/package.json"
    grep -q "\"version\": \"$puppeteer_version\"" "$installed" 2>/dev/null && return 0
    echo "installing puppeteer-core $puppeteer_version into $work" >&2
    mkdir -p "$work"
    NPM_CONFIG_UPDATE_NOTIFIER=false NPM_CONFIG_FUND=false NPM_CONFIG_AUDIT=false \
        npm install --prefix "$work" --no-save --loglevel=error "puppeteer-core@$puppeteer_version" >&2 ||
        skip "npm could not install puppeteer-core@$puppeteer_version"
}
