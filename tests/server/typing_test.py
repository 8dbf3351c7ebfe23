#!/usr/bin/env python3
"""Text as an editor sends it while a line is typed: a program with a line
appended keystroke by keystroke, each version ending in the middle of
something. Every version gets its diagnostics, what is missing at the end is
said once (at most once more for each bracket left open), and the last
version's are those of the command line. And a rename in a deep program.

    typing_test.py SYSY_LSP SYSY_FRONTEND [TEST...]
"""
import json
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import protocol_test as harness  # noqa: E402
from protocol_test import Failure, check, expect_equal  # noqa: E402

FRONTEND = None
URI = "file:///work/typed.sy"

# About 2 KB of program before the line being typed.
BEFORE = "".join("int f%d(int a[], int n) {\n  int i = 0;\n  while (i < n) {\n    a[i] = a[i] + %d;\n"
                 "    i = i + 1;\n  }\n  return a[0];\n}\n" % (k, k) for k in range(16)) + \
    "int main() { return 0; }\n"


def errors(diagnostics):
    """The syntax errors (a name typed so far may well be undeclared), each
    message without the notes the server appends to it."""
    return [dict(d, message=d["message"].split("\n")[0]) for d in diagnostics
            if d["severity"] == 1 and d["code"] == "syntax_error"]


def open_brackets(text):
    depth = 0
    for c in text:
        if c in "([{":
            depth += 1
        elif c in ")]}" and depth:
            depth -= 1
    return depth


def command_line(text):
    """The errors the command line gives for `text`, as (line, column, message)."""
    with tempfile.NamedTemporaryFile("w", suffix=".sy", delete=False) as f:
        f.write(text)
    try:
        p = subprocess.run([FRONTEND, "--check", "--diagnostics=json", "--syntax-only", f.name],
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
    finally:
        os.unlink(f.name)
    said = []
    for line in p.stderr.decode().splitlines():
        d = json.loads(line)
        if d["severity"] == "error":
            said.append((d["begin"]["line"] - 1, d["begin"]["column"] - 1, d["message"]))
    return said


def typed(tail):
    client, _ = harness.started()
    client.open(URI, BEFORE)
    expect_equal(errors(client.diagnostics(URI, 1)["diagnostics"]), [], "the program before")
    line = BEFORE.count("\n")
    version = 1
    for i, c in enumerate(tail):
        version += 1
        client.change(URI, version, [{"range": {"start": {"line": line, "character": i},
                                                "end": {"line": line, "character": i}}, "text": c}])
        got = errors(client.diagnostics(URI, version)["diagnostics"])
        check(len(got) <= 1 + open_brackets(tail[:i + 1]),
              "after typing %r: %d errors: %r" % (tail[:i + 1], len(got), [d["message"] for d in got]))
    last = [(d["range"]["start"]["line"], d["range"]["start"]["character"], d["message"]) for d in got]
    expect_equal(last, command_line(BEFORE + tail), "the last version's errors beside the command line's")
    expect_equal(client.finish(), 0, "the exit status")
    return last


def test_an_if_typed_at_the_end():
    last = typed("int g(){ if (")
    expect_equal([m for _, _, m in last], ["expected expression", "expected '}'"], "the messages")


def test_an_expression_typed_after_a_statement():
    last = typed("int h(){ int x; x = 1;x+1 +(")
    expect_equal([m for _, _, m in last], ["expected expression", "expected '}'"], "the messages")


def test_subscripts_typed():
    typed("int k(){ int count[2]; int ini[2]; return count[ini[")


def test_a_rename_in_deep_blocks():
    # Each use of the global stands in a block of its own, 100,000 deep: the
    # rename is linear in the uses, not in uses times scopes.
    depth = 100000
    text = "int g;\nint main() {\n" + "".join("{ g = %d;\n" % (i % 10) for i in range(depth)) + "}" * depth + \
        "\nreturn 0; }\n"
    client, _ = harness.started()
    client.open(URI, text)
    client.diagnostics(URI, 1, timeout=120)
    answer = client.request("textDocument/rename", {"textDocument": {"uri": URI}, "position": {"line": 0, "character": 4},
                                                    "newName": "h"}, timeout=120)
    expect_equal(len(answer["result"]["changes"][URI]), depth + 1, "every use renamed")
    expect_equal(client.finish(), 0, "the exit status")


TESTS = [name for name in sorted(globals()) if name.startswith("test_")]


def main():
    global FRONTEND
    harness.SERVER, FRONTEND = sys.argv[1], sys.argv[2]
    return harness.run(globals(), sys.argv[3:] or TESTS)


if __name__ == "__main__":
    sys.exit(main())
