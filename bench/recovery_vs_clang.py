#!/usr/bin/env python3
"""Recovery after syntax errors, beside clang 14, on the mutation test's mutants.

    SYSY_MUTANTS_OUT=DIR build/tests/e2e_tests --gtest_filter='RecoveryMutation.*'
    bench/recovery_vs_clang.py build/sysy-frontend DIR [CLANG]

Each mutant is checked by `sysy-frontend --check --diagnostics=json
--error-limit=0` and by `clang -fsyntax-only -ferror-limit=0` (the program
behind a prelude declaring the runtime library, then `#line 1`, so that the
lines are the program's), and measured as the test measures: the first error
or one of its notes on the mutation's line (or the line of the token before
it); the first message names the problem; a missing ';' on its line; of three
mutations far apart, how many an error (or its note) is within a line of;
errors reported per real one. An error clang also reports on the corpus
program before the mutation (C is not SysY everywhere) is not counted for
it. Prints a Markdown table.
"""
import json
import os
import subprocess
import sys
import time

PRELUDE = """int getint(void); int getch(void); float getfloat(void);
int getarray(int a[]); int getfarray(float a[]);
void putint(int a); void putch(int a); void putfloat(float a);
void putarray(int n, int a[]); void putfarray(int n, float a[]);
void putf(char a[], ...); void starttime(void); void stoptime(void);
#line 1 "m.sy"
"""

JOINING = {"+", "-", "*", "/", "%", "<", ">", "<=", ">=", "==", "!=", "&&", "||"}


def names_problem(kind, token, message):
    """As the mutation test's names_problem."""
    if kind == "stray":
        return "stray" in message or "SysY has no" in message
    if kind == "C habit":
        return "SysY has no" in message
    if "'%s'" % token in message:
        return True
    for pair in (("(", ")"), ("[", "]"), ("{", "}")):
        for side in (0, 1):
            if token == pair[side] and "'%s'" % pair[1 - side] in message:
                return True
    value = token[:1].isalnum() or token[:1] in ('"', "_")
    if value and ("expression" in message or "identifier" in message or token in message):
        return True
    return kind == "delete" and token in JOINING and "expected an operator" in message


def ours(frontend, path):
    """[(line, message, [note lines])] of the errors, in order."""
    run = subprocess.run([frontend, "--check", "--diagnostics=json", "--error-limit=0", path],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    errors = []
    for line in run.stderr.decode(errors="replace").splitlines():
        try:
            d = json.loads(line)
        except ValueError:
            continue
        at = d.get("begin", {}).get("line")
        if d.get("severity") == "error":
            errors.append((at, d.get("message", ""), []))
        elif d.get("severity") == "note" and errors and at:
            errors[-1][2].append(at)
    return errors


def clangs(clang, text):
    run = subprocess.run([clang, "-fsyntax-only", "-ferror-limit=0", "-fno-color-diagnostics",
                          "-fno-caret-diagnostics", "-x", "c", "-"],
                         input=(PRELUDE + text).encode(), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    errors, last = [], None
    for line in run.stderr.decode(errors="replace").splitlines():
        if not line.startswith("m.sy:"):
            continue
        parts = line.split(":", 4)
        if len(parts) < 5 or not parts[1].isdigit():
            continue
        at, what = int(parts[1]), parts[3].strip()
        message = parts[4].strip()
        if what in ("error", "fatal error"):
            last = (at, message, [])
            errors.append(last)
        elif what == "note" and last is not None:
            last[2].append(at)
        elif what == "warning":
            last = None
    return errors


def measure(name, check, entries, folder):
    """The figures of one tool; `check(text, original)` gives its errors."""
    f = dict(mutants=0, some=0, on_line=0, named=0, errors=0, semicolons=0, semicolons_on_line=0,
             triples=0, found=0, triple_errors=0, seconds=0.0)
    for entry in entries:
        with open(os.path.join(folder, entry[0]), encoding="utf-8", errors="replace") as source:
            text = source.read()
        groups = [entry[i:i + 4] for i in range(2, len(entry), 4)]
        began = time.perf_counter()
        errors = check(text, entry[1])
        f["seconds"] += time.perf_counter() - began
        if len(groups) == 1:
            kind, token, line, before = groups[0][0], groups[0][1], int(groups[0][2]), int(groups[0][3])
            f["mutants"] += 1
            f["errors"] += len(errors)
            if not errors:
                continue
            f["some"] += 1
            at, message, notes = errors[0]
            f["on_line"] += any(l in (line, before) for l in [at] + notes)
            f["named"] += names_problem(kind, token, message)
            if kind == "drop ;":
                f["semicolons"] += 1
                f["semicolons_on_line"] += at in (line, before)
        else:
            f["triples"] += 1
            f["triple_errors"] += len(errors)
            for kind, token, line, before in groups:
                line, before = int(line), int(before)
                f["found"] += any(any(before - 1 <= l <= line + 1 for l in [at] + notes) for at, _, notes in errors)
    return f


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__)
        return 2
    frontend, folder = argv[1], argv[2]
    clang = argv[3] if len(argv) == 4 else "clang"
    with open(os.path.join(folder, "manifest.tsv"), encoding="utf-8") as manifest:
        entries = [line.rstrip("\n").split("\t") for line in manifest if line.strip()]
    for entry in entries:
        assert (len(entry) - 2) % 4 == 0, entry  # a name, a program, four fields per mutation
    baseline = {}

    def clang_check(text, original):
        if original not in baseline:
            try:
                with open(original, encoding="utf-8", errors="replace") as source:
                    baseline[original] = {(at, message) for at, message, _ in clangs(clang, source.read())}
            except OSError:
                baseline[original] = set()
        return [e for e in clangs(clang, text) if (e[0], e[1]) not in baseline[original]]

    def our_check(text, original):
        path = os.path.join(folder, ".current.sy")
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)
        return ours(frontend, path)

    version = subprocess.run([clang, "--version"], stdout=subprocess.PIPE).stdout.decode().splitlines()[0]
    figures = [("sysy-frontend", measure("sysy-frontend", our_check, entries, folder)),
               (version, measure("clang", clang_check, entries, folder))]
    pct = lambda a, b: "%.1f %%" % (100.0 * a / b) if b else "-"
    rows = [
        ("mutants with an error", lambda f: pct(f["some"], f["mutants"])),
        ("first error or its note on the line", lambda f: pct(f["on_line"], f["mutants"])),
        ("first message names the problem", lambda f: pct(f["named"], f["mutants"])),
        ("errors reported per mutant", lambda f: "%.2f" % (f["errors"] / f["mutants"]) if f["mutants"] else "-"),
        ("missing ';' on its line", lambda f: "%d of %d" % (f["semicolons_on_line"], f["semicolons"])),
        ("of three far apart, found", lambda f: "%.2f" % (f["found"] / f["triples"]) if f["triples"] else "-"),
        ("errors reported per real one (three far apart)",
         lambda f: "%.2f" % (f["triple_errors"] / (3.0 * f["triples"])) if f["triples"] else "-"),
        ("time for all the files (one process each)", lambda f: "%.1f s" % f["seconds"]),
    ]
    print("%d mutants, %d programs with three far apart" % (figures[0][1]["mutants"], figures[0][1]["triples"]))
    print()
    print("| | " + " | ".join(name for name, _ in figures) + " |")
    print("|---|" + "---|" * len(figures))
    for title, cell in rows:
        print("| " + title + " | " + " | ".join(cell(f) for _, f in figures) + " |")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
