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


def check_ratio(frontend, sy, rounds=20):
    """--check with the semantic checks against --check --syntax-only on `sy`,
    the two run in turn (the order swapped each round, so that a change in
    the machine's load falls on both): their medians, the ratio of the
    medians and the median of each round's ratio, and the load seen."""
    import statistics
    import subprocess
    import time
    commands = {
        "syntax only": [frontend, "--check", "--diagnostics=json", "--syntax-only", sy],
        "with semantic checks": [frontend, "--check", "--diagnostics=json", sy],
    }
    times = {name: [] for name in commands}
    loads = []
    for r in range(rounds):
        names = list(commands) if r % 2 == 0 else list(reversed(list(commands)))
        for name in names:
            start = time.perf_counter()
            subprocess.run(commands[name], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            times[name].append(time.perf_counter() - start)
        loads.append(os.getloadavg()[0])
    syntax, checks = times["syntax only"], times["with semantic checks"]
    return {
        "syntax only": statistics.median(syntax),
        "with semantic checks": statistics.median(checks),
        "ratio of medians": statistics.median(checks) / statistics.median(syntax),
        "median of rounds": statistics.median(c / s for s, c in zip(syntax, checks)),
        "load": (min(loads), max(loads)),
    }


if __name__ == "__main__":
    import sys
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: sema_bench.py FRONTEND PROGRAM.sy [ROUNDS]")
    r = check_ratio(sys.argv[1], sys.argv[2], int(sys.argv[3]) if len(sys.argv) == 4 else 20)
    print("--check --syntax-only %.3f s, --check %.3f s: %.2f x (median of rounds %.2f x), load %.0f to %.0f"
          % (r["syntax only"], r["with semantic checks"], r["ratio of medians"], r["median of rounds"], *r["load"]))
