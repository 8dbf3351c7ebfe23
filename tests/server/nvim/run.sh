#!/usr/bin/env bash
# Neovim's built-in LSP client against sysy-lsp, headless; skipped (77) where
# Neovim is not installed.
#   run.sh SYSY_LSP WORKDIR
# Then the set-up docs/editors.md gives for Neovim, as a user's init.lua.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
server="$1"
work="$2"
if ! command -v nvim >/dev/null; then
    echo "skipped: Neovim (nvim) is not installed; scripts/test.sh installs it"
    exit 77
fi
rm -rf "$work"
mkdir -p "$work"
# Neovim's state and logs stay in the work directory.
export XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
# Once with the client's default encoding (UTF-16), once offering UTF-8.
status=0
for encoding in ${SYSY_NVIM_ENCODINGS:-"" utf-8}; do
    echo "== positions: ${encoding:-default}"
    cp "$here/program.sy" "$work/program.sy"
    SYSY_LSP="$server" SYSY_PROGRAM="$work/program.sy" SYSY_ENCODING="$encoding" \
        timeout 120 nvim --headless --clean -u NONE -i NONE -c "luafile $here/editor_test.lua" 2>&1 </dev/null || status=1
done

echo "== the set-up of docs/editors.md"
awk '/^```lua$/ { inside = 1; next } /^```$/ { if (inside) exit } inside' "$here/../../../docs/editors.md" >"$work/init.lua"
cp "$here/program.sy" "$work/program.sy"
(cd "$work" && PATH="$(dirname "$server"):$PATH" timeout 120 nvim --headless --clean -u "$work/init.lua" -i NONE \
    -c "luafile $here/docs_check.lua" program.sy 2>&1 </dev/null) || status=1
exit $status
