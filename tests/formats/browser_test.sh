#!/usr/bin/env bash
# The --emit=html page in a real browser: headless Chromium (Debian's),
# driven by puppeteer-core, which npm installs into WORK once.
#
#   browser_test.sh FRONTEND PROJECT_DIR WORK
#
# Exits 77 (a skip), saying why, where Chromium, Node or npm is missing or
# puppeteer-core cannot be installed. Pages and screenshots stay in WORK.
# Besides the small program and a failed parse: a program of 1 MB, one of 1 MB
# of functions to search, lines of many marks and a program of 3 million lines.
set -uo pipefail
frontend="$1" project="$2" work="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../support/browser_env.sh"

mkdir -p "$work/pages"
ensure_puppeteer

pages="$work/pages"
"$frontend" --emit=html "$here/programs/page.sy" > "$pages/page.html" || { echo "page.sy: no page"; exit 1; }
# The same program analysed: its nodes carry their types and declarations.
"$frontend" --emit=html --diagnostics=json "$here/programs/page.sy" > "$pages/analysed.html" ||
    { echo "page.sy: no analysed page"; exit 1; }
"$frontend" --emit=html --diagnostics=bison "$here/programs/syntax_error.sy" > "$pages/failed.html" 2>/dev/null
[ $? -eq 1 ] || { echo "syntax_error.sy: expected exit status 1"; exit 1; }
# The same in the option mode's own messages: the missing ';' is an empty
# range after the token before it.
"$frontend" --emit=html "$here/programs/syntax_error.sy" > "$pages/missing.html" 2>/dev/null
[ $? -eq 1 ] || { echo "syntax_error.sy: expected exit status 1 for its page"; exit 1; }
# A program of 1 MB, as the benchmark makes them.
if [ ! -s "$pages/big.sy" ]; then
    python3 -c "import sys; sys.dont_write_bytecode = True; sys.path.insert(0, sys.argv[1]); import gen; \
gen.write(sys.argv[2], gen.Generator(1).program(1 << 20))" "$project/bench" "$pages/big" || exit 1
fi
"$frontend" --emit=html "$pages/big.sy" > "$pages/big.html" || { echo "big.sy: no page"; exit 1; }
# Windows line ends: a warning, not an error.
printf 'int main() {\r\n  return 0;\r\n}\r\n' > "$pages/crlf.sy"
"$frontend" --emit=html "$pages/crlf.sy" > "$pages/crlf.html" 2>/dev/null || { echo "crlf.sy: no page"; exit 1; }
# 1 MB of functions f0, f1, ...: the search box finds what is not drawn.
python3 -c "import sys
out, n = [], 0
while sum(map(len, out)) < (1 << 20):
    out.append('int f%d(int a) {\n' % n + ''.join('    a = a * %d + %d;\n' % (k + 2, n) for k in range(20)) + '    return a;\n}\n')
    n += 1
sys.stdout.write(''.join(out) + 'int main() { return f%d(1); }\n' % (n - 1))" > "$pages/functions.sy"
"$frontend" --emit=html "$pages/functions.sy" > "$pages/functions.html" || { echo "functions.sy: no page"; exit 1; }
# One line of 6,000 stray characters and one of 60,000: a mark each (every
# message kept: no error limit).
for n in 6000 60000; do
    python3 -c "print('@' * $n)" > "$pages/marks$n.sy"
    "$frontend" --emit=html --error-limit=0 "$pages/marks$n.sy" > "$pages/marks$n.html" 2>/dev/null
    [ -s "$pages/marks$n.html" ] || { echo "marks$n.sy: no page"; exit 1; }
done
# 3,000,003 lines, the error on the last: past the browser's cap on an
# element's height at 18 px a line.
python3 -c "import sys; sys.stdout.write('\n' * 3000002 + 'int main() { return 0 }\n')" > "$pages/lines.sy"
"$frontend" --emit=html "$pages/lines.sy" > "$pages/lines.html" 2>/dev/null
[ -s "$pages/lines.html" ] || { echo "lines.sy: no page"; exit 1; }

exec node "$here/browser_test.js" "$browser" "$work" "$pages" "$here/programs/page.sy"
