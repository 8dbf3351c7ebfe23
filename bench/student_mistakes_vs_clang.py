#!/usr/bin/env python3
"""Our messages beside clang's for the --verify files of student mistakes.

    python3 bench/student_mistakes_vs_clang.py build/sysy-frontend clang-14 FILE.sy...

For every line of each file that holds an expected-error, -warning or -note
directive (or, with @+N / @-N, the line it points at), prints the messages
that `sysy-frontend --check --diagnostics=json --error-limit=0` gives on that
line and those that `clang -fsyntax-only` gives on the file's C twin: the
program behind a prelude declaring the runtime library, then `#line 1`, so
that the lines are the program's. docs/student-mistakes.md is made from it.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

PRELUDE = """int getint(void); int getch(void); float getfloat(void);
int getarray(int a[]); int getfarray(float a[]);
void putint(int a); void putch(int a); void putfloat(float a);
void putarray(int n, int a[]); void putfarray(int n, float a[]);
void putf(char a[], ...); void starttime(void); void stoptime(void);
"""

DIRECTIVE = re.compile(r"expected-(error|warning|note)(?:-re)?(@[-+]?\d+)?")


def directive_lines(text):
    lines = set()
    for number, line in enumerate(text.splitlines(), 1):
        for m in DIRECTIVE.finditer(line):
            at = m.group(2)
            if not at:
                lines.add(number)
            elif at[1] in "+-":
                lines.add(number + int(at[1:]))
            else:
                lines.add(int(at[1:]))
    return sorted(lines)


def ours(frontend, path):
    run = subprocess.run([frontend, "--check", "--diagnostics=json", "--error-limit=0", path],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    found = {}
    for line in run.stderr.decode(errors="replace").splitlines():
        try:
            d = json.loads(line)
        except ValueError:
            continue
        if "begin" in d:
            found.setdefault(d["begin"]["line"], []).append(f"{d['severity']}: {d['message']}")
    return found


def clangs(clang, path, text):
    with tempfile.NamedTemporaryFile("w", suffix=".c", delete=False) as c:
        c.write(PRELUDE + f'#line 1 "{os.path.basename(path)}"\n' + text)
    run = subprocess.run([clang, "-fsyntax-only", "-fno-caret-diagnostics", "-fno-color-diagnostics",
                          "-ferror-limit=0", c.name], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    os.unlink(c.name)
    found = {}
    for line in run.stderr.decode(errors="replace").splitlines():
        m = re.match(r"[^:]+:(\d+):\d+: (error|warning|note): (.*)", line)
        if m:
            found.setdefault(int(m.group(1)), []).append(f"{m.group(2)}: {m.group(3)}")
    return found


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    frontend, clang = sys.argv[1], sys.argv[2]
    for path in sys.argv[3:]:
        text = open(path, encoding="utf-8", errors="replace").read()
        a, b = ours(frontend, path), clangs(clang, path, text)
        for line in directive_lines(text):
            print(f"{path}:{line}")
            for m in a.get(line, []) or ["(nothing)"]:
                print(f"  ours:  {m}")
            for m in b.get(line, []) or ["(nothing)"]:
                print(f"  clang: {m}")


if __name__ == "__main__":
    main()
