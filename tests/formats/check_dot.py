#!/usr/bin/env python3
"""--emit=dot rendered by Graphviz, through the program.

    check_dot.py FRONTEND PROGRAMS_DIR EXAMPLE OUT_DIR

Each case runs the front end, renders its graph with `dot -Tsvg` (which
must exit 0 and say nothing: a warning about the input, such as text that
is not UTF-8, is a fault), parses the SVG with an XML parser (it must be
well-formed), and looks for the expected texts among the SVG's <text>
elements, each a line of a label as a person sees it. The SVGs stay
in OUT_DIR. Exits 77 (a skip) when dot is not installed.
"""
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

SVG = "{http://www.w3.org/2000/svg}"


def texts(svg):
    """The <text> contents of an SVG, and the number of nodes drawn."""
    root = ElementTree.fromstring(svg)
    found = ["".join(t.itertext()) for t in root.iter(SVG + "text")]
    drawn = sum(1 for g in root.iter(SVG + "g") if g.get("class") == "node")
    return found, drawn


def main(argv):
    if len(argv) != 5:
        print(__doc__)
        return 2
    frontend, programs, example, out_dir = argv[1:]
    if not shutil.which("dot"):
        print("skipped: Graphviz (dot) is not installed (scripts/test.sh installs it)")
        return 77
    os.makedirs(out_dir, exist_ok=True)
    awkward = os.path.join(programs, "awkward_strings.sy")
    failed = os.path.join(programs, "syntax_error.sy")
    # (name, arguments, exit status, texts that must be drawn, texts that must not)
    cases = [
        ("example-folded", [example], 0,
         ["FuncDef", "sum", "main", "IterationStmt", "RelExp", "<", "AddExp", "+", "LVal", "total", "Number",
          "int 10", "cond", "ifStmt", "block", "a isArray", "EqExp", "!="],
         ["DeclDef", "BlockItem", "PrimaryExp", "Exp"]),
        ("example-unfolded", ["--no-fold", example], 0,
         ["DeclDef", "BlockItem", "Stmt", "PrimaryExp", "Exp", "MulExp", "int 10"], []),
        # The literal as written: quotes and backslashes as in the source, the
        # entity as typed, a tab and a control byte as their pictures, the
        # byte 0xFF as its Latin-1 character, the rest as it is.
        ("awkward-strings", [awkward], 0,
         ["\"q\\\"b\\\\s&amp;<>|{}\u2409T\u2401\u00ff\u4e2d \\n\"", "\"</script><!-- -->\"", "\"\\\\\\\\\"",
          "putf", "UnaryExp"], []),
        # U+FFFE and U+FFFF, which XML does not allow, as U+FFFD; the
        # Latin-1 reading of a stray byte 0x85 (U+0085) it does.
        ("xml-illegal", [os.path.join(programs, "xml_illegal.sy")], 0,
         ["\"a\ufffd b\ufffd c\u0085 d\"", "putf"], []),
        ("syntax-error", [failed], 1,
         ["5:5: error: unexpected 'return', expected ';'"], ["CompUnit", "FuncDef"]),
        # The option mode's message: an error of no width, where the ';'
        # goes, after the token before it.
        ("missing-semicolon", ["--diagnostics=human", failed], 1,
         ["4:14: error: expected ';' after expression"], ["CompUnit", "FuncDef"]),
    ]
    faults = []
    for name, args, status, wanted, unwanted in cases:
        given = [] if any(a.startswith("--diagnostics") for a in args) else ["--diagnostics=bison"]
        run = subprocess.run([frontend, "--emit=dot"] + given + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if run.returncode != status:
            faults.append("%s: exit status %d, not %d: %s" % (name, run.returncode, status, run.stderr[:200]))
        with open(os.path.join(out_dir, name + ".dot"), "wb") as f:
            f.write(run.stdout)
        render = subprocess.run(["dot", "-Tsvg"], input=run.stdout, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if render.returncode != 0 or render.stderr:
            faults.append("%s: dot exited %d: %s" % (name, render.returncode, render.stderr.decode(errors="replace")))
            continue
        with open(os.path.join(out_dir, name + ".svg"), "wb") as f:
            f.write(render.stdout)
        try:
            found, drawn = texts(render.stdout)
        except ElementTree.ParseError as e:
            faults.append("%s: the SVG is not well-formed XML: %s" % (name, e))
            continue
        statements = sum(1 for line in run.stdout.decode(errors="replace").splitlines()
                         if re.match(r"  [nd][0-9]+ \[", line))
        if drawn != statements:
            faults.append("%s: %d nodes drawn of the graph's %d" % (name, drawn, statements))
        for text in wanted:
            if text not in found:
                faults.append("%s: no %r among the labels" % (name, text))
        for text in unwanted:
            if text in found:
                faults.append("%s: %r among the labels" % (name, text))
    for fault in faults:
        print(fault)
    print("%d graphs, %d faults (SVGs in %s)" % (len(cases), len(faults), out_dir))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
