#!/usr/bin/env python3
"""Recovery's work on damaged text: the patterns that end mid-expression or
repeat one error, at several sizes, through `--check` (the default error
limit and --error-limit=0). Prints the time per byte of each pattern at each
size (less the time of a run on a one-line program: the process's start),
the growth of that time from a smaller size to a larger one (the most of
the ratios), and the error counts.

    bench/recovery_bench.py build/sysy-frontend [--sizes 1024,65536,1048576] [--runs 3]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

# Each pattern: a name and a function from a size in bytes to a text of
# about that size.
def filler(size, tail):
    body = "int b;\n" * max(0, (size - len(tail)) // 7)
    return body + tail


PATTERNS = [
    ("ends in '1 +('", lambda n: filler(n, "int a = 1 +(")),
    ("ends in 'if ('", lambda n: filler(n, "int g(){ if (")),
    ("ends in 'return 1 + ('", lambda n: filler(n, "int main(){ return 1 + (")),
    ("ends in 'count[ini['", lambda n: filler(n, "int main(){ count[ini[")),
    ("ends in '|| 0'", lambda n: filler(n, "int main(){ if (zero() || 0")),
    ("a[[[[...", lambda n: "int main(){ a" + "[" * (n - 13)),
    ("( ( ( (...", lambda n: "int main(){ return " + "(" * (n - 19)),
    ("{ { { {...", lambda n: "int main(){ " + "{ " * ((n - 12) // 2)),
    ("} } } }...", lambda n: "} " * (n // 2)),
    ("1 1 1 1...", lambda n: "1 " * (n // 2)),
    ("@@@@...", lambda n: "@" * n),
    ("if (1) if (1)...", lambda n: "int main(){ " + "if (1) " * ((n - 12) // 7)),
    ("= = = =...", lambda n: "int a " + "= " * ((n - 6) // 2)),
]


def run(frontend, path, limit):
    args = [frontend, "--check", "--diagnostics=json"]
    if limit is not None:
        args.append("--error-limit=%d" % limit)
    start = time.perf_counter()
    p = subprocess.run(args + [path], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    errors = p.stderr.count(b'"severity":"error"')
    if p.returncode not in (0, 1):
        sys.exit("%s: status %d on %s" % (frontend, p.returncode, path))
    return seconds, errors


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("frontend")
    parser.add_argument("--sizes", default="1024,65536,1048576")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args(argv)
    sizes = [int(s) for s in args.sizes.split(",")]
    worst = 0.0
    with tempfile.TemporaryDirectory() as work:
        tiny = os.path.join(work, "tiny.sy")
        with open(tiny, "w") as f:
            f.write("int main(){ return 0; }\n")
        start_up = min(run(args.frontend, tiny, None)[0] for _ in range(5))
        print("start-up (a one-line program): %.1f ms\n" % (start_up * 1e3))
        print("| pattern | limit | " + " | ".join("%d B: µs/KB, errors" % s for s in sizes) + " | growth |")
        print("|---|---|" + "---|" * len(sizes) + "---|")
        for name, make in PATTERNS:
            for limit in (None, 0):
                cells, per_byte = [], []
                for size in sizes:
                    path = os.path.join(work, "p.sy")
                    with open(path, "w") as f:
                        f.write(make(size))
                    real = os.path.getsize(path)
                    best, errors = min(run(args.frontend, path, limit) for _ in range(args.runs))
                    best = max(best - start_up, 1e-6)
                    per_byte.append(best / real)
                    cells.append("%.1f, %d" % (best / real * 1024 * 1e6, errors))
                # Growth: how much more a byte costs at a larger size than at
                # any smaller one (a fixed cost makes the smallest dearer per
                # byte, which is no growth).
                ratio = max([per_byte[j] / per_byte[i] for i in range(len(per_byte))
                             for j in range(i + 1, len(per_byte))] or [1.0])
                worst = max(worst, ratio)
                print("| %s | %s | %s | %.2f |" % (name, "default" if limit is None else "0", " | ".join(cells), ratio))
                sys.stdout.flush()
    print("\nthe most a byte's time grows from a smaller size to a larger: %.2f x" % worst)


if __name__ == "__main__":
    main(sys.argv[1:])
