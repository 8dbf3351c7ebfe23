#!/usr/bin/env python3
"""Code generation against clang, side by side in one run, and the first
way's start-up:

1. The public programs that run longest (their C twins at clang -O2):
   `sysy-frontend --run` (compile in memory at -O2 and run) against clang -O2
   compiling the twin, linking it with the same runtime and running it; then
   the code alone: an executable from `sysy-frontend -O2 -o` against the
   twin's, each run by itself, and the timed sections' total that the
   runtime reports where the program times itself.
2. Code generation alone on a 10 MB program (bench/gen.py): `--emit=llvm
   -O0 -o /dev/null` against `clang -O0 -S -emit-llvm` of its twin, with the
   peak memory of each.
3. The first way, `sysy-frontend FILE`, on a one-line program: the mean of
   1,000 runs (hyperfine), beside --baseline's (another build) where given.

    codegen_bench.py FRONTEND WORKDIR [--smoke] [--longest N] [--runs R]
                     [--size MB] [--startup-runs N] [--baseline FRONTEND]
                     [--runtime LIB]

Times are medians of R runs (wall clock), peak memory the maximum resident
set of the process (wait4). The runtime library defaults to the one in
FRONTEND's build tree (runtime/libsysyruntime.a). Nothing here judges the
figures; the exit status says whether every command ran and gave the
recorded result.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

sys.dont_write_bytecode = True
BENCH = Path(__file__).resolve().parent
sys.path.insert(0, str(BENCH.parent / "tests" / "support"))
import program_runs as runs  # noqa: E402

MB = 1 << 20
TIMER_TOTAL = re.compile(rb"^timer: total: ([0-9.]+) s$", re.M)


def measure(argv, stdin_path=None, stdout=subprocess.DEVNULL):
    """(wall seconds, peak resident KB, status, stdout bytes or None, stderr
    bytes) of one process; stdout=subprocess.PIPE keeps its output. The
    streams go through files, so that wait4 reaps the process itself."""
    keep = stdout == subprocess.PIPE
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
        start = time.perf_counter()
        process = subprocess.Popen(argv, stdin=stdin, stdout=out if keep else subprocess.DEVNULL, stderr=err)
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        if stdin_path:
            stdin.close()
        out.seek(0)
        err.seek(0)
        return wall, usage.ru_maxrss, runs.status_of(process.returncode), out.read() if keep else None, err.read()


def median_of(count, action):
    results = [action() for _ in range(count)]
    return statistics.median(r[0] for r in results), results[-1]


def timer_total(stderr):
    found = TIMER_TOTAL.search(stderr or b"")
    return float(found.group(1)) if found else None


def fmt(seconds):
    return "-" if seconds is None else ("%.3f s" % seconds if seconds >= 0.1 else "%.1f ms" % (seconds * 1e3))


def ratio(a, b):
    return "-" if a is None or b is None or b == 0 else "%.2f x" % (a / b)


def table(title, header, rows):
    print("\n### " + title + "\n")
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for row in rows:
        print("| " + " | ".join(str(cell) for cell in row) + " |")


def longest_programs(corpus, runtime, work, count):
    """The `count` accepted programs whose twins (clang -O2) run longest."""
    names = runs.accepted_runs(corpus)
    twins = work / "find"
    twins.mkdir(parents=True, exist_ok=True)

    def run_time(name):
        exe = twins / name
        if runs.build_twin(runs.program(corpus, name), exe, runtime):
            return 0.0, name
        wall = measure([str(exe)], runs.input_of(corpus, name))[0]
        exe.unlink()
        return wall, name

    with ThreadPoolExecutor(max(1, min(4, os.cpu_count() or 1))) as pool:
        timed = sorted(pool.map(run_time, names), reverse=True)
    return [name for _, name in timed[:count]]


def programs_section(frontend, runtime, corpus, work, names, repeat, failures):
    totals, alone = [], []
    for name in names:
        source, stdin = runs.program(corpus, name), runs.input_of(corpus, name)
        want = runs.expected(corpus, name)
        exe, twin = work / (name + ".exe"), work / (name + ".twin")

        def jit():
            result = measure([frontend, "--run", str(source)], stdin, subprocess.PIPE)
            if not runs.same(result[3], result[2], want):
                failures.append("%s: --run: %s" % (name, runs.describe_difference(result[3], result[2], want)))
            return result

        def clang_whole():
            start = time.perf_counter()
            message = runs.build_twin(source, twin, runtime)
            if message:
                failures.append("%s: the twin does not build: %s" % (name, message[:300]))
                return (0.0,)
            result = measure([str(twin)], stdin, subprocess.PIPE)
            if not runs.same(result[3], result[2], want):
                failures.append("%s: twin: %s" % (name, runs.describe_difference(result[3], result[2], want)))
            return (time.perf_counter() - start,) + result[1:]

        jit_time, jit_last = median_of(repeat, jit)
        clang_time, _ = median_of(repeat, clang_whole)
        totals.append((name, fmt(jit_time), fmt(clang_time), ratio(jit_time, clang_time)))

        built = measure([frontend, "-O2", "-o", str(exe), str(source)])
        if built[2] != 0 or not exe.exists():
            failures.append("%s: sysy-frontend -O2 -o does not build: %s" % (name, built[4][:300]))
            continue
        exe_time, exe_last = median_of(repeat, lambda: measure([str(exe)], stdin, subprocess.PIPE))
        twin_time, twin_last = median_of(repeat, lambda: measure([str(twin)], stdin, subprocess.PIPE))
        timed_exe, timed_twin = timer_total(exe_last[4]), timer_total(twin_last[4])
        alone.append((name, fmt(exe_time), fmt(twin_time), ratio(exe_time, twin_time),
                      fmt(timed_exe), fmt(timed_twin), ratio(timed_exe, timed_twin)))
        for path in (exe, twin):
            path.unlink(missing_ok=True)
    table("Compile and run: --run (-O2) against clang -O2 of the twin, linked and run", 
          ["program", "--run", "clang + link + run", "ratio"], totals)
    table("The code alone: sysy-frontend -O2 -o against clang -O2, each executable run",
          ["program", "sysy-frontend", "clang", "ratio", "timed sections", "clang's", "ratio"], alone)


def generation_section(frontend, work, size_mb, repeat, failures):
    stem = work / ("gen_%dmb" % size_mb)
    if not stem.with_suffix(".sy").exists():
        subprocess.run([sys.executable, str(BENCH / "gen.py"), "program", str(size_mb * MB), "1", str(stem)],
                       check=True)
    sy, c = stem.with_suffix(".sy"), stem.with_suffix(".c")
    ours = median_of(repeat, lambda: measure([frontend, "--emit=llvm", "-O0", "-o", "/dev/null", str(sy)]))
    theirs = median_of(repeat, lambda: measure(["clang", "-O0", "-S", "-emit-llvm", "-w", "-o", "/dev/null",
                                                "-x", "c", str(c)]))
    for who, (_, last) in (("sysy-frontend", ours), ("clang", theirs)):
        if last[2] != 0:
            failures.append("%d MB program: %s failed: %s" % (size_mb, who, last[4][-300:]))
    table("Code generation alone, a %d MB program at -O0 (textual IR to /dev/null)" % size_mb,
          ["tool", "time", "peak memory"],
          [("sysy-frontend --emit=llvm", fmt(ours[0]), "%.0f MB" % (ours[1][1] / 1024)),
           ("clang -S -emit-llvm", fmt(theirs[0]), "%.0f MB" % (theirs[1][1] / 1024)),
           ("ratio", ratio(ours[0], theirs[0]), ratio(ours[1][1], theirs[1][1]))])


def startup_section(frontend, baseline, work, count, failures):
    one = work / "one_line.sy"
    one.write_text("int main() { return 0; }\n")
    rows = []
    for label, program in (("sysy-frontend FILE", frontend), ("baseline FILE", baseline)):
        if not program:
            continue
        if shutil.which("hyperfine"):
            export = work / "hyperfine.json"
            done = subprocess.run(["hyperfine", "-N", "--warmup", "20", "--runs", str(count), "--export-json",
                                   str(export), "%s %s" % (program, one)], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE)
            if done.returncode != 0:
                failures.append("hyperfine on %s: %s" % (program, done.stderr.decode()[-300:]))
                continue
            import json
            result = json.loads(export.read_text())["results"][0]
            rows.append((label, "%.3f ms" % (result["mean"] * 1e3), "%.3f ms" % (result["stddev"] * 1e3)))
        else:
            times = [measure([program, str(one)])[0] for _ in range(count)]
            rows.append((label, "%.3f ms" % (statistics.mean(times) * 1e3),
                         "%.3f ms" % (statistics.pstdev(times) * 1e3)))
    table("The first way on a one-line program, %d runs" % count, ["command", "mean", "deviation"], rows)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("frontend")
    parser.add_argument("work")
    parser.add_argument("--smoke", action="store_true", help="one program, 1 MB, 20 start-ups: does it run")
    parser.add_argument("--longest", type=int, default=5)
    parser.add_argument("--names", help="these programs, comma-separated, instead of the longest")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--size", type=int, default=10, help="MB of the generated program")
    parser.add_argument("--startup-runs", type=int, default=1000)
    parser.add_argument("--baseline", help="another sysy-frontend, for the first way's start-up")
    parser.add_argument("--runtime")
    args = parser.parse_args()
    frontend = str(Path(args.frontend).resolve())
    runtime = args.runtime or str(Path(frontend).parent / "runtime" / "libsysyruntime.a")
    work = Path(args.work)
    work.mkdir(parents=True, exist_ok=True)
    if args.smoke:
        args.runs, args.size, args.startup_runs = 1, 1, 20
    failures = []

    corpus = runs.corpus_dir()
    if not corpus:
        print("no corpus beside the project: the programs' section is left out")
    else:
        if args.names:
            names = args.names.split(",")
        elif args.smoke:
            names = ["042_builtin_putarray"]
        else:
            names = longest_programs(corpus, runtime, work, args.longest)
        programs_section(frontend, runtime, corpus, work, names, args.runs, failures)
    generation_section(frontend, work, args.size, args.runs, failures)
    startup_section(frontend, args.baseline, work, args.startup_runs, failures)
    for line in failures:
        print("FAILED " + line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
