#!/usr/bin/env bash
# The set-up docs/editors.md gives for Emacs's eglot, in batch mode; skipped
# (77) where Emacs or eglot is not installed (Debian: emacs-nox, and
# elpa-eglot before Emacs 29).
#   run.sh SYSY_LSP WORKDIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
server="$1"
work="$2"
if ! command -v emacs >/dev/null; then
    echo "skipped: Emacs is not installed"
    exit 77
fi
if ! emacs --batch --eval "(require 'eglot)" >/dev/null 2>&1; then
    echo "skipped: Emacs has no eglot (Debian: elpa-eglot)"
    exit 77
fi
rm -rf "$work"
mkdir -p "$work"
cp "$here/../nvim/program.sy" "$work/program.sy"
awk '/^```elisp$/ { inside = 1; next } /^```$/ { if (inside) exit } inside' "$here/../../../docs/editors.md" >"$work/init.el"
cd "$work"
status=0
HOME="$work" PATH="$(dirname "$server"):$PATH" timeout 120 \
    emacs --batch -l "$work/init.el" -l "$here/check.el" "$work/program.sy" >"$work/log" 2>&1 </dev/null || status=$?
grep -v '^Loading\|^\[eglot\]\|^\[jsonrpc\]' "$work/log" || true
exit $status
