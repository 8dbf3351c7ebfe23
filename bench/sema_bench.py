"""The semantic layer's rows of the benchmark (bench.py imports it): the
views of a program whose expression is a deep nest of parentheses, where
each node's facts are asked for through all the wrappers around it."""
import os
import shlex

DEPTHS = (5000, 10000)
VIEWS = ("--check", "--emit=json", "--emit=dot", "--emit=html")


def deep_program(work, depth):
    """A program returning `depth` parentheses around a constant's name."""
    path = os.path.join(work, "parentheses-%d.sy" % depth)
    if not os.path.exists(path):
        with open(path, "w") as f:
            f.write("const int k = 7;\nint main() {\n  return %sk%s;\n}\n" % ("(" * depth, ")" * depth))
    return path


def deep_parentheses(bench, work):
    """Each view's median time (hyperfine, through `bench`) of each deep program."""
    rows = []
    for depth in DEPTHS:
        sy = deep_program(work, depth)
        row = {"depth": depth, "time": {}}
        for view in VIEWS:
            command = "%s %s %s > /dev/null" % (shlex.quote(bench.frontend), view, shlex.quote(sy))
            row["time"][view] = bench.median_seconds(command)
        rows.append(row)
    return rows


def deep_parentheses_table(rows):
    head = ("parentheses",) + tuple("%s s" % v for v in VIEWS)
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for r in rows:
        lines.append("| " + " | ".join(["%d" % r["depth"]] + ["%.3f" % r["time"][v] for v in VIEWS]) + " |")
    return "\n".join(lines)
